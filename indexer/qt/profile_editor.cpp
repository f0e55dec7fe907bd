/*
 * Dialog that edits one indexer profile: a name, tag, title and index file, and a grid with one
 * folder row each, holding an enabled check, include masks and a hidden exclude column. NewProfile
 * or EditProfile fills the fields, takes a snapshot string of the profile as shown, runs the
 * dialog modally and returns the name it saved under, or empty if nothing was saved. Every edit of
 * a field or grid cell reaches UpdateActions, which rebuilds the profile and compares it with the
 * snapshot to enable Save. Saving, by the button or on closing after a question, writes the file
 * and reads it back; only then do the snapshot and saved name change.
 */
#include "indexer/qt/profile_editor.h"

#include <QAction>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValidator>
#include <exception>
#include <filesystem>

#include "common/qt/help_about.h"
#include "config/folders.h"
#include "indexer/qt/editor_rules.h"
#include "indexer/qt/icons.h"
#include "indexer/qt/prompts.h"

namespace vexa {
namespace {

constexpr char kChangedQuestion[] =
    "Indexer profile have been changed. Do you want to save settings?";
constexpr char kRefusedNote[] =
    "A profile name becomes a file name: blanks, points and the characters "
    "\\ / > < , : ; * \" ' ( ) & % @ ! ~ ` | { } [ ] = + cannot be part of it.";
constexpr char kNoNameMessage[] =
    "A profile without a name cannot be saved. Enter a Profile Name, or press Cancel to "
    "close without saving.";

// Refuses any text holding one of the characters a profile name must not contain: typed
// characters are dropped, and so is a paste that holds one (a pasted "/" would send the
// profile file into a folder that does not exist).
class ProfileNameValidator : public QValidator {
 public:
  using QValidator::QValidator;
  // Checking the whole text, not just the typed character, is what catches pastes. Invalid makes
  // QLineEdit keep its old text and emit inputRejected, which shows the note.
  State validate(QString& input, int&) const override {
    for (QChar c : input)
      if (IsRefusedProfileChar(c.unicode())) return Invalid;
    return Acceptable;
  }
};

// Commits a cell's text to the grid at every keystroke, so the grid always holds what the
// user sees and the change detection and "Save" follow the typing.
class CommitOnEditDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // textEdited fires only for the user's typing, not for setText. commitData writes the editor's
  // text into the item, which reaches UpdateActions through itemChanged.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
      // createEditor is const, but emitting a signal needs a non-const object.
      auto* self = const_cast<CommitOnEditDelegate*>(this);
      connect(line, &QLineEdit::textEdited, self, [self, line] { emit self->commitData(line); });
    }
    return editor;
  }
};

std::string Utf8(const QString& text) { return text.toStdString(); }
QString Text(const std::string& text) { return QString::fromStdString(text); }

QTableWidgetItem* HeaderItem(const char* text, const char* hint) {
  auto* item = new QTableWidgetItem(QString::fromLatin1(text));
  if (hint) item->setToolTip(QString::fromLatin1(hint));
  return item;
}

// A push button that stands for an action: it triggers it and follows its enabling.
void BindButton(QPushButton* button, QAction* action) {
  // QAction::changed also fires for changes other than enabling; the lambda simply copies the
  // current enabled state each time.
  QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
  QObject::connect(action, &QAction::changed, button,
                   [button, action] { button->setEnabled(action->isEnabled()); });
}

}  // namespace

