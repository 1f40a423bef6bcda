#pragma once
// The application model the player views' benchmark drives: the real
// playback controller on a silent output, no server, and a cover source
// that holds every request until the benchmark delivers it, so that a
// cover can arrive after its row has scrolled away. Songs come from the
// generated library. GUI thread only.

#include "library/song.h"
#include "model/app_model.h"
#include "model/artwork_source.h"
#include "player_views_bench/sound_watch.h"

class QElapsedTimer;

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace sorvalind::bench {

// Answers no request until deliver(); then every held request gets a small
// picture, which stays in memory for cachedImage() as the real cache's would.
class HeldArtwork final : public ArtworkSource {
public:
    void data(const std::string& id, std::shared_ptr<APIClient> api, Reply reply) override;
    DecodedImagePointer cachedImage(const std::string& id) const override;
    void image(const std::string& id, std::shared_ptr<APIClient> api, ImageReply reply) override;
    TaskHandle shutdown() override { return {}; }

    // Answers every held request; returns how many. `each` runs before each
    // answer with its identifier.
    std::size_t deliver(const std::function<void(const std::string&)>& each = {});
    std::size_t started() const noexcept { return started_; }
    // Forgets the pictures in memory, so the next pass asks again.
    void forget() { delivered_.clear(); }

private:
    std::vector<std::pair<std::string, ImageReply>> held_;
    std::set<std::string> delivered_;
    std::size_t started_ = 0;
    DecodedImagePointer picture_;
};

class BenchWorld {
public:
    BenchWorld();
    ~BenchWorld();

    const std::shared_ptr<AppModel>& model() const noexcept { return model_; }
    HeldArtwork& artwork() noexcept { return *artwork_; }
    // What the player's silent output renders.
    const SoundWatch& sound() const noexcept { return *sound_; }

private:
    std::filesystem::path base_;
    struct Parts;
    std::unique_ptr<Parts> parts_;
    HeldArtwork* artwork_ = nullptr;
    std::shared_ptr<SoundWatch> sound_ = std::make_shared<SoundWatch>();
    std::shared_ptr<AppModel> model_;
};

// The first `count` songs of the generated library of that size.
std::vector<Song> generatedSongs(int count);
// Runs the event loop until `done` holds (at most `seconds`).
bool spinUntil(const std::function<bool()>& done, int seconds = 300);
// Seconds since the timer started.
double elapsedSeconds(const QElapsedTimer& timer);
// Runs the event loop for `milliseconds`.
void spinFor(int milliseconds);

} // namespace sorvalind::bench
