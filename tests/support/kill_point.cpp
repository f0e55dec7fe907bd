/*
 * Installs, as the default SQLite VFS, a pass-through layer over the previous default that can end
 * the process or make the disk look full at a chosen statement. ArmKillPoint registers the layer
 * and an auto-extension that traces each connection opened afterwards, so it must run before the
 * connections to be watched are opened. OnTrace counts statements whose SQL contains point.sql. At
 * the occurrence-th match it exits at once, starts a countdown of writes to the main database
 * file, or sets disk_full. Write consults that shared state on every write. A profile event ends a
 * full disk that was limited to one statement.
 */
#include "support/kill_point.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstring>

namespace vexa::test {

namespace {

KillPoint point;
// Counts matching statements across the whole process and is never reset.
int seen = 0;
int writes_left = -1;  // counting down once the statement started; -1 before
bool disk_full = false;
void* full_during = nullptr;  // the statement that frees the room again when it ends
sqlite3_vfs* real_vfs = nullptr;
sqlite3_vfs shim_vfs;
sqlite3_io_methods shim_methods;

// SQLite allocates szOsFile bytes per file, sized as this struct plus the real file, so the real
// file sits right after it. base must stay first for the casts to work.
struct ShimFile {
  sqlite3_file base;
  sqlite3_file* real;
  bool database;
};

sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<ShimFile*>(file)->real; }

int Close(sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); }
int Read(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
  return Real(f)->pMethods->xRead(Real(f), buffer, amount, offset);
}
int Write(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
  // Only writes to the main database count. With writes = 3 the third such write exits before
  // reaching the file.
  if (reinterpret_cast<ShimFile*>(f)->database && writes_left > 0 && --writes_left == 0)
    _exit(kKilledStatus);
  sqlite3_int64 size = 0;
  // While the disk is full, writes inside the current file size still succeed. Writes that grow
  // the file, or whose size query fails, get SQLITE_FULL; this applies to every file.
  if (disk_full &&
      (Real(f)->pMethods->xFileSize(Real(f), &size) != SQLITE_OK || offset + amount > size)) {
    return SQLITE_FULL;
  }
  return Real(f)->pMethods->xWrite(Real(f), buffer, amount, offset);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
  return Real(f)->pMethods->xTruncate(Real(f), size);
}
int Sync(sqlite3_file* f, int flags) { return Real(f)->pMethods->xSync(Real(f), flags); }
int FileSize(sqlite3_file* f, sqlite3_int64* size) {
  return Real(f)->pMethods->xFileSize(Real(f), size);
}
int Lock(sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); }
int Unlock(sqlite3_file* f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); }
int CheckReservedLock(sqlite3_file* f, int* out) {
  return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
}
int FileControl(sqlite3_file* f, int op, void* arg) {
  return Real(f)->pMethods->xFileControl(Real(f), op, arg);
}
int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int DeviceCharacteristics(sqlite3_file* f) {
  return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
}

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  auto* shim = reinterpret_cast<ShimFile*>(file);
  // Points at the bytes following this struct in the same allocation.
  shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
  shim->database = (flags & SQLITE_OPEN_MAIN_DB) != 0;
  const int rc = real_vfs->xOpen(real_vfs, name, shim->real, flags, out_flags);
  // When the real open leaves no methods, none are reported here either, and SQLite then does not
  // call xClose on the file.
  shim->base.pMethods = shim->real->pMethods ? &shim_methods : nullptr;
  return rc;
}
int Delete(sqlite3_vfs*, const char* name, int sync_dir) {
  return real_vfs->xDelete(real_vfs, name, sync_dir);
}
int Access(sqlite3_vfs*, const char* name, int flags, int* out) {
  return real_vfs->xAccess(real_vfs, name, flags, out);
}
int FullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  return real_vfs->xFullPathname(real_vfs, name, size, out);
}
int Randomness(sqlite3_vfs*, int size, char* out) {
  return real_vfs->xRandomness(real_vfs, size, out);
}
int Sleep(sqlite3_vfs*, int microseconds) { return real_vfs->xSleep(real_vfs, microseconds); }
int CurrentTime(sqlite3_vfs*, double* now) { return real_vfs->xCurrentTime(real_vfs, now); }
int GetLastError(sqlite3_vfs*, int size, char* out) {
  return real_vfs->xGetLastError(real_vfs, size, out);
}
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* now) {
  return real_vfs->xCurrentTimeInt64(real_vfs, now);
}

