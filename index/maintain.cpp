// TIndex: maintenance after an indexing run — posting indexes, document counts of the
// words, synonym groups, and the optional rebuild of the postings in word order — and the
// maintenance of the words a watch's pass touched alone.
#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "config/codepage.h"
#include "config/day_count.h"
#include "config/text.h"
#include "index/settings_keys.h"
#include "index/tindex.h"

namespace vexa {

namespace {

// Journal-mode pragmas return a row and may be refused while another process reads the
// file; either way the work goes on in the mode the file is in, so the outcome is ignored.
void JournalMode(SqlDatabase& db, const char* sql) {
  sqlite3_exec(db.Handle(), sql, nullptr, nullptr, nullptr);
}

// One candidate word of a two-character group.
struct SynonymEntry {
  std::uint16_t nn;    // the word's NN, low 16 bits
  std::int32_t id;     // IDw
  std::int32_t group;  // IDw of the head, 0 while free
  std::string word;    // KWord in the index's code page
};

// Whether a word (code page) can be in a synonym group.
bool GroupsWord(std::string_view word) { return word.size() > 2 && TIndex::SynonymCandidate(word); }

std::size_t CommonPrefix(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t c = 0;
  while (c < n && a[c] == b[c]) ++c;
  return c;
}

// Assigns heads within one group of words that share their first two bytes, the words
// in KWord order. Heads are taken by falling nn, ties in table order; a head collects
// every free word similar to it.
//
// A word b can be similar to the head a only when they share at least 3/5 of a's length
// (score >= 75 needs 8c >= 3(|a| + |b|) and |b| >= c), and in KWord order the common
// prefix with a only shrinks with the distance from a, so each head compares the run of
// neighbours around it that still share that much instead of the whole group.
void AssignHeads(std::vector<SynonymEntry>& entries) {
  std::vector<std::size_t> order(entries.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t x, std::size_t y) { return entries[x].nn > entries[y].nn; });

  for (const std::size_t k : order) {
    SynonymEntry& head = entries[k];
    if (head.group != 0) continue;
    const std::string_view a = head.word;
    const auto try_join = [&](std::size_t l) {
      // Returns false once l is too far from the head for any further match.
      SynonymEntry& other = entries[l];
      if (5 * CommonPrefix(a, other.word) < 3 * a.size()) return false;
      if (other.group == 0 && TIndex::SimilarityScore(a, other.word) >= 75) {
        head.group = head.id;
        other.group = head.id;
      }
      return true;
    };
    for (std::size_t l = k; l-- > 0 && try_join(l);) {
    }
    for (std::size_t l = k + 1; l < entries.size() && try_join(l); ++l) {
    }
  }
}

// Recomputes the synonym groups of the words whose KWord begins with `prefix` (the UTF-8
// of two code page characters) as MakeSynonyms makes them, writing only the SYN values
// that change. `words` selects IDw, KWord, NN and SYN of a KWord range (?1 <= KWord <
// ?2) in KWord order; `update` sets SYN = nullif(?1, 0) of IDw ?2.
void RegroupPrefix(std::string prefix, const CodePage& codepage, SqlStatement& words,
                   SqlStatement& update) {
  words.BindText(1, prefix);
  ++prefix.back();  // the first text above every one that begins with the prefix: UTF-8
                    // holds no 0xFF byte, so no carry
  words.BindText(2, prefix);
  struct Row {
    std::int32_t id;
    std::int32_t syn;   // 0 for NULL
    std::ptrdiff_t at;  // its entry in the group, -1 for none
  };
  std::vector<Row> rows;
  std::vector<SynonymEntry> group;
  while (words.NextRow()) {
    Row row{static_cast<std::int32_t>(words.ColumnInt(0)),
            words.IsNull(3) ? 0 : static_cast<std::int32_t>(words.ColumnInt(3)), -1};
    std::string word = codepage.FromUtf8(words.ColumnText(1));
    // The words MakeSynonyms reads: those with documents.
    if (!words.IsNull(2) && words.ColumnInt(2) > 0 && GroupsWord(word)) {
      row.at = static_cast<std::ptrdiff_t>(group.size());
      group.push_back(
          {static_cast<std::uint16_t>(words.ColumnInt(2) & 0xFFFF), row.id, 0, std::move(word)});
    }
    rows.push_back(row);
  }
  words.Reset();
  AssignHeads(group);
  for (const Row& row : rows) {
    const std::int32_t syn = row.at < 0 ? 0 : group[static_cast<std::size_t>(row.at)].group;
    if (syn == row.syn) continue;
    update.BindInt(1, syn);
    update.BindInt(2, row.id);
    update.Run();
  }
}

}  // namespace

