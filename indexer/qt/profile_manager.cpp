/*
 * Main window of the indexer: a grid with one row per profile file, filled by AppendProfileRows, a
 * group of facts about the highlighted row's index, and tool bar actions that open the editor,
 * delete profiles or index files, run or rebuild indexes through the run window, and start or stop
 * watches. RefreshList rebuilds the grid together with lastRuns_ and watchers_, whose entries are
 * kept one per row in row order, and every action ends by calling it. An action works on the
 * checked rows, or on the current row when none is checked. UpdateActions sets the enabling after
 * each change of selection or check mark.
 */
#include "indexer/qt/profile_manager.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QCloseEvent>
#include <QColor>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QShowEvent>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTextDocument>
#include <QThread>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <exception>

#include "common/qt/date_text.h"
#include "common/qt/help_about.h"
#include "config/folders.h"
#include "config/profiles.h"
#include "config/text.h"
#include "indexer/command_line.h"
#include "indexer/qt/icons.h"
#include "indexer/qt/profile_editor.h"
#include "indexer/qt/prompts.h"
#include "indexer/qt/run_window.h"
#include "indexer/watch_control.h"

namespace vexa {
namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

// Draws a cell's text as HTML (the "Settings" column): bold title, grey disabled folders.
class HtmlDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Paints in two passes: the style draws background, focus and selection with the text removed,
  // then the cell's HTML is laid out in a QTextDocument and drawn at the cell's origin.
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem item(option);
    initStyleOption(&item, index);
    QTextDocument document;
    Prepare(document, item);
    // Without this the style would also print the raw markup, such as "<b>", over the rendered
    // text.
    item.text.clear();  // the style draws background, focus and selection only
    item.widget->style()->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);

    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = item.palette;
    // On a selected row the plain text takes the highlighted-text colour, so it stays readable
    // against the selection.
    if (item.state & QStyle::State_Selected)
      context.palette.setColor(QPalette::Text, item.palette.color(QPalette::HighlightedText));
    painter->save();
    painter->translate(item.rect.topLeft());
    // The clip is in the translated coordinates, so a long folder list cannot paint into the rows
    // below.
    painter->setClipRect(item.rect.translated(-item.rect.topLeft()));
    document.documentLayout()->draw(painter, context);
    painter->restore();
  }

  // Lays out the same document as paint, so the height resizeRowToContents takes in AddRow matches
  // what is drawn.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem item(option);
    initStyleOption(&item, index);
    QTextDocument document;
    Prepare(document, item);
    return document.size().toSize();
  }

 private:
  // Shared by paint and sizeHint: the cell's own font, a 3-pixel margin on every side, and the
  // item's text read as HTML.
  static void Prepare(QTextDocument& document, const QStyleOptionViewItem& item) {
    document.setDefaultFont(item.font);
    document.setDocumentMargin(3);
    document.setHtml(item.text);
  }
};

// An action of the tool bar with its caption, hint and picture, running `handler`.
QAction* MakeAction(Tf_indexes* window, const char* caption, const char* hint, const char* icon,
                    QStyle::StandardPixmap fallback, void (Tf_indexes::*handler)()) {
  // The window is the parent and owns the action; the hint serves both as tool tip and, through
  // the status bar created in the constructor, as status text.
  auto* action = new QAction(ThemeIcon(icon, fallback), QString::fromLatin1(caption), window);
  action->setToolTip(QString::fromLatin1(hint));
  action->setStatusTip(QString::fromLatin1(hint));
  QObject::connect(action, &QAction::triggered, window, handler);
  return action;
}

