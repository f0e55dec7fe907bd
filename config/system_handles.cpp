/*
 * Move-only owners of a file descriptor and an iconv descriptor; moving empties the source, so
 * only one object ever closes a given handle.
 */
#include "config/system_handles.h"

#include <unistd.h>

#include <utility>

namespace vexa {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.Release();
  }
  return *this;
}

UniqueFd::~UniqueFd() { Close(); }

int UniqueFd::Release() { return std::exchange(fd_, -1); }

int UniqueFd::Close() {
  const int fd = Release();
  return fd >= 0 ? ::close(fd) : 0;
}

// iconv_open returns (iconv_t)-1 on failure, which equals kNone, so ok() is false and the
// destructor skips iconv_close.
IconvHandle::IconvHandle(const char* to, const char* from) : cd_(iconv_open(to, from)) {}

IconvHandle::IconvHandle(IconvHandle&& other) noexcept : cd_(std::exchange(other.cd_, kNone)) {}

IconvHandle& IconvHandle::operator=(IconvHandle&& other) noexcept {
  if (this != &other) {
    if (ok()) iconv_close(cd_);
    cd_ = std::exchange(other.cd_, kNone);
  }
  return *this;
}

IconvHandle::~IconvHandle() {
  if (ok()) iconv_close(cd_);
}

}  // namespace vexa
