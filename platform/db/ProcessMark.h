#pragma once
// What a database server is told of the program behind each of its attachments (the server shows it as
// MON$REMOTE_PROCESS): the program, the workstation it runs on and this run of it, "<program> <workstation>/<run>".
// The workstation's part is made of the computer's own identity and a mark kept in the user's settings, so that it
// survives a restart of the program and of the computer, as a process id does not; the run's part is new with each
// start.
//
// A network that fell silent closes no socket on the server's side: the server keeps the attachments, with their
// transactions and row locks, for as long as its own keep-alive lets it (about two hours). A program that runs once
// at a time on a workstation (it holds its one-copy lock) claims the attachments its earlier runs left: the settings
// keep the marks of the program's runs on them, and the data layer removes, at the first attachment of this run to
// each database of a server (platform/db/Database.h), the attachments that carry one of those marks, come from this
// computer's address and whose process no longer runs here. A live attachment is never removed: not this run's own,
// not another program's, not one of another computer that happens to carry the same workstation's part (a disk
// image cloned with its machine id and settings, a practice folder copied to a computer without a machine id). The
// workstation's part found in use so is made anew, so that it is this computer's alone from then on.

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace quorvel::db {

// This program runs once at a time for the user of this computer: the attachments its earlier runs left on a
// server are its own, and go at its first attachment to that server. Called once its one-copy lock is held; notes
// this run among the program's runs in the settings.
void claimEarlierRuns();

namespace detail {

// The mark of this run, "<program> <workstation>/<run>" (ASCII), as the next attachment tells it.
QString runMark();
// Whether mark is one this run has told a server (its workstation's part may have been made anew meanwhile).
bool isThisRunsMark(const QString& mark);
// What every mark of this program starts with, "<program> ".
QString programMark();
// Whether the earlier runs were claimed (claimEarlierRuns), and the marks of the program's earlier runs that the
// settings keep, this run's left out.
bool earlierRunsClaimed();
QStringList earlierRunMarks();
// The workstation's part of the marks was found in use by an attachment that is not this program's on this computer:
// a new one is made and kept, and the attachments made from now on carry it.
void renewWorkstationMark();

// An attachment of this program's marks as the server shows it.
struct SeenAttachment {
    qint64 id = 0;
    QString mark;     // MON$REMOTE_PROCESS
    qint64 pid = 0;   // MON$REMOTE_PID
    QString address;  // MON$REMOTE_ADDRESS ("<address>/<port>")
};
struct LeftAttachments {
    std::vector<qint64> remove;      // left by an earlier run of this program on this computer: to be removed
    bool workstationInUse = false;   // an attachment of another computer or another running copy carries this
                                     // workstation's part: it is to be made anew
};
// Which of the attachments seen the program's earlier runs left: those that carry one of earlier (the marks of its
// earlier runs), come from the address of ownAddress (what the server shows for this run's attachment; the port
// aside) and whose process does not run here now (runsHere: a live copy of the mark's program on this computer).
// Never this run's own.
LeftAttachments leftByEarlierRuns(const std::vector<SeenAttachment>& seen, const QString& ownAddress,
                                  const QStringList& earlier,
                                  const std::function<bool(qint64 pid, const QString& mark)>& runsHere);
// Whether process pid runs on this computer now as the program the mark names (not this process).
bool programRunsHere(qint64 pid, const QString& mark);

}  // namespace detail

}  // namespace quorvel::db
