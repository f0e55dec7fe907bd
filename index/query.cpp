// TIndex: query execution. The ranking runs inside one SQL statement over DOCS; the
// aggregates C1X and C2X registered below gather each document's positions into the
// object and score them with ScoreDocument (index/search_ranking.h).
#include <sqlite3.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <new>

#include "config/codepage.h"
#include "index/query_parser.h"
#include "index/search_ranking.h"
#include "index/tindex.h"
#include "intake/tokenizer.h"

namespace vexa {
namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsSince(Clock::time_point start) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

template <class... Args>
std::string Format(const char* format, Args... args) {
  char line[512];
  std::snprintf(line, sizeof line, format, args...);
  return line;
}

// A stored BODY (a zlib stream) inflated chunk by chunk into `text` until the stream ends
// or `more(text, before)`, called after each chunk (`before`: the size before it), says
// no. A damaged stream yields what could be inflated before the damage, so one
// bad document never fails a search.
template <class More>
void Inflate(std::span<const unsigned char> body, std::string& text, More more) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return;
  stream.next_in = const_cast<Bytef*>(body.data());
  stream.avail_in = static_cast<uInt>(body.size());
  constexpr std::size_t kChunk = 16384;
  for (int rc = Z_OK; rc == Z_OK;) {
    const std::size_t before = text.size();
    text.resize(before + kChunk);
    stream.next_out = reinterpret_cast<Bytef*>(text.data() + before);
    stream.avail_out = kChunk;
    rc = inflate(&stream, Z_NO_FLUSH);
    text.resize(before + kChunk - stream.avail_out);
    if (!more(text, before)) break;
    if (rc == Z_BUF_ERROR && stream.avail_in == 0) break;  // truncated stream
  }
  inflateEnd(&stream);
}

// The start of a stored BODY until it holds `blanks` blanks, which is all an excerpt needs.
std::string InflateWords(std::span<const unsigned char> body, std::size_t blanks) {
  std::string text;
  std::size_t found = 0;
  Inflate(body, text, [&](const std::string& t, std::size_t before) {
    found += static_cast<std::size_t>(
        std::count(t.begin() + static_cast<std::ptrdiff_t>(before), t.end(), ' '));
    return found < blanks;
  });
  return text;
}

// Whether a stored BODY holds the words of `tokens` side by side. Its words stand between
// single blanks, so that is the text " A B " in the body with a blank at each end; the
// inflation stops where it is found.
bool BodyHoldsPhrase(std::span<const unsigned char> body, const std::vector<std::string>& tokens) {
  std::string needle = " ";
  for (const std::string& t : tokens) needle += t + " ";
  const std::boyer_moore_horspool_searcher searcher(needle.begin(), needle.end());
  std::string text = " ";
  bool found = false;
  Inflate(body, text, [&](const std::string& t, std::size_t before) {
    const std::size_t from = before >= needle.size() ? before - needle.size() + 1 : 0;
    found =
        std::search(t.begin() + static_cast<std::ptrdiff_t>(from), t.end(), searcher) != t.end();
    return !found;
  });
  return found || (text + " ").ends_with(needle);
}

// Whether a stored BODY holds the words of `tokens` from one of the word positions
// `starts` (ascending) on: the text "A B" where word number `start` begins, followed by a
// blank or the end. The text is walked as it is inflated, up to where that is settled.
bool BodyHoldsPhraseAt(std::span<const unsigned char> body, const std::vector<std::string>& tokens,
                       const std::vector<long>& starts) {
  std::string phrase;
  for (const std::string& t : tokens) phrase += (phrase.empty() ? "" : " ") + t;
  std::size_t at = 0;  // offset of word number `word`
  long word = 1;
  auto next = starts.begin();  // the first start not settled
  bool found = false;
  // Settles the starts whose phrase the text holds whole (every start once it has ended).
  const auto settle = [&](const std::string& text, bool ended) {
    for (; !found && next != starts.end(); ++next) {
      while (word < *next) {
        const void* blank = std::memchr(text.data() + at, ' ', text.size() - at);
        if (blank == nullptr) {
          if (ended) next = starts.end();  // past the last word
          return;
        }
        at = static_cast<std::size_t>(static_cast<const char*>(blank) - text.data()) + 1;
        ++word;
      }
      const std::size_t end = at + phrase.size();
      if (!ended && end >= text.size()) return;  // the byte after it is still to come
      found =
          text.compare(at, phrase.size(), phrase) == 0 && (end == text.size() || text[end] == ' ');
    }
  };
  std::string text;
  Inflate(body, text, [&](const std::string& t, std::size_t) {
    settle(t, false);
    return !found && next != starts.end();
  });
  settle(text, true);
  return found;
}

}  // namespace

