/*
 * Writes test data through one open transaction and hands out the ids needed to link the rows. A
 * test calls patient(), passes the id to visit() with a Visit usually made by visitOn(), and calls
 * commit() before counting. Diagnosis codes are inserted on first use and remembered, so sheets
 * naming the same code share one row.
 */
#pragma once
// A main database with patients, diagnosis codes and examinations written in one transaction, for the counts
// of the yearly report to the regional health centre.

#include <QDate>
#include <QHash>
#include <QStringList>

#include "fixtures/MainDatabaseTest.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "reports/RczCounts.h"

namespace quorvel::test {

struct Visit {
    QDate day;
    QString lead;
    QStringList attend;  // up to four accompanying diagnoses
    QString ambSub;      // kind of the surgery visit, "първичен" or "вторичен"
    QString domSub;
    bool surgery = true;
    bool home = false;
    bool prophylactic = false;
    bool dispensary = false;
    bool newlyFound = false;
};

class RczTest : public MainDatabaseTest {
protected:
    void SetUp() override
    {
        MainDatabaseTest::SetUp();
        tra = std::make_unique<db::Transaction>(dm.SanvoroDB);
        tra->start();
    }
    // A test that ended before its commit leaves the transaction active, so it is rolled back and
    // released while the database of the base class still exists.
    void TearDown() override
    {
        if (tra && tra->isActive()) tra->rollback();
        tra.reset();
        MainDatabaseTest::TearDown();
    }

    // Returns the first field of the first row, which is how the INSERT statements with RETURNING
    // yield their ids. Without a row the result is an invalid QVariant.
    QVariant run(const QString& sql, const QVariantList& params)
    {
        db::Query q(dm.SanvoroDB, *tra);
        q.setSql(sql);
        q.setParams(params);
        q.open();
        const QVariant v = q.isOpen() && !q.eof() && q.fieldCount() > 0 ? q.field(0) : QVariant();
        q.close();
        return v;
    }

    // An empty code becomes a null id. A new one gets the number of known codes plus one, so the
    // first is 1.
    QVariant codeId(const QString& code)
    {
        if (code.isEmpty()) return QVariant(QMetaType(QMetaType::Int));
        auto it = codes.find(code);
        if (it == codes.end())
            it = codes.insert(code, run(QStringLiteral("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE) VALUES (?, ?) RETURNING MKB_ID"),
                                        {int(codes.size()) + 1, code})
                                        .toInt());
        return it.value();
    }

    // Ids count up from 1, and an invalid date is stored as null.
    int patient(const QDate& born, bool active = true)
    {
        ++patients;
        return run(QStringLiteral("INSERT INTO PATIENT (PATIENT_ID, BORN_DATE, PAT_ACTIV) VALUES (?, ?, ?) RETURNING PATIENT_ID"),
                   {patients, born.isValid() ? QVariant(born) : QVariant(QMetaType(QMetaType::QDate)), active ? 1 : 0})
            .toInt();
    }

    // The list must keep the order of the fifteen columns below. Missing accompanying codes are
    // filled up with nulls to four, and any beyond the fourth are ignored.
    void visit(int patientId, const Visit& v)
    {
        ++sheets;
        QVariantList p{sheets, patientId, v.day, codeId(v.lead)};
        for (int i = 0; i < 4; ++i) p << codeId(i < v.attend.size() ? v.attend.at(i) : QString());
        const auto text = [](const QString& s) { return s.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(s); };
        p << text(v.ambSub) << text(v.domSub) << int(v.surgery) << int(v.home) << int(v.prophylactic)
          << int(v.dispensary) << int(v.newlyFound);
        run(QStringLiteral("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, OBSERV_DATA, LEAD_MKB, ATTEND_MKB_1,"
                           " ATTEND_MKB_2, ATTEND_MKB_3, ATTEND_MKB_4, AMB_OBS_SUB, DOM_OBS_SUB, AMBULAT_OBS, DOMASH_OBS,"
                           " PROFILAKT_OBS, DISP_OBS, NOVOOTKRITO) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            p);
    }

    // Makes what was written visible to the counts, which read in a transaction of their own.
    void commit() { tra->commit(); }

    std::unique_ptr<db::Transaction> tra;
    QHash<QString, int> codes;
    int patients = 0;
    int sheets = 0;
};

// The result is a surgery visit with no kind and no other mark; tests set the rest themselves.
inline Visit visitOn(const QDate& day, const QString& lead, const QStringList& attend = {})
{
    Visit v;
    v.day = day;
    v.lead = lead;
    v.attend = attend;
    return v;
}

}  // namespace quorvel::test
