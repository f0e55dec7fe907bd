/*
 * Builds the shared texts of a result page: the window of page numbers a pager shows, one result's
 * HTML debug line from its score detail, the query-language help, and the sentence naming the
 * query parts taken as plain text. Each function works from its arguments alone and keeps no
 * state.
 */
#include "index/search_text.h"

#include <algorithm>
#include <cstdio>

namespace vexa {

PagerRange PagerPages(int record_count, int page_len, int page) {
  PagerRange range;
  // The sum is done in long long so that record_count + page_len - 1 cannot overflow int; for
  // example, 95 records at 10 per page give (95 + 9) / 10 = 10 pages, and 0 records give 0.
  range.pages =
      page_len < 1
          ? (record_count > 0 ? 1 : 0)
          : static_cast<int>((static_cast<long long>(record_count) + page_len - 1) / page_len);
  range.first = std::max(1, page - 5);
  // For page 8 of 10 pages, first = max(1, 3) = 3 and last = min(12, 10) = 10, so pages 3..10 are
  // listed; with 0 pages, last is 0 and falls below first.
  range.last = std::min(range.first + 9, range.pages);
  return range;
}

std::string DetailLine(const Tdetail& d) {
  char line[256];
  std::snprintf(line, sizeof line,
                "<br><span class=\"red\"><b>%d</b> RW1=%d RWP=%d RWK=%d RWH=%d RWW=%d<br>"
                "dw=%d p1=%d k=%d h=%d nn=%d</span>",
                d.score, d.RW1, d.RWP, d.RWK, d.RWH, d.RWW, d.dw, d.p1, d.k, d.h, d.nn);
  return line;
}

std::string QuerySyntaxHelp() {
  return "  word              the word or a similar form; any word may match\n"
         "  \"two words\"       the words side by side, in this order\n"
         "  +word  +\"a b\"     only documents holding it\n"
         "  -word  -\"a b\"     no document holding it\n"
         "  pre*              the 50 most frequent words beginning with pre (2 letters at least)\n"
         "  dir:PATH          only files below that folder (~ is the home folder;\n"
         "                    dir:\"a folder/with blanks\")\n"
         "  ext:pdf           only files with that extension (several: any of them)\n"
         "  after:YYYY-MM-DD  only files last written on or after that day\n"
         "  before:YYYY-MM-DD only files last written before that day\n"
         "Filters alone list the matching documents, newest first. Words are cut as in\n"
         "documents: os.path is os path, e-mail is mail. A malformed operator is read as\n"
         "plain text.\n";
}

std::string IgnoredPartsSentence(const std::vector<std::string>& ignored) {
  if (ignored.empty()) return {};
  std::string sentence = "Read as plain text:";
  for (std::size_t i = 0; i < ignored.size(); ++i) {
    sentence += (i == 0 ? " \"" : ", \"") + ignored[i] + "\"";
  }
  return sentence + ".";
}

}  // namespace vexa
