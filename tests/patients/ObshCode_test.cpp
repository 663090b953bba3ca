// The municipality window on a fresh main database: a code added and posted is committed at once and found by the
// doctor window's registration-number check; a row another workstation changed or removed is not overwritten.
#include <gtest/gtest.h>

#include <QTableWidget>

#include "PracticeFixture.h"
#include "patients/DoctorRecord.h"
#include "patients/ObshCode.h"

using namespace quorvel;

namespace {

// Compared as a whole entry of the warning list, so it must match the doctor check's wording to
// the letter.
const QString kWrongMunicipality = QStringLiteral("Кодът на практиката е сгрешен в часта код на община!");

// Leaves exactly one municipality, 01, in the table, so the tests can count rows exactly and code
// 77 is unknown until one of them posts it.
class ObshCodeTest : public test::PracticeTest {
protected:
    void SetUp() override
    {
        PracticeTest::SetUp();
        execute("DELETE FROM OBSHINACODES");
        first = execute("INSERT INTO OBSHINACODES (OBSHINA_ID, OBSHINA_COD, OBSHINA_NAME) VALUES (0, '01', 'Благоевград') "
                        "RETURNING OBSHINA_ID")
                    .toInt();
    }
    // Finds the row by its code each time, since posting can read the grid again and an index kept
    // from before may no longer fit; -1 when the code is not shown.
    static int rowOf(TObshCode& w, const QString& code)
    {
        for (int r = 0; r < w.DBGrid1->rowCount(); ++r)
            if (w.DBGrid1->item(r, 0)->text() == code) return r;
        return -1;
    }
    int first = 0;
};

TEST_F(ObshCodeTest, AMunicipalityPostedIsFoundAtOnceByTheDoctorCheck)
{
    DoctorRecord doctor(dm);
    // The third and fourth digits of 1277123456, 77, are the municipality part. The same doctor
    // object is asked again after the post, so it must see the new row then.
    EXPECT_TRUE(doctor.registrationWarnings("1277123456", "12").contains(kWrongMunicipality));

    TObshCode w(dm);
    EXPECT_EQ(w.DBGrid1->horizontalHeaderItem(0)->text(), QStringLiteral("Код на Община"));
    EXPECT_EQ(w.DBGrid1->horizontalHeaderItem(1)->text(), QStringLiteral("Име на Община"));
    w.insertRow();
    const int r = w.DBGrid1->rowCount() - 1;
    // The blanks are typed on purpose: the row is looked up below as '77', so they must be cut off
    // before it is stored.
    w.DBGrid1->item(r, 0)->setText(" 77 ");
    w.DBGrid1->item(r, 1)->setText("Тестово");
    ASSERT_TRUE(w.postRow());
    EXPECT_FALSE(w.hasPendingRow());
    // Committed: another workstation sees it.
    EXPECT_EQ(peek("SELECT OBSHINA_NAME FROM OBSHINACODES WHERE OBSHINA_COD = '77'").toString(), QStringLiteral("Тестово"));
    const QStringList warnings = doctor.registrationWarnings("1277123456", "12");
    EXPECT_FALSE(warnings.contains(kWrongMunicipality));
    EXPECT_TRUE(warnings.join("|").contains(QStringLiteral("Тестово")));
}

TEST_F(ObshCodeTest, ARowChangedOrRemovedElsewhereIsNotOverwritten)
{
    TObshCode w(dm);
    const int r = rowOf(w, "01");
    ASSERT_GE(r, 0);
    // The window has already read the old name, so its edit below starts from a row that is out of
    // date.
    execute("UPDATE OBSHINACODES SET OBSHINA_NAME = 'Оттам' WHERE OBSHINA_ID = ?", {first});
    w.DBGrid1->item(r, 1)->setText("Оттук");
    EXPECT_TRUE(w.hasPendingRow());
    w.postRow();
    EXPECT_EQ(peek("SELECT OBSHINA_NAME FROM OBSHINACODES WHERE OBSHINA_ID = ?", {first}).toString(), QStringLiteral("Оттам"));
    ASSERT_FALSE(messages.records.empty());
    EXPECT_TRUE(messages.records.back().text.contains(QStringLiteral("друга работна станция")));
    EXPECT_EQ(w.DBGrid1->item(rowOf(w, "01"), 1)->text(), QStringLiteral("Оттам"));  // shown as stored

    // A delete asks first; No keeps the row.
    w.DBGrid1->setCurrentCell(rowOf(w, "01"), 0);
    // The one scripted answer is No to the question the delete asks.
    messages.answers = {false};
    w.deleteRow();
    EXPECT_EQ(peek("SELECT COUNT(*) FROM OBSHINACODES").toInt(), 1);
    // Removed elsewhere meanwhile: an edit is not written back as a new row.
    execute("DELETE FROM OBSHINACODES");
    // The grid still shows the row, as nothing has made it read again since the delete.
    w.DBGrid1->item(rowOf(w, "01"), 1)->setText("Отново");
    w.postRow();
    EXPECT_EQ(peek("SELECT COUNT(*) FROM OBSHINACODES").toInt(), 0);
    EXPECT_EQ(w.DBGrid1->rowCount(), 0);
}

TEST_F(ObshCodeTest, IncompleteRowsAreRefusedAndAnEmptyNewRowIsDropped)
{
    TObshCode w(dm);
    w.insertRow();
    const int r = w.DBGrid1->rowCount() - 1;
    EXPECT_TRUE(w.postRow());  // nothing typed: dropped
    // r was the new row's index, which equals the row count before it was added: with one stored
    // row, r is 1 and the count must be back to 1.
    EXPECT_EQ(w.DBGrid1->rowCount(), r);
    w.insertRow();
    w.DBGrid1->item(r, 0)->setText("88");
    // A code without a name is refused, unlike the untouched row above, for which posting reports
    // success.
    EXPECT_FALSE(w.postRow());
    EXPECT_EQ(messages.records.back().text, QStringLiteral("Попълнете кода и името на общината!"));
    EXPECT_EQ(peek("SELECT COUNT(*) FROM OBSHINACODES").toInt(), 1);
}

}  // namespace
