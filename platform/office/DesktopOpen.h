#pragma once
// A file the program has written (a workbook, a document) opened in the desktop's own program for its kind. Where
// no program of this computer opens files of that kind (no spreadsheet program or word processor installed), the
// user is told where the file is, with a button that opens its folder (in the program's own file window where the
// desktop has no program that shows folders), instead of believing it opened.

#include <QString>
#include <functional>

namespace quorvel::office {

// True when the desktop opened the file.
bool openWrittenFile(const QString& path);
// The same for a file the program keeps rather than one it has just written (the practice's risk-group register):
// where nothing opens it, the message says what it is ("Регистърът на рисковите групи") and in which folder it lies,
// not that it was written, and not under a name that is no name of the doctor's (a template's).
bool openKeptFile(const QString& path, const QString& whatItIs);

// Tests put an opener of their own in place of the desktop's (it opens files and folders alike); an empty
// function restores the desktop's.
using DesktopOpener = std::function<bool(const QString& path)>;
void setDesktopOpener(DesktopOpener opener);

}  // namespace quorvel::office
