// Configuration XML: the parser, the keyed reads of the configuration file and of a
// profile, and the writer's promise that whatever tree it is given, the file it writes
// reads back and writes again byte for byte.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/config_store.h"
#include "config/profiles.h"
#include "config/xml_tree.h"

namespace {

const std::string& ProfileFile() {
  static const std::string file = [] {
    std::string name = (std::filesystem::temp_directory_path() / "vexa-fuzz-XXXXXX").string();
    return std::string(::mkdtemp(name.data())) + "/f.indp";
  }();
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  vexa::XmlDocument document;
  try {
    document = vexa::ParseXml(bytes, "fuzz");
  } catch (const vexa::XmlError&) {
    return 0;
  }

  const vexa::ConfigReader reader(document.root);
  std::vector<vexa::TIndexItem> indexes;
  reader.ReadRecords("Indexes", vexa::TindexList::Layout(), indexes);
  std::vector<std::string> list;
  reader.ReadList("xvexadoc/qq_Items", list);
  reader.ReadInteger("Index/maxscan", 0);

  const std::string written = vexa::SerializeXml(document);
  const std::string rewritten = vexa::SerializeXml(vexa::ParseXml(written, "written"));
  if (rewritten != written) abort();

  std::ofstream(ProfileFile(), std::ios::binary | std::ios::trunc) << bytes;
  vexa::TIndp profile;
  profile.LoadProfile(ProfileFile());
  return 0;
}
