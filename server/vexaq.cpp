// vexaq: search an index from a terminal, through the same automation object as
// libvexasrv.so.
//
//   vexaq [-i INDEX] [-p PAGE] [--all] [--xml | --html [--url URL] [--isel N]] QUERY...
//   vexaq --indexes [TAG]
//
// Control characters of paths, titles, tags and excerpts are printed as escapes such as
// "\n" and "\x1B", never raw (VisibleControls).
// Exit status: 0 on success, 1 on an error (message on stderr), 2 on bad usage.
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "config/folders.h"
#include "config/profiles.h"
#include "config/text.h"
#include "index/search_text.h"
#include "server/srx.h"

namespace vexa {
namespace {

// The help output continues with QuerySyntaxHelp after this text.
constexpr char kUsage[] =
    "usage: vexaq [-i INDEX] [-p PAGE] [--all] [--xml | --html [--url URL] [--isel N]] QUERY...\n"
    "       vexaq --indexes [TAG]\n"
    "Searches an index (by default the first existing one of the configuration's list)\n"
    "and prints a listing of the page, or the XML document (--xml) or HTML fragment\n"
    "(--html) of the automation library. --all makes every term typed without + or -\n"
    "required. --indexes lists the known indexes whose tag contains TAG: path, title,\n"
    "\"-\" when the file is missing, tag (tab-separated).\n"
    "After --, every argument is part of the query, so a word may begin with -.\n"
    "The query (quote it for the shell):\n";

// Thrown by Parse and Integer and caught in main, which prints the usage and exits with 2.
struct UsageError {
  std::string message;
};

enum class Output { kListing, kXml, kHtml, kIndexes };

struct Options {
  Output output = Output::kListing;
  std::string index;
  int page = 1;
  std::string url;
  int isel = 0;
  bool all_words = false;
  std::vector<std::string> words;  // the query words, or the tag for --indexes
};

int Integer(const std::string& text, const char* option) {
  int value = 0;
  // from_chars rejects a leading space or "+". The end check rejects trailing text, so "3x" fails
  // even though it begins with 3. An overflowing value also fails.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size())
    throw UsageError{std::string(option) + " needs a number, not \"" + text + "\""};
  return value;
}

Options Parse(int argc, char** argv) {
  Options o;
  bool html_only = false;
  bool words_only = false;  // after "--" every argument is a word
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // value() advances i, so the consumed value is not read again as an argument.
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw UsageError{arg + " needs a value"};
      return argv[++i];
    };
    const auto output = [&](Output kind) {
      // Any second output option is refused, even a repeat of the same one such as "--xml --xml".
      if (o.output != Output::kListing)
        throw UsageError{"choose one of --xml, --html and --indexes"};
      o.output = kind;
    };
    // Empty arguments and arguments not starting with "-" are query words. A lone "-" falls
    // through to "unknown option".
    if (words_only || arg.empty() || arg[0] != '-')
      o.words.push_back(arg);
    else if (arg == "--")
      words_only = true;
    else if (arg == "-i")
      o.index = value();
    else if (arg == "-p")
      o.page = Integer(value(), "-p");
    else if (arg == "--xml")
      output(Output::kXml);
    else if (arg == "--html")
      output(Output::kHtml);
    else if (arg == "--indexes")
      output(Output::kIndexes);
    else if (arg == "--all")
      o.all_words = true;
    else if (arg == "--url")
      o.url = value(), html_only = true;
    else if (arg == "--isel")
      o.isel = Integer(value(), "--isel"), html_only = true;
    else
      throw UsageError{"unknown option " + arg};
  }
  // Checked after the loop, so --url and --isel may come before or after --html.
  if (html_only && o.output != Output::kHtml) throw UsageError{"--url and --isel go with --html"};
  if (o.output == Output::kIndexes) {
    // For --indexes the words list holds the optional tag.
    if (o.words.size() > 1) throw UsageError{"--indexes takes at most one tag"};
    if (!o.index.empty()) throw UsageError{"-i does not go with --indexes"};
    if (o.all_words) throw UsageError{"--all does not go with --indexes"};
  } else if (o.words.empty()) {
    throw UsageError{"no words to search for"};
  }
  return o;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  // Words are joined with single spaces, so {"a", "b c"} gives "a b c", the same as three separate
  // words.
  for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
  return text;
}

// The first index of the configuration's list whose file exists.
std::string DefaultIndex() {
  TindexList list(Config());
  list.LoadIndexList();
  if (list.ExistingCount() == 0)
    throw std::runtime_error("no index has been created yet; run the indexer or name one with -i");
  return list.ExistingItem(0).ifile;
}

