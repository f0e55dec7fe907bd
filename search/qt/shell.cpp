/*
 * Opens documents and web addresses through the desktop's default applications and runs a program
 * to completion, reporting only whether each step could start.
 */
#include "search/qt/shell.h"

#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include "common/qt/desktop_open.h"

namespace vexa {

Shell::Opened DesktopShell::OpenDocument(const std::string& path) {
  const QString file = QString::fromStdString(path);
  // The existence check comes first, so a missing file is reported as kNoFile rather than as a
  // missing application.
  if (!QFileInfo::exists(file)) return Opened::kNoFile;
  return OpenWithDesktop(file) ? Opened::kYes : Opened::kNoApplication;
}

bool DesktopShell::OpenAddress(const std::string& address) {
  return OpenAddressWithDesktop(QUrl(QString::fromStdString(address)));
}

bool DesktopShell::RunAndWait(const std::string& path) {
  QProcess process;
  // Unread pipes would stall a talkative child once their buffers fill.
  process.setProcessChannelMode(QProcess::ForwardedChannels);
  process.setInputChannelMode(QProcess::ForwardedInputChannel);
  process.start(QString::fromStdString(path), {});
  // A timeout of -1 waits without limit; a program that cannot be started gives false.
  if (!process.waitForStarted(-1)) return false;
  // The finish result is ignored, so true means only that the program started.
  process.waitForFinished(-1);
  return true;
}

}  // namespace vexa
