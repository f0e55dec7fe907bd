// The query language: cutting a typed query into terms (words, phrases, prefixes, each
// optional, required or excluded) and file filters (folder, extension, dates).
//
//   word            the word and its synonyms; any word may match
//   "two words"     a phrase: the tokens at consecutive positions
//   +term  -term    required / excluded (a word, a phrase or a prefix)
//   pre*            the stored words beginning with "PRE" (2 characters at least)
//   dir:PATH  dir:"PATH"  ext:pdf  after:YYYY-MM-DD  before:YYYY-MM-DD
//
// A dir: path is resolved by its text: "~" and a relative path stand below `home`, and
// ".", ".." and doubled "/" are taken out.
//
// Words and phrases are cut with the document tokenizer, so the tokens are what documents
// store ("os.path" gives OS and PATH). A malformed operator (an unbalanced quote, a lone
// "+", "-" or "*", an unknown "name:", a bad date) is no error: it is read as ordinary
// text and listed in ParsedQuery::ignored as typed.
//
// Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexa {

class CodePage;

struct QueryTerm {
  enum class Kind { kWord, kPhrase, kPrefix };
  enum class Role { kOptional, kRequired, kExcluded };
  Kind kind = Kind::kWord;
  Role role = Role::kOptional;
  // Tokens in the code page, upper case: one for a word, one or more for a phrase, the
  // beginning of the words for a prefix.
  std::vector<std::string> tokens;
  std::string typed;  // UTF-8, the part of the query it comes from
};

struct QueryFilters {
  std::vector<std::string> folders;     // UTF-8, absolute, normalised, no trailing "/"; any
                                        // of them
  std::vector<std::string> extensions;  // lower-case ASCII letters kept, no dot; any of them
  std::optional<double> after;          // day count of the local midnight: DT >= after
  std::optional<double> before;         // DT < before

  bool Any() const { return !folders.empty() || !extensions.empty() || after || before; }
};

struct ParsedQuery {
  std::vector<QueryTerm> terms;
  QueryFilters filters;
  std::vector<std::string> ignored;  // malformed operators, UTF-8 as typed
};

// Parses `query` (UTF-8). Tokens are cut in `codepage`; `home` (absolute) is the folder
// of "~" and of relative dir: paths, which are malformed without it. With `all_words`, every term
// typed without "+" or "-" is required.
ParsedQuery ParseQuery(std::string_view query, const CodePage& codepage, std::string_view home,
                       bool all_words);

// The day count (days since 1899-12-30) of a date written YYYY-MM-DD, or nothing when the
// text is not such a date of the calendar (years 1900 to 9999).
std::optional<double> DayCountOfDate(std::string_view text);

}  // namespace vexa
