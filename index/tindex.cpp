// TIndex: the index file, its schema and its settings.
#include "index/tindex.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <stdexcept>

#include "config/codepage.h"
#include "config/folders.h"
#include "index/settings_keys.h"

namespace vexa {

namespace {

constexpr const char* kSchema[] = {
    "PRAGMA page_size=4096",
    "DROP table if exists FILES",
    "DROP table if exists FILES_S",
    "DROP table if exists WORDS",
    "DROP table if exists DOCS",
    "DROP table if exists SCB",
    "CREATE TABLE SCB (ID INTEGER PRIMARY KEY AUTOINCREMENT, PAR text, VAL text)",
    "CREATE INDEX SCB_PAR on SCB(PAR)",
    "CREATE TABLE FILES (IDf INTEGER PRIMARY KEY AUTOINCREMENT, FName text, Len integer, "
    "DT DateTime, NW integer, NKW integer, MD5 text, BODY blob)",
    "CREATE INDEX FILES_FName on FILES (FName)",
    "CREATE INDEX FILES_H on FILES (MD5)",
    "CREATE TABLE FILES_S (IDf integer, FName text, Len integer, DT DateTime)",
    "CREATE INDEX FILES_S_IDf on FILES_S (IDf)",
    "CREATE INDEX FILES_S_Fname on FILES_S (FName)",
    "CREATE TABLE WORDS (IDw INTEGER PRIMARY KEY AUTOINCREMENT, NN integer, SYN integer, "
    "KWord text)",
    "CREATE INDEX WORDS_K on WORDS (KWord)",
    "CREATE TABLE DOCS (IDf integer, IDw integer, P blob)",
    "CREATE VIEW if not exists V as select a.FName, b.Kword, c.* from DOCS c, Words b, Files a "
    "where c.IDf=a.IDf and c.IDw=b.IDw",
    "CREATE VIEW if not exists V2 as select a.IDf, a.IDw, a.p, b.FName from DOCS a, Files b "
    "where a.IDf=b.IDf",
};

// The objects of the schema with statements that create each one alone, for repairing a
// file that lacks some of them. SQLite stores these statements without "if not exists",
// so a repaired schema reads exactly like a created one.
struct SchemaObject {
  const char* name;
  const char* create;
};
constexpr SchemaObject kSchemaObjects[] = {
    {"SCB",
     "CREATE TABLE if not exists SCB (ID INTEGER PRIMARY KEY AUTOINCREMENT, PAR text, "
     "VAL text)"},
    {"SCB_PAR", "CREATE INDEX if not exists SCB_PAR on SCB(PAR)"},
    {"FILES",
     "CREATE TABLE if not exists FILES (IDf INTEGER PRIMARY KEY AUTOINCREMENT, FName "
     "text, Len integer, DT DateTime, NW integer, NKW integer, MD5 text, BODY blob)"},
    {"FILES_FName", "CREATE INDEX if not exists FILES_FName on FILES (FName)"},
    {"FILES_H", "CREATE INDEX if not exists FILES_H on FILES (MD5)"},
    {"FILES_S",
     "CREATE TABLE if not exists FILES_S (IDf integer, FName text, Len integer, DT "
     "DateTime)"},
    {"FILES_S_IDf", "CREATE INDEX if not exists FILES_S_IDf on FILES_S (IDf)"},
    {"FILES_S_Fname", "CREATE INDEX if not exists FILES_S_Fname on FILES_S (FName)"},
    {"WORDS",
     "CREATE TABLE if not exists WORDS (IDw INTEGER PRIMARY KEY AUTOINCREMENT, NN "
     "integer, SYN integer, KWord text)"},
    {"WORDS_K", "CREATE INDEX if not exists WORDS_K on WORDS (KWord)"},
    {"DOCS", "CREATE TABLE if not exists DOCS (IDf integer, IDw integer, P blob)"},
    {"V", kSchema[17]},
    {"V2", kSchema[18]},
};

static_assert(std::size(kSchema) == 19, "the views are the last two statements");

constexpr char kSqliteHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                    'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};

std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

std::int32_t ParseInt(const std::string& text) {
  std::int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) {
    throw std::invalid_argument("'" + text + "' is not a valid integer value");
  }
  return value;
}

}  // namespace

