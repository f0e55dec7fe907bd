/*
 * Chooses and runs the filter that turns one document file into text. Extract prefers a user
 * filter whose rule matches the file name; otherwise it uses the built-in filter that the
 * extension maps to in kExtensions. It then opens the file, calls the filter's Init and calls
 * ReadFilterText to gather up to maxChars of text and, when asked, the title. Legacy Office
 * extensions are also checked by content, because such files may hold RTF or a compound file that
 * a helper program reads. Failures before reading return a code, and FilterErrorText turns codes
 * into messages.
 */
#include "intake/text_filter.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string_view>

#include "intake/document_file.h"
#include "intake/document_filter.h"
#include "intake/filters.h"
#include "intake/user_filters.h"
#include "intake/zip_package.h"

namespace vexa {
namespace {

using intake::DocumentFilter;
using intake::PackageKind;

// The three legacy formats are told apart only to choose a helper program; they share the content
// check in Extract's default case.
enum class Format {
  kPlainText,
  kHtml,
  kRtf,
  kPackage,
  kPdf,
  kLegacyWord,
  kLegacySpreadsheet,
  kLegacyPresentation
};

// package is read only for Format::kPackage, and other formats ignore its default.
struct Extension {
  std::string_view name;  // lower case, without the point
  Format format;
  PackageKind package = PackageKind::kWordprocessing;  // for Format::kPackage
};

// Sorted by name, for binary search.
constexpr auto kExtensions = std::to_array<Extension>({
    {"asc", Format::kPlainText},
    {"bat", Format::kPlainText},
    {"c", Format::kPlainText},
    {"cc", Format::kPlainText},
    {"cfg", Format::kPlainText},
    {"cmd", Format::kPlainText},
    {"conf", Format::kPlainText},
    {"cpp", Format::kPlainText},
    {"cs", Format::kPlainText},
    {"css", Format::kPlainText},
    {"csv", Format::kPlainText},
    {"cxx", Format::kPlainText},
    {"doc", Format::kLegacyWord},
    {"docm", Format::kPackage, PackageKind::kWordprocessing},
    {"docx", Format::kPackage, PackageKind::kWordprocessing},
    {"dot", Format::kLegacyWord},
    {"dotm", Format::kPackage, PackageKind::kWordprocessing},
    {"dotx", Format::kPackage, PackageKind::kWordprocessing},
    {"h", Format::kPlainText},
    {"hh", Format::kPlainText},
    {"hpp", Format::kPlainText},
    {"htm", Format::kHtml},
    {"html", Format::kHtml},
    {"ini", Format::kPlainText},
    {"java", Format::kPlainText},
    {"js", Format::kPlainText},
    {"json", Format::kPlainText},
    {"log", Format::kPlainText},
    {"markdown", Format::kPlainText},
    {"md", Format::kPlainText},
    {"nfo", Format::kPlainText},
    {"odg", Format::kPackage, PackageKind::kOpenDocument},
    {"odp", Format::kPackage, PackageKind::kOpenDocument},
    {"ods", Format::kPackage, PackageKind::kOpenDocument},
    {"odt", Format::kPackage, PackageKind::kOpenDocument},
    {"otg", Format::kPackage, PackageKind::kOpenDocument},
    {"otp", Format::kPackage, PackageKind::kOpenDocument},
    {"ots", Format::kPackage, PackageKind::kOpenDocument},
    {"ott", Format::kPackage, PackageKind::kOpenDocument},
    {"pdf", Format::kPdf},
    {"pl", Format::kPlainText},
    {"pot", Format::kLegacyPresentation},
    {"potm", Format::kPackage, PackageKind::kPresentation},
    {"potx", Format::kPackage, PackageKind::kPresentation},
    {"pps", Format::kLegacyPresentation},
    {"ppsm", Format::kPackage, PackageKind::kPresentation},
    {"ppsx", Format::kPackage, PackageKind::kPresentation},
    {"ppt", Format::kLegacyPresentation},
    {"pptm", Format::kPackage, PackageKind::kPresentation},
    {"pptx", Format::kPackage, PackageKind::kPresentation},
    {"ps1", Format::kPlainText},
    {"py", Format::kPlainText},
    {"rb", Format::kPlainText},
    {"rst", Format::kPlainText},
    {"rtf", Format::kRtf},
    {"sh", Format::kPlainText},
    {"shtml", Format::kHtml},
    {"sql", Format::kPlainText},
    {"srt", Format::kPlainText},
    {"tex", Format::kPlainText},
    {"text", Format::kPlainText},
    {"tsv", Format::kPlainText},
    {"txt", Format::kPlainText},
    {"xhtml", Format::kHtml},
    {"xls", Format::kLegacySpreadsheet},
    {"xlsm", Format::kPackage, PackageKind::kSpreadsheet},
    {"xlsx", Format::kPackage, PackageKind::kSpreadsheet},
    {"xlt", Format::kLegacySpreadsheet},
    {"xltm", Format::kPackage, PackageKind::kSpreadsheet},
    {"xltx", Format::kPackage, PackageKind::kSpreadsheet},
    {"xml", Format::kPlainText},
    {"yaml", Format::kPlainText},
    {"yml", Format::kPlainText},
});
// lower_bound needs the table sorted byte-wise by name, so an entry added out of order fails to
// compile; "cc" must come after "c" and before "cfg".
static_assert(std::is_sorted(kExtensions.begin(), kExtensions.end(),
                             [](const Extension& a, const Extension& b) {
                               return a.name < b.name;
                             }));

// The format the file name's extension stands for, if any.
const Extension* FindExtension(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a directory name, so "/a.b/readme" has no extension.
  // Only '/' counts as a separator.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
  std::string ext = path.substr(dot + 1);
  // Lower-casing covers ASCII only and does not depend on the locale, so "Report.DOCX" looks up
  // "docx".
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  });
  const auto it =
      std::lower_bound(kExtensions.begin(), kExtensions.end(), ext,
                       [](const Extension& e, const std::string& n) { return e.name < n; });
  // lower_bound returns the first entry not less than ext, and it is a match only if the names are
  // equal. An empty extension, as in "notes.", lands on "asc" and gives null.
  return it != kExtensions.end() && it->name == ext ? &*it : nullptr;
}

