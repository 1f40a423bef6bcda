/*
 * Notes when rendered output stops being silence: WatchedOutput hands itself to the wrapped output
 * as its renderer, lets the player's renderer fill each buffer, then tells the shared SoundWatch
 * whether any sample was non-zero; the watch keeps that moment as one atomic nanosecond count.
 */
#include "player_views_bench/sound_watch.h"

#include <algorithm>

namespace sorvalind::bench {

std::optional<SoundWatch::Time> SoundWatch::soundSince() const noexcept {
    const std::int64_t since = since_.load();
    if (since == 0) return std::nullopt;
    return Time(std::chrono::nanoseconds(since));
}

void SoundWatch::rendered(bool sound) noexcept {
    if (!sound) {
        since_ = 0;
        return;
    }
    // A run of sound keeps its first buffer's time; only a silent buffer or stop() clears it.
    if (since_.load() != 0) return;
    since_ =
        std::chrono::duration_cast<std::chrono::nanoseconds>(Time::clock::now().time_since_epoch()).count();
}

WatchedOutput::WatchedOutput(std::unique_ptr<AudioOutput> inner, std::shared_ptr<SoundWatch> watch)
    : inner_(std::move(inner)), watch_(std::move(watch)) {}

void WatchedOutput::start(AudioRenderer& renderer) {
    renderer_ = &renderer;
    inner_->start(*this);
}

void WatchedOutput::stop() noexcept {
    inner_->stop();
    watch_->stopped();
}

void WatchedOutput::render(float* interleaved, std::size_t frames) {
    renderer_->render(interleaved, frames);
    watch_->rendered(
        std::any_of(interleaved, interleaved + frames * channels, [](float s) { return s != 0; }));
}

} // namespace sorvalind::bench
