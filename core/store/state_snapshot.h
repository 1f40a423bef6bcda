#pragma once
// The store's key-value state read on the calling thread, through a
// read-only connection of its own, as one moment of the store saw it: a
// long text read here holds up none of the store's queued work, and passes
// through a small page cache of its own that goes with the connection.
// Move-only; one thread at a time, any thread. Failures throw
// DatabaseError.

#include "platform/sqlite/database.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace sorvalind {

class StateSnapshot {
public:
    // Opens the store at `path` for reading.
    explicit StateSnapshot(const std::string& path);

    // The value of `key`; none when there is none.
    std::optional<std::string> text(const std::string& key);
    // The same read straight into the memory `buffer` hands back for its
    // length in bytes (at least that long), so that a long text is held
    // once; false, with `buffer` never called, when there is none.
    bool read(const std::string& key, const std::function<std::span<char>(std::size_t)>& buffer);
    // The same a piece at a time: `use` is handed a reader that writes the
    // value's next bytes into the span it is given and returns how many (0
    // at its end), so that a long text is never held whole. False, with
    // `use` never called, when there is none.
    bool readPieces(const std::string& key,
                    const std::function<void(const std::function<std::size_t(std::span<char>)>&)>& use);

private:
    std::optional<std::int64_t> rowOf(const std::string& key);

    Database database_;
};

// Where a store's state is read apart from it: handed out by the store's
// repository (LibraryRepository::stateReader()), so that the repository
// names every reader of its file. A plain value that does not refer to the
// repository; any thread.
class StateReader {
public:
    // Blocking: opened on the thread that reads.
    StateSnapshot open() const { return StateSnapshot(path_); }

private:
    friend class LibraryRepository;
    explicit StateReader(std::string path) : path_(std::move(path)) {}

    std::string path_;
};

} // namespace sorvalind
