/*
 * Checks ConfigStore, which keeps settings by key in one XML file under a temporary home folder:
 * plain values, lists of ItemN children closed by a Count element, and records whose fields are
 * found by name. Every test builds its stores through the fixture's Store(), which names the same
 * file, so each read sees what an earlier store or another writer left on disk. Other tests pin
 * down the exact bytes of a saved file: byte-order mark, UTF-8 declaration, CR LF line ends,
 * two-space indentation, and kept comments and unknown elements. Permission and ownership cases
 * run partly as an unprivileged user in a forked child. The rest check parse errors, entity
 * handling, the text-to-value helpers and the XML tree's serializer.
 */
#include "config/config_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "support/temp_home.h"

namespace vexa {
namespace {

using test::ReadFile;
using test::WriteFile;

// Used as both the user id and the group id on the unprivileged side of the permission tests.
constexpr uid_t kNobody = 65534;

// The start of every file saved by Store(): byte-order mark, XML declaration, and a comment made
// of the text Store() passes to the store.
const std::string kHead =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<!--Vexa Search Engine config file -->\r\n";

class ConfigStoreTest : public ::testing::Test {
 protected:
  std::string File() const { return (home_ / "xvexadoc.xml").string(); }
  // Each call makes a new store on the same file, which works because every read goes back to the
  // file on disk.
  ConfigStore Store() const { return ConfigStore(File(), "Vexa Search Engine config file "); }

