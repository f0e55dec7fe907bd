// The shared help opener and about box.
#include "common/qt/help_about.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <functional>

#include "no_desktop_applications.h"

namespace vexa {
namespace {

// The text of the message box `action` shows (closed at once), "(none)" when it shows
// none; " [cannot be copied]" is added when the text is not selectable.
std::string MessageOf(const std::function<void()>& action) {
  // Returned unchanged when no modal message box appeared while `action` ran.
  std::string text = "(none)";
  // A repeating 10 ms timer is used because `action` blocks in the box's own event loop. The timer
  // fires inside that loop, finds the box and closes it, which lets `action` return.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    text = box->text().toStdString();
    // The suffix makes a box whose text cannot be selected fail the callers' text comparisons.
    if (!(box->textInteractionFlags() & Qt::TextSelectableByMouse)) text += " [cannot be copied]";
    box->done(QMessageBox::Ok);
  });
  poll.start(10);
  action();
  return text;
}

TEST(HelpAbout, TopicsOpenTheirPagesOfTheManualBesideTheProgram) {
  // The build places the manual in bin/Doc, beside the test program.
  ASSERT_FALSE(HelpFolder().isEmpty());
  EXPECT_TRUE(HelpTopicPage(kHelpContents).endsWith(QStringLiteral("/Doc/index.html")));
  EXPECT_TRUE(HelpTopicPage(kHelpProfileManager).endsWith(QStringLiteral("/Doc/indexer.html")));
  EXPECT_TRUE(HelpTopicPage(kHelpProfileEditor).endsWith(QStringLiteral("/Doc/profiles.html")));
  // An unknown topic number falls back to the contents page.
  EXPECT_EQ(HelpTopicPage(99), HelpTopicPage(kHelpContents));
}

TEST(HelpAbout, AClickOnTheAboutBoxOutsideItsLinksClosesIt) {
  bool clicked = false;
  // A zero-delay shot runs only once ShowAboutBox has entered its modal loop, so the active modal
  // widget is the about box.
  QTimer::singleShot(0, [&] {
    QWidget* box = QApplication::activeModalWidget();
    ASSERT_NE(box, nullptr);
    QTimer::singleShot(2000, box, &QWidget::close);  // a box that ignores the click fails below
    for (QLabel* label : box->findChildren<QLabel*>()) {
      // Only the heading label with the version is clicked; clicking a link label would test
      // something else.
      if (!label->text().contains(QStringLiteral("Version"))) continue;
      QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(4, 4));  // on the heading, no link
      clicked = true;
    }
  });
  QElapsedTimer timer;
  timer.start();
  ShowAboutBox(nullptr, {QStringLiteral("VexaDoc Indexer"), QStringLiteral("Test")});
  EXPECT_TRUE(clicked);
  // Finishing under 1500 ms shows that the click closed the box, not the 2000 ms fallback close.
  EXPECT_LT(timer.elapsed(), 1500);
}

TEST(HelpAbout, PagesShowInAWindowOfTheProgramsOwnAndItsLinksStayThere) {
  QWidget parent;
  QWidget* window = ShowPageWindow(&parent, HelpTopicPage(kHelpContents));
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  auto* text = window->findChild<QTextBrowser*>();
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->toPlainText().contains(QStringLiteral("Getting started")));
  EXPECT_TRUE(window->windowTitle().contains(QStringLiteral("manual")))
      << window->windowTitle().toStdString();

  // Emitting the signal directly stands in for a click. The relative link must resolve against the
  // page being shown, here to indexer.html in the same folder.
  emit text->anchorClicked(QUrl(QStringLiteral("indexer.html")));  // a link of the page
  EXPECT_TRUE(text->source().toLocalFile().endsWith(QStringLiteral("/Doc/indexer.html")));
  // Another topic reuses the window.
  EXPECT_EQ(ShowPageWindow(&parent, HelpTopicPage(kHelpProfileEditor)), window);
  EXPECT_TRUE(text->source().toLocalFile().endsWith(QStringLiteral("/Doc/profiles.html")));
}

