/*
 * Works out the program's folders at start-up and keeps them, with the configuration store, in one
 * process-wide Folders value that the accessors return references into. InitPathsAt picks the data
 * folder: beside the executable when a configuration file lies there, otherwise a vendor folder
 * under the XDG data home. It opens the store there, seeds an empty "Indexed_paths" list with the
 * documents folder, and creates the Logs and Profiles folders. Before it runs, the folder
 * accessors give empty strings and Config throws std::logic_error.
 */
#include "config/folders.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "config/codepage.h"
#include "config/paths.h"

namespace vexa {
namespace {

constexpr char kConfigFile[] = "xvexadoc.xml";
constexpr char kConfigComment[] = "Vexa Search Engine config file ";
constexpr char kVendorFolder[] = "VexaDoc";

// Replaced as a whole by InitPathsAt; until then every string is empty and config is null.
struct Folders {
  std::string program, common_data, data, logs, profiles;
  std::unique_ptr<ConfigStore> config;
};

Folders& State() {
  static Folders folders;
  return folders;
}

StartupReporter& Reporter() {
  static StartupReporter reporter;
  return reporter;
}

// Start-up errors go to the reporter given to SetStartupReporter when one is set, otherwise to
// standard error as "caption: text".
void Report(const std::string& caption, const std::string& text) {
  if (Reporter())
    Reporter()(caption, text);
  else
    std::cerr << caption << ": " << text << std::endl;
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool IsFolder(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_directory(path, ec);
}

// XDG_DOCUMENTS_DIR from a user-dirs.dirs file: a line XDG_DOCUMENTS_DIR="..." whose
// value is "$HOME/..." or an absolute path, with backslash escapes. Empty when absent.
std::string UserDirsDocuments(const std::string& file, const std::string& home) {
  std::ifstream in(file);
  constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=";
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with(kKey)) continue;
    std::string_view raw = std::string_view(line).substr(kKey.size());
    if (raw.size() < 2 || raw.front() != '"' || raw.find('"', 1) == std::string_view::npos)
      return {};
    // Keeps the text between the first and the last double quote, dropping anything after the
    // closing quote; e.g. XDG_DOCUMENTS_DIR="$HOME/Docs" with home /home/u gives $HOME/Docs here
    // and /home/u/Docs at the end.
    raw = raw.substr(1, raw.find_last_of('"') - 1);
    std::string value;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      // A backslash is dropped and the byte after it is kept as it is; a backslash at the very end
      // stays.
      if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
      value += raw[i];
    }
    if (value == "$HOME" || value.starts_with("$HOME/")) return home + value.substr(5);
    // Values that are neither based on $HOME nor absolute count as absent; only the first line
    // with the key is looked at, since both branches return.
    return value.starts_with('/') ? value : std::string();
  }
  return {};
}

}  // namespace

std::string XdgDataHome() {
  // XDG_DATA_HOME counts only when absolute.
  if (const std::string xdg = Environment("XDG_DATA_HOME"); xdg.starts_with('/'))
    return ExcludeTrailingSeparator(xdg);
  if (const std::string home = Environment("HOME"); !home.empty())
    return ExcludeTrailingSeparator(home) + "/.local/share";
  return {};
}

void SetStartupReporter(StartupReporter reporter) { Reporter() = std::move(reporter); }

std::string ExecutableFolder() {
  std::error_code ec;
  const std::string exe = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  const std::string folder = FilePathPart(exe);
  // Falls back to the working directory when the link cannot be read or gives no folder part.
  if (ec || folder.empty()) return std::filesystem::current_path(ec).string();
  return ExcludeTrailingSeparator(folder);
}

std::string DocumentsFolder() {
  const std::string home = ExcludeTrailingSeparator(Environment("HOME"));
  std::string config_home = Environment("XDG_CONFIG_HOME");
  if (!config_home.starts_with('/')) config_home = home + "/.config";
  const std::string xdg = UserDirsDocuments(config_home + "/user-dirs.dirs", home);
  if (IsFolder(xdg)) return ExcludeTrailingSeparator(xdg);
  if (IsFolder(home + "/Documents")) return home + "/Documents";
  return home;
}

void InitPaths() { InitPathsAt(ExecutableFolder()); }

void InitPathsAt(const std::string& program_folder) {
  // Built in a local value and moved into the shared state only at the end, so an exception from
  // EnsureFolder or the store leaves the previous folders in place.
  Folders f;
  f.program = ExcludeTrailingSeparator(program_folder);
  f.common_data = XdgDataHome();
  if (f.common_data.empty())
    Report("Module Paths",
           std::string("Error 1 in initialization module Paths ") + kNoDataHomeReason);

  const std::string vendor = f.common_data + "/" + kVendorFolder;
  std::error_code ec;
  // An error while checking counts as no file there.
  if (std::filesystem::is_regular_file(f.program + "/" + kConfigFile, ec)) {
    f.data = f.program;  // portable placement
  } else {
    f.data = vendor;
    EnsureFolder(f.data);
  }
  f.config = std::make_unique<ConfigStore>(f.data + "/" + kConfigFile, kConfigComment);

  std::vector<std::string> indexed;
  f.config->ReadList("Indexed_paths", indexed);
  // Only a default: a configuration the process cannot write (a portable placement on
  // read-only media, a host running as another user) must not stop the start-up.
  try {
    if (indexed.empty()) f.config->WriteList("Indexed_paths", {DocumentsFolder()});
  } catch (const std::runtime_error&) {
  }

  // Logs and profiles stay under the vendor folder even in the portable placement.
  f.logs = vendor + "/Logs";
  f.profiles = vendor + "/Profiles";
  EnsureFolder(f.profiles);
  EnsureFolder(f.logs);
  State() = std::move(f);
}

const std::string& ProgramFolder() { return State().program; }
const std::string& CommonDataFolder() { return State().common_data; }
const std::string& DataFolder() { return State().data; }
const std::string& LogsFolder() { return State().logs; }
const std::string& ProfilesFolder() { return State().profiles; }

ConfigStore& Config() {
  if (!State().config) throw std::logic_error("the configuration is used before InitPaths");
  return *State().config;
}

int NewIndexCodePage() { return Config().ReadInteger("Codepage", CodePage::kDefault); }

}  // namespace vexa
