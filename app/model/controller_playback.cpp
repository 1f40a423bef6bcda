/*
 * Forwards the model's playback calls to a shared PlaybackController, adapting the argument types
 * it expects: the ordered set of downloaded song IDs becomes an unordered set, and a size_t
 * starting index becomes an optional int64. The factory builds, per model, an audio engine over a
 * fresh output, a pipeline over that engine and a fresh session, and a controller over both.
 */
#include "model/controller_playback.h"

#include "playback/audio_pipeline.h"

#include <cstdint>
#include <unordered_set>
#include <utility>

namespace sorvalind {

void ControllerPlayback::setOfflineAvailability(bool isOffline,
                                                const std::set<std::string>& downloadedSongIDs) {
    // Copies every ID into a new unordered set on each call, so the cost grows with the number of
    // downloaded songs.
    controller_->setOfflineAvailability(
        isOffline, std::unordered_set<std::string>(downloadedSongIDs.begin(), downloadedSongIDs.end()));
}

void ControllerPlayback::setArtworkProvider(ArtworkProvider provider) {
    // The model answers on the main actor, which the controller accepts.
    controller_->setArtworkProvider(std::move(provider));
}

void ControllerPlayback::play(std::vector<Song> songs, const std::optional<std::string>& startingAt,
                              std::optional<std::size_t> startingIndex,
                              std::optional<DownloadQuality> preferredQuality) {
    std::optional<std::int64_t> index;
    // Only a present index is converted (for example 3 becomes 3); an absent one stays absent,
    // leaving the start to startingAt.
    if (startingIndex) index = static_cast<std::int64_t>(*startingIndex);
    controller_->play(std::move(songs), startingAt, index, preferredQuality);
}

void ControllerPlayback::playInBackground(SongsBuilder songs, const std::optional<std::string>& startingAt,
                                          std::optional<std::size_t> startingIndex,
                                          std::optional<DownloadQuality> preferredQuality,
                                          std::optional<KnownStart> known) {
    std::optional<std::int64_t> index;
    // Same conversion as in play().
    if (startingIndex) index = static_cast<std::int64_t>(*startingIndex);
    controller_->playInBackground(std::move(songs), startingAt, index, preferredQuality, std::move(known));
}

AppEnvironment::PlaybackFactory makeControllerPlaybackFactory(ControllerPlaybackSetup setup) {
    // The setup is moved into the lambda, so its references must outlive every call of the
    // factory.
    return [setup = std::move(setup)](LibraryRepository& repository,
                                      Preferences& preferences) -> std::unique_ptr<PlaybackControl> {
        auto engine = std::make_shared<AudioEngine>(setup.makeOutput());
        auto pipeline = AudioPipeline::make(engine, setup.makeSession());
        auto controller = PlaybackController::make(
            {setup.mainActor, setup.workers, repository, preferences, setup.nowPlaying, setup.remoteCommands},
            std::move(pipeline));
        // The wrapper keeps its own reference to the engine, so engine() stays valid for as long
        // as the wrapper lives.
        return std::make_unique<ControllerPlayback>(std::move(controller), std::move(engine));
    };
}

} // namespace sorvalind
