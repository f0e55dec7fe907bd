#include "indexer/index_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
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
  const std::filesystem::path absolute = std::filesystem::weakly_canonical(ifile, error);
  const std::string key = error ? ifile : absolute.string();
  return LogsFolder() + "/index-" + HexOfBytes(MD5OfText(key)) + ".lock";
}

}  // namespace

IndexLock::IndexLock(const std::string& ifile) {
  const std::string path = LockPath(ifile);
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    throw std::runtime_error("The lock file \"" + path + "\" could not be opened: " +
                             std::strerror(errno));
  }
  if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    close(fd_);
    fd_ = -1;
    if (error == EWOULDBLOCK) {
      throw std::runtime_error("The index \"" + ifile +
                               "\" is being updated by another indexing run");
    }
    throw std::runtime_error("The lock file \"" + path + "\" could not be locked: " +
                             std::strerror(error));
  }
  // For a person who finds the file: which index it guards.
  if (ftruncate(fd_, 0) == 0) {
    const std::string note = ifile + "\n";
    (void)!write(fd_, note.data(), note.size());
  }
}

IndexLock::~IndexLock() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace vexa
