/*
 * Wraps the SQLite C API in move-only owners that turn every failed call into a DatabaseError. Its
 * message comes from DatabaseErrorText and carries the code and message SQLite recorded on the
 * connection. SqlDatabase opens the connection and prepares SqlStatement objects, which hold that
 * connection's handle to report errors. Query steps a statement to the end and copies each column
 * into an SqlTable by its storage type. Begin, Commit and Rollback keep in_transaction_ in step
 * with SQLite, so that closing, destruction and SqlTransaction roll back only what is still open.
 */
#include "index/sqlite_db.h"

#include <sqlite3.h>

#include <charconv>
#include <cstdio>
#include <utility>

namespace vexa {

namespace {

// The index into this array is the primary result code, so the order must follow SQLite's codes 0
// through 26; ResultCodeText relies on that.
constexpr const char* kCodeTexts[] = {
    "Successful result",
    "SQL error or missing database",
    "An internal logic error in SQLite",
    "Access permission denied",
    "Callback routine requested an abort",
    "The database file is locked",
    "A table in the database is locked",
    "A malloc() failed",
    "Attempt to write a readonly database",
    "Operation terminated by sqlite3_interrupt()",
    "Some kind of disk I/O error occurred",
    "The database disk image is malformed",
    "(Internal Only) Table or record not found",
    "Insertion failed because database is full",
    "Unable to open the database file",
    "Database lock protocol error",
    "Database is empty",
    "The database schema changed",
    "Too much data for one row of a table",
    "Abort due to contraint violation",
    "Data type mismatch",
    "Library used incorrectly",
    "Uses OS features not supported on host",
    "Authorization denied",
    "Auxiliary database format error",
    "2nd parameter to sqlite3_bind out of range",
    "File opened that is not a database file",
};

// The database error for the connection's last recorded failure.
[[noreturn]] void RaiseLastError(sqlite3* db, std::string_view operation, std::string_view sql) {
  // Without a connection the code is 0, so DatabaseErrorText yields the operation text alone.
  const int code = db ? sqlite3_errcode(db) : 0;
  throw DatabaseError(DatabaseErrorText(operation, code, sql, db ? sqlite3_errmsg(db) : ""), code);
}

}  // namespace

// SQLITE_ROW (100) and SQLITE_DONE (101) lie past the table and get their own texts; any other
// code, such as 1000, falls through to the unknown text.
std::string ResultCodeText(int code) {
  if (code >= 0 && code < static_cast<int>(std::size(kCodeTexts))) return kCodeTexts[code];
  if (code == SQLITE_ROW) return "sqlite3_step() has another row ready";
  if (code == SQLITE_DONE) return "sqlite3_step() has finished executing";
  return "Unknown SQLite Error Code \"" + std::to_string(code) + "\"";
}

std::string DatabaseErrorText(std::string_view operation, int code, std::string_view sql,
                              std::string_view sqlite_message) {
  std::string text(operation);
  if (code == 0) return text;
  // The parts are separated by carriage returns: operation "Could not retrieve data" with code 5
  // gives "Could not retrieve data.\rError [5]: The database file is locked.\r\"<sql>\": <sqlite
  // message>".
  text += ".\rError [" + std::to_string(code) + "]: " + ResultCodeText(code) + ".\r\"";
  text += sql;
  text += "\": ";
  text += sqlite_message;
  return text;
}

// ---------------------------------------------------------------------------------------
// SqlStatement

SqlStatement::SqlStatement(SqlStatement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      stmt_(std::exchange(other.stmt_, nullptr)),
      sql_(std::move(other.sql_)) {}

// The statement this object already holds is finalized before it takes over the other one;
// sqlite3_finalize on a null pointer does nothing. The self check keeps a self-move from
// finalizing the statement it is about to keep.
SqlStatement& SqlStatement::operator=(SqlStatement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(stmt_);
    db_ = std::exchange(other.db_, nullptr);
    stmt_ = std::exchange(other.stmt_, nullptr);
    sql_ = std::move(other.sql_);
  }
  return *this;
}

// Any finalize error is dropped here; call Finalize first to have it reported.
SqlStatement::~SqlStatement() { sqlite3_finalize(stmt_); }

sqlite3_stmt* SqlStatement::Checked() const {
  if (!stmt_) throw DatabaseError("SQL statement is not prepared");
  return stmt_;
}

// On failure the message takes the connection's last error, which is the one the bind call just
// recorded.
void SqlStatement::CheckBind(int rc, const char* what) {
  if (rc != SQLITE_OK) RaiseLastError(db_, what, sql_);
}

void SqlStatement::BindInt(int index, std::int64_t value) {
  CheckBind(sqlite3_bind_int64(Checked(), index, value),
            "Could not bind integer to prepared SQL statement");
}

void SqlStatement::BindDouble(int index, double value) {
  CheckBind(sqlite3_bind_double(Checked(), index, value),
            "Could not bind DateTime to prepared SQL statement");
}

namespace {

// SQLITE_STATIC makes SQLite use the caller's pointer as it is, while SQLITE_TRANSIENT makes it
// copy the bytes before the bind returns.
sqlite3_destructor_type Keeping(SqlStatement::Bytes bytes) {
  return bytes == SqlStatement::Bytes::kBorrowed ? SQLITE_STATIC : SQLITE_TRANSIENT;
}

}  // namespace

void SqlStatement::BindText(int index, std::string_view value, Bytes bytes) {
  // A null pointer would bind NULL; an empty text must stay an empty text.
  const char* data = value.data() ? value.data() : "";
  CheckBind(sqlite3_bind_text64(Checked(), index, data, value.size(), Keeping(bytes), SQLITE_UTF8),
            "Could not bind string to prepared SQL statement");
}

void SqlStatement::BindBlob(int index, SqlBlob value, Bytes bytes) {
  // As with text, a null pointer would bind NULL, so an empty blob is pointed at a zero-length
  // literal.
  const void* data = value.data ? value.data : "";
  CheckBind(sqlite3_bind_blob64(Checked(), index, data, value.size, Keeping(bytes)),
            "Could not bind blob to prepared SQL statement");
}

void SqlStatement::Bind(SqlParams params) {
  for (const SqlParam& param : params) {
    // An unknown name gives index 0; binding at 0 fails with SQLITE_RANGE, so CheckBind throws.
    // Texts are bound with the default copy, so the list's views need not outlive this call.
    const int index = sqlite3_bind_parameter_index(Checked(), param.name);
    std::visit(
        [&](const auto& value) {
          using T = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<T, std::int64_t>) {
            BindInt(index, value);
          } else if constexpr (std::is_same_v<T, double>) {
            BindDouble(index, value);
          } else if constexpr (std::is_same_v<T, std::string_view>) {
            BindText(index, value);
          } else {
            BindBlob(index, value);
          }
        },
        param.value);
  }
}

