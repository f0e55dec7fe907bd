// The positions blob of a posting (DOCS.P): a 16-bit little-endian header whose bits 0-14
// hold the document's word count and whose bit 15 says the positions are 16-bit, then the
// keyword's positions, one byte each, or 16-bit little-endian each when any exceeds 255.
// The form is chosen per keyword. EncodePositions writes it (ingestion), ForEachPosition
// reads it back (ranking, phrase checks). Pure functions; safe from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vexa {

constexpr std::uint16_t kWidePositions = 0x8000;  // header bit: 16-bit positions follow
constexpr std::size_t kMaxBlobPositions = 30;
using PositionsBlob = std::array<unsigned char, 2 + 2 * kMaxBlobPositions>;

// Writes the blob of `positions` (at most kMaxBlobPositions; REQUIRES word_count < 32768)
// into `out` and returns its length in bytes.
inline std::size_t EncodePositions(int word_count, std::span<const std::uint16_t> positions,
                                   PositionsBlob& out) {
  bool wide = false;
  for (std::uint16_t p : positions) wide = wide || p > 255;
  const unsigned header = static_cast<unsigned>(word_count) | (wide ? kWidePositions : 0u);
  out[0] = static_cast<unsigned char>(header & 0xFF);
  out[1] = static_cast<unsigned char>(header >> 8);
  std::size_t n = 2;
  for (std::uint16_t p : positions) {
    out[n++] = static_cast<unsigned char>(p & 0xFF);
    if (wide) out[n++] = static_cast<unsigned char>(p >> 8);
  }
  return n;
}

// The word count of a blob's header (0 for a blob too short to hold one).
inline int BlobWordCount(std::span<const unsigned char> blob) {
  if (blob.size() < 2) return 0;
  return static_cast<int>((blob[0] | (blob[1] << 8)) & (kWidePositions - 1));
}

// Calls `f(position)` for each position of the blob, in stored order. A blob too short
// for its header holds none; a trailing odd byte of a wide blob is ignored.
template <class F>
void ForEachPosition(std::span<const unsigned char> blob, F&& f) {
  if (blob.size() < 2) return;
  if (((blob[0] | (blob[1] << 8)) & kWidePositions) != 0) {
    for (std::size_t i = 2; i + 1 < blob.size(); i += 2) {
      f(static_cast<std::uint16_t>(blob[i] | (blob[i + 1] << 8)));
    }
  } else {
    for (std::size_t i = 2; i < blob.size(); ++i) f(static_cast<std::uint16_t>(blob[i]));
  }
}

}  // namespace vexa
