// The real search window with its web view, offscreen: a search started with Enter shows
// page 1 of a fixture index, a click on a page link shows page 2, a click on a file link
// asks the shell to open that file and marks the link visited.
//
// With VEXA_SCREENSHOT set to a file name (scripts/screenshot-search.sh does this under
// Xvfb), the window showing page 2 is also saved there as a picture.
#include "search/qt/search_form.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <filesystem>

#include "config/folders.h"
#include "search/qt/result_view.h"
#include "search_fixture.h"
#include "web_test_util.h"

namespace vexa {
namespace {

using test::MouseClick;
using test::RunScript;
using test::WaitForLoad;

std::string Script(ResultView& view, const char* script) {
  return RunScript(view, script).toString().toStdString();
}

TEST(SearchForm, SearchesPagesAndOpensAFile) {
  test::SearchHome home;
  // The page's style sheet is looked for in the program folder.
  std::filesystem::create_directories(home.Path("prog/CSS"));
  std::filesystem::copy_file(VEXA_STYLE_SHEET, home.Path("prog/CSS/style.css"));
  Config().WriteInteger("Pagelen", 5);
  test::MakeIndex(home.Path("apples.db"), test::AppleDocuments(12));
  test::WriteIndexList({{home.Path("apples.db"), "Apples"}});

  test::RecordingShell shell;
  search::TForm1 form(shell);
  ResultView& view = form.View();
  form.show();
  ASSERT_TRUE(WaitForLoad(view));  // about:blank

  auto* qq = form.findChild<QComboBox*>("qq");
  ASSERT_NE(qq, nullptr);
  qq->lineEdit()->setFocus();
  QTest::keyClicks(qq->lineEdit(), "apple");
  QTest::keyClick(qq->lineEdit(), Qt::Key_Return);
  ASSERT_TRUE(WaitForLoad(view));
  EXPECT_EQ(Script(view, "document.querySelectorAll('a.bb').length.toString()"), "5");
  EXPECT_EQ(Script(view, "document.querySelector('a.pg').textContent"), "1");
  EXPECT_EQ(Script(view, "document.styleSheets[0].cssRules.length > 0 ? 'styled' : ''"), "styled");

  ASSERT_TRUE(MouseClick(view, "a[page='2']"));
  ASSERT_TRUE(WaitForLoad(view));
  EXPECT_EQ(Script(view, "document.querySelector('a.pg').textContent"), "2");
  const std::string summary = Script(view, "document.querySelector('td').textContent");
  EXPECT_EQ(summary.rfind("12 documents found (", 0), 0u) << summary;
  EXPECT_NE(summary.find(" sec.) for \u201capple\u201d"), std::string::npos) << summary;

  const std::string name =
      Script(view, "document.querySelector('a[ii=\"1\"][nf=\"0\"]').textContent");
  ASSERT_TRUE(MouseClick(view, "a[ii='1'][nf='0']"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shell.documents.empty(); }, 10000));
  EXPECT_EQ(shell.documents, std::vector<std::string>{name});
  EXPECT_EQ(name.substr(0, 6), "/docs/");
  EXPECT_EQ(Script(view, "document.querySelector('a[ii=\"1\"]').className"), "vv");
  EXPECT_EQ(Script(view, "document.querySelector('a.pg').textContent"), "2");  // no navigation

  if (const char* picture = std::getenv("VEXA_SCREENSHOT")) {
    QTest::qWait(500);  // let the compositor paint the page
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(form.winId());
    EXPECT_TRUE(shot.save(QString::fromLocal8Bit(picture)));
  }
}

// Many pages at the window's first width, then with less room: the page list keeps
// Previous, Next and every listed page in view, clear of the summary line and its web
// link, and the query in the summary is not cut.
TEST(SearchForm, ThePageListAlwaysHasRoomForPreviousAndNext) {
  test::SearchHome home;
  std::filesystem::create_directories(home.Path("prog/CSS"));
  std::filesystem::copy_file(VEXA_STYLE_SHEET, home.Path("prog/CSS/style.css"));
  Config().WriteInteger("Pagelen", 2);
  test::MakeIndex(home.Path("apples.db"), test::AppleDocuments(40));  // 20 pages
  test::WriteIndexList({{home.Path("apples.db"), "Apples"}});

  test::RecordingShell shell;
  search::TForm1 form(shell);
  ResultView& view = form.View();
  form.show();
  ASSERT_TRUE(WaitForLoad(view));
  auto* qq = form.findChild<QComboBox*>("qq");
  QTest::keyClicks(qq->lineEdit(), "apple tree");
  QTest::keyClick(qq->lineEdit(), Qt::Key_Return);
  ASSERT_TRUE(WaitForLoad(view));
  ASSERT_TRUE(MouseClick(view, "a[page='10']"));
  ASSERT_TRUE(WaitForLoad(view));

  // "ok", or what is out of place.
  const char* check = R"JS((function () {
    var pager = document.querySelector('div.pager'), box = pager.getBoundingClientRect();
    var summary = document.querySelector('table.summary').getBoundingClientRect();
    if (box.top < summary.bottom) return 'the page list overlaps the summary line';
    var links = pager.querySelectorAll('a, span.off');
    for (var i = 0; i < links.length; ++i) {
      var r = links[i].getBoundingClientRect();
      if (r.width === 0 || r.left < 0 || r.right > document.documentElement.clientWidth)
        return links[i].textContent + ' is out of view';
    }
    var cell = document.querySelector('table.summary td');
    if (cell.scrollWidth > cell.clientWidth) return 'the summary is cut: ' + cell.textContent;
    return 'ok';
  })())JS";
  EXPECT_EQ(Script(view, "document.querySelector('div.pager').textContent"),
            "\u2039 Previous Page 1 ...  5 6 7 8 9 10 11 12 13 14 ... 20 Next \u203a");
  EXPECT_EQ(Script(view, check), "ok");
  const double oneLine =
      RunScript(view, "document.querySelector('div.pager').offsetHeight").toDouble();

  // The window is at its narrowest; a user's larger text scale gives the page less room.
  form.resize(form.minimumSizeHint().width(), form.height());
  view.setZoomFactor(2.0);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return RunScript(view, "window.innerWidth").toInt() < 500; }, 10000));
  EXPECT_EQ(Script(view, check), "ok");
  EXPECT_GT(RunScript(view, "document.querySelector('div.pager').offsetHeight").toDouble(),
            oneLine * 1.5);  // wrapped onto a second line
}

}  // namespace
}  // namespace vexa
