// libvexasrv.so through its C API, vexaq and the Python module, on fixture indexes: the
// HTML fragments and XML documents are compared with golden files (timings and the
// temporary folder normalised).
//
// The library sets up its folders and loads its catalogue once per process, so the whole
// binary shares one temporary home, entered before the first object is created; its
// current directory holds the test catalogue, which wins over the shipped one.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "config/folders.h"
#include "config/profiles.h"
#include "config/xml_tree.h"
#include "index/tindex.h"
#include "server/vexasrv.h"
#include "support/temp_home.h"

namespace vexa {
namespace {

namespace fs = std::filesystem;

// Holds the five messages the fragments use. The %.2f in documents_found produces the "in 1.23 s"
// text that Normalised replaces.
constexpr char kCatalogue[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Messages>\n"
    "  <default_Language>en</default_Language>\n  <common>\n"
    "    <pages><en>Pages:</en></pages>\n"
    "    <index_refreshed><en>Refreshed:</en></index_refreshed>\n"
    "    <documents_found><en>documents in %.2f s</en></documents_found>\n"
    "    <not_found><en>Nothing found</en></not_found>\n"
    "    <because_index_empty><en>(the index is empty)</en></because_index_empty>\n"
    "  </common>\n</Messages>\n";

// Set in ServerEnvironment::SetUp, which owns it, so helpers like FixtureIndex and Normalised can
// reach the temporary home.
test::TempHome* home = nullptr;

// Runs once around all tests of the binary.
class ServerEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    home_ = std::make_unique<test::TempHome>();
    home = home_.get();
    // Makes DataFolder and the TIndex files built here resolve below the temporary home.
    InitPathsAt(home->Path().string());  // for the fixture indexes built here
    test::WriteFile(home->Path() / "messages.xml", kCatalogue);
    fs::current_path(home->Path());
  }
  void TearDown() override {
    // Leaves the folder before TempHome removes it, so the process does not sit in a deleted
    // directory.
    fs::current_path(fs::temp_directory_path());
    home_.reset();
  }

 private:
  std::unique_ptr<test::TempHome> home_;
};
// gtest takes ownership of the environment; the variable exists only so the registration runs
// during static initialisation.
[[maybe_unused]] const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new ServerEnvironment);

// An index file below the temporary home, filled by `fill` on first use.
std::string FixtureIndex(const std::string& name, const std::function<void(TIndex&)>& fill) {
  // The file's existence is the cache. A second call with the same name returns the path without
  // running fill, so each name must always come with the same fill, and every test sees the same
  // index.
  const std::string path = (home->Path() / (name + ".db")).string();
  if (fs::exists(path)) return path;
  TIndex index;
  index.FileName = path;
  index.Open(true);
  // All additions go into one transaction.
  index.Database().Begin();
  fill(index);
  index.Database().Commit();
  index.Maintain({});
  // A fixed finishing time keeps the indexing date identical in every run's output.
  index.SetTextSetting("Indexing_finished", "11.12.2026 10:00:00");
  return path;
}

void AddText(TIndex& index, const std::string& name, const std::string& text) {
  // The length is passed as a 32-bit count. The last argument is the same for every document, so
  // results differ only by name and text.
  index.AddDocument(name, static_cast<std::int32_t>(text.size()), text, 46000.5);
}

// Returns n copies of "pad ", that is 4n characters; Pad(2) is "pad pad ".
std::string Pad(int n) {
  std::string pad;
  for (int i = 0; i < n; ++i) pad += "pad ";
  return pad;
}

// 45 documents holding GAMMA at positions 11, 21, ... 451: scores fall with the number.
std::string Index45() {
  return FixtureIndex("idx45", [](TIndex& index) {
    for (int i = 1; i <= 45; ++i) {
      // Numbers below 10 get a leading zero (d01 … d45), so the names compare in the same order as
      // their numbers.
      AddText(index, "/docs/d" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".txt",
              Pad(10 * i - 1) + "gamma");
    }
  });
}

