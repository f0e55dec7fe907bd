/*
 * Implements the search window's behaviour over one TIndex. FormShow loads the index list into
 * ifiles_ and the chooser, srcaChange opens the chosen file, and FollowIndex decides which page
 * follows. searchbClick and DocumentClick both end in RenderPage, which writes the HTML result
 * page through the view. The shown_ fields record the page on screen, so page links and a change
 * of index redraw that query rather than whatever the query box holds now. Errors from opening or
 * searching are caught in each handler and go through ShowIndexError, which singles out the
 * locked-database codes.
 */
#include "search/qt/search_window_logic.h"

#include <sqlite3.h>

#include <exception>
#include <filesystem>
#include <system_error>

#include "common/qt/date_text.h"
#include "config/folders.h"
#include "config/paths.h"
#include "config/profiles.h"
#include "config/text.h"
#include "index/settings_keys.h"
#include "index/tindex.h"
#include "search/qt/shell.h"
#include "search/result_page.h"

namespace vexa {

namespace {

// Keys under which FormClose writes and RestoreProperties reads the window state.
constexpr char kHistoryKey[] = "xvexadoc/qq_Items";
constexpr char kQueryKey[] = "xvexadoc/qq_Text";
constexpr char kChosenKey[] = "xvexadoc/srca_ItemIndex";
constexpr char kAllWordsKey[] = "xvexadoc/allwords_Checked";
constexpr int kDefaultPageLen = 20;

}  // namespace

// Takes the history by value and returns it changed; e.g. {"Cat","dog"} with "cat" loses "Cat",
// then gets "cat" on top, giving {"cat","dog"}.
std::vector<std::string> UpdateHistory(std::vector<std::string> history, const std::string& text) {
  std::erase_if(history,
                [&](const std::string& entry) { return SameTextIgnoringCase(entry, text); });
  history.insert(history.begin(), text);
  // A history already holding kHistoryLength entries loses its oldest one.
  if (history.size() > kHistoryLength) history.resize(kHistoryLength);
  return history;
}

// E.g. noted 1 with 2 usable stays 1, while noted 3 with 2 usable becomes 0. With 0 usable the
// result is -1, whatever was noted.
int ChooserPosition(int noted, int usable) {
  if (noted > 0 && noted < usable) return noted;
  return usable > 0 ? 0 : -1;
}

std::string IndexerPath(const std::string& program_folder) {
  const std::string beside = program_folder + "/xvexai";
  std::error_code error;
  // The error_code overload makes an unreadable path count as absent instead of throwing.
  if (std::filesystem::is_regular_file(beside, error)) return beside;
  return program_folder + "/XVexaI/xvexai";
}

int ConfiguredPageLen() {
  // Below 1 the page list would divide by zero; a non-number reads as -1.
  const int page_len = Config().ReadInteger("Pagelen", kDefaultPageLen);
  // E.g. a "Pagelen" of 0 or a non-number gives 20.
  return page_len < 1 ? kDefaultPageLen : page_len;
}

SearchWindowLogic::SearchWindowLogic(SearchWindowView& view, Shell& shell)
    : view_(view), shell_(shell), index_(std::make_unique<TIndex>()) {
  index_->PageLen = ConfiguredPageLen();
  // The value labels start blank, before any index is opened.
  view_.SetIndexFacts({});
}

SearchWindowLogic::~SearchWindowLogic() = default;

void SearchWindowLogic::FormShow() {
  try {
    // Read only once, so a later show does not overwrite the history built up in this session.
    if (!restored_) RestoreProperties();
    TindexList list(Config());
    list.LoadIndexList();
    const int usable = list.ExistingCount();
    std::vector<std::string> titles;
    // ifiles_ and the titles are filled in step, so a chooser position indexes ifiles_ directly.
    ifiles_.clear();
    for (int n = 0; n < usable; ++n) {
      const TIndexItem& item = list.ExistingItem(n);
      titles.push_back(item.title);
      ifiles_.push_back(item.ifile);
    }
    // chosen_ holds the restored position on the first show, and the previous choice after that.
    chosen_ = ChooserPosition(chosen_, usable);
    view_.SetIndexTitles(titles, chosen_);
  } catch (const std::exception& error) {
    view_.ShowError(error.what());
  }
  // Runs even after an error; srcaChange turns an out-of-range chosen_ into -1.
  srcaChange(chosen_);
}

void SearchWindowLogic::RestoreProperties() {
  restored_ = true;
  const XmlDocument stored = Config().Load();
  const ConfigReader reader(stored.root);
  reader.ReadList(kHistoryKey, history_);
  view_.SetHistory(history_, reader.ReadString(kQueryKey, ""));
  // A missing key reads as -1, which ChooserPosition turns into 0 when any index exists.
  chosen_ = reader.ReadInteger(kChosenKey, -1);
  view_.SetAllWords(reader.ReadInteger(kAllWordsKey, 0) != 0);
}

void SearchWindowLogic::srcaChange(int position) {
  view_.SetIndexFacts({});
  // A position outside ifiles_ means no index.
  chosen_ = position >= 0 && position < static_cast<int>(ifiles_.size()) ? position : -1;
  if (chosen_ >= 0) {
    try {
      index_->FileName = ifiles_[chosen_];
      index_->OpenForSearch();
      ShowIndexFacts();
    } catch (const std::exception& error) {
      ShowIndexError(error);
      // Nothing on screen may claim to come from an index that did not open.
      index_->Results.clear();
      shown_page_ = 0;
      view_.ClearPage();
      return;
    }
  }
  FollowIndex();
}

void SearchWindowLogic::FollowIndex() {
  if (chosen_ < 0) {
    index_->Results.clear();
    shown_page_ = 0;
    // The how-to page appears only when there are no index files at all; otherwise an invalid
    // choice just empties the page.
    first_run_page_ = ifiles_.empty();
    if (first_run_page_) {
      view_.WritePage(FirstRunPage(ProgramFolder()));
    } else {
      view_.ClearPage();
    }
    return;
  }
  if (shown_page_ > 0) {
    // E.g. page 3 of a query was shown for file A. Choosing file B searches page 1 there; choosing
    // A again while A's page is still shown keeps page 3.
    RenderPage(shown_query_, shown_file_ == index_->FileName ? shown_page_ : 1, shown_all_words_);
  } else if (first_run_page_) {
    first_run_page_ = false;  // the first index has just appeared
    view_.ClearPage();
  }
}

void SearchWindowLogic::ShowIndexFacts() {
  std::error_code error;
  // If the size cannot be read, the label shows the size text for 0.
  const auto size = std::filesystem::file_size(index_->FileName, error);
  view_.SetIndexFacts({index_->FileName,
                       DisplayDateTime(index_->GetTextSetting(kIndexingFinishedKey, "")),
                       SizeText(error ? 0 : static_cast<std::int64_t>(size)),
                       std::to_string(index_->DocumentCount())});
}

void SearchWindowLogic::ShowIndexError(const std::exception& error) {
  // Null for any exception that is not a DatabaseError, which then goes to the plain error box.
  const auto* database = dynamic_cast<const DatabaseError*>(&error);
  if (database && (database->Code() == SQLITE_BUSY || database->Code() == SQLITE_LOCKED)) {
    view_.ShowErrorDetails(kIndexBusyMessage, error.what());
  } else {
    view_.ShowError(error.what());
  }
}

void SearchWindowLogic::searchbClick() {
  if (chosen_ < 0) {
    if (view_.OfferIndexer(kNoIndexMessage, kNoIndexAdvice)) view_.StartIndexer();
    return;
  }
  const std::string text = view_.QueryText();
  // An empty query does nothing; a query of blanks is still searched, but not kept in the history.
  if (text.empty()) return;
  // Blanks find nothing; they would only push a real query out of the history.
  if (text.find_first_not_of(' ') != std::string::npos) {
    history_ = UpdateHistory(std::move(history_), text);
    view_.SetHistory(history_, text);
  }
  // The "All words" state is taken as it stands at the click.
  RenderPage(text, 1, view_.AllWords());
}

void SearchWindowLogic::RenderPage(const std::string& query, int page, bool all_words) {
  try {
    // An indexer run in the meantime may have put a rebuilt file in place of the one
    // open, and changed the values shown beside the query either way.
    if (index_->FileReplaced()) index_->OpenForSearch();
    ShowIndexFacts();
    index_->AllWords = all_words;
    view_.WritePage(RenderResultPage(*index_, query, page, true));
    // Recorded only after WritePage succeeded, so after an error the shown_ fields still describe
    // the page on screen.
    shown_query_ = query;
    shown_page_ = page;
    shown_all_words_ = all_words;
    shown_file_ = index_->FileName;
  } catch (const std::exception& error) {
    // The page shown stays, but a part-read result list must not open its files.
    index_->Results.clear();
    ShowIndexError(error);
  }
}

void SearchWindowLogic::DocumentClick(const ElementAttributes& attributes) {
  // The "config" attribute is checked before the click rules, so such an element always starts the
  // indexer.
  if (!AttributeValue(attributes, "config").empty()) {
    view_.StartIndexer();
    return;
  }
  // Files open only from the current result list, which is emptied when a search or an open fails.
  const ClickAction action = ClickRule(attributes, index_->Results);
  switch (action.kind) {
    case ClickAction::Kind::kOpenFile:
      switch (shell_.OpenDocument(action.target)) {
        case Shell::Opened::kYes:
          break;
        case Shell::Opened::kNoFile:
          view_.ShowMessage("The file " + action.target +
                            " is not there any more. Refresh the index to bring it up to date.");
          break;
        case Shell::Opened::kNoApplication:
          view_.ShowMessage("No application is set up on this desktop to open " + action.target +
                            ". Choose a default application for files of this kind in the "
                            "desktop's settings, or open the file from a file manager.");
          break;
      }
      break;
    case ClickAction::Kind::kShowPage:
      // Page links belong to the page on screen, whatever the query box holds now.
      if (shown_page_ > 0) RenderPage(shown_query_, action.page, shown_all_words_);
      break;
    case ClickAction::Kind::kOpenWebSite:
      if (!shell_.OpenAddress(action.target))
        view_.ShowMessage("No web browser is set up on this desktop to open " + action.target +
                          ". Choose a default browser in the desktop's settings, or copy the "
                          "address into a browser.");
      break;
    case ClickAction::Kind::kNone:
      break;
  }
}

bool SearchWindowLogic::IndexerReady() {
  const std::string path = IndexerPath(ProgramFolder());
  std::error_code error;
  if (std::filesystem::is_regular_file(path, error)) return true;
  view_.ShowMessage("The indexer is not installed: no program " + path +
                    " was found. Install it beside this program to create indexes.");
  return false;
}

void SearchWindowLogic::RunIndexer() {
  const std::string path = IndexerPath(ProgramFolder());
  if (!shell_.RunAndWait(path)) view_.ShowError("The indexer " + path + " could not be started.");
}

void SearchWindowLogic::FormClose() {
  // Read before the save, so the text as it stands at closing is stored.
  const std::string text = view_.QueryText();
  try {
    // A failed save is reported, but the window still closes.
    Config().Update([&](ConfigWriter& writer) {
      writer.WriteList(kHistoryKey, history_);
      writer.WriteString(kQueryKey, text);
      writer.WriteInteger(kChosenKey, chosen_);
      writer.WriteInteger(kAllWordsKey, view_.AllWords() ? 1 : 0);
    });
  } catch (const std::exception& error) {
    view_.ShowError(error.what());
  }
}

}  // namespace vexa
