#include "playback/playback_saves.h"

#include "library/json_element.h"
#include "runtime/async_call.h"
#include "runtime/freed_memory.h"
#include "store/pieced_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <string_view>
#include <utility>

namespace sorvalind {

namespace {

// A queue text past this many bytes leaves enough freed pieces behind to be
// worth a trim of the heaps.
constexpr std::size_t longText = 4 * PiecedText::defaultPieceSize;

} // namespace

// Cursor -------------------------------------------------------------------------

QueueCursor QueueCursor::of(const QueueState& queue) {
    QueueCursor cursor;
    cursor.entries = queue.entries().size();
    cursor.history = queue.history.size();
    cursor.manual = queue.manual.size();
    if (queue.current) cursor.current = queue.current->id;
    cursor.repeatMode = queue.repeatMode;
    cursor.shuffle = queue.shuffle;
    return cursor;
}

bool QueueCursor::applyTo(QueueState& queue) const {
    const QueueState::Entries all = queue.entries();
    if (all.size() != entries) return false;
    if (current && (history >= all.size() || all[history].id != *current)) return false;
    QueueState moved = queue;
    if (!moved.place(history, current.has_value(), manual)) return false;
    moved.repeatMode = repeatMode;
    moved.shuffle = shuffle;
    queue = std::move(moved);
    return true;
}

QueueCursor QueueCursor::decode(const JSONElement& json) {
    using namespace json_element;
    if (json.type() != Type::OBJECT)
        throw DecodingError("", std::string("expected an object, found ") + typeName(json));
    auto count = [&](const char* key) {
        return withinKey(key, [&] {
            JSONElement value = requiredMember(json, key);
            if (value.type() != Type::INT64 || int64Of(value) < 0)
                throw DecodingError("", std::string("expected a count, found ") + typeName(value));
            return static_cast<std::size_t>(int64Of(value));
        });
    };
    QueueCursor cursor;
    cursor.entries = count("entries");
    cursor.history = count("history");
    cursor.manual = count("manual");
    if (auto found = member(json, "current"); found && found->type() != Type::NULL_VALUE)
        cursor.current = withinKey("current", [&] { return decodeUUIDText(*found); });
    cursor.repeatMode = withinKey("repeatMode", [&] {
        JSONElement raw = requiredMember(json, "repeatMode");
        auto mode =
            raw.type() == Type::STRING ? RepeatMode::fromRaw(std::string(stringOf(raw))) : std::nullopt;
        if (!mode) throw DecodingError("", "expected a repeat mode");
        return *mode;
    });
    cursor.shuffle = withinKey("shuffle", [&] {
        JSONElement flag = requiredMember(json, "shuffle");
        if (flag.type() != Type::BOOL)
            throw DecodingError("", std::string("expected true or false, found ") + typeName(flag));
        return boolOf(flag);
    });
    return cursor;
}

nlohmann::json QueueCursor::encode() const {
    nlohmann::json json = nlohmann::json::object();
    json["entries"] = entries;
    json["history"] = history;
    json["manual"] = manual;
    if (current) json["current"] = *current;
    json["repeatMode"] = std::string(repeatMode.rawValue());
    json["shuffle"] = shuffle;
    return json;
}

// Saves --------------------------------------------------------------------------

struct PlaybackSaves::State {
    Executor& mainActor;
    Executor& encoder;
    Executor& writer;
    Write write;

    struct Pending {
        std::shared_ptr<const QueueState> queue;
        double position = 0;
        std::shared_ptr<TaskSource> done = std::make_shared<TaskSource>();
    };
    // What the next write carries; none when nothing waits.
    std::optional<Pending> pending;
    bool writing = false;
    TaskHandle gate;
    // The entries' list the store holds (0: unknown, written at the first
    // save that carries a queue).
    std::uint64_t storedOrder = 0;

    State(Executor& mainActor, Executor& encoder, Executor& writer, Write write)
        : mainActor(mainActor), encoder(encoder), writer(writer), write(std::move(write)) {}