TEST(HelpAbout, LinksWithoutADesktopApplicationShowThePageOrSayWhy) {
  // Makes handing a link to a desktop application fail, so FollowLink's own fallbacks run.
  test::NoDesktopApplications desktop;
  QTemporaryDir folder;
  const QString page = folder.filePath(QStringLiteral("report.html"));
  const QString text = folder.filePath(QStringLiteral("notes.txt"));
  for (const QString& file : {page, text}) {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // Both files hold the same HTML, so the cases differ only by name: the .html file is shown in
    // the program's window, while the .txt file gets a message.
    out.write("<html><body>the list of skipped files</body></html>");
  }

  struct Case {
    QUrl link;
    std::string message;  // its start; empty: no message
  };
  const Case cases[] = {
      {QUrl(QStringLiteral("https://example.org/a?b=1")),
       "No web browser is set up on this desktop to open https://example.org/a?b=1"},
      {QUrl::fromLocalFile(text),
       "No application is set up on this desktop to open " + text.toStdString()},
      {QUrl::fromLocalFile(folder.filePath(QStringLiteral("gone.html"))),
       "The file " + folder.filePath(QStringLiteral("gone.html")).toStdString() +
           " is not there any more."},
      {QUrl::fromLocalFile(page), ""},  // a page: shown in the program's own window
  };
  for (const Case& c : cases) {
    QWidget parent;
    // FollowLink blocks while its message box is open; MessageOf records that box's text and
    // closes it.
    const std::string shown = MessageOf([&] { FollowLink(&parent, c.link); });
    // The page window is found by its object name among the children of `parent`, so it must be
    // created with `parent` as its owner.
    auto* window = parent.findChild<QDialog*>(QStringLiteral("vexaPage"));
    if (c.message.empty()) {
      EXPECT_EQ(shown, "(none)");
      ASSERT_NE(window, nullptr);
      EXPECT_TRUE(window->findChild<QTextBrowser*>()->toPlainText().contains(
          QStringLiteral("the list of skipped files")));
      // The title is the file name, then an em dash, then the program name.
      EXPECT_EQ(window->windowTitle(), QStringLiteral("report.html \u2014 VexaDoc"));
    } else {
      // rfind at position 0 is a starts-with test, so the message may go on after the expected
      // start.
      EXPECT_EQ(shown.rfind(c.message, 0), 0u) << shown;
      // Each message must be selectable, so the user can copy the path or link it names.
      EXPECT_EQ(shown.find("[cannot be copied]"), std::string::npos) << shown;
      EXPECT_EQ(window, nullptr);
    }
  }
}

TEST(HelpAbout, TheManualLinkOfTheAboutBoxShowsTheManualAfterTheBoxClosed) {
  test::NoDesktopApplications desktop;
  QWidget parent;
  QTimer::singleShot(0, [&] {
    QWidget* box = QApplication::activeModalWidget();
    ASSERT_NE(box, nullptr);
    QTimer::singleShot(2000, box, &QWidget::close);  // a link that does nothing fails below
    for (QLabel* label : box->findChildren<QLabel*>()) {
      if (label->text().contains(QStringLiteral("User manual")))
        emit label->linkActivated(QUrl::fromLocalFile(HelpTopicPage(kHelpContents)).toString());
    }
  });
  ShowAboutBox(&parent, {QStringLiteral("VexaDoc"), QStringLiteral("Test")});
  // The window is looked up only after ShowAboutBox has returned, so it must outlive the box and
  // be owned by `parent`.
  auto* window = parent.findChild<QDialog*>(QStringLiteral("vexaPage"));
  ASSERT_NE(window, nullptr);  // the program's own window, since there is no browser
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->findChild<QTextBrowser*>()->source().toLocalFile().endsWith(
      QStringLiteral("/Doc/index.html")));
}

}  // namespace
}  // namespace vexa
