/*
 * Lets tests drive a QWebEngineView synchronously by spinning the Qt event loop until a load, a
 * script result or a timeout; MouseClick uses RunScript to find where to click.
 */
#include "web_test_util.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace vexa::test {

bool WaitForLoad(QWebEngineView& view) {
  // The spy is made before waiting, so only a loadFinished emitted after this call counts; success
  // needs the first one to report true within 20 seconds.
  QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
  return loaded.wait(20000) && loaded.first().first().toBool();
}

QVariant RunScript(QWebEngineView& view, const QString& script) {
  QVariant result;
  bool done = false;
  // runJavaScript returns at once; the result arrives in the callback, and the event loop runs
  // until done is set or 10 seconds pass, after which an empty QVariant is returned.
  view.page()->runJavaScript(script, [&](const QVariant& value) {
    result = value;
    done = true;
  });
  if (!QTest::qWaitFor([&] { return done; }, 10000)) ADD_FAILURE() << "script timed out";
  return result;
}

bool MouseClick(QWebEngineView& view, const QString& selector) {
  // The selector goes in as a JSON string, so its own quotes need no care.
  const QString quoted =
      QString::fromUtf8(QJsonDocument(QJsonArray{selector}).toJson(QJsonDocument::Compact));
  // The script returns the element's centre in viewport coordinates, or an empty array when the
  // selector matches nothing.
  const QVariantList box =
      RunScript(view, QStringLiteral("(function(){var e=document.querySelector(%1[0]);"
                                     "if(!e)return [];var r=e.getBoundingClientRect();"
                                     "return [r.left+r.width/2,r.top+r.height/2];})()")
                          .arg(quoted))
          .toList();
  if (box.size() != 2) return false;
  // Mouse input is sent to the focus proxy when there is one, else to the view itself.
  QWidget* target = view.focusProxy() ? view.focusProxy() : &view;
  QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(box[0].toInt(), box[1].toInt()));
  return true;
}

}  // namespace vexa::test
