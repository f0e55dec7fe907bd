// The help manual and the about box of the windowed programs.
//
// Shared by the indexer's windows and the search program's window: both link the static
// library `vexa_qthelp` (common/qt/, needs only Qt Widgets).
//
// The manual is a folder "Doc" of HTML pages shipped with the programs; it is looked for,
// in this order, in ProgramFolder/../Doc, ProgramFolder/Doc and
// ProgramFolder/../share/vexadoc/Doc (ProgramFolder = the running executable's folder).
// A help topic is a page of that folder and is opened in the user's default browser, or
// in a manual window of the program's own when there is none; topic 0 is the start page. Every
// topic page has an element with the id "topicN" at its top, so a link "page.html#topicN" lands
// there too.
//
// Thread-safety: call from the GUI thread only (Qt widgets and QDesktopServices).
#pragma once

#include <QString>

class QUrl;
class QWidget;

namespace vexa {

// The program's name, for the titles of its message boxes and of windows that do not name
// it otherwise ("VexaDoc", "VexaDoc Indexer"); "VexaDoc" until set. Set once at start-up.
// Nothing is ever appended to a window's own title: the programs set no application
// display name, which Qt would add to every title.
void SetProgramName(const QString& name);
QString ProgramName();

// An information box over `parent`, titled ProgramName(), whose text can be selected and
// copied (a file name or an address in it, say).
void ShowCopyableMessage(QWidget* parent, const QString& text);

// Help topics of the programs: the start page, the profile manager, the profile editor.
inline constexpr int kHelpContents = 0;
inline constexpr int kHelpProfileManager = 20;
inline constexpr int kHelpProfileEditor = 30;

// The manual's folder (absolute, no trailing "/"), or an empty string when none of the
// candidate folders holds the start page "index.html".
QString HelpFolder();

// The page file of a topic inside HelpFolder(), or an empty string when the manual or
// that page is missing. An unknown topic number gives the start page.
QString HelpTopicPage(int topic);

// Opens the page of a topic in the default browser. Returns false, and does nothing,
// when the page is missing or no browser could be started.
bool OpenHelpTopic(int topic);

// The program's own window for a local HTML page (a manual page, a skipped-files
// report) over `parent`, showing `page` (an absolute file path); one window per parent,
// raised again on later calls. Local links move inside it; other links are followed with
// FollowLink. Titled after the page's title, or its file name and ProgramName().
QWidget* ShowPageWindow(QWidget* parent, const QString& page);

// Follows a link of the program's windows: a local file or an address with the
// desktop's application for it; a local HTML page the desktop cannot open in
// ShowPageWindow. When the file is gone or the desktop has no application, a message over
// `parent` says so and shows the file or address as selectable text, so the user can copy
// it.
void FollowLink(QWidget* parent, const QUrl& link);

// Help for the user: the topic in the default browser when the desktop has one, else in
// the program's own page window; when the manual is not installed, a message saying
// so. What was done, for callers that report it.
enum class HelpShown { kBrowser, kOwnWindow, kNoManual };
HelpShown ShowHelpTopic(QWidget* parent, int topic);

// What the about box says about the program that shows it.
struct AboutText {
  QString name;         // e.g. "VexaDoc Indexer"
  QString description;  // one or two sentences for users
};

// Shows the about box modally over `parent` (may be null): the application's window
// icon (QApplication::windowIcon), the program's name, its version, its description, a
// link to the manual and, when the build names one (CMake cache variable
// VEXA_HOMEPAGE_URL), a link to the project's web site. A click on the box outside its
// links closes it, and so does its button. The manual's link closes the box and shows
// the manual as ShowHelpTopic does; the web site's is followed with FollowLink.
void ShowAboutBox(QWidget* parent, const AboutText& text);

}  // namespace vexa
