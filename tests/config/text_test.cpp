/*
 * Tests the text helpers: size and duration texts, field splitting with quotes, MD5 and hex
 * output, URL encoding, escaping of control characters, and a key lookup in a vector.
 */
#include "config/text.h"

#include <gtest/gtest.h>

#include "config/codepage.h"
#include "config/day_count.h"
#include "scoped_locale.h"

namespace vexa {
namespace {

// Below 1024 bytes the number is shown as is. Kb and Mb are whole numbers cut toward zero, so
// 1048575 gives 1023 Kb and -1024 keeps its sign. From 1 Gb one decimal is shown, 1610612736
// giving 1.5.
TEST(SizeText, UnitsTruncateTowardZero) {
  const struct {
    std::int64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0"},
      {-1, "-1"},
      {1023, "1023"},
      {1024, "1 Kb"},
      {-1024, "-1 Kb"},
      {1048575, "1023 Kb"},
      {5242880, "5 Mb"},
      {1073741823, "1023 Mb"},
      {1073741824, "1.0 Gb"},
      {1610612736, "1.5 Gb"},
      {2147483648LL, "2.0 Gb"},
  };
  for (const auto& c : cases) EXPECT_EQ(SizeText(c.bytes), c.text) << c.bytes;
}

TEST(SizeText, UsesTheLocaleDecimalSeparator) {
  test::ScopedLocale german(LC_NUMERIC, "de_DE.UTF-8");
  if (!german.Active()) GTEST_SKIP() << "no German locale on this machine";
  EXPECT_EQ(SizeText(1610612736), "1,5 Gb");
}

TEST(DurationText, MinutesUntilAnHourThenHours) {
  // Starting at 23:00 makes the longer spans cross midnight.
  const double start = DayCount(2024, 3, 1, 23, 0, 0);
  const struct {
    double seconds;
    const char* text;
  } cases[] = {
      {0, "00:00"},       {59, "00:59"},      {61, "01:01"},         {59.9, "00:59"},
      {3600, "01:00:00"}, {3661, "01:01:01"}, {360000, "100:00:00"},
  };
  // Under an hour the text is mm:ss and from an hour it is hh:mm:ss, with hours not capped at 99.
  // Part seconds are cut, and the order of the two times does not matter.
  for (const auto& c : cases) {
    const double end = start + c.seconds / 86400.0;
    EXPECT_EQ(DurationText(start, end), c.text) << c.seconds;
    EXPECT_EQ(DurationText(end, start), c.text) << "swapped " << c.seconds;
  }
}

// n counts from 1, and runs of delimiters count as one, with leading ones skipped. An n of 0 or
// beyond the last field gives an empty text. A quoted field keeps its quotes, and a backslash is
// an ordinary character.
TEST(NthField, DelimiterRunsAndQuotes) {
  const struct {
    const char* text;
    char delimiter;
    int n;
    const char* field;
  } cases[] = {
      {"a,,b", ',', 1, "a"},
      {"a,,b", ',', 2, "b"},
      {"a,,b", ',', 3, ""},
      {",,a", ',', 1, "a"},
      {"a b", ' ', 0, ""},
      {"", ' ', 1, ""},
      {"x \"a b\" y", ' ', 2, "\"a b\""},
      {"x \"a b\" y", ' ', 3, "y"},
      {"C:\\Docs /docs", ' ', 2, "/docs"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NthField(c.text, c.delimiter, c.n), c.field) << c.text << " #" << c.n;
}

// Unlike NthField, this drops the quotes around a field. Blank text gives no fields, and an
// unmatched quote begins a field that runs to the end of the text, quote included.
TEST(SplitFields, RemovesEnclosingQuotes) {
  using List = std::vector<std::string>;
  EXPECT_EQ(SplitFields("x \"a b\" y", ' '), (List{"x", "a b", "y"}));
  EXPECT_EQ(SplitFields("*.doc  \"my file*.txt\" *.rtf", ' '),
            (List{"*.doc", "my file*.txt", "*.rtf"}));
  EXPECT_EQ(SplitFields("", ' '), List{});
  EXPECT_EQ(SplitFields("   ", ' '), List{});
  // A lone quote is a one-character field and is kept.
  EXPECT_EQ(SplitFields("a \" b", ' '), (List{"a", "\" b"}));
}

TEST(MD5OfText, PublishedDigests) {
  EXPECT_EQ(HexOfBytes(MD5OfText("")), "D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(HexOfBytes(MD5OfText("abc")), "900150983CD24FB0D6963F7D28E17F72");
  // Bytes as held, embedded zero included.
  EXPECT_EQ(HexOfBytes(MD5OfText(std::string_view("a\0b", 3))),
            HexOfBytes(MD5OfText(std::string("a\0b", 3))));
  // The embedded zero byte is hashed, not taken as the end of the text.
  EXPECT_NE(MD5OfText(std::string_view("a\0b", 3)), MD5OfText("a"));
}

TEST(HexOfBytes, ConvertsAtMostAThousandBytes) {
  const std::vector<unsigned char> bytes(1001, 0xAB);
  // Of 1001 bytes only the first 1000 are converted, two uppercase digits each, leading zeros
  // kept.
  const std::string hex = HexOfBytes(bytes);
  EXPECT_EQ(hex.size(), 2000u);
  EXPECT_EQ(hex.substr(0, 4), "ABAB");
  const unsigned char mixed[] = {0x00, 0x0F, 0xF0};
  EXPECT_EQ(HexOfBytes(mixed), "000FF0");
}

TEST(UrlEncode, KeepsMarksEscapesTheRest) {
  // The text is first put in code page 1252 so each letter is one byte; such bytes are escaped as
  // %XX and a space becomes +.
  EXPECT_EQ(UrlEncode(CodePage::Get(1252).FromUtf8("Grüße & co")), "Gr%FC%DFe+&+co");
  EXPECT_EQ(UrlEncode("$-_@.&+!*\"'(),;/#?:"), "$-_@.&+!*\"'(),;/#?:");
  EXPECT_EQ(UrlEncode("aZ09"), "aZ09");
  // The length 7 keeps the final zero byte, which is escaped like % and =.
  EXPECT_EQ(UrlEncode(std::string("%=<>\t\x7f\0", 7)), "%25%3D%3C%3E%09%7F%00");
}

TEST(VisibleControls, EscapesControlCharactersOnly) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"/docs/plain ünïcode\\name.txt", "/docs/plain ünïcode\\name.txt"},
      {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
      {"\a\b\v\f", "\\a\\b\\v\\f"},
      {"\x1b[31mred\x7f", "\\x1B[31mred\\x7F"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"c1\xC2\x9B"
       "2J \xC2\xA0nbsp",
       "c1\\u009B2J \xC2\xA0nbsp"},
      {"cut\xC2", "cut\xC2"},
  };
  for (const auto& c : cases) EXPECT_EQ(VisibleControls(c.text), c.shown) << c.shown;
}

TEST(FindKeyIndex, FirstMatchInListOrder) {
  struct Word {
    std::int32_t id;
  };
  const std::vector<Word> words{{7}, {3}, {7}};
  // Gives the position of the first element whose member equals the key, or -1.
  EXPECT_EQ(FindKeyIndex(7, words, &Word::id), 0);
  EXPECT_EQ(FindKeyIndex(3, words, &Word::id), 1);
  EXPECT_EQ(FindKeyIndex(4, words, &Word::id), -1);
  EXPECT_EQ(FindKeyIndex(4, std::vector<Word>{}, &Word::id), -1);
}

}  // namespace
}  // namespace vexa
