#pragma once
// What the engine makes of a statement, and a stamp of the structure one attachment knows: the tools that keep a
// large practice's reads on their indexes and read the system tables once.

#include <QString>
#include <QtGlobal>
#include <functional>

namespace quorvel::db {

class Database;
class Transaction;

// The engine's access plan for a statement, as isql's SET PLAN shows it ("PLAN (T INDEX (...))"); nothing is run.
QString planOf(Transaction& tra, const QString& sql);

// Called with every statement the attachment prepares and the engine's plan for it, while set (an empty observer
// ends it): a test holds a whole job's reads to their indexes this way. Costs nothing while no attachment has one.
using PlanObserver = std::function<void(const QString& sql, const QString& plan)>;
void setPlanObserver(Database& db, PlanObserver observer);

// A stamp of the structure as the attachment knows it, new at every attachment and after DDL run through it, and
// never the same for two attachments of the program: what is read once from the system tables is kept under it
// and read again when it moved. Another workstation's change is seen at the next attachment. 0: not attached.
quint64 structureStamp(const Database& db);

}  // namespace quorvel::db