namespace editor {

TForm1::TForm1(Prompts& prompts, QWidget* parent) : QDialog(parent), prompts_(prompts) {
  setWindowTitle(QStringLiteral("New Index Profile"));
  setWindowIcon(IndexerIcon());
  resize(720, 480);

  e_prof = new QLineEdit;
  QFont bold = e_prof->font();
  bold.setBold(true);
  e_prof->setFont(bold);
  e_prof->setToolTip(QStringLiteral("A short name of Index Profile (like a file name)"));
  // The validator is parented to the field, so it is deleted with it.
  e_prof->setValidator(new ProfileNameValidator(e_prof));
  e_profNote = new QLabel(QString::fromLatin1(kRefusedNote));
  e_profNote->setWordWrap(true);
  QPalette notePalette = e_profNote->palette();
  notePalette.setColor(QPalette::WindowText, QColor(0xb3, 0x26, 0x1e));
  e_profNote->setPalette(notePalette);
  e_profNote->hide();
  // The note appears when a character is refused and hides at the next accepted edit.
  connect(e_prof, &QLineEdit::inputRejected, e_profNote, &QWidget::show);
  connect(e_prof, &QLineEdit::textEdited, e_profNote, &QWidget::hide);
  e_tag = new QLineEdit;
  e_title = new QLineEdit;
  e_title->setToolTip(QStringLiteral("One-line description of documents that have been indexed"));
  e_ind = new QLineEdit;
  // The filter watches for focus leaving the index field, where e_indExit adds ".db".
  e_ind->installEventFilter(this);
  e_indBrowse = new QToolButton;
  e_indBrowse->setIcon(ThemeIcon("document-open", QStyle::SP_DialogOpenButton));
  e_indBrowse->setToolTip(QStringLiteral("The file of indexed data"));
  auto* indexRow = new QHBoxLayout;
  indexRow->setSpacing(4);
  indexRow->addWidget(e_ind, 1);
  indexRow->addWidget(e_indBrowse);

  auto* fields = new QFormLayout;
  fields->addRow(QStringLiteral("Profile &Name:"), e_prof);
  fields->addRow(QString(), e_profNote);
  fields->addRow(QStringLiteral("&Tag:"), e_tag);
  fields->addRow(QStringLiteral("Index T&itle:"), e_title);
  auto* indexLabel = new QLabel(QStringLiteral("Index &File:"));
  indexLabel->setBuddy(e_ind);
  fields->addRow(indexLabel, indexRow);

  // The Exclude column is hidden but still filled by AddRow and read by ProfileOfFields, so
  // exclude masks that were loaded survive a save.
  g = new QTableWidget(0, 4);
  g->setHorizontalHeaderItem(kEn, HeaderItem("", nullptr));
  g->setHorizontalHeaderItem(kPath, HeaderItem("Directory", "Paths to be indexed"));
  g->setHorizontalHeaderItem(kIncl, HeaderItem("Include", "Indexing extensions"));
  g->setHorizontalHeaderItem(kExcl, HeaderItem("Exclude", nullptr));
  g->setColumnHidden(kExcl, true);
  g->setSelectionBehavior(QAbstractItemView::SelectRows);
  g->setSelectionMode(QAbstractItemView::SingleSelection);
  // AnyKeyPressed lets typing on a selected cell start editing it.
  g->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                     QAbstractItemView::AnyKeyPressed);
  g->setItemDelegate(new CommitOnEditDelegate(g));
  g->setWordWrap(true);
  g->verticalHeader()->hide();
  g->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);  // wrapped paths
  g->verticalHeader()->setMinimumSectionSize(g->fontMetrics().height() + 10);
  g->horizontalHeader()->setSectionResizeMode(kEn, QHeaderView::Fixed);
  g->horizontalHeader()->setSectionResizeMode(kPath, QHeaderView::Stretch);
  g->horizontalHeader()->setSectionResizeMode(kIncl, QHeaderView::Interactive);
  g->setColumnWidth(kEn, 28);
  g->setColumnWidth(kIncl, 250);

  addPath = new QPushButton(ThemeIcon("list-add", QStyle::SP_FileDialogNewFolder),
                            QStringLiteral("&Add Path"));
  deletePath = new QPushButton(ThemeIcon("list-remove", QStyle::SP_TrashIcon),
                               QStringLiteral("&Delete Path"));
  auto* gridButtons = new QVBoxLayout;
  gridButtons->addWidget(addPath);
  gridButtons->addWidget(deletePath);
  gridButtons->addStretch();
  auto* gridRow = new QHBoxLayout;
  gridRow->addWidget(g, 1);
  gridRow->addLayout(gridButtons);

  auto* buttons = new QDialogButtonBox;
  help = buttons->addButton(QDialogButtonBox::Help);
  save = buttons->addButton(QDialogButtonBox::Save);
  cancel = buttons->addButton(QDialogButtonBox::Cancel);
  // Enter in a field must not save: no button is the dialog's default.
  for (QPushButton* button : {addPath, deletePath, help, save, cancel}) {
    button->setAutoDefault(false);
    button->setDefault(false);
  }

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addLayout(gridRow, 1);
  layout->addWidget(buttons);

  // The Save and Delete Path buttons follow these actions' enabling, which UpdateActions sets.
  Action_save = new QAction(QStringLiteral("Save"), this);
  delete_ = new QAction(QStringLiteral("Delete Path"), this);
  BindButton(save, Action_save);
  BindButton(deletePath, delete_);
  connect(Action_save, &QAction::triggered, this, &TForm1::SaveClick);
  connect(delete_, &QAction::triggered, this, &TForm1::DeletePathClick);
  connect(addPath, &QPushButton::clicked, this, &TForm1::AddPathClick);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(help, &QPushButton::clicked, this, &TForm1::Button5Click);
  connect(e_indBrowse, &QToolButton::clicked, this, &TForm1::BrowseIndexFile);

  // Row insertions and removals are watched too, so AddRow and DeletePathClick update Save's
  // state. The last call sets the state the dialog starts with.
  for (QLineEdit* field : {e_prof, e_tag, e_title, e_ind})
    connect(field, &QLineEdit::textChanged, this, &TForm1::UpdateActions);
  connect(g, &QTableWidget::itemChanged, this, &TForm1::UpdateActions);
  connect(g, &QTableWidget::itemSelectionChanged, this, &TForm1::UpdateActions);
  connect(g->model(), &QAbstractItemModel::rowsInserted, this, &TForm1::UpdateActions);
  connect(g->model(), &QAbstractItemModel::rowsRemoved, this, &TForm1::UpdateActions);
  UpdateActions();
}

