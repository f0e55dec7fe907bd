/*
 * Builds the search window's widgets in code and wires them to a SearchWindowLogic, which calls
 * back into this class through the SearchWindowView overrides. Control runs one way: widget
 * signals go to the logic's handlers. These signals are the Search button, Enter in the query box,
 * a choice in the chooser, Config, and clicks inside the result view. The logic answers by filling
 * the chooser, value labels, history and page through the view methods. The logic must exist
 * before any signal is connected and before the first showEvent, since every handler dereferences
 * logic_. ConfigClick hides the window while the indexer runs and shows it again, which lets
 * showEvent reload the index list.
 */
#include "search/qt/search_form.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

#include "common/qt/elided_label.h"
#include "common/qt/help_about.h"
#include "config/folders.h"
#include "index/search_text.h"
#include "search/qt/result_view.h"
#include "search/qt/search_icon.h"

namespace vexa {

namespace {

constexpr char kProductName[] = "VexaDoc";
constexpr int kWidth = 900;
constexpr int kHeight = 639;
constexpr int kTopPanelHeight = 90;
const QColor kValueColour(60, 102, 181);

// A value label of the Search Area: named as the form names it and drawn in blue.
template <class Label>
Label* ValueLabel(Label* label, const char* name) {
  // Works for QLabel and ElidedLabel alike; the blue goes in the palette's WindowText role, which
  // a label paints its text with.
  label->setObjectName(name);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, kValueColour);
  label->setPalette(palette);
  return label;
}

// Every string from the logic is UTF-8, and fromStdString decodes it as such.
QString Text(const std::string& utf8) { return QString::fromStdString(utf8); }

}  // namespace

namespace search {

TForm1::TForm1(Shell& shell, QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QStringLiteral("%1 %2").arg(kProductName, VEXA_VERSION));
  setWindowIcon(SearchIcon());

  qq_ = new QComboBox;
  qq_->setObjectName("qq");
  qq_->setEditable(true);
  qq_->setInsertPolicy(QComboBox::NoInsert);  // the history is kept by the logic
  qq_->setCompleter(nullptr);                 // Enter searches what was typed, not a guess
  QFont bold = qq_->font();
  bold.setBold(true);
  qq_->setFont(bold);
  qq_->setMinimumWidth(260);
  qq_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The syntax help is escaped and wrapped in pre, so the rich-text tooltip keeps its line breaks
  // and alignment and shows any angle brackets literally.
  qq_->setToolTip(QStringLiteral("<pre>%1</pre>")
                      .arg(QString::fromStdString(QuerySyntaxHelp()).toHtmlEscaped()));
  allwords_ = new QCheckBox(tr("&All words"));
  allwords_->setObjectName("allwords");
  allwords_->setToolTip(tr("List only documents that hold every word of the query"));

  searchb_ = new QPushButton(tr("&Search"));
  searchb_->setObjectName("searchb");
  searchb_->setDefault(true);

  srca_ = new QComboBox;
  srca_->setObjectName("srca");
  // Shown while the chooser's current index is -1, which is how the logic reports that nothing is
  // chosen.
  srca_->setPlaceholderText(tr("(no index yet: press Config to create one)"));
  auto* config = new QPushButton(tr("C&onfig"));
  config->setToolTip(tr("Create and update indexes in the indexer"));
  config->setObjectName("Config");

  eind_ = ValueLabel(new ElidedLabel, "eind");  // a long path keeps both ends
  ereb_ = ValueLabel(new QLabel, "ereb");
  esize_ = ValueLabel(new QLabel, "esize");
  ecount_ = ValueLabel(new QLabel, "ecount");