// No reset and no throw happen here; the caller decides, usually through Fail.
SqlStatement::StepResult SqlStatement::Step() noexcept {
  if (!stmt_) return StepResult::kError;
  switch (sqlite3_step(stmt_)) {
    case SQLITE_ROW:
      return StepResult::kRow;
    case SQLITE_DONE:
      return StepResult::kDone;
    default:
      return StepResult::kError;
  }
}

void SqlStatement::Fail(std::string_view operation) {
  // The reset happens first, so that after the caller catches, the statement can be bound and
  // stepped again.
  sqlite3_reset(Checked());
  RaiseLastError(db_, operation, sql_);
}

bool SqlStatement::NextRow() {
  const int rc = sqlite3_step(Checked());
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // A busy database is reported with the prepare text and every other failure with the retrieve
  // text, as the header states.
  Fail(rc == SQLITE_BUSY ? "Could not prepare SQL statement" : "Could not retrieve data");
}

void SqlStatement::Run() {
  if (Step() != StepResult::kDone) Fail("Error executing prepared SQL statement");
  // A reset keeps the bindings, so a caller can rebind just the parameters that change before the
  // next Run.
  sqlite3_reset(stmt_);
}

// The statement is left on its row so that the columns can be read; until the caller calls Reset,
// the next Lookup would step on to the following row.
bool SqlStatement::Lookup() {
  switch (Step()) {
    case StepResult::kRow:
      return true;
    case StepResult::kDone:
      return false;
    default:
      Fail("Error executing prepared SQL statement");
  }
}

void SqlStatement::Reset() { sqlite3_reset(Checked()); }

bool SqlStatement::IsNull(int column) const {
  return sqlite3_column_type(Checked(), column) == SQLITE_NULL;
}

std::int64_t SqlStatement::ColumnInt(int column) const {
  return sqlite3_column_int64(Checked(), column);
}

double SqlStatement::ColumnDouble(int column) const {
  return sqlite3_column_double(Checked(), column);
}

std::string_view SqlStatement::ColumnText(int column) const {
  // sqlite3_column_text is called before sqlite3_column_bytes so that the byte count matches the
  // text form. A NULL column gives a null pointer and therefore an empty view.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(Checked(), column));
  return text ? std::string_view(text, sqlite3_column_bytes(stmt_, column)) : std::string_view();
}

std::span<const unsigned char> SqlStatement::ColumnBlob(int column) const {
  const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(Checked(), column));
  // A zero-length blob also comes back as a null pointer, so the size is taken only when there is
  // data.
  return {data, data ? static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)) : 0};
}