// The group's text for a last run: its ending in words, and a link to the report.
QString LastRunHtml(const LastRun& run) {
  using Ending = LastRun::Ending;
  // Escaped because the result is rich text, shown in the llast label and in the "Last Run" cell's
  // tool tip.
  const QString started = Text(HtmlEscape(DisplayDateTime(run.started)));
  QString html;
  switch (run.ending) {
    case Ending::kNever:
      html = QStringLiteral("No run yet");
      break;
    case Ending::kFinished:
      html = QStringLiteral("Finished (started %1)").arg(started);
      break;
    case Ending::kCancelled:
      html = QStringLiteral(
                 "<span style=\"color:#b3261e\">Cancelled</span> (started %1): the "
                 "index may lack documents; Refresh completes it")
                 .arg(started);
      break;
    // Unlike LastRunCell, the error is shown here as the whole log line, so an error line
    // "Reindexing error - X" gives "Failed (started ...): Reindexing error - X".
    case Ending::kFailed:
      html = QStringLiteral("<span style=\"color:#b3261e\">Failed</span> (started %1): %2")
                 .arg(started, Text(HtmlEscape(run.error)));
      break;
    case Ending::kUnfinished:
      html = QStringLiteral(
                 "<span style=\"color:#b3261e\">Not finished</span> (started %1): "
                 "the indexer stopped during the run")
                 .arg(started);
      break;
  }
  // The link points at the skipped-files report as a file URL; activating it in llast reaches
  // FollowLink. Three skipped files give "3 files skipped", one gives "1 file skipped".
  if (run.skipped > 0) {
    html += QStringLiteral(" &nbsp; <a href=\"%1\">%2 skipped</a>")
                .arg(QUrl::fromLocalFile(Text(run.report)).toString().toHtmlEscaped(),
                     run.skipped == 1 ? QStringLiteral("1 file")
                                      : QStringLiteral("%1 files").arg(run.skipped));
  }
  return html;
}

}  // namespace