    // A write has ended (or was dropped): the next one may start.
    static void ended(const std::shared_ptr<State>& state, const std::shared_ptr<TaskSource>& done) {
        state->writing = false;
        if (state->pending) startWrite(state);
        done->finish(Outcome<void>::success());
    }
};

PlaybackSaves::PlaybackSaves(Executor& mainActor, Executor& encoder, Executor& writer, Write write)
    : state_(std::make_shared<State>(mainActor, encoder, writer, std::move(write))) {}

void PlaybackSaves::save(std::shared_ptr<const QueueState> queue, double position) {
    State& state = *state_;
    if (!state.pending) {
        state.pending.emplace();
        last_ = state.pending->done->handle();
    }
    if (queue) state.pending->queue = std::move(queue);
    state.pending->position = position;
    if (!state.writing) startWrite(state_);
}

void PlaybackSaves::holdUntil(TaskHandle handle) noexcept {
    state_->gate = std::move(handle);
}

void PlaybackSaves::startWrite(const std::shared_ptr<State>& state) {
    if (!state->gate.isFinished()) {
        // Nothing else starts meanwhile; the saves merge until then.
        state->writing = true;
        const TaskHandle gate = std::exchange(state->gate, TaskHandle());
        gate.whenFinished(state->mainActor, [state](const Outcome<void>&) {
            state->writing = false;
            if (state->pending) startWrite(state);
        });
        return;
    }
    State::Pending pending = std::move(*state->pending);
    state->pending.reset();
    state->writing = true;
    const std::uint64_t order = pending.queue ? pending.queue->order() : 0;
    const bool entriesChanged = pending.queue && order != state->storedOrder;
    std::shared_ptr<const QueueState> encoded = entriesChanged ? pending.queue : nullptr;
    // The queue is let go of on the writer: its last copy may be this one,
    // and a long queue is not freed on the main actor.
    auto write = [state, queue = std::move(pending.queue), position = pending.position, done = pending.done,
                  order, entriesChanged](std::optional<PiecedText> queueJSON) mutable {
        runOn(
            state->writer, state->mainActor,
            [write = state->write, queue = std::move(queue), queueJSON = std::move(queueJSON),
             position]() mutable {
                // Measured before the write takes the text away.
                const bool wasLong = queueJSON && queueJSON->size() >= longText;
                bool written = false;
                try {
                    std::optional<std::string> cursorJSON;
                    if (queue) cursorJSON = toJSONText(QueueCursor::of(*queue));
                    write(std::move(queueJSON), cursorJSON, position);
                    written = true;
                } catch (...) {
                    // Dropped: the next save tries again with newer values.
                }
                queue.reset();
                queueJSON.reset();
                // A library-sized text was written in pieces the allocator
                // would keep.
                if (wasLong) returnFreedMemory();
                return written;
            },
            [state, done, order, entriesChanged](Outcome<bool> written) {
                // A failed write leaves the store's entries unknown.
                if (entriesChanged) state->storedOrder = written.hasValue() && written.get() ? order : 0;
                State::ended(state, done);
            });
    };
    std::shared_ptr<TaskSource> done = pending.done;
    if (!entriesChanged) return write(std::nullopt);
    // The entries' text is made on the encoder, so a long queue holds up
    // neither the main actor nor the writer's other work.
    runOn(
        state->encoder, state->mainActor,
        [queue = std::move(encoded)]() mutable {
            // In pieces: a library-sized text never grows by copying, and
            // the store frees each piece once it is written.
            PiecedText text;
            queue->encodeText([&](std::string_view part) { text.append(part); });
            queue.reset();
            return text;
        },
        [state, done = std::move(done), write = std::move(write)](Outcome<PiecedText> text) mutable {
            if (!text.hasValue()) {
                // Not encodable: this save is dropped, the next carries the
                // entries again.
                state->storedOrder = 0;
                return State::ended(state, done);
            }
            write(std::move(text).get());
        });
}

std::optional<double> parsePosition(const std::string& text) noexcept {
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+') ++begin; // the platform's parser takes a sign either way
    double value = 0;
    auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end || std::isnan(value)) return std::nullopt;
    return value;
}

double clampPosition(double seconds, std::optional<double> duration) noexcept {
    const double upper = duration && std::isfinite(*duration) ? std::max(*duration, 0.0) : 0.0;
    return std::clamp(seconds, 0.0, upper);
}

} // namespace sorvalind
