/*
 * Builds the HTML of the search result pages, for the search window and for the plain layout.
 * RenderResultPage runs TIndex::Search, gathers its figures into a ResultPageFacts and hands them,
 * with the index's results and looked-up words, to BuildResultPage. Both page lists rest on
 * PageLinks, which takes the listed page numbers from PagerPages. The links carry their data in
 * attributes such as page, ii, nf, www and config, with href "*" on most of them.
 */
#include "search/result_page.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "config/folders.h"
#include "config/text.h"
#include "index/search_ranking.h"
#include "index/search_text.h"
#include "index/tindex.h"

namespace vexa {

namespace {

// The links of a page list, each after `separator`: "1 ... " when page 1 is not listed,
// the listed numbers (class "pg" on the current page) and "... N" when the last page is
// not listed.
std::string PageLinks(int record_count, int page_len, int page, const std::string& separator) {
  // The range supplies the first and last listed page numbers and the total number of pages.
  const PagerRange range = PagerPages(record_count, page_len, page);
  std::string list;
  // The leading "1 ... " link appears only when the listed range does not begin at page 1.
  if (range.first != 1) list += separator + "<a page=\"1\" href=\"1\">1 ... </a>";
  for (int m = range.first; m <= range.last; ++m) {
    const std::string n = std::to_string(m);
    list += separator + "<a ";
    // Pages other than the current one get an empty string here, which leaves two spaces before
    // "page".
    list += m == page ? "class=\"pg\"" : "";
    list += " page=\"" + n + "\" href=\"*\">" + n + "</a>";
  }
  // For example, a listed range of 1 to 10 out of 12 pages ends with the link "... 12".
  if (range.last != range.pages) {
    const std::string n = std::to_string(range.pages);
    list += separator + "<a page=\"" + n + "\" href=\"" + n + "\">... " + n + "</a>";
  }
  return list;
}

std::string PageHead(const std::string& program_folder) {
  std::string base = "file://" + program_folder;
  std::replace(base.begin(), base.end(), '\\', '/');
  return "<html><head><link rel=\"stylesheet\" href=\"" + HtmlEscape(base) +
         "/CSS/style.css\"></head><body>";
}

std::string QueryText(const std::string& query) {
  // Control characters are made visible before escaping, so the escapes VisibleControls produces
  // are escaped as well.
  return "&ldquo;<span class=\"q\">" + HtmlEscape(VisibleControls(query)) + "</span>&rdquo;";
}

}  // namespace

std::string PageList(int record_count, int page_len, int page) {
  return "Page " + PageLinks(record_count, page_len, page, "&nbsp;&nbsp;&nbsp;");
}

std::string WindowPageList(int record_count, int page_len, int page) {
  // Only the total page count is taken from the range; PageLinks computes the range again for
  // itself.
  const int pages = PagerPages(record_count, page_len, page).pages;
  const auto step = [](int target, bool enabled, const char* css, const char* caption) {
    if (!enabled) return "<span class=\"off\">" + std::string(caption) + "</span>";
    return "<a class=\"" + std::string(css) + "\" page=\"" + std::to_string(target) +
           "\" href=\"*\">" + caption + "</a>";
  };
  // Beyond the last page (a stale link), Previous leads back to the last one.
  const int previous = std::min(page - 1, pages);
  // Plain spaces between the links: a narrow window wraps the list instead of cutting it.
  return "<div class=\"pager\">" + step(previous, previous >= 1, "prev", "&lsaquo; Previous") +
         " Page" + PageLinks(record_count, page_len, page, " ") + " " +
         step(page + 1, page < pages, "next", "Next &rsaquo;") + "</div>";
}

std::string FirstRunPage(const std::string& program_folder) {
  return PageHead(program_folder) +
         "<div class=\"first\"><h3>Search is unavailable, because no search Indexes have been "
         "created</h3><p>To create one, open the indexer, press Add to name the folders of your "
         "documents and save the profile, then press Refresh; the new index appears here when "
         "the indexer is closed.</p><p><a class=\"button\" config=\"1\" href=\"*\">Open the "
         "indexer</a></p></div></body></html>";
}

std::string BuildResultPage(const ResultPageFacts& facts, std::span<const Tsrc> results,
                            std::span<const TwSyn> words) {
  std::string page = PageHead(facts.program_folder);
  // The sentence about ignored query parts heads only the window page, above both the summary and
  // the no-results text.
  if (facts.window_page && !facts.ignored.empty())
    page += "<p class=\"asked\">" + HtmlEscape(VisibleControls(facts.ignored)) + "</p>";
  // With no records the page ends early, with no summary table and no page list.
  if (facts.record_count == 0) {
    page += "<b>No documents matching your query were found";
    if (facts.index_empty) page += " because the Search Index is not created";
    page += "</b>";
    if (facts.window_page) page += "<p class=\"asked\">Query: " + QueryText(facts.query) + "</p>";
    return page + "</body></html>";
  }

  // The page list is built once and is used above the results and again below them.
  const std::string pages = facts.window_page
                                ? WindowPageList(facts.record_count, facts.page_len, facts.page)
                                : PageList(facts.record_count, facts.page_len, facts.page);
  char summary[128];
  std::snprintf(summary, sizeof summary, "%d documents found", facts.record_count);
  char seconds[64];
  std::snprintf(seconds, sizeof seconds, " (%.2f sec.)", facts.seconds);
  if (facts.window_page) {
    // The page list gets a line of its own under the summary, where it has room to grow.
    page += "<table class=\"summary\" width=\"100%\"><tr><td>";
    // The figures first, the query (which may be long and wrap) after them.
    page += summary + (seconds + (" for " + QueryText(facts.query)));
    page += "</td><td align=\"right\">";
  } else {
    page += "<table width=\"100%\"><tr><td>";
    // The conversion to std::string is needed here for the same reason: otherwise two char arrays
    // would be added.
    page += std::string(summary) + seconds;
    page += "</td><td nowrap>" + pages + "</td><td align=\"right\">";
  }
  page += "<a www=\"" + std::string(kWebSite) + "\" href=\"*\">" + std::string(kWebSite) + "</a>";
  page += "</td></tr></table>";
  // On the window page the page list sits on its own line right after the summary table. The plain
  // page opens a paragraph instead.
  page += facts.window_page ? pages + "<table class=\"w\">" : "<p><table class=\"w\">";

  for (std::size_t i = 0; i < results.size(); ++i) {
    const Tsrc& result = results[i];
    page += "<tr><td>" + std::to_string(result.No) + ".</td><td>";
    for (std::size_t j = 0; j < result.Files.size(); ++j) {
      // ii is the result's position within this page's results, and nf is the file's position
      // within that result.
      page += "<a ii=\"" + std::to_string(i) + "\" nf=\"" + std::to_string(j) +
              "\" class=\"bb\" href=\"*\">" + HtmlEscape(VisibleControls(result.Files[j].FName)) +
              "</a><br>";
    }
    // The excerpt is not HTML-escaped. Only the looked-up words get the bold tags.
    page += MarkWords(VisibleControls(result.Excerpt), words, "<b>", "</b>");
    if (facts.debug > 0) page += DetailLine(result.Detail);
    page += "</td></tr>";
  }
  // The page list is repeated under the results, after a paragraph break on the plain page only.
  page += (facts.window_page ? "</table>" : "</table><p>") + pages;
  return page + "</body></html>";
}

std::string RenderResultPage(TIndex& index, const std::string& query, int page, bool window_page) {
  const auto start = std::chrono::steady_clock::now();
  // A page below 1 is searched as page 1, while facts.page keeps the value that was passed.
  index.Search(query, std::max(page, 1));
  ResultPageFacts facts;
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // The time is cut to whole milliseconds and then turned into seconds, e.g. 1234 ms gives 1.234,
  // which is shown as "1.23".
  facts.seconds = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() / 1000.0;
  facts.program_folder = ProgramFolder();
  facts.page = page;
  facts.record_count = index.RecordCount;
  facts.page_len = index.PageLen;
  // "Not created" is claimed only when the search found nothing and the index itself holds no
  // document.
  facts.index_empty = index.RecordCount == 0 && index.IsEmpty();
  // The Debug setting is read again on every rendering, so a change applies to the next page.
  facts.debug = Config().ReadInteger("Debug", 0);
  facts.window_page = window_page;
  facts.query = query;
  facts.ignored = IgnoredPartsSentence(index.Ignored);
  return BuildResultPage(facts, index.Results, index.Words);
}

}  // namespace vexa
