// TIndex: one index file (an SQLite database) and every operation on it.
//
// The file holds the settings table SCB, one FILES row per distinct document content
// (with its compressed word text BODY), FILES_S rows for further files with the same
// content, the keyword dictionary WORDS and one DOCS posting per (document, keyword).
// Open creates that schema when asked to or when the file is missing, and records the
// code page of a new index under "Code_page"; every later use of the index (tokenizing,
// BODY, upper-casing queries) uses Codepage(). Names, keywords and setting values are
// UTF-8 in the file; BODY and the tokenizer work in the index's code page.
//
// The operations are spread over several source files, one per concern: the file and its
// settings (tindex.cpp), document ingestion (ingestion.cpp), and the sections marked below
// for maintenance, the folder pass and queries. All of them share the connection db_ and
// its conventions (index/sqlite_db.h): a failing statement throws DatabaseError with the
// index files' message texts, and the ingestion operations expect the caller to hold a
// transaction open (db_.Begin / Commit).
//
// Thread-safety: none; one object belongs to one thread. Several processes may open the
// same file: the indexer (Open) waits up to a minute for readers to let go of their
// locks, readers (OpenForSearch) wait up to about two seconds for a commit in progress,
// then fail with result code 5.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "index/body_compressor.h"
#include "index/search_ranking.h"
#include "index/sqlite_db.h"
#include "intake/tokenizer.h"

namespace vexa {

class CodePage;

// Thrown by TIndex::IndexFolder when the user cancelled the run: not an error, it
// carries no message.
class RunAbort : public std::exception {
 public:
  const char* what() const noexcept override { return ""; }
};

class TIndex {
 public:
  TIndex();
  // Rolls back an open transaction and closes the connection.
  ~TIndex();
  TIndex(const TIndex&) = delete;
  TIndex& operator=(const TIndex&) = delete;

  // ---- The file and its settings (tindex.cpp) ----------------------------------------

  // Path of the index file (UTF-8).
  std::string FileName = "index.db";

  // Opens FileName for the indexer, closing (and rolling back) any connection held
  // before. With `recreate`, or when the file does not exist, the file is deleted
  // (failure ignored) and the schema created in one transaction, recording the configured
  // code page ("Codepage", default 1252) under "Code_page". An existing file is repaired:
  // an empty one gets the schema, one lacking some tables or indexes gets those, and
  // postings left in "t" by an interrupted rebuild become DOCS again. Throws
  // std::runtime_error, touching nothing, when the file exists and is not an SQLite
  // database; DatabaseError; or std::runtime_error for a recorded or configured code page
  // the system cannot convert (a configured one is checked before anything is deleted).
  // REQUIRES: InitPaths has run when a new index may be created.
  void Open(bool recreate);
  // Opens FileName for searching and reading settings, never creating, deleting or
  // altering it. A missing file, or one without the index tables, answers as an empty
  // index (held in memory) until the file is there. Throws DatabaseError: "Failed to open
  // database" when the file's folder does not exist, and the errors of a file that is not
  // a database or of a lock held for longer than the readers' wait. REQUIRES: InitPaths.
  void OpenForSearch();
  // True when FileName no longer names the file that is open: a rebuild replaced it, it
  // was deleted, or it appeared since an empty answer. Never throws.
  bool FileReplaced() const;
  // Closes the connection (rolling back an open transaction). Throws "close error %x".
  void Close();

  // Whether `path` may be opened as an index: it is missing, empty, or begins with the
  // SQLite header. Files of other kinds are never deleted or overwritten.
  static bool IsIndexFileOrEmpty(const std::string& path);

  // Stores a value under `key` (ASCII), replacing any value it held. `value` is UTF-8.
  void SetIntSetting(std::string_view key, std::int32_t value);
  void SetTextSetting(std::string_view key, std::string_view value);
  // The value under `key`, or `fallback` when the key has no row. GetIntSetting throws
  // std::invalid_argument("'%s' is not a valid integer value") when the stored text is
  // not a decimal 32-bit integer (an empty value included).
  std::int32_t GetIntSetting(std::string_view key, std::int32_t fallback);
  std::string GetTextSetting(std::string_view key, std::string_view fallback);

  // Rows of FILES plus rows of FILES_S (files indexed, duplicates included).
  std::int64_t DocumentCount();
  // True when FILES has no row.
  bool IsEmpty();
  // True when the schema holds a table, index or view of that name.
  bool ObjectExists(std::string_view name);

  // The connection, for callers that group the ingestion operations in a transaction
  // (Begin / Commit). Valid while the index is open.
  SqlDatabase& Database() { return db_; }

  // The code page the index was created with (1252 when it recorded none); valid after
  // Open, and 1252 before.
  const CodePage& Codepage() const;

