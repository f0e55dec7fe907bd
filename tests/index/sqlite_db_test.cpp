/*
 * Tests the SQLite wrapper. It checks the text of its errors, the lock refusal from a second
 * connection, transaction tracking, the scoped transaction, field conversion in query results, and
 * the mapping of result codes to text. Each fixture test starts from a file in a temporary home
 * holding table T with one row.
 */
#include "index/sqlite_db.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "support/temp_home.h"

namespace vexa {
namespace {

// The message of the DatabaseError that `action` throws ("" when it throws none).
std::string ErrorOf(const std::function<void()>& action) {
  // Only DatabaseError is caught, so any other exception still reaches the test and fails it.
  try {
    action();
  } catch (const DatabaseError& error) {
    return error.what();
  }
  // A completed action yields "", which makes a mismatch show as an empty actual message.
  return "";
}

class SqlDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = SqlDatabase::Open(path_);
    db_.Execute("create table T (A integer primary key, B text)");
    db_.Execute("insert into T values (1, 'one')");
  }
  // Opens a second, independent connection to the same file, for holding a lock or reading after
  // db_ is replaced.
  SqlDatabase Reopen() { return SqlDatabase::Open(path_); }
  int Rows() { return static_cast<int>(db_.Query("select count(*) from T").Int(0)); }

  test::TempHome home_;
  // Members initialize in declaration order, so home_ exists before the path inside it is built.
  std::string path_ = (home_ / "t.db").string();
  SqlDatabase db_;
};

TEST_F(SqlDatabaseTest, FailuresCarryTheOperationCodeSqlAndSqliteMessage) {
  // Messages are the operation, then "Error [code]: code text", then the quoted SQL and SQLite's
  // own message, joined by \r. Execute and Query fail the same way when preparing fails.
  const std::string prepare_failure =
      "Error executing SQL.\rError [1]: SQL error or missing database.\r"
      "\"select * from NOPE\": no such table: NOPE";
  EXPECT_EQ(ErrorOf([&] { db_.Execute("select * from NOPE"); }), prepare_failure);
  EXPECT_EQ(ErrorOf([&] { db_.Query("select * from NOPE"); }), prepare_failure);

  // This statement prepares but fails when stepped, so the operation text differs from the prepare
  // failure above.
  EXPECT_EQ(ErrorOf([&] { db_.Execute("insert into T values (1, 'again')"); }),
            "Error executing SQL statement.\rError [19]: Abort due to contraint violation.\r"
            "\"insert into T values (1, 'again')\": UNIQUE constraint failed: T.A");

  SqlStatement repeated = db_.Prepare("insert into T values (?1, ?2)");
  repeated.BindInt(1, 1);
  repeated.BindText(2, "x");
  EXPECT_EQ(ErrorOf([&] { repeated.Run(); }),
            "Error executing prepared SQL statement.\rError [19]: Abort due to contraint "
            "violation.\r\"insert into T values (?1, ?2)\": UNIQUE constraint failed: T.A");
  // The failed step reset the statement: it can be bound and run again.
  repeated.BindInt(1, 2);
  repeated.Run();
  EXPECT_EQ(Rows(), 2);

  // Binding the name :b, which "select :a" lacks, is reported as an out-of-range integer bind with
  // code 25.
  EXPECT_EQ(ErrorOf([&] {
              db_.Prepare("select :a").Bind({{":b", 1}});
            }),
            "Could not bind integer to prepared SQL statement.\rError [25]: 2nd parameter to "
            "sqlite3_bind out of range.\r\"select :a\": column index out of range");
  // A comment alone compiles to no statement, and the message carries no code or SQL.
  EXPECT_EQ(ErrorOf([&] { db_.Prepare("-- nothing"); }), "Could not prepare SQL statement");
  EXPECT_EQ(ErrorOf([] { SqlStatement().Run(); }), "SQL statement is not prepared");
}

TEST_F(SqlDatabaseTest, LockHeldByAnotherConnectionFailsAtOnce) {
  SqlDatabase other = Reopen();
  other.Begin();
  other.Execute("insert into T values (7, 'seven')");
  // The other connection holds a write transaction after its insert, so db_'s insert throws with
  // code 5.
  EXPECT_EQ(ErrorOf([&] { db_.Execute("insert into T values (8, 'eight')"); }),
            "Error executing SQL statement.\rError [5]: The database file is locked.\r"
            "\"insert into T values (8, 'eight')\": database is locked");
}

