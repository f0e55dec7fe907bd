// What the document fuzz targets share: a fuzz input written as a file and extracted the
// way the indexer does.
#pragma once

#include <string>

namespace vexa::fuzz {

// Writes `bytes` to a file named "f.<extension>" in a folder of the process's own under
// TMPDIR and extracts its text with the filters of a folder pass (code page 1252, a
// 20000-character limit). ExtractText promises never to throw: an exception ends the
// process, so that libFuzzer reports the input.
void ExtractAs(const std::string& extension, const std::string& bytes);

}  // namespace vexa::fuzz