// The helper program of a legacy Office format, run on `path`.
std::vector<std::string> LegacyHelper(Format format, const std::string& path) {
  // Each helper gets its argument list with the file argument last.
  const std::string file = intake::PathArgument(path);
  switch (format) {
    case Format::kLegacyWord:
      return {"antiword", "-m", "UTF-8.txt", "-w", "0", file};
    case Format::kLegacySpreadsheet:
      return {"xls2csv", "-q", "0", "-d", "utf-8", file};
    // Only the three legacy formats reach this switch, so the default case serves presentations.
    default:
      return {"catppt", "-d", "utf-8", file};
  }
}

}  // namespace

TFile_filter::TFile_filter(const CodePage& codePage, std::vector<UserFilter> userFilters,
                           std::chrono::milliseconds helperTimeLimit)
    : codePage_(codePage),
      userFilters_(std::move(userFilters)),
      helperTimeLimit_(helperTimeLimit) {}

std::int32_t TFile_filter::ExtractText(const std::string& fileName, std::string& text,
                                       std::size_t maxChars) const {
  // Without an ExtractedText, neither the original nor the title is collected.
  return Extract(fileName, text, nullptr, nullptr, maxChars);
}

std::int32_t TFile_filter::ExtractText(const std::string& fileName, ExtractedText& out,
                                       std::size_t maxChars) const {
  return Extract(fileName, out.text, &out.original, &out.title, maxChars);
}