void TIndex::Maintain(const std::function<void(int stage)>& OnStage) {
  const auto stage = [&](int n) {
    if (OnStage) OnStage(n);
  };
  ReleaseWriters();  // the postings rebuild drops the table they write
  // An index in use keeps its rollback journal on disk for every step: with it in memory,
  // a kill or a power loss while a step writes its pages leaves a malformed file. A
  // rebuild nobody reads yet is thrown away when interrupted, so it may keep it in memory.
  if (Unpublished) JournalMode(db_, "PRAGMA main.journal_mode = MEMORY");
  // Sorting the postings in memory held the whole table there; in a temporary file it
  // takes a few pages of cache and is no slower. SQLite sizes its sorts' memory by the
  // cache too: maintenance reads and writes whole tables in order, which a small cache
  // serves as fast as a large one, at a quarter of the memory.
  db_.Execute("Pragma temp_store=file");
  db_.Execute("PRAGMA cache_size = -8192");
  stage(1);
  bool rebuilt = false;
  if (GetIntSetting(kPrepareSortKey, 0) == 0) {
    RebuildPostings();
    rebuilt = true;
  }
  CreatePostingIndexes();
  stage(2);
  CountWordDocuments();
  stage(3);
  if (GetIntSetting(kPrepareClrwKey, 0) == 0) {
    DropUnusedWords();
    SetIntSetting(kPrepareClrwKey, 1);
  }
  stage(4);
  MakeSynonyms();
  SetTextSetting(kFullMaintenanceKey, StoredDateTimeText(Now()));
  if (Unpublished) JournalMode(db_, "PRAGMA main.journal_mode = DELETE");
  db_.Execute("Pragma temp_store=0");
  MaintainWarning.clear();
  if (rebuilt) {
    SetTextSetting(kVacuumKey, "*");
    const double start = Now();
    try {
      db_.Execute("Vacuum");
    } catch (const DatabaseError& error) {
      // Compacting needs room for a second copy of the file; without it the index is
      // complete and searchable all the same, and the "*" left shows it was not compacted.
      MaintainWarning = error.what();
    }
    if (MaintainWarning.empty()) SetTextSetting(kVacuumKey, DurationText(start, Now()));
  }
  db_.Execute("PRAGMA cache_size = 8000");
}

void TIndex::RebuildPostings() {
  SetTextSetting(kDocsRebuildingKey, "*");
  const double start = Now();
  // One transaction: an interruption leaves either the old DOCS or the new one, never
  // the postings in t alone.
  SqlTransaction transaction(db_);
  db_.Execute("Drop table if exists t");
  db_.Execute("Create table t as select * from docs order by IDw");
  db_.Execute("Drop table DOCS");
  // The views V and V2 name DOCS, which is missing for this moment; the current rename
  // would reject them, the legacy one just renames and lets them find the new table.
  db_.Execute("PRAGMA legacy_alter_table=ON");
  db_.Execute("Alter table t rename to DOCS");
  db_.Execute("PRAGMA legacy_alter_table=OFF");
  transaction.Commit();
  ResortTime = DurationText(start, Now());
  SetTextSetting(kDocsRebuildingKey, ResortTime);
  SetIntSetting(kPrepareSortKey, 1);
  SetIntSetting(kAddedFilesKey, 0);
  SetIntSetting(kDeletedFilesKey, 0);
}

