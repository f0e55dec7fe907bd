// A document's title as its filter finds it, made fit to show on one line.
//
// DocumentTitle gathers the title from text given in any number of pieces: a run of
// blanks and control characters becomes one space, blanks at either end are dropped, a
// value that is no Unicode character (or a malformed UTF-8 byte) becomes U+FFFD, and
// characters past kMaxChars are left out, so a hostile title costs little.
//
// Thread-safety: an object is used by one thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vexa::intake {

class DocumentTitle {
 public:
  static constexpr std::size_t kMaxChars = 500;

  void Add(char32_t c);
  void AddUtf8(std::string_view utf8);
  // Whether later characters would be left out.
  bool Full() const { return chars_ >= kMaxChars; }
  // The title so far, UTF-8.
  const std::string& Utf8() const { return utf8_; }

 private:
  std::string utf8_;
  std::size_t chars_ = 0;
  bool blank_ = false;  // blanks met since the last character kept
};

}  // namespace vexa::intake
