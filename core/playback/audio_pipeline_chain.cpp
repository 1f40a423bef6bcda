// What follows the sounding song: chaining the next source where a song's
// decoding ended, and splicing in a new future while a song plays, which
// keeps the songs ahead that the new list plans as before, or ends the
// playing song where a list made before it began no longer holds it.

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

std::optional<std::string>
AudioPipeline::Core::soundedBefore(std::vector<std::shared_ptr<Segment>>::const_iterator playing,
                                   const std::vector<Source>& given) const {
    // Most recent first: the segments before the playing one, then the ones
    // dropped already.
    std::vector<const std::string*> candidates;
    for (auto earlier = playing; earlier != segments.begin();)
        candidates.push_back(&(*--earlier)->source.entry.id);
    for (auto earlier = sounded.rbegin(); earlier != sounded.rend(); ++earlier)
        candidates.push_back(&*earlier);
    if (candidates.empty()) return std::nullopt;
    // One walk of the list, which may be a library's length.
    std::size_t best = candidates.size();
    for (const Source& source : given)
        for (std::size_t rank = 0; rank < best; ++rank)
            if (*candidates[rank] == source.entry.id) {
                best = rank;
                break;
            }
    if (best == candidates.size()) return std::nullopt;
    return *candidates[best];
}

AudioPipeline::Core::Cut AudioPipeline::Core::cut(const std::shared_ptr<Segment>& segment,
                                                  const std::string& after, std::int64_t now, bool playing) {
    Cut made;
    // Once its end has been reported the run is over: nothing follows.
    if (segment->completionReported) return made;
    std::int64_t at = std::max(now, segment->start);
    if (playing) {
        // The node may already be inside the buffer that holds now: it plays
        // to that buffer's end.
        for (const auto& buffer : segment->buffers)
            if (buffer->frame <= at && at < buffer->frame + buffer->length()) {
                at = buffer->frame + buffer->length();
                break;
            }
    }
    if (segment->end) at = std::min(at, *segment->end);
    segment->end = at;
    segment->cut = true;
    // Its buffers from there on are flushed from the node by the end's
    // interrupt. One that straddles it (paused, inside a buffer) stays:
    // the node cuts it there.
    for (const auto& buffer : segment->buffers) {
        if (buffer->frame < at) continue;
        buffer->valid = false;
        outstanding -= buffer->length();
        segment->outstanding -= buffer->length();
    }
    std::erase_if(segment->buffers, [](const auto& buffer) { return !buffer->valid; });
    if (const Source* source = following(after)) {
        made.next = std::make_shared<Segment>(*source, at);
        segments.push_back(made.next);
    }
    made.end = std::make_shared<Buffer>();
    made.end->pcm = endMarker();
    made.end->frame = at;
    made.end->position =
        segment->buffers.empty() ? segment->completedPosition : segment->buffers.back()->position;
    made.end->last = true;
    return made;
}

void AudioPipeline::Core::updateUpcoming(std::vector<Source> given, const Token& token, bool repeat) {
    std::lock_guard nodeGuard(nodeLock);
    auto player = playerFrame();
    std::int64_t now = player ? std::max<std::int64_t>(*player - timelineOffset, 0) : 0;
    const bool nodePlays = node->isPlaying();
    Detached detached;
    std::shared_ptr<Segment> last;
    std::optional<std::int64_t> end;
    // Audio of a dropped song is on the node: the kept songs are spliced
    // again from now, which flushes it.
    bool flush = false;
    std::shared_ptr<Segment> cutSegment;
    Cut cutShort;
    {
        std::lock_guard lock(conditionLock);
        if (generation != token || segments.empty()) return;
        auto sounding = std::find_if(segments.rbegin(), segments.rend(),
                                     [&](const auto& segment) { return segment->start <= now; });
        auto playing = sounding != segments.rend() ? std::prev(sounding.base()) : segments.begin();

        const std::string& id = (*playing)->source.entry.id;
        auto found = std::find_if(given.begin(), given.end(),
                                  [&](const Source& source) { return source.entry.id == id; });
        // A list without the playing song that names one that sounded
        // before it was made before its maker heard the playing song begin,
        // and it does not hold that song (it was removed as it began): the
        // list goes on from the song it names, and the playing song ends
        // here. Put before the list instead, it would play on, and what
        // ended before it would play again after it.
        std::optional<std::string> after;
        if (found == given.end()) after = soundedBefore(playing, given);
        if (found != given.end()) {
            sources.assign(std::make_move_iterator(found), std::make_move_iterator(given.end()));
        } else if (after) {
            sources = std::move(given);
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
        // A song that failed is tried again. None stays after a song cut.
        auto keptEnd = std::next(playing);
        while (!after && keptEnd != segments.end()) {
            const Source* source = following((*std::prev(keptEnd))->source.entry.id);
            if (!source || (*keptEnd)->failure || !source->readsAsBefore((*keptEnd)->source)) break;
            ++keptEnd;
        }
        for (auto segment = segments.begin(); segment != segments.end(); ++segment) {
            if (segment >= playing && segment < keptEnd) continue;
            outstanding -= (*segment)->outstanding;
            if (segment < playing) noteSounded(**segment);
            if (segment >= keptEnd && !(*segment)->buffers.empty()) flush = true;
        }
        segments = std::vector<std::shared_ptr<Segment>>(playing, keptEnd);
        if (after) {
            cutSegment = segments.front();
            cutShort = cut(cutSegment, *after, now, nodePlays);
        }
        if (decoding && !decodes(decoding, token)) {
            decoding.reset();
            detached.reader = std::move(active);
            detached.stream = std::move(activeStream);
        }
        last = segments.back();
        end = last->end;
        condition.notify_all();
    }
    detached.cancel();
    if (cutSegment) {
        if (!cutShort.end) return;
        schedule(cutShort.end, cutSegment, token, true);
        if (cutShort.next) runDecodeLoop(cutShort.next, 0, token);
        return;
    }
    // A song still decoding chains the next one of the new list itself when
    // it is done.
    if (end) replaceFuture(last, *end, token, flush ? std::optional<std::int64_t>(now) : std::nullopt);
}

} // namespace sorvalind