  // ---- Run state shared with the indexing run ----------------------------------------

  bool Cancelled = false;                 // set by the run's window; tested by the folder pass
  int MaxScan = 0;                        // most files taken up in one run; 0 = no limit
  std::vector<std::string> IncludeMasks;  // file masks for the file tree scanner
  int Added = 0;                          // counters, cleared by the run before each profile
  int Deleted = 0;
  int Replaced = 0;
  int Scanned = 0;
  std::string Flags;  // the profile's flags, stored under "Flags"
  // The file is a rebuild that no reader has yet and that an interrupted run discards:
  // maintenance may then keep its journal in memory.
  bool Unpublished = false;
  // Called after each added document of a folder pass: name, size, date, documents
  // added so far in the pass, files listed for the folder.
  std::function<void(const std::string& name, std::int32_t size, double date, int done, int total)>
      OnProgress;
  // Called for a listed file whose text extraction failed or gave no text.
  std::function<void(const std::string& name, std::int32_t code)> OnSkip;
  std::string PurgeTime;   // duration of the last purge
  std::string PathTime;    // duration of the run's folder passes
  std::string ResortTime;  // duration of the last postings rebuild

  // ---- Search settings (used by the query section below) -----------------------------

  int PageLen = 20;  // results per page
  int SynLimit = 5;  // words looked up per query word, the word included

  // ---- Document ingestion (ingestion.cpp) --------------------------------------------
  // All four expect an open transaction and begin none.

  // Bit values of FindResult::changes.
  static constexpr int kSizeChanged = 1;
  static constexpr int kDateChanged = 2;
  struct FindResult {
    bool found = false;
    std::int64_t id = 0;  // IDf of the document the name belongs to
    int changes = 0;      // kSizeChanged | kDateChanged against the stored row
  };

  // Ingests one document: `name` the full path (UTF-8), `size` and `date` (day count) as
  // the scanner reports them, `text` the extracted text in Codepage(). A text equal to
  // a stored document's (same fingerprint) only adds a FILES_S row. Advances Added.
  // Throws DatabaseError, or std::runtime_error when compression fails.
  void AddDocument(std::string_view name, std::int32_t size, std::string_view text, double date);

  // What AddDocument makes of a document before it touches the database: its tokens
  // (name and text), the fingerprint of its text and the compressed BODY. Made on any
  // thread (PrepareDocument uses no member), stored on the index's (StoreDocument), so
  // the folder pass prepares documents beside the extraction.
  struct PreparedDocument {
    std::unique_ptr<TokList> words;
    std::string fingerprint;
    std::vector<unsigned char> body;
  };
  // `name` and `text` as for AddDocument, in `codepage`; `compressor` belongs to the
  // calling thread. Throws std::runtime_error when compression fails.
  static PreparedDocument PrepareDocument(std::string_view name, std::string_view text,
                                          const CodePage& codepage, BodyCompressor& compressor);
  // The rows of a prepared document, as AddDocument writes them. REQUIRES: `prepared`
  // was made with Codepage(). Throws DatabaseError.
  void StoreDocument(std::string_view name, std::int32_t size, double date,
                     PreparedDocument& prepared);
  // Looks the exact name up in FILES, then FILES_S.
  FindResult FindDocument(std::string_view name, std::int32_t size, double date);
  // True when the file must be ingested: unknown, or stored with another size or date
  // (the old entry is then removed and counted in Replaced, not Deleted).
  bool NeedsIndexing(std::string_view name, std::int32_t size, double date);
  // Removes one file name; a FILES row with duplicates passes to its first duplicate.
  // Advances Deleted when the name was indexed; does nothing otherwise.
  void RemoveDocument(std::string_view name);

  // ---- Index maintenance (maintain.cpp): Maintain and its steps ----------------------
  // Each step throws DatabaseError and leaves the steps before it done; a progress key
  // ("Make_syn", ...) holds "*" while its step runs and its duration afterwards.

