// Searching an index: the scoring formula and its parts as tables, the query, excerpt and
// marking helpers, and Search over small indexes built with AddDocument + Maintain.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "config/codepage.h"
#include "index/search_ranking.h"
#include "index_fixture.h"

namespace vexa {
namespace {

TEST(Ranking, ComponentValues) {
  struct Case {
    std::size_t n;
    std::int32_t rww;
  };
  for (const Case& c : std::vector<Case>{{0, 0},
                                         {1, 1257},
                                         {2, 2422},
                                         {3, 3440},
                                         {4, 4296},
                                         {5, 5000},
                                         {6, 5577},
                                         {7, 6051},
                                         {8, 6444},
                                         {10, 7048}}) {
    EXPECT_EQ(OccurrenceScore(c.n), c.rww) << "N=" << c.n;
  }
  struct Gap {
    double d;
    std::int32_t rw1;
  };
  for (const Gap& c : std::vector<Gap>{{1, 9900}, {5, 7788}, {10, 3679}, {20, 183}, {46, 0}}) {
    EXPECT_EQ(ProximityScore(c.d), c.rw1) << "d=" << c.d;
  }
  struct Start {
    int first;
    std::int32_t rwp;
  };
  for (const Start& c : std::vector<Start>{{1, 10000},
                                           {3, 10000},
                                           {4, 9999},
                                           {50, 9763},
                                           {100, 9066},
                                           {799, 17},
                                           {800, 0},
                                           {20000, 0}}) {
    EXPECT_EQ(PositionScore(c.first), c.rwp) << "first=" << c.first;
  }
}

// A document as its postings arrive from DOCS: (IDw, positions) in posting order.
struct Posting {
  std::int32_t idw;
  std::vector<std::uint16_t> positions;
};

// "score p1=.. dw=.. k=.. h=.. nn=.. RW1=.. RWP=.. RWH=.. RWW=.."
std::string Score(const TwSynArray& words, const std::vector<Posting>& postings) {
  std::vector<Tti> positions;
  for (const Posting& p : postings) {
    for (std::uint16_t pos : p.positions) positions.push_back(Tti{pos, 0, p.idw, 0});
  }
  ScoreWorkspace work;
  Tdetail d;
  const std::int32_t score = ScoreDocument(positions, words, work, d);
  EXPECT_EQ(score, d.score);
  return std::to_string(score) + " p1=" + std::to_string(d.p1) + " dw=" + std::to_string(d.dw) +
         " k=" + std::to_string(d.k) + " h=" + std::to_string(d.h) + " nn=" + std::to_string(d.nn) +
         " RW1=" + std::to_string(d.RW1) + " RWP=" + std::to_string(d.RWP) +
         " RWH=" + std::to_string(d.RWH) + " RWW=" + std::to_string(d.RWW);
}

TEST(Ranking, ScoreDocumentCases) {
  // Typed words A (1), B (2) and D (4); C (3) is a synonym brought in by A, group key 1.
  const TwSynArray words = {
      {1, 1, 2, 0, "A"}, {2, 2, 2, 0, "B"}, {3, 1, 1, 0, "C"}, {4, 4, 2, 0, "D"}};
  struct Case {
    const char* name;
    std::vector<Posting> postings;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"worked example",
       {{1, {3, 50}}, {2, {4}}},
       "172960 p1=3 dw=1 k=2 h=4 nn=2 RW1=9900 RWP=10000 RWH=10000 RWW=3440"},
      {"one typed word: RWP(p) + 11257",
       {{2, {50}}},
       "21020 p1=50 dw=0 k=1 h=2 nn=1 RW1=0 RWP=9763 RWH=10000 RWW=1257"},
      {"one word through a synonym: RWP(p) + 6257",
       {{3, {50}}},
       "16020 p1=50 dw=0 k=1 h=1 nn=1 RW1=0 RWP=9763 RWH=5000 RWW=1257"},
      {"position 800 and beyond adds nothing",
       {{1, {900}}},
       "11257 p1=900 dw=0 k=1 h=2 nn=1 RW1=0 RWP=0 RWH=10000 RWW=1257"},
      {"equal windows: the later one wins",
       {{1, {1, 3}}},
       "22422 p1=3 dw=0 k=1 h=2 nn=1 RW1=0 RWP=10000 RWH=10000 RWW=2422"},
      {"a window stops before a group it already holds",
       {{1, {1, 2}}, {2, {3}}},
       "172960 p1=2 dw=1 k=2 h=4 nn=2 RW1=9900 RWP=10000 RWH=10000 RWW=3440"},
      {"a word and its synonym are one group",
       {{1, {5}}, {3, {6}}},
       "22420 p1=5 dw=0 k=1 h=2 nn=1 RW1=0 RWP=9998 RWH=10000 RWW=2422"},
      {"the mean gap of three words is the span over two",
       {{1, {10}}, {2, {20}}, {4, {30}}},
       "277110 p1=10 dw=20 k=3 h=6 nn=3 RW1=3679 RWP=9992 RWH=10000 RWW=3440"},
      {"no positions", {{1, {}}}, "0 p1=0 dw=0 k=0 h=0 nn=0 RW1=0 RWP=0 RWH=0 RWW=0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Score(words, c.postings), c.expected) << c.name;
}

TEST(Ranking, ScoreSaturatesOnHugeWindows) {
  // 300 distinct typed words side by side: (2*9900 + RWP + 10000 + RWW) * 300 * 300
  // exceeds 32 bits.
  TwSynArray words;
  std::vector<Tti> positions;
  for (int i = 1; i <= 300; ++i) {
    words.push_back({i, i, 2, 0, "W"});
    positions.push_back(Tti{static_cast<std::uint16_t>(i), 0, i, 0});
  }
  ScoreWorkspace work;
  Tdetail d;
  EXPECT_EQ(ScoreDocument(positions, words, work, d), INT32_MAX);
  EXPECT_EQ(d.k, 300);
}

TEST(Ranking, PositionsBlobForms) {
  const auto decode = [](std::vector<unsigned char> blob) {
    std::vector<Tti> positions;
    AppendPositions(blob, 7, positions);
    std::string out;
    for (const Tti& t : positions) out += std::to_string(t.Pos) + "/" + std::to_string(t.IDw) + " ";
    return out;
  };
  EXPECT_EQ(decode({0x03, 0x00, 3, 50}), "3/7 50/7 ");
  EXPECT_EQ(decode({0x2C, 0x81, 0x00, 0x01, 0x04, 0x00}), "256/7 4/7 ");
  EXPECT_EQ(decode({0x03, 0x00}), "");
  EXPECT_EQ(decode({0x03}), "");
  EXPECT_EQ(decode({0x03, 0x80, 0x05}), "");  // a 16-bit blob cut in the middle of a position
}

TEST(QueryWords, CutsAtBlanksOutsideQuotes) {
  const auto cut = [](std::string_view q) {
    std::string out;
    for (const std::string& w : QueryWords(q)) out += "[" + w + "]";
    return out;
  };
  EXPECT_EQ(cut("foo, bar"), "[foo,][bar]");
  EXPECT_EQ(cut("   alpha    beta "), "[alpha][beta]");
  EXPECT_EQ(cut("x \"a b\" y"), "[x][\"a b\"][y]");
  EXPECT_EQ(cut("\"open quote a b"), "[\"open quote a b]");
  EXPECT_EQ(cut("it's"), "[it's]");
  EXPECT_EQ(cut("   "), "");
}

TEST(Excerpt, CutsWordsAroundTheBestWindow) {
  std::string text;
  for (int i = 1; i <= 40; ++i) text += (i > 1 ? " W" : "W") + std::to_string(i);
  const auto words = [&](int p) {
    const std::string_view e = CutExcerpt(text, p);
    if (e.empty()) return std::string("-");
    const std::size_t last = e.rfind(' ');
    return std::string(e.substr(0, e.find(' '))) + ".." + std::string(e.substr(last + 1)) + " (" +
           std::to_string(std::count(e.begin(), e.end(), ' ') + 1) + ")";
  };
  EXPECT_EQ(words(1), "W1..W26 (26)");
  EXPECT_EQ(words(6), "W1..W31 (31)");
  EXPECT_EQ(words(10), "W5..W35 (31)");
  EXPECT_EQ(words(15), "W10..W40 (31)");
  EXPECT_EQ(words(30), "W25..W40 (16)");
  EXPECT_EQ(words(45), "W40..W40 (1)");
  EXPECT_EQ(words(46), "-");
  EXPECT_EQ(CutExcerpt("", 1), "");
}

TEST(MarkWords, MarksLookedUpWordsIgnoringAsciiCase) {
  const TwSynArray words = {{1, 1, 2, 0, "BETA"}, {2, 1, 1, 0, "ÄRGER"}};
  EXPECT_EQ(MarkWords("ALPHA BETA", words, "<b>", "</b>"), " ALPHA <b>BETA</b>");
  EXPECT_EQ(MarkWords("beta BETAS ärger ÄRGER", words, "[", "]"), " [beta] BETAS ärger [ÄRGER]");
  EXPECT_EQ(MarkWords("", words, "[", "]"), " ");
}

// ---- Search over a real index ----------------------------------------------------------

class SearchTest : public test::IndexTest {
 protected:
  // `text` is UTF-8 here; the index stores it in its code page. The file name's word
  // ("/t/ab.txt" gives AB) takes position 1, so the text's first word is at position 2.
  void Add(const std::string& name, const std::string& text, double date = 45000.5) {
    if (!index_.Database().InTransaction()) index_.Database().Begin();
    index_.AddDocument(name, static_cast<std::int32_t>(text.size()),
                       index_.Codepage().FromUtf8(text), date);
  }
  // Makes the index searchable as the indexing run leaves it.
  void Finish() {
    index_.Database().Commit();
    index_.Maintain({});
  }
  // "No:name:score" per result, joined by blanks.
  std::string Page() {
    std::string out;
    for (const Tsrc& r : index_.Results) {
      if (!out.empty()) out += ' ';
      out += std::to_string(r.No) + ":" + r.Files.at(0).FName.substr(3) + ":" +
             std::to_string(r.Score);
    }
    return out;
  }
  // The results of `query` (page `page`): per result its files without "/t/" (the home
  // folder as "~"), joined by "+", then "(RecordCount)".
  std::string Listed(const std::string& query, int page = 1) {
    index_.Search(query, page);
    std::string out;
    const std::string home = home_.Path().string();
    for (const Tsrc& r : index_.Results) {
      std::string files;
      for (const Tfrec& f : r.Files) {
        const std::string name =
            f.FName.starts_with(home) ? "~" + f.FName.substr(home.size()) : f.FName.substr(3);
        files += (files.empty() ? "" : "+") + name;
      }
      out += files + " ";
    }
    return out + "(" + std::to_string(index_.RecordCount) + ")";
  }
  struct ListedCase {
    const char* query;
    const char* listed;  // as Listed prints it
  };
  void ExpectListed(std::initializer_list<ListedCase> cases) {
    for (const ListedCase& c : cases) EXPECT_EQ(Listed(c.query), c.listed) << c.query;
  }
  static std::string Pad(int n) {
    std::string pad;
    for (int i = 0; i < n; ++i) pad += "pad ";
    return pad;
  }
};

TEST_F(SearchTest, WorkedExampleEndToEnd) {
  Add("/t/ab.txt", "one alpha beta " + Pad(45) + "alpha");  // ALPHA at 3 and 50, BETA at 4
  Add("/t/cd.txt", "nothing to see here");
  Finish();
  index_.Search("Alpha  BETA", 1);

  EXPECT_EQ(index_.RecordCount, 1);
  ASSERT_EQ(index_.Results.size(), 1u);
  const Tsrc& r = index_.Results[0];
  EXPECT_EQ(r.No, 1);
  EXPECT_EQ(r.Score, 172960);
  EXPECT_EQ(r.Detail, (Tdetail{3, 1, 2, 2, 4, 9900, 10000, 0, 10000, 3440, 172960}));
  ASSERT_EQ(r.Files.size(), 1u);
  EXPECT_EQ(r.Files[0].FName, "/t/ab.txt");
  EXPECT_EQ(r.Files[0].DT, 45000.5);
  std::string excerpt = "AB ONE ALPHA BETA";  // words 1 to p1 + 25 = 28
  for (int i = 5; i <= 28; ++i) excerpt += " PAD";
  EXPECT_EQ(r.Excerpt, excerpt);
  EXPECT_EQ(index_.MarkWords("ONE ALPHA BETA", "<b>", "</b>"), " ONE <b>ALPHA</b> <b>BETA</b>");

  ASSERT_EQ(index_.Log.size(), 5u);
  const std::string alpha = std::to_string(index_.Words[0].IDw);
  const std::string beta = std::to_string(index_.Words[1].IDw);
  EXPECT_EQ(index_.Log[0], "ALPHA " + alpha + "=" + alpha);
  EXPECT_EQ(index_.Log[1], "BETA " + beta + "=" + beta);
  EXPECT_EQ(index_.Log[2], "Record count=1");
  EXPECT_EQ(index_.Log[3].rfind("Search query time=", 0), 0u);
  EXPECT_EQ(index_.Log[4].rfind("Reading page time=", 0), 0u);
}

TEST_F(SearchTest, TypedWordSynonymAndRepeatedWord) {
  Add("/t/ab.txt", "one two computers");  // COMPUTERS at 4
  Add("/t/cd.txt", "computer");
  Finish();  // groups COMPUTER and COMPUTERS

  // Each typed word brings the other as its synonym: RWP(p) + 11257 typed, + 6257 not.
  index_.Search("computers", 1);
  EXPECT_EQ(Page(), "1:ab.txt:" + std::to_string(PositionScore(4) + 11257) + " 2:cd.txt:16257");
  index_.Search("computer", 1);
  EXPECT_EQ(Page(), "1:cd.txt:21257 2:ab.txt:" + std::to_string(PositionScore(4) + 6257));
  EXPECT_EQ(index_.Words.size(), 2u);
  EXPECT_EQ(index_.Words[1].Weight + index_.Words[0].Weight, 3);

  index_.Search("one one", 1);
  EXPECT_EQ(index_.Words.size(), 2u);
  EXPECT_EQ(Page(), "1:ab.txt:" + std::to_string(PositionScore(2) + 11257));
}

TEST_F(SearchTest, PagesOfFortyFiveDocuments) {
  for (int i = 1; i <= 45; ++i) {
    Add("/t/" + std::string(i < 10 ? "d0" : "d") + std::to_string(i) + ".txt",
        Pad(10 * i) + "gamma");
  }
  Finish();
  const auto names = [&] {
    std::string out;
    for (const Tsrc& r : index_.Results)
      out += std::to_string(r.No) + "=" + r.Files[0].FName.substr(3, 3) + " ";
    return out;
  };
  index_.Search("gamma", 1);
  EXPECT_EQ(index_.RecordCount, 45);
  ASSERT_EQ(index_.Results.size(), 20u);
  EXPECT_EQ(names().substr(0, 18), "1=d01 2=d02 3=d03 ");
  index_.Search("gamma", 3);
  EXPECT_EQ(index_.RecordCount, 45);
  EXPECT_EQ(names(), "41=d41 42=d42 43=d43 44=d44 45=d45 ");
  index_.Search("gamma", 4);
  EXPECT_EQ(index_.RecordCount, 45);
  EXPECT_TRUE(index_.Results.empty());
}

// Punctuation in a query is cut as in documents: "foo, bar" looks up FOO and BAR, a quoted
// phrase its two words, "it's" IT (the single letter is dropped).
TEST_F(SearchTest, QueriesWithPunctuationAreCutAsDocumentsAndFailNothing) {
  Add("/t/ab.txt", "foo bar it s baz qux");
  Finish();
  struct Case {
    const char* query;
    const char* words;  // KWords looked up
    int count;
  };
  for (const Case& c : std::vector<Case>{{"foo, bar", "BARFOO", 1},
                                         {"\"foo bar\"", "BARFOO", 1},
                                         {"it's", "IT", 1},
                                         {"'; drop table FILES; --", "", 0},
                                         {"nothing here", "", 0},
                                         {"", "", 0}}) {
    index_.Search(c.query, 1);
    std::string words;
    for (const TwSyn& w : index_.Words) words += w.KWord;
    EXPECT_EQ(words, c.words) << c.query;
    EXPECT_EQ(index_.RecordCount, c.count) << c.query;
  }
  EXPECT_EQ(Rows("select count(*) from FILES"), "1");
}

TEST_F(SearchTest, DuplicatesNonAsciiWordsAndLongTexts) {
  Add("/t/ab.txt", "grün über alles");
  Add("/t/copy.txt", "grün über alles");
  std::string longtext;  // ~30 KB, so the excerpt needs more than one inflated chunk
  for (int i = 2; i <= 4000; ++i) longtext += "w" + std::to_string(i) + " ";
  Add("/t/long.txt", longtext + "needle");
  Finish();

  index_.Search("ÜBER", 1);
  ASSERT_EQ(index_.Results.size(), 1u);
  const Tsrc& r = index_.Results[0];
  ASSERT_EQ(r.Files.size(), 2u);
  EXPECT_EQ(r.Files[0].FName, "/t/ab.txt");
  EXPECT_EQ(r.Files[1].FName, "/t/copy.txt");
  EXPECT_EQ(r.Excerpt, "AB GRÜN ÜBER ALLES");
  EXPECT_EQ(index_.Words.at(0).KWord, "ÜBER");

  index_.Search("needle w3990", 1);
  ASSERT_EQ(index_.Results.size(), 1u);
  EXPECT_EQ(index_.Results[0].Detail.p1, 3990);
  EXPECT_EQ(index_.Results[0].Excerpt.substr(0, 11), "W3985 W3986");
  EXPECT_EQ(index_.Results[0].Excerpt.substr(index_.Results[0].Excerpt.size() - 12),
            "W4000 NEEDLE");
}

// A word typed as it stands in a document finds it: the query's characters are mapped as
// the document's were (1251 folds IO into IE, 1252 indexes dashes as "-").
TEST_F(SearchTest, QueryCharactersMappedAsTheDocuments) {
  const struct {
    int codepage;
    const char* text;
    const char* query;
    const char* word;  // the KWord looked up
  } cases[] = {
      {1251, "ёлка зелёная", "ёлка", "ЕЛКА"},
      {1251, "ёлка зелёная", "ЗЕЛЁНАЯ", "ЗЕЛЕНАЯ"},
      {1251, "Ёлка", "елка", "ЕЛКА"},
      {1252, "years 1996–1997", "1996–1997", "1996-1997"},
      {1252, "years 1996—1997", "1996—1997", "1996-1997"},
      {1252, "years 1996–1997", "1996-1997", "1996-1997"},
  };
  for (const auto& c : cases) {
    Config().WriteInteger("Codepage", c.codepage);
    index_.Open(true);
    Add("/t/ab.txt", c.text);
    Finish();
    index_.Search(c.query, 1);
    EXPECT_EQ(index_.RecordCount, 1) << c.query;
    ASSERT_EQ(index_.Words.size(), 1u) << c.query;
    EXPECT_EQ(index_.Words[0].KWord, c.word) << c.query;
  }
}

TEST_F(SearchTest, IndexLockedForLongerThanTheReadersWaitFails) {
  Add("/t/ab.txt", "alpha");
  Finish();
  index_.OpenForSearch();
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(index_.FileName.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  try {
    index_.Search("alpha", 1);
    ADD_FAILURE() << "no error";
  } catch (const DatabaseError& e) {
    EXPECT_EQ(e.Code(), SQLITE_BUSY) << e.what();
  }
  sqlite3_close(other);
  index_.Search("alpha", 1);
  EXPECT_EQ(index_.RecordCount, 1);
}

// ---- The query language over a real index ---------------------------------------------

TEST_F(SearchTest, QueryFormsListTheirDocumentsOnTheSameRanking) {
  Add("/t/a/zi.txt", "zebra invoice paid");
  Add("/t/a/in.txt", "invoice only here");
  Add("/t/b/ze.pdf", "zebra alone");
  Add("/t/b/pi.txt", "paid the invoice zebras");  // ZEBRAS: a synonym of ZEBRA
  Finish();
  std::map<std::string, std::int32_t> plain;  // scores of the plain query, by file
  index_.Search("zebra invoice", 1);
  for (const Tsrc& r : index_.Results) plain[r.Files[0].FName] = r.Score;
  ASSERT_EQ(plain.size(), 4u);

  const struct {
    const char* query;
    bool all_words;
    const char* listed;
    bool plain_scores;  // the scores are those of "zebra invoice"
  } cases[] = {
      {"+zebra invoice", false, "a/zi.txt b/pi.txt b/ze.pdf (3)", true},
      {"+zebra +invoice", false, "a/zi.txt b/pi.txt (2)", true},
      {"zebra invoice", true, "a/zi.txt b/pi.txt (2)", true},
      {"zebra invoice dir:/t/a", false, "a/zi.txt a/in.txt (2)", true},
      {"zebra -invoice", false, "b/ze.pdf (1)", false},
      {"-zebras invoice", false, "a/in.txt (1)", false},  // the word and its synonyms
      {"\"invoice paid\"", false, "a/zi.txt (1)", false},
      {"\"paid invoice\"", false, "(0)", false},
      {"\"paid the invoice\"", false, "b/pi.txt (1)", false},
      {"\"invoice paid\" alone", false, "a/zi.txt b/ze.pdf (2)", false},
      {"+\"invoice paid\" zebra", false, "a/zi.txt (1)", false},
      {"invoice -\"invoice paid\"", false, "a/in.txt b/pi.txt (2)", false},
      {"+\"zebra nothing\" zebra", false, "(0)", false},
      {"+nothing zebra", false, "(0)", false},
      {"inv*", false, "a/in.txt a/zi.txt b/pi.txt (3)", false},
      {"zebra -inv*", false, "b/ze.pdf (1)", false},
      {"ext:pdf", false, "b/ze.pdf (1)", false},
      {"-zebra", false, "a/in.txt (1)", false},
      {"zebra after:2026-13-01", false, "b/ze.pdf a/zi.txt b/pi.txt (3)", false},
  };
  for (const auto& c : cases) {
    index_.AllWords = c.all_words;
    EXPECT_EQ(Listed(c.query), c.listed) << c.query;
    for (const Tsrc& r : index_.Results) {
      if (c.plain_scores) {
        EXPECT_EQ(r.Score, plain[r.Files[0].FName]) << c.query;
      }
      EXPECT_FALSE(r.Excerpt.empty()) << c.query;
    }
  }
  index_.AllWords = false;
  EXPECT_EQ(index_.Ignored, std::vector<std::string>{"after:2026-13-01"});
  index_.Search("zebra", 1);
  EXPECT_TRUE(index_.Ignored.empty());
}

TEST_F(SearchTest, PhrasesAtPositionBoundariesAndBeyondThePostings) {
  // LEFT at 255 (a one-byte position), RIGHT at 256 (two bytes).
  Add("/t/lr.txt", Pad(253) + "left right");
  // ALPHA 40 times: its posting keeps 30 positions; OMEGA at 42 ends the text.
  std::string rep;
  for (int i = 0; i < 40; ++i) rep += "alpha ";
  Add("/t/rep.txt", rep + "omega");
  // GAMMA and DELTA 36 and 35 times: the phrase GAMMA DELTA only after both postings end.
  std::string both;
  for (int i = 0; i < 35; ++i) both += "gamma pad delta ";
  Add("/t/both.txt", both + "gamma delta");
  Add("/t/none.txt", both);
  // Beyond the postings and beyond the first 16 KB inflated, before the text's end.
  std::string far;
  for (int i = 0; i < 35; ++i) far += "kappa pad lambda ";
  Add("/t/far.txt", far + Pad(6000) + "kappa lambda " + Pad(500));
  // BETA 35 times, ZETA three times (a complete posting) beyond BETA's postings and the
  // first 16 KB: the stored text settles each ZETA, only the last follows BETA.
  std::string betas;
  for (int i = 0; i < 35; ++i) betas += "beta pad ";
  const std::string zetas = betas + Pad(6000) + "pad zeta " + Pad(3) + "pad zeta ";
  Add("/t/zeta.txt", zetas + Pad(3) + "beta zeta " + Pad(3));
  Add("/t/nozeta.txt", zetas + Pad(3) + "pad zeta " + Pad(3));
  Finish();
  ExpectListed({
      {"\"left right\"", "lr.txt (1)"},
      {"\"pad left right\"", "lr.txt (1)"},
      {"\"right left\"", "(0)"},
      {"\"rep alpha alpha\"", "rep.txt (1)"},  // from the file name's word at position 1
      {"\"alpha omega\"", "rep.txt (1)"},      // the text's last two words
      {"\"omega alpha\"", "(0)"},
      {"\"gamma delta\"", "both.txt (1)"},
      {"\"delta gamma delta\"", "both.txt (1)"},
      {"-\"gamma delta\" delta", "none.txt (1)"},
      {"\"kappa lambda\"", "far.txt (1)"},
      {"\"lambda lambda\"", "(0)"},
      {"\"beta zeta\"", "zeta.txt (1)"},
      {"\"pad zeta pad\"", "zeta.txt nozeta.txt (2)"},
  });
  EXPECT_EQ(Listed("\"delta gamma\"").substr(Listed("\"delta gamma\"").rfind('(')), "(2)");
}

TEST_F(SearchTest, FiltersListTheFilesThatPass) {
  Add("/t/a/x.txt", "shared words here");
  Add("/t/b/x.PDF", "shared words here");  // a duplicate in another folder
  Add("/t/ab/y.txt", "shared alone");
  Add("/t/o'brien/q.txt", "shared quote");
  Add((home_ / "docs/h.txt").string(), "shared home");
  Finish();
  ExpectListed({
      {"shared dir:/t/a", "a/x.txt (1)"},
      {"shared dir:/t/b/", "b/x.PDF (1)"},
      {"words dir:/t", "a/x.txt+b/x.PDF (1)"},
      {"shared ext:pdf", "b/x.PDF (1)"},
      {"words ext:txt", "a/x.txt (1)"},
      {"words ext:pdf ext:txt", "a/x.txt+b/x.PDF (1)"},
      {"words ext:p_f ext:%", "(0)"},  // no wildcards
      {"shared dir:/t/c", "(0)"},
      {"shared dir:/t/o'brien", "o'brien/q.txt (1)"},
      {"shared dir:~/docs", "~/docs/h.txt (1)"},
      {"dir:\"/t/ab\"", "ab/y.txt (1)"},
      {"shared dir:/t/b/../a", "a/x.txt (1)"},
      {"shared dir://t//a/.", "a/x.txt (1)"},
      {"shared dir:docs", "~/docs/h.txt (1)"},
      {"shared dir:~/x/../docs/", "~/docs/h.txt (1)"},
  });
  index_.Search("shared dir:/t/b", 1);
  ASSERT_EQ(index_.Results.size(), 1u);
  EXPECT_EQ(index_.Results[0].Excerpt, "SHARED WORDS HERE");  // the FILES row's text
}

TEST_F(SearchTest, DatesAtTheDayBoundary) {
  Add("/t/d0.txt", "day zero", 46022.9999);  // 2025-12-31 23:59:51
  Add("/t/d1.txt", "day one", 46023.0);      // 2026-01-01 00:00
  Add("/t/d2.txt", "day two", 46023.99);     // 2026-01-01 23:45
  Add("/t/e.txt", "day zero", 46030.0);      // a later duplicate of d0
  Finish();
  ExpectListed({
      {"after:2026-01-01", "e.txt d2.txt d1.txt (3)"},  // newest first
      {"before:2026-01-01", "d0.txt (1)"},
      {"after:2026-01-01 before:2026-01-02", "d2.txt d1.txt (2)"},
      {"zero before:2026-01-02", "d0.txt (1)"},
      {"zero after:2026-01-02", "e.txt (1)"},
  });
  index_.Search("after:2026-01-01", 1);
  EXPECT_EQ(index_.Results.at(0).Score, 0);
  EXPECT_EQ(index_.Results.at(0).Excerpt, "D0 DAY ZERO");
}

TEST_F(SearchTest, PrefixesTakeTheFiftyMostFrequentWords) {
  // Document k holds PRE<j> for every j from k to 60, so PRE<j> is in j documents.
  for (int k = 1; k <= 60; ++k) {
    std::string text;
    for (int j = k; j <= 60; ++j) text += "pre" + std::to_string(100 + j).substr(1) + " ";
    Add("/t/n" + std::to_string(k) + ".txt", text);
  }
  Add("/t/p.txt", "prefix prefixes");
  Finish();
  index_.Search("pre*", 1);
  ASSERT_EQ(index_.Words.size(), 50u);
  std::int32_t least = 100;
  for (const TwSyn& w : index_.Words) {
    least = std::min(least, w.NN);
    EXPECT_EQ(w.Weight, 1) << w.KWord;
    EXPECT_EQ(w.Syn, index_.Words[0].Syn);
  }
  EXPECT_EQ(least, 11);
  EXPECT_EQ(index_.RecordCount, 60);

  index_.Search("prefix*", 1);
  ASSERT_EQ(index_.Words.size(), 2u);
  EXPECT_EQ(index_.Words[0].KWord + "=" + std::to_string(index_.Words[0].Weight) + " " +
                index_.Words[1].KWord + "=" + std::to_string(index_.Words[1].Weight),
            "PREFIX=2 PREFIXES=1");
  EXPECT_EQ(index_.MarkWords("PREFIX PREFIXES PRE", "[", "]"), " [PREFIX] [PREFIXES] PRE");
}

TEST_F(SearchTest, RequiredTermsCountAndPageWhatPasses) {
  for (int i = 1; i <= 25; ++i) {
    Add("/t/g" + std::to_string(100 + i).substr(1) + ".txt",
        Pad(i) + (i % 2 ? "gamma delta" : "gamma"));
  }
  Finish();
  index_.PageLen = 5;
  EXPECT_EQ(Listed("+gamma +delta", 3), "g21.txt g23.txt g25.txt (13)");
  EXPECT_EQ(Listed("+gamma +delta", 4), "(13)");
  EXPECT_EQ(Listed("-delta", 3), "g22.txt g24.txt (12)");  // oldest IDf first among equal dates
  EXPECT_EQ(Listed("ext:txt", 5).substr(Listed("ext:txt", 5).rfind('(')), "(25)");
  EXPECT_EQ(index_.Results.size(), 5u);
}

// However many words a query has, a plain query keeps every one of them, as it always
// did. Required words have a bit each in the per-document check: past the 63rd they are
// read as plain words, and said so.
TEST_F(SearchTest, LongQueriesKeepEveryWord) {
  std::string words, first;
  for (int i = 1; i <= 70; ++i) {
    words += "w" + std::to_string(i) + " ";
    if (i == 63) first = words;
  }
  Add("/t/all.txt", words);
  Add("/t/first.txt", first);  // w1 to w63
  Add("/t/last.txt", "w70 alone");
  Finish();
  index_.Search("w70", 1);
  ASSERT_EQ(index_.Results.size(), 2u);
  const std::int32_t alone = index_.Results[0].Files[0].FName == "/t/last.txt"
                                 ? index_.Results[0].Score
                                 : index_.Results[1].Score;

  EXPECT_EQ(Listed(words), "all.txt first.txt last.txt (3)");
  EXPECT_EQ(index_.Results.at(2).Score, alone);
  EXPECT_TRUE(index_.Ignored.empty());

  std::string required;
  for (int i = 1; i <= 70; ++i) required += "+w" + std::to_string(i) + " ";
  EXPECT_EQ(Listed(required), "all.txt first.txt (2)");
  EXPECT_EQ(index_.Ignored,
            (std::vector<std::string>{"+w64", "+w65", "+w66", "+w67", "+w68", "+w69", "+w70"}));
  index_.AllWords = true;
  EXPECT_EQ(Listed(words), "all.txt first.txt (2)");
  EXPECT_EQ(index_.Ignored.front(), "w64");
  index_.AllWords = false;
}

}  // namespace
}  // namespace vexa