// exec blocks until the dialog closes. savedName_ is set only by a save that succeeded, so
// cancelling returns an empty name.
std::string TForm1::NewProfile() {
  PrepareNew();
  e_prof->setFocus();
  exec();
  return savedName_;
}

// When the profile cannot be found or loaded, the dialog is never shown and the result is empty.
std::string TForm1::EditProfile(const std::string& name) {
  if (!PrepareEdit(name)) return {};
  e_prof->setFocus();
  exec();
  return savedName_;
}

void TForm1::PrepareNew() {
  profileName_.clear();
  savedName_.clear();
  ClearFields();
  // The snapshot is taken after clearing, so an untouched new dialog counts as unchanged and Save
  // stays disabled.
  snapshot_ = BuildProfile("");
  openedIndexFile_.clear();
  setWindowTitle(QStringLiteral("New Index Profile"));
  UpdateActions();
}

bool TForm1::PrepareEdit(const std::string& name) {
  setWindowTitle(QStringLiteral("Updating Index Profile"));
  profileName_ = name;
  savedName_.clear();
  const std::string path = ProfilePath(name);
  // A missing file is reported and the edit ends; load errors are shown and end it too.
  if (!std::filesystem::exists(path)) {
    prompts_.Inform(this, Text("The file " + path + " is not found"));
    return false;
  }
  TIndp profile;
  try {
    profile.LoadProfile(path, "Index");
  } catch (const std::exception& error) {
    prompts_.Error(this, Text(error.what()));
    return false;
  }
  ClearFields();
  e_ind->setText(Text(profile.ifile));
  e_title->setText(Text(profile.title));
  e_prof->setText(Text(name));
  e_tag->setText(Text(profile.tag));
  for (const TIndpItem& item : profile.items) AddRow(item);
  // The snapshot is taken after filling, so the profile as loaded counts as unchanged.
  // openedIndexFile_ lets IndexFolderReady skip the folder check while the index file is
  // untouched.
  snapshot_ = BuildProfile("");
  openedIndexFile_ = e_ind->text();
  UpdateActions();
  return true;
}

