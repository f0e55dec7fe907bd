/*
 * Writes each fuzz input to a file and runs the indexer's text filter on it.
 */
#include "extract_file.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "config/codepage.h"
#include "intake/text_filter.h"

namespace vexa::fuzz {

namespace {

const std::string& Folder() {
  // Created once with mkdtemp on first use; every later input overwrites the file of the same
  // extension there.
  static const std::string folder = [] {
    std::string name = (std::filesystem::temp_directory_path() / "vexa-fuzz-XXXXXX").string();
    return std::string(::mkdtemp(name.data()));
  }();
  return folder;
}

}  // namespace

void ExtractAs(const std::string& extension, const std::string& bytes) {
  const std::string path = Folder() + "/f." + extension;
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  // Built once per process and reused for every input.
  static const TFile_filter filter(CodePage::Get(1252));
  std::string text;
  filter.ExtractText(path, text, 20000);
}

}  // namespace vexa::fuzz
