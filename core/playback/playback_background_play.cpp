// A play whose list is built on a worker. A table of a hundred thousand rows
// hands over its order and its songs, shared; the queue entries are made
// there, so the main actor only swaps the queue in.
// Calls that act on the queue meanwhile wait and follow the play, so they
// act on the queue the user saw it make.

#include "playback/background_start.h"
#include "playback/playback_controller.h"

#include "errors/safe_error.h"
#include "platform/crypto/digest.h"
#include "runtime/freed_memory.h"

namespace sorvalind {

struct PlaybackController::BuiltPlay {
    // Repeat mode and shuffle at their defaults: the main actor sets the
    // ones of the moment it swaps the queue in.
    QueueState queue;
};

void PlaybackController::playInBackground(SongsBuilder songs, std::optional<std::string> startingAt,
                                          std::optional<std::int64_t> startingIndex,
                                          std::optional<DownloadQuality> preferredQuality,
                                          std::optional<KnownStart> known) {
    supersedeStart();
    auto ticket = std::make_shared<const bool>(true);
    headTicket_ = ticket;
    PlaybackAvailability availability = availability_.forFiltering();
    // A song the caller knows starts now, before its list is gathered. Its
    // entry is the one the list will hold at that place: online the list is
    // not filtered, so the place is the index asked for.
    std::optional<QueueEntry> head;
    std::optional<FreshEntryIDs> ids;
    if (known && known->song && known->listSize >= headStartEntries && startingIndex && *startingIndex >= 0 &&
        static_cast<std::size_t>(*startingIndex) < known->listSize && !availability.offline) {
        try {
            ids.emplace();
            head.emplace(ids->at(static_cast<std::size_t>(*startingIndex)), known->song);
        } catch (const CryptoError&) {
            // The worker draws them again, and says why it cannot.
            ids.reset();
        }
    }
    startOnWorker(
        [songs = std::move(songs), startingAt = std::move(startingAt), startingIndex,
         availability = std::move(availability), weak = weak_from_this(), &mainActor = mainActor_, ticket,
         preferredQuality, ids = std::move(ids), headSong = head ? head->song->id : std::string()]() mutable {
            std::shared_ptr<BuiltPlay> built;
            auto request = servablePlayRequest({songs(), std::move(startingAt), startingIndex}, availability);
            if (!request) return built;
            built = std::make_shared<BuiltPlay>();
            const std::size_t start =
                QueueState::startIndex(request->songs, request->startingAt, request->startingIndex);
            // A list that does not hold the song that started at its place
            // plays from its own song, with entries of its own.
            if (request->songs.empty() || request->songs[start]->id != headSong) ids.emplace();
            if (headSong.empty() && request->songs.size() >= headStartEntries) {
                // The song's entry is the one its list will hold: the list
                // takes over the song where it has got to.
                mainActor.post([weak, ticket, entry = QueueEntry(ids->at(start), request->songs[start]),
                                preferredQuality]() mutable {
                    if (auto self = weak.lock()) self->startHead(ticket, std::move(entry), preferredQuality);
                });
            }
            built->queue.replace(std::move(request->songs), start, *ids);
            return built;
        },
        [preferredQuality](PlaybackController& self, Outcome<std::shared_ptr<BuiltPlay>> built) {
            self.startBuilt(std::move(built), preferredQuality);
        },
        head.has_value());
    if (head) startHead(ticket, std::move(*head), preferredQuality);
}

void PlaybackController::startHead(const std::shared_ptr<const bool>& ticket, QueueEntry entry,
                                   std::optional<DownloadQuality> preferredQuality) {
    if (ticket != headTicket_ || !startPending_ || isShutdown_) return;
    preferredDownloadQuality_ = preferredQuality;
    // The modes as they stand: the list sets the play's own when it comes.
    QueueState head = QueueState::make(std::move(entry), {}, {}, {});
    head.repeatMode = queue_.value().repeatMode;
    head.shuffle = queue_.value().shuffle;
    headEntry_ = head.current->id;
    releaseReplacedByHead();
    replacedByHead_ = queue_.exchange(std::move(head));
    refreshNextCommand();
    position_.set(0);
    isPlaying_.set(true);
    reload(true);
}

PlaybackController::HeadPlay PlaybackController::headPlay(const std::optional<std::string>& head,
                                                          const QueueState& built) const {
    if (!head || !built.current || built.current->id != *head) return HeadPlay::none;
    const QueueState& live = queue_.value();
    if (live.current && live.current->id == *head)
        return error_.value() ? HeadPlay::failed : HeadPlay::playing;
    if (!live.current && !live.history.empty() && live.history.back().id == *head) return HeadPlay::ended;
    return HeadPlay::none;
}

void PlaybackController::startBuilt(Outcome<std::shared_ptr<BuiltPlay>> outcome,
                                    std::optional<DownloadQuality> preferredQuality) {
    startPending_ = false;
    headTicket_.reset();
    heldList_.reset();
    const std::optional<std::string> head = std::exchange(headEntry_, std::nullopt);
    releaseReplacedByHead();
    std::shared_ptr<BuiltPlay> built;
    if (!outcome.hasValue())
        error_.set(SafeError::message(outcome.error()));
    else
        built = std::move(outcome).get();
    if (!built) {
        // No play: a switch of shuffle it superseded is the old queue's.
        finishShuffleNow(supersededShuffle_);
        // The song that started alone is the queue now.
        if (head) persist(true);
    } else {
        preferredDownloadQuality_ = preferredQuality;
        QueueState& queue = built->queue;
        queue.repeatMode = queue_.value().repeatMode;
        const bool shuffle = shuffleAfterSupersededSwitch();
        supersededShuffle_.reset();
        // Drawn here, as a play on the main actor draws them; a long
        // context is shuffled on a worker once the play has started, and
        // what waits follows that.
        const bool shuffleLater = shuffle && queue.context.size() >= backgroundQueueEntries;
        if (shuffle && !shuffleLater) queue.toggleShuffle(random_);
        // The song that started ahead of the list goes on in it, or the
        // list goes on after it.
        const HeadPlay started = headPlay(head, queue);
        if (started == HeadPlay::ended) queue.advance();
        // The queue it replaces may be as long: freed on a worker.
        releaseOn(worker_, queue_.exchange(std::move(queue)));
        refreshNextCommand();
        if (started == HeadPlay::playing) {
            reload(false);
        } else if (started == HeadPlay::failed) {
            // Its failure stands, as it would have with the list there.
            persist(true);
            nowPlaying();
        } else {
            position_.set(0);
            isPlaying_.set(true);
            reload(true);
        }
        if (shuffleLater) toggleShuffle();
    }
    runWaiting();
}

void PlaybackController::releaseReplacedByHead() {
    if (replacedByHead_) releaseOn(worker_, *std::exchange(replacedByHead_, std::nullopt));
}

void PlaybackController::waitForStart(std::function<void()> call) {
    waitingForStart_.push_back(std::move(call));
    // The call acts on the list: it is made now.
    releaseHeldList();
}

void PlaybackController::releaseHeldList() {
    if (auto held = std::exchange(heldList_, nullptr)) held->open();
}

void PlaybackController::cancelStart() {
    startPending_ = false;
    headTicket_.reset();
    headEntry_.reset();
    starting_.cancel();
    // Let go of at once, it ends as cancelled.
    releaseHeldList();
}

void PlaybackController::supersedeStart() {
    if (!startPending_) return;
    releaseReplacedByHead();
    cancelStart();
    // A switch of shuffle the user asked for before still counts. Calls
    // that waited for it act on the queue it makes, so it is made now for
    // them; otherwise the play that supersedes it takes its setting for
    // the queue it makes and the queue it replaces is never rearranged.
    if (pendingShuffle_) supersededShuffle_ = std::move(pendingShuffle_);
    if (!waitingForStart_.empty()) finishShuffleNow(supersededShuffle_);
    runWaiting();
}

bool PlaybackController::shuffleAfterSupersededSwitch() const noexcept {
    return queue_.value().shuffle != (supersededShuffle_ != nullptr);
}

void PlaybackController::runWaiting() {
    std::vector<std::function<void()>> calls = std::move(waitingForStart_);
    waitingForStart_.clear();
    for (const auto& call : calls)
        call();
}

} // namespace sorvalind
