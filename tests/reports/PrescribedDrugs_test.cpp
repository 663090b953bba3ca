// The prescribed-drug list: every line of the drug with the examination found in any of its nine slots, the
// prescription's series and number, the total of packages, and the window's drug picker.
#include "platform/office/WorkbookReader.h"
#include "platform/office/WorkbookWriter.h"
#include "reports/PrescribedDrugs.h"
#include "reports/RczFixture.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>

using namespace quorvel;
using namespace quorvel::reports;
using quorvel::test::RczTest;

namespace {

// Both days belong to the period: prescriptions filled on kFrom and on kTo are expected in the
// list.
const QDate kFrom(2026, 4, 1), kTo(2026, 4, 30);

// A drug line (RPMED) belongs to a prescription (RPFORM), which an examination (AMBULATLIST) holds
// in one of its slots. The helpers build the first two levels and fill() links them to two
// examinations, leaving some links out. The tests then compare the list, its total and the window
// on the same data.
class PrescribedDrugsTest : public RczTest {
protected:
    void SetUp() override
    {
        RczTest::SetUp();
        office::WorkbookWriter::setOpener([this](const QString& p) {
            opened = p;
            return true;
        });
        run(QStringLiteral("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, SECOND_NAME, FAMILI_NAME)"
                           " VALUES (1, '0041011234', 'Мария', 'Иванова', 'Колева')"),
            {});
        // The list is asked for by user id 7, and the doctor in its heading is found through the
        // USER_ID of the row below.
        run(QStringLiteral("INSERT INTO USERS (USER_ID, USER_NAME) VALUES (7, 'doc')"), {});
        run(QStringLiteral("INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE) VALUES (99901, 'ZZ')"), {});
        run(QStringLiteral("INSERT INTO DOCTORS (PROFF_ID, USER_ID, PROFF_EGN, FIRST_NAME, SECOND_NAME, FAMILI_NAME,"
                           " UNIC_DOC_ID, REG_PROFF_NUM, SIMP_ID) VALUES (1, 7, '7001011234', ?, ?, ?, '1234567890',"
                           " '2201', 99901)"),
            {QStringLiteral("Иван"), QStringLiteral("Петров"), QStringLiteral("Иванов")});
        // Both drugs carry this mark in ACTIVE_MED, and the window's drug box is expected to offer
        // both.
        const QString active = QStringLiteral("Д");
        run(QStringLiteral("INSERT INTO MEDLIST (MED_ID, NZOK_COD, SELL_NAME, ACTIVE_MED) VALUES (1, 'AB123', ?, ?)"),
            {QStringLiteral("Аспирин"), active});
        run(QStringLiteral("INSERT INTO MEDLIST (MED_ID, NZOK_COD, SELL_NAME, ACTIVE_MED) VALUES (2, 'CD456', ?, ?)"),
            {QStringLiteral("Бета"), active});
    }
    void TearDown() override
    {
        // Drops the lambda that captures this object before the object goes away.
        office::WorkbookWriter::setOpener({});
        RczTest::TearDown();
    }
    void line(int id, int med, const QVariant& packs)
    {
        run(QStringLiteral("INSERT INTO RPMED (RPMED_ID, MED_ID, PACK_NUM) VALUES (?, ?, ?)"), {id, med, packs});
    }
    // A prescription has room for three lines; those not given are stored as null.
    void prescription(int id, const QDate& day, const QVariant& l1, const QVariant& l2 = {},
                      const QVariant& l3 = {})
    {
        // An omitted argument is an invalid QVariant without a type, so it is replaced by the
        // typed null before binding.
        const auto orNull = [this](const QVariant& v) { return v.isValid() ? v : none; };
        run(QStringLiteral("INSERT INTO RPFORM (RPFORM_ID, FILL_DATE, MED1_ID, MED2_ID, MED3_ID) VALUES (?, ?, ?, ?, ?)"),
            {id, day, orNull(l1), orNull(l2), orNull(l3)});
    }
    // The one fixture that shows each fault the list must not have.
    void fill()
    {
        line(11, 1, 2);
        line(12, 1, 3);     // the same drug twice on one prescription
        line(13, 1, none);  // no packages
        line(14, 2, 5);     // another drug
        line(15, 1, 4);     // on a prescription in the seventh slot
        line(16, 1, 1);     // on no examination
        line(17, 1, 9);     // filled after the range
        line(18, 1, 6);     // on a prescription whose sheet let it go: it kept its patient and number
        prescription(21, kFrom, 11, 12, 14);
        prescription(22, kFrom.addDays(1), 13);
        prescription(23, kTo, 15);
        prescription(24, kTo, 16);
        prescription(25, kTo.addDays(1), 17);
        prescription(26, kFrom.addDays(2), 18);
        // The prescription keeps its own patient and number here, which are the only source for
        // them once no examination refers to it.
        run(QStringLiteral("UPDATE RPFORM SET PATIENT_ID = 1, REP_NUM = 1005 WHERE RPFORM_ID = 26"), {});
        // The first slot has a series and a number, the second only a number. Prescription 21 must
        // show A1234 and prescription 22 an empty field.
        run(QStringLiteral("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, OBSERV_DATA, AMBULATLIST_NUM,"
                           " FIRSTRC_ID, REP_NUM_1, REP_SER_1, SECONDRC_ID, REP_NUM_2)"
                           " VALUES (1, 1, ?, 501, 21, 1234, 'A', 22, 55)"),
            {kFrom});
        // Only the seventh slot is filled, so a search that stopped at the first slots would miss
        // prescription 23. Its number has no series and is still shown as 777.
        run(QStringLiteral("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, OBSERV_DATA, AMBULATLIST_NUM,"
                           " SEVENRC_ID, REP_NUM_7) VALUES (2, 1, ?, 502, 23, 777)"),
            {kTo});
        commit();
    }
    QString opened;
    // A null that carries the integer type, bound for missing lines and missing package counts.
    const QVariant none{QMetaType(QMetaType::Int)};
};

TEST_F(PrescribedDrugsTest, EveryLineWithItsSheetAndTheTotalOfPackages)
{
    fill();
    const auto list = readPrescribedDrug(dm.SanvoroDB, 1, kFrom, kTo, 7);
    EXPECT_EQ(list.doctor.names(), "Иван Петров Иванов");
    // The sheet is saved and read back for the values, while dates and borders are checked on the
    // writer, which holds the text and style of each cell.
    office::WorkbookWriter writer;
    fillPrescribedDrugSheet(writer.sheet(0), list, QStringLiteral("AB123"));
    QString path, error;
    ASSERT_TRUE(writer.saveAsNewExport(QStringLiteral("Лекарство"), &path, &error)) << error.toStdString();
    office::Workbook book;
    ASSERT_TRUE(book.open(path, &error)) << error.toStdString();

    EXPECT_EQ(book.cell("B5"), "Изписано лекарство: AB123");
    EXPECT_EQ(book.cell("B6"), "РЦЗ N: 2201");
    EXPECT_EQ(book.cell("B7"), "Име на лекаря Иван Петров Иванов");
    EXPECT_EQ(book.cell("E7"), "код специалност ZZ");
    EXPECT_EQ(book.cell("E8"), "УИН на лекаря 1234567890");
    EXPECT_EQ(book.cell("H9"), "Количество");
    // row: A, B, D, G, H
    const QString onNoSheet = QString::fromUtf8(kOnNoSheet);
    // The rows follow the prescription dates, not the order of storing: prescription 26 of 3 April
    // was added last but stands fourth, before the two of 30 April.
    const QList<QStringList> expected{
        {"1", "501", "Мария", "A1234", "2"},
        {"2", "501", "Мария", "A1234", "3"},
        {"3", "501", "Мария", "", ""},         // a second slot without series: no prescription number
        {"4", onNoSheet, "Мария", "1005", "6"},  // let go by its sheet: its own patient and number, noted
        {"5", "502", "Мария", "777", "4"},      // found through the seventh slot
        {"6", onNoSheet, "", "", "1"},          // on no examination, and nothing kept: still counted, noted
    };
    for (int i = 0; i < expected.size(); ++i) {
        // The first line of the list stands in row 10, under the headings of row 9.
        const int r = 10 + i;
        const QStringList got{book.cell(r, 0), book.cell(r, 1), book.cell(r, 3), book.cell(r, 6), book.cell(r, 7)};
        EXPECT_EQ(got, expected.at(i)) << "row " << r;
    }
    EXPECT_EQ(book.cell("G16"), "Общо количество : ");
    // 2 + 3 + 6 + 4 + 1 = 16, with the line without packages adding nothing. That the total also
    // stands in row 16 is chance: six lines from row 10 end at row 15.
    EXPECT_EQ(book.cell("H16"), "16");
    EXPECT_EQ(book.lastRow(), 16);
    // Row 13 is the prescription that no examination refers to, so its date can only come from the
    // prescription itself.
    EXPECT_EQ(writer.sheet(0).text("C13"), "03.04.2026");  // the prescription's own date
    EXPECT_EQ(writer.sheet(0).text("C14"), "30.04.2026");
    EXPECT_EQ(writer.sheet(0).effectiveStyle("H16").border, true);
    // The border ends with the total row, however many lines there are.
    EXPECT_NE(writer.sheet(0).effectiveStyle("A17").border, true);
}

TEST_F(PrescribedDrugsTest, EmptyPeriodGivesAZeroTotalInsideTheBorders)
{
    fill();
    office::WorkbookWriter writer;
    auto& sheet = writer.sheet(0);
    // The range of 10 to 20 May holds no prescription. The total then moves up into row 10, where
    // the first line would have been, and the border ends there.
    fillPrescribedDrugSheet(sheet, readPrescribedDrug(dm.SanvoroDB, 1, kTo.addDays(10), kTo.addDays(20), 7),
                            QStringLiteral("AB123"));
    EXPECT_EQ(sheet.text("G10"), "Общо количество : ");
    EXPECT_EQ(sheet.text("H10"), "0");
    EXPECT_EQ(sheet.effectiveStyle("A9").border, true);
    EXPECT_EQ(sheet.effectiveStyle("H10").border, true);
    EXPECT_NE(sheet.effectiveStyle("A11").border, true);
}

TEST_F(PrescribedDrugsTest, WindowSwitchesTheShownTextAndKeepsTheDrug)
{
    fill();
    // Captured by reference, so the test can start and end the other export between clicks.
    bool excelRunning = false;
    TMedSprav window(dm.SanvoroDB, 7, [&] { return excelRunning; }, nullptr, kFrom);
    window.show();
    auto* box = window.findChild<QComboBox*>("DBLookupComboBox2");
    ASSERT_EQ(box->count(), 2);
    window.findChild<QPushButton*>("BitBtn1")->click();  // no drug chosen: nothing is written, and that is said
    EXPECT_TRUE(window.lastPath().isEmpty());
    EXPECT_EQ(messages.texts(), QStringList{"Изберете лекарство от списъка и натиснете „Справка“ отново."});
    messages.records.clear();

    box->setCurrentIndex(box->findText("AB123"));
    // Switching the shown text refills the names but must keep the chosen drug: AB123 becomes
    // Аспирин, and the data behind it is still MED_ID 1.
    window.toggleShownText();
    EXPECT_TRUE(window.listsByTradeName());
    EXPECT_EQ(box->currentText(), "Аспирин");
    EXPECT_EQ(box->currentData().toInt(), 1);

    excelRunning = true;
    // A drug is chosen by now, so the refusal comes from the running export alone.
    window.findChild<QPushButton*>("BitBtn1")->click();
    EXPECT_TRUE(window.lastPath().isEmpty());
    excelRunning = false;
    // Only the end is set. The start was given as kFrom when the window was built, so the run
    // covers April and gives the same total of 16.
    window.findChild<QDateEdit*>("DateTimePicker2")->setDate(kTo);
    window.findChild<QPushButton*>("BitBtn1")->click();
    ASSERT_FALSE(window.lastPath().isEmpty());
    EXPECT_EQ(opened, window.lastPath());
    office::Workbook book;
    ASSERT_TRUE(book.open(opened));
    // The heading names the drug by the text shown in the box, here the trade name and not the
    // code.
    EXPECT_EQ(book.cell("B5"), "Изписано лекарство: Аспирин");
    EXPECT_EQ(book.cell("H16"), "16");

    window.toggleShownText();
    EXPECT_EQ(box->currentText(), "AB123");
}

}  // namespace
