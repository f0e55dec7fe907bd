// The content of an index is fixed: another build of the indexer must store the same rows,
// BODY and P bytes for the same documents. The fixture holds documents of several formats,
// a duplicate, synonyms, a document beyond the token limit and one with wide positions;
// it is indexed in full, then changed and indexed again. The expected dump was made by the
// indexer as it was before its folder pass, ingestion and maintenance were reworked.
//
// VEXA_UPDATE_GOLDEN=1 writes the dump of this build as the new expectation (only for a
// deliberate change of the stored format).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "config/folders.h"
#include "config/text.h"
#include "document_builders.h"
#include "index/tindex.h"
#include "support/temp_home.h"

namespace vexa {
namespace {

namespace fs = std::filesystem;

class IndexContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // File dates are stored as local day counts.
    setenv("TZ", "UTC", 1);
    tzset();
    InitPathsAt((home_ / "bin").string());
    root_ = home_ / "docs";
  }

  void Write(const std::string& rel, const std::string& bytes, std::time_t mtime) {
    test::WriteFile(root_ / rel, bytes);
    const timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (root_ / rel).c_str(), times, 0), 0);
  }

  // A full run over both folders, or an incremental one with the purge.
  void Run(bool full) {
    TIndex index;
    index.FileName = (home_ / "index.db").string();
    index.Open(full);
    if (!full) index.PurgeMissing();
    for (const char* folder : {"one", "two"}) {
      index.IncludeMasks = {};
      index.IndexFolder((root_ / folder).string());
    }
    index.Maintain(nullptr);
  }

  // Every row of the specified tables, paths below the fixture root, BODY and P as their
  // lengths and digests.
  std::string Dump() {
    TIndex index;
    index.FileName = (home_ / "index.db").string();
    index.OpenForSearch();
    const std::string prefix = root_.string() + "/";
    const auto relative = [&](std::string name) {
      return name.starts_with(prefix) ? name.substr(prefix.size()) : name;
    };
    const auto digest = [](std::span<const unsigned char> bytes) {
      return std::to_string(bytes.size()) + ":" +
             HexOfBytes(MD5OfText(
                 std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
    };
    // Row ids follow the order the folder lists its files in, which depends on the file
    // system: rows are named by their file and word instead.
    std::string out;
    for (SqlTable r = index.Database().Query(
             "select FName, Len, DT, NW, NKW, MD5, BODY from FILES order by FName");
         !r.Eof(); r.Next()) {
      out += "F " + relative(r.Text(0)) + " " + r.Text(1) + " " + r.Text(2) + " " + r.Text(3) +
             " " + r.Text(4) + " " + r.Text(5) + " " + digest(r.Blob(6)) + "\n";
    }
    for (SqlTable r = index.Database().Query(
             "select s.FName, s.Len, s.DT, f.FName from FILES_S s join FILES f using (IDf) "
             "order by s.FName");
         !r.Eof(); r.Next()) {
      out += "S " + relative(r.Text(0)) + " " + r.Text(1) + " " + r.Text(2) + " of " +
             relative(r.Text(3)) + "\n";
    }
    for (SqlTable r =
             index.Database().Query("select w.KWord, w.NN, coalesce(h.KWord, '-') from WORDS w "
                                    "left join WORDS h on h.IDw = w.SYN order by w.KWord");
         !r.Eof(); r.Next()) {
      out += "W " + r.Text(0) + " " + r.Text(1) + " " + r.Text(2) + "\n";
    }
    for (SqlTable r = index.Database().Query(
             "select f.FName, w.KWord, d.P from DOCS d join FILES f using (IDf) "
             "join WORDS w using (IDw) order by f.FName, w.KWord");
         !r.Eof(); r.Next()) {
      out += "D " + relative(r.Text(0)) + " " + r.Text(1) + " " + digest(r.Blob(2)) + "\n";
    }
    for (SqlTable r = index.Database().Query(
             "select PAR, VAL from SCB where PAR in ('Code_page', 'Added_files', "
             "'Deleted_files', 'Prepare_sort', 'Prepare_clrw') order by PAR");
         !r.Eof(); r.Next()) {
      out += "K " + r.Text(0) + "=" + r.Text(1) + "\n";
    }
    return out;
  }

  test::TempHome home_;
  fs::path root_;
};

TEST_F(IndexContentTest, BuildsTheSameIndexAsBefore) {
  const std::time_t day = 1767225600;  // 2026-01-01 00:00:00 UTC
  std::string long_text;               // beyond the token limit, and positions above 255
  for (int k = 0; k < 20500; ++k) long_text += "w" + std::to_string(k % 700) + " ";
  Write("one/plain.txt", "Work works worked working; the worker's workshop. Café, naïve.", day);
  Write("one/copy.txt", "Work works worked working; the worker's workshop. Café, naïve.", day + 60);
  Write("one/page.html",
        "<html><head><title>A page</title><style>p{}</style></head><body><p>Computer "
        "computers, compute 42 3.14 e-mail it's</p></body></html>",
        day + 120);
  Write("one/long.txt", long_text, day + 180);
  Write("one/letter.rtf",
        "{\\rtf1\\ansi{\\fonttbl\\f0 Arial;}\\f0 Dear reader, \\b bold\\b0 words}", day + 240);
  Write("two/report.docx",
        test::WordDocument(test::WordParagraph("Quarterly report of the workshop") +
                           test::WordParagraph("Revenue grew")),
        day + 300);
  Write("two/notes.odt",
        test::OpenDocument("<office:text><text:p>Meeting notes, computer room</text:p>"
                           "</office:text>",
                           ""),
        day + 360);
  Write("two/slides.pdf", test::PdfDocument({"First page words", "Second page computer"}),
        day + 420);
  Run(true);
  std::string dump = "# full\n" + Dump();

  // Changed, removed and new files, then an incremental run.
  Write("one/plain.txt", "Work works again, with new words.", day + 86400);
  fs::remove(root_ / "one/letter.rtf");
  Write("two/extra.txt", "An extra document about computers and workshops.", day + 86460);
  Run(false);
  dump += "# incremental\n" + Dump();

  const fs::path golden = fs::path(VEXA_GOLDEN_DIR) / "index_content.txt";
  if (std::getenv("VEXA_UPDATE_GOLDEN")) test::WriteFile(golden, dump);
  EXPECT_EQ(dump, test::ReadFile(golden));
}

}  // namespace
}  // namespace vexa
