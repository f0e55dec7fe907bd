// Peak memory of text extraction on hostile documents, each case measured in a child
// process of its own (ru_maxrss from wait4), so one case's allocations cannot hide
// another's.
//
// - RTF files of several shapes, 1 GB each by default, read as the folder pass reads them
//   (up to 200000 characters). Target: every shape peaks below 100 MB.
// - Word documents whose main part declares a 1 MB internal entity, read one after the
//   other in one process, 1 and 200 of them. Target: 200 peak less than 10 MB above one.
//
// Usage: memory_bench [RTF size in MB, default 1024]. The files are written to the temp
// folder ($TMPDIR, else /tmp; /dev/shm is quickest) and deleted after each case. Prints
// one line per case and exits with 1 when a case misses its target.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "config/codepage.h"
#include "document_builders.h"
#include "intake/text_filter.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kFolderPassLimit = 200000;
constexpr long kRtfTargetMb = 100;
constexpr long kEntityGrowthTargetMb = 10;

// Peak resident size in MB of a child process that runs `work`; -1 when it failed.
long ChildPeakMb(const std::function<void()>& work) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    work();
    _exit(0);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return -1;
  }
  return usage.ru_maxrss / 1024;
}

// Extracts `path` `times` times, as the folder pass does.
void Extract(const std::string& path, int times) {
  const vexa::TFile_filter filter(vexa::CodePage::Get(1252));
  for (int i = 0; i < times; ++i) {
    std::string text;
    filter.ExtractText(path, text, kFolderPassLimit);
  }
}

// An RTF file of `head`, then `unit` repeated to `bytes` in all, then `tail`, written a
// megabyte at a time.
void WriteRtf(const fs::path& path, const std::string& head, const std::string& unit,
              const std::string& tail, std::size_t bytes) {
  std::string block;
  while (block.size() < (1u << 20)) block += unit;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << head;
  for (std::size_t written = 0; written < bytes; written += block.size()) out << block;
  out << tail;
}

struct RtfShape {
  const char* name;
  std::string head, unit, tail;
};

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1024;
  const fs::path folder = fs::temp_directory_path();
  bool ok = true;
  const auto report = [&](const std::string& name, long peak, long target) {
    const bool met = peak >= 0 && peak < target;
    ok = ok && met;
    std::printf("%-44s peak %6ld MB  (target below %ld MB)%s\n", name.c_str(), peak, target,
                met ? "" : "  MISSED");
  };

  const std::vector<RtfShape> shapes = {
      {"one run of plain text", "{\\rtf1\\ansi ", "lorem ipsum dolor sit amet ", "}"},
      {"one run of \\'hh bytes", "{\\rtf1\\ansi ", "\\'e9\\'e8", "}"},
      {"one double-byte run", "{\\rtf1\\ansi\\ansicpg932 ", "\x82\xa0", "}"},
      {"paragraphs", "{\\rtf1\\ansi ", "short words here\\par ", "}"},
      {"\\u characters", "{\\rtf1\\ansi ", "\\u1046?\\u1047?", "}"},
      {"one ignored destination", "{\\rtf1\\ansi {\\*\\hidden ", "no text shown here ", "}end}"},
      {"groups nested deeply", "{\\rtf1\\ansi ", "{", "x}"},
  };
  for (const RtfShape& shape : shapes) {
    const fs::path path = folder / "vexa-memory-bench.rtf";
    WriteRtf(path, shape.head, shape.unit, shape.tail, mb << 20);
    const long peak = ChildPeakMb([&] { Extract(path.string(), 1); });
    fs::remove(path);
    report("RTF " + std::to_string(mb) + " MB, " + shape.name, peak, kRtfTargetMb);
  }

  const fs::path docx = folder / "vexa-memory-bench.docx";
  {
    const std::string part =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE w:document [<!ENTITY big \"" +
        std::string(1u << 20, 'e') +
        "\">]><w:document xmlns:w=\"w\"><w:body><w:p><w:r><w:t>text &big;</w:t></w:r></w:p>"
        "</w:body></w:document>";
    std::ofstream(docx, std::ios::binary | std::ios::trunc)
        << vexa::test::ZipBytes({{"word/document.xml", part}});
  }
  const long one = ChildPeakMb([&] { Extract(docx.string(), 1); });
  const long many = ChildPeakMb([&] { Extract(docx.string(), 200); });
  fs::remove(docx);
  std::printf("Word document with a 1 MB entity: 1 read peak %ld MB, 200 reads peak %ld MB\n", one,
              many);
  report("  growth over 199 further reads", one >= 0 && many >= 0 ? many - one : -1,
         kEntityGrowthTargetMb);
  return ok ? 0 : 1;
}
