// The search program's result page: page lists, the no-result texts and the exact HTML of
// a result with duplicates and the debug line.
#include "search/result_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <regex>

#include "config/folders.h"
#include "config/scoped_locale.h"
#include "index/index_fixture.h"

namespace vexa {
namespace {

// The page list with each link written compactly: "1..." for the first-page link,
// "[m]" for the current page, "m" for another page and "...N" for the last-page link, each
// after one space in place of the separator `nb`. Markup that is not one of the four exact
// link forms stays in the text.
std::string Compact(std::string list, const std::string& nb = "&nbsp;&nbsp;&nbsp;") {
  // The first-page link has href="1" and text "1 ... ", unlike the other links.
  list = std::regex_replace(list, std::regex(nb + R"re(<a page="1" href="1">1 \.\.\. </a>)re"),
                            " 1...");
  list = std::regex_replace(
      list, std::regex(nb + R"re(<a class="pg" page="(\d+)" href="\*">\1</a>)re"), " [$1]");
  // The double space after <a matches the markup's own double space in a plain page link, as
  // written out in ResultWithDuplicatesAndDebugLine.
  list =
      std::regex_replace(list, std::regex(nb + R"re(<a  page="(\d+)" href="\*">\1</a>)re"), " $1");
  // The last-page link repeats its number as href and writes "... N".
  list = std::regex_replace(list, std::regex(nb + R"re(<a page="(\d+)" href="\1">\.\.\. \1</a>)re"),
                            " ...$1");
  return list;
}

TEST(PageList, ListsUpToTenPagesAroundTheCurrentOne) {
  struct Case {
    int count, page;
    const char* expected;
  };
  // With 20 per page: 300 records give 15 pages, and page 1 shows 1 to 10 then ...15; 400 records
  // give 20 pages, and page 12 shows five before and four after it, 7 to 16, between 1... and
  // ...20.
  for (const Case& c : std::vector<Case>{
           {20, 1, "Page  [1]"},
           {21, 1, "Page  [1] 2"},
           {300, 1, "Page  [1] 2 3 4 5 6 7 8 9 10 ...15"},
           {245, 9, "Page  1... 4 5 6 7 8 [9] 10 11 12 13"},
           {400, 12, "Page  1... 7 8 9 10 11 [12] 13 14 15 16 ...20"},
           {45, 5, "Page  1 2 3"},  // beyond the last page: no current page listed
       }) {
    EXPECT_EQ(Compact(PageList(c.count, 20, c.page)), c.expected) << c.count << " @ " << c.page;
  }
}

TEST(PageList, TheWindowsListHasPreviousAndNextAndCanWrap) {
  struct Case {
    int count, page;
    const char* expected;  // "<" / ">" a link to the page named, "(<)" / "(>)" greyed
  };
  for (const Case& c : std::vector<Case>{
           {45, 1, "(<) Page [1] 2 3 >2"},
           {45, 2, "<1 Page 1 [2] 3 >3"},
           {45, 3, "<2 Page 1 2 [3] (>)"},
           {45, 5, "<3 Page 1 2 3 (>)"},  // a stale page beyond the last one
           {20, 1, "(<) Page [1] (>)"},
           {400, 12, "<11 Page 1... 7 8 9 10 11 [12] 13 14 15 16 ...20 >13"},
       }) {
    std::string list = WindowPageList(c.count, 20, c.page);
    // A block of its own; no non-breaking space holds the links on one line.
    ASSERT_TRUE(list.starts_with("<div class=\"pager\">") && list.ends_with("</div>")) << list;
    EXPECT_EQ(list.find("&nbsp;"), std::string::npos) << list;
    // Strips the 19 characters of the opening div and the 6 of "</div>".
    list = list.substr(19, list.size() - 19 - 6);
    list = std::regex_replace(list, std::regex(R"re(<span class="off">&lsaquo; Previous</span>)re"),
                              "(<)");
    list = std::regex_replace(list, std::regex(R"re( <span class="off">Next &rsaquo;</span>)re"),
                              " (>)");
    list = std::regex_replace(
        list, std::regex(R"re(<a class="prev" page="(\d+)" href="\*">&lsaquo; Previous</a>)re"),
        "<$1");
    list = std::regex_replace(
        list, std::regex(R"re( <a class="next" page="(\d+)" href="\*">Next &rsaquo;</a>)re"),
        " >$1");
    // Previous and Next were first turned into short marks; the links are separated by a plain
    // space here.
    EXPECT_EQ(Compact(list, " "), c.expected) << c.count << " @ " << c.page;
  }
}

TEST(ResultPage, TheWindowsPageNamesItsQueryAndListsPagesUnderIt) {
  ResultPageFacts facts;
  facts.window_page = true;
  // The query's <, > and & are escaped and its newline is shown as \n.
  facts.query = "<b>a&b\n";
  EXPECT_NE(BuildResultPage(facts, {}, {})
                .find("<b>No documents matching your query were found</b><p class=\"asked\">Query: "
                      "&ldquo;<span class=\"q\">&lt;b&gt;a&amp;b\\n</span>&rdquo;</p>"),
            std::string::npos);
  facts.record_count = 45;
  facts.seconds = 0.5;
  const std::string page = BuildResultPage(facts, std::vector<Tsrc>(1), {});
  const std::string pages = WindowPageList(45, 20, 1);
  EXPECT_NE(
      page.find("<table class=\"summary\" width=\"100%\"><tr><td>45 documents found (0.50 sec.) "
                "for &ldquo;<span class=\"q\">&lt;b&gt;a&amp;b\\n</span>&rdquo;</td>"
                "<td align=\"right\"><a www=\"" +
                std::string(kWebSite) + "\" href=\"*\">" + std::string(kWebSite) +
                "</a></td></tr></table>" + pages + "<table class=\"w\">"),
      std::string::npos)
      << page;
  // The page list appears again after the results, right before </body>.
  EXPECT_NE(page.find("</table>" + pages + "</body>"), std::string::npos) << page;
}

TEST(ResultPage, NoDocumentsFound) {
  ResultPageFacts facts;
  facts.program_folder = "/opt/vexa";
  facts.index_empty = true;
  const std::string head =
      "<html><head><link rel=\"stylesheet\" href=\"file:///opt/vexa/CSS/style.css\"></head><body>";
  EXPECT_EQ(BuildResultPage(facts, {}, {}),
            head +
                "<b>No documents matching your query were found because the Search Index is "
                "not created</b></body></html>");
  // index_empty only adds the reason to the no-result text; the style sheet path comes from
  // program_folder.
  facts.index_empty = false;
  EXPECT_EQ(BuildResultPage(facts, {}, {}),
            head + "<b>No documents matching your query were found</b></body></html>");
}

Tsrc WorkedExampleResult() {
  Tsrc r;
  r.No = 21;
  // Two files of one result, which appear as nf 0 and 1; their names carry <, >, &, " and ' to
  // show escaping.
  r.Files = {{"/docs/a <b>&\"q\".txt", 10, 45000}, {"/copy/it's.txt", 10, 45000}};
  r.Excerpt = "ALPHA BETA GAMMA";
  r.Detail = {3, 1, 2, 2, 4, 9900, 10000, 0, 10000, 3440, 172960};
  return r;
}

TEST(ResultPage, ResultWithDuplicatesAndDebugLine) {
  ResultPageFacts facts;
  facts.program_folder = "/opt/vexa";
  facts.page = 2;
  facts.record_count = 21;
  facts.seconds = 0.125;
  facts.debug = 1;
  const TwSynArray words = {{5, 5, 2, 0, "BETA"}};
  // The word entry marks BETA, which is bolded in the excerpt; the result is ii=0 though its
  // number is 21, and 0.125 seconds is written as 0.12.
  const std::string page = BuildResultPage(facts, std::vector<Tsrc>{WorkedExampleResult()}, words);
  const std::string pages =
      "Page &nbsp;&nbsp;&nbsp;<a  page=\"1\" href=\"*\">1</a>"
      "&nbsp;&nbsp;&nbsp;<a class=\"pg\" page=\"2\" href=\"*\">2</a>";
  EXPECT_EQ(page,
            "<html><head><link rel=\"stylesheet\" href=\"file:///opt/vexa/CSS/style.css\"></head>"
            "<body><table width=\"100%\"><tr><td>21 documents found (0.12 sec.)</td><td nowrap>" +
                pages +
                "</td><td align=\"right\"><a www=\"https://vexadoc.org/\" href=\"*\">"
                "https://vexadoc.org/</a></td></tr></table><p><table class=\"w\">"
                "<tr><td>21.</td><td>"
                "<a ii=\"0\" nf=\"0\" class=\"bb\" href=\"*\">/docs/a "
                "&lt;b&gt;&amp;&quot;q&quot;.txt</a><br>"
                "<a ii=\"0\" nf=\"1\" class=\"bb\" href=\"*\">/copy/it&#39;s.txt</a><br>"
                " ALPHA <b>BETA</b> GAMMA"
                "<br><span class=\"red\"><b>172960</b> RW1=9900 RWP=10000 RWK=0 RWH=10000 "
                "RWW=3440<br>dw=1 p1=3 k=2 h=4 nn=2</span>"
                "</td></tr></table><p>" +
                pages + "</body></html>");

  // With debug 0 the red line is left out.
  facts.debug = 0;
  EXPECT_EQ(
      BuildResultPage(facts, std::vector<Tsrc>{WorkedExampleResult()}, words).find("class=\"red\""),
      std::string::npos);
}

TEST(ResultPage, ControlCharactersOfNamesShownVisibly) {
  ResultPageFacts facts;
  facts.record_count = 1;
  Tsrc result;
  result.No = 1;
  // A newline, an escape and control byte 0x01 in a name, and a tab in the excerpt.
  result.Files = {{"/d/a\nb\x1b[2J\x01<c>.txt", 1, 0}};
  result.Excerpt = "A\tB";
  const std::string page = BuildResultPage(facts, std::vector<Tsrc>{result}, {});
  EXPECT_NE(page.find("href=\"*\">/d/a\\nb\\x1B[2J\\x01&lt;c&gt;.txt</a><br> A\\tB</td>"),
            std::string::npos)
      << page;
  // No byte below 0x20 survives anywhere in the page, markup included.
  EXPECT_FALSE(std::any_of(page.begin(), page.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20;
  })) << page;
}

TEST(ResultPage, SearchTimeUsesTheLocaleDecimalSeparator) {
  test::ScopedLocale german(LC_NUMERIC, "de_DE.UTF-8");
  // The test is skipped when the German locale is not installed; 1.5 seconds then reads "1,50".
  if (!german.Active()) GTEST_SKIP() << "de_DE.UTF-8 is not available";
  ResultPageFacts facts;
  facts.record_count = 1;
  facts.seconds = 1.5;
  EXPECT_NE(BuildResultPage(facts, std::vector<Tsrc>(1), {}).find("1 documents found (1,50 sec.)"),
            std::string::npos);
}

using RenderTest = test::IndexTest;

TEST_F(RenderTest, RendersTheSearchOfAnOpenIndex) {
  // Before any document is added, the page gives the not-created text.
  EXPECT_NE(RenderResultPage(index_, "alpha", 1)
                .find("<b>No documents matching your query were found because the Search Index "
                      "is not created</b>"),
            std::string::npos);

  index_.AddDocument("/t/ab.txt", 10,
                     "one alpha beta pad pad pad pad pad pad pad pad pad pad "
                     "pad pad pad pad pad pad pad pad pad pad pad pad pad pad pad pad pad pad pad "
                     "pad pad pad pad pad pad pad pad pad pad pad pad pad pad alpha",
                     45000);
  index_.Maintain({});
  Config().Update([](ConfigWriter& w) { w.WriteInteger("Debug", 1); });
  const std::string page = RenderResultPage(index_, "alpha beta", 1);
  EXPECT_NE(page.find("href=\"file://" + ProgramFolder() + "/CSS/style.css\""), std::string::npos);
  EXPECT_NE(page.find("<td>1 documents found ("), std::string::npos) << page;
  EXPECT_NE(page.find(" AB ONE <b>ALPHA</b> <b>BETA</b> PAD"), std::string::npos) << page;
  // This is the same debug line as the worked example, so the example's Detail values are the ones
  // this document produces.
  EXPECT_NE(page.find("<span class=\"red\"><b>172960</b> RW1=9900 RWP=10000 RWK=0 RWH=10000 "
                      "RWW=3440<br>dw=1 p1=3 k=2 h=4 nn=2</span>"),
            std::string::npos)
      << page;
  // A query with no found word renders the same page as an empty one.
  EXPECT_EQ(RenderResultPage(index_, "nothing", 1),
            RenderResultPage(index_, "", 1));  // no word found: no summary, no emptiness note
}

}  // namespace
}  // namespace vexa
