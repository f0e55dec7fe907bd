// RTF: the streaming parser fed in blocks of every size (a block may end anywhere, even
// inside a control word or a \bin run), and whole RTF files through the filter.
// The first byte picks the mode, the second the block size.
#include <cstdint>
#include <string>
#include <string_view>

#include "extract_file.h"
#include "intake/rtf_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);
  if (data[0] % 2 == 0) {
    vexa::intake::RtfParser parser;
    std::u32string out;
    const std::size_t block = 1 + data[1] % 17;
    for (std::size_t at = 0; at < input.size(); at += block) {
      if (!parser.Feed(input.substr(at, block), out)) break;
    }
    parser.Finish(out);
  } else {
    vexa::fuzz::ExtractAs("rtf", "{\\rtf1" + std::string(input));
  }
  return 0;
}