// The ranking aggregates. SQLite delivers the postings of one document (GROUP BY idf)
// together: every step of both functions, then C1X's final step, then C2X's (select-list
// order). The per-document state therefore lives in the TIndex given as user data.
struct TIndex::RankingFunctions {
  static TIndex& Index(sqlite3_context* context) {
    return *static_cast<TIndex*>(sqlite3_user_data(context));
  }

  // C1X(IDf, IDw, P): gathers the positions of one posting.
  static void Step(sqlite3_context* context, int, sqlite3_value** args) {
    const auto* blob = static_cast<const unsigned char*>(sqlite3_value_blob(args[2]));
    const int size = sqlite3_value_bytes(args[2]);
    Index(context).document_ = sqlite3_value_int(args[0]);
    try {
      AppendPositions({blob, blob ? static_cast<std::size_t>(size) : 0}, sqlite3_value_int(args[1]),
                      Index(context).positions_);
    } catch (const std::bad_alloc&) {
      sqlite3_result_error_nomem(context);
    }
  }

  // C1X's value: the document's score, or NULL for a document the query does not list.
  static void Final(sqlite3_context* context) {
    TIndex& index = Index(context);
    const bool listed = !index.check_documents_ || index.DocumentPasses();
    try {
      if (listed) {
        sqlite3_result_int(context, ScoreDocument(index.positions_, index.Words, index.score_work_,
                                                  index.detail_));
      } else {
        sqlite3_result_null(context);  // HAVING drops it; its detail is never read
      }
    } catch (const std::bad_alloc&) {
      sqlite3_result_error_nomem(context);
    }
    index.positions_.clear();
    if (listed) ++index.RecordCount;
  }

  static void DetailStep(sqlite3_context*, int, sqlite3_value**) {}

  // C2X's value: a copy of the detail C1X has just computed for the same document.
  static void DetailFinal(sqlite3_context* context) {
    sqlite3_result_blob(context, &Index(context).detail_, sizeof(Tdetail), SQLITE_TRANSIENT);
  }

  static void Register(TIndex& index) {
    sqlite3* db = index.db_.Handle();
    const int rc1 =
        sqlite3_create_function(db, "C1X", 3, SQLITE_UTF8, &index, nullptr, Step, Final);
    const int rc2 = sqlite3_create_function(db, "C2X", 0, SQLITE_UTF8, &index, nullptr, DetailStep,
                                            DetailFinal);
    if (rc1 != SQLITE_OK || rc2 != SQLITE_OK) {
      throw DatabaseError(
          DatabaseErrorText("Error executing SQL", sqlite3_errcode(db), "C1X", sqlite3_errmsg(db)),
          sqlite3_errcode(db));
    }
  }
};

namespace {

constexpr int kPrefixWords = 50;  // words a prefix stands for, the most frequent first
// The per-document check gives every required word or prefix a bit of its own and lets
// the optional ones share bit 0; required ones past these count as optional.
constexpr std::size_t kRequiredBits = 63;

std::string Quoted(std::string_view text) {
  char* quoted = sqlite3_mprintf("%Q", std::string(text).c_str());
  if (!quoted) throw std::bad_alloc();
  std::string out = quoted;
  sqlite3_free(quoted);
  return out;
}

std::string IdList(const std::vector<std::int32_t>& ids) {
  std::string list;
  for (std::int32_t id : ids) list += (list.empty() ? "" : ",") + std::to_string(id);
  return list;
}

// The filters in SQL: a condition on a file's name (FName) and one on its date (DT), each
// "" without such filters. Names are matched in the index of names (FILES_FName holds IDf
// and FName): a FILES row, which holds the document's text, is read only for its date.
struct FilterSql {
  std::string name, date;