  // Three lines: the chooser with Config; the index path, which may take the whole
  // width; the figures of the index.
  auto* area = new QGroupBox(tr("Search Area"));
  auto* grid = new QGridLayout(area);
  grid->setContentsMargins(6, 0, 6, 2);
  grid->setVerticalSpacing(1);
  // The chooser spans columns 0 and 1 so Config sits at the right end; only column 1 stretches, so
  // the captions in column 0 keep their width.
  grid->addWidget(srca_, 0, 0, 1, 2);
  grid->addWidget(config, 0, 2);
  grid->addWidget(new QLabel(tr("Index")), 1, 0);
  grid->addWidget(eind_, 1, 1, 1, 2);
  grid->addWidget(new QLabel(tr("Rebuilt")), 2, 0);
  auto* figures = new QHBoxLayout;
  // Uses the grid's spacing so the figures line up with the rest of the group.
  figures->setSpacing(grid->horizontalSpacing());
  figures->addWidget(ereb_);
  // Each figure is a caption followed by its value, 16 pixels after the previous pair; the stretch
  // after the loop keeps them packed to the left.
  for (const auto& [caption, value] : {std::pair{"File size", esize_}, {"Documents", ecount_}}) {
    figures->addSpacing(16);
    figures->addWidget(new QLabel(tr(caption)));
    figures->addWidget(value);
  }
  figures->addStretch();
  grid->addLayout(figures, 2, 1, 1, 2);
  grid->setColumnStretch(1, 1);

  // The query box and the Search button on their line, the query's options below them;
  // the box shares the width with the Search Area.
  auto* query = new QGridLayout;
  query->setContentsMargins(0, 0, 0, 0);
  query->addWidget(qq_, 0, 0);
  query->addWidget(searchb_, 0, 1);
  query->addWidget(allwords_, 1, 0, Qt::AlignLeft | Qt::AlignTop);
  // Spare height of the fixed panel goes to the options row, so the query line stays at the top.
  query->setRowStretch(1, 1);
  query->setRowMinimumHeight(1, qq_->sizeHint().height());

  auto* top = new QWidget;
  top->setFixedHeight(kTopPanelHeight);
  auto* row = new QHBoxLayout(top);
  row->setContentsMargins(8, 10, 8, 4);
  // Width is shared 2:3 between the query column and the Search Area: of 900 pixels less 16 of
  // margins and 8 of spacing, roughly 350 go to the query and 525 to the area.
  row->addLayout(query, 2);
  row->addSpacing(8);
  row->addWidget(area, 3);

  wb_ = new ResultView;
  wb_->setObjectName("wb");

  auto* central = new QWidget;
  auto* column_layout = new QVBoxLayout(central);
  column_layout->setContentsMargins(0, 0, 0, 0);
  column_layout->setSpacing(0);
  column_layout->addWidget(top);
  // The result view takes all height below the fixed-height panel.
  column_layout->addWidget(wb_, 1);
  setCentralWidget(central);

  // Help and About are plain actions on the menu bar, with no drop-down menu; Help also answers
  // the platform's help key.
  QAction* help = menuBar()->addAction(tr("&Help"), this, &TForm1::Help1Click);
  help->setShortcut(QKeySequence::HelpContents);
  menuBar()->addAction(tr("&About"), this, &TForm1::About1Click);

  resize(kWidth, kHeight);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // Centres the window on the primary screen's available area; with no screen the window stays
    // where the system puts it.
    move(screen->availableGeometry().center() - rect().center());
  }

  // Created only after every widget exists, because the logic's constructor already calls
  // SetIndexFacts on this view.
  logic_ = std::make_unique<SearchWindowLogic>(*this, shell);
  // The window starts on an empty page; FormShow on the first show decides what follows.
  wb_->setUrl(QUrl(QStringLiteral("about:blank")));

  connect(searchb_, &QPushButton::clicked, this, &TForm1::searchbClick);
  // Enter in the query box runs the same handler as the button.
  connect(qq_->lineEdit(), &QLineEdit::returnPressed, this, &TForm1::searchbClick);
  // activated fires only for a user's choice, not for the setCurrentIndex in SetIndexTitles, so a
  // refill does not open the index a second time; FormShow calls srcaChange itself.
  connect(srca_, &QComboBox::activated, this,
          [this](int position) { logic_->srcaChange(position); });
  connect(config, &QPushButton::clicked, this, &TForm1::ConfigClick);
  connect(wb_, &ResultView::ElementClicked, this,
          [this](const ElementAttributes& attributes) { logic_->DocumentClick(attributes); });
  qq_->setFocus();
}

TForm1::~TForm1() = default;