std::int32_t TFile_filter::Extract(const std::string& fileName, std::string& text,
                                   std::string* original, std::string* title,
                                   std::size_t maxChars) const {
  // The outputs are cleared first so that every early return leaves them empty.
  text.clear();
  if (original != nullptr) original->clear();
  if (title != nullptr) title->clear();
  // This object lives for the whole call, covering both the setup and the reading.
  const intake::QuietXmlErrors quiet;
  std::unique_ptr<DocumentFilter> filter;
  try {
    const UserFilter* user = intake::FindUserFilter(userFilters_, fileName);
    // A matching user filter wins, and the extension is then not looked up at all.
    const Extension* ext = user == nullptr ? FindExtension(fileName) : nullptr;
    if (user == nullptr && ext == nullptr) return FILTER_E_UNKNOWNFORMAT;
    UniqueFd fd;
    // The file is opened even when a user filter will run on the path. An open failure therefore
    // returns its own code before any helper starts, and the descriptor is otherwise unused.
    if (const std::int32_t rc = intake::OpenDocumentFile(fileName, fd); rc != 0) return rc;
    if (user != nullptr) {
      filter = intake::MakeHelperFilter(intake::CommandArguments(user->command, fileName),
                                        codePage_, helperTimeLimit_);
    } else {
      switch (ext->format) {
        case Format::kPlainText:
          filter = intake::MakePlainTextFilter(std::move(fd), codePage_);
          break;
        case Format::kHtml:
          filter = intake::MakeHtmlFilter(std::move(fd), codePage_);
          break;
        case Format::kRtf:
          filter = intake::MakeRtfFilter(std::move(fd));
          break;
        case Format::kPackage:
          filter = intake::MakePackageFilter(std::move(fd), ext->package);
          break;
        case Format::kPdf:
          filter = intake::MakePdfFilter(std::move(fd), fileName);
          break;
        // Only the three legacy formats reach this case.
        default: {
          // Word and Excel often save RTF under a legacy extension.
          const std::string head = intake::ReadHead(fd.Get(), 8);
          // Example: a ".doc" file that starts with "{\rtf1" goes to the RTF filter rather than
          // the helper.
          if (head.starts_with("{\\rtf")) {
            filter = intake::MakeRtfFilter(std::move(fd));
          } else if (intake::IsCompoundFile(head)) {
            filter = intake::MakeHelperFilter(LegacyHelper(ext->format, fileName), codePage_,
                                              helperTimeLimit_);
          } else {
            // A legacy extension with neither an RTF nor a compound-file header is rejected
            // without running any helper.
            return FILTER_E_UNKNOWNFORMAT;
          }
        }
      }
    }
    // Init can still reject the file by its content, for example the plain-text filter on a file
    // with NUL bytes and no byte-order mark.
    if (const std::int32_t rc = filter->Init(); rc != 0) return rc;
  } catch (...) {
    // Any exception during lookup, opening, filter creation or Init becomes this single
    // internal-error code.
    return kFilterInternalError;
  }
  try {
    // Text is read up to maxChars, and whatever was appended before an exception is kept.
    intake::ReadFilterText(*filter, codePage_, text, maxChars, original);
  } catch (...) {
    // A fault inside the document: what was read so far stands.
  }
  // The title is taken after the text because a streaming filter such as HtmlFilter collects it
  // while parsing.
  if (title != nullptr) {
    try {
      *title = filter->Title();
    } catch (...) {
      // The text stands without a title.
    }
  }
  // Once Init has passed, the result is success even if reading or the title threw.
  return 0;
}

std::string FilterErrorText(std::int32_t code) {
  switch (code) {
    case FILTER_E_ACCESS:
      return "Access denied";
    case FILTER_E_PASSWORD:
      return "Protected by password";
    case FILTER_E_UNKNOWNFORMAT:
      return "The document format is not recognized";
    case kScanNotRegularFile:
      return "not a regular file";
    case kScanDanglingLink:
      return "link target is missing";
    case kScanLinkLoop:
      return "link loops back on itself";
    case kScanFolderUnreadable:
      return "folder cannot be read";
    case kScanPathTooLong:
      return "path too long";
    default: {
      char buffer[32];
      // Codes with no message of their own print as unsigned hexadecimal, so -1 gives "error code
      // FFFFFFFF".
      std::snprintf(buffer, sizeof buffer, "error code %X", static_cast<std::uint32_t>(code));
      return buffer;
    }
  }
}

}  // namespace vexa