TEST_F(SqlDatabaseTest, TransactionsAreTrackedAndRolledBackOnDestruction) {
  db_.Begin();
  // The wrapper tracks the open transaction itself and refuses a nested Begin with no SQLite code.
  EXPECT_EQ(ErrorOf([&] { db_.Begin(); }), "Transaction already open");
  db_.Execute("insert into T values (2, 'two')");
  db_.Rollback();
  EXPECT_EQ(Rows(), 1);

  db_.Begin();
  db_.Execute("insert into T values (3, 'three')");
  // After the reopen, the count is still 1, so row 3 was not kept.
  db_ = SqlDatabase();  // destroys the connection with the transaction open
  db_ = Reopen();
  EXPECT_EQ(Rows(), 1);
  EXPECT_FALSE(db_.InTransaction());
}

TEST_F(SqlDatabaseTest, ScopedTransactionRollsBackUnlessCommitted) {
  try {
    SqlTransaction transaction(db_);
    db_.Execute("insert into T values (2, 'two')");
    // Row 2 is committed here, and the throw rolls back only row 3, so the count is 1 + 1 = 2.
    transaction.CommitAndBegin();  // a batch boundary keeps what came before it
    db_.Execute("insert into T values (3, 'three')");
    throw std::runtime_error("a failure in the middle of a batch");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(db_.InTransaction());
  EXPECT_EQ(Rows(), 2);

  {
    SqlTransaction transaction(db_);
    db_.Execute("insert into T values (4, 'four')");
    transaction.Commit();
  }
  EXPECT_EQ(Rows(), 3);

  // A transaction SQLite already ended (ROLLBACK run by hand) is not an error on the way out.
  {
    SqlTransaction transaction(db_);
    // This ends the transaction behind the wrapper's back. The destructor must not throw, and
    // InTransaction must read false afterwards.
    sqlite3_exec(db_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
  EXPECT_FALSE(db_.InTransaction());
}

TEST_F(SqlDatabaseTest, TableFieldsConvertOrRefuse) {
  // Named parameters bind from a list, and "" binds as empty text.
  db_.Execute("insert into T values (:a, :b)", {{":a", 2}, {":b", ""}});
  SqlTable table = db_.Query("select A, B, null, 2.5 from T order by A");
  ASSERT_EQ(table.RowCount(), 2);
  EXPECT_EQ(table.Int(0), 1);
  EXPECT_EQ(table.Text(0), "1");
  // NULL reads as 0 and as "", while the real 2.5 reads as 2 through Int and as "2.5" through
  // Text.
  EXPECT_EQ(table.Int(2), 0);
  EXPECT_EQ(table.Text(2), "");
  EXPECT_EQ(table.Int(3), 2);
  EXPECT_EQ(table.Text(3), "2.5");
  // The text 'one' is refused by Int rather than read as 0.
  EXPECT_EQ(ErrorOf([&] { table.Int(1); }), "Not an integer or numeric field");
  table.Next();
  EXPECT_FALSE(table.IsNull(1));  // an empty text binds as '' and not as NULL
  table.Next();
  EXPECT_TRUE(table.Eof());
  EXPECT_EQ(ErrorOf([&] { table.Text(0); }), "Table is at End of File");
}

TEST(DatabaseOpen, UnopenableFileNamesTheFileAndTheReason) {
  test::TempHome home;
  // The directories do not exist, so SQLite cannot create the file, and the message quotes the
  // path.
  const std::string path = (home / "missing/dir/x.db").string();
  EXPECT_EQ(ErrorOf([&] { SqlDatabase::Open(path); }),
            "Failed to open database \"" + path + "\" : unable to open database file");
}

TEST(ResultCodeText, KnownAndUnknownCodes) {
  EXPECT_EQ(ResultCodeText(0), "Successful result");
  EXPECT_EQ(ResultCodeText(26), "File opened that is not a database file");
  EXPECT_EQ(ResultCodeText(101), "sqlite3_step() has finished executing");
  // A code with no entry in the table gives the unknown text with the number in quotes.
  EXPECT_EQ(ResultCodeText(27), "Unknown SQLite Error Code \"27\"");
}

}  // namespace
}  // namespace vexa
