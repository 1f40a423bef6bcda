#pragma once
// The play queue the program keeps in its library store, read from outside
// while it runs: each read through a read-only connection of its own, as
// one moment of the store saw it, so the program's writes go on meanwhile.
// The benchmark's thread only.

#include "playback/playback_saves.h"
#include "playback/queue_state.h"

#include <filesystem>
#include <optional>

namespace sorvalind::bench {

class StoredQueue {
public:
    explicit StoredQueue(std::filesystem::path file) : file_(std::move(file)) {}

    // Where the saved queue stands; none when no cursor is saved or the
    // store cannot be read (yet).
    std::optional<QueueCursor> cursor() const;
    // The saved queue, moved to its cursor when one fits; none when none
    // is saved.
    std::optional<QueueState> queue() const;

private:
    std::filesystem::path file_;
};

} // namespace sorvalind::bench
