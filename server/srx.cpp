/*
 * Implements the automation object Tsrx and the process-wide setup it depends on. InitServer runs
 * once: it sets up paths, loads the message catalogue and, if that fails, falls back to a
 * catalogue installed with the library. search and search_x give back the catalogue error instead
 * of searching whenever the catalogue could not be loaded. Otherwise RunSearch opens the index and
 * times its Search call, and Outcome gathers the index's figures into a SearchOutcome for the
 * document builders.
 */
#include "server/srx.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>

#include "config/folders.h"
#include "config/messages.h"
#include "config/profiles.h"
#include "index/settings_keys.h"
#include "server/result_documents.h"

namespace vexa {
namespace {

Tmessages& Catalogue() {
  // The function-local static is built on first use and is shared by every Tsrx in the process.
  static Tmessages catalogue;
  return catalogue;
}

SearchOutcome Outcome(TIndex& index, std::string_view query, int npage, std::int64_t elapsed) {
  SearchOutcome outcome;
  outcome.query = std::string(query);
  outcome.npage = npage;
  outcome.elapsed_ms = elapsed;
  outcome.record_count = index.RecordCount;
  outcome.page_len = index.PageLen;
  outcome.words = index.Words;
  // The outcome's spans view storage held by the index, so the outcome has to be used before the
  // index searches again.
  outcome.results = index.Results;
  outcome.log = index.Log;
  outcome.index_file = index.FileName;
  outcome.index_empty = index.IsEmpty();
  outcome.indexing_finished = index.GetTextSetting(kIndexingFinishedKey, "");
  return outcome;
}

// A host such as python3 or a web server keeps no catalogue beside its executable, so
// the catalogue installed with the library itself is the last place looked at: beside
// it (build tree), or in the data folder of its installation prefix.
void LoadCatalogueOfLibrary(Tmessages& catalogue) {
  Dl_info info;
  // dladdr on a function of this library gives the path of the file that holds it. If it fails,
  // the catalogue is left as it was.
  if (dladdr(reinterpret_cast<void*>(&InitServer), &info) == 0 || !info.dli_fname) return;
  const std::filesystem::path folder = std::filesystem::path(info.dli_fname).parent_path();
  for (const auto& candidate :
       {folder / "messages.xml", folder / ".." / "share" / "vexadoc" / "messages.xml"}) {
    // The error_code overload makes an unreadable location count as absent instead of throwing.
    std::error_code ec;
    if (std::filesystem::exists(candidate, ec)) {
      // Only the first existing candidate is loaded, with the build-tree location tried before the
      // installation prefix.
      catalogue.LoadFile(candidate.string());
      return;
    }
  }
}

}  // namespace

void InitServer() {
  static std::once_flag once;
  // call_once lets concurrent first callers wait for a single initialization; any later call does
  // nothing.
  std::call_once(once, [] {
    InitPaths();
    Catalogue().Load();
    // The library's own catalogue is tried only when the default load reported an error.
    if (!Catalogue().CatalogueError.empty()) LoadCatalogueOfLibrary(Catalogue());
  });
}

const Tmessages& ServerMessages() { return Catalogue(); }

// Aliases are read once, when the object is built; a missing file yields none, so paths pass
// through unchanged.
Tsrx::Tsrx() : aliases_(ReadAliases(DataFolder() + "/dir_aliases.cfg")) {}

std::int64_t Tsrx::RunSearch(std::string_view query, int npage) {
  // The index is opened again before every search.
  index_.OpenForSearch();
  const auto start = std::chrono::steady_clock::now();
  index_.Search(query, std::max(npage, 1));
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

std::string Tsrx::search(std::string_view query, int npage, int isel, std::string_view url) {
  const Tmessages& messages = ServerMessages();
  // The fragment answer is the error text itself, with no HTML around it.
  if (!messages.CatalogueError.empty()) return messages.CatalogueError;
  const std::int64_t elapsed = RunSearch(query, npage);
  FragmentOptions options;
  options.url = std::string(url);
  options.isel = isel;
  options.debug = Config().ReadInteger("Debug", 0);
  // The lambda holds a reference to the process-wide catalogue, which outlives the options.
  options.message = [&messages](std::string_view key) { return messages.MessageText(key); };
  options.aliases = &aliases_;
  return SearchResultHtml(Outcome(index_, query, npage, elapsed), options);
}

std::string Tsrx::search_x(std::string_view query, int npage) {
  const Tmessages& messages = ServerMessages();
  if (!messages.CatalogueError.empty()) return SearchErrorXml(messages.CatalogueError);
  const std::int64_t elapsed = RunSearch(query, npage);
  return SearchResultXml(Outcome(index_, query, npage, elapsed));
}

std::optional<std::vector<Tsrx::IndexRow>> Tsrx::indexes(std::string_view tag) {
  TindexList list(Config());
  list.LoadIndexList();
  std::vector<IndexRow> rows;
  for (const TIndexItem& item : list.items) {
    // The tag is matched as a substring, and an empty tag keeps every index.
    if (!tag.empty() && item.tag.find(tag) == std::string::npos) continue;
    rows.push_back({item.ifile, item.title, item.Exists ? "" : "-", item.tag});
  }
  // No matching index gives nullopt rather than an empty list.
  if (rows.empty()) return std::nullopt;
  return rows;
}

void Tsrx::set_index_file(std::string_view fname) {
  // An empty name leaves the current index file in place.
  if (!fname.empty()) index_.FileName = std::string(fname);
}

}  // namespace vexa
