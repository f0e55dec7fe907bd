// The XML parts of packages: the input stands as one part of a well-formed word-processing,
// spreadsheet, presentation or OpenDocument package, or is the package file itself (the
// zip reader). The first byte picks the mode.
#include <cstdint>
#include <string>

#include "document_builders.h"
#include "extract_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  using namespace vexa::test;
  using vexa::fuzz::ExtractAs;
  switch (data[0] % 8) {
    case 0:  // the main part whole, without content types or relationships
      ExtractAs("docx", ZipBytes({{"word/document.xml", input}}));
      break;
    case 1:  // the body of a complete document
      ExtractAs("docx", WordDocument(input));
      break;
    case 2:  // a related part (header) of a complete document
      ExtractAs("docx", WordDocument(WordParagraph("x"), {{"header", "header1.xml", input}}));
      break;
    case 3:
      ExtractAs("xlsx", Workbook({{"sheet1.xml", input}}, {"a", "b"}));
      break;
    case 4:
      ExtractAs("pptx", Presentation({{input, input}}));
      break;
    case 5:
      ExtractAs("odt", OpenDocument(input, input));
      break;
    case 6:
      ExtractAs("docx", input);
      break;
    default:
      ExtractAs("odt", input);
      break;
  }
  return 0;
}
