/*
 * Starts the Qt application for the windowed indexer and runs it in one of two modes. In the
 * command-line mode (optRun) only the run window is shown, its profiles start once the event loop
 * runs, and the loop ends on the window's closed() signal. Otherwise the profile manager is shown,
 * sharing the run window with an editor, and the loop ends on the manager's closed(). Start-up
 * problems are shown as critical message boxes while the object lives.
 */
#include "indexer/qt/windowed_app.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "common/qt/help_about.h"
#include "config/folders.h"
#include "indexer/command_line.h"
#include "indexer/qt/icons.h"
#include "indexer/qt/profile_editor.h"
#include "indexer/qt/profile_manager.h"
#include "indexer/qt/prompts.h"
#include "indexer/qt/run_window.h"

namespace vexa {
namespace {

// Modal: returns only after the user dismisses the box, so start-up waits on it.
void ShowStartupProblem(const std::string& caption, const std::string& text) {
  QMessageBox box(QMessageBox::Critical, QString::fromStdString(caption),
                  QString::fromStdString(text));
  box.exec();
}

}  // namespace

WindowedIndexer::WindowedIndexer(int& argc, char** argv)
    : app_(std::make_unique<QApplication>(argc, argv)) {
  QApplication::setApplicationName(QStringLiteral("xvexai"));
  // No display name: Qt would append it to every title, the manager's "Vexa Indexer" too.
  SetProgramName(QStringLiteral("VexaDoc Indexer"));
  QApplication::setDesktopFileName(QStringLiteral("xvexai"));
  QApplication::setWindowIcon(IndexerIcon());
  // The run window closes and reopens while the manager is hidden; the program ends only
  // when its main window says so.
  QApplication::setQuitOnLastWindowClosed(false);
  SetStartupReporter(&ShowStartupProblem);
}

// Clears the reporter so nothing calls ShowStartupProblem after the QApplication is gone.
WindowedIndexer::~WindowedIndexer() { SetStartupReporter({}); }

void WindowedIndexer::ShowFatal(const std::string& message) {
  ShowStartupProblem(ProgramName().toStdString(), message);
}

int WindowedIndexer::Run(CommandLineOptions& options) {
  Prompts& prompts = DefaultPrompts();
  Tindexf runWindow(options, prompts);
  if (options.optRun) {
    int status = 0;
    QObject::connect(&runWindow, &Tindexf::closed, app_.get(), &QApplication::quit);
    if (options.optUnv) {
      runWindow.StartInTray();
    } else {
      runWindow.show();
    }
    // A zero timer runs the profiles after exec has started, so the window is up first; status is
    // read after exec returns (a failed run gives 1).
    QTimer::singleShot(0, &runWindow,
                       [&] { status = runWindow.Run().RunCommandLineProfiles() ? 0 : 1; });
    QApplication::exec();
    return status;
  }
  // The run window is built before both and outlives them, as Tindexf requires.
  editor::TForm1 editor(prompts);
  Tf_indexes manager(editor, runWindow, options, prompts);
  QObject::connect(&manager, &Tf_indexes::closed, app_.get(), &QApplication::quit);
  manager.show();
  return QApplication::exec();
}

}  // namespace vexa
