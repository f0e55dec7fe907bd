/*
 * Turns document bytes into UTF-32 code points. Utf8Sequence checks one UTF-8 sequence and is
 * shared by DecodeUtf8Run, IsUtf8Prefix and TextDecoder. TextDecoder keeps state between calls:
 * the encoding chosen on the first call, carry_ bytes of a sequence split across blocks, and a
 * waiting high surrogate. Blocks must therefore come in stream order, with `last` set only on the
 * final one. WindowsCharset picks a single-byte CodePage table or an iconv handle when it is
 * built, and falls back to the default code page when neither is available.
 */
#include "intake/text_decoding.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

#include "config/codepage.h"

namespace vexa::intake {
namespace {

// Length of the UTF-8 sequence at the start of p[0..n) with its code point in `cp`;
// 0 when the bytes are a valid but incomplete start; -1 when they are malformed.
int Utf8Sequence(const unsigned char* p, std::size_t n, char32_t& cp) {
  // The caller must pass n >= 1; every caller checks i < size first. Example: E2 82 AC gives
  // length 3, and cp goes 0x2, 0x82, 0x20AC.
  const unsigned char b = p[0];
  if (b < 0x80) {
    cp = b;
    return 1;
  }
  std::size_t len;
  // Lead bytes C0 and C1 could only start overlong forms, and F5 to FF would go above U+10FFFF.
  // They fall to -1 together with stray continuation bytes 80 to BF.
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    cp = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    cp = b & 0x07;
  } else {
    return -1;
  }
  for (std::size_t i = 1; i < len; ++i) {
    // Continuation bytes are checked in order, so an incomplete tail reports 0 only when every
    // byte present so far is valid.
    if (i >= n) return 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (i == 1) {  // exclude overlong forms, surrogates and values above U+10FFFF
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    }
    if (p[i] < lo || p[i] > hi) return -1;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  return static_cast<int>(len);
}

const unsigned char* Bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// Appends the code points of UTF-8 `bytes`, each byte of a malformed sequence as
// fallback(byte). With `stopAtIncomplete`, an incomplete sequence at the end is left
// undecoded. Returns how many bytes were decoded.
template <class Fallback>
std::size_t DecodeUtf8Run(std::string_view bytes, bool stopAtIncomplete, std::u32string& out,
                          Fallback fallback) {
  const unsigned char* p = Bytes(bytes);
  std::size_t i = 0;
  while (i < bytes.size()) {
    char32_t cp;
    const int len = Utf8Sequence(p + i, bytes.size() - i, cp);
    if (len > 0) {
      out.push_back(cp);
      i += static_cast<std::size_t>(len);
    } else if (len == 0 && stopAtIncomplete) {
      break;
    } else {
      // A malformed sequence consumes only its first byte. The bytes after it are tried again as
      // lead bytes, so one bad lead does not swallow a valid character that follows.
      out.push_back(fallback(p[i]));
      ++i;
    }
  }
  // This is less than bytes.size() only when an incomplete tail was kept back.
  return i;
}

}  // namespace

void AppendUtf8(std::string_view utf8, std::u32string& out) {
  DecodeUtf8Run(utf8, false, out, [](unsigned char) { return kReplacementChar; });
}

bool IsUtf8Prefix(std::string_view bytes) {
  const unsigned char* p = Bytes(bytes);
  std::size_t i = 0;
  while (i < bytes.size()) {
    char32_t cp;
    const int len = Utf8Sequence(p + i, bytes.size() - i, cp);
    if (len < 0) return false;
    // A sequence cut off at the end counts as valid, because a block boundary may split a
    // character; a block ending in E2 82 still passes.
    if (len == 0) return true;
    i += static_cast<std::size_t>(len);
  }
  // Empty input counts as valid UTF-8.
  return true;
}

bool HasByteOrderMark(std::string_view bytes) {
  return bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFF\xFE") ||
         bytes.starts_with("\xFE\xFF");
}

void TextDecoder::Decode(std::string_view bytes, bool last, std::u32string& out) {
  // Only the first call fixes the encoding, and later blocks never revisit it. An empty first call
  // selects UTF-8, because IsUtf8Prefix of no bytes is true.
  if (encoding_ == Encoding::kUndecided) {
    // The mark is removed so that it never appears as text.
    if (bytes.starts_with("\xEF\xBB\xBF")) {
      encoding_ = Encoding::kUtf8;
      bytes.remove_prefix(3);
    } else if (bytes.starts_with("\xFF\xFE")) {
      encoding_ = Encoding::kUtf16Le;
      bytes.remove_prefix(2);
    } else if (bytes.starts_with("\xFE\xFF")) {
      encoding_ = Encoding::kUtf16Be;
      bytes.remove_prefix(2);
    } else {
      encoding_ = IsUtf8Prefix(bytes) ? Encoding::kUtf8 : Encoding::kCodePage;
    }
  }
  switch (encoding_) {
    case Encoding::kUtf8:
      DecodeUtf8(bytes, last, out);
      break;
    case Encoding::kUtf16Le:
    case Encoding::kUtf16Be:
      DecodeUtf16(bytes, last, out);
      break;
    default:
      for (const unsigned char b : bytes) out.push_back(codePage_.ToCodePoint(b));
  }
}

void TextDecoder::DecodeUtf8(std::string_view bytes, bool last, std::u32string& out) {
  std::string joined;
  // Putting the carried tail in front lets a split character decode whole: a block ending E2 82
  // followed by one starting AC gives U+20AC.
  if (!carry_.empty()) {
    joined = carry_ + std::string(bytes);
    carry_.clear();
    bytes = joined;
  }
  // Before `last` an incomplete tail is held back. On `last` it is not held back, so each of its
  // bytes goes through this fallback and is mapped by the code page.
  const std::size_t decoded = DecodeUtf8Run(bytes, !last, out, [this](unsigned char b) {
    return codePage_.ToCodePoint(b);  // a stray byte of another encoding
  });
  // This is empty whenever the whole input was decoded.
  carry_.assign(bytes.substr(decoded));
}

void TextDecoder::DecodeUtf16(std::string_view bytes, bool last, std::u32string& out) {
  const bool littleEndian = encoding_ == Encoding::kUtf16Le;
  auto unit = [littleEndian](unsigned char a, unsigned char b) -> char32_t {
    // Example: bytes 41 00 read little-endian give 0x0041.
    return littleEndian ? (b << 8 | a) : (a << 8 | b);
  };
  auto emit = [&](char32_t u) {
    // A high surrogate waits for the next unit. A second high surrogate in a row turns the first
    // into U+FFFD.
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (highSurrogate_ != 0) out.push_back(kReplacementChar);
      highSurrogate_ = u;
      return;
    }
    if (u >= 0xDC00 && u <= 0xDFFF) {
      // Example: D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. A low surrogate
      // with no high surrogate before it gives U+FFFD.
      out.push_back(highSurrogate_ != 0 ? 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (u - 0xDC00)
                                        : kReplacementChar);
      highSurrogate_ = 0;
      return;
    }
    if (highSurrogate_ != 0) out.push_back(kReplacementChar);
    highSurrogate_ = 0;
    out.push_back(u);
  };
  const unsigned char* p = Bytes(bytes);
  std::size_t i = 0;
  // An odd-length block leaves one byte in carry_, and that byte pairs with the first byte of the
  // next block.
  if (!carry_.empty() && !bytes.empty()) {
    emit(unit(static_cast<unsigned char>(carry_[0]), p[0]));
    carry_.clear();
    i = 1;
  }
  for (; i + 1 < bytes.size(); i += 2) emit(unit(p[i], p[i + 1]));
  if (i < bytes.size()) carry_.assign(1, static_cast<char>(p[i]));
  // At the end, a lone high surrogate or an odd trailing byte gives a single U+FFFD, even when
  // both are pending.
  if (last && (highSurrogate_ != 0 || !carry_.empty())) {
    out.push_back(kReplacementChar);
    highSurrogate_ = 0;
    carry_.clear();
  }
}

