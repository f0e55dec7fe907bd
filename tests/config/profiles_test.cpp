/*
 * Tests two configuration stores: TIndp, an index profile saved as XML with CRLF lines, and
 * TindexList, the list of indexes kept through a ConfigStore. Files are written by hand to show
 * what loading accepts, keeps or refuses. Saved bytes are read back to pin down the layout.
 */
#include "config/profiles.h"

#include <gtest/gtest.h>

#include "support/temp_home.h"

namespace vexa {
namespace {

using test::ReadFile;
using test::WriteFile;

// Every saved profile starts with these bytes; the expected files below append the rest to it.
const std::string kProfileHead =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<!--Vexa Search Engine index profile-->\r\n"
    "<Configuration>\r\n"
    "  <Index>\r\n";

class ProfileTest : public ::testing::Test {
 protected:
  std::string File() const { return (home_ / "p.indp").string(); }

  test::TempHome home_;
};

// Empty fields are written as self-closing elements and quotes as &quot;. Items become Item0,
// Item1 and so on, followed by Count, with en written as TRUE or FALSE. maxscan and debug are left
// out.
TEST_F(ProfileTest, SavedLayoutAndRoundTrip) {
  TIndp p;
  p.title = "T";
  p.ifile = "/idx/index.db";
  p.items.Add({"/docs", "*.doc \"my file*.txt\"", "", true});
  p.items.Add({"/old", "", "*.tmp", false});
  p.maxscan = 10;  // never saved
  p.debug = 1;
  p.SaveProfile(File());
  EXPECT_EQ(ReadFile(File()), kProfileHead +
                                  "    <tag/>\r\n"
                                  "    <title>T</title>\r\n"
                                  "    <ifile>/idx/index.db</ifile>\r\n"
                                  "    <items>\r\n"
                                  "      <Item0>\r\n"
                                  "        <path>/docs</path>\r\n"
                                  "        <incl>*.doc &quot;my file*.txt&quot;</incl>\r\n"
                                  "        <excl/>\r\n"
                                  "        <en>TRUE</en>\r\n"
                                  "      </Item0>\r\n"
                                  "      <Item1>\r\n"
                                  "        <path>/old</path>\r\n"
                                  "        <incl/>\r\n"
                                  "        <excl>*.tmp</excl>\r\n"
                                  "        <en>FALSE</en>\r\n"
                                  "      </Item1>\r\n"
                                  "      <Count>2</Count>\r\n"
                                  "    </items>\r\n"
                                  "    <clear_files>1</clear_files>\r\n"
                                  "    <flags/>\r\n"
                                  "  </Index>\r\n"
                                  "</Configuration>\r\n");
  TIndp back;
  back.LoadProfile(File());
  EXPECT_EQ(back.Signature(), p.Signature());
  // Signature joins title, ifile and each item's path, incl, excl and en, where true shows as -1
  // and false as 0.
  EXPECT_EQ(back.Signature(), "T/idx/index.db/docs*.doc \"my file*.txt\"-1/old*.tmp0");
  // Not being in the file, maxscan and debug load back as zero.
  EXPECT_EQ(back.maxscan, 0);
  EXPECT_EQ(back.debug, 0);
}

// Elements the editor does not write, such as maxscan, debug and unknown ones like note, are read
// from the file and kept in it when the profile is saved again.
TEST_F(ProfileTest, HandWrittenMaxscanAndDebugSurviveASave) {
  WriteFile(File(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Configuration><Index>"
            "<title>Old</title><maxscan>500</maxscan><debug>1</debug><note>mine</note>"
            "<items><Item0><path>/a</path><en>NO</en></Item0><Item1><path>/b</path>"
            "<en>0</en></Item1><Item2><path>/c</path><en>y</en></Item2><Count>3</Count>"
            "</items></Index></Configuration>");
  TIndp p;
  p.LoadProfile(File());
  EXPECT_EQ(p.maxscan, 500);
  EXPECT_EQ(p.debug, 1);
  EXPECT_EQ(p.clear_files, 1);  // absent: stays as created
  ASSERT_EQ(p.items.Count(), 3u);
  // en reads NO and 0 as false and y as true.
  EXPECT_FALSE(p.items.Item(0).en);
  EXPECT_FALSE(p.items.Item(1).en);
  EXPECT_TRUE(p.items.Item(2).en);

  p.title = "New";
  p.maxscan = 7;  // the editor cannot change these
  p.items.Delete(2);
  p.items.Delete(1);
  p.SaveProfile(File());

  TIndp back;
  back.LoadProfile(File());
  EXPECT_EQ(back.title, "New");
  // The saved file still holds 500: the in-memory 7 was not written.
  EXPECT_EQ(back.maxscan, 500);
  EXPECT_EQ(back.debug, 1);
  ASSERT_EQ(back.items.Count(), 1u);
  const std::string bytes = ReadFile(File());
  EXPECT_NE(bytes.find("<note>mine</note>"), std::string::npos);
  // Deleted items leave no Item element behind, and Count follows the one that remains.
  EXPECT_EQ(bytes.find("<Item1>"), std::string::npos);
  EXPECT_EQ(bytes.find("<Item2>"), std::string::npos);
  EXPECT_NE(bytes.find("<Count>1</Count>"), std::string::npos);
}

TEST_F(ProfileTest, MissingFileLeavesFieldsAlone) {
  TIndp p;
  p.title = "kept";
  // A missing file is no error and changes nothing; a malformed one throws XmlError.
  p.LoadProfile((home_ / "none.indp").string());
  EXPECT_EQ(p.title, "kept");
  WriteFile(File(), "<Configuration><Index><title>x</Index></Configuration>");
  EXPECT_THROW(p.LoadProfile(File()), XmlError);
}

class IndexListTest : public ::testing::Test {
 protected:
  // The list is bound to a ConfigStore whose file lies in the temporary home.
  IndexListTest() : store_((home_ / "xvexadoc.xml").string(), "c"), list_(store_) {}

  // Builds an entry for a file in the home with a fixed date. With create, it also writes the
  // file, which decides whether the entry counts as existing.
  TIndexItem Entry(const std::string& name, bool create) {
    const std::string file = (home_ / name).string();
    if (create) WriteFile(file, "db");
    return {file, "title " + name, DayCount(2024, 3, 5, 14, 7, 9), "tag"};
  }

  test::TempHome home_;
  ConfigStore store_;
  TindexList list_;
};

TEST_F(IndexListTest, ExistingEntriesInListOrder) {
  list_.items = {Entry("A.db", false), Entry("B.db", true), Entry("C.db", true)};
  list_.SaveIndexList();
  TindexList loaded(store_);
  loaded.LoadIndexList();
  ASSERT_EQ(loaded.items.size(), 3u);
  EXPECT_EQ(loaded.items[1].title, "title B.db");
  EXPECT_DOUBLE_EQ(loaded.items[1].dt, DayCount(2024, 3, 5, 14, 7, 9));
  // Only B.db and C.db exist on disk, so ExistingCount is 2 and ExistingItem numbers only those,
  // in list order.
  EXPECT_EQ(loaded.ExistingCount(), 2);
  EXPECT_EQ(loaded.ExistingItem(0).ifile, (home_ / "B.db").string());
  EXPECT_EQ(loaded.ExistingItem(1).ifile, (home_ / "C.db").string());
  try {
    loaded.ExistingItem(2);
    FAIL() << "no error";
  } catch (const std::out_of_range& e) {
    // Asking beyond the existing entries throws out_of_range with this exact message.
    EXPECT_STREQ(e.what(), "Index out of bounds in function GetVi");
  }
}

TEST_F(IndexListTest, RemoveIndexIgnoresLetterCase) {
  list_.items = {Entry("Über.db", false), Entry("b.db", false)};
  // Letter case is ignored for non-ASCII letters too, Ü matching ü; a name not in the list is
  // ignored.
  list_.RemoveIndex((home_ / "üBER.DB").string());
  list_.RemoveIndex("/not/listed.db");
  list_.SaveIndexList();
  TindexList loaded(store_);
  loaded.LoadIndexList();
  ASSERT_EQ(loaded.items.size(), 1u);
  EXPECT_EQ(loaded.items[0].ifile, (home_ / "b.db").string());
}

TEST_F(IndexListTest, UnreadableDateKeepsTheEntry) {
  WriteFile(store_.FileName(),
            "<Configuration><Indexes><Item0><ifile>/x.db</ifile><title>X</title>"
            "<dt>not a date</dt><tag>t</tag></Item0>"
            "<Item1><ifile>/y.db</ifile><dt>2024-03-05 14:07:09</dt></Item1>"
            "<Count>2</Count></Indexes></Configuration>");
  // An unreadable dt keeps its entry, with an unknown day count; the stored form is read.
  list_.LoadIndexList();
  ASSERT_EQ(list_.items.size(), 2u);
  EXPECT_EQ(list_.items[0].ifile, "/x.db");
  EXPECT_EQ(list_.items[0].title, "X");
  EXPECT_EQ(list_.items[0].tag, "t");
  EXPECT_FALSE(IsKnownDayCount(list_.items[0].dt));
  EXPECT_DOUBLE_EQ(list_.items[1].dt, DayCount(2024, 3, 5, 14, 7, 9));
}

// A hand edit of "Count" must not make the next save write phantom entries.
TEST_F(IndexListTest, CountBeyondTheEntriesIsNotWrittenBack) {
  WriteFile(store_.FileName(),
            "<Configuration><Indexes><Item0><ifile>/x.db</ifile></Item0>"
            "<Count>2147483647</Count></Indexes></Configuration>");
  list_.LoadIndexList();
  ASSERT_EQ(list_.items.size(), 1u);
  list_.items.push_back(Entry("B.db", false));
  list_.SaveIndexList();
  const std::string bytes = ReadFile(store_.FileName());
  // Count is rewritten from the entries held, two, not from the loaded value, and no empty entries
  // are written for the numbers up to it.
  EXPECT_NE(bytes.find("<Count>2</Count>"), std::string::npos);
  EXPECT_LT(bytes.size(), 1000u);
}

TEST_F(IndexListTest, FailedSaveIsReported) {
  ConfigStore unreachable((home_ / "no-such-folder/xvexadoc.xml").string(), "c");
  TindexList list(unreachable);
  list.items = {Entry("A.db", false)};
  try {
    list.SaveIndexList();
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    // The error names the file that could not be written.
    EXPECT_TRUE(std::string(e.what()).starts_with("Can't save file " + unreachable.FileName()))
        << e.what();
  }
}

}  // namespace
}  // namespace vexa
