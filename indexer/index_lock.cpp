/*
 * Keeps one indexing run per index through an exclusive flock on a lock file in LogsFolder(),
 * named by the MD5 of the index's resolved path. The constructor takes the lock without waiting,
 * or throws, and writes a note of the index path, the kind and the process id. HeldBy probes the
 * same file with a shared lock and reads that note back. The destructor closes the descriptor,
 * which releases the lock.
 */
#include "indexer/index_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "config/folders.h"
#include "config/text.h"

namespace vexa {

namespace {

// The same index reached by two spellings of its path shares one lock.
std::string LockPath(const std::string& ifile) {
  std::error_code error;
  // weakly_canonical also resolves a path whose last parts do not exist yet; on error the path as
  // given is the key.
  const std::filesystem::path absolute = std::filesystem::weakly_canonical(ifile, error);
  const std::string key = error ? ifile : absolute.string();
  return LogsFolder() + "/index-" + HexOfBytes(MD5OfText(key)) + ".lock";
}

}  // namespace

IndexLock::IndexLock(const std::string& ifile, const std::string& kind) {
  const std::string path = LockPath(ifile);
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    throw std::runtime_error("The lock file \"" + path +
                             "\" could not be opened: " + std::strerror(errno));
  }
  // LOCK_NB makes a second run fail at once instead of waiting; errno is saved before close can
  // change it.
  if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    close(fd_);
    fd_ = -1;
    if (error == EWOULDBLOCK) {
      throw std::runtime_error("The index \"" + ifile +
                               "\" is being updated by another indexing run");
    }
    throw std::runtime_error("The lock file \"" + path +
                             "\" could not be locked: " + std::strerror(error));
  }
  // Which index it guards (for a person who finds the file), and who holds it.
  if (ftruncate(fd_, 0) == 0) {
    // The second line, "kind pid", is what HeldBy parses.
    const std::string note = ifile + "\n" + kind + " " + std::to_string(getpid()) + "\n";
    (void)!write(fd_, note.data(), note.size());
  }
}

std::optional<IndexLock::Holder> IndexLock::HeldBy(const std::string& ifile) {
  const int fd = open(LockPath(ifile).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // A shared lock is refused only while a run holds the exclusive one.
  const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  std::optional<Holder> holder;
  if (held) {
    char text[4096];
    const ssize_t length = read(fd, text, sizeof text - 1);
    // A failed read gives an empty note, so the holder stays "run" with pid 0.
    const std::string note(text, length > 0 ? static_cast<std::size_t>(length) : 0);
    holder = Holder{"run", 0};
    const std::size_t line = note.find('\n');
    if (line != std::string::npos) {
      const std::string who = note.substr(line + 1);
      const std::size_t blank = who.find(' ');
      if (blank != std::string::npos) {
        holder->kind = who.substr(0, blank);
        // atoi stops at the line end: "watch 4242\n" gives pid 4242.
        holder->pid = static_cast<pid_t>(std::atoi(who.c_str() + blank + 1));
      }
    }
  }
  close(fd);
  return holder;
}

IndexLock::~IndexLock() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace vexa