void SqlStatement::Finalize() {
  // stmt_ is cleared before the check, so the destructor cannot finalize the handle again after
  // this throws.
  const int rc = sqlite3_finalize(std::exchange(stmt_, nullptr));
  if (rc != SQLITE_OK) RaiseLastError(db_, "Could not release prepared SQL statement", sql_);
}

// ---------------------------------------------------------------------------------------
// SqlTable

const SqlTable::Value& SqlTable::Field(int column) const {
  if (Eof()) throw DatabaseError("Table is at End of File");
  // The column is checked by at(), which throws std::out_of_range rather than DatabaseError.
  return rows_[row_].at(static_cast<std::size_t>(column));
}

bool SqlTable::IsNull(int column) const {
  return std::holds_alternative<std::monostate>(Field(column));
}

std::int64_t SqlTable::Int(int column) const {
  const Value& value = Field(column);
  if (const auto* i = std::get_if<std::int64_t>(&value)) return *i;
  // The value is truncated toward zero: 2.9 reads as 2 and -2.9 as -2.
  if (const auto* d = std::get_if<double>(&value)) return static_cast<std::int64_t>(*d);
  if (std::holds_alternative<std::monostate>(value)) return 0;
  throw DatabaseError("Not an integer or numeric field");
}

double SqlTable::Double(int column) const {
  const Value& value = Field(column);
  if (const auto* d = std::get_if<double>(&value)) return *d;
  if (const auto* i = std::get_if<std::int64_t>(&value)) return static_cast<double>(*i);
  if (std::holds_alternative<std::monostate>(value)) return 0;
  throw DatabaseError("Not an integer or numeric field");
}

std::string SqlTable::Text(int column) const {
  const Value& value = Field(column);
  if (const auto* s = std::get_if<std::string>(&value)) return *s;
  if (const auto* i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&value)) {
    char buffer[32];
    // to_chars writes the shortest text that reads back to the same double, for example "0.5".
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, *d).ptr;
    return std::string(buffer, end);
  }
  if (const auto* b = std::get_if<std::vector<unsigned char>>(&value)) {
    return std::string(b->begin(), b->end());
  }
  return {};
}

std::span<const unsigned char> SqlTable::Blob(int column) const {
  const Value& value = Field(column);
  // The span views the table's own storage and stays valid only while the table lives.
  if (const auto* b = std::get_if<std::vector<unsigned char>>(&value)) return *b;
  if (const auto* s = std::get_if<std::string>(&value)) {
    return {reinterpret_cast<const unsigned char*>(s->data()), s->size()};
  }
  return {};
}

// ---------------------------------------------------------------------------------------
// SqlDatabase