// A missing cell reads as empty text; a row counts as enabled only when its check item exists and
// is checked.
TIndp TForm1::ProfileOfFields() const {
  TIndp profile;
  profile.title = Utf8(e_title->text());
  profile.ifile = Utf8(e_ind->text());
  profile.tag = Utf8(e_tag->text());
  const auto cell = [this](int row, int column) {
    const QTableWidgetItem* item = g->item(row, column);
    return item ? Utf8(item->text()) : std::string();
  };
  for (int row = 0; row < g->rowCount(); ++row) {
    const QTableWidgetItem* check = g->item(row, kEn);
    profile.items.Add({cell(row, kPath), cell(row, kIncl), cell(row, kExcl),
                       check && check->checkState() == Qt::Checked});
  }
  return profile;
}

// The name field is appended to the signature, so a rename alone counts as a change. With a
// non-empty saveName, the profile is also written under that name; an empty name only builds it.
std::string TForm1::BuildProfile(const std::string& saveName) {
  // The grid's delegate commits every keystroke, so no edit is pending here.
  const TIndp profile = ProfileOfFields();
  if (!saveName.empty()) profile.SaveProfile(ProfilePath(saveName), "Index");
  return profile.Signature() + Utf8(e_prof->text());
}

// Returns true when the dialog may close: nothing changed, the user declined the question (closing
// then discards the edits), or the save succeeded. Returns false, keeping the dialog open, when
// there is no name, the index folder is not ready, or the write failed.
bool TForm1::SaveIfChanged(bool ask) {
  const std::string current = BuildProfile("");
  if (current == snapshot_) return true;
  if (ask && !prompts_.Confirm(this, QString::fromLatin1(kChangedQuestion))) return true;
  const std::string name = Utf8(e_prof->text());
  if (name.empty()) {
    prompts_.Inform(this, QString::fromLatin1(kNoNameMessage));
    return false;
  }
  if (!IndexFolderReady()) return false;
  try {
    BuildProfile(name);
    // SaveProfile keeps quiet when the file cannot be written; read it back to be sure
    // the user's work is on disk before the dialog closes.
    TIndp written;
    written.LoadProfile(ProfilePath(name), "Index");
    // The read-back is compared with the profile built before writing, so any difference means the
    // file on disk is not what the user sees.
    if (written.Signature() + name != current) {
      prompts_.Error(this, Text("The profile could not be written to " + ProfilePath(name)));
      return false;
    }
  } catch (const std::exception& error) {
    prompts_.Error(this, Text(error.what()));
    return false;
  }
  // The snapshot and saved name change only after the write is confirmed.
  snapshot_ = current;
  savedName_ = name;
  UpdateActions();
  return true;
}

bool TForm1::IndexFolderReady() {
  // An index path left as loaded is not checked again.
  if (e_ind->text() == openedIndexFile_) return true;
  const std::filesystem::path folder = std::filesystem::path(Utf8(e_ind->text())).parent_path();
  std::error_code error;
  // A bare file name has an empty parent and passes. With an error code, is_directory does not
  // throw; a failure counts as no folder and leads to the question.
  if (folder.empty() || std::filesystem::is_directory(folder, error)) return true;
  if (!prompts_.Confirm(this, Text("The folder " + folder.string() +
                                   " of the index file does not exist. Do you want to create it?")))
    return false;
  // create_directories returns false without an error when the folder already exists, for example
  // if it appeared meanwhile; only a real error is reported.
  if (!std::filesystem::create_directories(folder, error) && error) {
    prompts_.Error(
        this, Text("The folder " + folder.string() + " could not be created: " + error.message()));
    return false;
  }
  return true;
}

