#pragma once
// The asthma programme's documents of a patient in the documents database: individual treatment plans, route
// cards of the pharmacological treatment, staged epicrises and inhaler declarations. Each kind is one table; a
// document is listed by its date, read whole, stored new (key by RETURNING) or written over the row the window
// read, never over what another workstation stored since. Each save commits in a transaction of its own.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <stdexcept>
#include <vector>

namespace quorvel {

namespace db {
class Database;
}  // namespace db

namespace asthmaplans {

enum class Kind { Plan, Route, Epicrisis, Declaration };
inline constexpr Kind kKinds[] = {Kind::Plan, Kind::Route, Kind::Epicrisis, Kind::Declaration};

struct KindInfo {
    QString table;
    QString key;
    // The kind's own columns after PATHIENTID, DOCDATE, DIAGNOSE and MKB, in table order.
    QStringList fields;
};
const KindInfo& info(Kind kind);
// Every column but the key, in table order.
QStringList columns(Kind kind);

// The most characters a text column holds (the boxes of the window take no more); 0 for a date column.
int textWidth(const QString& column);
// The route's date columns of the start and end of each treatment.
bool isDateColumn(const QString& column);

// Another workstation changed or removed the document since this window read it.
class ChangedElsewhere : public std::runtime_error {
public:
    ChangedElsewhere() : std::runtime_error("document changed elsewhere") {}
};

struct Listed {
    int id = 0;
    QDate date;
};
// The patient's documents of the kind, oldest date first.
std::vector<Listed> list(db::Database& docs, Kind kind, int patientId);

// The document's columns with its key, under their upper-case names; empty when there is no such document.
QVariantMap read(db::Database& docs, Kind kind, int id);

// Stores the document: with id 0 as a new row whose key comes back and is returned; otherwise over its row
// when the row still holds asRead (ChangedElsewhere when not). Empty texts of date columns are stored as no
// date; a text that is no date is refused by the data layer with its DbError, and nothing is stored.
int save(db::Database& docs, Kind kind, int id, const QVariantMap& asRead, const QVariantMap& document,
         int lockTimeoutSeconds = 5);

}  // namespace asthmaplans
}  // namespace quorvel
