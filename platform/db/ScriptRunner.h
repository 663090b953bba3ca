#pragma once
// Runs the project's schema scripts (isql syntax: statements ending with the terminator, SET TERM to change
// it for triggers and procedures, -- and /* */ comments) on an attached database, one committed statement at a
// time, so that a table exists before its trigger is created.

#include <QString>
#include <QStringList>

#include "platform/db/Database.h"

namespace quorvel::db {

// Splits a script into statements; SET TERM lines are consumed, comments stay inside statements.
QStringList splitScript(const QString& script);

// Runs every statement; a failing statement throws a DbError whose message names the statement.
void runScript(Database& db, const QString& script);

// Creates a database file from the schema script at scriptPath (the file must not exist yet).
void createDatabaseFromScript(const QString& dbPath, const QString& scriptPath, const ConnectOptions& options = {},
                              const CreateOptions& create = {});

}  // namespace quorvel::db