  // Brings the index up to date for searching after a run: the postings rebuilt in word
  // order when "Prepare_sort" is 0 (then vacuumed), the posting indexes, NN of every word
  // (words without documents dropped), the unused-word clean-up when "Prepare_clrw" is 0,
  // and the synonym groups. OnStage (may be empty) receives the stages 1 to 4. Unless the
  // file is Unpublished, every step keeps the rollback journal on disk, so an interruption
  // leaves the file as it was before the step or after it. A failed vacuum does not throw: the
  // index is complete, and MaintainWarning holds the error (empty otherwise).
  void Maintain(const std::function<void(int stage)>& OnStage);
  std::string MaintainWarning;
  // Rewrites DOCS in IDw order (its indexes are dropped with it); sets ResortTime,
  // "Prepare_sort" = 1 and restarts "Added_files" and "Deleted_files" from 0.
  void RebuildPostings();
  // Creates DOCS_K and DOCS_F unless both exist.
  void CreatePostingIndexes();
  // Recounts NN of every word and deletes the words without documents.
  void CountWordDocuments();
  void DropUnusedWords();
  // Recomputes every synonym group (WORDS.SYN) from the words with documents.
  void MakeSynonyms();
  // Maintenance after a watch's pass, of what the pass touched alone. TrackChanges, called
  // before the pass changes anything, notes from then on the words whose document counts
  // may change: those of documents added (their IDf lie above every IDf stored now), of
  // postings removed (a temporary trigger of this connection) and words added.
  // MaintainChanged recounts NN of exactly those words, deletes those left without
  // documents, and recomputes the synonym groups of the two-character prefixes that hold
  // any of them (groups never span two prefixes), in one transaction. The index then ends
  // as Maintain would leave it, provided Maintain had left it so before TrackChanges
  // (posting indexes present, every NN current) and would rebuild nothing now
  // ("Prepare_sort" and "Prepare_clrw" 1); the caller decides that. It writes
  // "Make_docs_NN" and "Make_syn" ("*" before, the durations after) and no other
  // progress key. Without TrackChanges it runs Maintain.
  void TrackChanges();
  void MaintainChanged(const std::function<void(int stage)>& OnStage);
  // Whether a whole Maintain is due by the clock: none ended within the last day
  // ("Full_maintenance", written by Maintain), or the clock went back since.
  bool FullMaintenanceDue();
  // Leading bytes in common * 200 / (total length); similar from 75 on.
  static int SimilarityScore(std::string_view a, std::string_view b);
  // False when the word (code page bytes) holds punctuation, a digit or a quote mark.
  static bool SynonymCandidate(std::string_view word);

  // ---- Folder ingestion pass and purge (folder_pass.cpp, library vexa_folder_pass) ---

  // One ingestion pass over a profile folder (or file, or pattern) with IncludeMasks:
  // new and changed files are extracted and added in list order, committed every 50
  // added documents, reported through OnProgress / OnSkip; MaxScan and Scanned bound the
  // run. What the scanner met but could not list is reported through OnSkip first, with
  // the scanner's codes. A file whose extraction failed or gave no text is remembered in
  // the table SKIPPED with its size and date, and until either changes it is reported
  // with the remembered code without being read again (failures that cost nothing to
  // meet again, such as a file that cannot be opened, are not remembered). Throws
  // RunAbort when it finds Cancelled set before a file, and DatabaseError on a database
  // failure; either way the open batch is rolled back.
  // With `subfolders` false, a folder's own files are taken, not those below it.
  void IndexFolder(const std::string& folder, bool subfolders = true);
  // Whether FILES or FILES_S holds a name beginning with `folder` + "/" (SQL LIKE: ASCII
  // letters without regard to case, "_" and "%" in the folder match widely).
  bool HasDocumentsUnder(std::string_view folder);
  // Removes, in one transaction, the entries of files that no longer exist on a drive
  // that can be reached (see DriveOf), and their SKIPPED rows (which count as no
  // deletion); advances "Deleted_files"; sets PurgeTime.
  void PurgeMissing();
  // PurgeMissing for the names at or below each of `paths` (a file's full path, or a
  // folder's without a trailing "/") instead of every stored name.
  void PurgeMissingUnder(const std::vector<std::string>& paths);

  // ---- Query execution (query.cpp) -------------------------------------------------

  // Runs `query` (UTF-8, as typed; the language of index/query_parser.h) on the open
  // index and keeps page `page` (1-based, REQUIRES page >= 1) of the ranking. Every token
  // of a word or phrase found in WORDS brings up to SynLimit - 1 synonyms, a prefix its
  // 50 most frequent words; one statement scores every document holding any of them
  // (aggregates C1X and C2X, registered on the connection with this object as user data)
  // and keeps those that hold the required terms, none of the excluded ones, and a file
  // passing the filters; the page's results are read with the files that pass and their
  // excerpts. A query of filters and excluded terms only lists the documents that pass,
  // newest first, with score 0. Replaces Words, Results, RecordCount, Log and Ignored.
  // Throws DatabaseError; Words and Results then hold what was built before the failure.
  void Search(std::string_view query, int page);
  // `text` with every word equal to a KWord of Words (a-z equal to A-Z) between `before`
  // and `after`; each word of the result is preceded by one blank.
  std::string MarkWords(std::string_view text, std::string_view before,
                        std::string_view after) const;

  // Makes every term typed without "+" or "-" required (the search window's "All words").
  bool AllWords = false;

