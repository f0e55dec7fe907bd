// Owners of the system's C handles that several folders use: a file descriptor and an
// iconv conversion descriptor. Each is move-only and releases its handle when destroyed
// (errors of close ignored there).
//
// Thread-safety: ordinary values; one object is used by one thread at a time.
#pragma once

#include <iconv.h>

namespace vexa {

// Owns a file descriptor; -1 when empty.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int Get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Gives up ownership and returns the descriptor.
  int Release();
  // Closes the descriptor now (the object becomes empty); returns close's result, 0 when
  // there was nothing to close.
  int Close();

 private:
  int fd_ = -1;
};

// Owns an iconv conversion descriptor, opened by the constructor (see iconv_open);
// check ok() before use.
class IconvHandle {
 public:
  IconvHandle(const char* to, const char* from);
  IconvHandle(IconvHandle&& other) noexcept;
  IconvHandle& operator=(IconvHandle&& other) noexcept;
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;
  ~IconvHandle();

  bool ok() const { return cd_ != kNone; }
  iconv_t get() const { return cd_; }

 private:
  static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);
  iconv_t cd_;
};

}  // namespace vexa