// A profile event comes when a statement finishes. Only the statement that set kDiskFullDuring
// frees the room again; the other disk-full action lasts for the rest of the process.
int OnTrace(unsigned event, void*, void* statement, void* x) {
  if (event == SQLITE_TRACE_PROFILE) {
    if (statement == full_during) disk_full = false;
    return 0;
  }
  const char* sql = static_cast<const char*>(x);
  // Matches only while nothing is armed; for statement events x is the SQL text, searched as a
  // substring.
  if (writes_left < 0 && !disk_full && sql && std::strstr(sql, point.sql.c_str()) &&
      ++seen == point.occurrence) {
    if (point.action != KillPoint::Action::kKill) {
      disk_full = true;
      if (point.action == KillPoint::Action::kDiskFullDuring) full_during = statement;
    } else if (point.writes == 0) {
      _exit(kKilledStatus);
    } else {
      writes_left = point.writes;
    }
  }
  return 0;
}

// Runs for each connection opened after registration and adds both trace events to it.
int TraceConnection(sqlite3* db, const char**, const sqlite3_api_routines*) {
  sqlite3_trace_v2(db, SQLITE_TRACE_STMT | SQLITE_TRACE_PROFILE, OnTrace, nullptr);
  return SQLITE_OK;
}

}  // namespace

void ArmKillPoint(const KillPoint& kill) {
  point = kill;
  sqlite3_initialize();
  // The default VFS as it was before the layer is registered.
  real_vfs = sqlite3_vfs_find(nullptr);
  shim_vfs = sqlite3_vfs{};
  // Version 2 covers xCurrentTimeInt64; the later system-call hooks stay null.
  shim_vfs.iVersion = 2;
  shim_vfs.szOsFile = static_cast<int>(sizeof(ShimFile)) + real_vfs->szOsFile;
  shim_vfs.mxPathname = real_vfs->mxPathname;
  shim_vfs.zName = "kill-point";
  shim_vfs.xOpen = Open;
  shim_vfs.xDelete = Delete;
  shim_vfs.xAccess = Access;
  shim_vfs.xFullPathname = FullPathname;
  shim_vfs.xRandomness = Randomness;
  shim_vfs.xSleep = Sleep;
  shim_vfs.xCurrentTime = CurrentTime;
  shim_vfs.xGetLastError = GetLastError;
  shim_vfs.xCurrentTimeInt64 = CurrentTimeInt64;
  // Version 1 of the file methods: no shared memory or memory mapping, which the index
  // files do not use.
  shim_methods = sqlite3_io_methods{};
  shim_methods.iVersion = 1;
  shim_methods.xClose = Close;
  shim_methods.xRead = Read;
  shim_methods.xWrite = Write;
  shim_methods.xTruncate = Truncate;
  shim_methods.xSync = Sync;
  shim_methods.xFileSize = FileSize;
  shim_methods.xLock = Lock;
  shim_methods.xUnlock = Unlock;
  shim_methods.xCheckReservedLock = CheckReservedLock;
  shim_methods.xFileControl = FileControl;
  shim_methods.xSectorSize = SectorSize;
  shim_methods.xDeviceCharacteristics = DeviceCharacteristics;
  // The 1 makes this VFS the default, so the connections opened afterwards use it.
  sqlite3_vfs_register(&shim_vfs, 1);
  sqlite3_auto_extension(reinterpret_cast<void (*)()>(TraceConnection));
}

}  // namespace vexa::test
