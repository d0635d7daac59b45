// Text and path forms shared by the files of the main window: UTF-8 strings of the engine as Qt
// texts and back, and paths in the form the window shows them.
#pragma once

#include <QString>
#include <string>

#include "platform/platform.h"
#include "textutil.h"

namespace umain_text {

// UTF-8 text as a Qt text, and back.
inline QString QtText(const std::string& Text) {
  return QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size()));
}
inline std::string Utf8Of(const QString& Text) { return Text.toStdString(); }

// The path an edit holds: its text trimmed and, when one pair of double quotes encloses it (as a
// file manager's "copy as path" gives it), the text inside them as it stands.
inline std::string PathText(const QString& Text) {
  std::string Path = Trim(Utf8Of(Text));
  if (Path.size() >= 2 && Path.front() == '"' && Path.back() == '"' &&
      Path.find('"', 1) == Path.size() - 1)
    Path = Path.substr(1, Path.size() - 2);
  return Path;
}

inline std::string WithSlash(const std::string& Folder) {
  return !Folder.empty() && platform::IsPathDelimiter(Folder.back())
             ? Folder
             : Folder + platform::PathDelimiter();
}

// A path the system handed to the window (a dialog's choice, a dropped file, the program's
// folder) in the form the program shows every path: the full path with the system's delimiter
// (on Windows '\\' and an upper-case drive letter, where Qt gives '/').
inline std::string ShownPath(const QString& Path) {
  const std::string Full = platform::ExpandFileName(Utf8Of(Path));
  return Full.empty() ? Utf8Of(Path) : Full;
}

}  // namespace umain_text
