// The patient export: the order of the three sort boxes, the exclusive birth-date boxes, only the registered
// patients, a patient without a telephone, and no workbook when nobody matches.
#include "fixtures/FormerPatients.h"
#include "fixtures/RecordReads.h"
#include "platform/office/WorkbookReader.h"
#include "platform/office/WorkbookWriter.h"
#include "reports/CountsFixture.h"
#include "reports/PatExport.h"

#include <QDateEdit>
#include <QCheckBox>
#include <QDir>
#include <QPushButton>

using namespace quorvel;
using namespace quorvel::reports;
using quorvel::test::CountsTest;

namespace {

// Checks the patient export first through its functions and then through its window, on four
// patients that every test shares. Яна and Ана are born on the same day, so only the alphabetical
// box can decide between them; Петър falls outside the year 2000. Sorted by family the order would
// be Яна, Ана, Борис, by first name it is Ана, Борис, Яна, so the two cannot be confused. The
// opener stores the path of a finished workbook in opened, which stays empty when none is made.
class PatExportTest : public CountsTest {
protected:
    void SetUp() override
    {
        CountsTest::SetUp();
        office::WorkbookWriter::setOpener([this](const QString& p) {
            opened = p;
            return true;
        });
        // Born in 2000 unless said; the names sort apart from the families.
        person("Яна", "Андреева", QDate(2000, 5, 1),
               {{"EGN", "0045011234"}, {"PHONE", "0888123456"}, {"STREET", "Рила"}, {"STREET_NUM", "5"},
                {"HOUSE_COMPLEX", "Младост"}, {"BLOK", "12"}, {"SECOND_NAME", "Иванова"}});
        person("Борис", "Янев", QDate(2000, 1, 1), {{"EGN", "0041011234"}});  // no telephone
        person("Ана", "Цанева", QDate(2000, 5, 1), {{"EGN", "0045019999"}, {"PAT_ACTIV", 0}});
        person("Петър", "Бонев", QDate(2001, 1, 1), {{"EGN", "0141011234"}});  // born after the range
        commit();
    }
    void TearDown() override
    {
        // The lambda refers to this object and must not outlive it.
        office::WorkbookWriter::setOpener({});
        CountsTest::TearDown();
    }
    // Runs the export into an unsaved workbook and reads back column C. Rows start at 1 because
    // the export writes no headings, and the returned count says how many there are.
    QStringList firstNames(const PatientExportOptions& o)
    {
        office::WorkbookWriter book;
        const int n = writePatientExport(dm.SanvoroDB, o, book.sheet(0));
        QStringList out;
        for (int r = 1; r <= n; ++r) out << book.sheet(0).text(r, 2);
        return out;
    }
    QString opened;
};

TEST_F(PatExportTest, TheSortBoxesOrderTheRows)
{
    const QDate from(2000, 1, 1), to(2000, 12, 31);
    // A "?" marks a place the order leaves open. With a date box alone, Яна and Ана tie on 1 May
    // 2000 and may come in either order, while the place of Борис, born on 1 January, is certain.
    struct Case {
        bool ascending, descending, alphabetical;
        QStringList expected;
    } cases[] = {
        {true, false, false, {"Борис", "?", "?"}},
        {false, true, false, {"?", "?", "Борис"}},
        {false, false, true, {"Ана", "Борис", "Яна"}},  // by first name, not by family
        {true, false, true, {"Борис", "Ана", "Яна"}},
        {false, true, true, {"Ана", "Яна", "Борис"}},
    };
    for (const Case& c : cases) {
        const QStringList got = firstNames({from, to, c.ascending, c.descending, c.alphabetical, false});
        // Has to stop the test on a mismatch, because the loop below indexes both lists with the
        // same i.
        ASSERT_EQ(got.size(), c.expected.size());
        for (int i = 0; i < got.size(); ++i)
            if (c.expected.at(i) != "?") {
                EXPECT_EQ(got.at(i), c.expected.at(i)) << i;
            }
    }
    // Without a sort box there is no ordering text at all.
    EXPECT_EQ(patientExportOrder({from, to, false, false, false, false}), "");
    // A period of one day still finds the patient born on it, so both ends are included.
    EXPECT_EQ(firstNames({QDate(2000, 1, 1), QDate(2000, 1, 1), false, false, false, false}), QStringList{"Борис"});
    // Ана has PAT_ACTIV 0 and is the one dropped by the last option.
    EXPECT_EQ(firstNames({from, to, false, false, true, true}), (QStringList{"Борис", "Яна"}));
}

// Whatever the order and the choice, the export reads the patients born in the period, along the birth dates'
// index, and none of those born at other times.
TEST_F(PatExportTest, EveryChoiceReadsOnlyThePatientsOfThePeriod)
{
    // These additional patients are born outside the period, so a query that walked the whole
    // table would show up in the read counts.
    test::addFormerPatients(dm.SanvoroDB, 150, 1000, QDate(1990, 1, 1));
    const QDate from(2000, 1, 1), to(2000, 12, 31);
    const struct {
        bool ascending, descending, alphabetical, onlyRegistered;
        int rows;
    } cases[] = {{false, false, false, false, 3}, {true, false, false, false, 3}, {false, true, false, false, 3},
                 {false, false, true, false, 3},  {true, false, true, false, 3},  {false, true, true, true, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(patientExportStatement({from, to, c.ascending, c.descending, c.alphabetical, c.onlyRegistered})
                         .toStdString());
        // The counters keep growing, so the cost of one export is the difference between the
        // readings before and after it.
        const test::TableReads before = test::tableReads(dm.SanvoroDB, "PATIENT");
        EXPECT_EQ(firstNames({from, to, c.ascending, c.descending, c.alphabetical, c.onlyRegistered}).size(), c.rows);
        const test::TableReads read = test::tableReads(dm.SanvoroDB, "PATIENT") - before;
        EXPECT_EQ(read.sequential, 0);
        // Three patients are born in the period. The limit is the same for the case with two rows,
        // since Ана may be read before her registration is found missing.
        EXPECT_LE(read.indexed, 3);
    }
}

TEST_F(PatExportTest, TheWindowWritesAWorkbookWithoutHeadingsAndNothingWhenNobodyMatches)
{
    // The date passed in fills both ends of the period, 31.12.2000 to 31.12.2000, as the message
    // below shows. Nobody is born on that day.
    TPatExport w(dm.SanvoroDB, [] { return false; }, nullptr, QDate(2000, 12, 31));
    auto* ascending = w.findChild<QCheckBox*>("CheckBox1");
    auto* descending = w.findChild<QCheckBox*>("CheckBox2");
    ascending->click();
    // Ticking one date box clears the other. Clearing the second one does not bring the first
    // back, so both may be off.
    descending->click();
    EXPECT_FALSE(ascending->isChecked());
    descending->click();
    EXPECT_FALSE(ascending->isChecked());
    EXPECT_FALSE(descending->isChecked());
    ascending->click();
    w.findChild<QCheckBox*>("CheckBox3")->click();

    // Nobody born in the window's period: no workbook, and the window says why nothing came.
    w.findChild<QPushButton*>("BitBtn1")->click();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(messages.texts(), QStringList{"Няма пациенти, родени от 31.12.2000 до 31.12.2000. Файл не е създаден."});
    // Restricting the list to registered patients must also be named in the message, or the reason
    // for the empty result would be incomplete.
    w.findChild<QCheckBox*>("CheckBox4")->click();
    messages.records.clear();
    w.findChild<QPushButton*>("BitBtn1")->click();
    EXPECT_EQ(messages.texts(), QStringList{"Няма пациенти, родени от 31.12.2000 до 31.12.2000, които са записани в "
                                            "практиката. Файл не е създаден."});
    // A second click clears the box again, so that Ана is included in the run below.
    w.findChild<QCheckBox*>("CheckBox4")->click();
    messages.records.clear();

    // Only the start is moved; the end stays at 31 December, and the period now covers three
    // patients.
    w.DateTimePicker1->setDate(QDate(2000, 1, 1));
    w.findChild<QPushButton*>("BitBtn1")->click();
    ASSERT_FALSE(opened.isEmpty());
    EXPECT_EQ(messages.texts(), QStringList{"Обработката приключи!"});
    EXPECT_EQ(messages.records.back().caption, "Внимание!");
    office::Workbook book;
    QString error;
    ASSERT_TRUE(book.open(opened, &error)) << error.toStdString();
    const QStringList first{book.cell("A1"), book.cell("B1"), book.cell("C1"), book.cell("E1"), book.cell("G1")};
    EXPECT_EQ(first, (QStringList{"1", "0041011234", "Борис", "Янев", ""}));  // no telephone: G empty
    // Яна comes third: she shares her birth date with Ана, and the alphabetical box puts Ана
    // before her. The birth date is read back as a day number.
    const QStringList third{book.cell("A3"), book.cell("C3"), book.cell("D3"), book.cell("F3"), book.cell("G3"),
                            book.cell("H3"), book.cell("I3"), book.cell("J3"), book.cell("K3")};
    EXPECT_EQ(third, (QStringList{"3", "Яна", "Иванова", test::serial(QDate(2000, 5, 1)), "0888123456", "Рила", "5", "Младост", "12"}));
    EXPECT_EQ(book.cell("C2"), "Ана");
    EXPECT_EQ(book.cell("A4"), "");

    // A running export of another window stops this one.
    opened.clear();
    TPatExport busy(dm.SanvoroDB, [] { return true; }, nullptr, QDate(2000, 1, 1));
    // The period contains patients, so the missing workbook can only come from the running export.
    busy.DateTimePicker2->setDate(QDate(2000, 12, 31));
    busy.findChild<QPushButton*>("BitBtn1")->click();
    EXPECT_TRUE(opened.isEmpty());
}

}  // namespace