// Stores references to the editor, run window, options and prompts, so all of them must outlive
// the window; then builds the actions, tool bar, menus, grid, facts group and empty-list note.
Tf_indexes::Tf_indexes(editor::TForm1& editor, Tindexf& runWindow, CommandLineOptions& options,
                       Prompts& prompts, QWidget* parent)
    : QMainWindow(parent),
      editor_(editor),
      runWindow_(runWindow),
      options_(options),
      prompts_(prompts) {
  setWindowTitle(QStringLiteral("Vexa Indexer"));
  setWindowIcon(IndexerIcon());
  resize(800, 560);

  New = MakeAction(this, "New", "Create new Index Profile ", "document-new",
                   QStyle::SP_FileDialogNewFolder, &Tf_indexes::NewExecute);
  // The caption under the icon reads "Add", the word the empty-list note tells the user to press.
  New->setIconText(QStringLiteral("Add"));
  Edit = MakeAction(this, "Edit", "Edit Selected Profile", "document-properties",
                    QStyle::SP_FileDialogDetailedView, &Tf_indexes::EditExecute);
  Delete = MakeAction(this, "Delete",
                      "Delete checked Profile (the highlighted one when none is checked)",
                      "list-remove", QStyle::SP_DialogDiscardButton, &Tf_indexes::DeleteExecute);
  Refresh = MakeAction(this, "Refresh",
                       "Refresh Checked Indexes (the highlighted one when none is checked)",
                       "view-refresh", QStyle::SP_BrowserReload, &Tf_indexes::RefreshExecute);
  Rebuild =
      MakeAction(this, "Rebuild",
                 "Rebuild checked indexes from scratch (the highlighted one when none is checked)",
                 "system-run", QStyle::SP_MediaPlay, &Tf_indexes::RebuildExecute);
  Watch =
      MakeAction(this, "Start Watching",
                 "Keep the highlighted or checked indexes current as files change, or stop that",
                 "document-open-recent", QStyle::SP_FileDialogInfoView, &Tf_indexes::WatchExecute);
  Delete_index = MakeAction(this, "Delete Index",
                            "Delete cheched Indexes (the highlighted one when none is checked)",
                            "user-trash", QStyle::SP_TrashIcon, &Tf_indexes::Delete_indexExecute);

  auto* tools = addToolBar(QStringLiteral("Actions"));
  tools->setMovable(false);
  tools->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  tools->setIconSize(QSize(24, 24));
  tools->addActions({New, Edit, Delete});
  tools->addSeparator();
  tools->addActions({Refresh, Rebuild, Delete_index});
  tools->addSeparator();
  tools->addAction(Watch);

  QAction* help = menuBar()->addAction(QStringLiteral("&Help"));
  // The platform's standard help key opens the profile manager's help topic.
  help->setShortcut(QKeySequence::HelpContents);
  connect(help, &QAction::triggered, this, &Tf_indexes::Hell1Click);
  connect(menuBar()->addAction(QStringLiteral("&About")), &QAction::triggered, this,
          &Tf_indexes::About1Click);

  // Column order is kMark, kProfile, kContent, kLastRun, then the data columns from kIfile on,
  // which stay hidden and are read back through Cell.
  g = new QTableWidget(0, kColumns);
  g->setHorizontalHeaderLabels({QString(), QStringLiteral("Profile Name"),
                                QStringLiteral("Settings"), QStringLiteral("Last Run"), QString(),
                                QString(), QString(), QString()});
  for (int column = kIfile; column < kColumns; ++column) g->setColumnHidden(column, true);
  g->setColumnWidth(kMark, 24);
  g->setColumnWidth(kProfile, 120);
  g->setColumnWidth(kContent, 555);
  g->setColumnWidth(kLastRun, 200);
  // The settings take what the other columns leave, so "Last Run" stays in view.
  g->horizontalHeader()->setSectionResizeMode(kMark, QHeaderView::Fixed);
  g->horizontalHeader()->setSectionResizeMode(kContent, QHeaderView::Stretch);
  g->verticalHeader()->hide();
  g->verticalHeader()->setDefaultSectionSize(20);
  g->setSelectionBehavior(QAbstractItemView::SelectRows);
  // One highlighted row at a time; marking several rows is done with the check boxes in kMark.
  g->setSelectionMode(QAbstractItemView::SingleSelection);
  // Cells cannot be edited, but the check box in kMark still toggles because its item is
  // user-checkable.
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  g->setItemDelegateForColumn(kContent, new HtmlDelegate(g));
  g->setWordWrap(true);  // the error line of a failed run, in "Last Run"
  // The signal's first argument is the new current row, the only one the lambda takes.
  connect(g, &QTableWidget::currentCellChanged, this, [this](int row) { gSelectCell(row); });
  // Double-clicking edits only when Edit is enabled, which it is only when there is a current row.
  connect(g, &QTableWidget::cellDoubleClicked, this, [this] {
    if (Edit->isEnabled()) EditExecute();
  });
  // Toggling a check box changes an item, which re-evaluates the targets and the Watch caption.
  connect(g, &QTableWidget::itemChanged, this, &Tf_indexes::UpdateActions);

  lfile = new QLabel;
  lreb = new QLabel;
  lsize = new QLabel;
  lnfiles = new QLabel;
  llast = new QLabel;
  llast->setWordWrap(true);
  llast->setTextFormat(Qt::RichText);
  for (QLabel* value : {lfile, lreb, lsize, lnfiles})
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lreb->setWordWrap(true);  // the reason an index cannot be read may be long
  llast->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
  // The only links llast shows are to skipped-files reports.
  connect(llast, &QLabel::linkActivated, this,
          [this](const QString& link) { FollowLink(this, QUrl(link)); });
  auto* group = new QGroupBox(QStringLiteral("Index File"));
  auto* facts = new QFormLayout(group);
  facts->addRow(lfile);
  facts->addRow(QStringLiteral("Rebuilt:"), lreb);
  facts->addRow(QStringLiteral("File Size:"), lsize);
  facts->addRow(QStringLiteral("Files in Index:"), lnfiles);
  facts->addRow(QStringLiteral("Last Run:"), llast);

  // Shown only when the list is empty and reading the profiles raised no error.
  emptyNote = new QLabel(QStringLiteral(
      "<b>No index profiles yet.</b> Press <b>Add</b> to create one: give it a name, an "
      "index title and an index file, add the folders of your documents and press Save. "
      "Then press <b>Refresh</b> to build the index, and search it with VexaDoc."));
  emptyNote->setWordWrap(true);
  emptyNote->setMargin(8);
  emptyNote->setStyleSheet(QStringLiteral("background:#fff8d6; border:1px solid #e6d27a;"));
  emptyNote->hide();

  auto* central = new QWidget;
  auto* layout = new QVBoxLayout(central);
  layout->addWidget(emptyNote);
  layout->addWidget(g, 1);
  layout->addWidget(group);
  setCentralWidget(central);
  // Creating the status bar is what lets the actions' status tips appear.
  statusBar();  // shows the actions' hints
  // With no rows yet, no action has a target, so Edit and the row actions start disabled.
  UpdateActions();
}

