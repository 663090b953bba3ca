// "Предходна" of the prescription editor: the list of the patient's earlier prescriptions over a fixture of earlier
// examinations, and its double click into the editor's copy.
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "examination/AmbSheet.h"
#include "examination/ExamControls.h"
#include "examination/ExamFixture.h"
#include "examination/PrescriptionHooks.h"
#include "fixtures/DrugFixture.h"
#include "platform/db/Query.h"
#include "prescriptions/OldRecept.h"
#include "prescriptions/PrescriptionRecords.h"
#include "prescriptions/ReceptForm.h"
#include "prescriptions/Registration.h"

namespace quorvel::test {
namespace {

class OldReceptTest : public ExamWindowTestBase {
protected:
    void SetUp() override
    {
        ExamWindowTestBase::SetUp();
        seedDrugs([this](const QString& sql, const QVariantList& p) { execute(sql, p); });
        seedPracticeWithPatient(QStringLiteral("8001010008"));
        registerPrescriptionsObjects();
        CommonVar.MedControlOn = true;
    }
    void TearDown() override
    {
        prescriptionhooks::openEditor() = nullptr;
        ExamWindowTestBase::TearDown();
    }
    // A stored prescription with these drug lines (drug, diagnosis, days) and protocol.
    int prescription(const std::vector<std::array<int, 3>>& lines, const QVariant& protocolNumber = {},
                     const QVariant& protocolDate = {})
    {
        PrescriptionStore store(dm.SanvoroDB);
        QVariantMap form{{"RPFORM_ID", 0}, {"FILL_DATE", QDate(2024, 1, 1)}, {"MONTH_RECEPT", 0},
                         {"PROTOK_NUM", protocolNumber}, {"PROTOK_DATE", protocolDate}};
        for (size_t i = 0; i < lines.size(); ++i)
            form[drugLineLink(int(i) + 1)] = store.insertDrugLine(
                {{"RPMED_ID", 0}, {"MED_ID", lines[i][0]}, {"MKB_ID", lines[i][1]}, {"DAYS", lines[i][2]},
                 {"PACK_NUM", 2}, {"SIGNATURE", "1x1"}, {"GENZAM", 1}});
        return store.insertPrescription(form);
    }
    // A stored examination of patient 40 with these prescriptions in slots 1..9 (0: empty slot).
    void examination(const QDate& date, const std::vector<int>& keys)
    {
        QStringList columns{"AMBULLIST_ID", "PATIENT_ID", "OBSERV_DATA"};
        QVariantList values{0, 40, date};
        for (size_t s = 0; s < keys.size(); ++s) {
            if (!keys[s]) continue;
            columns << AmbSheet::kPrescriptionSlots[s].link;
            values << keys[s];
        }
        QStringList marks;
        for (int i = 0; i < values.size(); ++i) marks << "?";
        execute(QStringLiteral("INSERT INTO AMBULATLIST (%1) VALUES (%2)").arg(columns.join(','), marks.join(',')), values);
    }
    TRecept* editor(int slot = 1)
    {
        TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
        w->setFieldValue("PATIENT_ID", 40);
        w->setFieldValue("LEAD_MKB", 12);
        window = w;
        return TRecept::open(*w, slot);
    }
    TMDIChild* window = nullptr;
};

// Newest examination first, slot order within one, today's left out, a one-drug prescription with empty lines II
// and III, and a line whose diagnosis is not on record shown empty.
TEST_F(OldReceptTest, ListOrderAndCells)
{
    const QDate today = QDate::currentDate();
    const int newer1 = prescription({{101, 12, 30}, {103, 12, 20}});
    const int newer3 = prescription({{104, 12, 10}});
    const int older2 = prescription({{102, 13, 60}, {105, 999, 5}});
    const int todays = prescription({{101, 12, 1}});
    examination(today.addDays(-20), {0, older2});
    examination(today.addDays(-1), {newer1, 0, newer3});
    examination(today, {todays});

    const auto rows = oldprescriptions::list(dm.SanvoroDB, 40, today);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].rpformId, newer1);
    EXPECT_EQ(rows[1].rpformId, newer3);
    EXPECT_EQ(rows[2].rpformId, older2);
    EXPECT_EQ(rows[0].date, today.addDays(-1));
    EXPECT_EQ(rows[2].date, today.addDays(-20));
    EXPECT_EQ(rows[0].sellName[1], "Cardiox");
    EXPECT_EQ(rows[1].sellName[0], "Betapress");
    EXPECT_EQ(rows[1].sellName[1], "");
    EXPECT_EQ(rows[1].mkbCode[2], "");
    EXPECT_EQ(rows[2].mkbCode[0], "E11.9");
    EXPECT_EQ(rows[2].days[0].toInt(), 60);
    EXPECT_EQ(rows[2].sellName[1], "") << "a diagnosis not on record empties the line's cells";