WindowsCharset::WindowsCharset(int number) : number_(number) {
  // These four numbers are converted through iconv; if the handle fails they fall to the default
  // below. Any other number uses a CodePage table, and a number with no table throws
  // runtime_error.
  if (number == 932 || number == 936 || number == 949 || number == 950) {
    const std::string name = "CP" + std::to_string(number);
    auto cd = std::make_unique<IconvHandle>("WCHAR_T", name.c_str());
    if (cd->ok()) {
      multiByte_ = std::move(cd);
      return;
    }
  } else {
    try {
      singleByte_ = &CodePage::Get(number);
      return;
    } catch (const std::runtime_error&) {
      // read as the default below
    }
  }
  // number_ is reset so that Number() reports the code page actually in use.
  number_ = CodePage::kDefault;
  singleByte_ = &CodePage::Get(CodePage::kDefault);
}

WindowsCharset::~WindowsCharset() = default;
WindowsCharset::WindowsCharset(WindowsCharset&&) noexcept = default;
WindowsCharset& WindowsCharset::operator=(WindowsCharset&&) noexcept = default;

std::size_t WindowsCharset::Decode(std::string_view bytes, std::u32string& out, bool last) const {
  if (singleByte_ != nullptr) {
    for (const unsigned char b : bytes) out.push_back(singleByte_->ToCodePoint(b));
    return bytes.size();
  }
  // Resets the conversion state so that nothing from an earlier call affects this run.
  iconv(multiByte_->get(), nullptr, nullptr, nullptr, nullptr);
  // iconv's interface takes a non-const input pointer, which it only advances.
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  wchar_t buffer[512];
  while (inLeft > 0) {
    char* outPtr = reinterpret_cast<char*>(buffer);
    std::size_t outLeft = sizeof buffer;
    const std::size_t rc = iconv(multiByte_->get(), &in, &inLeft, &outPtr, &outLeft);
    const int error = errno;
    const std::size_t produced = (sizeof buffer - outLeft) / sizeof(wchar_t);
    for (std::size_t k = 0; k < produced; ++k) out.push_back(static_cast<char32_t>(buffer[k]));
    // On success all input has been converted. E2BIG only means the 512-unit buffer filled, so the
    // loop drains it and goes on converting.
    if (rc != static_cast<std::size_t>(-1) || error == E2BIG) continue;
    if (error != EILSEQ && !last) break;  // EINVAL: a character cut off at the end
    // On EILSEQ, one invalid byte gives U+FFFD and is skipped. On a cut-off character with `last`,
    // one U+FFFD stands for the whole tail and the loop ends.
    out.push_back(kReplacementChar);
    if (error != EILSEQ) break;
    ++in;
    --inLeft;
  }
  // On `last` every byte counts as consumed, the cut-off tail included. Otherwise the bytes still
  // in inLeft are left out of the count so the caller can pass them again.
  return last ? bytes.size() : bytes.size() - inLeft;
}

}  // namespace vexa::intake
