// What the search window does, without its widgets: the start-up, the refill of the index
// chooser, choosing an index, searching with the query history, acting on clicks in the
// result page, running the indexer, and the stored properties.
//
// SearchWindowLogic owns the window's one TIndex for its whole life and reaches the
// widgets only through SearchWindowView, so tests drive it with a fake view and no
// display. Every handler catches the errors of opening and searching an index and shows
// them in the view's error box; the window stays usable. The stored properties (query
// history, query text, chosen index position) live in the configuration under
// "xvexadoc/qq_Items", "xvexadoc/qq_Text" and "xvexadoc/srca_ItemIndex": restored on the
// first FormShow, written by FormClose.
//
// Thread-safety: none; the GUI thread only. InitPaths must have run (Config(),
// ProgramFolder()).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "search/click_rules.h"

namespace vexa {

class Shell;
class TIndex;

// Shown when the index stayed locked by the indexer for longer than a search waits.
inline constexpr char kIndexBusyMessage[] = "The index is being updated. Try again in a moment.";

// Entries kept in the query history.
inline constexpr int kHistoryLength = 10;

// The history after a search for `text`: an entry equal to it without regard to case is
// removed, `text` goes on top, and entries beyond kHistoryLength are dropped.
std::vector<std::string> UpdateHistory(std::vector<std::string> history, const std::string& text);

// The chooser position after a refill with `usable` entries, when `noted` was chosen
// before: `noted` stays when it is above 0 and below `usable`; otherwise 0, or -1 (nothing
// chosen) when there is no entry.
int ChooserPosition(int noted, int usable);

// The indexer program: program_folder + "/xvexai" when that file exists, else
// program_folder + "/XVexaI/xvexai".
std::string IndexerPath(const std::string& program_folder);

// The results per page: the configuration's "Pagelen", 20 when absent or below 1.
int ConfiguredPageLen();

// What the window says when there is no index to search, and what it advises.
inline constexpr char kNoIndexMessage[] =
    "Search is unavailable, because no search Indexes have been created";
inline constexpr char kNoIndexAdvice[] =
    "Open the indexer, add a profile that names the folders of your documents, and press "
    "Refresh; the new index is offered here when the indexer is closed.";

// The texts of the four value labels; all empty when no index is open.
struct IndexFacts {
  std::string file;     // eind: the index file path
  std::string rebuilt;  // ereb: the "Indexing_finished" setting
  std::string size;     // esize: SizeText of the file's size
  std::string count;    // ecount: DocumentCount in decimal

  friend bool operator==(const IndexFacts&, const IndexFacts&) = default;
};

// What the logic needs of the window.
class SearchWindowView {
 public:
  virtual ~SearchWindowView() = default;
  // Fills the index chooser with `titles` and chooses `chosen` (-1: none).
  virtual void SetIndexTitles(const std::vector<std::string>& titles, int chosen) = 0;
  virtual void SetIndexFacts(const IndexFacts& facts) = 0;
  // Fills the query box's drop-down list and sets its text.
  virtual void SetHistory(const std::vector<std::string>& items, const std::string& text) = 0;
  // The query box's text as it stands.
  virtual std::string QueryText() const = 0;
  // The "All words" check box: every plain word of the query required.
  virtual bool AllWords() const = 0;
  virtual void SetAllWords(bool checked) = 0;
  // Replaces the page in the HTML view; relative addresses resolve in ProgramFolder().
  virtual void WritePage(const std::string& html) = 0;
  // The standard error box (application title, stop icon).
  virtual void ShowError(const std::string& message) = 0;
  // The same box with a plain sentence and the technical text behind a details button.
  virtual void ShowErrorDetails(const std::string& message, const std::string& details) = 0;
  // A plain message box.
  virtual void ShowMessage(const std::string& message) = 0;
  // Shows the empty page of a window that has searched nothing yet.
  virtual void ClearPage() = 0;
  // A message box with `advice` and a button that starts the indexer; true when the
  // user pressed it.
  virtual bool OfferIndexer(const std::string& message, const std::string& advice) = 0;
  // The Config button's action: the window hides while the indexer runs.
  virtual void StartIndexer() = 0;
};

class SearchWindowLogic {
 public:
  // Window creation: a TIndex for "index.db" (not opened) with PageLen from
  // ConfiguredPageLen(). `view` and `shell` must outlive the object.
  SearchWindowLogic(SearchWindowView& view, Shell& shell);
  ~SearchWindowLogic();

  // The window is shown (at start and again after the indexer ran): restores the stored
  // properties the first time, reloads the index list, refills the chooser keeping a
  // position above 0 that is still valid, and chooses that index.
  void FormShow();
  // An index was chosen (position in the chooser, -1 for none): empties the value labels,
  // opens the index for searching (a missing file answers as an empty index) and shows
  // its facts. The page on screen follows: the query it answers is searched again in the
  // chosen index (the same page when the index is the same file, else page 1); with no
  // index at all the page says how to create one.
  void srcaChange(int position);
  // The Search button: needs a chosen index (else it offers to start the indexer) and a
  // non-empty query; updates the history (not for a query of blanks) and shows page 1.
  void searchbClick();
  // A click in the result page, with the clicked element's attributes: opens a file of
  // the last search (or says why it cannot), shows another page of the query the page
  // on screen answers, opens the web site, or starts the indexer (attribute "config").
  void DocumentClick(const ElementAttributes& attributes);
  // Whether the indexer program is there to be started; when not, says so.
  bool IndexerReady();
  // The Config button's work between hiding and showing the window: runs the indexer and
  // waits for it to end; says so when it could not be started.
  void RunIndexer();
  // The window closes: writes the stored properties.
  void FormClose();

  // Position chosen in the chooser (-1: none).
  int Chosen() const { return chosen_; }
  const std::vector<std::string>& History() const { return history_; }
  const TIndex& Index() const { return *index_; }
  // The query the page on screen answers; empty when no result page is shown.
  const std::string& ShownQuery() const { return shown_query_; }

 private:
  void RestoreProperties();
  // Opens the chosen index again when the indexer replaced its file, refreshes the value
  // labels and shows page `page` of `query`, with every word required when `all_words`.
  void RenderPage(const std::string& query, int page, bool all_words);
  // The page after the chosen index changed (srcaChange).
  void FollowIndex();
  void ShowIndexFacts();
  // A locked index gets a plain sentence with the database text as details; any other
  // error is shown as it is.
  void ShowIndexError(const std::exception& error);

  SearchWindowView& view_;
  Shell& shell_;
  std::unique_ptr<TIndex> index_;
  std::vector<std::string> ifiles_;  // index file of each chooser entry
  std::vector<std::string> history_;
  int chosen_ = -1;
  bool restored_ = false;
  // The page on screen: its query, number, "All words" state and index file (they only
  // count while shown_page_ > 0). Its page links and a change of index keep them.
  std::string shown_query_;
  int shown_page_ = 0;
  bool shown_all_words_ = false;
  std::string shown_file_;
  bool first_run_page_ = false;  // the page says how to create a first index
};

}  // namespace vexa