// 400 documents holding DELTA at positions 6 to 405, all with different scores.
std::string Index400() {
  return FixtureIndex("idx400", [](TIndex& index) {
    for (int i = 0; i < 400; ++i) {
      // 1000 + i gives four-digit names n1000 to n1399, all of the same width.
      AddText(index, "/docs/n" + std::to_string(1000 + i) + ".txt", Pad(4 + i) + "delta");
    }
  });
}

// One text stored under three names, and one more document.
std::string IndexWithDuplicates() {
  return FixtureIndex("dups", [](TIndex& index) {
    // The names carry &, <, >, double quotes and an apostrophe, so the golden files show their
    // escaping.
    AddText(index, "/home/ann/Docs/R&D <draft>.txt", "budget plan for alpha");
    AddText(index, "/home/ann/Docs/copy \"2\".txt", "budget plan for alpha");
    AddText(index, "/mnt/share/it's.txt", "budget plan for alpha");
    AddText(index, "/home/ann/Docs/other.txt", "alpha beta gamma");
  });
}

// Timings and the temporary folder vary from run to run.
std::string Normalised(std::string text) {
  // Three run-dependent timings become fixed placeholders, then every occurrence of the home path
  // becomes $HOME; "/tmp/abc/idx45.db" turns into "$HOME/idx45.db".
  text = std::regex_replace(text, std::regex(R"(in [0-9]+\.[0-9]{2} s)"), "in #.## s");
  text = std::regex_replace(text, std::regex(R"(time=[0-9]+)"), "time=#");
  text = std::regex_replace(text, std::regex(R"(<Search_time_ticks>[0-9]+<)"),
                            "<Search_time_ticks>#<");
  const std::string folder = home->Path().string();
  // Each pass searches from the start again; this ends because "$HOME" never contains the folder
  // path.
  for (std::size_t at; (at = text.find(folder)) != std::string::npos;)
    text.replace(at, folder.size(), "$HOME");
  return text;
}

// Compares with tests/server/golden/<name>; a differing text is written to
// golden-actual/<name> in the build folder for review.
void ExpectGolden(const std::string& name, const std::string& actual) {
  // Only the actual text is normalised, so the golden files hold the placeholders themselves.
  const std::string expected = test::ReadFile(fs::path(VEXA_GOLDEN_DIR) / name);
  const std::string normalised = Normalised(actual);
  if (normalised != expected) {
    // Only a differing run writes a file; ADD_FAILURE lets the test go on to its remaining
    // comparisons.
    const fs::path out = fs::path(VEXA_GOLDEN_ACTUAL_DIR) / name;
    test::WriteFile(out, normalised);
    ADD_FAILURE() << name << " differs from its golden file; this run's text is in " << out;
  }
}

// A C API object, released at the end of the scope.
class Srx {
 public:
  // A failed creation is reported together with the library's message.
  Srx() : srx_(vexasrv_srx_create()) { EXPECT_NE(srx_, nullptr) << vexasrv_last_error(); }
  ~Srx() { vexasrv_srx_destroy(srx_); }
  // Delegates to the default constructor first. The status of set_index_file is not checked, so a
  // bad file shows up at the first search.
  explicit Srx(const std::string& index) : Srx() {
    vexasrv_srx_set_index_file(srx_, index.c_str());
  }

  // isel defaults to 0 and url to "/find.php".
  std::string Html(const char* query, int npage, int isel = 0, const char* url = "/find.php") {
    char* res = nullptr;
    EXPECT_EQ(vexasrv_srx_search(srx_, query, npage, isel, url, &res), VEXASRV_OK)
        << vexasrv_last_error();
    return Take(res);
  }
  std::string Xml(const char* query, int npage) {
    char* res = nullptr;
    EXPECT_EQ(vexasrv_srx_search_x(srx_, query, npage, &res), VEXASRV_OK) << vexasrv_last_error();
    return Take(res);
  }
  vexasrv_srx_t* get() { return srx_; }

 private:
  // Copies the text before freeing it. A NULL result becomes an empty string after the EXPECT in
  // the caller has reported the failure.
  static std::string Take(char* res) {
    const std::string text = res ? res : "";
    vexasrv_free(res);
    return text;
  }
  vexasrv_srx_t* srx_;
};