  explicit FilterSql(const QueryFilters& f) {
    const auto any_of = [](const std::vector<std::string>& alternatives) {
      std::string group;
      for (const std::string& a : alternatives) group += (group.empty() ? "(" : " or ") + a;
      return group.empty() ? group : group + ")";
    };
    std::vector<std::string> folders, extensions;
    // Names below folder F are exactly those from "F/" up to, not including, "F0".
    for (const std::string& folder : f.folders) {
      folders.push_back("(FName>=" + Quoted(folder + "/") + " and FName<" + Quoted(folder + "0") +
                        ")");
    }
    // LIKE ignores the case of ASCII letters only, as lower() does.
    for (const std::string& ext : f.extensions) {
      std::string pattern = "%.";
      for (const char c : ext) {
        if (c == '%' || c == '_' || c == '\\') pattern += '\\';
        pattern += c;
      }
      extensions.push_back("FName like " + Quoted(pattern) + " escape '\\'");
    }
    name = Joined({any_of(folders), any_of(extensions)});
    date = Joined({f.after ? Format("DT>=%.17g", *f.after) : "",
                   f.before ? Format("DT<%.17g", *f.before) : ""});
  }

  bool Any() const { return !name.empty() || !date.empty(); }
  // The condition on a file row.
  std::string Row() const { return Joined({name, date}); }
  // COLUMNS of the files that pass, from FILES then FILES_S joined by COMPOUND; `dated`:
  // the columns include DT.
  std::string Files(const std::string& columns, bool dated, const std::string& compound) const {
    const bool by_name = !name.empty() && (dated || !date.empty());
    const std::string files =
        by_name ? Joined({"IDf in (select IDf from Files where " + name + ")", date}) : Row();
    return "select " + columns + " from Files where " + files + " " + compound + " select " +
           columns + " from Files_S where " + Row();
  }

 private:
  static std::string Joined(std::initializer_list<std::string> parts) {
    std::string joined;
    for (const std::string& p : parts) {
      if (!p.empty()) joined += (joined.empty() ? "" : " and ") + p;
    }
    return joined;
  }
};

}  // namespace

