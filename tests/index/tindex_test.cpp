/*
 * Tests TIndex through the IndexTest fixture, whose Rows joins result rows with ';' and fields
 * with '|'. It covers schema creation, reopening and recreation, and settings kept as text in SCB.
 * It also covers document counting, code-page recording, and the repair of files left by an
 * interrupted run. The last cases check that foreign files are refused untouched and that readers
 * never create a file yet notice when it is replaced.
 */
#include "index/tindex.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "config/codepage.h"
#include "index_fixture.h"

namespace vexa {
namespace {

using test::IndexTest;

TEST_F(IndexTest, OpeningAMissingFileCreatesTheSchema) {
  // A new index has six indexes, five tables and two views, and SCB holds only the code page taken
  // from the configuration.
  EXPECT_EQ(Rows("select type, name from sqlite_master where name not like 'sqlite%' "
                 "order by type, name"),
            "index|FILES_FName;index|FILES_H;index|FILES_S_Fname;index|FILES_S_IDf;"
            "index|SCB_PAR;index|WORDS_K;"
            "table|DOCS;table|FILES;table|FILES_S;table|SCB;table|WORDS;view|V;view|V2");
  EXPECT_EQ(Rows("pragma page_size"), "4096");
  EXPECT_EQ(Rows("select PAR, VAL from SCB"), "Code_page|1252");
  EXPECT_TRUE(index_.IsEmpty());
  EXPECT_TRUE(index_.ObjectExists("FILES_H"));
  // ObjectExists matches names in sqlite_master, so an index name that is not in the list is
  // reported absent.
  EXPECT_FALSE(index_.ObjectExists("DOCS_K"));
}

TEST_F(IndexTest, ReopenKeepsTheFileAndRecreateEmptiesIt) {
  index_.AddDocument("/d/a.txt", 1, "some words", 45000);
  index_.SetTextSetting("Flags", "x");
  // Open(false) keeps the content and settings, while Open(true) leaves only the Code_page row.
  index_.Open(false);
  EXPECT_EQ(index_.DocumentCount(), 1);
  EXPECT_EQ(index_.GetTextSetting("Flags", ""), "x");
  index_.Open(true);
  EXPECT_EQ(index_.DocumentCount(), 0);
  EXPECT_EQ(Rows("select PAR, VAL from SCB"), "Code_page|1252");
}

TEST_F(IndexTest, SettingsRoundTrip) {
  index_.SetTextSetting("Indexing_finished", "soon");
  index_.SetTextSetting("Indexing_finished", "Grüße 11:00");
  index_.SetTextSetting("Index_broken", "");
  index_.SetIntSetting("Added_files", 12);
  index_.SetTextSetting("Prepare_sort", "*");
  index_.SetIntSetting("Prepare_sort", -3);
  // Writing a setting again updates its row in place: Indexing_finished keeps the first ID and
  // Prepare_sort keeps one row. Every VAL is stored as text, including -3.
  EXPECT_EQ(Rows("select PAR, VAL, typeof(VAL) from SCB where PAR<>'Code_page' order by ID"),
            "Indexing_finished|Grüße 11:00|text;Index_broken||text;Added_files|12|text;"
            "Prepare_sort|-3|text");
  EXPECT_EQ(index_.GetTextSetting("Indexing_finished", "none"), "Grüße 11:00");
  EXPECT_EQ(index_.GetTextSetting("Index_broken", "none"), "");
  EXPECT_EQ(index_.GetTextSetting("Missing", "none"), "none");
  EXPECT_EQ(index_.GetIntSetting("Added_files", 0), 12);
  EXPECT_EQ(index_.GetIntSetting("Prepare_sort", 0), -3);
  EXPECT_EQ(index_.GetIntSetting("Missing", 7), 7);
}

TEST_F(IndexTest, IntegerSettingOfAnotherTextFails) {
  // These are an empty value, letters, trailing non-digits and a number too large to be accepted.
  // Each must throw invalid_argument quoting the value, and ADD_FAILURE names any value that did
  // not throw.
  for (const char* value : {"", "abc", "12x", "99999999999"}) {
    index_.SetTextSetting("Vacuum", value);
    try {
      index_.GetIntSetting("Vacuum", 0);
      ADD_FAILURE() << value;
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(error.what(), "'" + std::string(value) + "' is not a valid integer value");
    }
  }
}

TEST_F(IndexTest, DocumentCountIncludesDuplicates) {
  index_.AddDocument("/d/a.txt", 1, "same text", 45000);
  index_.AddDocument("/d/b.txt", 1, "same text", 45000);
  index_.AddDocument("/d/c.txt", 1, "same text", 45000);
  // Identical text is stored once in FILES, yet DocumentCount counts all three documents.
  EXPECT_EQ(Rows("select count(*) from FILES"), "1");
  EXPECT_EQ(index_.DocumentCount(), 3);
  EXPECT_FALSE(index_.IsEmpty());
}

TEST_F(IndexTest, DestroyingWithAnOpenTransactionRollsBack) {
  {
    // A second TIndex on the same file adds a document inside an open transaction. Leaving the
    // block destroys it, and index_ must then still be empty.
    TIndex writer;
    writer.FileName = index_.FileName;
    writer.Open(false);
    writer.Database().Begin();
    writer.AddDocument("/d/a.txt", 1, "lost words", 45000);
  }
  EXPECT_TRUE(index_.IsEmpty());
}

TEST_F(IndexTest, NewIndexRecordsTheConfiguredCodePageAndKeepsIt) {
  // The configured code page is used only when the index is created, and it is recorded in SCB.
  Config().WriteInteger("Codepage", 1251);
  index_.Open(true);
  EXPECT_EQ(index_.GetIntSetting("Code_page", 0), 1251);
  EXPECT_EQ(index_.Codepage().Number(), 1251);

  // Text arrives in the index's code page; keywords are stored as UTF-8.
  index_.AddDocument("/d/ёлка.txt", 1, CodePage::Get(1251).FromUtf8("ёж и мир"), 45000);
  // Keywords are upper-cased UTF-8 with ё folded to Е. They include a word from the file name, and
  // the single letter и yields none.
  EXPECT_EQ(Rows("select KWord from WORDS order by IDw"), "ЕЖ;ЕЛКА;МИР");

  // A code page the system cannot convert is refused before the index is touched.
  Config().WriteInteger("Codepage", 932);
  // Open(true) throws for 932. The later Open(false), run under a configured 1252, still reads
  // 1251 and the one document, so the failed call changed nothing.
  EXPECT_THROW(index_.Open(true), std::runtime_error);
  Config().WriteInteger("Codepage", 1252);
  index_.Open(false);
  EXPECT_EQ(index_.Codepage().Number(), 1251);
  EXPECT_EQ(index_.DocumentCount(), 1);

  // An index that recorded no code page is read as 1252.
  index_.Database().Execute("delete from SCB where PAR='Code_page'");
  index_.Open(false);
  EXPECT_EQ(index_.Codepage().Number(), 1252);
}

// The schema as sqlite_master lists it, statements included: a repaired file must read
// exactly like a new one (a renamed table is named in quotes, as after every rebuild of
// the postings).
std::string SchemaOf(const std::string& file) {
  // OpenForSearch is used so that listing the schema cannot create or repair anything.
  TIndex index;
  index.FileName = file;
  index.OpenForSearch();
  SqlTable rows = index.Database().Query(
      "select type, name, sql from sqlite_master where name not like 'sqlite%' order by name");
  std::string out;
  for (; !rows.Eof(); rows.Next())
    out += rows.Text(0) + " " + rows.Text(1) + ": " + rows.Text(2) + "\n";
  // Each quoted "DOCS" (6 characters) is replaced, so a table reached by rename compares equal to
  // a freshly created one.
  for (std::size_t at; (at = out.find("\"DOCS\"")) != std::string::npos;)
    out.replace(at, 6, "DOCS");
  return out;
}

TEST_F(IndexTest, OpeningForTheIndexerRepairsWhatAnInterruptionLeft) {
  const std::string fresh = SchemaOf(index_.FileName);
  const std::string file = (home_ / "damaged.db").string();
  struct Case {
    const char* name;
    std::vector<const char*> setup;  // run on a new file before Open(false)
    const char* docs;                // DOCS rows afterwards
  };
  // The first case repairs a zero-byte file into a full schema. The second keeps SCB and FILES and
  // adds the rest, and the third turns the two rows left in t into DOCS rows.
  const Case cases[] = {
      {"empty file", {}, "0"},
      {"schema creation cut short",
       {"CREATE TABLE SCB (ID INTEGER PRIMARY KEY AUTOINCREMENT, PAR text, VAL text)",
        "CREATE TABLE FILES (IDf INTEGER PRIMARY KEY AUTOINCREMENT, FName text, Len integer, "
        "DT DateTime, NW integer, NKW integer, MD5 text, BODY blob)"},
       "0"},
      {"postings rebuild cut between drop and rename",
       {"CREATE TABLE SCB (ID INTEGER PRIMARY KEY AUTOINCREMENT, PAR text, VAL text)",
        "create table t (IDf integer, IDw integer, P blob)", "insert into t values (1, 2, x'0100')",
        "insert into t values (1, 3, x'0100')"},
       "2"},
  };
  for (const Case& c : cases) {
    // Each case starts from a zero-byte file, and the setup connection closes at the end of its
    // block before TIndex opens the file.
    std::filesystem::remove(file);
    test::WriteFile(file, "");
    {
      SqlDatabase db = SqlDatabase::Open(file);
      for (const char* sql : c.setup) db.Execute(sql);
    }
    TIndex index;
    index.FileName = file;
    index.Open(false);
    EXPECT_EQ(SchemaOf(file), fresh) << c.name;
    EXPECT_EQ(index.Database().Query("select count(*) from DOCS").Text(0), c.docs) << c.name;
    // None of the damaged files recorded a code page, so each repaired index reads 1252.
    EXPECT_EQ(index.Codepage().Number(), 1252) << c.name;
  }
}

TEST_F(IndexTest, FilesOfOtherKindsAreNeverOpenedOrDeleted) {
  const std::string file = (home_ / "notes.db").string();
  test::WriteFile(file, "my own notes, not an index");
  TIndex index;
  index.FileName = file;
  // Both the reopen and the recreate path refuse the file with the same message naming it.
  for (const bool recreate : {false, true}) {
    try {
      index.Open(recreate);
      ADD_FAILURE() << recreate;
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(error.what(),
                "The file \"" + file + "\" is not an index file; it was left as it is");
    }
  }
  EXPECT_EQ(test::ReadFile(file), "my own notes, not an index");
  // The search path fails in SQLite itself with a DatabaseError rather than the index's own
  // message, and the file is still unchanged.
  EXPECT_THROW(index.OpenForSearch(), DatabaseError);
  EXPECT_EQ(test::ReadFile(file), "my own notes, not an index");
}

TEST_F(IndexTest, ReadersNeverCreateOrAlterTheFileAndNoticeItsReplacement) {
  index_.AddDocument("/d/a.txt", 1, "old words", 45000);
  const std::string file = (home_ / "later.db").string();
  TIndex reader;
  reader.FileName = file;

  // Missing, then empty: an empty index answers, and the file stays as it is.
  reader.OpenForSearch();
  EXPECT_TRUE(reader.IsEmpty());
  reader.Search("old", 1);
  EXPECT_EQ(reader.RecordCount, 0);
  EXPECT_FALSE(std::filesystem::exists(file));
  test::WriteFile(file, "");
  // Creating the file counts as a replacement, and reopening reads it as empty without writing to
  // it.
  EXPECT_TRUE(reader.FileReplaced());
  reader.OpenForSearch();
  EXPECT_TRUE(reader.IsEmpty());
  EXPECT_EQ(std::filesystem::file_size(file), 0u);

  // An index renamed into place is noticed; the one open before stays readable.
  std::filesystem::copy_file(index_.FileName, file + ".new");
  std::filesystem::rename(file + ".new", file);
  EXPECT_TRUE(reader.FileReplaced());
  reader.OpenForSearch();
  EXPECT_FALSE(reader.FileReplaced());
  EXPECT_EQ(reader.DocumentCount(), 1);
  std::filesystem::remove(file);
  EXPECT_TRUE(reader.FileReplaced());
  EXPECT_EQ(reader.DocumentCount(), 1);

  // A folder that does not exist is a wrong path, not an index to come.
  reader.FileName = (home_ / "no such folder/x.db").string();
  try {
    reader.OpenForSearch();
    ADD_FAILURE();
  } catch (const DatabaseError& error) {
    EXPECT_EQ(std::string(error.what()),
              "Failed to open database \"" + reader.FileName + "\" : unable to open database file");
  }
}

}  // namespace
}  // namespace vexa
