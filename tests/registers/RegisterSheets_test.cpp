// The shared reads of the register workbooks: the registered children of the fund that the child register lacks,
// read along the index of the registered patients' birth dates, not through the whole register.
#include <gtest/gtest.h>

#include "fixtures/EdgePatients.h"
#include "fixtures/FormerPatients.h"
#include "fixtures/MainDatabaseTest.h"
#include "fixtures/RecordReads.h"
#include "platform/db/Query.h"
#include "platform/db/StatementPlans.h"
#include "registers/PatientRegister.h"
#include "registers/RegisterSheets.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

class RegisterSheetsTest : public MainDatabaseTest {};

TEST_F(RegisterSheetsTest, TheChildrenOutsideTheRegisterAreReadAlongAnIndex)
{
    const QDate bornFrom(2008, 4, 1);
    const struct {
        const char* egn;
        const char* name;
        QDate born;
        int registered;
        const char* fund;
        QVariant childRegister;
    } patients[] = {
        {"1043010001", "АНА", QDate(2010, 3, 1), 1, "22", {}},                        // listed
        {"", "БЕЗ НОМЕР", QDate(2012, 5, 5), 1, "22", {}},                          // listed by name
        {"0844010002", "ВЕСЕЛА", bornFrom, 1, "22", {}},                             // the first day counts
        {"0843310003", "ГОШО", bornFrom.addDays(-1), 1, "22", {}},                   // an adult
        {"1043010004", "ДАРИНА", QDate(2010, 3, 1), 1, "22", QDate(2011, 1, 1)},      // in the register
        {"1043010005", "ЕМИЛ", QDate(2010, 3, 1), 0, "22", {}},                       // left the practice
        {"1043010006", "ЖИВКО", QDate(2010, 3, 1), 1, "16", {}},                      // another fund
    };
    int key = 1;
    for (const auto& p : patients)
        execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, BORN_DATE, PAT_ACTIV, LOC_RZOK, CH_REG_DATE) "
                "VALUES (?, ?, ?, ?, ?, ?, ?)",
                {key++, QString::fromLatin1(p.egn), QString::fromUtf8(p.name), p.born, p.registered,
                 QString::fromLatin1(p.fund), p.childRegister});
    // Children and adults who left the practice long ago.
    addFormerPatients(dm.SanvoroDB, 150, 1000, QDate(2015, 1, 1));
    addFormerPatients(dm.SanvoroDB, 150, 2000, QDate(1950, 1, 1));

    db::Transaction tra(dm.SanvoroDB, db::TransactionParams::snapshotReport());
    const TableReads before = tableReads(dm.SanvoroDB, "PATIENT");
    EXPECT_EQ(registersheets::childrenOutsideRegister(tra, bornFrom, "22"),
              (QStringList{"(БЕЗ НОМЕР)", "0844010002", "1043010001"}));
    const TableReads read = tableReads(dm.SanvoroDB, "PATIENT") - before;
    tra.commit();
    EXPECT_EQ(read.sequential, 0);
    EXPECT_EQ(read.indexed, 5);  // the registered children, of any fund, in the child register or not
}

}  // namespace

namespace {

// Each register window and workbook shows exactly the rows its earlier statement showed (which chose the registered
// patients by reading every patient in storage order), on the edge patients and the children on its age bound,
// reading the patients of the register along an index and none of the practice's history.
TEST_F(RegisterSheetsTest, EachRegisterShowsTheRowsOfItsEarlierStatementAlongAnIndex)
{
    const int year = 2026;
    const QDate adult = patientregisters::adultBound(year);
    const int edges = addEdgePatients(dm.SanvoroDB, 1, {{adult}, {}, {}});
    addFormerPatients(dm.SanvoroDB, 300, 5000, QDate(2015, 1, 1));
    addFormerPatients(dm.SanvoroDB, 300, 6000, QDate(1950, 1, 1));
    const int registered = peek("SELECT COUNT(*) FROM PATIENT WHERE PAT_ACTIV = 1").toInt();
    ASSERT_LT(registered, edges);

    const QString columns = QStringLiteral("SELECT EGN, NAME FROM PATIENT WHERE ");
    const struct {
        const char* what;
        registersheets::Register reg;
        registersheets::RegisterSelection selection;
        const char* earlier;
        QVariantList params;
    } cases[] = {
        {"maternal", registersheets::Register::Maternal, registersheets::maternalSelection(),
         "WOMREG_DATE IS NOT NULL AND PAT_ACTIV = ?", {1}},
        {"child", registersheets::Register::Child, registersheets::childSelection(year, "22"),
         "BORN_DATE >= ? AND PAT_ACTIV = ? AND LOC_RZOK = ? AND CH_REG_DATE IS NOT NULL", {adult, 1, "22"}},
        {"every adult", registersheets::Register::Prophylaxis, registersheets::prophylaxisSelection(year, true),
         "BORN_DATE < ? AND PAT_ACTIV = ?", {adult, 1}},
        {"prophylaxis", registersheets::Register::Prophylaxis, registersheets::prophylaxisSelection(year, false),
         "BORN_DATE < ? AND PAT_ACTIV = ? AND PROFILAK_REG_DATE IS NOT NULL", {adult, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList earlier = shownRows(dm.SanvoroDB, columns + QString::fromLatin1(c.earlier), c.params);
        EXPECT_FALSE(earlier.isEmpty());
        dm.SanvoroDB.clearStatementCache();  // prepared again, and so its plan seen
        QStringList plans;
        db::setPlanObserver(dm.SanvoroDB, [&plans](const QString& sql, const QString& plan) {
            if (sql.contains(QLatin1String("FROM PATIENT"))) plans << plan;
        });
        db::Transaction tra(dm.SanvoroDB, db::TransactionParams::snapshotReport());
        const TableReads before = tableReads(dm.SanvoroDB, "PATIENT");
        QStringList shown;
        for (const registersheets::RegisterEntry& e : registersheets::readRegister(tra, c.reg, c.selection))
            shown << (e.egn.isNull() ? QStringLiteral("<null>") : e.egn.toString().trimmed()) + QLatin1Char('|') +
                         e.name.toString().trimmed();
        const TableReads read = tableReads(dm.SanvoroDB, "PATIENT") - before;
        tra.commit();
        db::setPlanObserver(dm.SanvoroDB, {});
        shown.sort();
        EXPECT_EQ(shown, earlier);
        EXPECT_EQ(read.sequential, 0);
        EXPECT_LE(read.indexed, registered);
        // Nor does it walk an index of its order over the whole register: the rows read are sorted.
        ASSERT_EQ(plans.size(), 1);
        EXPECT_FALSE(plans[0].contains(QLatin1String(" ORDER "))) << plans[0].toStdString();
    }
}

}  // namespace
