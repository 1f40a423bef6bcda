// What follows the sounding song: chaining the next source where a song's
// decoding ended, and splicing in a new future while a song plays, which
// keeps the songs ahead that the new list plans as before.

#include "playback/audio_pipeline_core.h"

#include <utility>

namespace sorvalind {

namespace {

// The frames of `pcm` from `from` on, in a buffer of their own.
std::shared_ptr<const PCMBuffer> tail(const PCMBuffer& pcm, std::size_t from) {
    auto cut = std::make_shared<PCMBuffer>();
    for (std::size_t c = 0; c < 2; ++c)
        cut->channels[c].assign(pcm.channels[c].begin() + static_cast<std::ptrdiff_t>(from),
                                pcm.channels[c].end());
    return cut;
}

// What carries a spliced song to its end when nothing of it remains: a
// buffer without frames. A silent frame at the end frame would take the place
// of the next song's first frame, which is scheduled there too (the node
// plays buffers in order and skips a frame whose time has passed).
std::shared_ptr<const PCMBuffer> endMarker() {
    return std::make_shared<PCMBuffer>();
}

} // namespace

const AudioPipeline::Source* AudioPipeline::Core::following(const std::string& id) const {
    auto found = std::find_if(sources.begin(), sources.end(),
                              [&](const Source& source) { return source.entry.id == id; });
    if (found == sources.end()) return nullptr;
    if (std::next(found) != sources.end()) return &*std::next(found);
    return repeatContext ? &sources.front() : nullptr;
}

void AudioPipeline::Core::replaceFuture(const std::shared_ptr<Segment>& segment, std::int64_t end,
                                        const Token& token, std::optional<std::int64_t> spliceAt) {
    const bool playing = node->isPlaying();
    // Each with the segment it belongs to.
    std::vector<std::pair<std::shared_ptr<Buffer>, std::shared_ptr<Segment>>> replacements;
    std::shared_ptr<Segment> next;
    {
        std::lock_guard lock(conditionLock);
        if (generation != token || segments.empty() || segments.back() != segment) return;
        segment->end = end;

        // A splice takes in every segment kept before the new next one: the
        // sounding song and the songs after it that the new list still
        // plans the same way.
        const std::vector<std::shared_ptr<Segment>> spliced = segments;
        if (const Source* source = following(segment->source.entry.id)) {
            next = std::make_shared<Segment>(*source, end);
            segments.push_back(next);
        }

        if (spliceAt) {
            std::int64_t at = *spliceAt;
            for (const auto& buffer : spliced.front()->buffers) {
                if (buffer->frame <= at && at < buffer->frame + buffer->length()) {
                    // While playing, the node may already be inside this
                    // buffer: leave it whole and splice at its end.
                    if (playing) at = buffer->frame + buffer->length();
                    break;
                }
            }
            bool lastReplaced = false;
            for (const auto& owner : spliced) {
                for (const auto& buffer : owner->buffers) {
                    if (buffer->frame + buffer->length() <= at) continue;
                    auto replacement = std::make_shared<Buffer>();
                    replacement->pcm = buffer->frame < at
                                           ? tail(*buffer->pcm, static_cast<std::size_t>(at - buffer->frame))
                                           : buffer->pcm;
                    replacement->frame = std::max(buffer->frame, at);
                    replacement->position = buffer->position;
                    replacement->began = buffer->began;
                    replacement->last = buffer->last;
                    buffer->valid = false;
                    outstanding -= buffer->length();
                    owner->outstanding -= buffer->length();
                    replacements.emplace_back(std::move(replacement), owner);
                    lastReplaced = owner == segment;
                }
                std::erase_if(owner->buffers, [](const auto& buffer) { return !buffer->valid; });
            }
            if (!lastReplaced) {
                // Nothing of the song remains: an empty buffer at its end
                // carries it through its end. It reports the position last
                // reached, not 0, so the owner saves no false position.
                auto silent = std::make_shared<Buffer>();
                silent->pcm = endMarker();
                silent->frame = end;
                silent->position =
                    segment->buffers.empty() ? segment->completedPosition : segment->buffers.back()->position;
                silent->last = true;
                replacements.emplace_back(std::move(silent), segment);
            }
        }

        if (!next && replacements.empty() && segment->buffers.empty() && !segment->completionReported) {
            segment->completionReported = true;
            emit(token, Event::ended());
        }
    }
    for (std::size_t i = 0; i < replacements.size(); ++i)
        schedule(replacements[i].first, replacements[i].second, token, i == 0);
    if (next) runDecodeLoop(next, 0, token);
}

void AudioPipeline::Core::updateUpcoming(std::vector<Source> given, const Token& token, bool repeat) {
    std::lock_guard nodeGuard(nodeLock);
    auto player = playerFrame();
    std::int64_t now = player ? std::max<std::int64_t>(*player - timelineOffset, 0) : 0;
    Detached detached;
    std::shared_ptr<Segment> last;
    std::optional<std::int64_t> end;
    // Audio of a dropped song is on the node: the kept songs are spliced
    // again from now, which flushes it.
    bool flush = false;
    {
        std::lock_guard lock(conditionLock);
        if (generation != token || segments.empty()) return;
        auto sounding = std::find_if(segments.rbegin(), segments.rend(),
                                     [&](const auto& segment) { return segment->start <= now; });
        auto playing = sounding != segments.rend() ? std::prev(sounding.base()) : segments.begin();

        const std::string& id = (*playing)->source.entry.id;
        auto found = std::find_if(given.begin(), given.end(),
                                  [&](const Source& source) { return source.entry.id == id; });
        if (found != given.end()) {
            sources.assign(std::make_move_iterator(found), std::make_move_iterator(given.end()));
        } else {
            sources.clear();
            sources.push_back((*playing)->source);
            sources.insert(sources.end(), std::make_move_iterator(given.begin()),
                           std::make_move_iterator(given.end()));
        }
        repeatContext = repeat;

        // The songs already opened after the playing one stay, with what
        // they have read and decoded, as long as the new list plans them the
        // same way; the chain changes from the first one it plans otherwise.
        // A song that failed is tried again.
        auto keptEnd = std::next(playing);
        while (keptEnd != segments.end()) {
            const Source* source = following((*std::prev(keptEnd))->source.entry.id);
            if (!source || (*keptEnd)->failure || !source->readsAsBefore((*keptEnd)->source)) break;
            ++keptEnd;
        }
        for (auto segment = segments.begin(); segment != segments.end(); ++segment) {
            if (segment >= playing && segment < keptEnd) continue;
            outstanding -= (*segment)->outstanding;
            if (segment >= keptEnd && !(*segment)->buffers.empty()) flush = true;
        }
        segments = std::vector<std::shared_ptr<Segment>>(playing, keptEnd);
        if (decoding && !contains(decoding)) {
            detached.reader = std::move(active);
            detached.stream = std::move(activeStream);
        }
        last = segments.back();
        end = last->end;
        condition.notify_all();
    }
    detached.cancel();
    // A song still decoding chains the next one of the new list itself when
    // it is done.
    if (end) replaceFuture(last, *end, token, flush ? std::optional<std::int64_t>(now) : std::nullopt);
}

} // namespace sorvalind
