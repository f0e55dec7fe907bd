// UTF-8 decoding and encoding of one character, shared by the XML writer, the mask
// matcher, the code page tables and the text filters.
// Thread-safety: pure functions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vexa {

// Decodes the well-formed UTF-8 sequence at the start of `s` (non-empty) into `cp` and
// returns its length in bytes; returns 0 when the bytes there are not a well-formed
// sequence (overlong forms, surrogates and values above U+10FFFF included).
std::size_t DecodeUtf8(std::string_view s, char32_t& cp);

// Writes the UTF-8 form of `cp` (a Unicode scalar value) at `out`, which has room for
// four bytes, and returns the end of what it wrote.
char* EncodeUtf8(char32_t cp, char* out);
// Appends the UTF-8 form of `cp` to `out`.
void EncodeUtf8(char32_t cp, std::string& out);

}  // namespace vexa
