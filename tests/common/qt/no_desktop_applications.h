// A desktop without applications for the time of a test: a folder whose "xdg-mime" knows
// no default application goes first on PATH, so nothing is handed to a browser or a
// viewer and the windows' fallbacks (their own page window, a message) run instead.
// Not thread-safe (it edits the process environment).
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

namespace vexa::test {

class NoDesktopApplications {
 public:
  NoDesktopApplications() : old_path_(qgetenv("PATH")) {
    QFile script(folder_.filePath(QStringLiteral("xdg-mime")));
    EXPECT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexit 0\n");  // no default application for any type
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    qputenv("PATH", QFile::encodeName(folder_.path()) + ':' + old_path_);
  }
  ~NoDesktopApplications() { qputenv("PATH", old_path_); }
  NoDesktopApplications(const NoDesktopApplications&) = delete;
  NoDesktopApplications& operator=(const NoDesktopApplications&) = delete;

 private:
  QTemporaryDir folder_;
  QByteArray old_path_;
};

}  // namespace vexa::test
