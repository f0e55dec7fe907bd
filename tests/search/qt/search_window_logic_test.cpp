// The search window's behaviour without widgets: history, chooser refill, stored
// properties, Pagelen, searching and clicking through pages, the Config button, and
// errors that must leave the window usable.
#include "search/qt/search_window_logic.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QLocale>
#include <filesystem>
#include <regex>

#include "common/qt/date_text.h"
#include "config/folders.h"
#include "search_fixture.h"
#include "support/temp_home.h"

namespace vexa {
namespace {

using test::AppleDocuments;
using test::MakeIndex;
using test::RecordingShell;
using test::WriteIndexList;

// Joins with commas and no trailing separator, so an empty list gives "" and {"a","b"} gives
// "a,b"; an item holding a comma cannot be told apart afterwards.
std::string Joined(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : ",") + item;
  return out;
}

// Splits on every comma, the reverse of Joined: "" gives no items rather than one empty item,
// "x,y" gives {"x","y"}, and "a," gives {"a",""}.
std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> items;
  std::size_t start = 0;
  // The `<=` lets a trailing comma yield a last empty item: for "a,", start reaches 2, which
  // equals the size, so "" is pushed and start becomes 3.
  while (!text.empty() && start <= text.size()) {
    // find returns npos after the last comma; clamping it to the size makes the final substr take
    // the rest of the text.
    const std::size_t comma = std::min(text.find(',', start), text.size());
    items.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  return items;
}

// From the cases, the new text goes first, an entry differing only in case is dropped in favour of
// the new spelling, and the list is cut to ten by losing the oldest; a duplicate is removed before
// that cut, so "A" on ten entries keeps all the other nine.
TEST(SearchHistory, KeepsTheTenLatestWithoutCaseDuplicates) {
  struct Case {
    const char* before;
    const char* text;
    const char* after;
  };
  const Case cases[] = {
      {"", "a", "a"},
      {"j,i,h,g,f,e,d,c,b,a", "k", "k,j,i,h,g,f,e,d,c,b"},
      {"Alpha,beta,gamma", "BETA", "BETA,Alpha,gamma"},
      {"x,y", "x", "x,y"},
      {"äpfel,birne", "ÄPFEL", "ÄPFEL,birne"},  // case of non-ASCII letters too
      {"j,i,h,g,f,e,d,c,b,a", "A", "A,j,i,h,g,f,e,d,c,b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Joined(UpdateHistory(Split(c.before), c.text)), c.after)
        << c.before << " + " << c.text;
  }
}

// The cases show that a noted position is kept only when it lies from 0 to usable-1; anything else
// gives 0 when there is at least one usable index, and -1 when there is none.
TEST(IndexChooser, KeepsOnlyAValidPositionAboveZero) {
  struct Case {
    int noted, usable, chosen;
  };
  const Case cases[] = {{-1, 3, 0}, {0, 3, 0}, {1, 3, 1},   {2, 3, 2},
                        {3, 3, 0},  {2, 2, 0}, {-1, 0, -1}, {1, 0, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(ChooserPosition(c.noted, c.usable), c.chosen) << c.noted << " of " << c.usable;
  }
}

// Records every call the logic makes so a test can check it afterwards, and answers the logic's
// questions (query text, the all-words box, whether to start the indexer) from fields the test
// sets beforehand.
class FakeView : public SearchWindowView {
 public:
  // The chooser's titles and chosen position arrive together, so a test can read both after a
  // refill.
  void SetIndexTitles(const std::vector<std::string>& t, int c) override {
    titles = t;
    chosen = c;
  }
  void SetIndexFacts(const IndexFacts& f) override { facts = f; }
  void SetHistory(const std::vector<std::string>& items, const std::string& text) override {
    history = items;
    query = text;
  }
  std::string QueryText() const override { return query; }
  bool AllWords() const override { return all_words; }
  void SetAllWords(bool checked) override { all_words = checked; }
  void WritePage(const std::string& html) override { pages.push_back(html); }
  void ShowError(const std::string& message) override { errors.push_back(message); }
  void ShowErrorDetails(const std::string& message, const std::string& details) override {
    // Message and details are joined with " | ", so a test can check both parts with one prefix
    // match on the entry.
    errors.push_back(message + " | " + details);
  }
  void ShowMessage(const std::string& message) override { messages.push_back(message); }
  void ClearPage() override { ++clears; }
  // The message is recorded alongside ordinary messages, so tests read it from messages; the
  // advice is kept apart.
  bool OfferIndexer(const std::string& message, const std::string& advice) override {
    messages.push_back(message);
    offered_advice = advice;
    return start_indexer;
  }
  void StartIndexer() override { ++indexer_starts; }

  std::vector<std::string> titles, history, pages, errors, messages;
  std::string offered_advice;
  bool all_words = false;
  bool start_indexer = false;  // the answer to OfferIndexer
  int indexer_starts = 0;
  int clears = 0;  // pages emptied
  // -2 is neither -1 (no index) nor a valid position, so a check of chosen fails if SetIndexTitles
  // was never called.
  int chosen = -2;
  // Placeholder text no real index path matches, so comparing facts shows whether SetIndexFacts
  // ran at all.
  IndexFacts facts{"unset", "unset", "unset", "unset"};
  std::string query;
};

// File links of a page as "ii/nf:name".
std::vector<std::string> FileLinks(const std::string& page) {
  // A file link carries ii, the result's position on the page counted from 0, and nf, the file's
  // position within that result; on the third page of 12 results with five per page, result 12 is
  // "1/0:".
  static const std::regex link(R"re(<a ii="(\d+)" nf="(\d+)" class="bb" href="\*">([^<]*)</a>)re");
  std::vector<std::string> out;
  for (std::sregex_iterator it(page.begin(), page.end(), link), end; it != end; ++it) {
    out.push_back((*it)[1].str() + "/" + (*it)[2].str() + ":" + (*it)[3].str());
  }
  return out;
}

// The numbers of the page links of a page's first page list, the current one in [].
std::string PageLinks(const std::string& page) {
  // The optional class="pg" marks the current page, which PageLinks writes in brackets; Previous
  // and Next links carry other classes before page= and so do not match.
  static const std::regex link(R"re(<a (class="pg")? ?page="(\d+)" href="[^"]*">)re");
  const std::size_t start = page.find("<div class=\"pager\">");
  if (start == std::string::npos) return "no page list in " + page;
  // Only the first page list is read; without a closing </div>, find gives npos and the substring
  // runs to the end of the page.
  const std::string list = page.substr(start, page.find("</div>", start) - start);
  std::string out;
  for (std::sregex_iterator it(list.begin(), list.end(), link), end; it != end; ++it) {
    const std::string n = (*it)[2].str();
    out += (out.empty() ? "" : " ") + ((*it)[1].matched ? "[" + n + "]" : n);
  }
  return out;
}

// The summary cell of a window page, its search time written "(T)".
std::string Summary(const std::string& page) {
  const std::string start = "<table class=\"summary\" width=\"100%\"><tr><td>";
  const std::size_t from = page.find(start);
  if (from == std::string::npos) return "no summary in " + page;
  const std::string cell =
      page.substr(from + start.size(), page.find("</td>", from) - from - start.size());
  // The search time differs from run to run and uses the locale's decimal separator, so "(0.12
  // sec.)" or "(0,12 sec.)" both become "(T)" and summaries compare equal.
  return std::regex_replace(cell, std::regex(R"re(\(\d+[.,]\d\d sec\.\))re"), "(T)");
}

class SearchWindowTest : public testing::Test {
 protected:
  std::string Path(const std::string& relative) { return home_.Path(relative); }

  // A window's logic after FormShow, as at program start.
  std::unique_ptr<SearchWindowLogic> Start(FakeView& view) {
    // FormShow runs first so the chooser, index facts, history and stored properties are in place
    // before any step of a test.
    auto logic = std::make_unique<SearchWindowLogic>(view, shell_);
    logic->FormShow();
    return logic;
  }

  test::SearchHome home_;
  RecordingShell shell_;
  FakeView view_;
};

// two.db is listed but never created: it is left out of the titles, and opening the list must not
// create it.
TEST_F(SearchWindowTest, OffersTheExistingIndexesAndOpensTheChosenOne) {
  MakeIndex(Path("one.db"), {{"/d/a.txt", "alpha"}}, "2024-01-02 03:04:05");
  MakeIndex(Path("three.db"), {{"/d/b.txt", "beta"}, {"/d/c.txt", "beta"}, {"/d/e.txt", "beta"}},
            "2024-06-07 08:09:10");
  WriteIndexList({{Path("one.db"), "One"}, {Path("two.db"), "Two"}, {Path("three.db"), "Three"}});

  auto logic = Start(view_);
  EXPECT_EQ(Joined(view_.titles), "One,Three");
  EXPECT_EQ(view_.chosen, 0);
  EXPECT_EQ(view_.facts.file, Path("one.db"));

  // The position counts only usable indexes, so 1 picks Three, not Two; the size is shown in whole
  // kilobytes, the file size divided by 1024.
  logic->srcaChange(1);
  const auto size = std::filesystem::file_size(Path("three.db"));
  EXPECT_EQ(view_.facts, (IndexFacts{Path("three.db"), DisplayDateTime("2024-06-07 08:09:10"),
                                     std::to_string(size / 1024) + " Kb", "3"}));
  EXPECT_FALSE(std::filesystem::exists(Path("two.db")));
  EXPECT_TRUE(view_.errors.empty());
}

// Without any index the chooser is empty at -1, the facts are empty, and the only page is the
// advice page.
TEST_F(SearchWindowTest, WithoutAnIndexSearchIsUnavailable) {
  auto logic = Start(view_);
  EXPECT_TRUE(view_.titles.empty());
  EXPECT_EQ(view_.chosen, -1);
  EXPECT_EQ(view_.facts, IndexFacts{});
  // The first page says what to do, with a link that starts the indexer.
  ASSERT_EQ(view_.pages.size(), 1u);
  EXPECT_NE(view_.pages[0].find(kNoIndexMessage), std::string::npos) << view_.pages[0];
  EXPECT_NE(view_.pages[0].find("config=\"1\""), std::string::npos) << view_.pages[0];
  // A link with a config attribute starts the indexer instead of opening a file.
  logic->DocumentClick({{"config", "1"}, {"href", "*"}});
  EXPECT_EQ(view_.indexer_starts, 1);

  view_.query = "anything";
  // The indexer is offered with a message and advice; declining leaves counts, pages and history
  // untouched.
  logic->searchbClick();  // declined: nothing else happens
  EXPECT_EQ(Joined(view_.messages),
            "Search is unavailable, because no search Indexes have been created");
  EXPECT_EQ(view_.offered_advice, kNoIndexAdvice);
  EXPECT_EQ(view_.indexer_starts, 1);
  view_.start_indexer = true;
  // Accepting starts the indexer but still writes no page and adds nothing to the history.
  logic->searchbClick();
  EXPECT_EQ(view_.indexer_starts, 2);
  EXPECT_EQ(view_.pages.size(), 1u);
  EXPECT_TRUE(view_.history.empty());

  // The indexer made the first index: the advice goes when the window shows again.
  MakeIndex(Path("first.db"), AppleDocuments(2));
  WriteIndexList({{Path("first.db"), "First"}});
  // Showing the window again after an index exists clears the advice page once and writes no new
  // page.
  logic->FormShow();
  EXPECT_EQ(view_.chosen, 0);
  EXPECT_EQ(view_.clears, 1);
  EXPECT_EQ(view_.pages.size(), 1u);
}

TEST_F(SearchWindowTest, ThePageAnswersTheQueryAndTheIndexItShows) {
  Config().WriteInteger("Pagelen", 5);
  MakeIndex(Path("apples.db"), AppleDocuments(12));
  MakeIndex(Path("few.db"), AppleDocuments(7));
  WriteIndexList({{Path("apples.db"), "Apples"}, {Path("few.db"), "Few"}});
  auto logic = Start(view_);
  EXPECT_TRUE(view_.pages.empty());
  // With no search done yet, choosing an index has nothing to redraw.
  logic->srcaChange(0);  // nothing searched yet: nothing to show again
  EXPECT_TRUE(view_.pages.empty());

  view_.query = "apple";
  logic->searchbClick();
  ASSERT_EQ(view_.pages.size(), 1u);
  EXPECT_EQ(Summary(view_.pages[0]),
            "12 documents found (T) for &ldquo;<span class=\"q\">apple</span>&rdquo;");

  // A history entry picked (or typed) but not searched: page links still belong to the
  // page on screen.
  view_.query = "pear";
  // The page link is answered with the shown query "apple" and page 2, not with the box text
  // "pear"; 12 results at five per page give three pages.
  logic->DocumentClick({{"page", "2"}});
  ASSERT_EQ(view_.pages.size(), 2u);
  EXPECT_EQ(Summary(view_.pages[1]), Summary(view_.pages[0]));
  EXPECT_EQ(PageLinks(view_.pages[1]), "1 [2] 3");
  EXPECT_EQ(logic->ShownQuery(), "apple");

  // The same index chosen again keeps the page; another index answers the query anew.
  logic->srcaChange(0);
  ASSERT_EQ(view_.pages.size(), 3u);
  EXPECT_EQ(PageLinks(view_.pages[2]), "1 [2] 3");
  logic->srcaChange(1);
  ASSERT_EQ(view_.pages.size(), 4u);
  EXPECT_EQ(Summary(view_.pages[3]),
            "7 documents found (T) for &ldquo;<span class=\"q\">apple</span>&rdquo;");
  EXPECT_EQ(PageLinks(view_.pages[3]), "[1] 2");
  EXPECT_EQ(view_.facts.file, Path("few.db"));
  EXPECT_EQ(view_.facts.count, "7");

  // An index that cannot be opened leaves no page claiming to come from it.
  test::WriteFile(Path("apples.db"), std::string(4096, 'x'));
  logic->srcaChange(0);
  EXPECT_EQ(view_.clears, 1);
  EXPECT_EQ(view_.errors.size(), 1u);
  logic->DocumentClick({{"page", "1"}});
  EXPECT_EQ(view_.pages.size(), 4u);
}

TEST_F(SearchWindowTest, AQueryOfBlanksSearchesButStaysOutOfTheHistory) {
  MakeIndex(Path("apples.db"), AppleDocuments(3));
  WriteIndexList({{Path("apples.db"), "Apples"}});
  auto logic = Start(view_);
  view_.query = "apple";
  logic->searchbClick();
  // A query of blanks is still searched and answered with the no-result page, but the history
  // keeps only "apple" and the box keeps its blanks.
  view_.query = "   ";
  logic->searchbClick();
  ASSERT_EQ(view_.pages.size(), 2u);
  EXPECT_NE(view_.pages[1].find("No documents matching your query were found"), std::string::npos);
  EXPECT_EQ(Joined(view_.history), "apple");
  EXPECT_EQ(view_.query, "   ");
}

TEST_F(SearchWindowTest, ActionsThatCannotWorkSayWhy) {
  MakeIndex(Path("apples.db"), AppleDocuments(3));
  WriteIndexList({{Path("apples.db"), "Apples"}});
  auto logic = Start(view_);
  view_.query = "apple";
  logic->searchbClick();

  struct Case {
    Shell::Opened answer;
    const char* message;  // start of the message, empty for none
  };
  // Each shell answer to opening a file is tried in turn: a successful open is silent, a missing
  // file or a missing application gives a message starting as listed.
  for (const Case& c :
       {Case{Shell::Opened::kYes, ""}, Case{Shell::Opened::kNoFile, "The file /docs/"},
        Case{Shell::Opened::kNoApplication, "No application is set up"}}) {
    view_.messages.clear();
    shell_.opens = c.answer;
    logic->DocumentClick({{"ii", "0"}, {"nf", "0"}});
    if (*c.message) {
      ASSERT_EQ(view_.messages.size(), 1u);
      EXPECT_EQ(view_.messages[0].rfind(c.message, 0), 0u) << view_.messages[0];
    } else {
      EXPECT_TRUE(view_.messages.empty());
    }
  }

  view_.messages.clear();
  // With no browser set up, the web link click yields one message naming the address.
  shell_.browser = false;
  logic->DocumentClick({{"www", "https://vexadoc.org/"}});
  ASSERT_EQ(view_.messages.size(), 1u);
  EXPECT_EQ(view_.messages[0].rfind("No web browser is set up on this desktop to open "
                                    "https://vexadoc.org/.",
                                    0),
            0u)
      << view_.messages[0];

  view_.messages.clear();
  // Without an indexer program the call fails with one message naming the path in the indexer's
  // sub-folder.
  EXPECT_FALSE(logic->IndexerReady());
  ASSERT_EQ(view_.messages.size(), 1u);
  EXPECT_NE(view_.messages[0].find(Path("prog/XVexaI/xvexai")), std::string::npos);
  // An empty file beside the program is enough for IndexerReady to succeed, with no further
  // message.
  test::WriteFile(Path("prog/xvexai"), "");
  EXPECT_TRUE(logic->IndexerReady());
  EXPECT_EQ(view_.messages.size(), 1u);
}

TEST(DisplayDateTime, FollowsTheLocaleWithAFourDigitYear) {
  struct Case {
    QLocale locale;
    const char* stored;
    const char* shown;
  };
  // The shown text follows each locale's order and clock with a four-digit year; an empty string
  // stays empty and text that is not a date is returned unchanged.
  const Case cases[] = {
      {QLocale(QLocale::German, QLocale::Germany), "2024-06-07 08:09:10", "07.06.2024 08:09:10"},
      {QLocale(QLocale::English, QLocale::UnitedStates), "2024-06-07 18:09:10",
       "6/7/2024 6:09:10 PM"},
      {QLocale(QLocale::English, QLocale::UnitedKingdom), "2024-06-07 08:09:10",
       "07/06/2024 08:09:10"},
      {QLocale(QLocale::German, QLocale::Germany), "", ""},
      {QLocale(QLocale::German, QLocale::Germany), "*", "*"},  // not a date: as it is
  };
  for (const Case& c : cases) {
    QLocale::setDefault(c.locale);
    // Locale data of some Qt versions put a narrow no-break space before "PM".
    const std::string shown =
        std::regex_replace(DisplayDateTime(c.stored), std::regex("\u202f"), " ");
    EXPECT_EQ(shown, c.shown) << c.locale.name().toStdString() << " " << c.stored;
  }
  // The default locale is set back so later tests format in the system locale.
  QLocale::setDefault(QLocale::system());
}

TEST_F(SearchWindowTest, PagesOfPagelenResultsAndClicksOnThem) {
  Config().WriteInteger("Pagelen", 5);
  MakeIndex(Path("apples.db"), AppleDocuments(12));
  WriteIndexList({{Path("apples.db"), "Apples"}});
  auto logic = Start(view_);

  view_.query = "";
  // An empty query writes no page.
  logic->searchbClick();  // an empty query does nothing
  EXPECT_TRUE(view_.pages.empty());

  view_.query = "Apple";
  logic->searchbClick();
  ASSERT_EQ(view_.pages.size(), 1u);
  EXPECT_NE(view_.pages[0].find("12 documents found"), std::string::npos);
  EXPECT_EQ(PageLinks(view_.pages[0]), "[1] 2 3");
  const std::vector<std::string> first = FileLinks(view_.pages[0]);
  ASSERT_EQ(first.size(), 5u);
  // Positions count from 0 on every page, so the fifth link on the first page is "4/0:".
  EXPECT_EQ(first[4].substr(0, 4), "4/0:");
  EXPECT_EQ(Joined(view_.history), "Apple");

  EXPECT_EQ(view_.pages[0].find("class=\"red\""), std::string::npos);
  // Debug is written only after the first page, and the next page shows the red debug line, so the
  // setting is read for each page drawn.
  Config().WriteInteger("Debug", 1);  // read afresh for every page
  logic->DocumentClick({{"page", "3"}});
  ASSERT_EQ(view_.pages.size(), 2u);
  EXPECT_EQ(PageLinks(view_.pages[1]), "1 2 [3]");
  EXPECT_NE(view_.pages[1].find("class=\"red\""), std::string::npos);
  const std::vector<std::string> last = FileLinks(view_.pages[1]);
  // Twelve results at five per page leave results 11 and 12 for page 3, numbered 0 and 1 there.
  ASSERT_EQ(last.size(), 2u);  // results 11 and 12
  ASSERT_EQ(last[1].substr(0, 4), "1/0:");
  const std::string second = last[1].substr(4);

  // Only the ii=1 click opens a document; the web link goes to the shell's addresses, and ii=7
  // matches no result on the page and is ignored.
  logic->DocumentClick({{"ii", "1"}, {"nf", "0"}, {"class", "bb"}});
  logic->DocumentClick({{"www", "https://elsewhere.example/"}});
  logic->DocumentClick({{"ii", "7"}, {"nf", "0"}});  // no such result on the page
  EXPECT_EQ(Joined(shell_.documents), second);
  ASSERT_EQ(shell_.addresses.size(), 1u);
  EXPECT_EQ(view_.pages.size(), 2u);
  EXPECT_EQ(Joined(view_.history), "Apple");  // page changes leave the history alone
}

TEST_F(SearchWindowTest, PagelenBelowOneFallsBackToTwenty) {
  for (const char* value : {"0", "-3", "many"}) {
    // Zero, negative and non-numeric values all fall back to 20, while a valid 7 is used as it is.
    Config().Update([&](ConfigWriter& w) { w.WriteString("Pagelen", value); });
    EXPECT_EQ(ConfiguredPageLen(), 20) << value;
  }
  Config().WriteInteger("Pagelen", 7);
  EXPECT_EQ(ConfiguredPageLen(), 7);
}

TEST_F(SearchWindowTest, StoredPropertiesSurviveARestart) {
  MakeIndex(Path("a.db"), {{"/d/a.txt", "alpha"}});
  MakeIndex(Path("b.db"), {{"/d/b.txt", "beta"}});
  WriteIndexList({{Path("a.db"), "A"}, {Path("b.db"), "B"}});
  {
    auto logic = Start(view_);
    // "ONE" replaces "one" in the history, leaving the stored list "ONE,two".
    for (const char* query : {"one", "two", "ONE"}) {
      view_.query = query;
      logic->searchbClick();
    }
    logic->srcaChange(1);
    // Text typed into the box but never searched is also stored, and restored as the box text on
    // restart.
    view_.query = "typed, not searched";
    view_.all_words = true;
    logic->FormClose();
  }
  std::vector<std::string> stored;
  Config().ReadList("xvexadoc/qq_Items", stored);
  EXPECT_EQ(Joined(stored), "ONE,two");
  EXPECT_EQ(Config().ReadInteger("xvexadoc/srca_ItemIndex", -9), 1);

  FakeView again;
  auto logic = Start(again);
  EXPECT_EQ(Joined(again.history), "ONE,two");
  EXPECT_EQ(again.query, "typed, not searched");
  EXPECT_EQ(again.chosen, 1);
  EXPECT_EQ(again.facts.file, Path("b.db"));
  EXPECT_TRUE(again.all_words);
}

// Without the all-words box any query word matches, so both documents are found.
TEST_F(SearchWindowTest, AllWordsAndTheIgnoredPartsOfAQuery) {
  MakeIndex(Path("z.db"), {{"/d/a.txt", "zebra invoice"}, {"/d/b.txt", "zebra only"}});
  WriteIndexList({{Path("z.db"), "Z"}});
  auto logic = Start(view_);
  view_.query = "zebra invoice";
  logic->searchbClick();
  ASSERT_EQ(view_.pages.size(), 1u);
  EXPECT_NE(view_.pages[0].find("2 documents found"), std::string::npos) << view_.pages[0];

  // Checked: only the document with both words; its page links keep that.
  view_.all_words = true;
  logic->searchbClick();
  EXPECT_NE(view_.pages[1].find("1 documents found"), std::string::npos) << view_.pages[1];
  view_.all_words = false;
  // With the box unchecked, the page link still uses all words, the state the shown page was made
  // with, and finds one document.
  logic->DocumentClick({{"page", "1"}});
  EXPECT_NE(view_.pages[2].find("1 documents found"), std::string::npos) << view_.pages[2];

  // A malformed operator is searched as text, and the page says so.
  view_.query = "zebra before:2026-13-45";
  logic->searchbClick();
  EXPECT_NE(view_.pages[3].find("<p class=\"asked\">Read as plain text: "), std::string::npos)
      << view_.pages[3];

  // A search that fails leaves its page on screen and the state that page was made with:
  // choosing the index again shows it anew as it was, not with the box as it stands now.
  view_.query = "zebra invoice";
  view_.all_words = true;
  logic->searchbClick();
  ASSERT_EQ(view_.pages.size(), 5u);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(Path("z.db").c_str(), &other), SQLITE_OK);
  // An exclusive transaction from another connection makes the next search fail, leaving pages at
  // five and one error.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  view_.all_words = false;
  logic->searchbClick();
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  ASSERT_EQ(view_.pages.size(), 5u);
  ASSERT_EQ(view_.errors.size(), 1u);
  // Choosing the index again redraws with the failed search's predecessor's all-words state, so
  // one document is found, not two.
  logic->srcaChange(0);
  ASSERT_EQ(view_.pages.size(), 6u);
  EXPECT_NE(view_.pages[5].find("1 documents found"), std::string::npos) << view_.pages[5];
}

TEST_F(SearchWindowTest, ConfigRunsTheIndexerAndRefillsTheChooser) {
  for (const char* name : {"a.db", "b.db", "c.db"}) MakeIndex(Path(name), {{"/d/x.txt", "x"}});
  WriteIndexList({{Path("a.db"), "A"}, {Path("b.db"), "B"}, {Path("c.db"), "C"}});
  auto logic = Start(view_);
  logic->srcaChange(2);

  // The indexer is looked for beside the program, else in its own sub-folder.
  shell_.on_run = [&] {
    // The indexer reorders the list; position 2 stays valid and now names B.
    WriteIndexList({{Path("a.db"), "A"}, {Path("c.db"), "C"}, {Path("b.db"), "B"}});
  };
  logic->RunIndexer();
  logic->FormShow();
  EXPECT_EQ(Joined(view_.titles), "A,C,B");
  EXPECT_EQ(view_.chosen, 2);  // still a valid position: kept, though it now names B
  EXPECT_EQ(view_.facts.file, Path("b.db"));

  test::WriteFile(Path("prog/xvexai"), "");
  // The list shrinks to two, so position 2 is invalid and the chooser falls back to 0.
  shell_.on_run = [&] { WriteIndexList({{Path("a.db"), "A"}, {Path("c.db"), "C"}}); };
  logic->RunIndexer();
  logic->FormShow();
  EXPECT_EQ(Joined(view_.titles), "A,C");
  EXPECT_EQ(view_.chosen, 0);
  EXPECT_EQ(view_.facts.file, Path("a.db"));

  // The first run found no program beside the folder and used the sub-folder one; the second used
  // the one written beside the program.
  EXPECT_EQ(Joined(shell_.runs), Path("prog/XVexaI/xvexai") + "," + Path("prog/xvexai"));
}

TEST_F(SearchWindowTest, AnIndexRebuiltWhileTheWindowIsOpenIsSearchedAnew) {
  MakeIndex(Path("apples.db"), AppleDocuments(3), "2024-01-02 03:04:05");
  WriteIndexList({{Path("apples.db"), "Apples"}});
  auto logic = Start(view_);
  EXPECT_EQ(view_.facts.count, "3");

  // The indexer renames a rebuilt file over the one the window holds open.
  MakeIndex(Path("rebuilt.db"), AppleDocuments(5), "2024-06-07 08:09:10");
  // Renaming a rebuilt file over the open index: the next search sees five documents and refreshes
  // the facts.
  std::filesystem::rename(Path("rebuilt.db"), Path("apples.db"));
  view_.query = "apple";
  logic->searchbClick();
  ASSERT_EQ(view_.pages.size(), 1u);
  EXPECT_NE(view_.pages[0].find("5 documents found"), std::string::npos) << view_.pages[0];
  EXPECT_EQ(view_.facts.count, "5");
  EXPECT_EQ(view_.facts.rebuilt, DisplayDateTime("2024-06-07 08:09:10"));
  EXPECT_TRUE(view_.errors.empty());
}

TEST_F(SearchWindowTest, ErrorsAreShownAndTheWindowStaysUsable) {
  test::WriteFile(Path("broken.db"), std::string(4096, 'x'));
  MakeIndex(Path("apples.db"), AppleDocuments(3));
  WriteIndexList({{Path("broken.db"), "Broken"}, {Path("apples.db"), "Apples"}});
  auto logic = Start(view_);
  // The broken index, listed first, gives one error at start mentioning "not a database", with
  // empty facts.
  ASSERT_EQ(view_.errors.size(), 1u);
  EXPECT_NE(view_.errors[0].find("not a database"), std::string::npos) << view_.errors[0];
  EXPECT_EQ(view_.facts, IndexFacts{});

  logic->srcaChange(1);
  view_.query = "apple";
  logic->searchbClick();
  ASSERT_EQ(view_.pages.size(), 1u);

  // Another process holds the file locked for longer than a search waits: a plain
  // sentence, with the database's text as the details.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(Path("apples.db").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  // The exclusive lock outlasts the search's wait, so the page link fails with the busy message
  // and the database's text as details.
  logic->DocumentClick({{"page", "1"}});
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);

  ASSERT_EQ(view_.errors.size(), 2u);
  EXPECT_EQ(view_.errors[1].rfind(std::string(kIndexBusyMessage) + " | Could not", 0), 0u)
      << view_.errors[1];
  EXPECT_NE(view_.errors[1].find("locked"), std::string::npos) << view_.errors[1];
  EXPECT_EQ(view_.pages.size(), 1u);  // the page before stays
  // After the failure the page stays but its results are dropped, so clicking a file opens nothing
  // until a new search.
  logic->DocumentClick({{"ii", "0"}, {"nf", "0"}});
  EXPECT_TRUE(shell_.documents.empty());  // its results are gone

  logic->searchbClick();
  EXPECT_EQ(view_.pages.size(), 2u);
  logic->DocumentClick({{"ii", "0"}, {"nf", "0"}});
  EXPECT_EQ(shell_.documents.size(), 1u);
}

}  // namespace
}  // namespace vexa
