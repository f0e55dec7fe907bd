// Opening files with the desktop's applications, and telling when that cannot work.
//
// QDesktopServices hands a file to xdg-open and reports success as soon as the helper
// started, even when the desktop has no application for the file's type; then nothing
// visible happens. These functions ask xdg-mime first, so the windows can say why a file
// did not open (or show it themselves) instead of doing nothing.
//
// Thread-safety: GUI thread only (QDesktopServices; a short child process).
#pragma once

#include <QString>

class QUrl;

namespace vexa {

// False when the desktop is known to have no default application for files of the MIME
// type `mime`; true when it has one or when that cannot be asked (no xdg-mime).
bool DesktopHasApplication(const QString& mime);

// Opens the local file `path` with its default application. False when the desktop has
// none for its type or the opener could not be started.
bool OpenWithDesktop(const QString& path);

// Opens a web address (or another address that is not a local file) in the desktop's
// application for its scheme, usually the web browser. False when the desktop has
// neither one for the scheme nor one for HTML pages, or the opener could not be started.
bool OpenAddressWithDesktop(const QUrl& address);

}  // namespace vexa
