/*
 * Implements VfsLayer by handing SQLite a sqlite3_vfs whose calls go to the inner VFS, with each
 * file held in a Slot. SQLite allocates szOsFile bytes per file. open builds a Slot holding the
 * LayerFile at the front of those bytes and lets the inner VFS open its own file in the bytes
 * after it. Each io-method either goes straight to the inner file (locks, most shared-memory
 * calls, memory maps, sector size) or through the LayerFile's virtual members, whose defaults
 * forward too. The method table is picked by the inner file's version, and fileOf recognizes a
 * layer file by that table's address.
 */
#include "platform/sqlite/vfs_layer.h"

#include "errors/database_error.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <new>

namespace sorvalind {
namespace {

// What SQLite allocates for each file (szOsFile bytes, handed to xOpen):
// the slot, then the inner VFS's file.
struct Slot {
    sqlite3_file base{}; // first: SQLite sees a Slot as its sqlite3_file
    // Owns the layer's part of the file; it is empty from the Slot's construction in open until
    // the factory's result is stored.
    std::unique_ptr<LayerFile> object;
};

// The inner file starts at the Slot's size rounded up to a multiple of 16, so it is as aligned as
// a fresh allocation. A 16-byte Slot gives (16+15)&~15 = 16; a 17-byte one would give 32.
constexpr std::size_t innerOffset = (sizeof(Slot) + 15) & ~std::size_t{15};

Slot* slotOf(sqlite3_file* file) noexcept {
    return reinterpret_cast<Slot*>(file);
}

sqlite3_file* innerFileOf(Slot* slot) noexcept {
    return reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(slot) + innerOffset);
}

LayerFile& objectOf(sqlite3_file* file) noexcept {
    return *slotOf(file)->object;
}

sqlite3_file* innerOf(sqlite3_file* file) noexcept {
    return objectOf(file).inner();
}

int closeFile(sqlite3_file* file) {
    Slot* slot = slotOf(file);
    // Runs while the inner file is still open, so the layer can still write or sync through it.
    const int before = slot->object->beforeClose();
    sqlite3_file* inner = innerFileOf(slot);
    const int closed = inner->pMethods ? inner->pMethods->xClose(inner) : SQLITE_OK;
    // Ends the Slot's life and destroys the LayerFile; the bytes themselves stay SQLite's to free.
    std::destroy_at(slot);
    // With the table gone, fileOf no longer takes this memory for a layer file.
    file->pMethods = nullptr;
    // A failure of the inner close wins over the layer's own result.
    return closed != SQLITE_OK ? closed : before;
}

int readFile(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    return objectOf(file).read(buffer, amount, offset);
}

int writeFile(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    return objectOf(file).write(data, amount, offset);
}

int truncateFile(sqlite3_file* file, sqlite3_int64 size) {
    return objectOf(file).truncate(size);
}

int syncFile(sqlite3_file* file, int flags) {
    return objectOf(file).sync(flags);
}

int fileSize(sqlite3_file* file, sqlite3_int64* size) {
    return objectOf(file).fileSize(size);
}

int lockFile(sqlite3_file* file, int level) {
    // Locking passes straight to the inner file; no LayerFile member sees it.
    return innerOf(file)->pMethods->xLock(innerOf(file), level);
}

int unlockFile(sqlite3_file* file, int level) {
    return innerOf(file)->pMethods->xUnlock(innerOf(file), level);
}

int checkReservedLock(sqlite3_file* file, int* out) {
    return innerOf(file)->pMethods->xCheckReservedLock(innerOf(file), out);
}

int fileControl(sqlite3_file* file, int operation, void* argument) {
    return objectOf(file).fileControl(operation, argument);
}

int sectorSize(sqlite3_file* file) {
    return innerOf(file)->pMethods->xSectorSize(innerOf(file));
}

int deviceCharacteristics(sqlite3_file* file) {
    return innerOf(file)->pMethods->xDeviceCharacteristics(innerOf(file));
}

int shmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
    return innerOf(file)->pMethods->xShmMap(innerOf(file), region, size, extend, out);
}

int shmLock(sqlite3_file* file, int offset, int count, int flags) {
    return innerOf(file)->pMethods->xShmLock(innerOf(file), offset, count, flags);
}

void shmBarrier(sqlite3_file* file) {
    // The one shared-memory call routed through the LayerFile, so a layer can act at the barrier;
    // the default forwards it.
    objectOf(file).shmBarrier();
}

int shmUnmap(sqlite3_file* file, int deleteFlag) {
    return innerOf(file)->pMethods->xShmUnmap(innerOf(file), deleteFlag);
}

int fetchPage(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
    return innerOf(file)->pMethods->xFetch(innerOf(file), offset, amount, out);
}