void TIndex::CreatePostingIndexes() {
  if (ObjectExists("DOCS_K") && ObjectExists("DOCS_F")) return;
  if (Unpublished) JournalMode(db_, "PRAGMA main.journal_mode = MEMORY");
  double start = Now();
  SetTextSetting(kCreateIndexesDocsKey, "*");
  std::string message = "Time " + DateTimeText(start);
  db_.Execute("CREATE INDEX if not exists DOCS_K on DOCS (IDw)");
  message += " DOCS_K=" + DurationText(start, Now());
  SetTextSetting(kCreateIndexesDocsKey, message);
  start = Now();
  db_.Execute("CREATE INDEX if not exists DOCS_F on DOCS (IDf)");
  message += " DOCS_F=" + DurationText(start, Now());
  SetTextSetting(kCreateIndexesDocsKey, message);
  if (Unpublished) JournalMode(db_, "PRAGMA main.journal_mode = Delete");
}

void TIndex::CountWordDocuments() {
  SetTextSetting(kMakeDocsNnKey, "*");
  const double start = Now();
  SqlTransaction transaction(db_);
  db_.Execute("update Words set NN=(select count(*) from Docs where Docs.IDw=Words.IDw)");
  db_.Execute("delete from Words where NN=0");
  transaction.Commit();
  SetTextSetting(kMakeDocsNnKey, DurationText(start, Now()));
}

void TIndex::DropUnusedWords() { db_.Execute("delete from words where NN=0"); }

bool TIndex::SynonymCandidate(std::string_view word) {
  static constexpr std::string_view kExcluded =
      " !\"#%&'()*,-./0123456789:;<=>?[\\]_{|}\x93\x94\xAB\xB9\xBB";
  return word.find_first_of(kExcluded) == std::string_view::npos;
}

int TIndex::SimilarityScore(std::string_view a, std::string_view b) {
  if (a.empty() && b.empty()) return 0;
  return static_cast<int>(CommonPrefix(a, b) * 200 / (a.size() + b.size()));
}

void TIndex::MakeSynonyms() {
  SetTextSetting(kMakeSynKey, "*");
  const double start = Now();
  db_.Execute("Drop Index if exists WORDS_S");
  db_.Execute("update Words set SYN=null");
  SqlStatement update = db_.Prepare("update Words set SYN=:v1 where IDw=:v2");

  // Only the candidates are kept, compactly: the word list of a large index does not fit
  // a general-purpose row table within the indexer's memory budget.
  std::vector<SynonymEntry> candidates;
  {
    SqlStatement words = db_.Prepare("Select IDw,Kword,NN from Words where NN>0 order by Kword");
    while (words.NextRow()) {
      std::string word = Codepage().FromUtf8(words.ColumnText(1));
      if (!GroupsWord(word)) continue;
      candidates.push_back({static_cast<std::uint16_t>(words.ColumnInt(2) & 0xFFFF),
                            static_cast<std::int32_t>(words.ColumnInt(0)), 0, std::move(word)});
    }
  }

  SqlTransaction transaction(db_);
  std::vector<SynonymEntry> group;
  group.reserve(100000);  // grows for a larger group
  const auto flush = [&] {
    AssignHeads(group);
    for (const SynonymEntry& entry : group) {
      if (entry.group <= 0) continue;
      update.BindInt(1, entry.group);
      update.BindInt(2, entry.id);
      update.Run();
    }
    group.clear();
  };
  std::string prefix = " ";
  for (SynonymEntry& entry : candidates) {
    if (entry.word.compare(0, prefix.size(), prefix) != 0) {
      flush();
      prefix = entry.word.substr(0, 2);
    }
    group.push_back(std::move(entry));
  }
  flush();
  transaction.Commit();
  update.Finalize();
  db_.Execute("CREATE INDEX WORDS_S on WORDS (Syn)");
  SetTextSetting(kMakeSynKey, DurationText(start, Now()));
}

