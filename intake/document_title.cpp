#include "intake/document_title.h"

#include "config/utf8.h"
#include "intake/text_decoding.h"

namespace vexa::intake {

void DocumentTitle::Add(char32_t c) {
  if (Full()) return;
  // Blanks: ASCII white space and controls, C1 controls, no-break space, line and
  // paragraph separators.
  if (c <= 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0x2028 || c == 0x2029) {
    blank_ = !utf8_.empty();
    return;
  }
  if (blank_) {
    if (chars_ + 1 == kMaxChars) {  // no room for the character after the space
      chars_ = kMaxChars;
      return;
    }
    utf8_.push_back(' ');
    ++chars_;
    blank_ = false;
  }
  EncodeUtf8(c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) ? kReplacementChar : c, utf8_);
  ++chars_;
}

void DocumentTitle::AddUtf8(std::string_view utf8) {
  std::size_t i = 0;
  while (i < utf8.size() && !Full()) {
    char32_t c;
    const std::size_t length = DecodeUtf8(utf8.substr(i), c);
    Add(length != 0 ? c : kReplacementChar);
    i += length != 0 ? length : 1;
  }
}

}  // namespace vexa::intake
