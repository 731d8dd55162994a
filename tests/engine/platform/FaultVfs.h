/*
 * Registers a copy of the default VFS whose files forward their calls to the real ones, unless a
 * flag in faults makes the call return an error. SQLite hands Open one block of memory, which
 * holds the wrapper File followed by the real file object, and R leads from the first to the
 * second. The object must exist before a database is opened and must outlive the connection,
 * because open files point at the method table inside it.
 */
#pragma once
// A SQLite VFS over the real one that fails chosen file operations, made the default while alive: stands
// in for a full disk or a failing drive without needing either.
#include <sqlite3.h>

#include <cstring>

namespace stampede::test {

class FaultVfs {
public:
    // What to fail; the codes are what SQLite's own unix layer returns for the real faults.
    struct Faults {
        bool shmMap; // the shared-memory file cannot grow (full disk): SQLITE_IOERR_SHMSIZE
        bool write;  // every write: SQLITE_FULL
        bool read;   // every read: SQLITE_IOERR_READ
    };
    // Static because the lambdas in Wrap must capture nothing to become C function pointers. All
    // wrapped files share these flags, which are read on each call, so a fault can be switched on
    // while a database is open.
    static inline Faults faults{};

    FaultVfs() {
        // A null name asks for the current default, so this has to run before the wrapper is
        // registered as the default.
        real_ = sqlite3_vfs_find(nullptr);
        vfs_ = *real_;
        vfs_.zName = "stampede-fault";
        // SQLite allocates szOsFile bytes for a file, so room for both parts is asked for here.
        vfs_.szOsFile = int(sizeof(File)) + real_->szOsFile;
        vfs_.xOpen = &Open;
        vfs_.pAppData = this;
        sqlite3_vfs_register(&vfs_, 1);
    }
    ~FaultVfs() {
        sqlite3_vfs_unregister(&vfs_);
        // The flags outlive the object and would otherwise still be set for the next one.
        faults = {};
    }
    // SQLite keeps the address of vfs_, and pAppData points at this object, so a copy would refer
    // to the wrong one.
    FaultVfs(const FaultVfs&) = delete;
    FaultVfs& operator=(const FaultVfs&) = delete;

private:
    struct File {
        // Must stay the first member: SQLite knows only the sqlite3_file pointer, which is cast
        // back to File.
        sqlite3_file base;
        sqlite3_file* real;
    };
    static sqlite3_file* R(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

    static int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
        auto* self = static_cast<FaultVfs*>(vfs->pAppData);
        auto* f = reinterpret_cast<File*>(file);
        f->real = reinterpret_cast<sqlite3_file*>(f + 1);
        std::memset(f->real, 0, std::size_t(self->real_->szOsFile));
        // SQLite calls xClose even after a failed open if pMethods is set, so it stays null unless
        // the real open has set its own.
        f->base.pMethods = nullptr;
        int rc = self->real_->xOpen(self->real_, name, f->real, flags, outFlags);
        if (f->real->pMethods) {
            // One table serves all files; the wrappers find each file's own real methods through
            // R(f).
            self->methods_ = *f->real->pMethods;
            Wrap(self->methods_);
            f->base.pMethods = &self->methods_;
        }
        return rc;
    }

    // Methods that only forward need a wrapper too, since the real ones expect their own file
    // object and not the File that SQLite passes.
    static void Wrap(sqlite3_io_methods& m) {
        m.xClose = [](sqlite3_file* f) { return R(f)->pMethods->xClose(R(f)); };
        m.xRead = [](sqlite3_file* f, void* p, int n, sqlite3_int64 o) {
            if (faults.read) return SQLITE_IOERR_READ;
            return R(f)->pMethods->xRead(R(f), p, n, o);
        };
        m.xWrite = [](sqlite3_file* f, const void* p, int n, sqlite3_int64 o) {
            if (faults.write) return SQLITE_FULL;
            return R(f)->pMethods->xWrite(R(f), p, n, o);
        };
        m.xTruncate = [](sqlite3_file* f, sqlite3_int64 s) { return R(f)->pMethods->xTruncate(R(f), s); };
        m.xSync = [](sqlite3_file* f, int fl) { return R(f)->pMethods->xSync(R(f), fl); };
        m.xFileSize = [](sqlite3_file* f, sqlite3_int64* s) { return R(f)->pMethods->xFileSize(R(f), s); };
        m.xLock = [](sqlite3_file* f, int l) { return R(f)->pMethods->xLock(R(f), l); };
        m.xUnlock = [](sqlite3_file* f, int l) { return R(f)->pMethods->xUnlock(R(f), l); };
        m.xCheckReservedLock = [](sqlite3_file* f, int* o) {
            return R(f)->pMethods->xCheckReservedLock(R(f), o);
        };
        m.xFileControl = [](sqlite3_file* f, int op, void* a) {
            return R(f)->pMethods->xFileControl(R(f), op, a);
        };
        m.xSectorSize = [](sqlite3_file* f) { return R(f)->pMethods->xSectorSize(R(f)); };
        m.xDeviceCharacteristics = [](sqlite3_file* f) {
            return R(f)->pMethods->xDeviceCharacteristics(R(f));
        };
        // The shared-memory methods came with version 2 of the table and the fetch methods with
        // version 3, so older tables end before them.
        if (m.iVersion < 2) return;
        m.xShmMap = [](sqlite3_file* f, int pg, int sz, int ext, void volatile** p) {
            if (faults.shmMap) return SQLITE_IOERR_SHMSIZE;
            return R(f)->pMethods->xShmMap(R(f), pg, sz, ext, p);
        };
        m.xShmLock = [](sqlite3_file* f, int o, int n, int fl) {
            return R(f)->pMethods->xShmLock(R(f), o, n, fl);
        };
        m.xShmBarrier = [](sqlite3_file* f) { R(f)->pMethods->xShmBarrier(R(f)); };
        m.xShmUnmap = [](sqlite3_file* f, int d) { return R(f)->pMethods->xShmUnmap(R(f), d); };
        if (m.iVersion < 3) return;
        m.xFetch = [](sqlite3_file* f, sqlite3_int64 o, int n, void** p) {
            if (faults.read) { // no memory-mapped way around a failing read
                *p = nullptr;
                // Success with a null pointer means that nothing is mapped, so SQLite turns to
                // xRead, which then fails.
                return SQLITE_OK;
            }
            return R(f)->pMethods->xFetch(R(f), o, n, p);
        };
        m.xUnfetch = [](sqlite3_file* f, sqlite3_int64 o, void* p) {
            return R(f)->pMethods->xUnfetch(R(f), o, p);
        };
    }

    sqlite3_vfs* real_ = nullptr;
    sqlite3_vfs vfs_{};
    sqlite3_io_methods methods_{};
};

} // namespace stampede::test
