/*
 * Shows a run of the indexer: a log with clickable addresses, the index file and its size, a
 * progress label and bar, the last file handled and a single button. The Show, log and progress
 * methods only update widgets. The button, and a close confirmed during a run, both go to
 * run_.ButtonClick(), and run_.Running() decides whether the window may close. The window can wait
 * in the system tray. ShowModal() blocks in a nested event loop until closeEvent() quits it.
 */
#include "indexer/qt/run_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSystemTrayIcon>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QVBoxLayout>
#include <filesystem>
#include <system_error>

#include "common/qt/elided_label.h"
#include "common/qt/help_about.h"
#include "config/text.h"
#include "indexer/qt/icons.h"
#include "indexer/qt/prompts.h"

namespace vexa {
namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

// Inserts `text` at the cursor, web and file addresses in it as links.
void InsertWithLinks(QTextCursor& cursor, const QString& text) {
  // Static, so the pattern is compiled once; an address ends at whitespace, <, > or a double
  // quote.
  static const QRegularExpression address(QStringLiteral(R"((?:https?|file)://[^\s<>"]+)"));
  // Text before and after each link is inserted with this empty format, so it does not inherit the
  // previous link's anchor.
  const QTextCharFormat plain;
  qsizetype done = 0;
  for (const QRegularExpressionMatch& match : address.globalMatch(text)) {
    cursor.insertText(text.mid(done, match.capturedStart() - done), plain);
    QTextCharFormat link;
    link.setAnchor(true);
    link.setAnchorHref(match.captured());
    link.setForeground(QApplication::palette().link());
    link.setFontUnderline(true);
    cursor.insertText(match.captured(), link);
    done = match.capturedEnd();
  }
  cursor.insertText(text.mid(done), plain);
}

QLineEdit* ReadOnlyField() {
  auto* field = new QLineEdit;
  field->setReadOnly(true);
  // Clicks still give focus for selecting and copying, but Tab skips these fields.
  field->setFocusPolicy(Qt::ClickFocus);
  return field;
}

}  // namespace

Tindexf::Tindexf(CommandLineOptions& options, Prompts& prompts, QWidget* parent)
    : QWidget(parent, Qt::Window), prompts_(prompts), run_(*this, options) {
  setWindowTitle(QStringLiteral("Reindexing"));
  setWindowIcon(IndexerIcon());
  resize(680, 480);

  m = new QTextBrowser;
  m->setReadOnly(true);
  m->setLineWrapMode(QTextEdit::NoWrap);
  m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Clicks are not followed inside the browser, which would replace the log; anchorClicked hands
  // them to mURLClick.
  m->setOpenLinks(false);
  connect(m, &QTextBrowser::anchorClicked, this, &Tindexf::mURLClick);

  eifile = ReadOnlyField();
  esize = ReadOnlyField();
  // Wide enough for the widest expected size text, plus a margin of 24 pixels.
  esize->setMaximumWidth(esize->fontMetrics().horizontalAdvance(QStringLiteral("0000.0 Gb")) + 24);
  auto* fileRow = new QGridLayout;
  fileRow->addWidget(new QLabel(QStringLiteral("Index File")), 0, 0);
  fileRow->addWidget(new QLabel(QStringLiteral("File Size")), 0, 1);
  fileRow->addWidget(eifile, 1, 0);
  fileRow->addWidget(esize, 1, 1);
  fileRow->setColumnStretch(0, 1);

  lvp = new QLabel;
  // A fixed minimum keeps the progress bar from shifting as the counts grow.
  lvp->setMinimumWidth(
      lvp->fontMetrics().horizontalAdvance(QStringLiteral("000000/000000 (100%)")));
  pb = new QProgressBar;
  pb->setRange(0, 100);
  pb->setValue(0);
  pb->setTextVisible(false);
  auto* progressRow = new QHBoxLayout;
  progressRow->addWidget(lvp);
  progressRow->addWidget(pb, 1);
  lf = new ElidedLabel;

  Button1 = new QPushButton(QStringLiteral("Cancel"));
  connect(Button1, &QPushButton::clicked, this, &Tindexf::Button1Click);
  auto* buttonRow = new QHBoxLayout;
  buttonRow->addStretch();
  buttonRow->addWidget(Button1);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m, 1);
  layout->addLayout(fileRow);
  layout->addLayout(progressRow);
  layout->addWidget(lf);
  layout->addLayout(buttonRow);

  trIcon = new QSystemTrayIcon(IndexerIcon(), this);
  trIcon->setToolTip(QStringLiteral("VexaDoc Indexer - Reindexing"));
  connect(trIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
    // Many Linux trays report a single click only, so it shows the window too.
    if (why == QSystemTrayIcon::DoubleClick || why == QSystemTrayIcon::Trigger) trDblClick();
  });
}

Tindexf::~Tindexf() = default;

void Tindexf::StartInTray() {
  // Without a tray, the window is minimized instead, so it still has somewhere to be reopened
  // from.
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    trIcon->show();
  } else {
    showMinimized();
  }
}

void Tindexf::ClearLog() {
  m->clear();
  logHasLines_ = false;
}

