// HTML files (markup, entities, the declared character set) and plain text files (byte
// order marks, UTF-16, the guessed encoding) through the filter; the first byte picks
// which.
#include <cstdint>
#include <string>

#include "extract_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  vexa::fuzz::ExtractAs(data[0] % 2 == 0 ? "html" : "txt", input);
  return 0;
}
