// PDF documents through poppler-cpp: one chunk per page, in page order.

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <memory>

#include "intake/document_title.h"
#include "intake/filters.h"
#include "intake/text_decoding.h"
#include "intake/text_filter.h"

namespace vexa::intake {
namespace {

// The header may follow some junk; readers accept it within the first kilobyte.
constexpr std::size_t kHeaderWindow = 1024;

// Typographic ligatures as the letters they join (the code page has none of them).
constexpr std::u32string_view kLigatures[] = {U"ff", U"fi", U"fl", U"ffi", U"ffl", U"st", U"st"};

// Calls f with each character of the UTF-16 `units`: a low surrogate without its high one
// gives U+FFFD, a high one without its low one nothing.
template <class F>
void ForEachChar(const poppler::ustring& units, F f) {
  char32_t high = 0;
  for (const unsigned short unit : units) {
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      high = unit;
      continue;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      f(high != 0 ? 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00) : kReplacementChar);
    } else {
      f(char32_t{unit});
    }
    high = 0;
  }
}

void AppendPageText(const poppler::ustring& text, std::u32string& out) {
  ForEachChar(text, [&out](char32_t c) {
    if (c >= 0xFB00 && c <= 0xFB06) {
      out.append(kLigatures[c - 0xFB00]);
    } else {
      out.push_back(c);
    }
  });
}

// PDFDocEncoding where it differs from Latin-1 and UTF-16 would mean control characters:
// 0x18-0x1F and 0x80-0x9F (0 where the encoding leaves a byte undefined). 0xA0 (the euro
// sign there, a no-break space in UTF-16) is left as UTF-16 reads it.
constexpr char16_t kPdfDocLow[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
constexpr char16_t kPdfDocHigh[32] = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
    0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
    0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0};

// A text string of the document information as a title. poppler hands a string with a
// UTF-16 byte-order mark over as UTF-16 and any other byte for byte, so PDFDocEncoding
// arrives as Latin-1: the units where the two differ are mapped here (no UTF-16 title
// holds control characters). A UTF-8 string (PDF 2.0: bytes EF BB BF first) arrives as
// its bytes.
std::string PdfTitle(const poppler::ustring& units) {
  DocumentTitle title;
  if (units.size() >= 3 && units[0] == 0xEF && units[1] == 0xBB && units[2] == 0xBF) {
    std::string bytes;
    for (std::size_t i = 3; i < units.size(); ++i) bytes.push_back(static_cast<char>(units[i]));
    title.AddUtf8(bytes);
    return title.Utf8();
  }
  ForEachChar(units, [&title](char32_t c) {
    if (c >= 0x18 && c <= 0x1F) c = kPdfDocLow[c - 0x18];
    if (c >= 0x80 && c <= 0x9F) c = kPdfDocHigh[c - 0x80];
    title.Add(c != 0 ? c : kReplacementChar);
  });
  return title.Utf8();
}

class PdfFilter final : public ChunkTextFilter {
 public:
  PdfFilter(UniqueFd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}

  std::int32_t Init() override {
    if (ReadHead(fd_.Get(), kHeaderWindow).find("%PDF-") == std::string::npos) {
      return FILTER_E_UNKNOWNFORMAT;
    }
    // poppler reports every oddity of a file on stderr unless told otherwise.
    static const bool silenced =
        (poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr), true);
    (void)silenced;
    document_.reset(poppler::document::load_from_file(path_));
    if (!document_) return FILTER_E_UNKNOWNFORMAT;
    if (document_->is_locked()) return FILTER_E_PASSWORD;
    pages_ = document_->pages();
    return 0;
  }

  std::string Title() override { return PdfTitle(document_->get_title()); }

 private:
  std::int32_t NextChunk(ChunkKind& kind) override {
    if (next_ >= pages_) return FILTER_E_END_OF_CHUNKS;
    ++next_;
    kind = ChunkKind::kText;
    return 0;
  }

  Produced Produce(std::u32string& out) override {
    const std::unique_ptr<poppler::page> page(document_->create_page(next_ - 1));
    if (!page) return Produced::kFailed;
    // Content order rather than a picture of the page: columns stay apart and no runs of
    // padding blanks are made. A document with an output intent (PDF/A and the like) pays
    // a few milliseconds of colour management here on every page, as poppler builds the
    // intent's ICC transforms for each page it reads; poppler-cpp offers no way around it.
    AppendPageText(page->text(poppler::rectf(), poppler::page::raw_order_layout), out);
    return Produced::kEnd;
  }

  UniqueFd fd_;
  std::string path_;
  std::unique_ptr<poppler::document> document_;
  int pages_ = 0;
  int next_ = 0;  // pages begun
};

}  // namespace

std::unique_ptr<DocumentFilter> MakePdfFilter(UniqueFd fd, std::string path) {
  return std::make_unique<PdfFilter>(std::move(fd), std::move(path));
}

}  // namespace vexa::intake
