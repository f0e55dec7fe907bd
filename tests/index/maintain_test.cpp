/*
 * Checks synonym grouping and index maintenance on TIndex. The static SimilarityScore and
 * SynonymCandidate rules decide which keywords may join; MakeSynonyms picks a head per group from
 * the NN counts and points each member's SYN at it. A first Maintain is checked for what it
 * rebuilds and records in SCB settings, and a later one for only recounting. MaintainChanged,
 * started by TrackChanges before the edits, must leave WORDS exactly as a full Maintain would over
 * 60 randomised rounds.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "index/tindex.h"
#include "index_fixture.h"

namespace vexa {
namespace {

using test::IndexTest;

TEST(SynonymRules, SimilarityScoreAndCandidates) {
  const struct {
    const char *a, *b;
    int score;
  } scores[] = {
      {"COMPUTER", "COMPUTERS", 94}, {"RUN", "RUNNING", 60},  {"WORK", "WORKS", 88},
      {"WORK", "WORKED", 80},        {"WORK", "WORKING", 72}, {"ABC", "XBC", 0},
      {"SAME", "SAME", 100},
  };
  // WORK scores 88, 80 and 72 against the suffixes S, ED and ING, while ABC against XBC scores 0
  // although two letters match.
  for (const auto& c : scores) EXPECT_EQ(TIndex::SimilarityScore(c.a, c.b), c.score) << c.a;

  // Letters, including code-page accented ones, and $ and + may be grouped; digits, hyphens, dots,
  // colons, underscores, apostrophes and the two byte-coded forms listed may not.
  for (const char* word : {"WORD", "CAF\xC9", "A$B", "X+Y", "\xC6THER"})
    EXPECT_TRUE(TIndex::SynonymCandidate(word)) << word;
  for (const char* word : {"MP3", "E-MAIL", "WWW.X", "C:X", "A_B", "IT'S", "\x93Q\x94", "\xABQ"})
    EXPECT_FALSE(TIndex::SynonymCandidate(word)) << word;
}

class MaintainTest : public IndexTest {
 protected:
  // Puts words with the given NN into WORDS and computes the groups.
  std::string Groups(const std::vector<std::pair<std::string, int>>& words) {
    auto& db = index_.Database();
    db.Execute("delete from WORDS");
    for (const auto& [word, nn] : words) {
      db.Execute("insert into WORDS (KWord, NN, SYN) values (:w, :n, 12345)",
                 {{":w", word}, {":n", nn}});
    }
    index_.MakeSynonyms();
    // Each word with its head's word, or "-" for no group.
    return Rows(
        "select w.KWord || ':' || coalesce(h.KWord, '-') from WORDS w "
        "left join WORDS h on h.IDw = w.SYN order by w.KWord");
  }

  // Stage numbers handed to the Maintain progress callback, in call order.
  std::vector<int> stages_;
};

// In the first case WORK (NN 40) heads the group. WORKS (88) and WORKED (80) join it, while
// WORKING (72) stays alone, so the joining cut lies above 72 and at or below 80.
TEST_F(MaintainTest, HeadsAreChosenByFallingCountThenWordOrder) {
  struct Case {
    std::vector<std::pair<std::string, int>> words;
    std::string groups;
  } cases[] = {
      {{{"WORK", 40}, {"WORKS", 10}, {"WORKED", 5}, {"WORKING", 5}},
       "WORK:WORK;WORKED:WORK;WORKING:-;WORKS:WORK"},
      {{{"COMPUTER", 1}, {"COMPUTERS", 7}}, "COMPUTER:COMPUTERS;COMPUTERS:COMPUTERS"},
      {{{"RUN", 9}, {"RUNNING", 9}}, "RUN:-;RUNNING:-"},
      // NN counts modulo 65536: 65537 ranks as 1, below the 2 of its neighbour.
      {{{"HOUSE", 65537}, {"HOUSES", 2}}, "HOUSE:HOUSES;HOUSES:HOUSES"},
      // Never grouped: two letters, digits, joiners; and no NN means no group.
      {{{"AB", 5}, {"ABC", 5}, {"MP3", 5}, {"MP3S", 5}, {"E-MAIL", 5}, {"E-MAILS", 5}},
       "AB:-;ABC:-;E-MAIL:-;E-MAILS:-;MP3:-;MP3S:-"},
      {{{"TABLE", 0}, {"TABLES", 3}}, "TABLE:-;TABLES:-"},
      // Similarity is not carried over: STATION joins neither STAT nor STATIONS' head.
      {{{"STAT", 9}, {"STATS", 1}, {"STATION", 1}, {"STATIONS", 1}},
       "STAT:STAT;STATION:STATION;STATIONS:STATION;STATS:STAT"},
  };
  for (const auto& c : cases) EXPECT_EQ(Groups(c.words), c.groups) << c.groups;
}

TEST_F(MaintainTest, AGroupOfMoreThan100000CandidatesIsKeptWhole) {
  // "AB" + four letters: runs of 26 words sharing five letters (score 83) form groups
  // headed by their first word; a cut at 100000 entries would split the run at 99996.
  auto& db = index_.Database();
  db.Begin();
  SqlStatement insert = db.Prepare("insert into WORDS (KWord, NN) values (?1, 1)");
  std::vector<std::string> words;
  for (int i = 0; i < 100100; ++i) {
    std::string w = "ABxxxx";
    // Writes i in base 26 into letters 2 to 5, last letter fastest, so words 26m to 26m+25 differ
    // only in their last letter; 100001 falls in the run starting at 99996 = 26 × 3846.
    for (int k = 5, v = i; k >= 2; --k, v /= 26) w[k] = static_cast<char>('A' + v % 26);
    insert.BindText(1, w);
    insert.Run();
    words.push_back(w);
  }
  insert.Finalize();
  db.Commit();
  // Every word has NN 1, so each run's head is its first word in word order.
  index_.MakeSynonyms();
  EXPECT_EQ(Rows("select h.KWord from WORDS w join WORDS h on h.IDw = w.SYN where w.KWord = '" +
                 words[100001] + "'"),
            words[99996]);
  // Every word, head or member, ends up with a SYN.
  EXPECT_EQ(Rows("select count(*) from WORDS where SYN is null"), "0");
}

TEST_F(MaintainTest, FirstMaintenanceRebuildsAndIndexesLaterOnesOnlyRecount) {
  auto& db = index_.Database();
  db.Begin();
  index_.AddDocument("/d/one.txt", 1, "zebra apple mango", 45000);
  index_.AddDocument("/d/two.txt", 1, "apple banana", 45000);
  index_.AddDocument("/d/three.txt", 1, "zebras zebra", 45000);
  db.Commit();
  // The test stores the added-files count itself; the checks below see it reset to 0 by the first
  // Maintain.
  index_.SetIntSetting("Added_files", 3);

  index_.Maintain([&](int stage) { stages_.push_back(stage); });
  // The first run reports four stages in order. Afterwards DOCS rows lie in IDw order, which the
  // two concatenations check by comparing rowid order with IDw order.
  EXPECT_EQ(stages_, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(Rows("select group_concat(IDw) from (select IDw from DOCS order by rowid)"),
            Rows("select group_concat(IDw) from (select IDw from DOCS order by IDw, rowid)"));
  EXPECT_EQ(Rows("select name from sqlite_master where name in ('DOCS_K','DOCS_F','WORDS_S') "
                 "order by name"),
            "DOCS_F;DOCS_K;WORDS_S");
  for (const char* key : {"Prepare_sort", "Prepare_clrw", "Added_files", "Deleted_files"})
    EXPECT_EQ(Rows(std::string("select VAL from SCB where PAR='") + key + "'"),
              key[0] == 'P' ? "1" : "0")
        << key;
  // Each stage's duration is stored as five characters with ':' in the middle.
  for (const char* key : {"Docs_rebuilding", "Make_docs_NN", "Make_syn", "Vacuum"}) {
    const std::string duration = index_.GetTextSetting(key, "missing");
    EXPECT_TRUE(duration.size() == 5 && duration[2] == ':') << key << " " << duration;
  }
  EXPECT_TRUE(index_.GetTextSetting("Create Indexes Docs", "").starts_with("Time "));
  // ZEBRA appears in two documents and ZEBRAS in one, and both are grouped.
  EXPECT_EQ(Rows("select KWord, NN, SYN is not null from WORDS where KWord like 'ZEBRA%' "
                 "order by KWord"),
            "ZEBRA|2|1;ZEBRAS|1|1");
  EXPECT_EQ(Rows("pragma journal_mode"), "delete");

  // With the flags set and the indexes present nothing is rebuilt, created or
  // vacuumed, but counts and groups follow the removal of a document.
  for (const char* key : {"Docs_rebuilding", "Create Indexes Docs", "Vacuum"})
    index_.SetTextSetting(key, "untouched");
  db.Begin();
  index_.RemoveDocument("/d/three.txt");
  db.Commit();
  // Without three.txt no document holds ZEBRAS, so Maintain drops it from WORDS; ZEBRA's NN falls
  // to 1 and, now alone, it loses its group. No word is left with a NN of zero or null.
  index_.Maintain(nullptr);
  for (const char* key : {"Docs_rebuilding", "Create Indexes Docs", "Vacuum"})
    EXPECT_EQ(index_.GetTextSetting(key, ""), "untouched") << key;
  EXPECT_EQ(Rows("select KWord, NN, coalesce(SYN, '-') from WORDS where KWord like 'ZEBRA%'"),
            "ZEBRA|1|-");
  EXPECT_EQ(Rows("select count(*) from WORDS where NN is null or NN = 0"), "0");
}

TEST_F(MaintainTest, MaintenanceOfTheChangedWordsEndsAsAWholeOneWould) {
  // Words sharing their first letters in many ways (groups to win, lose, split and
  // merge), accented ones whose two letters take more bytes in UTF-8, and words that are
  // never grouped.
  std::vector<std::string> vocabulary = {"MP3", "MP3S", "AB", "E-MAIL", "ZEBRA"};
  for (const char* stem : {"WORK", "WOR", "STAT", "STATION", "COMPUT", "CAF\xC9", "\xC9T\xC9"}) {
    for (const char* suffix : {"", "S", "ED", "ING", "ER", "ERS", "ION"})
      vocabulary.push_back(std::string(stem) + suffix);
  }
  // A fixed seed keeps the 60 rounds reproducible.
  std::mt19937 random(20240613);
  const auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  const auto text = [&] {
    std::string words;
    // One to six words drawn from the vocabulary, each followed by a blank.
    for (std::size_t n = 1 + pick(6); n-- > 0;) words += vocabulary[pick(vocabulary.size())] + " ";
    return words;
  };
  std::map<std::string, std::string> stored;  // name -> text
  int next_name = 0;
  // stored mirrors the index's documents by name, so later removals, replacements and duplicates
  // pick from what is really there.
  const auto add = [&](const std::string& words) {
    const std::string name = "/d/" + std::to_string(next_name++);
    index_.AddDocument(name, 1, words, 45000);
    stored[name] = words;
  };
  const auto any_stored = [&] { return std::next(stored.begin(), pick(stored.size()))->first; };
  auto& db = index_.Database();
  db.Begin();
  for (int i = 0; i < 20; ++i) add(text());
  db.Commit();
  index_.Maintain(nullptr);

  const char* words = "select IDw, KWord, NN, SYN from WORDS order by IDw";
  for (int round = 0; round < 60; ++round) {
    // Tracking starts before the round's edits, and MaintainChanged runs only after their commit.
    index_.TrackChanges();
    db.Begin();
    for (std::size_t n = 1 + pick(4); n-- > 0;) {
      // With nothing stored, only an addition is drawn. Otherwise 0 adds, 1 removes, 2 replaces
      // under the same name with size 2 and a later date, and 3 re-adds a stored text as a
      // duplicate.
      const std::size_t change = stored.empty() ? 0 : pick(4);
      if (change == 0) {
        add(text());
      } else if (change == 1 || change == 2) {  // removed, or replaced under its name
        const std::string name = any_stored();
        index_.RemoveDocument(name);
        stored.erase(name);
        if (change == 2) {
          const std::string replacement = text();
          index_.AddDocument(name, 2, replacement, 45001);
          stored[name] = replacement;
        }
      } else {
        add(stored[any_stored()]);  // the same text again: a duplicate
      }
    }
    db.Commit();
    stages_.clear();
    index_.MaintainChanged([&](int stage) { stages_.push_back(stage); });
    EXPECT_EQ(stages_, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_NE(index_.GetTextSetting("Make_syn", "*"), "*");
    // The full Maintain that follows must find nothing left to change in WORDS; ASSERT stops at
    // the first round that differs, since later rounds would build on a wrong state.
    const std::string changed_words_only = Rows(words);
    index_.Maintain(nullptr);
    ASSERT_EQ(changed_words_only, Rows(words)) << "round " << round;
  }
  // At least one SYN is set at the end, so the rounds compared real groups, not only empty ones.
  EXPECT_NE(Rows("select count(distinct SYN) from WORDS"), "0");
}

}  // namespace
}  // namespace vexa