  test::TempHome home_;
};

TEST_F(ConfigStoreTest, ListShrinksAndGrowsInOrder) {
  ConfigStore store = Store();
  store.WriteList("Indexed_paths", {"a", "b", "c"});
  // Shrinking from three items to one must remove Item1 and Item2, not just lower Count.
  store.WriteList("Indexed_paths", {"only"});
  EXPECT_EQ(ReadFile(File()), kHead +
                                  "<Configuration>\r\n"
                                  "  <Indexed_paths>\r\n"
                                  "    <Item0>only</Item0>\r\n"
                                  "    <Count>1</Count>\r\n"
                                  "  </Indexed_paths>\r\n"
                                  "</Configuration>\r\n");
  store.WriteList("Indexed_paths", {"x", "y"});
  // The stale entry must be replaced by the file's items, not appended to.
  std::vector<std::string> list{"stale"};
  EXPECT_TRUE(store.ReadList("Indexed_paths", list));
  EXPECT_EQ(list, (std::vector<std::string>{"x", "y"}));
  const std::string bytes = ReadFile(File());
  // Items are written before Count.
  EXPECT_LT(bytes.find("<Item1>y</Item1>"), bytes.find("<Count>2</Count>"));
}

TEST_F(ConfigStoreTest, MissingKeysGiveDefaults) {
  WriteFile(File(),
            "<Configuration><Pagelen>abc</Pagelen><L><Item1>b</Item1></L>"
            "<E><Count>3</Count><Item2>c</Item2></E></Configuration>");
  ConfigStore store = Store();
  EXPECT_EQ(store.ReadInteger("Debug", 0), 0);
  // A key that is present but not a number reads as -1, not as the default; only a missing key
  // gives the default.
  EXPECT_EQ(store.ReadInteger("Pagelen", 20), -1);  // present but not a number
  EXPECT_EQ(store.ReadString("xvexadoc/qq_Text", "dflt"), "dflt");
  std::vector<std::string> list{"kept"};
  // A missing list returns false and leaves the vector untouched.
  EXPECT_FALSE(store.ReadList("qq_Items", list));
  EXPECT_EQ(list, std::vector<std::string>{"kept"});
  EXPECT_TRUE(store.ReadList("L", list));  // no "Count": no items
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(store.ReadList("E", list));  // missing items read as empty texts
  // Count 3 with only Item2 present gives two empty texts before "c".
  EXPECT_EQ(list, (std::vector<std::string>{"", "", "c"}));
}

TEST_F(ConfigStoreTest, ValuesRoundTripEscaped) {
  ConfigStore store = Store();
  // The value mixes markup characters, a CR LF pair, a tab and trailing spaces, all of which must
  // come back unchanged.
  const std::string tricky = "<a & \"b\" 'c'>\r\n\ttab  ";
  store.WriteString("xvexadoc/qq_Text", tricky);
  store.WriteInteger("xvexadoc/srca_ItemIndex", -1);
  EXPECT_EQ(store.ReadString("xvexadoc/qq_Text", ""), tricky);
  EXPECT_EQ(store.ReadInteger("xvexadoc/srca_ItemIndex", 5), -1);
  // CR is written as a character reference, so the bare LF after it, the tab and the trailing
  // spaces survive as literal text.
  EXPECT_NE(ReadFile(File()).find("&lt;a &amp; &quot;b&quot; &apos;c&apos;&gt;&#13;\n\ttab  <"),
            std::string::npos);
}

TEST_F(ConfigStoreTest, UnwritableTextStaysReadable) {
  ConfigStore store = Store();
  // These 5 bytes hold a control byte and a byte that is not valid UTF-8.
  store.WriteString("v", std::string("a\x01"
                                     "b\xFF"
                                     "c",
                                     5));
  // The control byte is dropped, and the invalid byte comes back as U+FFFD, the replacement
  // character, in its UTF-8 form.
  EXPECT_EQ(store.ReadString("v", ""),
            "ab\xEF\xBF\xBD"
            "c");
}

TEST_F(ConfigStoreTest, RewriteKeepsCommentsAndForeignElements) {
  WriteFile(File(),
            "<?xml version=\"1.0\"?>\n<!-- mine -->\n<Configuration>\n"
            "  <!-- note -->\n  <Custom attr=\"1\">x</Custom>\n</Configuration>\n");
  // A single write rewrites the whole file in the store's format. The file's own comment is kept
  // instead of the store's, and the new key is added last.
  Store().WriteInteger("Pagelen", 30);
  EXPECT_EQ(ReadFile(File()),
            "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            "<!-- mine -->\r\n"
            "<Configuration>\r\n"
            "  <!-- note -->\r\n"
            "  <Custom attr=\"1\">x</Custom>\r\n"
            "  <Pagelen>30</Pagelen>\r\n"
            "</Configuration>\r\n");
}

TEST_F(ConfigStoreTest, TextBesideChildElementsKeepsItsSizeOverSaves) {
  WriteFile(File(),
            "<Configuration><List>stray <Item0>a</Item0> text <Count>1</Count></List>"
            "<Note> noted <!--why--></Note></Configuration>");
  // The first save normalizes text that sits beside child elements; later saves must give
  // identical bytes rather than adding whitespace each time.
  Store().WriteInteger("Pagelen", 30);
  const std::string first = ReadFile(File());
  Store().WriteInteger("Pagelen", 31);
  Store().WriteInteger("Pagelen", 30);
  EXPECT_EQ(ReadFile(File()), first);
  EXPECT_NE(first.find("<List>stray  text\r\n"), std::string::npos) << first;
  EXPECT_NE(first.find("<Note>noted\r\n"), std::string::npos) << first;
}

TEST_F(ConfigStoreTest, ReadOnlyFileIsNeverWritten) {
  const std::string original = "<Configuration><Pagelen>5</Pagelen></Configuration>";
  WriteFile(File(), original);
  // The write below must leave the file as it is and throw nothing.
  chmod(File().c_str(), 0444);
  Store().WriteInteger("Pagelen", 30);  // skipped silently
  EXPECT_EQ(ReadFile(File()), original);
}

// Runs `work` with the rights of an ordinary user: in a child process that gives up root
// when the test runs as root, else directly. Returns the exit code `work` gives.
int AsOrdinaryUser(const std::function<int()>& work) {
  // Without root rights, `work` runs in this process with no fork.
  if (geteuid() != 0) return work();
  const pid_t child = fork();
  if (child == 0) {
    // The group is dropped first, because after setuid a process without root can no longer change
    // its group.
    const bool dropped = setgid(kNobody) == 0 && setuid(kNobody) == 0;
    // _exit ends the child without running the test framework's teardown; 99 marks rights that
    // could not be dropped.
    _exit(dropped ? work() : 99);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // 98 marks a child that did not exit normally, for example one killed by a signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

uid_t OwnerOf(const std::string& path) {
  struct stat st {};
  // The stat result is not checked; because st starts zeroed, a failed stat yields owner 0.
  stat(path.c_str(), &st);
  return st.st_uid;
}

TEST_F(ConfigStoreTest, SaveThatCannotReachTheDiskIsReported) {
  const std::string original = "<Configuration><Pagelen>5</Pagelen></Configuration>";
  const struct {
    const char* name;
    const char* file;  // below the home folder
    mode_t folder_mode;
    bool exists;  // the file exists (mode 0644, owned by the test's user)
  } cases[] = {
      {"missing folder", "no-such-folder/x.xml", 0777, false},
      {"folder not writable", "locked/x.xml", 0555, false},
      {"file of another user", "shared/x.xml", 0777, true},
  };
  // 0755 lets the unprivileged user reach the case folders through home without writing to home
  // itself.
  chmod(home_.Path().c_str(), 0755);
  for (const auto& c : cases) {
    const std::filesystem::path file = home_ / c.file;
    const std::filesystem::path folder = file.parent_path();
    // The missing-folder case creates nothing, so the save's folder does not exist.
    if (std::string(c.name) != "missing folder") {
      std::filesystem::create_directories(folder);
      // The comma runs both calls only when the file should exist.
      if (c.exists) WriteFile(file, original), chmod(file.c_str(), 0644);
      chmod(folder.c_str(), c.folder_mode);
    }
    const int outcome = AsOrdinaryUser([&] {
      try {
        ConfigStore(file.string(), "c").WriteInteger("Pagelen", 30);
        return 0;
      } catch (const std::runtime_error& e) {
        // 1 stands for the expected message and 2 for any other runtime_error; exceptions of other
        // types are not caught.
        return std::string(e.what()).starts_with("Can't save file ") ? 1 : 2;
      }
    });
    // Without root, the file belongs to the user running the save and is writable, so this case
    // cannot fail.
    if (geteuid() != 0 && c.exists) continue;  // needs a second user
    EXPECT_EQ(outcome, 1) << c.name;
    // A failed save must leave no file behind, or leave the original bytes unchanged.
    EXPECT_EQ(ReadFile(file), c.exists ? original : "") << c.name;
    if (c.exists) {
      // The file must not have been replaced by one owned by the saving user.
      EXPECT_EQ(OwnerOf(file.string()), geteuid()) << c.name;
    }
    // Opening the folder back up keeps it from blocking later cases or the removal of home.
    chmod(folder.c_str(), 0777);
  }
}

TEST_F(ConfigStoreTest, SaveKeepsTheOwnerAndModeOfTheFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to own files for two users";
  // 0777 lets the unprivileged user create and rename files in home, so a save could replace
  // root's file rather than rewrite it.
  chmod(home_.Path().c_str(), 0777);
  // Root writing a user's file, and a user writing root's file (writable for all) in a
  // folder where the user could rename over it.
  WriteFile(File(), "<Configuration/>");
  chown(File().c_str(), kNobody, kNobody);
  chmod(File().c_str(), 0640);
  // A save by root must keep the file's owner, group and 0640 mode.
  Store().WriteInteger("Pagelen", 30);
  struct stat st {};
  stat(File().c_str(), &st);
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(st.st_gid, kNobody);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Store().ReadInteger("Pagelen", 0), 30);

  chown(File().c_str(), 0, 0);
  chmod(File().c_str(), 0666);
  // The unprivileged user's save to root's world-writable file must succeed and leave root as the
  // owner.
  EXPECT_EQ(AsOrdinaryUser([&] {
              try {
                Store().WriteInteger("Pagelen", 40);
                return 0;
              } catch (const std::exception&) {
                return 1;
              }
            }),
            0);
  EXPECT_EQ(OwnerOf(File()), 0u);
  EXPECT_EQ(Store().ReadInteger("Pagelen", 0), 40);
}

TEST_F(ConfigStoreTest, CountBeyondTheItemsReadsOnlyTheItems) {
  const struct {
    const char* list;
    std::vector<std::string> items;
  } cases[] = {
      {"<Item0>a</Item0><Item1>b</Item1><Count>2147483647</Count>", {"a", "b"}},
      {"<Item0>a</Item0><Item2>c</Item2><Count>9</Count>", {"a", "", "c"}},
      {"<Item0>a</Item0><Item2000000000>z</Item2000000000><Count>2147483647</Count>", {"a", "z"}},
      {"<Item0>a</Item0><Item1>b</Item1><Count>1</Count>", {"a"}},
  };
  for (const auto& c : cases) {
    WriteFile(File(), std::string("<Configuration><L>") + c.list + "</L></Configuration>");
    std::vector<std::string> list;
    ASSERT_TRUE(Store().ReadList("L", list));
    EXPECT_EQ(list, c.items) << c.list;
  }
}

TEST_F(ConfigStoreTest, EveryReadSeesTheFileAsItIsNow) {
  ConfigStore store = Store();
  store.WriteInteger("Debug", 1);
  WriteFile(File(), "<Configuration><Debug>2</Debug></Configuration>");  // another process
  EXPECT_EQ(store.ReadInteger("Debug", 0), 2);
  // An empty file reads as an empty tree, so the default comes back.
  WriteFile(File(), "");  // an empty file reads as an empty tree
  EXPECT_EQ(store.ReadInteger("Debug", 0), 0);
}

TEST_F(ConfigStoreTest, MalformedFileNamesFileAndLine) {
  WriteFile(File(), "<Configuration>\n<a></b>\n</Configuration>");
  try {
    Store().ReadInteger("Debug", 0);
    FAIL() << "no error";
  } catch (const XmlError& e) {
    EXPECT_NE(std::string(e.what()).find(File() + " (line 2)"), std::string::npos) << e.what();
  }
}

TEST_F(ConfigStoreTest, ExternalEntitiesAreNotExpanded) {
  WriteFile(home_ / "secret.txt", "SECRET");
  WriteFile(File(), "<?xml version=\"1.0\"?>\n<!DOCTYPE c [<!ENTITY x SYSTEM \"" +
                        (home_ / "secret.txt").string() +
                        "\">]>\n<Configuration><v>&x;</v></Configuration>");
  // The entity reference must read as empty, neither the referenced file's text nor the default
  // "d".
  EXPECT_EQ(Store().ReadString("v", "d"), "");
}

struct Entry {
  std::string name;
  // A default other than zero lets the tests see that missing fields keep the value set at
  // construction.
  int size = 7;
  bool on = false;
  double dt = 0;
};

TEST_F(ConfigStoreTest, RecordsByFieldName) {
  const auto layout = RecordLayout<Entry>()
                          .Text("name", &Entry::name)
                          .Integer("size", &Entry::size)
                          .Boolean("on", &Entry::on)
                          .DateTime("dt", &Entry::dt);
  ConfigStore store = Store();
  // DayCount turns the date and time into the double that the DateTime field stores.
  const double dt = DayCount(2024, 3, 5, 14, 7, 9);
  store.WriteRecords("Entries", layout, std::vector<Entry>{{"a", 1, true, dt}, {"", 2, false, 0}});
  // Empty text is written as a self-closing element and booleans as TRUE or FALSE. Fields sit
  // three levels deep, hence six spaces.
  EXPECT_NE(ReadFile(File()).find("      <name/>\r\n      <size>2</size>\r\n"
                                  "      <on>FALSE</on>\r\n"),
            std::string::npos);
  // Date-times are stored in one form whatever the locale.
  EXPECT_NE(ReadFile(File()).find("<dt>2024-03-05 14:07:09</dt>"), std::string::npos);

  std::vector<Entry> read;
  ASSERT_TRUE(store.ReadRecords("Entries", layout, read));
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].name, "a");
  EXPECT_TRUE(read[0].on);
  EXPECT_DOUBLE_EQ(read[0].dt, dt);
  EXPECT_EQ(read[1].size, 2);

