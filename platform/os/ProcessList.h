#pragma once
// Whether a program runs on this computer, by its program file name: the processes listed under /proc.

#include <QString>

namespace quorvel::os {

// Whether a process entry's executable name matches the name sought: its file-name part, or else the whole name,
// compared with the letters a-z taken in either case (other characters as they are).
bool processNameMatches(const QString& executable, const QString& sought);

// True when at least one running process has the executable name sought (its file name, or its whole path).
// Each process is known by the program it was started as (the first word of its command line) and by the file
// its executable link points at. procRoot: the folder to read (tests give a folder of their own).
bool processExists(const QString& sought, const QString& procRoot = QStringLiteral("/proc"));

// The program file name of the running process pid (its executable's, else its short name); empty when no such
// process runs or it cannot be read.
QString programOfProcess(qint64 pid, const QString& procRoot = QStringLiteral("/proc"));

}  // namespace quorvel::os
