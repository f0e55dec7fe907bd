// The query language's parser: which terms, filters and ignored parts a typed query gives.
#include "index/query_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/codepage.h"
#include "index/search_text.h"

namespace vexa {
namespace {

// "+W:OS -P:FREE,SOFTWARE ?X:PA dir=/a ext=pdf after=.. before=.. ignored=[..]": the role
// (? optional, + required, - excluded), kind (W word, P phrase, X prefix) and tokens.
std::string Describe(std::string_view query, bool all_words = false) {
  const CodePage& codepage = CodePage::Get(1252);
  const ParsedQuery q = ParseQuery(query, codepage, "/home/u", all_words);
  std::string out;
  const auto add = [&](const std::string& part) { out += (out.empty() ? "" : " ") + part; };
  for (const QueryTerm& t : q.terms) {
    std::string part = t.role == QueryTerm::Role::kRequired   ? "+"
                       : t.role == QueryTerm::Role::kExcluded ? "-"
                                                              : "?";
    part += t.kind == QueryTerm::Kind::kWord     ? "W:"
            : t.kind == QueryTerm::Kind::kPhrase ? "P:"
                                                 : "X:";
    for (std::size_t i = 0; i < t.tokens.size(); ++i)
      part += (i ? "," : "") + codepage.ToUtf8(t.tokens[i]);
    add(part);
  }
  for (const std::string& f : q.filters.folders) add("dir=" + f);
  for (const std::string& e : q.filters.extensions) add("ext=" + e);
  if (q.filters.after) add("after=" + std::to_string(static_cast<long>(*q.filters.after)));
  if (q.filters.before) add("before=" + std::to_string(static_cast<long>(*q.filters.before)));
  if (!q.ignored.empty()) {
    std::string ignored;
    for (const std::string& i : q.ignored) ignored += "[" + i + "]";
    add("ignored=" + ignored);
  }
  return out;
}

struct DescribedCase {
  const char* query;
  const char* expected;  // as Describe prints it
};
void ExpectDescribed(std::initializer_list<DescribedCase> cases) {
  for (const DescribedCase& c : cases) EXPECT_EQ(Describe(c.query), c.expected) << c.query;
}

TEST(QueryParser, TermsAndFilters) {
  ExpectDescribed({
      {"zebra  invoice", "?W:ZEBRA ?W:INVOICE"},
      // Words are cut as documents are: separators, joiners, single letters.
      {"os.path it's e-mail 3.14 Grün", "?W:OS ?W:PATH ?W:IT ?W:MAIL ?W:3.14 ?W:GRÜN"},
      {"\"Free  software\" foundation", "?P:FREE,SOFTWARE ?W:FOUNDATION"},
      {"+zebra -invoice +\"a bc\" -\"x.y zq\"", "+W:ZEBRA -W:INVOICE +P:BC -P:ZQ"},
      {"+os.path", "+W:OS +W:PATH"},
      {"comp* +ab* -xy*", "?X:COMP +X:AB -X:XY"},
      {"os.pa*", "?W:OS ?X:PA"},
      // Documents drop a token of one repeated letter; a prefix keeps it.
      {"aa* ss* zz** www* qq* os.ll* _ee*", "?X:AA ?X:SS ?X:ZZ ?X:WWW ?X:QQ ?W:OS ?X:LL ?X:EE"},
      {"foo_* 12.05.2008* 3.1*", "?X:FOO_ ?X:12.05.2008 ?X:3.1"},
      {"\"\" xy\"two words\"", "?W:XY ?P:TWO,WORDS"},
      {"dir:~/docs dir:/srv/a/ dir:\"/my folder/x\" dir:~",
       "dir=/home/u/docs dir=/srv/a dir=/my folder/x dir=/home/u"},
      // Paths are normalised by their text; a relative one stands below the home folder.
      {"dir:~/x/../y dir://srv//a/./b/ dir:/a/../../b dir:/.. dir:/",
       "dir=/home/u/y dir=/srv/a/b dir=/b dir= dir="},
      {"dir:docs dir:./x dir:../v dir:..", "dir=/home/u/docs dir=/home/u/x dir=/home/v dir=/home"},
      {"ext:PDF ext:.odt DIR:/a", "dir=/a ext=pdf ext=odt"},
      {"after:2026-01-01 before:2026-02-01", "after=46023 before=46054"},
      // Several bounds of one kind: the narrowest holds.
      {"after:2026-01-01 after:2025-01-01 before:2026-03-01 before:2026-02-01",
       "after=46023 before=46054"},
      {"10:30 12.05.2008", "?W:10:30 ?W:12.05.2008"},
  });
}

TEST(QueryParser, AllWordsRequiresTermsWithoutSign) {
  EXPECT_EQ(Describe("zebra -invoice \"a bc\" pre* ext:pdf", true),
            "+W:ZEBRA -W:INVOICE +P:BC +X:PRE ext=pdf");
}

// A malformed operator is read as ordinary text and reported as typed.
TEST(QueryParser, MalformedOperatorsAreReadAsText) {
  ExpectDescribed({
      {"\"open quote words", "?W:OPEN ?W:QUOTE ?W:WORDS ignored=[\"]"},
      {"+\"open quote", "+W:OPEN ?W:QUOTE ignored=[\"]"},
      {"zebra - + *", "?W:ZEBRA ignored=[-][+][*]"},
      {"a* x.y* __*", "ignored=[a*][x.y*][__*]"},
      {"foo.* foo-*", "?W:FOO ?W:FOO ignored=[foo.*][foo-*]"},
      {"title:zebra", "?W:TITLE ?W:ZEBRA ignored=[title:zebra]"},
      {"after:2026-13-01 before:yesterday",
       "?W:AFTER ?W:2026-13-01 ?W:BEFORE ?W:YESTERDAY "
       "ignored=[after:2026-13-01][before:yesterday]"},
      {"dir: ext:", "?W:DIR ?W:EXT ignored=[dir:][ext:]"},
      {"dir:\"/no end", "?W:DIR ?W:NO ?W:END ignored=[dir:][\"]"},
      {"dir:~bob/docs", "?W:DIR ?W:BOB ?W:DOCS ignored=[dir:~bob/docs]"},
      {"+dir:/tmp -ext:pdf", "+W:DIR +W:TMP -W:EXT -W:PDF ignored=[+dir:/tmp][-ext:pdf]"},
  });
}

// Without a home folder, only absolute folders can be named.
TEST(QueryParser, FoldersWithoutAHomeFolder) {
  const ParsedQuery q = ParseQuery("dir:~/x dir:y dir:/z/", CodePage::Get(1252), "", false);
  EXPECT_EQ(q.filters.folders, std::vector<std::string>{"/z"});
  EXPECT_EQ(q.ignored, (std::vector<std::string>{"dir:~/x", "dir:y"}));
}

TEST(QueryParser, IgnoredPartsSentence) {
  EXPECT_EQ(IgnoredPartsSentence({}), "");
  EXPECT_EQ(IgnoredPartsSentence({"-"}), "Read as plain text: \"-\".");
  EXPECT_EQ(IgnoredPartsSentence({"\"", "after:2026-13-01"}),
            "Read as plain text: \"\"\", \"after:2026-13-01\".");
}

TEST(QueryParser, DayCountOfDate) {
  const struct {
    const char* text;
    double day;  // 0: not a date
  } cases[] = {
      {"1900-01-01", 2},     {"1970-01-01", 25569},
      {"2026-01-01", 46023}, {"2024-02-29", 45351},
      {"2000-02-29", 36585}, {"2026-02-29", 0},
      {"1900-02-29", 0},     {"2026-13-01", 0},
      {"2026-04-31", 0},     {"2026-1-01", 0},
      {"2026-01-001", 0},    {"1899-12-31", 0},
      {"2026/01/01", 0},     {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(DayCountOfDate(c.text).value_or(0), c.day) << c.text;
}

}  // namespace
}  // namespace vexa
