// The programme patients' file: the chosen diagnoses of the doctor's registered patients in a programme or under
// dispensary observation, the record bytes (tabs, a carriage return alone, Windows-1251), a missing personal
// number keeping its column, and the grid emptied between runs.
#include "platform/text/Cp1251.h"
#include "reports/CountsFixture.h"
#include "reports/ProgramPatients.h"

#include <QDateEdit>
#include <QComboBox>
#include <QFile>
#include <QListWidget>
#include <QTableWidget>

using namespace quorvel;
using namespace quorvel::reports;
using quorvel::test::CountsTest;

namespace {

// Both ends belong to the period: examinations on either day are counted below, and the one on the
// day after kTo is not.
const QDate kFrom(2026, 3, 1), kTo(2026, 3, 31);
constexpr int kDoctor = 3;

// Sets up eight examinations, of which three qualify: Ана with I10, Ана with E11 and Борис with
// I10. The others fail on the period, the diagnosis, the patient's registration or the doctor, so
// a dropped condition changes the count.
class ProgramPatientsTest : public CountsTest {
protected:
    void SetUp() override
    {
        CountsTest::SetUp();
        doctor(kDoctor);
        doctor(kDoctor + 1);
        i10 = codeId("I10");
        e11 = codeId("E11");
        j45 = codeId("J45");
        // Fixes the name of I10, so the diagnosis text checked below does not depend on what the
        // code table holds.
        run("UPDATE MKB_CODE SET DESEAS_NAME = 'Хипертония' WHERE MKB_CODE = 'I10'", {});
        const int ana = person("Ана", "Колева", QDate(1950, 1, 1),
                               {{"EGN", "5001011234"}, {"SECOND_NAME", "Иванова"}, {"STREET", "Рила"},
                                {"STREET_NUM", "5"}, {"HOUSE_COMPLEX", "Младост"}, {"FLOOR", 3}, {"APARTMENT", 12}});
        const int bor = person("Борис", "Попов");  // no personal number, no address
        // PAT_ACTIV 0 is what keeps this patient out; her first examination meets the other
        // conditions.
        const int vel = person("Веса", "Ру", QDate(1950, 1, 1), {{"PAT_ACTIV", 0}});
        // Qualifies by the programme mark alone, while the next two qualify by DISP_OBS, so both
        // ways in are covered.
        exam(ana, kFrom, {{"LEAD_MKB", i10}, {"HEART_ILLNES", "Д"}, {"DOC_ID", kDoctor}});
        exam(ana, kTo, {{"LEAD_MKB", e11}, {"DISP_OBS", 1}, {"DOC_ID", kDoctor}});  // a second chosen diagnosis
        exam(bor, kTo, {{"LEAD_MKB", i10}, {"DISP_OBS", 1}, {"DOC_ID", kDoctor}});
        exam(bor, kTo.addDays(1), {{"LEAD_MKB", e11}, {"DISP_OBS", 1}, {"DOC_ID", kDoctor}});  // after the period
        exam(bor, kFrom, {{"LEAD_MKB", j45}, {"LUNG_ILLNES", "Д"}, {"DOC_ID", kDoctor}});      // not chosen
        exam(vel, kFrom, {{"LEAD_MKB", i10}, {"DISP_OBS", 1}, {"DOC_ID", kDoctor}});           // not registered
        exam(vel, kFrom, {{"LEAD_MKB", i10}, {"DISP_OBS", 0}, {"DOC_ID", kDoctor}});
        exam(ana, kFrom, {{"LEAD_MKB", i10}, {"DISP_OBS", 1}, {"DOC_ID", kDoctor + 1}});       // another doctor
        commit();
    }
    QVariant i10, e11, j45;
};

TEST_F(ProgramPatientsTest, TheRecordsOfTheChosenDiagnoses)
{
    auto rows = readProgrammePatients(dm.SanvoroDB, {i10, e11}, kFrom, kTo, kDoctor);
    // Sorted by name and then code, so the checks do not depend on the order the reader returns:
    // Ана E11, Ана I10, Борис I10.
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.names + a.code < b.names + b.code; });
    ASSERT_EQ(rows.size(), 3u);
    // Names are joined by two spaces, and a missing second name leaves no extra gap, as Борис
    // shows below.
    EXPECT_EQ(rows[0].names, "Ана  Иванова  Колева");
    // The order is complex, street, number, floor, apartment, with a space before the first part.
    EXPECT_EQ(rows[0].address, " Младост Рила 5 3 12");
    EXPECT_EQ(rows[0].code, "E11");
    EXPECT_EQ(rows[1].diagnosis, "Хипертония");
    EXPECT_EQ(rows[2].names, "Борис  Попов");
    EXPECT_TRUE(readProgrammePatients(dm.SanvoroDB, {}, kFrom, kTo, kDoctor).empty());
    // The same diagnosis picked twice gives what one pick gives.
    EXPECT_EQ(readProgrammePatients(dm.SanvoroDB, {i10, i10}, kFrom, kTo, kDoctor).size(), 2u);
}