void TIndex::TrackChanges() {
  db_.Execute("CREATE TEMP TABLE IF NOT EXISTS changed_words (IDw INTEGER PRIMARY KEY)");
  db_.Execute("DELETE FROM temp.changed_words");
  // Removed postings leave no trace to find them by afterwards; added ones do (their IDf).
  db_.Execute(
      "CREATE TEMP TRIGGER IF NOT EXISTS changed_words_removed AFTER DELETE ON main.DOCS "
      "BEGIN INSERT OR IGNORE INTO changed_words (IDw) VALUES (old.IDw); END");
  tracked_files_above_ = db_.Query("select ifnull(max(IDf), 0) from FILES").Int(0);
  tracked_words_above_ = db_.Query("select ifnull(max(IDw), 0) from WORDS").Int(0);
}

void TIndex::MaintainChanged(const std::function<void(int stage)>& OnStage) {
  if (tracked_files_above_ < 0) return Maintain(OnStage);
  const auto stage = [&](int n) {
    if (OnStage) OnStage(n);
  };
  stage(1);
  {
    SqlTransaction marks(db_);
    SetTextSetting(kMakeDocsNnKey, "*");
    SetTextSetting(kMakeSynKey, "*");
    marks.Commit();
  }
  stage(2);
  double start = Now();
  SqlTransaction transaction(db_);
  // IDf and IDw only grow (AUTOINCREMENT): rows above the marks came with the pass.
  db_.Execute(
      "insert or ignore into temp.changed_words select IDw from DOCS where IDf > :f "
      "union select IDw from WORDS where IDw > :w",
      {{":f", tracked_files_above_}, {":w", tracked_words_above_}});
  // The groups to make again, known before a word without documents goes.
  std::set<std::string> prefixes;
  {
    SqlStatement changed =
        db_.Prepare("select KWord from WORDS where IDw in (select IDw from temp.changed_words)");
    while (changed.NextRow()) {
      const std::string word = Codepage().FromUtf8(changed.ColumnText(0));
      if (GroupsWord(word)) prefixes.insert(Codepage().ToUtf8(word.substr(0, 2)));
    }
  }
  db_.Execute(
      "update Words set NN=(select count(*) from Docs where Docs.IDw=Words.IDw) "
      "where IDw in (select IDw from temp.changed_words)");
  db_.Execute("delete from Words where NN=0 and IDw in (select IDw from temp.changed_words)");
  SetTextSetting(kMakeDocsNnKey, DurationText(start, Now()));
  stage(3);
  start = Now();
  SqlStatement words =
      db_.Prepare("select IDw,KWord,NN,SYN from Words where KWord>=?1 and KWord<?2 order by KWord");
  SqlStatement update = db_.Prepare("update Words set SYN=nullif(?1,0) where IDw=?2");
  for (const std::string& prefix : prefixes) RegroupPrefix(prefix, Codepage(), words, update);
  words.Finalize();
  update.Finalize();
  SetTextSetting(kMakeSynKey, DurationText(start, Now()));
  stage(4);
  db_.Execute("DELETE FROM temp.changed_words");
  transaction.Commit();
  tracked_files_above_ = tracked_words_above_ = -1;
}

bool TIndex::FullMaintenanceDue() {
  const double last = DayCountOfText(GetTextSetting(kFullMaintenanceKey, ""));
  const double now = Now();
  // A minute of slack: the stored time is rounded to the second.
  return !IsKnownDayCount(last) || last > now + 1.0 / (24 * 60) || now - last >= 1.0;
}

}  // namespace vexa
