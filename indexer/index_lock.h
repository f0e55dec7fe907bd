// IndexLock: one indexing run per index file at a time.
//
// Two runs of the same index (two cron lines, a terminal run beside the window) would
// interleave their batches and one would rebuild the file under the other. Each run takes
// an exclusive lock on a small file in LogsFolder() named after the index path; the
// kernel drops the lock with the process, so a killed run never leaves the index locked.
//
// Thread-safety: an object belongs to one thread; locks of one process exclude each
// other like those of two processes.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace vexa {

class IndexLock {
 public:
  // What holds a lock: "run" or "watch", and the process.
  struct Holder {
    std::string kind;
    pid_t pid = 0;
  };

  // Takes the lock for the index file `ifile` (the path as the profile names it) or
  // throws std::runtime_error: "The index \"%s\" is being updated by another indexing
  // run" when another run holds it, or the reason the lock file could not be opened.
  // `kind` is recorded in the lock file for HeldBy. REQUIRES: InitPaths has run.
  explicit IndexLock(const std::string& ifile, const std::string& kind = "run");
  ~IndexLock();
  IndexLock(const IndexLock&) = delete;
  IndexLock& operator=(const IndexLock&) = delete;

  // Who holds the lock of `ifile` now, or nothing when nobody does. Never throws.
  static std::optional<Holder> HeldBy(const std::string& ifile);

 private:
  int fd_ = -1;
};

}  // namespace vexa
