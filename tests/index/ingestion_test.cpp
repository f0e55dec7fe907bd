/*
 * Exercises how TIndex ingests documents into its SQLite tables. AddDocument writes a FILES row
 * with the name, length, date, word counts, MD5 fingerprint and zlib-compressed text. It also adds
 * a WORDS row per new keyword and a DOCS row per keyword holding a positions blob, while a text
 * already stored goes to FILES_S instead. FindDocument, NeedsIndexing and RemoveDocument are then
 * checked against those rows and the Added/Deleted/Replaced counters, and a standalone test
 * round-trips the positions blob encoder.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "index/positions_blob.h"
#include "index/tindex.h"
#include "index_fixture.h"
#include "intake/tokenizer.h"

namespace vexa {
namespace {

using test::IndexTest;

// Ingestion runs inside the caller's transaction, as in a folder pass (which also spares
// a disk sync per statement).
class IngestionTest : public IndexTest {
 protected:
  // The base setup runs first, so index_ exists before Begin is called on its database.
  void SetUp() override {
    IndexTest::SetUp();
    index_.Database().Begin();
  }
  // The uncompressed BODY of a document.
  std::string Body(int id) {
    SqlTable row =
        index_.Database().Query("select BODY from FILES where IDf=" + std::to_string(id));
    const auto blob = row.Blob(0);
    // Inflates into a fixed 1 MiB buffer: a body inflating larger makes uncompress return
    // Z_BUF_ERROR and the EXPECT fails; size then holds the bytes actually written, which the
    // resize keeps.
    std::string text(1 << 20, '\0');
    uLongf size = text.size();
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(text.data()), &size, blob.data(), blob.size()),
              Z_OK);
    text.resize(size);
    return text;
  }
  std::string Found(const std::string& name, int size, double date) {
    const TIndex::FindResult r = index_.FindDocument(name, size, date);
    // A hit prints as "id/changes", e.g. "1/1" for a changed size alone; no matching row prints
    // "-".
    return r.found ? std::to_string(r.id) + "/" + std::to_string(r.changes) : "-";
  }
  std::string Counters() {
    return std::to_string(index_.Added) + "/" + std::to_string(index_.Deleted) + "/" +
           std::to_string(index_.Replaced);
  }
};

TEST_F(IngestionTest, DocumentRowsHoldNameWordsTextAndPositions) {
  index_.AddDocument("/home/u/Café menu.final.txt", 1234, "Soup of the day, soup!", 45123.5);

  // NW 8 counts the name words CAFÉ, MENU and FINAL (the folders and the extension give none) plus
  // the five text words; NKW 7 counts SOUP once. 789C is the zlib stream header.
  EXPECT_EQ(Rows("select IDf, FName, Len, DT, NW, NKW, MD5, hex(substr(BODY, 1, 2)) from FILES"),
            "1|/home/u/Café menu.final.txt|1234|45123.5|8|7|A444A1E6A40359A0BA0651EAE8E58C81|789C");
  // The body keeps the code-page byte \xC9 for É, while WORDS below holds the keyword in UTF-8.
  EXPECT_EQ(Body(1), "CAF\xC9 MENU FINAL SOUP OF THE DAY SOUP");
  EXPECT_EQ(Rows("select IDw, NN, SYN, KWord from WORDS"),
            "1|~|~|CAFÉ;2|~|~|DAY;3|~|~|FINAL;4|~|~|MENU;5|~|~|OF;6|~|~|SOUP;7|~|~|THE");
  // Each blob starts with the document's word count, 08 00, then one byte per position: SOUP, at 4
  // and 8, ends in 0408.
  EXPECT_EQ(Rows("select IDf, IDw, hex(P) from DOCS order by IDw"),
            "1|1|080001;1|2|080007;1|3|080003;1|4|080002;1|5|080005;1|6|08000408;1|7|080006");
  EXPECT_EQ(index_.Added, 1);
}

TEST_F(IngestionTest, PositionsAbove255SwitchOnlyTheirKeywordToSixteenBits) {
  std::string text = "alpha omega";
  // f3 to f254 fill positions 3 to 254, so the second ALPHA lands on 255 and the second OMEGA on
  // 256, making 256 words in all.
  for (int k = 3; k <= 254; ++k) text += " f" + std::to_string(k);
  text += " alpha omega";
  index_.AddDocument("/d/x.txt", 1, text, 45000);  // "X" gives no name word
  // ALPHA (1, 255) keeps one byte per position; OMEGA (2, 256) takes two little-endian bytes each,
  // and its header's second byte is 81 instead of 01.
  EXPECT_EQ(Rows("select hex(P) from DOCS join WORDS using (IDw) "
                 "where KWord in ('ALPHA', 'OMEGA') order by KWord"),
            "000101FF;008102000001");
}

TEST(PositionsBlob, DecodesWhatItEncodes) {
  struct Case {
    int word_count;
    std::vector<std::uint16_t> positions;
  };
  const Case cases[] = {
      {1, {1}},
      {255, {1, 17, 255}},       // the widest narrow form
      {20000, {3, 256, 20000}},  // one position above 255 widens all
      {7, {}},                   // a header alone
      {32767, std::vector<std::uint16_t>(kMaxBlobPositions, 300)},
  };
  for (const Case& c : cases) {
    PositionsBlob blob;
    // EncodePositions returns the number of bytes used in the fixed-size PositionsBlob, so only
    // that prefix is decoded and its word count read back.
    const std::size_t length = EncodePositions(c.word_count, c.positions, blob);
    const std::span<const unsigned char> bytes(blob.data(), length);
    std::vector<std::uint16_t> decoded;
    ForEachPosition(bytes, [&](std::uint16_t p) { decoded.push_back(p); });
    EXPECT_EQ(decoded, c.positions) << c.word_count;
    EXPECT_EQ(BlobWordCount(bytes), c.word_count);
  }
}

TEST_F(IngestionTest, LongDocumentKeepsTheTokenLimitAndTheFingerprintOfItsTextAlone) {
  std::string text;
  // 20001 text tokens plus two name words exceed the limit, yet NW and NKW stop at 20000, and the
  // MD5 equals the fingerprint of the text tokenised alone, without the name words that open the
  // body.
  for (int k = 0; k < 20001; ++k) text += "t" + std::to_string(k) + " ";
  TokList alone(index_.Codepage());
  alone.Cut(text);
  alone.Finish();
  index_.AddDocument("/d/big name.txt", 1, text, 45000);
  EXPECT_EQ(Rows("select NW, NKW, MD5 from FILES"), "20000|20000|" + alone.Fingerprint());
  EXPECT_EQ(Body(1).substr(0, 15), "BIG NAME T0 T1 ");
}

TEST_F(IngestionTest, SameTextIsStoredOnceAndKeywordsAreReused) {
  index_.AddDocument("/d/first.txt", 1, "shared words", 45000);
  // Same tokens as first.txt once punctuation and case are dropped, so it is a duplicate.
  index_.AddDocument("/d/second.txt", 2, "Shared, words.", 45001);
  index_.AddDocument("/d/third.txt", 3, "shared other", 45002);
  // The duplicate takes no FILES row: third.txt gets IDf 2, and FILES_S records second.txt against
  // IDf 1 with its own length and date.
  EXPECT_EQ(Rows("select IDf, FName from FILES"), "1|/d/first.txt;2|/d/third.txt");
  EXPECT_EQ(Rows("select IDf, FName, Len, DT from FILES_S"), "1|/d/second.txt|2|45001");
  // The duplicate's name words are not indexed.
  EXPECT_EQ(Rows("select IDw, KWord from WORDS order by IDw"),
            "1|FIRST;2|SHARED;3|WORDS;4|OTHER;5|THIRD");
  // IDf 2 holds SHARED (2), OTHER (4) and THIRD (5); SECOND never got an IDw.
  EXPECT_EQ(Rows("select IDw from DOCS where IDf=2 order by IDw"), "2;4;5");
  // Added counts the duplicate too.
  EXPECT_EQ(index_.Added, 3);
}

// Keywords outside ASCII are converted to UTF-8 for the look-up and for the insert: new
// ones are stored under their own UTF-8 text, and a stored one (CAFÉ) is found again.
TEST_F(IngestionTest, AccentedKeywordsInARowKeepTheirOwnTexts) {
  // Texts are single-byte code-page bytes; CAFÉ from the first document is reused as IDw 1 by the
  // second.
  index_.AddDocument("/d/a.txt", 1, "\xE9lan caf\xE9 cr\xE8me", 45000);
  index_.AddDocument("/d/b.txt", 2,
                     "na\xEFve caf\xE9 \xFC"
                     "ber \xE9t\xE9",
                     45001);
  EXPECT_EQ(Rows("select IDw, KWord from WORDS order by IDw"),
            "1|CAFÉ;2|CRÈME;3|ÉLAN;4|NAÏVE;5|ÉTÉ;6|ÜBER");
  EXPECT_EQ(Rows("select IDf, IDw from DOCS order by IDf, IDw"), "1|1;1|2;1|3;2|1;2|4;2|5;2|6");
}

TEST_F(IngestionTest, DocumentWithoutTokensGetsAnEmptyRowAndLaterOnesAreItsDuplicates) {
  index_.AddDocument("/d/a.txt", 1, " , ", 45000);
  index_.AddDocument("/d/b.txt", 1, "!", 45000);
  // With no tokens the row still exists, both counts are zero, and BODY is the zlib form of an
  // empty string.
  EXPECT_EQ(Rows("select NW, NKW, hex(BODY) from FILES"), "0|0|789C030000000001");
  EXPECT_EQ(Rows("select count(*) from DOCS"), "0");
  // Its empty token list matches the first empty document, so b.txt becomes that document's
  // duplicate.
  EXPECT_EQ(Rows("select IDf, FName from FILES_S"), "1|/d/b.txt");
}

// changes acts as bit flags: 1 for a different size, 2 for a different date, 3 for both. A
// duplicate's name resolves to the FILES row it shares (IDf 1) but is compared with its own size
// and date, and names match case-sensitively.
TEST_F(IngestionTest, FindDocumentReportsWhatChanged) {
  index_.AddDocument("/d/a.txt", 10, "alpha beta", 45000.25);
  index_.AddDocument("/d/b.txt", 20, "alpha beta", 45001);
  struct Case {
    const char* name;
    int size;
    double date;
    const char* found;  // "id/changes", or "-"
  } cases[] = {
      {"/d/a.txt", 10, 45000.25, "1/0"}, {"/d/a.txt", 11, 45000.25, "1/1"},
      {"/d/a.txt", 10, 45000.5, "1/2"},  {"/d/a.txt", 11, 45000.5, "1/3"},
      {"/d/b.txt", 20, 45001, "1/0"},    {"/d/b.txt", 20, 45001.5, "1/2"},
      {"/d/A.txt", 10, 45000.25, "-"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Found(c.name, c.size, c.date), c.found) << c.name << " " << c.size << " " << c.date;
  }
}

TEST_F(IngestionTest, NeedsIndexingReplacesChangedFiles) {
  index_.AddDocument("/d/a.txt", 10, "alpha beta", 45000);
  // An unchanged file needs nothing and an unknown one needs indexing; neither call touches the
  // counters.
  EXPECT_FALSE(index_.NeedsIndexing("/d/a.txt", 10, 45000));
  EXPECT_TRUE(index_.NeedsIndexing("/d/new.txt", 10, 45000));
  EXPECT_EQ(Counters(), "1/0/0");

  // A changed size removes the old document, so Found misses it, and this counts as a replacement
  // rather than a deletion.
  EXPECT_TRUE(index_.NeedsIndexing("/d/a.txt", 12, 45000));
  EXPECT_EQ(Found("/d/a.txt", 12, 45000), "-");
  EXPECT_EQ(Counters(), "1/0/1");
}

TEST_F(IngestionTest, RemovingAFileWithDuplicatesPassesItToTheFirst) {
  index_.AddDocument("/d/a.txt", 1, "alpha beta", 45000);
  index_.AddDocument("/d/b.txt", 2, "alpha beta", 45001.5);
  index_.AddDocument("/d/c.txt", 3, "alpha beta", 45002);
  const std::string postings = Rows("select IDf, IDw, hex(P) from DOCS");

  // Removing the FILES owner promotes the first duplicate into IDf 1 with its own name, length and
  // date, while the postings stay as they were.
  index_.RemoveDocument("/d/a.txt");
  EXPECT_EQ(Rows("select IDf, FName, Len, DT, NW from FILES"), "1|/d/b.txt|2|45001.5|2");
  EXPECT_EQ(Rows("select IDf, FName from FILES_S"), "1|/d/c.txt");
  EXPECT_EQ(Rows("select IDf, IDw, hex(P) from DOCS"), postings);

  index_.RemoveDocument("/d/c.txt");
  EXPECT_EQ(Rows("select count(*) from FILES_S"), "0");
  EXPECT_EQ(Rows("select FName from FILES"), "/d/b.txt");

  // The single-letter names gave no words, so WORDS keeps only ALPHA and BETA, although no
  // document holds them any more. The unknown name changes nothing and adds no deletion.
  index_.RemoveDocument("/d/b.txt");
  index_.RemoveDocument("/d/none.txt");
  EXPECT_EQ(Rows("select (select count(*) from FILES), (select count(*) from DOCS), "
                 "(select count(*) from WORDS)"),
            "0|0|2");
  EXPECT_EQ(Counters(), "3/3/0");
}

}  // namespace
}  // namespace vexa
