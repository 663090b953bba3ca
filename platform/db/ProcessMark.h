#pragma once
// What a database server is told of the program behind each of its attachments (the server shows it as
// MON$REMOTE_PROCESS): the program, the workstation it runs on and this run of it, "<program> <workstation>/<run>".
// The workstation's part is made of the computer's own identity and a mark kept in the user's settings, so that it
// survives a restart of the program and of the computer, as a process id does not; the run's part is new with each
// start.
//
// A network that fell silent closes no socket on the server's side: the server keeps the attachments, with their
// transactions and row locks, for as long as its own keep-alive lets it (about two hours). A program that runs once
// at a time on a workstation (it holds its one-copy lock) claims the attachments its earlier runs left, and the
// data layer removes them at the first attachment of this run to each server (platform/db/Database.h); the
// attachments of this run that it lost are removed by their numbers.

#include <QString>

namespace quorvel::db {

// This program runs once at a time for the user of this computer: the attachments its earlier runs left on a
// server are its own, and go at its first attachment to that server. Called once its one-copy lock is held.
void claimEarlierRuns();

namespace detail {

// The mark of this run, "<program> <workstation>/<run>" (ASCII).
QString runMark();
// What every run of this program on this workstation is marked with first, "<program> <workstation>/"; empty while
// the earlier runs are not claimed.
QString claimedRunsMark();

}  // namespace detail

}  // namespace quorvel::db