SqlDatabase::SqlDatabase(SqlDatabase&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      in_transaction_(std::exchange(other.in_transaction_, false)) {}

SqlDatabase& SqlDatabase::operator=(SqlDatabase&& other) noexcept {
  if (this != &other) {
    // The current connection is closed first, rolling back its open transaction, before the other
    // one is taken over.
    CloseQuietly();
    db_ = std::exchange(other.db_, nullptr);
    in_transaction_ = std::exchange(other.in_transaction_, false);
  }
  return *this;
}

SqlDatabase::~SqlDatabase() { CloseQuietly(); }

SqlDatabase SqlDatabase::Open(const std::string& path, OpenMode mode) {
  // Memory statistics cost a global mutex on every SQLite allocation and nothing here
  // reads them. Only possible before SQLite initializes; if it already has, this is a no-op.
  static const int no_memory_statistics = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  (void)no_memory_statistics;
  sqlite3* db = nullptr;
  // NOMUTEX gives the connection no mutex of its own, which matches the rule of one thread at a
  // time. READWRITE falls back to read only where the file cannot be written.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX |
                    (mode == OpenMode::kCreate ? SQLITE_OPEN_CREATE : 0);
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  // sqlite3_open_v2 leaves the handle null only when it could not allocate one; otherwise a failed
  // open still returns a handle that carries the error message.
  if (!db) throw DatabaseError("Failed to open database \"" + path + "\" : unknown error");
  if (rc != SQLITE_OK) {
    std::string message = "Failed to open database \"" + path + "\" : " + sqlite3_errmsg(db);
    // The message is copied before the close, because the close frees the text sqlite3_errmsg
    // points to.
    sqlite3_close(db);
    throw DatabaseError(message, rc);
  }
  return SqlDatabase(db);
}

void SqlDatabase::CloseQuietly() noexcept {
  if (!db_) return;
  if (in_transaction_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  // sqlite3_close_v2 postpones the close until the last statement is finalized, so statements that
  // are still alive cannot make this fail.
  sqlite3_close_v2(std::exchange(db_, nullptr));
  in_transaction_ = false;
}

void SqlDatabase::Close() {
  if (!db_) return;
  if (in_transaction_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  in_transaction_ = false;
  // Unlike close_v2, sqlite3_close refuses with SQLITE_BUSY while statements are unfinalized,
  // which is why the connection should be declared before its statements.
  const int rc = sqlite3_close(db_);
  if (rc != SQLITE_OK) {
    char text[32];
    std::snprintf(text, sizeof text, "close error %x", rc);
    throw DatabaseError(text, rc);
  }
  db_ = nullptr;
}

sqlite3* SqlDatabase::Checked() const {
  if (!db_) throw DatabaseError("Database is not open");
  return db_;
}

SqlStatement SqlDatabase::Prepare(std::string_view sql, SqlParams params) {
  sqlite3_stmt* stmt = nullptr;
  // The length is passed, so the text needs no terminating null.
  if (sqlite3_prepare_v2(Checked(), sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) !=
      SQLITE_OK) {
    RaiseLastError(db_, "Error executing SQL", sql);
  }
  // Empty text, or text holding only comments, prepares successfully but yields a null statement.
  if (!stmt) RaiseLastError(db_, "Could not prepare SQL statement", sql);
  // The SQL is copied into the statement, so the caller's view may end once this returns.
  SqlStatement statement(db_, stmt, sql);
  statement.Bind(params);
  return statement;
}

void SqlDatabase::Execute(std::string_view sql, SqlParams params) {
  SqlStatement statement = Prepare(sql, params);
  // On failure, Fail resets and throws, and the statement's destructor then finalizes it.
  if (statement.Step() != SqlStatement::StepResult::kDone) {
    statement.Fail("Error executing SQL statement");
  }
  // An explicit Finalize reports a release error that the destructor would drop.
  statement.Finalize();
}

SqlTable SqlDatabase::Query(std::string_view sql, SqlParams params) {
  SqlStatement statement = Prepare(sql, params);
  sqlite3_stmt* stmt = statement.stmt_;
  SqlTable table;
  table.columns_ = sqlite3_column_count(stmt);
  while (statement.NextRow()) {
    // The row starts with columns_ empty values, so NULL columns, handled by the default branch,
    // stay monostate.
    std::vector<SqlTable::Value>& row = table.rows_.emplace_back(table.columns_);
    for (int c = 0; c < table.columns_; ++c) {
      switch (sqlite3_column_type(stmt, c)) {
        case SQLITE_INTEGER:
          row[c] = std::int64_t{sqlite3_column_int64(stmt, c)};
          break;
        case SQLITE_FLOAT:
          row[c] = sqlite3_column_double(stmt, c);
          break;
        case SQLITE_TEXT:
          row[c] = std::string(statement.ColumnText(c));
          break;
        case SQLITE_BLOB: {
          const auto blob = statement.ColumnBlob(c);
          row[c] = std::vector<unsigned char>(blob.begin(), blob.end());
          break;
        }
        default:
          break;
      }
    }
  }
  statement.Finalize();
  return table;
}

void SqlDatabase::Begin() {
  if (in_transaction_) throw DatabaseError("Transaction already open");
  Execute("BEGIN TRANSACTION");
  // The flag is set only after BEGIN succeeds; a failed BEGIN leaves it false.
  in_transaction_ = true;
}

void SqlDatabase::Commit() { EndTransaction("COMMIT"); }

void SqlDatabase::Rollback() { EndTransaction("ROLLBACK"); }

void SqlDatabase::EndTransaction(std::string_view sql) {
  try {
    Execute(sql);
  } catch (const DatabaseError&) {
    // A COMMIT that meets a lock leaves the transaction open; some failures end it (SQLite
    // rolls back after a full disk, and there is nothing to roll back after an interrupt).
    in_transaction_ = sqlite3_get_autocommit(Checked()) == 0;
    throw;
  }
  in_transaction_ = false;
}

SqlTransaction::~SqlTransaction() {
  // After a Commit or Rollback that succeeded the flag is false, so destruction does nothing.
  if (!db_.InTransaction()) return;
  try {
    db_.Rollback();
  } catch (...) {
    // Nothing to undo any more, or nothing that can be undone here: closing the
    // connection rolls back what SQLite still holds.
  }
}

void SqlTransaction::Commit() { db_.Commit(); }

void SqlTransaction::CommitAndBegin() {
  // If the commit throws, no new transaction is begun. If the commit succeeds and Begin throws,
  // the destructor finds nothing open.
  db_.Commit();
  db_.Begin();
}

void SqlTransaction::Rollback() { db_.Rollback(); }

void SqlDatabase::SetBusyTimeout(int milliseconds) {
  // SQLite turns the busy handler off for a value of 0 or below.
  sqlite3_busy_timeout(Checked(), milliseconds);
}

std::int64_t SqlDatabase::LastInsertRowId() const { return sqlite3_last_insert_rowid(Checked()); }

int SqlDatabase::Changes() const { return sqlite3_changes(Checked()); }

}  // namespace vexa