bool TIndex::FileIdentity::operator==(const FileIdentity&) const = default;

TIndex::FileIdentity TIndex::IdentityOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return {};
  return {true, st.st_dev, st.st_ino};
}

bool TIndex::IsIndexFileOrEmpty(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return true;  // missing, or unreadable: opening it reports that
  char header[sizeof kSqliteHeader] = {};
  in.read(header, sizeof header);
  if (in.gcount() == 0) return true;
  return in.gcount() == sizeof header && std::memcmp(header, kSqliteHeader, sizeof header) == 0;
}

void TIndex::Open(bool recreate) {
  const bool exists = IdentityOf(FileName).exists;
  if (exists && !IsIndexFileOrEmpty(FileName)) {
    throw std::runtime_error("The file \"" + FileName +
                             "\" is not an index file; it was left as it is");
  }
  if (!exists) recreate = true;
  // A configured code page the system cannot convert fails here, before an existing
  // index is deleted and before a new one records it.
  const int new_codepage = recreate ? CodePage::Get(NewIndexCodePage()).Number() : 0;
  if (recreate) {
    std::error_code ignored;
    std::filesystem::remove(FileName, ignored);
  }
  ReleaseWriters();
  db_.Close();
  codepage_ = nullptr;
  db_ = SqlDatabase::Open(FileName);
  // Readers hold their locks for milliseconds; the indexer waits for them rather than
  // losing a batch.
  db_.SetBusyTimeout(kWriterBusyTimeoutMs);
  db_.Execute("PRAGMA cache_size = 8000");
  if (recreate) {
    CreateSchema(new_codepage);
  } else {
    RepairSchema();
  }
  codepage_ = &CodePage::Get(GetIntSetting(kCodePageKey, CodePage::kDefault));
  identity_ = IdentityOf(FileName);
}

void TIndex::CreateSchema(int codepage) {
  // One transaction, so an interruption leaves either no schema or all of it.
  db_.Execute(kSchema[0]);  // the page size takes effect only before the first write
  SqlTransaction transaction(db_);
  for (const char* sql : std::span(kSchema).subspan(1)) db_.Execute(sql);
  SetIntSetting(kCodePageKey, codepage);
  transaction.Commit();
}

void TIndex::RepairSchema() {
  std::vector<std::string> names;
  for (SqlTable rows = db_.Query("select name from sqlite_master"); !rows.Eof(); rows.Next())
    names.push_back(UpperAscii(rows.Text(0)));
  const auto has = [&](std::string_view name) {
    return std::find(names.begin(), names.end(), UpperAscii(name)) != names.end();
  };
  if (names.empty()) {  // an empty file: a new index
    CreateSchema(CodePage::Get(NewIndexCodePage()).Number());
    return;
  }
  SqlTransaction transaction(db_);
  if (has("t") && !has("DOCS")) {
    // A postings rebuild interrupted between its drop and its rename: t holds them all.
    db_.Execute("PRAGMA legacy_alter_table=ON");
    db_.Execute("Alter table t rename to DOCS");
    db_.Execute("PRAGMA legacy_alter_table=OFF");
    names.push_back("DOCS");
  }
  const bool had_settings = has("SCB");
  for (const SchemaObject& object : kSchemaObjects) {
    if (!has(object.name)) db_.Execute(object.create);
  }
  if (!had_settings) SetIntSetting(kCodePageKey, CodePage::Get(NewIndexCodePage()).Number());
  transaction.Commit();
}

