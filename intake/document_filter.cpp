#include "intake/document_filter.h"

#include <algorithm>

#include "config/codepage.h"
#include "config/utf8.h"
#include "intake/text_filter.h"

namespace vexa::intake {

std::int32_t ChunkTextFilter::GetChunk(ChunkKind& kind) {
  pending_.clear();
  taken_ = 0;
  state_ = Produced::kEnd;
  const std::int32_t rc = NextChunk(kind);
  if (rc == 0 && kind == ChunkKind::kText) state_ = Produced::kMore;
  return rc;
}

std::int32_t ChunkTextFilter::GetText(std::u32string& piece) {
  constexpr std::size_t kPiece = TFile_filter::kPieceChars;
  piece.clear();
  if (taken_ > 0 && pending_.size() - taken_ < kPiece) {
    pending_.erase(0, taken_);
    taken_ = 0;
  }
  while (state_ == Produced::kMore && pending_.size() - taken_ < kPiece) {
    state_ = Produce(pending_);
  }
  const std::size_t n = std::min(kPiece, pending_.size() - taken_);
  if (n == 0) return state_ == Produced::kFailed ? kDocumentFault : FILTER_E_NO_MORE_TEXT;
  piece.assign(pending_, taken_, n);
  taken_ += n;
  // A failure is reported by the next call, after the text produced before it.
  const bool last = taken_ == pending_.size() && state_ == Produced::kEnd;
  return last ? FILTER_S_LAST_TEXT : 0;
}

std::int32_t SingleChunkFilter::NextChunk(ChunkKind& kind) {
  if (chunkGiven_) return FILTER_E_END_OF_CHUNKS;
  chunkGiven_ = true;
  kind = ChunkKind::kText;
  return 0;
}

namespace {

// Writes at `out` the UTF-8 twin of `c`, a character at or above U+0080 that became `byte`
// in the code page (see ReadFilterText), and returns the end.
char* WriteOriginal(char32_t c, char byte, char* out) {
  if (byte == ' ' && c < 0xA0) {
    *out++ = ' ';  // a C1 control
    return out;
  }
  // A value that is no character becomes a space in every code page, as U+FFFD does.
  return EncodeUtf8(c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) ? 0xFFFD : c, out);
}

// Appends `piece` to `text` in the code page and, kOriginal, to `*original` in UTF-8.
// Both are sized for the piece first, so the loop only stores.
template <bool kOriginal>
void AppendPiece(std::u32string_view piece, const CodePage& codePage, std::string& text,
                 std::string* original) {
  const std::size_t textSize = text.size();
  text.resize(textSize + piece.size());
  char* t = text.data() + textSize;
  char* o = nullptr;
  if constexpr (kOriginal) {
    const std::size_t originalSize = original->size();
    try {
      original->resize(originalSize + 4 * piece.size());
    } catch (...) {
      text.resize(textSize);  // the two stay in step
      throw;
    }
    o = original->data() + originalSize;
  }
  for (const char32_t c : piece) {
    if (c >= 0x80) {
      const char byte = codePage.FromCodePoint(c);
      *t++ = byte;
      if constexpr (kOriginal) o = WriteOriginal(c, byte, o);
    } else {
      const bool control = c < 0x20 && c != U'\t' && c != U'\n' && c != U'\r';
      const char byte = control ? ' ' : static_cast<char>(c);  // every code page keeps ASCII
      *t++ = byte;
      if constexpr (kOriginal) *o++ = byte;
    }
  }
  if constexpr (kOriginal) original->resize(static_cast<std::size_t>(o - original->data()));
}

}  // namespace

void ReadFilterText(DocumentFilter& filter, const CodePage& codePage, std::string& text,
                    std::size_t maxChars, std::string* original) {
  std::u32string piece;
  piece.reserve(TFile_filter::kPieceChars);
  ChunkKind kind;
  while (text.size() < maxChars && filter.GetChunk(kind) == 0) {
    if (kind != ChunkKind::kText) continue;
    for (;;) {
      const std::int32_t rc = filter.GetText(piece);
      if (rc == 0 || rc == FILTER_S_LAST_TEXT) {
        if (original != nullptr) {
          AppendPiece<true>(piece, codePage, text, original);
        } else {
          AppendPiece<false>(piece, codePage, text, nullptr);
        }
      }
      if (rc != 0 || text.size() >= maxChars) break;
    }
  }
}

}  // namespace vexa::intake