// Reads all rows before touching the grid. If one profile file cannot be parsed, the rows read
// before it are still shown, and the error box comes after the grid is consistent.
void Tf_indexes::RefreshList() {
  std::vector<ProfileRow> rows;
  std::string error;
  try {
    AppendProfileRows(ProfilesFolder(), LogsFolder(), rows);
  } catch (const std::exception& e) {
    error = e.what();
  }
  // Stops currentCellChanged and itemChanged while rows are added, so gSelectCell never runs
  // against a half-filled lastRuns_; it is called explicitly below.
  const QSignalBlocker quiet(g);
  g->setRowCount(0);
  // Cleared together with the grid because AddRow appends one entry to each per row, and both are
  // indexed by row number.
  lastRuns_.clear();
  watchers_.clear();
  for (const ProfileRow& row : rows) AddRow(row);
  // Keeps the remembered row if it still exists, otherwise falls back to the first. With 5 rows
  // and RememberedRow 7 after a deletion, row 0 is highlighted.
  const int row = RememberedRow >= 0 && RememberedRow < g->rowCount() ? RememberedRow : 0;
  if (g->rowCount() > 0) g->setCurrentCell(row, kProfile);
  // -1 clears the facts group when the list is empty.
  gSelectCell(g->rowCount() > 0 ? row : -1);
  emptyNote->setVisible(g->rowCount() == 0 && error.empty());
  UpdateActions();
  if (!error.empty()) prompts_.Error(this, Text(error));
}

void Tf_indexes::AddRow(const ProfileRow& row) {
  const int r = g->rowCount();
  g->insertRow(r);
  auto* mark = new QTableWidgetItem;
  // Checkable, enabled and selectable, but not editable.
  mark->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  mark->setCheckState(Qt::Unchecked);
  g->setItem(r, kMark, mark);
  // A watched profile's cell starts with a "Watched" line above the ending text.
  const std::string lastRun = (row.watcher ? "Watched\n" : "") + LastRunCell(row.last);
  // The order must match the columns from kProfile on, because texts[column - kProfile] fills each
  // column.
  const std::string* texts[] = {&row.profile, &row.content, &lastRun,   &row.ifile,
                                &row.rebuilt, &row.size,    &row.nfiles};
  for (int column = kProfile; column < kColumns; ++column)
    g->setItem(r, column, new QTableWidgetItem(Text(*texts[column - kProfile])));
  using Ending = LastRun::Ending;
  // Red for cancelled, failed and unfinished runs; a finished run and a profile never run keep the
  // default colour.
  if (row.last.ending != Ending::kFinished && row.last.ending != Ending::kNever)
    g->item(r, kLastRun)->setForeground(QColor(0xb3, 0x26, 0x1e));
  g->item(r, kLastRun)->setToolTip(LastRunHtml(row.last));
  lastRuns_.push_back(row.last);
  watchers_.push_back(row.watcher);
  g->resizeRowToContents(r);
  // Adds 8 pixels of padding over the content height, with at least 20 before padding: a 60-pixel
  // folder list gives 68, and a 12-pixel hint gives 28.
  g->setRowHeight(r, std::max(g->rowHeight(r), 20) + 8);
}

// A missing item reads as an empty string.
QString Tf_indexes::Cell(int row, Column column) const {
  const QTableWidgetItem* item = g->item(row, column);
  return item ? item->text() : QString();
}

// Only checked rows. Every row has a mark item because AddRow always sets one.
std::vector<MarkedProfile> Tf_indexes::MarkedRows() const {
  std::vector<MarkedProfile> marked;
  for (int row = 0; row < g->rowCount(); ++row)
    if (g->item(row, kMark)->checkState() == Qt::Checked)
      marked.push_back({Cell(row, kProfile).toStdString(), Cell(row, kIfile).toStdString()});
  return marked;
}

