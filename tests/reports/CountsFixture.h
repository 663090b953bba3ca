#pragma once
// A main database with named patients and examinations whose columns a test sets freely, for the counts and
// lists of the "Справки" menu.

#include "reports/RczFixture.h"

#include <QVariantMap>

namespace quorvel::test {

class CountsTest : public RczTest {
protected:
    void doctor(int id)
    {
        run(QStringLiteral("INSERT INTO DOCTORS (PROFF_ID) VALUES (?)"), {id});
    }
    int person(const QString& name, const QString& family, const QDate& born = QDate(1980, 1, 1),
               const QVariantMap& more = {})
    {
        const int id = patient(born);
        QStringList sets{QStringLiteral("NAME = ?"), QStringLiteral("FAMILI_NAME = ?")};
        QVariantList params{name, family};
        for (auto it = more.begin(); it != more.end(); ++it) {
            sets << it.key() + QStringLiteral(" = ?");
            params << it.value();
        }
        params << id;
        run(QStringLiteral("UPDATE PATIENT SET ") + sets.join(QStringLiteral(", ")) +
                QStringLiteral(" WHERE PATIENT_ID = ?"),
            params);
        return id;
    }
    // An examination of the patient on the day with the given columns; returns its key.
    int exam(int patientId, const QDate& day, const QVariantMap& columns = {})
    {
        ++sheets;
        QStringList names{QStringLiteral("AMBULLIST_ID"), QStringLiteral("PATIENT_ID"), QStringLiteral("OBSERV_DATA")};
        QVariantList params{sheets, patientId, day};
        for (auto it = columns.begin(); it != columns.end(); ++it) {
            names << it.key();
            params << it.value();
        }
        QStringList marks;
        for (int i = 0; i < names.size(); ++i) marks << QStringLiteral("?");
        run(QStringLiteral("INSERT INTO AMBULATLIST (%1) VALUES (%2)")
                .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
            params);
        return sheets;
    }
};

// A date as a workbook holds it: the day's serial number.
inline QString serial(const QDate& d)
{
    return QString::number(QDate(1899, 12, 30).daysTo(d));
}

}  // namespace quorvel::test