    TRecept* r = editor();
    r->BitBtn9->click();
    r->BitBtn9->click();
    const auto lists = r->findChildren<TOldRecept*>("OldRep");
    ASSERT_EQ(lists.size(), 1u) << "two presses give one list";
    QTableWidget* g = lists.front()->StringGrid1;
    EXPECT_EQ(lists.front()->windowTitle(), "Рецепти от последния амбулаторен лист");
    EXPECT_EQ(g->rowCount(), 54);
    EXPECT_EQ(g->item(1, 0)->text(), "Рецепта 1");
    EXPECT_EQ(g->item(53, 0)->text(), "Рецепта 53");
    EXPECT_EQ(g->item(0, 3)->text(), "за дни");
    EXPECT_EQ(g->item(1, 2)->text(), "Zetamol");
    EXPECT_EQ(g->item(1, 3)->text(), "30");
    EXPECT_EQ(g->item(3, 10)->text(), today.addDays(-20).toString("dd.MM.yyyy"));
    EXPECT_EQ(lists.front()->OldRpIds[3], older2);
    EXPECT_EQ(lists.front()->OldRpIds[4], 0);
    delete window;
}

// An examination is begun only while at most 43 rows are filled, and then all its prescriptions are listed.
TEST_F(OldReceptTest, RowLimitFallsAtAnExaminationBoundary)
{
    const QDate today = QDate::currentDate();
    const int one = prescription({{101, 12, 30}});
    for (int i = 0; i < 43; ++i) examination(today.addDays(-1 - i), {one});
    examination(today.addDays(-50), {one, one, one, one, one, one, one, one, one});
    examination(today.addDays(-60), {one});
    const auto rows = oldprescriptions::list(dm.SanvoroDB, 40, today);
    ASSERT_EQ(rows.size(), 52u);
    EXPECT_EQ(rows.back().date, today.addDays(-50));

    execute("DELETE FROM AMBULATLIST WHERE OBSERV_DATA = ?", {today.addDays(-1)});
    examination(today.addDays(-1), {one, one});  // now 44 rows before the nine
    const auto fewer = oldprescriptions::list(dm.SanvoroDB, 40, today);
    ASSERT_EQ(fewer.size(), 44u);
    EXPECT_EQ(fewer.back().date, today.addDays(-43));
}

// A double click copies protocol number and date and all three lines into the editor's copy; a one-drug
// prescription empties lines II and III, one without protocol empties the number and date but leaves the box; a row
// without a prescription changes nothing. The list stays open.
TEST_F(OldReceptTest, DoubleClickCopiesIntoTheEditor)
{
    const QDate today = QDate::currentDate();
    const int withProtocol = prescription({{101, 12, 30}, {103, 12, 20}, {104, 12, 10}}, 77, QDate(2023, 11, 2));
    const int single = prescription({{102, 13, 60}});
    examination(today.addDays(-3), {withProtocol, single});
    TRecept* r = editor();
    r->BitBtn9->click();
    TOldRecept* list = r->findChild<TOldRecept*>("OldRep");
    ASSERT_NE(list, nullptr);

    const PrescriptionCopy before = r->copy();
    list->StringGrid1DblClick(5);
    list->StringGrid1DblClick(0);
    EXPECT_EQ(r->copy().form, before.form) << "rows without a prescription change nothing";
    EXPECT_EQ(r->copy().lines, before.lines);

    list->StringGrid1DblClick(1);
    EXPECT_EQ(r->copy().form.value("PROTOK_NUM").toInt(), 77);
    EXPECT_EQ(r->copy().form.value("PROTOK_DATE").toDate(), QDate(2023, 11, 2));
    EXPECT_TRUE(r->CheckBox1->isChecked());
    EXPECT_EQ(r->DBEdit10->text(), "77");
    EXPECT_EQ(r->DateTimePicker2->date(), QDate(2023, 11, 2));
    EXPECT_EQ(r->copy().lines[2].value("MED_ID").toInt(), 104);
    EXPECT_EQ(r->copy().lines[0].value("DAYS").toInt(), 30);
    EXPECT_EQ(r->copy().lines[0].value("SIGNATURE").toString(), "1x1");
    EXPECT_EQ(r->pages[0].days->text(), "30");
    EXPECT_EQ(r->pages[1].drug->keyValue().toInt(), 103);

    list->StringGrid1DblClick(2);
    EXPECT_EQ(r->copy().lines[0].value("MED_ID").toInt(), 102);
    EXPECT_EQ(r->copy().lines[0].value("MKB_ID").toInt(), 13);
    for (int k : {1, 2}) {
        EXPECT_TRUE(r->copy().lines[k].value("MED_ID").isNull()) << k;
        EXPECT_TRUE(r->copy().lines[k].value("DAYS").isNull()) << k;
    }
    EXPECT_TRUE(r->copy().form.value("PROTOK_NUM").isNull());
    EXPECT_TRUE(r->copy().form.value("PROTOK_DATE").isNull());
    EXPECT_TRUE(r->CheckBox1->isChecked()) << "the box stays as it was";
    EXPECT_EQ(r->DateTimePicker2->date(), QDate(2023, 11, 2)) << "the picker keeps its date";
    EXPECT_TRUE(r->pages[2].days->text().isEmpty());
    EXPECT_NE(r->findChild<TOldRecept*>("OldRep"), nullptr);
    delete window;
}

}  // namespace
}  // namespace quorvel::test