// Writes Debug into the shared configuration, which later objects in the process read.
void SetDebug(int value) {
  Config().Update([value](ConfigWriter& w) { w.WriteInteger("Debug", value); });
}

TEST(Golden, FortyFiveDocumentsPageOne) {
  Srx srx(Index45());
  // Page 1 with selection 3; the same query then goes through both entry points.
  ExpectGolden("45-page1.html", srx.Html("gamma", 1, 3));
  ExpectGolden("45-page1.xml", srx.Xml("gamma", 1));
}

TEST(Golden, FourHundredDocumentsPageTwelve) {
  Srx srx(Index400());
  // The mixed-case "Delta" still finds the documents indexed as "delta", and a full URL replaces
  // the default link target.
  ExpectGolden("400-page12.html", srx.Html("Delta", 12, 7, "https://intranet.example/search"));
  ExpectGolden("400-page12.xml", srx.Xml("Delta", 12));
}

TEST(Golden, DuplicatesAndChainedAliases) {
  // Separators vary (tab, spaces, quoted names) and # and ; start comment lines. The second line
  // maps \\FILESERVER, the target of the first, so the aliases chain.
  test::WriteFile(fs::path(DataFolder()) / "dir_aliases.cfg",
                  "# aliases of the test\n"
                  "/home/ann/Docs\t\\\\fileserver\\docs\n"
                  "\\\\FILESERVER   http://intranet.example\n"
                  "; the share\n"
                  "\"/mnt/share\" \"/shared files\"\n");
  Srx srx(IndexWithDuplicates());
  // The file lives only until the object exists, so later tests do not see the aliases.
  fs::remove(fs::path(DataFolder()) / "dir_aliases.cfg");
  ExpectGolden("duplicates.html", srx.Html("alpha", 1));
  ExpectGolden("duplicates.xml", srx.Xml("alpha", 1));
  // The Debug value is put back to 0 at the end; ExpectGolden never aborts the test, so the reset
  // always runs.
  SetDebug(1);
  ExpectGolden("duplicates-debug.html", srx.Html("alpha", 1));
  SetDebug(0);
}

TEST(Golden, EmptyIndex) {
  // No FixtureIndex call ever builds this name.
  Srx srx((home->Path() / "never-indexed.db").string());
  ExpectGolden("empty.html", srx.Html("alpha", 1));
  ExpectGolden("empty.xml", srx.Xml("alpha", 1));
  // A reader leaves the file to the indexer, which may be about to create it.
  EXPECT_FALSE(fs::exists(home->Path() / "never-indexed.db"));
}

TEST(CApi, PageZeroShowsThePageOneResultsWithNoCurrentPage) {
  Srx srx(Index45());
  const std::string html = srx.Html("gamma", 0);
  EXPECT_NE(html.find("<tr><td>1.</td>"), std::string::npos);
  EXPECT_EQ(html.find("<b>1</b>"), std::string::npos);
  EXPECT_NE(srx.Xml("gamma", 0).find("<Page>0</Page>"), std::string::npos);
}

TEST(CApi, IndexesFilterByTagAndReportMissingFiles) {
  // The list is saved to the configuration before the Srx below is created.
  TindexList list(Config());
  // Each row is file, title, a number and a tag. The tags "xabcx", "abc" and "ABC" show that the
  // filter "abc" matches inside a tag but not in another case.
  list.items = {{Index45(), "Forty-five", 46000, "xabcx"},
                {(home->Path() / "gone.db").string(), "Gone", 46000, "abc"},
                {Index400(), "Four hundred", 46000, "ABC"}};
  list.SaveIndexList();
  Srx srx;
  const auto rows = [&](const char* tag) {
    vexasrv_index_row_t* files = nullptr;
    // Starts at 99 so the loop shows the library's count. "null" marks a NULL array, and the loop
    // then expects count to be zero.
    size_t count = 99;
    EXPECT_EQ(vexasrv_srx_indexes(srx.get(), &files, &count, tag), VEXASRV_OK);
    std::string out = files ? "" : "null";
    for (size_t i = 0; i < count; ++i) {
      // Column 2 holds "-" for the missing gone.db and is empty for files that exist.
      out += std::string(files[i][1]) + "|" + files[i][2] + "|" + files[i][3] + ";";
    }
    vexasrv_free(files);
    return out;
  };
  EXPECT_EQ(rows("abc"), "Forty-five||xabcx;Gone|-|abc;");
  EXPECT_EQ(rows(""), "Forty-five||xabcx;Gone|-|abc;Four hundred||ABC;");
  EXPECT_EQ(rows(nullptr), rows(""));
  EXPECT_EQ(rows("zzz"), "null");
  // An empty saved list yields a NULL array.
  list.items.clear();
  list.SaveIndexList();
  EXPECT_EQ(rows(""), "null");
}

