// The skipped-files report's rows: whatever bytes a file name holds, the row is plain
// ASCII that a browser shows as the name.
#include "indexer/run_files.h"

#include <gtest/gtest.h>

namespace vexa {
namespace {

TEST(SkippedReportRow, NamesAreEscapedAndShownVisibly) {
  const struct {
    std::string path;
    std::string shown;
  } cases[] = {
      {"/d/<b>&'x'.txt", "/d/&lt;b&gt;&amp;&#39;x&#39;.txt"},
      {"/d/grün.txt", "/d/gr&#252;n.txt"},
      {"/d/a\nb\tc\x1b[2J\x01.txt", "/d/a\\nb\\tc\\x1B[2J\\x01.txt"},
      {"/d/c1\xC2\x9B.txt", "/d/c1\\u009B.txt"},
      {"/d/bad\xFF.txt", "/d/bad&#65533;.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SkippedReportRow(3, c.path, "Access denied"),
              "<tr><td>3.</td><td>" + c.shown + "</td><td>Access denied</td></tr>")
        << c.shown;
  }
}

}  // namespace
}  // namespace vexa
