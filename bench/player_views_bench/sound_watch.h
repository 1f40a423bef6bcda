#pragma once
// When the output first rendered sound: an output that hands on what the
// player renders to a silent output and notes the moment it stops being
// silence. It tells the time to a song's first audio, not to the player's
// report of it (which comes once a whole buffer has played).
// SoundWatch: any thread. WatchedOutput: as the output it wraps.

#include "audio/audio_output.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace sorvalind::bench {

class SoundWatch {
public:
    using Time = std::chrono::steady_clock::time_point;

    // The start of the sound rendered last, none while silent or stopped.
    std::optional<Time> soundSince() const noexcept;
    // What the output rendered last: silence, or nothing.
    bool silent() const noexcept { return soundSince() == std::nullopt; }

    // On the output's thread.
    void rendered(bool sound) noexcept;
    void stopped() noexcept { since_ = 0; }

private:
    // Nanoseconds of the steady clock; 0 while silent.
    std::atomic<std::int64_t> since_{0};
};

class WatchedOutput final : public AudioOutput, private AudioRenderer {
public:
    WatchedOutput(std::unique_ptr<AudioOutput> inner, std::shared_ptr<SoundWatch> watch);

    void start(AudioRenderer& renderer) override;
    void stop() noexcept override;
    bool isRunning() const noexcept override { return inner_->isRunning(); }
    std::int64_t latencyFrames() const noexcept override { return inner_->latencyFrames(); }
    void wake() noexcept override { inner_->wake(); }
    bool isManual() const noexcept override { return inner_->isManual(); }

private:
    void render(float* interleaved, std::size_t frames) override;
    void played(std::int64_t frames) override { renderer_->played(frames); }
    void outputChanged() override { renderer_->outputChanged(); }
    bool idle() noexcept override { return renderer_->idle(); }

    std::unique_ptr<AudioOutput> inner_;
    std::shared_ptr<SoundWatch> watch_;
    AudioRenderer* renderer_ = nullptr;
};

} // namespace sorvalind::bench