void TIndex::Search(std::string_view query, int page) {
  Results.clear();
  positions_.clear();
  positions_.reserve(100);  // grows to the largest document met and keeps that room
  Log.clear();
  Words.clear();
  Ignored.clear();
  RecordCount = 0;
  check_documents_ = false;
  term_ids_.clear();
  required_terms_ = listing_terms_ = 0;
  phrases_.clear();
  SqlStatement phrase_body = db_.Prepare("select BODY from Files where IDf=:idf");
  phrase_body_ = &phrase_body;  // for this search only

  const CodePage& codepage = Codepage();
  const char* home = std::getenv("HOME");
  ParsedQuery parsed = ParseQuery(query, codepage, home ? home : "", AllWords);
  Ignored = std::move(parsed.ignored);
  std::size_t required_terms = 0;
  for (QueryTerm& term : parsed.terms) {
    if (term.role != QueryTerm::Role::kRequired || term.kind == QueryTerm::Kind::kPhrase) continue;
    if (++required_terms <= kRequiredBits) continue;
    term.role = QueryTerm::Role::kOptional;
    if (Ignored.empty() || Ignored.back() != term.typed) Ignored.push_back(term.typed);
  }

  // Looking the terms up. Excluded terms take no part in the score: their ids stay apart.
  bool impossible = false;  // a required term that no document can hold
  bool positive = false;    // a term that is not excluded
  bool excluding_terms = false;
  std::vector<std::int32_t> excluded_ids, excluded_docs;
  int last_bit = 0;  // of the required words and prefixes
  phrase_text_reads_ = 0;
  {
    SqlStatement word = db_.Prepare("select IDw,Syn,NN from Words where Kword=:w");
    SqlStatement synonyms =
        db_.Prepare("select IDw,Kword,NN from Words where Syn=?1 and IDw<>?2 order by NN desc");
    SqlStatement prefix = db_.Prepare(
        "select IDw,Kword,NN from Words where Kword>=?1 and Kword<?2 order by NN desc, Kword "
        "limit " +
        std::to_string(kPrefixWords));
    TwSynArray excluded, scratch;
    for (std::size_t t = 0; t < parsed.terms.size(); ++t) {
      const QueryTerm& term = parsed.terms[t];
      const bool excluding = term.role == QueryTerm::Role::kExcluded;
      // An excluded phrase excludes by its documents, not by its words.
      scratch.clear();
      TwSynArray& into = !excluding                              ? Words
                         : term.kind == QueryTerm::Kind::kPhrase ? scratch
                                                                 : excluded;
      const std::size_t first = into.size();
      std::vector<std::int32_t> own_ids;  // a phrase's tokens' own ids
      if (term.kind == QueryTerm::Kind::kPrefix) {
        const std::string low = codepage.ToUtf8(term.tokens[0]);
        std::string high = low;
        ++high.back();  // UTF-8 never holds 0xFF, so this cannot overflow
        prefix.BindText(1, low);
        prefix.BindText(2, high);
        // One group per prefix, keyed apart from every word id.
        const auto group = -static_cast<std::int32_t>(t + 1);
        while (prefix.NextRow()) {
          std::string kword(prefix.ColumnText(1));
          const std::uint16_t weight = kword == low ? 2 : 1;
          into.push_back({static_cast<std::int32_t>(prefix.ColumnInt(0)), group, weight,
                          static_cast<std::int32_t>(prefix.ColumnInt(2)), std::move(kword)});
        }
        prefix.Reset();
      } else {
        for (const std::string& token : term.tokens) {
          const std::size_t before = into.size();
          LookUpWord(codepage.ToUtf8(token), word, synonyms, into);
          own_ids.push_back(into.size() > before ? into[before].IDw : 0);
        }
      }
      if (term.kind == QueryTerm::Kind::kPhrase) {
        const bool found = std::find(own_ids.begin(), own_ids.end(), 0) == own_ids.end();
        if (excluding) {
          if (found) {
            const std::vector<std::int32_t> docs = PhraseDocuments(term.tokens, own_ids);
            excluded_docs.insert(excluded_docs.end(), docs.begin(), docs.end());
          }
        } else {
          // Checked per document as the ranking meets it (DocumentPasses).
          const bool required = term.role == QueryTerm::Role::kRequired;
          if (found)
            phrases_.push_back({term.tokens, own_ids, required});
          else if (required)
            impossible = true;
          check_documents_ = true;
        }
      } else if (!excluding) {
        const std::uint64_t bit =
            term.role == QueryTerm::Role::kRequired ? std::uint64_t{1} << ++last_bit : 1;
        for (std::size_t i = first; i < into.size(); ++i) term_ids_.push_back({into[i].IDw, bit});
        listing_terms_ |= bit;
        if (term.role == QueryTerm::Role::kRequired) {
          required_terms_ |= bit;
          check_documents_ = true;
          if (into.size() == first) impossible = true;
        }
      }
      (excluding ? excluding_terms : positive) = true;
    }
    for (const TwSyn& w : excluded) excluded_ids.push_back(w.IDw);
  }
  std::stable_sort(Words.begin(), Words.end(),
                   [](const TwSyn& a, const TwSyn& b) { return a.IDw < b.IDw; });
  for (const TwSyn& w : Words) Log.push_back(Format("%s %d=%d", w.KWord.c_str(), w.IDw, w.Syn));
  std::sort(term_ids_.begin(), term_ids_.end(),
            [](const TermIds& a, const TermIds& b) { return a.idw < b.idw; });
  std::sort(excluded_docs.begin(), excluded_docs.end());
  excluded_docs.erase(std::unique(excluded_docs.begin(), excluded_docs.end()), excluded_docs.end());

  // The restrictions every listed document meets, on its IDf.
  const FilterSql filter(parsed.filters);
  std::string restrictions;
  if (!excluded_ids.empty()) {
    restrictions +=
        " and idf not in (select IDf from docs where IDw in (" + IdList(excluded_ids) + "))";
  }
  if (!excluded_docs.empty()) restrictions += " and idf not in (" + IdList(excluded_docs) + ")";
  // Filters and excluded terms alone select rather than rank.
  const bool listing = !positive && (filter.Any() || excluding_terms);
  const std::int64_t offset = static_cast<std::int64_t>(page - 1) * PageLen;

  RankingFunctions::Register(*this);
  struct PageRow {
    std::int32_t idf;
    std::int32_t score;
    Tdetail detail;
  };
  std::vector<PageRow> rows;
  const Clock::time_point query_start = Clock::now();
  if (listing) {
    // Every file passing the filters, its document listed once, newest file first; one
    // pass over the files gives the count and the page.
    const std::string files = filter.Any() ? filter.Files("IDf as idf,DT", true, "union all")
                                           : "select IDf as idf,DT from Files union all "
                                             "select IDf as idf,DT from Files_S";
    SqlStatement listed = db_.Prepare("select idf,max(DT) from (" + files + ") where 1" +
                                      restrictions + " group by idf");
    struct Listed {
      double dt;
      std::int32_t idf;
    };
    std::vector<Listed> all;
    while (listed.NextRow()) {
      all.push_back({listed.IsNull(1) ? -HUGE_VAL : listed.ColumnDouble(1),
                     static_cast<std::int32_t>(listed.ColumnInt(0))});
    }
    RecordCount = static_cast<int>(all.size());
    const auto first = static_cast<std::size_t>(std::min<std::int64_t>(offset, RecordCount));
    const std::size_t last = std::min(all.size(), first + static_cast<std::size_t>(PageLen));
    std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(last), all.end(),
                      [](const Listed& a, const Listed& b) {
                        return a.dt != b.dt ? a.dt > b.dt : a.idf < b.idf;
                      });
    for (std::size_t i = first; i < last; ++i) rows.push_back({all[i].idf, 0, Tdetail{}});
  } else if (!impossible) {
    std::string ids;
    for (const TwSyn& w : Words) ids += (ids.empty() ? "" : ",") + std::to_string(w.IDw);
    // "+idf": the postings stay found through the word ids (DOCS_K), not per document.
    const std::string filtered =
        filter.Any() ? " and +idf in (" + filter.Files("IDf", false, "union all") + ")" : "";
    std::string sql = "select idf,C1X(IDf,IDw,P) as XX, C2X() as RR from docs where IDw in (" +
                      ids + ")" + filtered + restrictions + " group by idf" +
                      (check_documents_ ? " having XX is not null" : "") +
                      " order by XX desc limit " + std::to_string(PageLen) +
                      (page > 1 ? " offset " + std::to_string(offset) : "");
    SqlStatement ranking = db_.Prepare(sql);
    while (ranking.NextRow()) {
      PageRow row{static_cast<std::int32_t>(ranking.ColumnInt(0)),
                  static_cast<std::int32_t>(ranking.ColumnInt(1)), Tdetail{}};
      const std::span<const unsigned char> detail = ranking.ColumnBlob(2);
      if (detail.size() == sizeof(Tdetail))
        std::memcpy(&row.detail, detail.data(), sizeof(Tdetail));
      rows.push_back(row);
    }
  }
  check_documents_ = false;
  Log.push_back(Format("Record count=%d", RecordCount));
  Log.push_back(Format("Search query time=%d", MillisecondsSince(query_start)));

  const Clock::time_point page_start = Clock::now();
  // With filters, a result lists only its files that pass them (column 5).
  const std::string pass = filter.Any() ? ",(" + filter.Row() + ")" : "";
  SqlStatement files = db_.Prepare("select IDf,Fname,BODY,Len,DT" + pass +
                                   " from Files where IDf=:idf UNION ALL "
                                   "select IDf,Fname,Null as BODY,Len,DT" +
                                   pass + " from Files_S where IDf=:idf");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    Tsrc& result = Results.emplace_back();
    result.No = static_cast<std::int32_t>(static_cast<std::int64_t>(page - 1) * PageLen + 1 +
                                          static_cast<std::int64_t>(i));
    result.IDf = rows[i].idf;
    result.Score = rows[i].score;
    result.Detail = rows[i].detail;
    files.BindInt(1, result.IDf);
    while (files.NextRow()) {
      if (pass.empty() || files.ColumnInt(5) != 0) {
        result.Files.push_back({std::string(files.ColumnText(1)),
                                static_cast<std::int32_t>(files.ColumnInt(3)),
                                files.ColumnDouble(4)});
      }
      if (!files.IsNull(2)) {
        const int p = result.Detail.p1;
        const std::string body =
            InflateWords(files.ColumnBlob(2), static_cast<std::size_t>(p) + 25);
        result.Excerpt = codepage.ToUtf8(CutExcerpt(body, p));
      }
    }
    files.Reset();
  }
  Log.push_back(Format("Reading page time=%d", MillisecondsSince(page_start)));
  phrase_body_ = nullptr;
  if (phrase_text_reads_ > 0) Log.push_back(Format("Phrase texts read=%d", phrase_text_reads_));
}

