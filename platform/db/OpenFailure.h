#pragma once
// Why a database could not be opened or used, told in the program's words: a short phrase a person can act on. The
// engine's own words (DbError::engineText()) are for the log, never for the message.

#include <QString>

namespace quorvel::db {

class DbError;

// What went wrong with the database at path, as a phrase that follows "База данни <path>: " ("файлът не
// съществува", "сървърът srv не отговаря"). What the engine said decides it where it can; a file of this computer is
// looked at itself. The caller writes the engine's words to the log (LANError.txt), which the last resort names.
QString failureReason(const QString& path, const DbError& error);

// Whether the file at path begins as a database does: its header page, at least the smallest page size long, with page
// type 1 in its first byte. A text file, a backup made by gbak or a cut copy does not; an unreadable file counts as
// one (the engine says why it cannot be read).
bool startsLikeADatabase(const QString& path);

}  // namespace quorvel::db
