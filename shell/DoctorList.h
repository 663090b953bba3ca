#pragma once
// The doctors of a shared installation and their databases, read one way by every window that offers or removes a
// doctor (the log-in's choice, "Избор на лекар", the users window's removal): the k-th name of DocName.txt that is
// not blank names the doctor whose main database is the k-th database line of nastr.txt (shell/DatabaseLines.h).
// Blank lines and line ends (CR LF or LF) of either file change nothing. When two or more doctors are named and
// the two files name a different number of them, no pairing is safe (a line missing in one file would hand a
// doctor the next doctor's records): nothing is offered, and the windows say why.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "shell/DatabaseLines.h"

namespace quorvel::nastr {

struct Doctor {
    QString name;
    QString path;
    int nameLine = 0;  // line of DocName.txt, from 1
    int pathLine = 0;  // line of nastr.txt, from 1
};

struct DoctorList {
    std::vector<Doctor> doctors;  // in the files' order; empty when the files disagree
    int names = 0;                // the names in DocName.txt
    int databases = 0;            // the database lines in nastr.txt

    bool agree() const { return names < 2 || names == databases; }
    // What the windows say when the files disagree; empty when they agree.
    QString disagreement() const;
    // The names offered, at most max (all when negative).
    QStringList offeredNames(int max = -1) const;
    // The k-th doctor's database; empty for a k outside the list.
    QString pathOf(int k) const;
    // The position (from 0) of the doctor whose database is path, as the connected database is compared; -1 when
    // no doctor's is.
    int indexOfPath(const QString& path) const;
};

// The doctors of the two files' lines.
DoctorList pairDoctors(const QStringList& nameLines, const QStringList& nastrLines);
// The same of DocName.txt and nastr.txt beside the program; std::nullopt when either is missing or unreadable.
std::optional<DoctorList> readDoctors();

}  // namespace quorvel::nastr