bool TIndex::DocumentPasses() {
  std::uint64_t held = 0;
  for (std::size_t i = 0; i < positions_.size();) {
    const std::int32_t idw = positions_[i].IDw;
    const auto found =
        std::lower_bound(term_ids_.begin(), term_ids_.end(), idw,
                         [](const TermIds& t, std::int32_t id) { return t.idw < id; });
    for (auto it = found; it != term_ids_.end() && it->idw == idw; ++it) held |= it->terms;
    while (i < positions_.size() && positions_[i].IDw == idw) ++i;
  }
  if ((held & required_terms_) != required_terms_) return false;
  bool listed = (held & listing_terms_) != 0;
  for (const PhraseTerm& phrase : phrases_) {
    if (listed && !phrase.required) continue;
    // The phrase's tokens' own positions in this document.
    phrase_lists_.resize(phrase.ids.size());
    std::vector<const std::vector<Tti>*> at;
    bool all = true;
    for (std::size_t i = 0; i < phrase.ids.size(); ++i) {
      std::vector<Tti>& list = phrase_lists_[i];
      list.clear();
      for (const Tti& t : positions_) {
        if (t.IDw == phrase.ids[i]) list.push_back(t);
      }
      std::sort(list.begin(), list.end(), [](const Tti& x, const Tti& y) { return x.Pos < y.Pos; });
      all = all && !list.empty();
      at.push_back(&list);
    }
    const bool holds = all && HoldsPhrase(document_, phrase.tokens, at);
    if (phrase.required && !holds) return false;
    listed = listed || holds;
  }
  return listed;
}