void PrintListing(Tsrx& srx, const Options& o) {
  // Calls RunSearch directly, so the listing is produced even when the message catalogue failed to
  // load.
  const std::int64_t elapsed = srx.RunSearch(Joined(o.words), o.page);
  TIndex& index = srx.Index();
  // Bold escapes are used only when stdout is a terminal.
  const bool terminal = isatty(STDOUT_FILENO) != 0;
  if (index.RecordCount == 0) {
    std::printf("No documents matching your query were found%s\n",
                index.IsEmpty() ? " because the index is empty" : "");
    return;
  }
  const PagerRange range = PagerPages(index.RecordCount, index.PageLen, o.page);
  // A page below 1 is shown as page 1, matching what RunSearch searched.
  const int page = std::max(o.page, 1);
  std::printf("%d documents found (%.2f sec.), ", index.RecordCount, elapsed / 1000.0);
  // For example, with 3 pages and -p 5 this prints "no page 5: the last is 3" and no results.
  if (page > range.pages) {
    std::printf("no page %d: the last is %d\n", page, range.pages);
    return;
  }
  std::printf("page %d of %d\n", page, range.pages);
  for (const Tsrc& result : index.Results) {
    std::printf("%3d. [%d]", result.No, result.Score);
    for (std::size_t j = 0; j < result.Files.size(); ++j) {
      // Each file after the first is indented so that it lines up with the first path.
      std::printf("%s%s\n", j == 0 ? " " : "               ",
                  VisibleControls(result.Files[j].FName).c_str());
    }
    // A result without files still ends its heading line, so the excerpt gets a line of its own.
    if (result.Files.empty()) std::printf("\n");
    const std::string shown = VisibleControls(result.Excerpt);
    const std::string excerpt =
        terminal ? index.MarkWords(shown, "\033[1m", "\033[0m") : " " + shown;
    std::printf("    %s\n", excerpt.c_str());
  }
}

int Run(const Options& o) {
  // Runs before Tsrx is built, so paths and the catalogue are in place for its alias file and for
  // searching.
  InitServer();
  Tsrx srx;
  if (o.output == Output::kIndexes) {
    const auto rows = srx.indexes(o.words.empty() ? "" : o.words[0]);
    // No matching index prints nothing and still exits with 0.
    for (const auto& row : rows.value_or(std::vector<Tsrx::IndexRow>{})) {
      std::printf("%s\t%s\t%s\t%s\n", VisibleControls(row[0]).c_str(),
                  VisibleControls(row[1]).c_str(), row[2].c_str(), VisibleControls(row[3]).c_str());
    }
    return 0;
  }
  srx.set_index_file(o.index.empty() ? DefaultIndex() : o.index);
  // Set on the index itself, so it applies to the search that follows.
  srx.Index().AllWords = o.all_words;
  const std::string query = Joined(o.words);
  if (o.output == Output::kXml)
    std::fputs(srx.search_x(query, o.page).c_str(), stdout);
  else if (o.output == Output::kHtml)
    std::fputs(srx.search(query, o.page, o.isel, o.url).c_str(), stdout);
  else
    PrintListing(srx, o);
  // Ignored query parts go to stderr, so the document on stdout stays as the library produced it.
  const std::string ignored = IgnoredPartsSentence(srx.Index().Ignored);
  if (!ignored.empty()) std::fprintf(stderr, "vexaq: %s\n", ignored.c_str());
  return 0;
}

}  // namespace
}  // namespace vexa

int main(int argc, char** argv) {
  // Takes the user's locale, which also sets the decimal separator that printf uses for the search
  // time.
  std::setlocale(LC_ALL, "");
  vexa::Options options;
  try {
    // Help is recognized only as the sole argument; elsewhere "-h" is an unknown option.
    if (argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help")) {
      std::fputs(vexa::kUsage, stdout);
      std::fputs(vexa::QuerySyntaxHelp().c_str(), stdout);
      return 0;
    }
    options = vexa::Parse(argc, argv);
  } catch (const vexa::UsageError& e) {
    std::fprintf(stderr, "vexaq: %s\n%s%s", e.message.c_str(), vexa::kUsage,
                 vexa::QuerySyntaxHelp().c_str());
    return 2;
  }
  try {
    return vexa::Run(options);
  } catch (const std::exception& e) {
    std::string message = e.what();
    std::replace(message.begin(), message.end(), '\r', '\n');  // database errors use CR
    std::fprintf(stderr, "vexaq: %s\n", message.c_str());
    return 1;
  }
}
