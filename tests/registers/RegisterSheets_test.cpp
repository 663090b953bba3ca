// The shared reads of the register workbooks: the registered children of the fund that the child register lacks,
// read along the index of the registered patients' birth dates, not through the whole register.
#include <gtest/gtest.h>

#include "fixtures/FormerPatients.h"
#include "fixtures/MainDatabaseTest.h"
#include "fixtures/RecordReads.h"
#include "platform/db/Query.h"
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