// Checks single records first, then the file as their plain concatenation, byte for byte.
TEST_F(ProgramPatientsTest, TheFileKeepsEveryColumnAndEndsRecordsWithACarriageReturn)
{
    ProgrammePatient full{"5001011234", "Ана  Колева", " Рила 5", "Хипертония", "I10"};
    ProgrammePatient bare{"", "Борис", "", "", "I10"};
    EXPECT_EQ(programmePatientRecord(1, full),
              text::toCp1251("1\t5001011234\tАна  Колева\t Рила 5\tХипертония\tI10\t") + "\r");
    // Each field is followed by a tab even when it is empty. The missing personal number gives two
    // tabs in a row, and the missing address and diagnosis give three after the name, so the code
    // stays in its column.
    EXPECT_EQ(programmePatientRecord(2, bare), QByteArray("2\t\t") + text::toCp1251("Борис") + "\t\t\tI10\t\r");

    const QString path = home.file("programme.txt");
    QString error;
    ASSERT_TRUE(writeProgrammePatientsFile(path, {full, bare}, &error)) << error.toStdString();
    QFile f(path);
    // Opened without text mode, so that no line ending is translated before the bytes are
    // compared.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_EQ(bytes, programmePatientRecord(1, full) + programmePatientRecord(2, bare));
    EXPECT_FALSE(bytes.contains('\n'));
    // The folder does not exist, so the file cannot be created; the call returns false and fills
    // in the error.
    EXPECT_FALSE(writeProgrammePatientsFile(home.file("no/such/folder/x.txt"), {full}, &error));
    EXPECT_FALSE(error.isEmpty());
}

// The window keeps two lists side by side: ListBox1 with the diagnosis ids and ListBox2 with the
// text shown when each was picked.
TEST_F(ProgramPatientsTest, TheWindowListsPicksAndEmptiesItsGridBeforeEachRun)
{
    TXLSForm w(dm.SanvoroDB, kDoctor, nullptr, kFrom);
    w.DateTimePicker2->setDate(kTo);
    w.setDiagnoses({{i10, "I10", "Хипертония"}, {e11, "E11", "Диабет"}});
    auto* box = w.findChild<QComboBox*>("DBLookupComboBox1");
    box->setCurrentIndex(0);
    w.addChosen();
    w.addChosen();  // the same pick twice is listed twice
    box->setCurrentIndex(1);
    w.addChosen();
    EXPECT_EQ(w.ListBox2->count(), 3);
    EXPECT_EQ(w.ListBox2->item(2)->text(), "Диабет");
    // Switches the box from names to codes, so the next pick is listed as "I10", while its id in
    // ListBox1 is of the same kind as before.
    w.switchShownField();
    EXPECT_EQ(box->itemText(1), "E11");
    box->setCurrentIndex(0);
    w.addChosen();
    EXPECT_EQ(w.ListBox2->item(3)->text(), "I10");
    EXPECT_EQ(w.ListBox1->item(3)->text(), i10.toString());

    const QString path = home.file("list.txt");
    w.runList(path);
    auto* grid = w.findChild<QTableWidget*>("StringGrid1");
    // Four picks, three of them I10, still give three rows, because a repeated diagnosis adds
    // nothing.
    EXPECT_EQ(grid->rowCount(), 3);
    EXPECT_TRUE(QFile::exists(path));

    // Taken from the highest index down, so the remaining positions do not shift. ListBox2 is left
    // alone, which shows that the run goes by the ids in ListBox1.
    w.ListBox1->takeItem(3);
    w.ListBox1->takeItem(1);
    w.ListBox1->takeItem(0);  // only E11 left
    w.runList(path);
    EXPECT_EQ(grid->rowCount(), 1);
    // Column 5 is the code, counting from the running number at 0, as in the file's record.
    EXPECT_EQ(grid->item(0, 5)->text(), "E11");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // One carriage return means one record: the second run replaced the file and did not add to
    // it.
    EXPECT_EQ(f.readAll().count('\r'), 1);
}

}  // namespace