  // Fields are found by name in any order; missing items and fields keep their defaults;
  // an unknown child of an item survives a rewrite.
  WriteFile(File(),
            "<Configuration><Entries><Item0><on>yes</on><extra>e</extra><name>n</name></Item0>"
            "<Item2/><Count>3</Count></Entries></Configuration>");
  ASSERT_TRUE(store.ReadRecords("Entries", layout, read));
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0].name, "n");
  EXPECT_TRUE(read[0].on);
  // size is absent from Item0, so it keeps the default 7.
  EXPECT_EQ(read[0].size, 7);
  EXPECT_EQ(read[1].size, 7);
  // Writing back the record read from Item0 must keep its unknown extra child.
  store.WriteRecords("Entries", layout, std::vector<Entry>{read[0]});
  EXPECT_NE(ReadFile(File()).find("<extra>e</extra>"), std::string::npos);

  // A date-time that reads in no form is unknown, and the other fields stay.
  WriteFile(File(),
            "<Configuration><Entries><Item0><dt>soon</dt><name>n</name></Item0>"
            "<Count>1</Count></Entries></Configuration>");
  ASSERT_TRUE(store.ReadRecords("Entries", layout, read));
  ASSERT_EQ(read.size(), 1u);
  // A date that cannot be read sets dt to the unknown day count and does not stop the other fields
  // from being read.
  EXPECT_FALSE(IsKnownDayCount(read[0].dt));
  EXPECT_EQ(read[0].name, "n");
}