void TIndex::OpenForSearch() {
  ReleaseWriters();
  db_.Close();
  codepage_ = nullptr;
  // A rename may put another file at FileName between the look and the open: the
  // identity is taken again afterwards and the open repeated when it changed.
  for (int attempt = 0; attempt < 3; ++attempt) {
    identity_ = IdentityOf(FileName);
    if (!identity_.exists) {
      // A folder that is not there is a mistyped path rather than an index to come.
      std::error_code error;
      const std::filesystem::path folder = std::filesystem::path(FileName).parent_path();
      if (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
        throw DatabaseError(
            "Failed to open database \"" + FileName + "\" : unable to open database file",
            SQLITE_CANTOPEN);
      }
      break;
    }
    try {
      db_ = SqlDatabase::Open(FileName, SqlDatabase::OpenMode::kExisting);
    } catch (const DatabaseError&) {
      if (IdentityOf(FileName).exists) throw;
      continue;  // gone in between
    }
    // A commit in progress takes milliseconds; wait for it, but not for long.
    db_.SetBusyTimeout(kReaderBusyTimeoutMs);
    db_.Execute("PRAGMA cache_size = 8000");
    const bool complete = !db_.Query(
                                  "select count(*) from sqlite_master where type='table' and "
                                  "upper(name) in ('SCB','FILES','FILES_S','WORDS','DOCS') "
                                  "having count(*)=5")
                               .Eof();
    if (IdentityOf(FileName) != identity_) {
      db_.Close();
      continue;
    }
    if (complete) {
      codepage_ = &CodePage::Get(GetIntSetting(kCodePageKey, CodePage::kDefault));
      return;
    }
    db_.Close();
    break;
  }
  // Nothing to search yet (or a file the indexer has still to repair): an empty index in
  // memory answers, and the file is looked at again before the next search.
  identity_ = {};
  db_ = SqlDatabase::Open(":memory:");
  CreateSchema(CodePage::Get(NewIndexCodePage()).Number());
  codepage_ = &CodePage::Get(GetIntSetting(kCodePageKey, CodePage::kDefault));
}

bool TIndex::FileReplaced() const { return IdentityOf(FileName) != identity_; }

void TIndex::Close() {
  ReleaseWriters();
  db_.Close();
  codepage_ = nullptr;
  identity_ = {};
}

const CodePage& TIndex::Codepage() const {
  return codepage_ ? *codepage_ : CodePage::Get(CodePage::kDefault);
}

void TIndex::SetIntSetting(std::string_view key, std::int32_t value) {
  StoreSetting(key, {":v", value});
}

void TIndex::SetTextSetting(std::string_view key, std::string_view value) {
  StoreSetting(key, {":v", value});
}

void TIndex::StoreSetting(std::string_view key, const SqlParam& value) {
  db_.Execute("update SCB set VAL=:v where PAR=:p", {value, {":p", key}});
  if (db_.Changes() == 0)
    db_.Execute("insert into SCB (PAR,VAL) values (:p,:v)", {{":p", key}, value});
}

std::int32_t TIndex::GetIntSetting(std::string_view key, std::int32_t fallback) {
  SqlTable rows = db_.Query("select PAR,VAL from SCB where PAR=:p", {{":p", key}});
  return rows.Eof() ? fallback : ParseInt(rows.Text(1));
}

std::string TIndex::GetTextSetting(std::string_view key, std::string_view fallback) {
  SqlTable rows = db_.Query("select PAR,VAL from SCB where PAR=:p", {{":p", key}});
  return rows.Eof() ? std::string(fallback) : rows.Text(1);
}

std::int64_t TIndex::DocumentCount() {
  return db_.Query("select count(*) from FILES").Int(0) +
         db_.Query("select count(*) from FILES_S").Int(0);
}

bool TIndex::IsEmpty() { return db_.Query("select * from FILES limit 1").Eof(); }

bool TIndex::ObjectExists(std::string_view name) {
  std::string quoted;
  for (char c : name) {
    quoted += c;
    if (c == '\'') quoted += c;
  }
  return !db_.Query("select * from sqlite_master where name='" + quoted + "'").Eof();
}

}  // namespace vexa
