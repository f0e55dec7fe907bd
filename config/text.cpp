/*
 * Stateless text helpers: sizes and durations for users, quote-aware field cutting, MD5 through
 * OpenSSL's EVP interface, hexadecimal and URL encoding, HTML escaping and visible control
 * characters. Printf and AppendHex are the shared building blocks, and SplitFields calls NthField
 * with n = 1, 2, ... until a field comes out empty.
 */
#include "config/text.h"

#include <openssl/evp.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace vexa {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr std::size_t kMaxHexBytes = 1000;

// Formats into a 64-byte buffer; snprintf cuts longer output to 63 characters.
std::string Printf(const char* format, auto... args) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

void AppendHex(std::string& out, unsigned char b) {
  out += kHexDigits[b >> 4];
  out += kHexDigits[b & 0x0F];
}

bool KeptInUrl(unsigned char c) {
  // Letters are folded to upper case first, so one range test covers both cases.
  if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("$-_@.&+!*\"'(),;/#?:").find(static_cast<char>(c)) !=
         std::string_view::npos;
}

}  // namespace

std::string SizeText(std::int64_t bytes) {
  constexpr std::int64_t kKb = 1024, kMb = 1048576, kGb = 1073741824;
  // snprintf takes the decimal separator from LC_NUMERIC, which is the user's choice.
  if (bytes / kGb != 0) return Printf("%.1f Gb", static_cast<double>(bytes) / 1073741824.0);
  // E.g. 1610612736 bytes gives "1.5 Gb", 5242880 gives "5 Mb" and 1536 gives "1 Kb", since the
  // integer divisions drop the remainder.
  if (bytes / kMb != 0) return std::to_string(bytes / kMb) + " Mb";
  if (bytes / kKb != 0) return std::to_string(bytes / kKb) + " Kb";
  return std::to_string(bytes);
}

std::string DurationText(double start, double end) {
  // Rounding to the millisecond first keeps a day-count difference of exactly 59 s
  // (59.99999... after the subtraction) from showing as 58 s.
  const long long s = std::llround(std::fabs(end - start) * 86400000.0) / 1000;
  // E.g. 3725 s gives h = 1, m = 2, r = 5 and the text "01:02:05"; %.2lld pads each part to two
  // digits.
  const long long h = s / 3600, m = (s - 3600 * h) / 60, r = s - 3600 * h - 60 * m;
  if (h != 0) return Printf("%.2lld:%.2lld:%.2lld", h, m, r);
  return Printf("%.2lld:%.2lld", m, r);
}

std::string NthField(std::string_view text, char delimiter, int n) {
  std::string field;
  if (n < 1) return field;
  int counter = 1;
  bool after_delimiter = true;  // so leading delimiters start no new field
  bool quoted = false;
  for (char c : text) {
    if (c == '"') quoted = !quoted;
    if (c == delimiter && !quoted) {
      // A run of delimiters advances the counter once: for "a,,b" with ',' the second comma finds
      // after_delimiter already set, so "b" is field 2.
      if (!after_delimiter) ++counter;
      after_delimiter = true;
      continue;
    }
    after_delimiter = false;
    // Past field n nothing more can be added, so the scan stops.
    if (counter > n) break;
    if (counter == n) field += c;
  }
  return field;
}

std::vector<std::string> SplitFields(std::string_view text, char delimiter) {
  std::vector<std::string> fields;
  for (int n = 1;; ++n) {
    std::string f = NthField(text, delimiter, n);
    // The emptiness test comes before the quotes are stripped, so a field of just two quotes is
    // kept as an empty string.
    if (f.empty()) break;
    if (f.size() > 1 && f.front() == '"' && f.back() == '"') f = f.substr(1, f.size() - 2);
    fields.push_back(std::move(f));
  }
  return fields;
}

Md5Digest MD5OfText(std::string_view text) {
  Md5Digest digest{};
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_md5(), nullptr) != 1 ||
      length != digest.size())
    throw std::runtime_error("MD5 digest failed");
  return digest;
}

std::string HexOfBytes(std::span<const unsigned char> bytes) {
  // Longer input is cut, so the result never exceeds 2000 characters.
  if (bytes.size() > kMaxHexBytes) bytes = bytes.first(kMaxHexBytes);
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) AppendHex(hex, b);
  return hex;
}

std::string UrlEncode(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (KeptInUrl(c)) {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      // E.g. the UTF-8 bytes C3 A9 become "%C3%A9", and "a b" becomes "a+b".
      AppendHex(out, c);
    }
  }
  return out;
}

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string VisibleControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    // A 0xC2 byte followed by any other byte is copied unchanged by the last branch.
    if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {  // U+0080..U+009F in UTF-8
      out += "\\u00";
      AppendHex(out, next);
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      constexpr std::string_view kNamed = "\\a\\b\\t\\n\\v\\f\\r";  // bytes 7 to 13
      if (c >= 7 && c <= 13) {
        // Each name is two characters, so byte 9 (tab) takes the pair at offset (9 - 7) * 2 = 4,
        // which is "\t".
        out += kNamed.substr(static_cast<std::size_t>(c - 7) * 2, 2);
      } else {
        out += "\\x";
        AppendHex(out, c);
      }
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace vexa