void TForm1::SaveClick() {
  // Nothing is asked here: the click is the user's choice to save. The dialog is accepted only
  // when the save succeeded.
  if (SaveIfChanged(false)) accept();
}

void TForm1::Action_saveUpdate() {
  // BuildProfile with an empty name never writes; it only gives the string to compare.
  Action_save->setEnabled(SaveAllowed(Utf8(e_prof->text()), Utf8(e_ind->text()),
                                      Utf8(e_title->text()), g->rowCount(),
                                      BuildProfile("") != snapshot_));
}

void TForm1::AddPathClick() {
  const QString folder = prompts_.ChooseFolder(this);
  if (folder.isEmpty()) return;
  // A new row is enabled, takes the default masks and has no exclude. It is selected so that
  // Delete Path applies to it.
  AddRow({Utf8(folder), kDefaultMasks, "", true});
  g->selectRow(g->rowCount() - 1);
}

void TForm1::DeletePathClick() {
  const int row = g->currentRow();
  // currentRow is -1 when no row is current.
  if (row >= 0) g->removeRow(row);
}

void TForm1::deleteUpdate() {
  delete_->setEnabled(g->rowCount() > 0 && !g->selectedItems().isEmpty());
  const bool named = !e_prof->text().isEmpty();
  // The index fields wait for a name, since the proposed index file is made from it.
  e_ind->setEnabled(named);
  e_indBrowse->setEnabled(named);
}

void TForm1::e_indExit() { e_ind->setText(Text(WithIndexExtension(Utf8(e_ind->text())))); }

QString TForm1::e_indBeforeDialog() const {
  return Text(ProposedIndexFile(Utf8(e_ind->text()), Utf8(e_prof->text())));
}

void TForm1::Button5Click() { ShowHelpTopic(this, kHelpProfileEditor); }

void TForm1::BrowseIndexFile() {
  // With an empty index field, the proposal is the profile name plus ".db".
  QString proposed = e_indBeforeDialog();
  // A bare name opens the dialog in the data folder, beside the configuration file.
  if (!proposed.contains(QLatin1Char('/')))
    proposed = Text(DataFolder()) + QLatin1Char('/') + proposed;
  const QString chosen = prompts_.ChooseIndexFile(this, proposed);
  if (!chosen.isEmpty()) e_ind->setText(chosen);
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (!SaveIfChanged(true)) {
    // Ignoring the event keeps the dialog open with the user's edits.
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void TForm1::keyPressEvent(QKeyEvent* event) {
  // Escape goes through close(), so closeEvent asks about unsaved changes. QDialog's own Escape
  // handling would reject the dialog without that check.
  if (event->matches(QKeySequence::Cancel)) {
    close();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  // The base result is passed on, so the focus change is still handled normally.
  if (watched == e_ind && event->type() == QEvent::FocusOut) e_indExit();
  return QDialog::eventFilter(watched, event);
}

void TForm1::AddRow(const TIndpItem& item) {
  const int row = g->rowCount();
  g->insertRow(row);
  auto* check = new QTableWidgetItem;
  // The check cell is checkable and selectable but not editable as text.
  check->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  check->setCheckState(item.en ? Qt::Checked : Qt::Unchecked);
  g->setItem(row, kEn, check);
  g->setItem(row, kPath, new QTableWidgetItem(Text(item.path)));
  g->setItem(row, kIncl, new QTableWidgetItem(Text(item.incl)));
  g->setItem(row, kExcl, new QTableWidgetItem(Text(item.excl)));
}

void TForm1::ClearFields() {
  // Clearing the row count deletes the old rows' items, so rows from an earlier use do not carry
  // over.
  g->setRowCount(0);
  for (QLineEdit* field : {e_ind, e_title, e_prof, e_tag}) field->clear();
}

void TForm1::UpdateActions() {
  Action_saveUpdate();
  deleteUpdate();
}

}  // namespace editor
}  // namespace vexa
