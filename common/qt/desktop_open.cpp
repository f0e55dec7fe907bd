/*
 * Asks xdg-mime whether the desktop names a default application for a MIME type before handing a
 * file or address to QDesktopServices, so a missing application yields false instead of an opener
 * that does nothing.
 */
#include "common/qt/desktop_open.h"

#include <QDesktopServices>
#include <QMimeDatabase>
#include <QProcess>
#include <QUrl>

namespace vexa {

bool DesktopHasApplication(const QString& mime) {
  QProcess query;
  query.start(QStringLiteral("xdg-mime"),
              {QStringLiteral("query"), QStringLiteral("default"), mime});
  // A query that cannot start, or does not finish in time, counts as yes; a hung one is killed and
  // reaped first.
  if (!query.waitForStarted(2000)) return true;  // nobody to ask: let the opener decide
  if (!query.waitForFinished(5000)) {
    query.kill();
    query.waitForFinished(1000);
    return true;
  }
  return query.exitCode() == 0 && !query.readAllStandardOutput().trimmed().isEmpty();
}

bool OpenWithDesktop(const QString& path) {
  const QString mime = QMimeDatabase().mimeTypeForFile(path).name();
  return DesktopHasApplication(mime) && QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool OpenAddressWithDesktop(const QUrl& address) {
  return (DesktopHasApplication(QStringLiteral("x-scheme-handler/") + address.scheme()) ||
          DesktopHasApplication(QStringLiteral("text/html"))) &&
         QDesktopServices::openUrl(address);
}

}  // namespace vexa
