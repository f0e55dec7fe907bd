/*
 * Finds the manual beside the executable and maps topic numbers to its pages, opening a page in
 * the desktop's browser or else in one reusable QTextBrowser window per parent. FollowLink routes
 * links from those windows and the about box: addresses and files go to the desktop, local HTML
 * pages with no application fall back to the page window, and anything else ends in a copyable
 * message. One process-wide program name titles the boxes and windows.
 */
#include "common/qt/help_about.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "common/qt/desktop_open.h"

namespace vexa {
namespace {

// The manual's pages by topic number; topic 0 is the start page.
struct TopicPage {
  int topic;
  const char* page;
};
// Searched linearly by HelpTopicPage; the first entry doubles as the fallback, so the start page
// must stay first.
constexpr TopicPage kTopicPages[] = {
    {kHelpContents, "index.html"},
    {kHelpProfileManager, "indexer.html"},
    {kHelpProfileEditor, "profiles.html"},
};

// A dialog that closes on a left click anywhere except on a link (a click on a link
// opens it). Its labels are watched too, because a label with links takes every click.
class AboutDialog : public QDialog {
 public:
  using QDialog::QDialog;

  // Makes clicks on `label` close the box unless the pointer is on one of its links.
  void Watch(QLabel* label) {
    // The filter sees the label's release events before the label does, and linkHovered keeps
    // link_ as the link under the pointer.
    label->installEventFilter(this);
    connect(label, &QLabel::linkHovered, this, [this](const QString& link) { link_ = link; });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Returning the base result leaves the event to the label, so a click on a link still
    // activates it.
    if (event->type() == QEvent::MouseButtonRelease) CloseOnClick(static_cast<QMouseEvent*>(event));
    return QDialog::eventFilter(watched, event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override { CloseOnClick(event); }

 private:
  void CloseOnClick(const QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && link_.isEmpty()) accept();
  }

  QString link_;  // the link under the pointer, empty when none
};

// A function-local static created on first use, so SetProgramName and ProgramName share one
// string.
QString& ProgramNameStore() {
  static QString name = QStringLiteral("VexaDoc");
  return name;
}

// Uses MIME inheritance, so types derived from text/html count as pages too; QMimeDatabase judges
// by name and contents.
bool IsHtmlFile(const QString& path) {
  return QMimeDatabase().mimeTypeForFile(path).inherits(QStringLiteral("text/html"));
}

QString Link(const QString& url, const QString& text) {
  return QStringLiteral("<a href=\"%1\">%2</a>").arg(url.toHtmlEscaped(), text.toHtmlEscaped());
}

}  // namespace

void SetProgramName(const QString& name) { ProgramNameStore() = name; }

QString ProgramName() { return ProgramNameStore(); }

void ShowCopyableMessage(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Information, ProgramName(), text, QMessageBox::Ok, parent);
  box.setTextInteractionFlags(Qt::TextSelectableByMouse);
  box.exec();
}

QString HelpFolder() {
  const QString program = QApplication::applicationDirPath();
  // Candidates are tried in order and the first holding index.html wins; cleanPath resolves the
  // "/../" parts.
  for (const char* relative : {"/../Doc", "/Doc", "/../share/vexadoc/Doc"}) {
    const QString folder = QDir::cleanPath(program + QLatin1String(relative));
    if (QFileInfo::exists(folder + QStringLiteral("/index.html"))) return folder;
  }
  return {};
}

QString HelpTopicPage(int topic) {
  const QString folder = HelpFolder();
  if (folder.isEmpty()) return {};
  // An unknown topic keeps the start page; were a topic listed twice, the last entry would win.
  const char* page = kTopicPages[0].page;
  for (const TopicPage& entry : kTopicPages)
    if (entry.topic == topic) page = entry.page;
  const QString path = folder + QLatin1Char('/') + QLatin1String(page);
  return QFileInfo::exists(path) ? path : QString();
}

bool OpenHelpTopic(int topic) {
  const QString page = HelpTopicPage(topic);
  // Checks run cheapest first: no page means no xdg-mime query, and no text/html application means
  // openUrl is never called.
  return !page.isEmpty() && DesktopHasApplication(QStringLiteral("text/html")) &&
         QDesktopServices::openUrl(QUrl::fromLocalFile(page));
}

QWidget* ShowPageWindow(QWidget* parent, const QString& page) {
  const QString name = QStringLiteral("vexaPage");
  // The window is found again by object name among the parent's direct children, which gives one
  // page window per parent; with no parent a new one is always built.
  auto* window = parent ? parent->findChild<QDialog*>(name, Qt::FindDirectChildrenOnly) : nullptr;
  QTextBrowser* text = window ? window->findChild<QTextBrowser*>() : nullptr;
  if (!window || !text) {
    window = new QDialog(parent, Qt::Window);
    window->setObjectName(name);
    // With a parent, a closed window is only hidden and found again next time; a parentless one
    // would be unreachable after closing, so it deletes itself.
    window->setAttribute(Qt::WA_DeleteOnClose, parent == nullptr);
    window->resize(760, 600);
    text = new QTextBrowser;
    // Links are handled by the lambda below instead of by QTextBrowser, so external ones go
    // through FollowLink.
    text->setOpenLinks(false);
    QObject::connect(text, &QTextBrowser::anchorClicked, text, [text](const QUrl& url) {
      if (url.isLocalFile() || url.isRelative()) {
        text->setSource(text->source().resolved(url));  // a page's links are relative
      } else {
        FollowLink(text->window(), url);
      }
    });
    // Runs on every page change, so the title follows links taken inside the window.
    QObject::connect(text, &QTextBrowser::sourceChanged, window, [window, text](const QUrl& url) {
      // The manual's page titles name the program; a report names only its file.
      const QString title = text->documentTitle();
      window->setWindowTitle(title.isEmpty() ? QFileInfo(url.toLocalFile()).fileName() +
                                                   QStringLiteral(" \u2014 ") + ProgramName()
                                             : title);
    });
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(text);
  }
  text->setSource(QUrl::fromLocalFile(page));
  window->show();
  window->raise();
  window->activateWindow();
  return window;
}

HelpShown ShowHelpTopic(QWidget* parent, int topic) {
  const QString page = HelpTopicPage(topic);
  if (page.isEmpty()) {
    QMessageBox::information(
        parent, ProgramName(),
        QApplication::translate("Help",
                                "The manual is not installed: no folder \"Doc\" with "
                                "its pages was found beside the program."));
    return HelpShown::kNoManual;
  }
  // When no browser could be started, the same page goes to the program's own window.
  if (OpenHelpTopic(topic)) return HelpShown::kBrowser;
  ShowPageWindow(parent, page);
  return HelpShown::kOwnWindow;
}

void FollowLink(QWidget* parent, const QUrl& link) {
  QString problem;
  // Anything that is not a local file is treated as an address; its fallback to the HTML
  // application is inside OpenAddressWithDesktop.
  if (!link.isLocalFile()) {
    if (OpenAddressWithDesktop(link)) return;
    problem = QApplication::translate("Links",
                                      "No web browser is set up on this desktop to open %1\n\n"
                                      "Choose a default browser in the desktop's settings, or "
                                      "copy the address into a browser.")
                  .arg(link.toString());
  } else if (const QString path = link.toLocalFile(); !QFileInfo::exists(path)) {
    problem = QApplication::translate("Links", "The file %1 is not there any more.").arg(path);
  } else if (OpenWithDesktop(path)) {
    return;
  } else if (IsHtmlFile(path)) {
    ShowPageWindow(parent, path);  // a page needs no browser
    return;
  } else {
    problem = QApplication::translate("Links",
                                      "No application is set up on this desktop to open %1\n\n"
                                      "Choose a default application for files of this kind in "
                                      "the desktop's settings, or open the file from a file "
                                      "manager.")
                  .arg(path);
  }
  ShowCopyableMessage(parent, problem);
}

void ShowAboutBox(QWidget* parent, const AboutText& text) {
  AboutDialog box(parent);
  box.setWindowTitle(QApplication::translate("About", "About %1").arg(text.name));

  auto* picture = new QLabel;
  picture->setPixmap(QApplication::windowIcon().pixmap(64, 64));
  picture->setAlignment(Qt::AlignTop);

  QString links;
  // Kept as a string so linkActivated can tell the manual's link from the home page's by comparing
  // them.
  const QString manual = QUrl::fromLocalFile(HelpTopicPage(kHelpContents)).toString();
  if (!HelpTopicPage(kHelpContents).isEmpty()) links += Link(manual, QStringLiteral("User manual"));
  // When the build's VEXA_HOMEPAGE_URL expands to an empty string, neither a site link nor a
  // separator is added.
  const QString homepage = QStringLiteral(VEXA_HOMEPAGE_URL);
  if (!homepage.isEmpty()) {
    if (!links.isEmpty()) links += QStringLiteral(" &nbsp;·&nbsp; ");
    links += Link(homepage, homepage);
  }
  auto* body = new QLabel(
      QStringLiteral("<h2 style=\"margin-bottom:2px\">%1</h2>"
                     "<p style=\"margin-top:0\">Version %2 (Qt %3)</p><p>%4</p><p>%5</p>")
          .arg(text.name.toHtmlEscaped(), QStringLiteral(VEXA_VERSION), QLatin1String(qVersion()),
               text.description.toHtmlEscaped(), links));
  body->setTextFormat(Qt::RichText);
  body->setWordWrap(true);
  body->setMinimumWidth(340);
  body->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  // The manual shows after the box has closed, so its window (the program's own, without
  // a browser) does not go with the box.
  bool showManual = false;
  // Captures the local box and showManual by reference, which holds because both live until exec
  // returns below.
  QObject::connect(body, &QLabel::linkActivated, &box, [&](const QString& link) {
    if (link == manual) {
      showManual = true;
      box.accept();
    } else {
      FollowLink(&box, QUrl(link));
    }
  });

  box.Watch(picture);
  box.Watch(body);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
  // The Close button has the reject role; it is mapped to accept, the same result as a click on
  // the box.
  QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::accept);

  auto* row = new QHBoxLayout;
  row->setSpacing(16);
  row->addWidget(picture);
  row->addWidget(body, 1);
  auto* layout = new QVBoxLayout(&box);
  layout->addLayout(row);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  box.exec();
  if (showManual) ShowHelpTopic(parent, kHelpContents);
}

}  // namespace vexa