void TForm1::SetIndexTitles(const std::vector<std::string>& titles, int chosen) {
  // After the refill, setCurrentIndex takes the logic's position; with -1 nothing is chosen and
  // the placeholder shows.
  srca_->clear();
  for (const std::string& title : titles) srca_->addItem(Text(title));
  srca_->setCurrentIndex(chosen);
}

void TForm1::SetIndexFacts(const IndexFacts& facts) {
  // With empty facts, all four labels go blank.
  eind_->SetFullText(Text(facts.file));
  ereb_->setText(Text(facts.rebuilt));
  esize_->setText(Text(facts.size));
  ecount_->setText(Text(facts.count));
}

void TForm1::SetHistory(const std::vector<std::string>& items, const std::string& text) {
  qq_->clear();
  // addItem makes the first entry current and puts it in the edit field, so the text is set last
  // to leave the query as given.
  for (const std::string& item : items) qq_->addItem(Text(item));
  qq_->setEditText(Text(text));
}

std::string TForm1::QueryText() const { return qq_->currentText().toStdString(); }

bool TForm1::AllWords() const { return allwords_->isChecked(); }

void TForm1::SetAllWords(bool checked) { allwords_->setChecked(checked); }

// Relative addresses in the page resolve in the program folder.
void TForm1::WritePage(const std::string& html) { wb_->WritePage(html, Text(ProgramFolder())); }

void TForm1::ShowError(const std::string& message) {
  QMessageBox::critical(this, QString::fromLatin1(kProductName), Text(message));
}

void TForm1::ShowErrorDetails(const std::string& message, const std::string& details) {
  QMessageBox box(QMessageBox::Critical, QString::fromLatin1(kProductName), Text(message),
                  QMessageBox::Ok, this);
  // Database texts separate their parts with CR, which the details pane shows as one line.
  box.setDetailedText(Text(details).replace(QLatin1Char('\r'), QLatin1Char('\n')));
  box.exec();
}

void TForm1::ShowMessage(const std::string& message) { ShowCopyableMessage(this, Text(message)); }

// Loads about:blank, the same empty page the window starts with.
void TForm1::ClearPage() { wb_->setUrl(QUrl(QStringLiteral("about:blank"))); }

bool TForm1::OfferIndexer(const std::string& message, const std::string& advice) {
  QMessageBox box(QMessageBox::Information, QString::fromLatin1(kProductName), Text(message),
                  QMessageBox::Close, this);
  box.setInformativeText(Text(advice));
  // The result is read from clickedButton rather than from exec, whose return value is not a
  // button code once a custom button is added.
  QPushButton* open = box.addButton(tr("&Open the Indexer"), QMessageBox::AcceptRole);
  box.setDefaultButton(open);
  box.exec();
  // Close or Escape answer false.
  return box.clickedButton() == open;
}

// Goes through ConfigClick, so the indexer check and the hide/show around the run apply here too.
void TForm1::StartIndexer() { ConfigClick(); }

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Restoring a minimized window is spontaneous; only our own show refills the chooser.
  if (!event->spontaneous()) logic_->FormShow();
}

void TForm1::closeEvent(QCloseEvent* event) {
  // The logic saves while the query text is still in the widgets; the base class then accepts the
  // close.
  logic_->FormClose();
  QMainWindow::closeEvent(event);
}

void TForm1::searchbClick() { logic_->searchbClick(); }

void TForm1::ConfigClick() {
  // IndexerReady shows its own message when the program is missing.
  if (!logic_->IndexerReady()) return;
  hide();
  logic_->RunIndexer();
  // Events gathered during the run are handled while the window is still hidden. show() then
  // raises a non-spontaneous showEvent, so FormShow reloads the index list the indexer may have
  // changed.
  QApplication::processEvents();
  show();
}

void TForm1::Help1Click() { ShowHelpTopic(this, kHelpContents); }

void TForm1::About1Click() {
  ShowAboutBox(this, {QString::fromLatin1(kProductName),
                      tr("Searches the documents of your folders by their words and shows "
                         "the best matches first, with the words marked in an excerpt.")});
}

}  // namespace search
}  // namespace vexa
