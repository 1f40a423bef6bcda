#pragma once
// A SQLite VFS over another one that hands a connection's writes to its
// write-ahead log to the file system in large pieces instead of two system
// calls per page (a frame's header, then its page): a first sync writes
// some 200,000 frames, and the calls alone cost a fifth of its writing.
//
// Writes to a log are gathered in memory, in one run of adjacent bytes, and
// written out together:
// - when a commit's last frame is complete (the frame whose header holds the
//   database's size after the commit), inside that frame's write, so that a
//   failure to write reaches SQLite as that write's failure and the commit
//   is rolled back;
// - before anything else reads, syncs, truncates, measures or closes the
//   log, and before a write the run cannot take (not adjacent, or beyond
//   the run's bound);
// - at a shared-memory barrier of the log's database on the same
//   connection, which SQLite passes before it lets other connections see
//   new frames: by then the commit's last frame has written them, but for
//   the frame headers SQLite rewrites after it when a transaction spilled
//   frames before its commit (their checksums, which only a recovery after
//   a crash reads).
// So no other connection ever reads a frame that is only in memory, and a
// crash loses only what an uncommitted transaction wrote, as it would
// without the buffer. A write that fails keeps its bytes, to be written by
// the next attempt; nothing is dropped, and nothing is reordered: a write
// that cannot join the run waits until the run is written.
// Other files (the database itself, temporary files) pass straight through.
// A writing connection's log keeps its run's buffer, up to the bound, while
// it is open.
//
// Each connection's files are touched only under that connection's mutex,
// so a file needs no lock of its own. Construct before opening connections
// with it and destroy after they are closed.

#include "platform/sqlite/vfs_layer.h"

#include <sqlite3.h>

#include <string>

namespace sorvalind {

class LogCoalescingVfs {
public:
    // The bytes a log gathers before it writes them out regardless.
    static constexpr int defaultBound = 8 << 20;

    // Registers a VFS named `name` over `inner` (not as the default).
    // Throws DatabaseError when SQLite refuses the registration.
    LogCoalescingVfs(std::string name, sqlite3_vfs* inner, int bound = defaultBound);
    LogCoalescingVfs(const LogCoalescingVfs&) = delete;
    LogCoalescingVfs& operator=(const LogCoalescingVfs&) = delete;

    const char* name() const noexcept { return layer_.name(); }

    // The process's instance over SQLite's default VFS as it is at the
    // first call, registered once and kept until the process ends. Any
    // thread. Throws DatabaseError when there is no default VFS.
    static const LogCoalescingVfs& shared();

private:
    VfsLayer layer_;
};

} // namespace sorvalind
