#include "index/query_parser.h"

#include <algorithm>
#include <cctype>

#include "config/codepage.h"
#include "intake/tokenizer.h"

namespace vexa {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Queries are short; a term of more tokens than this keeps its first ones.
constexpr int kMaxTermTokens = 256;

// The tokens a document holding `bytes` (code page) would store for it, in text order.
std::vector<std::string> CodePageTokens(std::string_view bytes, const CodePage& codepage) {
  std::vector<std::string> tokens;
  TokList list(codepage, kMaxTermTokens);
  list.Cut(bytes);
  list.Finish();
  const std::string& joined = list.JoinedText();
  for (std::size_t start = 0; start < joined.size();) {
    const std::size_t blank = std::min(joined.find(' ', start), joined.size());
    tokens.push_back(joined.substr(start, blank - start));
    start = blank + 1;
  }
  return tokens;
}

std::vector<std::string> Tokens(std::string_view utf8, const CodePage& codepage) {
  return CodePageTokens(codepage.FromUtf8(utf8), codepage);
}

// The tokens of a stem typed before "*", the last one the prefix: nothing unless the stem
// ends in a token of 2 characters or more. Documents drop a token of one repeated letter
// ("AA"), yet words begin with one; cut with a letter the stem lacks appended, such a
// token is kept, and the letter is taken off again.
std::optional<std::vector<std::string>> PrefixTokens(std::string_view stem,
                                                     const CodePage& codepage) {
  const std::string bytes = codepage.FromUtf8(stem);
  std::string folded = bytes;
  FoldLikeDocuments(codepage, folded);
  const auto cut = [&](const std::string& text,
                       char mark) -> std::optional<std::vector<std::string>> {
    std::vector<std::string> tokens = CodePageTokens(text, codepage);
    if (mark != 0) {
      if (tokens.empty() || tokens.back().back() != mark) return std::nullopt;
      tokens.back().pop_back();
    }
    if (tokens.empty() || tokens.back().size() < 2 || !folded.ends_with(tokens.back()))
      return std::nullopt;
    return tokens;
  };
  if (std::optional<std::vector<std::string>> tokens = cut(bytes, 0)) return tokens;
  for (char mark = 'A'; mark <= 'Z'; ++mark) {
    if (folded.find(mark) == std::string::npos) return cut(bytes + mark, mark);
  }
  return std::nullopt;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool AllAsciiLetters(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
}

class Parser {
 public:
  Parser(std::string_view query, const CodePage& codepage, std::string_view home)
      : q_(query), codepage_(codepage), home_(home) {}

  ParsedQuery Run() {
    while (true) {
      while (i_ < q_.size() && IsBlank(q_[i_])) ++i_;
      if (i_ >= q_.size()) break;
      Item();
    }
    return std::move(out_);
  }

 private:
  void Item() {
    const std::size_t start = i_;
    QueryTerm::Role role = QueryTerm::Role::kOptional;
    if (q_[i_] == '+' || q_[i_] == '-') {
      if (i_ + 1 >= q_.size() || IsBlank(q_[i_ + 1])) {
        Ignore(q_.substr(i_, 1));
        ++i_;
        return;
      }
      role = q_[i_] == '+' ? QueryTerm::Role::kRequired : QueryTerm::Role::kExcluded;
      ++i_;
    }
    if (q_[i_] == '"') {
      const std::size_t close = q_.find('"', i_ + 1);
      if (close == std::string_view::npos) {
        Ignore("\"");  // the rest is read as words
        ++i_;
        if (i_ >= q_.size() || IsBlank(q_[i_])) return;
      } else {
        AddTerm(QueryTerm::Kind::kPhrase, role,
                Tokens(q_.substr(i_ + 1, close - i_ - 1), codepage_),
                q_.substr(start, close + 1 - start));
        i_ = close + 1;
        return;
      }
    }
    std::size_t end = i_;
    while (end < q_.size() && !IsBlank(q_[end]) && q_[end] != '"') ++end;
    const std::string_view raw = q_.substr(i_, end - i_);
    i_ = end;
    const std::size_t colon = raw.find(':');
    if (colon != std::string_view::npos && AllAsciiLetters(raw.substr(0, colon))) {
      if (role == QueryTerm::Role::kOptional &&
          Filter(Lower(raw.substr(0, colon)), raw.substr(colon + 1)))
        return;
      Ignore(q_.substr(start, i_ - start));
    }
    Word(role, raw, q_.substr(start, i_ - start));
  }

  // Applies a filter; false when it is unknown or its value is not valid.
  bool Filter(const std::string& name, std::string_view value) {
    if (name == "dir") {
      if (value.empty() && i_ < q_.size() && q_[i_] == '"') {
        const std::size_t close = q_.find('"', i_ + 1);
        if (close == std::string_view::npos) return false;
        value = q_.substr(i_ + 1, close - i_ - 1);
        i_ = close + 1;
      }
      std::optional<std::string> folder = Folder(value);
      if (!folder) return false;
      out_.filters.folders.push_back(std::move(*folder));
      return true;
    }
    if (name == "ext") {
      if (!value.empty() && value[0] == '.') value.remove_prefix(1);
      if (value.empty()) return false;
      out_.filters.extensions.push_back(Lower(value));
      return true;
    }
    if (name == "after" || name == "before") {
      const std::optional<double> day = DayCountOfDate(value);
      if (!day) return false;
      std::optional<double>& bound = name == "after" ? out_.filters.after : out_.filters.before;
      // Several bounds of one kind: all of them hold.
      bound = !bound ? *day : name == "after" ? std::max(*bound, *day) : std::min(*bound, *day);
      return true;
    }
    return false;
  }

  // The folder a dir: value names: "~" and a relative path stand below the home folder;
  // "//", "." and ".." are resolved by the text alone (a link is not followed), the
  // trailing "/" dropped ("" for the root). Nothing for "~name" or without a home folder.
  std::optional<std::string> Folder(std::string_view typed) const {
    if (typed.empty()) return std::nullopt;
    std::string path;
    if (typed[0] != '/') {
      if (typed[0] == '~') {
        if (typed.size() > 1 && typed[1] != '/') return std::nullopt;
        typed.remove_prefix(1);
      }
      if (home_.empty() || home_[0] != '/') return std::nullopt;
      path = std::string(home_) + "/";
    }
    path += typed;
    std::vector<std::string_view> names;
    for (std::size_t start = 0; start < path.size();) {
      const std::size_t slash = std::min(path.find('/', start), path.size());
      const std::string_view name = std::string_view(path).substr(start, slash - start);
      if (name == "..") {
        if (!names.empty()) names.pop_back();
      } else if (!name.empty() && name != ".") {
        names.push_back(name);
      }
      start = slash + 1;
    }
    std::string folder;
    for (const std::string_view name : names) (folder += '/') += name;
    return folder;
  }

  // A word as typed (`raw`, without its sign): its tokens, or a prefix when it ends in "*".
  void Word(QueryTerm::Role role, std::string_view raw, std::string_view typed) {
    if (!raw.empty() && raw.back() == '*') {
      std::string_view stem = raw;
      while (!stem.empty() && stem.back() == '*') stem.remove_suffix(1);
      if (std::optional<std::vector<std::string>> tokens = PrefixTokens(stem, codepage_)) {
        std::string prefix = std::move(tokens->back());
        tokens->pop_back();
        for (std::string& t : *tokens) AddTerm(QueryTerm::Kind::kWord, role, {std::move(t)}, typed);
        AddTerm(QueryTerm::Kind::kPrefix, role, {std::move(prefix)}, typed);
        return;
      }
      Ignore(typed);
      raw = stem;
    }
    for (std::string& t : Tokens(raw, codepage_))
      AddTerm(QueryTerm::Kind::kWord, role, {std::move(t)}, typed);
  }

  void AddTerm(QueryTerm::Kind kind, QueryTerm::Role role, std::vector<std::string> tokens,
               std::string_view typed) {
    if (tokens.empty()) return;
    out_.terms.push_back({kind, role, std::move(tokens), std::string(typed)});
  }

  void Ignore(std::string_view typed) { out_.ignored.emplace_back(typed); }

  std::string_view q_;
  std::size_t i_ = 0;
  const CodePage& codepage_;
  std::string_view home_;
  ParsedQuery out_;
};

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
long DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  const long doy = (153L * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace

ParsedQuery ParseQuery(std::string_view query, const CodePage& codepage, std::string_view home,
                       bool all_words) {
  ParsedQuery parsed = Parser(query, codepage, home).Run();
  if (all_words) {
    for (QueryTerm& t : parsed.terms) {
      if (t.role == QueryTerm::Role::kOptional) t.role = QueryTerm::Role::kRequired;
    }
  }
  return parsed;
}

std::optional<double> DayCountOfDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int parts[3] = {0, 0, 0};
  const std::size_t starts[3] = {0, 5, 8}, lengths[3] = {4, 2, 2};
  for (int p = 0; p < 3; ++p) {
    for (std::size_t k = starts[p]; k < starts[p] + lengths[p]; ++k) {
      if (text[k] < '0' || text[k] > '9') return std::nullopt;
      parts[p] = parts[p] * 10 + (text[k] - '0');
    }
  }
  const auto [y, m, d] = parts;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (y < 1900 || m < 1 || m > 12 || d < 1 || d > kDays[m - 1] + (m == 2 && leap))
    return std::nullopt;
  constexpr long kDay1970 = 25569;  // 1970-01-01 as a day count
  return static_cast<double>(DaysFromCivil(y, m, d) + kDay1970);
}

}  // namespace vexa