void Tindexf::AppendLogLine(const std::string& line) {
  QTextCursor cursor(m->document());
  cursor.movePosition(QTextCursor::End);
  // A new block is started only after an earlier line, so the first line does not sit below an
  // empty one; ClearLog() resets the flag.
  if (logHasLines_) cursor.insertBlock();
  logHasLines_ = true;
  InsertWithLinks(cursor, Text(line));
  m->verticalScrollBar()->setValue(m->verticalScrollBar()->maximum());
  m->horizontalScrollBar()->setValue(0);  // lines are read from their start
  // repaint() paints at once instead of waiting for the event loop.
  m->viewport()->repaint();
}

void Tindexf::ExtendLastLogLine(const std::string& tail) {
  QTextCursor cursor(m->document());
  cursor.movePosition(QTextCursor::End);
  // Addresses are matched only within the tail, so an address split between a line and its tail
  // does not become one link.
  InsertWithLinks(cursor, Text(tail));
  m->viewport()->repaint();
}

void Tindexf::ScrollLogToEnd() {
  m->moveCursor(QTextCursor::End);
  m->ensureCursorVisible();
  // The caret at the end of a long last line (an error) would scroll the log sideways.
  m->horizontalScrollBar()->setValue(0);
  m->setFocus();
  // A profile's run has ended: the size the manager will show, whether or not the
  // 10-second refresh came round during a short run.
  std::error_code error;
  const std::string file = eifile->text().toStdString();
  // The error_code overload does not throw; on failure the error is set and the size is left as
  // shown.
  const auto size = file.empty() ? 0 : std::filesystem::file_size(file, error);
  if (!file.empty() && !error) ShowFileSize(SizeText(static_cast<std::int64_t>(size)));
}

void Tindexf::ShowIndexFile(const std::string& path) { eifile->setText(Text(path)); }

void Tindexf::ShowFileSize(const std::string& text) { esize->setText(Text(text)); }

void Tindexf::ShowLastFile(const std::string& name) { lf->SetFullText(Text(name)); }

void Tindexf::ShowProgressText(const std::string& text) {
  lvp->setText(Text(text));
  // The tooltip follows the progress only while the tray icon is shown.
  if (trIcon->isVisible())
    trIcon->setToolTip(text.empty() ? QStringLiteral("VexaDoc Indexer - Reindexing")
                                    : QStringLiteral("VexaDoc Indexer - Reindexing ") + Text(text));
}

void Tindexf::ShowProgress(int position, int maximum) {
  // The maximum is set first so the new position is not clamped to the old range: at 250 of 500
  // after a range of 100, setting the value first would give 100.
  pb->setMaximum(maximum);
  pb->setValue(position);
}

void Tindexf::ShowButtonCaption(const std::string& caption) { Button1->setText(Text(caption)); }

// Lets clicks, such as Cancel, be handled while a run keeps the GUI thread busy.
void Tindexf::ProcessPendingInput() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void Tindexf::ShowErrorBox(const std::string& message) { prompts_.Error(this, Text(message)); }

void Tindexf::ShowWindow() {
  showNormal();
  raise();
  activateWindow();
}

void Tindexf::HideWindow() {
  // Clears minimized and maximized, so that hiding does not keep those states.
  setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
  hide();
}

void Tindexf::ShowModal() {
  setWindowModality(Qt::ApplicationModal);
  ShowWindow();
  QEventLoop loop;
  // modalLoop_ points at the loop only while it runs; closeEvent() uses it to end the wait.
  modalLoop_ = &loop;
  loop.exec();
  modalLoop_ = nullptr;
  hide();  // modality can only change while hidden
  setWindowModality(Qt::NonModal);
}

void Tindexf::CloseWindow() { close(); }

void Tindexf::Button1Click() { run_.ButtonClick(); }

void Tindexf::trDblClick() {
  // Remembers the tray origin so that closing during a run hides the window back to the tray
  // without asking.
  shownFromTray_ = true;
  ShowWindow();
}

void Tindexf::mURLClick(const QUrl& url) { FollowLink(this, url); }

void Tindexf::closeEvent(QCloseEvent* event) {
  if (run_.Running()) {
    // While a run is going the window is never closed here; it is only hidden or kept.
    event->ignore();
    if (shownFromTray_) {
      shownFromTray_ = false;
      hide();
      return;
    }
    // Minimizing would make the only window vanish on a desktop without a task bar, so
    // the user decides; the run waits for the answer.
    const bool tray = QSystemTrayIcon::isSystemTrayAvailable();
    if (prompts_.Confirm(this, tray ? QString::fromLatin1(kCloseDuringRunTray)
                                    : QString::fromLatin1(kCloseDuringRun))) {
      // Yes is handed to the run as a press of the button; the window stays open.
      run_.ButtonClick();
    } else if (tray) {
      trIcon->show();
      hide();
    }
    return;
  }
  event->accept();
  shownFromTray_ = false;
  // Ends the wait in ShowModal() when the window was shown modally.
  if (modalLoop_) modalLoop_->quit();
  emit closed();
}

}  // namespace vexa