TEST(CApi, FailuresReturnUnexpectedWithTheMessage) {
  Srx srx((home->Path() / "no such folder" / "x.db").string());
  // A non-NULL marker proves the call writes nullptr; it is never dereferenced or freed.
  char* res = reinterpret_cast<char*>(1);
  EXPECT_EQ(vexasrv_srx_search(srx.get(), "alpha", 1, 0, "", &res), VEXASRV_E_UNEXPECTED);
  EXPECT_EQ(res, nullptr);
  // rfind at position 0 tests only whether the message starts with the text.
  EXPECT_EQ(std::string(vexasrv_last_error()).rfind("Failed to open database", 0), 0u);
  EXPECT_STREQ(vexasrv_last_error_source(), "vexasrv.srx");
  // Clears the last error too, so the next failure shows the bad file is still set.
  EXPECT_EQ(vexasrv_srx_set_index_file(srx.get(), ""), VEXASRV_OK);  // keeps the file
  EXPECT_STREQ(vexasrv_last_error(), "");
  EXPECT_EQ(vexasrv_srx_search_x(srx.get(), "alpha", 1, &res), VEXASRV_E_UNEXPECTED);
}

TEST(CApi, ObjectsOnSeveralThreadsSearchIndependently) {
  const std::string index45 = Index45(), index400 = Index400();
  // The expected answers are computed on one thread first. Each worker writes only its own element
  // of answers, and only when an answer differs.
  const std::string expected45 = Normalised(Srx(index45).Html("gamma", 2));  // reads Debug
  const std::string expected400 = Normalised(Srx(index400).Xml("delta", 7));
  std::vector<std::string> answers(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      Srx srx(t % 2 ? index400 : index45);
      for (int i = 0; i < 10; ++i) {
        // Even-numbered threads ask index45 for HTML page 2; odd-numbered threads ask index400 for
        // XML page 7.
        const std::string answer = Normalised(t % 2 ? srx.Xml("delta", 7) : srx.Html("gamma", 2));
        if (answer != (t % 2 ? expected400 : expected45)) answers[t] = answer;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (const std::string& wrong : answers) EXPECT_EQ(wrong, "");
}

// ---- vexaq and the Python module -------------------------------------------------------

struct Outcome {
  int status;
  std::string out;
};

// Runs a shell command line, capturing its standard output.
Outcome Shell(const std::string& command) {
  // The status stays -1 when popen fails or the child does not exit normally.
  Outcome run{-1, {}};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  std::array<char, 4096> buffer;
  // Reads until fread returns 0, at end of output or on an error.
  for (std::size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
    run.out.append(buffer.data(), n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string Quoted(const std::string& text) {
  // Single-quotes the text for the shell; an embedded quote becomes '\'', so "it's" gives
  // 'it'\''s'.
  return "'" + std::regex_replace(text, std::regex("'"), "'\\''") + "'";
}

TEST(Vexaq, PrintsWhatTheLibraryReturns) {
  const std::string vexaq = Quoted(VEXAQ_PATH);
  const std::string index = Quoted(Index45());
  Srx srx(Index45());
  // vexaq's --xml and --html output must equal the library's text once both are normalised.
  EXPECT_EQ(Normalised(Shell(vexaq + " -i " + index + " -p 3 --xml gamma").out),
            Normalised(srx.Xml("gamma", 3)));
  EXPECT_EQ(Normalised(Shell(vexaq + " -i " + index + " -p 2 --html --url /q --isel 4 gamma").out),
            Normalised(srx.Html("gamma", 2, 4, "/q")));

  // Without --xml or --html a plain listing is printed. The upper-case GAMMA still finds all 45
  // documents.
  const Outcome listing = Shell(vexaq + " -i " + index + " -p 3 GAMMA");
  EXPECT_EQ(listing.status, 0);
  EXPECT_EQ(listing.out.substr(0, listing.out.find('(')), "45 documents found ");
  EXPECT_NE(listing.out.find(" 41. ["), std::string::npos) << listing.out;
  // Entry 41 is on page 3, and its text line follows the file name in upper case.
  EXPECT_NE(listing.out.find("/docs/d41.txt\n     PAD PAD"), std::string::npos) << listing.out;
}

// A file name with a line break, an escape sequence, a C0 byte and a backslash: shown
// visibly in the listing and the fragment, kept exactly (escaped, marked) in the XML.
TEST(Vexaq, ControlCharactersOfNamesNeverReachTheOutputRaw) {
  // The name holds a backslash, a newline, an ESC sequence and a 0x01 byte.
  const std::string name = "/docs/a\\b\nc\x1b[2J\x01.txt";
  const std::string index = FixtureIndex("controls", [&](TIndex& i) { AddText(i, name, "alpha"); });
  // Counts bytes below 0x20 other than newline, carriage return and tab.
  const auto raw_controls = [](const std::string& text) {
    return std::count_if(text.begin(), text.end(), [](char c) {
      return static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\r' && c != '\t';
    });
  };

  const Outcome listing = Shell(Quoted(VEXAQ_PATH) + " -i " + Quoted(index) + " alpha");
  // The listing shows the backslash as it is and writes the controls as \n, \x1B and \x01.
  EXPECT_NE(listing.out.find(" /docs/a\\b\\nc\\x1B[2J\\x01.txt\n"), std::string::npos)
      << listing.out;
  EXPECT_EQ(raw_controls(listing.out), 0) << listing.out;

  Srx srx(index);
  const std::string html = srx.Html("alpha", 1);
  // In the href the backslash becomes "/" and the controls are percent-encoded; the link text
  // shows the same escapes as the listing.
  EXPECT_NE(html.find("<a href=\"/docs/a/b%0Ac%1B[2J%01.txt\" target=\"_blank\">"
                      "<b>/docs/a/b\\nc\\x1B[2J\\x01.txt</b></a>"),
            std::string::npos)
      << html;
  EXPECT_EQ(html.find('\n'), std::string::npos) << html;
  EXPECT_EQ(raw_controls(html), 0) << html;

  const XmlDocument xml = ParseXml(srx.Xml("alpha", 1), "search_x");
  const XmlElement* file = xml.root.Find("Items")->Find("Item")->Find("Files")->Find("File");
  ASSERT_NE(file, nullptr);
  // Here the backslash is doubled, so a literal one cannot read as the start of an escape. The
  // newline stays raw, and the third attribute marks the text as escaped.
  EXPECT_EQ(file->text, "/docs/a\\\\b\nc\\x1B[2J\\x01.txt");
  ASSERT_EQ(file->attributes.size(), 3u);
  EXPECT_EQ(file->attributes[2], (std::pair<std::string, std::string>{"Escaped", "TRUE"}));
}

// The query language reaches every caller: "All words" through the C API and --all, and
// the parts read as plain text on vexaq's standard error.
TEST(Vexaq, AllWordsAndIgnoredParts) {
  const std::string index = IndexWithDuplicates();  // ALPHA in two documents, GAMMA in one
  Srx srx(index);
  // By default either word suffices, which gives 2. With all words on, only other.txt holds both,
  // which gives 1; switching it off restores 2.
  EXPECT_NE(srx.Xml("alpha gamma", 1).find("<Count>2</Count>"), std::string::npos);
  ASSERT_EQ(vexasrv_srx_set_all_words(srx.get(), 1), VEXASRV_OK);
  EXPECT_NE(srx.Xml("alpha gamma", 1).find("<Count>1</Count>"), std::string::npos);
  ASSERT_EQ(vexasrv_srx_set_all_words(srx.get(), 0), VEXASRV_OK);
  EXPECT_NE(srx.Xml("alpha gamma", 1).find("<Count>2</Count>"), std::string::npos);

  const std::string vexaq = Quoted(VEXAQ_PATH) + " -i " + Quoted(index);
  EXPECT_EQ(Shell(vexaq + " alpha gamma").out.substr(0, 19), "2 documents found (");
  EXPECT_EQ(Shell(vexaq + " --all alpha gamma").out.substr(0, 19), "1 documents found (");
  // "--" ends the options, so "-gamma" reaches the query and excludes other.txt.
  EXPECT_EQ(Shell(vexaq + " -- -gamma alpha").out.substr(0, 19), "1 documents found (");
  // 2>&1 comes first, so standard error goes to the pipe while standard output is discarded.
  const Outcome ignored = Shell(vexaq + " 'alpha title:x' 2>&1 >/dev/null");
  EXPECT_EQ(ignored.out, "vexaq: Read as plain text: \"title:x\".\n");
  // --indexes together with --all is a usage error, which exits with status 2.
  EXPECT_EQ(Shell(vexaq + " --indexes --all 2>/dev/null").status, 2);
}

TEST(Vexaq, UsesTheFirstExistingIndexAndReportsErrors) {
  TindexList list(Config());
  list.items = {{(home->Path() / "gone.db").string(), "Gone", 46000, "t1"},
                {Index45(), "Forty-five", 46000, "t2"}};
  list.SaveIndexList();
  const std::string vexaq = Quoted(VEXAQ_PATH);
  // gone.db does not exist, so the search runs on the second entry; whatever vexaq writes to
  // standard error is discarded.
  EXPECT_EQ(Shell(vexaq + " gamma 2>/dev/null").out.substr(0, 19), "45 documents found ");
  // Prints file, title, an empty column and the tag, separated by tabs.
  EXPECT_EQ(Shell(vexaq + " --indexes t2").out, Index45() + "\tForty-five\t\tt2\n");
  list.items.clear();
  list.SaveIndexList();

  // A missing or unopenable index exits with 1, a usage error with 2.
  EXPECT_EQ(Shell(vexaq + " gamma 2>/dev/null").status, 1);  // no index at all
  EXPECT_EQ(Shell(vexaq + " -i /nonexistent/folder/x.db gamma 2>/dev/null").status, 1);
  for (const char* usage : {"", "-i", "-p x gamma", "--xml --html gamma", "--url u gamma",
                            "--indexes a b", "--bogus gamma"}) {
    EXPECT_EQ(Shell(vexaq + " " + usage + " 2>/dev/null").status, 2) << usage;
  }
}

TEST(Vexaq, MissingCatalogueIsTheAnswerOfEverySearch) {
  // A copy of vexaq in a folder without a catalogue, run from there: none of the three
  // places holds messages.xml.
  const fs::path bare = home->Path() / "bare";
  fs::create_directories(bare);
  // The copy runs from a folder that holds no messages.xml.
  fs::copy_file(VEXAQ_PATH, bare / "vexaq", fs::copy_options::overwrite_existing);
  const std::string command = "cd " + Quoted(bare.string()) + " && ./vexaq -i " + Quoted(Index45());
  const Outcome html = Shell(command + " --html gamma");
  EXPECT_EQ(html.status, 0);
  // A missing catalogue still exits with 0; its answer is in the golden files.
  ExpectGolden("no-catalogue.html", html.out);
  ExpectGolden("no-catalogue.xml", Shell(command + " --xml gamma").out);
}

TEST(Python, ModuleSearchesAnIndex) {
  // The script receives the library folder and the index. Standard error is merged so a failure
  // shows its output.
  const Outcome run = Shell("/usr/bin/python3 " + Quoted(VEXA_PYTHON_TEST) + " " +
                            Quoted(VEXASRV_DIR) + " " + Quoted(Index45()) + " 2>&1");
  EXPECT_EQ(run.status, 0) << run.out;
}

}  // namespace
}  // namespace vexa