int unfetchPage(sqlite3_file* file, sqlite3_int64 offset, void* page) {
    return innerOf(file)->pMethods->xUnfetch(innerOf(file), offset, page);
}

// One table per version of the inner file's methods, so that SQLite asks
// only for what the inner file offers (shared memory from 2, memory maps
// from 3).
constexpr sqlite3_io_methods methodsOfVersion(int version) {
    return {version,
            closeFile,
            readFile,
            writeFile,
            truncateFile,
            syncFile,
            fileSize,
            lockFile,
            unlockFile,
            checkReservedLock,
            fileControl,
            sectorSize,
            deviceCharacteristics,
            version >= 2 ? shmMap : nullptr,
            version >= 2 ? shmLock : nullptr,
            version >= 2 ? shmBarrier : nullptr,
            version >= 2 ? shmUnmap : nullptr,
            version >= 3 ? fetchPage : nullptr,
            version >= 3 ? unfetchPage : nullptr};
}

// Index i holds version i+1. open picks from these tables, and fileOf compares a file's table
// address against all three.
constexpr sqlite3_io_methods methods[3] = {methodsOfVersion(1), methodsOfVersion(2), methodsOfVersion(3)};

} // namespace

// Each default member forwards to the same method of the inner file, so a subclass overrides only
// what it changes.
int LayerFile::read(void* buffer, int amount, sqlite3_int64 offset) noexcept {
    return inner_->pMethods->xRead(inner_, buffer, amount, offset);
}

int LayerFile::write(const void* data, int amount, sqlite3_int64 offset) noexcept {
    return inner_->pMethods->xWrite(inner_, data, amount, offset);
}

int LayerFile::truncate(sqlite3_int64 size) noexcept {
    return inner_->pMethods->xTruncate(inner_, size);
}

int LayerFile::sync(int flags) noexcept {
    return inner_->pMethods->xSync(inner_, flags);
}

int LayerFile::fileSize(sqlite3_int64* size) noexcept {
    return inner_->pMethods->xFileSize(inner_, size);
}

int LayerFile::fileControl(int operation, void* argument) noexcept {
    return inner_->pMethods->xFileControl(inner_, operation, argument);
}

void LayerFile::shmBarrier() noexcept {
    inner_->pMethods->xShmBarrier(inner_);
}

sqlite3_vfs* VfsLayer::innerOf(sqlite3_vfs* vfs) noexcept {
    // The constructor set pAppData to the layer, so each static callback finds its layer from the
    // sqlite3_vfs SQLite passes.
    return static_cast<VfsLayer*>(vfs->pAppData)->inner_;
}

int VfsLayer::open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    VfsLayer& layer = *static_cast<VfsLayer*>(vfs->pAppData);
    // Starts the Slot's life in SQLite's raw allocation, with no object yet, before the inner VFS
    // uses the bytes after it.
    Slot* slot = std::construct_at(reinterpret_cast<Slot*>(file));
    sqlite3_file* inner = innerFileOf(slot);
    int code = layer.inner_->xOpen(layer.inner_, name, inner, flags, outFlags);
    // An inner VFS may set pMethods even when its open fails, and such a file must still be
    // closed. Without methods there is nothing to close.
    if (inner->pMethods) {
        try {
            // A file that failed to open only has to close again.
            slot->object =
                code == SQLITE_OK ? layer.factory_(inner, name, flags) : std::make_unique<LayerFile>(inner);
        } catch (const std::bad_alloc&) {
            // The factory could not allocate. The inner file is closed below and, if the open had
            // succeeded, SQLITE_NOMEM is returned.
            slot->object.reset();
        }
        if (slot->object) {
            // An inner version outside 1 to 3 is clamped: 0 takes table 1 and 4 takes table 3.
            // SQLite then asks only for what the chosen table offers.
            file->pMethods = &methods[std::clamp(inner->pMethods->iVersion, 1, 3) - 1];
            return code;
        }
        // With the methods left unset, neither SQLite nor closeFile will close the inner file, so
        // it is closed here.
        inner->pMethods->xClose(inner);
        // A failed inner open keeps its own code; only a successful one is turned into
        // SQLITE_NOMEM.
        if (code == SQLITE_OK) code = SQLITE_NOMEM;
    }
    // SQLite closes only a file whose methods are set.
    std::destroy_at(slot);
    file->pMethods = nullptr;
    return code;
}

LayerFile* VfsLayer::fileOf(sqlite3_file* file) noexcept {
    // A null file, or one whose table is none of the three, belongs to another VFS. A match means
    // some VfsLayer opened it, whichever one that was.
    if (!file || std::none_of(std::begin(methods), std::end(methods),
                              [file](const sqlite3_io_methods& table) { return file->pMethods == &table; }))
        return nullptr;
    return slotOf(file)->object.get();
}

