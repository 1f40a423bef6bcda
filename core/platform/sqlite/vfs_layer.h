#pragma once
// A SQLite VFS over another one that passes every call through, but for the
// file operations a layer changes: each file it opens is a LayerFile made
// by the layer's factory, whose virtual members pass to the inner file
// unless overridden. Registered under its own name for as long as it lives
// (as the process's default when asked); construct it before the
// connections that use it and destroy it after they are closed.
// The calls on one file come from its connection, one at a time; a layer's
// own state shared between files needs its own lock.

#include <sqlite3.h>

#include <functional>
#include <memory>
#include <string>

namespace sorvalind {

class LayerFile {
public:
    explicit LayerFile(sqlite3_file* inner) noexcept : inner_(inner) {}
    virtual ~LayerFile() = default;
    LayerFile(const LayerFile&) = delete;
    LayerFile& operator=(const LayerFile&) = delete;

    // Called once before the inner file closes; its result is the close's
    // unless the inner close fails.
    virtual int beforeClose() noexcept { return SQLITE_OK; }
    virtual int read(void* buffer, int amount, sqlite3_int64 offset) noexcept;
    virtual int write(const void* data, int amount, sqlite3_int64 offset) noexcept;
    virtual int truncate(sqlite3_int64 size) noexcept;
    virtual int sync(int flags) noexcept;
    virtual int fileSize(sqlite3_int64* size) noexcept;
    virtual int fileControl(int operation, void* argument) noexcept;
    virtual void shmBarrier() noexcept;

    sqlite3_file* inner() const noexcept { return inner_; }

private:
    sqlite3_file* inner_;
};

class VfsLayer {
public:
    // Makes the layer's part of a file the inner VFS opened: `name` and
    // `flags` as xOpen received them (`name` null for a temporary file).
    using FileFactory =
        std::function<std::unique_ptr<LayerFile>(sqlite3_file* inner, sqlite3_filename name, int flags)>;

    // Throws DatabaseError when there is no inner VFS or SQLite refuses the
    // registration.
    VfsLayer(std::string name, sqlite3_vfs* inner, FileFactory factory, bool makeDefault = false);
    ~VfsLayer();
    VfsLayer(const VfsLayer&) = delete;
    VfsLayer& operator=(const VfsLayer&) = delete;

    const char* name() const noexcept { return name_.c_str(); }

    // The layer's part of an open file of any VfsLayer; null for a file of
    // another VFS.
    static LayerFile* fileOf(sqlite3_file* file) noexcept;

private:
    static int open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags);
    static sqlite3_vfs* innerOf(sqlite3_vfs* vfs) noexcept;

    std::string name_;
    sqlite3_vfs* inner_;
    FileFactory factory_;
    sqlite3_vfs vfs_{};
};

} // namespace sorvalind