  TwSynArray Words;              // looked-up words of the last search, by IDw
  std::vector<Tsrc> Results;     // the page's results in ranking order
  int RecordCount = 0;           // documents matched by the last search, all pages
  std::vector<std::string> Log;  // diagnostic lines of the last search
  // Parts of the last query read as plain text (malformed operators), UTF-8 as typed.
  std::vector<std::string> Ignored;

 private:
  // Sections above add their private members here.

  // The folder pass: one IndexFolder call (folder_pass.cpp).
  class FolderPass;
  // The purge of the names `read` gives: it fills the list, document names first, and
  // returns how many of them are document names (the rest are remembered skips).
  void PurgeNames(const std::function<std::size_t(std::vector<std::string>& names)>& read);

  // Maintenance of a watch's pass: IDf and IDw above which rows came after TrackChanges,
  // -1 while nothing is tracked.
  std::int64_t tracked_files_above_ = -1;
  std::int64_t tracked_words_above_ = -1;

  // Query execution: the positions of the document being scored and its detail.
  struct RankingFunctions;
  void LookUpWord(const std::string& word, SqlStatement& lookup, SqlStatement& synonyms,
                  TwSynArray& into);
  // The documents holding the tokens (code page) at consecutive positions; `ids` are the
  // tokens' own word ids.
  std::vector<std::int32_t> PhraseDocuments(const std::vector<std::string>& tokens,
                                            const std::vector<std::int32_t>& ids);
  // Whether document `idf` holds the tokens side by side, given each token's positions as
  // its posting keeps them (sorted, not empty). A posting keeps a word's earliest
  // kMaxPositions positions; the stored text settles what they leave open.
  bool HoldsPhrase(std::int32_t idf, const std::vector<std::string>& tokens,
                   const std::vector<const std::vector<Tti>*>& at);
  // Whether the document being scored (positions_, document_) is listed; counts it.
  bool DocumentPasses();
  std::vector<Tti> positions_;
  ScoreWorkspace score_work_;
  Tdetail detail_;
  // Per-document conditions of the running search, when check_documents_ is set: the
  // terms each word id belongs to (bits, sorted by idw), the terms a document must hold,
  // the terms any of which lists it, and the phrases.
  struct TermIds {
    std::int32_t idw;
    std::uint64_t terms;
  };
  bool check_documents_ = false;
  std::vector<TermIds> term_ids_;
  std::uint64_t required_terms_ = 0;
  std::uint64_t listing_terms_ = 0;
  struct PhraseTerm {
    std::vector<std::string> tokens;  // code page
    std::vector<std::int32_t> ids;    // the tokens' own word ids
    bool required;
  };
  std::vector<PhraseTerm> phrases_;  // phrases that are not excluded
  std::vector<std::vector<Tti>> phrase_lists_;
  SqlStatement* phrase_body_ = nullptr;  // a running search's "select BODY" statement
  std::int32_t document_ = 0;
  int phrase_text_reads_ = 0;  // stored texts a phrase check had to read

  // Ingestion: the prepared statements of StoreDocument and FindDocument, kept while the
  // connection is open (PreparedWriters makes them on first use); released before the
  // connection closes and before maintenance rewrites the tables they name.
  struct Writers;
  Writers& PreparedWriters();
  void ReleaseWriters();
  // The steps of StoreDocument. A text already stored only gets a FILES_S row (true).
  bool StoreDuplicate(Writers& writers, std::string_view name, std::int32_t size, double date,
                      const std::string& fingerprint);
  std::int64_t InsertFileRow(Writers& writers, std::string_view name, std::int32_t size,
                             double date, const PreparedDocument& prepared);
  // Sets each keyword's word_id, adding the words WORDS lacks.
  void AssignWordIds(Writers& writers, TokList& words);
  void InsertPostings(Writers& writers, std::int64_t document, const TokList& words);

  // Writes ":v" under the key: update, else insert.
  void StoreSetting(std::string_view key, const SqlParam& value);
  // The whole schema, in one transaction, with "Code_page" = codepage.
  void CreateSchema(int codepage);
  // Creates what a file lacks of the schema (see Open).
  void RepairSchema();

  // Which file an open connection reads: device and inode, or none.
  struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const;
  };
  static FileIdentity IdentityOf(const std::string& path);
  static constexpr int kWriterBusyTimeoutMs = 60000;
  static constexpr int kReaderBusyTimeoutMs = 2000;
  FileIdentity identity_;

  SqlDatabase db_;
  std::unique_ptr<Writers> writers_;    // declared after db_: finalized before it closes
  const CodePage* codepage_ = nullptr;  // set by Open
  BodyCompressor compressor_;           // BODY, its state reused across documents
};

}  // namespace vexa