bool TIndex::HoldsPhrase(std::int32_t idf, const std::vector<std::string>& tokens,
                         const std::vector<const std::vector<Tti>*>& at) {
  const auto complete = [&](std::size_t i) { return at[i]->size() < TokList::kMaxPositions; };
  std::size_t anchor = 0;  // the token whose positions propose the starts
  for (std::size_t i = 0; i < at.size(); ++i) {
    if (complete(i) && (!complete(anchor) || at[i]->size() < at[anchor]->size())) anchor = i;
  }
  bool unsure = !complete(anchor);
  std::vector<long> unsure_starts;  // with a complete anchor: the starts to read
  for (const Tti& a : *at[anchor]) {
    const long start = static_cast<long>(a.Pos) - static_cast<long>(anchor);
    if (start < 1) continue;
    bool all = true, none = false;
    for (std::size_t i = 0; i < at.size() && !none; ++i) {
      const long p = start + static_cast<long>(i);
      const std::vector<Tti>& list = *at[i];
      const bool in =
          std::binary_search(list.begin(), list.end(), Tti{static_cast<std::uint16_t>(p), 0, 0, 0},
                             [](const Tti& x, const Tti& y) { return x.Pos < y.Pos; });
      if (in) continue;
      all = false;
      if (complete(i) || p <= list.back().Pos) none = true;
    }
    if (all) return true;
    if (!none) {
      unsure = true;
      unsure_starts.push_back(start);
    }
  }
  if (!unsure) return false;
  ++phrase_text_reads_;
  phrase_body_->BindInt(1, idf);
  const bool found =
      phrase_body_->NextRow() && !phrase_body_->IsNull(0) &&
      (complete(anchor) ? BodyHoldsPhraseAt(phrase_body_->ColumnBlob(0), tokens, unsure_starts)
                        : BodyHoldsPhrase(phrase_body_->ColumnBlob(0), tokens));
  phrase_body_->Reset();
  return found;
}