VfsLayer::VfsLayer(std::string name, sqlite3_vfs* inner, FileFactory factory, bool makeDefault)
    : name_(std::move(name)), inner_(inner), factory_(std::move(factory)) {
    if (!inner_) throw DatabaseError("No SQLite file system layer to build on", SQLITE_ERROR);
    // An inner VFS newer than version 3 is presented as version 3, the last version whose members
    // this constructor fills.
    const int version = std::min(inner_->iVersion, 3);
    vfs_.iVersion = version;
    // Each file's allocation holds the Slot, padded to innerOffset, followed by the inner VFS's
    // own file.
    vfs_.szOsFile = static_cast<int>(innerOffset) + inner_->szOsFile;
    vfs_.mxPathname = inner_->mxPathname;
    // Points into name_, which lives as long as the registration does.
    vfs_.zName = name_.c_str();
    vfs_.pAppData = this;
    vfs_.xOpen = open;
    vfs_.xDelete = [](sqlite3_vfs* vfs, const char* path, int syncDirectory) {
        return innerOf(vfs)->xDelete(innerOf(vfs), path, syncDirectory);
    };
    vfs_.xAccess = [](sqlite3_vfs* vfs, const char* path, int flags, int* out) {
        return innerOf(vfs)->xAccess(innerOf(vfs), path, flags, out);
    };
    vfs_.xFullPathname = [](sqlite3_vfs* vfs, const char* path, int size, char* out) {
        return innerOf(vfs)->xFullPathname(innerOf(vfs), path, size, out);
    };
    // Optional members stay null in vfs_ wherever the inner VFS leaves them null, so SQLite sees
    // the same gaps it would see in the inner VFS.
    if (inner_->xDlOpen)
        vfs_.xDlOpen = [](sqlite3_vfs* vfs, const char* path) {
            return innerOf(vfs)->xDlOpen(innerOf(vfs), path);
        };
    if (inner_->xDlError)
        vfs_.xDlError = [](sqlite3_vfs* vfs, int size, char* out) {
            innerOf(vfs)->xDlError(innerOf(vfs), size, out);
        };
    if (inner_->xDlSym)
        vfs_.xDlSym = [](sqlite3_vfs* vfs, void* library, const char* symbol) {
            return innerOf(vfs)->xDlSym(innerOf(vfs), library, symbol);
        };
    if (inner_->xDlClose)
        vfs_.xDlClose = [](sqlite3_vfs* vfs, void* library) {
            innerOf(vfs)->xDlClose(innerOf(vfs), library);
        };
    vfs_.xRandomness = [](sqlite3_vfs* vfs, int size, char* out) {
        return innerOf(vfs)->xRandomness(innerOf(vfs), size, out);
    };
    vfs_.xSleep = [](sqlite3_vfs* vfs, int microseconds) {
        return innerOf(vfs)->xSleep(innerOf(vfs), microseconds);
    };
    vfs_.xCurrentTime = [](sqlite3_vfs* vfs, double* out) {
        return innerOf(vfs)->xCurrentTime(innerOf(vfs), out);
    };
    if (inner_->xGetLastError)
        vfs_.xGetLastError = [](sqlite3_vfs* vfs, int size, char* out) {
            return innerOf(vfs)->xGetLastError(innerOf(vfs), size, out);
        };
    // xCurrentTimeInt64 exists only from version 2, and the system-call trio only from version 3.
    // Both are checked against the version given to SQLite.
    if (version >= 2 && inner_->xCurrentTimeInt64)
        vfs_.xCurrentTimeInt64 = [](sqlite3_vfs* vfs, sqlite3_int64* out) {
            return innerOf(vfs)->xCurrentTimeInt64(innerOf(vfs), out);
        };
    if (version >= 3 && inner_->xSetSystemCall && inner_->xGetSystemCall && inner_->xNextSystemCall) {
        vfs_.xSetSystemCall = [](sqlite3_vfs* vfs, const char* call, sqlite3_syscall_ptr pointer) {
            return innerOf(vfs)->xSetSystemCall(innerOf(vfs), call, pointer);
        };
        vfs_.xGetSystemCall = [](sqlite3_vfs* vfs, const char* call) {
            return innerOf(vfs)->xGetSystemCall(innerOf(vfs), call);
        };
        vfs_.xNextSystemCall = [](sqlite3_vfs* vfs, const char* call) {
            return innerOf(vfs)->xNextSystemCall(innerOf(vfs), call);
        };
    }
    // Registration comes last, after every member is set, because SQLite may look the VFS up by
    // name from then on.
    if (const int code = sqlite3_vfs_register(&vfs_, makeDefault ? 1 : 0); code != SQLITE_OK)
        throw DatabaseError("Unable to register a file system layer", code);
}

VfsLayer::~VfsLayer() {
    sqlite3_vfs_unregister(&vfs_);
}

} // namespace sorvalind
