/*
 * Builds three 256-entry tables for a single-byte code page from iconv: byte to Unicode code
 * point, code point to byte for bytes 0x80 and up, and byte to its upper-case byte. Get creates at
 * most one instance per number under a mutex and keeps it for the life of the process, so returned
 * references stay valid. FromUtf8 and ToUtf8 pass ASCII through unchanged and use the tables for
 * every other byte or code point, and UpperCase rewrites bytes in place through the upper-case
 * table.
 */
#include "config/codepage.h"

#include <errno.h>
#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "config/system_handles.h"
#include "config/utf8.h"

namespace vexa {
namespace {

// Stored for bytes iconv cannot map. Such bytes get no entry in from_unicode_ and keep their case.
constexpr char32_t kReplacement = 0xFFFD;

// A locale whose towupper knows all of Unicode, not only ASCII.
locale_t UnicodeLocale() {
  // The static lambda runs once. When "C.UTF-8" cannot be created it falls back to "C", and the
  // locale is never freed.
  static locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return l ? l : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
  }();
  return loc;
}

}  // namespace

const CodePage& CodePage::Get(int number) {
  static std::mutex mu;
  static std::map<int, std::unique_ptr<CodePage>> pages;
  std::lock_guard<std::mutex> lock(mu);
  // operator[] inserts an empty slot for a new number. On failure the slot is erased so the map
  // never holds a null entry, and a later call tries again.
  auto& slot = pages[number];
  if (!slot) {
    try {
      slot = std::make_unique<CodePage>(number);
    } catch (...) {
      pages.erase(number);
      throw;
    }
  }
  return *slot;
}

CodePage::CodePage(int number) : number_(number) {
  const std::string name = "CP" + std::to_string(number);
  // Converts from the code page to UTF-32LE. A number of zero or below is refused even when iconv
  // accepts the name.
  IconvHandle cd("UTF-32LE", name.c_str());
  if (!cd.ok() || number <= 0)
    throw std::runtime_error("Unsupported code page " + std::to_string(number));
  for (int b = 0; b < 256; ++b) {
    char in = static_cast<char>(b);
    unsigned char out[8] = {};
    char* inp = &in;
    char* outp = reinterpret_cast<char*>(out);
    size_t inleft = 1, outleft = sizeof out;
    // Resets the conversion state before each byte so that no shift state carries over from the
    // previous byte.
    iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
    const bool converted =
        iconv(cd.get(), &inp, &inleft, &outp, &outleft) != static_cast<size_t>(-1);
    // A multi-byte code page leaves a lead byte incomplete (EINVAL): refuse it, as it
    // could not hold one character per byte.
    if ((b < 0x80 && !converted) || (!converted && errno == EINVAL))
      throw std::runtime_error("Unsupported code page " + std::to_string(number));
    // One code point fills exactly 4 of the 8 output bytes. For example, 0xE9 in CP1252 gives E9
    // 00 00 00, which is U+00E9. Bytes that fail with EILSEQ, or that yield more than one code
    // point, become kReplacement.
    to_unicode_[b] = converted && outleft == 4
                         ? static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24)
                         : kReplacement;
    // emplace keeps the first byte when two bytes map to one code point. ASCII is left out because
    // FromCodePoint handles it directly.
    if (b >= 0x80 && to_unicode_[b] != kReplacement)
      from_unicode_.emplace(to_unicode_[b], static_cast<unsigned char>(b));
  }
  const locale_t loc = UnicodeLocale();
  for (int b = 0; b < 256; ++b) {
    upper_[b] = static_cast<unsigned char>(b);
    const char32_t cp = to_unicode_[b];
    if (cp == kReplacement) continue;
    // Upper-cases through Unicode. A capital that the page cannot encode leaves the byte
    // unchanged.
    const auto up = static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), loc));
    if (up == cp) continue;
    // A non-ASCII letter can have an ASCII capital, for example U+0131 becomes 'I'.
    if (up < 0x80) {
      upper_[b] = static_cast<unsigned char>(up);
    } else if (auto it = from_unicode_.find(up); it != from_unicode_.end()) {
      upper_[b] = it->second;
    }
  }
}

char CodePage::FromCodePoint(char32_t cp) const {
  if (cp < 0x80) return static_cast<char>(cp);
  auto it = from_unicode_.find(cp);
  // A code point the page lacks becomes a space, so the output keeps one byte per character.
  return it == from_unicode_.end() ? ' ' : static_cast<char>(it->second);
}

std::string CodePage::FromUtf8(std::string_view utf8) const {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    if (static_cast<unsigned char>(utf8[i]) < 0x80) {
      out += utf8[i++];
      continue;
    }
    char32_t cp;
    const std::size_t length = DecodeUtf8(utf8.substr(i), cp);
    // A malformed byte becomes one space and never swallows good text after it.
    out += length ? FromCodePoint(cp) : ' ';
    // A zero length means DecodeUtf8 found no valid sequence, so only that single byte is skipped.
    i += length ? length : 1;
  }
  return out;
}

std::string CodePage::ToUtf8(std::string_view bytes) const {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80)
      out += c;
    else
      EncodeUtf8(to_unicode_[b], out);
  }
  return out;
}

// Keeps the length. ASCII letters go through upper_ as well, since the table covers all 256 bytes.
void CodePage::UpperCase(std::string& bytes) const {
  for (char& c : bytes) c = static_cast<char>(upper_[static_cast<unsigned char>(c)]);
}

}  // namespace vexa