std::vector<std::int32_t> TIndex::PhraseDocuments(const std::vector<std::string>& tokens,
                                                  const std::vector<std::int32_t>& ids) {
  std::vector<std::int32_t> distinct = ids;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  std::vector<std::int32_t> docs;
  std::vector<std::vector<Tti>> held(distinct.size());  // per distinct id, of one document
  std::vector<const std::vector<Tti>*> at(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    at[i] = &held[std::lower_bound(distinct.begin(), distinct.end(), ids[i]) - distinct.begin()];
  }

  // The postings are read in word order, as DOCS_K serves them, and grouped by document
  // here: ordering by IDf in SQL would walk the whole of DOCS through DOCS_F.
  struct Posting {
    std::int32_t idf;
    std::uint32_t slot;  // index in `distinct`
    std::vector<Tti> positions;
  };
  std::vector<Posting> read;
  {
    SqlStatement postings =
        db_.Prepare("select IDf,IDw,P from docs where IDw in (" + IdList(distinct) + ")");
    while (postings.NextRow()) {
      const auto idw = static_cast<std::int32_t>(postings.ColumnInt(1));
      Posting& p = read.emplace_back();
      p.idf = static_cast<std::int32_t>(postings.ColumnInt(0));
      p.slot = static_cast<std::uint32_t>(std::lower_bound(distinct.begin(), distinct.end(), idw) -
                                          distinct.begin());
      AppendPositions(postings.ColumnBlob(2), idw, p.positions);
    }
  }
  std::stable_sort(read.begin(), read.end(),
                   [](const Posting& a, const Posting& b) { return a.idf < b.idf; });
  for (std::size_t i = 0; i < read.size();) {
    const std::int32_t idf = read[i].idf;
    std::size_t present = 0;
    for (; i < read.size() && read[i].idf == idf; ++i) {
      std::vector<Tti>& list = held[read[i].slot];
      list = std::move(read[i].positions);
      std::sort(list.begin(), list.end(), [](const Tti& x, const Tti& y) { return x.Pos < y.Pos; });
      if (!list.empty()) ++present;
    }
    if (present == distinct.size() && HoldsPhrase(idf, tokens, at)) docs.push_back(idf);
    for (auto& h : held) h.clear();
  }
  return docs;
}

void TIndex::LookUpWord(const std::string& word, SqlStatement& lookup, SqlStatement& synonyms,
                        TwSynArray& into) {
  lookup.BindText(1, word);
  if (!lookup.NextRow()) {
    lookup.Reset();
    return;
  }
  const auto idw = static_cast<std::int32_t>(lookup.ColumnInt(0));
  const bool grouped = !lookup.IsNull(1);
  const auto syn = grouped ? static_cast<std::int32_t>(lookup.ColumnInt(1)) : idw;
  into.push_back({idw, syn, 2, static_cast<std::int32_t>(lookup.ColumnInt(2)), word});
  lookup.Reset();
  if (!grouped) return;

  synonyms.BindInt(1, syn);
  synonyms.BindInt(2, idw);
  for (int taken = 0; taken < SynLimit - 1 && synonyms.NextRow(); ++taken) {
    into.push_back({static_cast<std::int32_t>(synonyms.ColumnInt(0)), syn, 1,
                    static_cast<std::int32_t>(synonyms.ColumnInt(2)),
                    std::string(synonyms.ColumnText(1))});
  }
  synonyms.Reset();
}

std::string TIndex::MarkWords(std::string_view text, std::string_view before,
                              std::string_view after) const {
  return vexa::MarkWords(text, Words, before, after);
}

}  // namespace vexa
