// TIndex: adding documents to the index and taking file names out of it.
#include <string>

#include "config/codepage.h"
#include "config/paths.h"
#include "index/positions_blob.h"
#include "index/tindex.h"
#include "intake/tokenizer.h"

namespace vexa {

// The limits the tokenizer keeps are the ones the positions blob can hold.
static_assert(TokList::kMaxPositions == kMaxBlobPositions);
// Both asserts fail the build rather than a run if the tokenizer's limits drift from what the
// positions blob can encode.
static_assert(TokList::kMaxTokens < kWidePositions, "the word count shares its 16 bits");

namespace {

// A byte test only: any byte at 0x80 or above, as a code-page character has, sends the keyword
// through conversion.
bool IsAscii(std::string_view text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

}  // namespace

// Prepares and stores on the calling thread with the index's own code page and compressor; a
// document prepared elsewhere can go straight to StoreDocument.
void TIndex::AddDocument(std::string_view name, std::int32_t size, std::string_view text,
                         double date) {
  PreparedDocument document = PrepareDocument(name, text, Codepage(), compressor_);
  StoreDocument(name, size, date, document);
}

TIndex::PreparedDocument TIndex::PrepareDocument(std::string_view name, std::string_view text,
                                                 const CodePage& codepage,
                                                 BodyCompressor& compressor) {
  PreparedDocument document;
  document.words = std::make_unique<TokList>(codepage);
  TokList& words = *document.words;
  // The file name, without folder and extension, is tokenized first, so its words are searchable
  // and take the positions ahead of the text.
  words.Cut(codepage.FromUtf8(NameWithoutExtension(FileNamePart(name))));
  const int name_tokens = words.TokenCount();
  words.Cut(text);
  words.Finish();

  // The fingerprint covers the text's tokens alone. They are the tail of `words` unless
  // the token limit cut them short; only then is the text tokenized on its own.
  if (words.TokenCount() < TokList::kMaxTokens) {
    // Two files with the same text but different names thus get the same fingerprint, which
    // StoreDuplicate relies on.
    document.fingerprint = FingerprintOf(words.JoinedTextFrom(name_tokens + 1));
  } else {
    // At the limit, the tail would lack the text's later tokens, so a token list over the text
    // alone gives a fingerprint that the name cannot shift.
    TokList content(codepage);
    content.Cut(text);
    content.Finish();
    document.fingerprint = content.Fingerprint();
  }
  // The body holds the joined tokens, the name's included, rather than the raw text; it is copied
  // into document.body so the prepared document owns its bytes.
  const std::span<const unsigned char> body = compressor.Compress(words.JoinedText());
  document.body.assign(body.begin(), body.end());
  return document;
}

// The statements every stored document runs, prepared once per connection (as an
// index object keeps its writers) instead of once per document.
struct TIndex::Writers {
  // All seven statements are prepared against db_ at construction and reused for every document
  // until ReleaseWriters drops them.
  explicit Writers(SqlDatabase& db)
      : same_text(db.Prepare("select IDf from FILES where MD5=?1")),
        insert_duplicate(db.Prepare("INSERT INTO FILES_S (IDf,Fname,Len,DT) VALUES (?1,?2,?3,?4)")),
        insert_file(db.Prepare(
            "INSERT INTO FILES (Fname,Len,DT,NW,NKW,MD5,BODY) VALUES (?1,?2,?3,?4,?5,?6,?7)")),
        find_word(db.Prepare("Select IDw from WORDS where KWord=?1")),
        insert_word(db.Prepare("INSERT INTO WORDS (KWord) VALUES (?1)")),
        insert_posting(db.Prepare("INSERT INTO DOCS (IDf,IDw,P) VALUES (?1,?2,?3)")),
        find_name(db.Prepare("select IDf,len,DT from FILES where FName=?1 union all "
                             "select IDf,len,DT from FILES_s where FName=?1")) {}