// Checked rows, or else the current row. With rows 0 and 3 checked and row 2 current the result is
// {0, 3}; with none checked it is {2}.
std::vector<int> Tf_indexes::TargetRowNumbers() const {
  std::vector<int> rows;
  for (int row = 0; row < g->rowCount(); ++row)
    if (g->item(row, kMark)->checkState() == Qt::Checked) rows.push_back(row);
  const int current = g->currentRow();
  if (rows.empty() && current >= 0 && current < g->rowCount()) rows.push_back(current);
  return rows;
}

// The same rule as TargetRowNumbers, as name and index-file pairs.
std::vector<MarkedProfile> Tf_indexes::TargetRows() const {
  std::vector<MarkedProfile> rows = MarkedRows();
  const int current = g->currentRow();
  if (rows.empty() && current >= 0 && current < g->rowCount())
    rows.push_back({Cell(current, kProfile).toStdString(), Cell(current, kIfile).toStdString()});
  return rows;
}

namespace {

std::vector<std::string> ProfilePaths(const std::vector<MarkedProfile>& rows) {
  std::vector<std::string> paths;
  for (const MarkedProfile& row : rows) paths.push_back(ProfilePath(row.profile));
  return paths;
}

}  // namespace

std::vector<std::string> Tf_indexes::MarkedProfilePaths() const {
  return ProfilePaths(MarkedRows());
}

std::vector<std::string> Tf_indexes::TargetProfilePaths() const {
  return ProfilePaths(TargetRows());
}

// After RefreshList it highlights row 0; signals are not blocked here, so gSelectCell runs and
// RememberedRow becomes 0.
void Tf_indexes::FormShow() {
  for (QLabel* value : {lfile, lreb, lsize, lnfiles, llast}) value->clear();
  RefreshList();
  if (g->rowCount() > 0) g->setCurrentCell(0, kProfile);
}

void Tf_indexes::gSelectCell(int row) {
  // Every detail comes from the row's hidden columns, plus lastRuns_ and watchers_, which are
  // checked against their size.
  const bool valid = row >= 0 && row < g->rowCount();
  lfile->setText(valid ? Cell(row, kIfile) : QString());
  lreb->setText(valid ? Text(DisplayDateTime(Cell(row, kRebuilt).toStdString())) : QString());
  lsize->setText(valid ? Cell(row, kSize) : QString());
  lnfiles->setText(valid ? Cell(row, kNfiles) : QString());
  QString last;
  if (valid && row < static_cast<int>(lastRuns_.size())) {
    if (watchers_[row])
      last = QStringLiteral("Watched (process %1): kept current as files change. ")
                 .arg(watchers_[row]);
    last += LastRunHtml(lastRuns_[row]);
  }
  llast->setText(last);
  // Only a valid row is remembered, so clearing the selection on an empty list keeps the earlier
  // choice.
  if (valid) RememberedRow = row;
  UpdateActions();
}

void Tf_indexes::NewExecute() {
  const std::string saved = editor_.NewProfile();
  RefreshList();
  // The new profile is the one Refresh should act on next, wherever its name sorts.
  HighlightProfile(saved);
}

void Tf_indexes::EditExecute() {
  const int row = g->currentRow();
  // With no current row there is no profile to edit.
  if (row < 0) return;
  const std::string saved = editor_.EditProfile(Cell(row, kProfile).toStdString());
  RefreshList();
  HighlightProfile(saved);  // a profile saved under a new name moves in the list
}

// An empty name means nothing was saved, and the selection RefreshList chose stays.
void Tf_indexes::HighlightProfile(const std::string& name) {
  for (int row = 0; row < g->rowCount() && !name.empty(); ++row) {
    if (Cell(row, kProfile).toStdString() == name) {
      g->setCurrentCell(row, kProfile);
      return;
    }
  }
}

void Tf_indexes::DeleteExecute() { RunDeletion(&DeleteProfiles); }