TEST(ConfigValues, BooleanAndIntegerTexts) {
  const struct {
    const char* text;
    bool value;
  } booleans[] = {{"TRUE", true}, {"yes", true},  {"y", true},    {"False", false},
                  {"NO", false},  {"n", false},   {"0", false},   {"2", true},
                  {"-1", true},   {"junk", true}, {" no ", false}};
  for (const auto& c : booleans) EXPECT_EQ(BooleanOfText(c.text), c.value) << c.text;

  const struct {
    const char* text;
    int value;
  } integers[] = {{"42", 42},
                  {"-7", -7},
                  {"+3", 3},
                  {" 12 ", 12},
                  {"", -1},
                  {"1x", -1},
                  {"0x10", -1},
                  {"99999999999", -1},
                  {"-2147483648", INT32_MIN}};
  for (const auto& c : integers) EXPECT_EQ(IntegerOfText(c.text), c.value) << c.text;
}

TEST(XmlTree, SerializesAttributesAndNesting) {
  // The second argument becomes the document's leading comment.
  XmlDocument doc = NewXmlDocument("Search_Result", "generated");
  // An element with no text and no children is written self-closing.
  doc.root.Add("Error");
  XmlElement& files = doc.root.Add("Files");
  XmlElement& file = files.Add("File", "C:\\a&b.txt");
  file.SetAttribute("Date", "05.03.2024 14:07:09");
  // Inside attributes, tab and newline become character references and quotes become &quot;, so
  // they survive parsing.
  file.SetAttribute("Len", "1\t2\n\"3\"");
  EXPECT_EQ(SerializeXml(doc),
            "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            "<!--generated-->\r\n"
            "<Search_Result>\r\n"
            "  <Error/>\r\n"
            "  <Files>\r\n"
            "    <File Date=\"05.03.2024 14:07:09\" Len=\"1&#9;2&#10;&quot;3&quot;\">"
            "C:\\a&amp;b.txt</File>\r\n"
            "  </Files>\r\n"
            "</Search_Result>\r\n");
  const XmlDocument back = ParseXml(SerializeXml(doc), "mem");
  // Parsing the serialized text must give back the same attributes, which shows the escaping
  // round-trips.
  EXPECT_EQ(back.root.Find("Files")->Find("File")->attributes, file.attributes);
}

}  // namespace
}  // namespace vexa
