/*
 * Wraps one pa_stream. The constructor makes a native-endian float stream with the default channel
 * map, and connectPlayback() then connects it to the default sink. The setters keep their
 * std::functions in a heap Callbacks block whose address is the C callbacks' user data, so that
 * address stays the same when a Stream moves. Audio goes out through beginWrite() and then
 * write(); the timing queries return none when PulseAudio reports a failure.
 */
#include "platform/pulse/stream.h"

#include "platform/pulse/pulse_error.h"

#include <pulse/error.h>

namespace sorvalind {

void Stream::Unref::operator()(pa_stream* stream) const noexcept {
    // callbacks_ is destroyed before stream_ (reverse order of declaration), so the C callbacks
    // are cleared before disconnecting; otherwise a callback fired during teardown could reach the
    // freed block.
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_moved_callback(stream, nullptr, nullptr);
    // Only a creating or ready stream is disconnected; an unconnected, failed or terminated one is
    // just unreferenced.
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) pa_stream_disconnect(stream);
    pa_stream_unref(stream);
}

Stream::Stream(Context& context, const std::string& name, std::uint32_t rate, std::uint8_t channels)
    : callbacks_(std::make_unique<Callbacks>()) {
    // For example, a rate of 48000 with 2 channels gives 8-byte frames, 384000 bytes a second.
    pa_sample_spec format{PA_SAMPLE_FLOAT32NE, rate, channels};
    pa_channel_map map;
    pa_channel_map_init_auto(&map, channels, PA_CHANNEL_MAP_DEFAULT);
    stream_.reset(pa_stream_new(context.get(), name.c_str(), &format, &map));
    // pa_stream_new returns null on failure, and the reason is then read from the context.
    if (!stream_) throw PulseError(context.errorCode(), "make a playback stream");
}

Stream::~Stream() = default;

void Stream::connectPlayback(std::uint32_t targetLatencyBytes) {
    pa_buffer_attr attributes;
    // A value of -1 lets the server choose every field but tlength. With ADJUST_LATENCY the server
    // sizes the device's latency to fit tlength; at 384000 bytes a second, 38400 bytes is about
    // 100 ms.
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.tlength = targetLatencyBytes;
    attributes.prebuf = static_cast<std::uint32_t>(-1);
    attributes.minreq = static_cast<std::uint32_t>(-1);
    attributes.fragsize = static_cast<std::uint32_t>(-1);
    auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                                PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_playback(stream_.get(), nullptr, &attributes, flags, nullptr, nullptr) < 0)
        throw PulseError(pa_context_errno(pa_stream_get_context(stream_.get())), "connect a playback stream");
}

void Stream::setWriteCallback(std::function<void(std::size_t)> callback) {
    callbacks_->write = std::move(callback);
    pa_stream_set_write_callback(
        stream_.get(),
        [](pa_stream*, std::size_t bytes, void* user) {
            auto& call = static_cast<Callbacks*>(user)->write;
            if (call) call(bytes);
        },
        callbacks_.get());
}

void Stream::setStateCallback(std::function<void()> callback) {
    callbacks_->state = std::move(callback);
    pa_stream_set_state_callback(
        stream_.get(),
        [](pa_stream*, void* user) {
            auto& call = static_cast<Callbacks*>(user)->state;
            if (call) call();
        },
        callbacks_.get());
}

void Stream::setMovedCallback(std::function<void()> callback) {
    callbacks_->moved = std::move(callback);
    pa_stream_set_moved_callback(
        stream_.get(),
        [](pa_stream*, void* user) {
            auto& call = static_cast<Callbacks*>(user)->moved;
            if (call) call();
        },
        callbacks_.get());
}

std::optional<std::pair<void*, std::size_t>> Stream::beginWrite(std::size_t bytes) noexcept {
    void* data = nullptr;
    // `bytes` is both in and out: PulseAudio may lower it, and the pair carries the size it
    // settled on.
    if (pa_stream_begin_write(stream_.get(), &data, &bytes) < 0 || !data) return std::nullopt;
    return std::pair{data, bytes};
}

bool Stream::write(const void* data, std::size_t bytes) noexcept {
    // Appends at the current write position (relative seek, offset 0).
    return pa_stream_write(stream_.get(), data, bytes, nullptr, 0, PA_SEEK_RELATIVE) == 0;
}

bool Stream::cork(bool corked) noexcept {
    // The operation is not awaited: true means only that the request was sent, and unreferencing
    // drops just this reference to it.
    pa_operation* operation = pa_stream_cork(stream_.get(), corked ? 1 : 0, nullptr, nullptr);
    if (!operation) return false;
    pa_operation_unref(operation);
    return true;
}

std::optional<std::uint64_t> Stream::playedMicroseconds() const noexcept {
    pa_usec_t time = 0;
    if (pa_stream_get_time(stream_.get(), &time) < 0) return std::nullopt;
    return time;
}

std::optional<std::uint64_t> Stream::latencyMicroseconds() const noexcept {
    pa_usec_t latency = 0;
    int negative = 0;
    if (pa_stream_get_latency(stream_.get(), &latency, &negative) < 0) return std::nullopt;
    // A negative latency is reported as 0.
    return negative ? 0 : latency;
}

} // namespace sorvalind