// The list of indexes is read from Config(). An error from its load or save is shown, and the grid
// is refreshed either way, since files may already be gone before the throw.
void Tf_indexes::RunDeletion(Deletion deletion) {
  try {
    TindexList list(Config());
    deletion(TargetRows(), list, [this](const std::string& question) {
      return prompts_.Confirm(this, Text(question));
    });
  } catch (const std::exception& e) {
    prompts_.Error(this, Text(e.what()));
  }
  RefreshList();
}

void Tf_indexes::RefreshExecute() {
  // The targets are taken before hiding, while the grid's checks and current row are still valid.
  const std::vector<std::string> paths = TargetProfilePaths();
  const int remembered = RememberedRow;
  hide();
  runWindow_.Run().RunProfiles(paths, true);
  show();
  // show() runs showEvent and then FormShow, which moves the current row to 0; restoring the
  // remembered row first lets the next RefreshList highlight it again.
  RememberedRow = remembered;
  RefreshList();
}

void Tf_indexes::RebuildExecute() {
  QString names;
  for (const MarkedProfile& row : TargetRows())
    names += (names.isEmpty() ? QString() : QStringLiteral(", ")) + Text(row.profile);
  if (!prompts_.Confirm(
          this, QStringLiteral("Do you really want to rebuild selected indexes from scratch?\n\n"
                               "Profiles: %1")
                    .arg(names)))
    return;
  // The full-rebuild option is set only around this run and cleared after it, so later Refresh
  // runs update the index instead of rebuilding it.
  options_.optFull = true;
  RefreshExecute();
  options_.optFull = false;
}

void Tf_indexes::Delete_indexExecute() { RunDeletion(&DeleteIndexFiles); }

bool Tf_indexes::AnyTargetWatched() const {
  // Relies on watchers_ having an entry for every row, which AddRow ensures.
  for (const int row : TargetRowNumbers()) {
    if (watchers_[row]) return true;
  }
  return false;
}

void Tf_indexes::WatchExecute() {
  // Toggles: if any target is watched, all watched targets are stopped and nothing is started;
  // otherwise a watch starts for each target. With A watched and B not, both checked, only A's
  // watch stops.
  const bool stop = AnyTargetWatched();
  try {
    for (const int row : TargetRowNumbers()) {
      if (stop && watchers_[row]) {
        StopWatch(watchers_[row]);
      } else if (!stop) {
        // Returns once the watch holds its index's lock, or throws its reason.
        StartWatch(ProgramFolder() + "/xvexai", Cell(row, kProfile).toStdString(),
                   Cell(row, kIfile).toStdString());
      }
    }
  } catch (const std::exception& e) {
    prompts_.Error(this, Text(e.what()));
  }
  // A stopped watch lets go of its lock at its next safe point; give it a moment.
  if (stop) QThread::msleep(300);
  RefreshList();
}

void Tf_indexes::EditUpdate() { Edit->setEnabled(g->rowCount() > 0 && g->currentRow() >= 0); }

// Every row action needs at least one target, either checked or highlighted.
void Tf_indexes::RefreshUpdate() {
  const bool targets = !TargetRows().empty();
  for (QAction* action : {Delete, Refresh, Rebuild, Delete_index, Watch})
    action->setEnabled(targets);
  Watch->setText(targets && AnyTargetWatched() ? QStringLiteral("Stop Watching")
                                               : QStringLiteral("Start Watching"));
}

void Tf_indexes::UpdateActions() {
  EditUpdate();
  RefreshUpdate();
}

void Tf_indexes::Hell1Click() { ShowHelpTopic(this, kHelpProfileManager); }

void Tf_indexes::About1Click() {
  ShowAboutBox(this,
               {ProgramName(), QStringLiteral("Builds and updates the search indexes of VexaDoc: "
                                              "profiles name the folders to read, runs keep each "
                                              "index up to date.")});
}

// Only a show the program asks for, not one from the window system, refreshes the list.
void Tf_indexes::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

void Tf_indexes::closeEvent(QCloseEvent* event) {
  // The closed signal is emitted only when the close is accepted.
  QMainWindow::closeEvent(event);
  if (event->isAccepted()) emit closed();
}

}  // namespace vexa