  SqlStatement same_text;
  SqlStatement insert_duplicate;
  SqlStatement insert_file;
  SqlStatement find_word;
  SqlStatement insert_word;
  SqlStatement insert_posting;
  // Serves FindDocument, binding the same ?1 for both FILES and the duplicates in FILES_S.
  SqlStatement find_name;
};

// Here, where Writers is complete.
TIndex::TIndex() = default;
TIndex::~TIndex() = default;

TIndex::Writers& TIndex::PreparedWriters() {
  // Created on the first store or look-up, so an index that only reads never prepares them.
  if (!writers_) writers_ = std::make_unique<Writers>(db_);
  return *writers_;
}

// The next PreparedWriters call prepares the statements afresh.
void TIndex::ReleaseWriters() { writers_.reset(); }

void TIndex::StoreDocument(std::string_view name, std::int32_t size, double date,
                           PreparedDocument& prepared) {
  Writers& writers = PreparedWriters();
  // Order matters: a duplicate gets only a FILES_S row and returns before any word or posting is
  // written; otherwise InsertPostings needs both the new row id and the word ids.
  if (StoreDuplicate(writers, name, size, date, prepared.fingerprint)) return;
  const std::int64_t document = InsertFileRow(writers, name, size, date, prepared);
  AssignWordIds(writers, *prepared.words);
  InsertPostings(writers, document, *prepared.words);
}

bool TIndex::StoreDuplicate(Writers& writers, std::string_view name, std::int32_t size, double date,
                            const std::string& fingerprint) {
  // The same text is stored once; further files with it are duplicates.
  SqlStatement& same = writers.same_text;
  // Bound without a copy, since the fingerprint outlives the Lookup and Reset below.
  same.BindText(1, fingerprint, SqlStatement::Bytes::kBorrowed);
  // Reset on both branches, so the statement is free for the next document.
  if (!same.Lookup()) {
    same.Reset();
    return false;
  }
  // The row that first stored this text; the duplicate row points at it, and Added still counts
  // the file.
  const std::int64_t id = same.ColumnInt(0);
  same.Reset();
  SqlStatement& insert = writers.insert_duplicate;
  insert.BindInt(1, id);
  insert.BindText(2, name, SqlStatement::Bytes::kBorrowed);
  insert.BindInt(3, size);
  insert.BindDouble(4, date);
  insert.Run();
  ++Added;
  return true;
}

std::int64_t TIndex::InsertFileRow(Writers& writers, std::string_view name, std::int32_t size,
                                   double date, const PreparedDocument& prepared) {
  const TokList& words = *prepared.words;
  SqlStatement& insert = writers.insert_file;
  insert.BindText(1, name, SqlStatement::Bytes::kBorrowed);
  insert.BindInt(2, size);
  insert.BindDouble(3, date);
  insert.BindInt(4, words.WordCount());
  insert.BindInt(5, words.KeywordCount());
  insert.BindText(6, prepared.fingerprint, SqlStatement::Bytes::kBorrowed);
  insert.BindBlob(7, {prepared.body.data(), prepared.body.size()}, SqlStatement::Bytes::kBorrowed);
  insert.Run();
  ++Added;
  // The new row's id, which every posting of the document stores as IDf.
  return db_.LastInsertRowId();
}

void TIndex::AssignWordIds(Writers& writers, TokList& words) {
  // Keywords are stored as UTF-8; most are ASCII and need no conversion. Their bytes
  // (the token list's, or `utf8` until the next keyword) outlive each step, so they are
  // bound without a copy.
  const CodePage& codepage = Codepage();
  std::string utf8;
  auto bind_keyword = [&](SqlStatement& statement, std::string_view keyword) {
    if (IsAscii(keyword)) {
      statement.BindText(1, keyword, SqlStatement::Bytes::kBorrowed);
    } else {
      utf8 = codepage.ToUtf8(keyword);
      statement.BindText(1, utf8, SqlStatement::Bytes::kBorrowed);
    }
  };
  SqlStatement& find_word = writers.find_word;
  // First pass: each keyword already in WORDS takes its id, and new ones get 0 as a marker.
  for (tokp& keyword : words.Keywords()) {
    bind_keyword(find_word, keyword.text);
    keyword.word_id = find_word.Lookup() ? static_cast<std::int32_t>(find_word.ColumnInt(0)) : 0;
    find_word.Reset();
  }
  SqlStatement& insert_word = writers.insert_word;
  // Second pass inserts only the unknown words and takes SQLite's new rowid. Example: keywords a
  // (id 7) and b (new) cost two look-ups and one insert.
  for (tokp& keyword : words.Keywords()) {
    if (keyword.word_id != 0) continue;
    bind_keyword(insert_word, keyword.text);
    insert_word.Run();
    keyword.word_id = static_cast<std::int32_t>(db_.LastInsertRowId());
  }
}

void TIndex::InsertPostings(Writers& writers, std::int64_t document, const TokList& words) {
  SqlStatement& insert = writers.insert_posting;
  PositionsBlob blob;
  for (const tokp& keyword : words.Keywords()) {
    // A keyword without a positive id gets no posting.
    if (keyword.word_id <= 0) continue;
    // Writes into the reused blob and returns the bytes used, so only that prefix is bound.
    const std::size_t length = EncodePositions(words.WordCount(), keyword.positions, blob);
    insert.BindInt(1, document);
    insert.BindInt(2, keyword.word_id);
    insert.BindBlob(3, {blob.data(), length}, SqlStatement::Bytes::kBorrowed);
    insert.Run();
  }
}

// Sets one bit per difference in size or date; changes stays 0 when the name is absent, so callers
// check found first.
TIndex::FindResult TIndex::FindDocument(std::string_view name, std::int32_t size, double date) {
  SqlStatement& find = PreparedWriters().find_name;
  find.BindText(1, name, SqlStatement::Bytes::kBorrowed);
  FindResult result;
  if (find.Lookup()) {
    result.found = true;
    result.id = find.ColumnInt(0);
    if (find.ColumnInt(1) != size) result.changes |= kSizeChanged;
    if (find.ColumnDouble(2) != date) result.changes |= kDateChanged;
  }
  find.Reset();
  return result;
}

// False only for an entry found unchanged. A changed entry is removed here, before re-extraction,
// and because RemoveDocument counted it in Deleted, that count moves to Replaced.
bool TIndex::NeedsIndexing(std::string_view name, std::int32_t size, double date) {
  const FindResult stored = FindDocument(name, size, date);
  if (!stored.found) return true;
  if (stored.changes == 0) return false;
  RemoveDocument(name);
  --Deleted;  // a changed file is replaced, not deleted
  ++Replaced;
  return true;
}

// Three cases: a duplicate name loses just its FILES_S row; a FILES owner without duplicates loses
// its postings and row; an owner with duplicates hands the row to the first of them. A name in
// neither table changes no counter.
void TIndex::RemoveDocument(std::string_view name) {
  db_.Execute("delete from FILES_S where fname=:f", {{":f", name}});
  // Changes() counts the rows the delete just removed, so a positive count means the name was a
  // duplicate.
  if (db_.Changes() > 0) {
    ++Deleted;
    return;
  }
  SqlTable files = db_.Query("select IDf from FILES where FName=:f", {{":f", name}});
  if (files.Eof()) return;
  ++Deleted;
  const std::string id = std::to_string(files.Int(0));
  SqlTable duplicates = db_.Query("select Fname,Len,DT from FILES_S where IDF=" + id);
  if (duplicates.Eof()) {
    // Postings first, then the file row they point at.
    db_.Execute("delete from DOCS where idf=" + id);
    db_.Execute("delete from FILES where idf=" + id);
    return;
  }
  // The first duplicate takes the document over: same content, so BODY and the postings
  // stay.
  const std::string heir = duplicates.Text(0);
  db_.Execute("update FILES set FName=:fname,Len=:len,DT=:dt where idf=:idf",
              {{":fname", heir},
               {":len", duplicates.Int(1)},
               {":dt", duplicates.Double(2)},
               {":idf", files.Int(0)}});
  // The heir's own FILES_S row goes, since its name now lives in FILES.
  db_.Execute("delete from FILES_S where Fname=:fname", {{":fname", heir}});
}

}  // namespace vexa
