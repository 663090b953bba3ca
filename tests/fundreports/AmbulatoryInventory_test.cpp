// The three monthly inventories of ambulatory sheets ("Опис СИМП", "Опис ОПЛ", "Опис ОПЛ 2") over one fixture month
// of a fresh main database, every cell read back from the written files.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <map>
#include <optional>
#include <set>

#include "XlsxSheetFile.h"
#include "fixtures/MainDatabaseTest.h"
#include "fundreports/AmbulatoryInventory.h"
#include "fundreports/ReportsMainWindow.h"
#include "fundreports/SectionedInventory.h"
#include "fundreports/SheetInventory.h"
#include "fundreports/SimpAmbDesc.h"
#include "platform/core/Folders.h"
#include "platform/office/WorkbookReader.h"
#include "platform/office/WorkbookWriter.h"
#include "shell/BordMessage.h"

namespace quorvel::test {
namespace {

using fundreports::InventoryMonth;
using fundreports::SheetInventoryFrame;

// Months count from 1 here, so 3 is March; the file names checked at the end show it as 2026-03.
// Nearly all fixture sheets fall in this month, so a run over another month must seed its own data
// or expect an empty list.
const InventoryMonth kMarch{2026, 3};

// A date or a time as the workbook holds it: days since 30.12.1899 and the fraction of a day.
QString serial(const QDate& d) { return QString::number(QDate(1899, 12, 30).daysTo(d)); }
// A day has 86,400,000 ms, so 9:15 is 33,300,000 / 86,400,000, about 0.38542.
double dayFraction(const QTime& t) { return t.msecsSinceStartOfDay() / 86400000.0; }

// Each test seeds rows through the insert helpers, hands a list to run() and compares the cells of
// the file it gets back. CommonVar and seedCodes() must agree on the ids: user 5 and doctor 3 are
// set in SetUp and inserted as rows there too.
class AmbulatoryInventory : public MainDatabaseTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first because seedCodes() below already writes to the database.
        MainDatabaseTest::SetUp();
        CommonVar.CurrentYear = 2026;
        CommonVar.UserId = 5;
        CommonVar.DoctorId = 3;
        // Replaces the step that opens a finished workbook: the path is only recorded in `opened`,
        // and true reports success. The lambda holds `this`, so it must not outlive the fixture.
        office::WorkbookWriter::setOpener([this](const QString& p) {
            opened << p;
            return true;
        });
        seedCodes();
    }
    void TearDown() override
    {
        // Drops the lambda while the fixture it points to still exists.
        office::WorkbookWriter::setOpener({});
        MainDatabaseTest::TearDown();
    }

    // Builds one INSERT from a column-to-value map. keys() and values() of a QVariantMap both come
    // in key order, so the n-th placeholder gets the value of the n-th column. Values are bound,
    // while table and column names go into the text as they are and must be literals of the tests.
    void insert(const char* table, const QVariantMap& row)
    {
        // One question mark per column: a row with USER_ID and USER_NAME ends in VALUES (?,?).
        QStringList marks(row.size(), QStringLiteral("?"));
        execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(QLatin1String(table), row.keys().join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                row.values());
    }

    // Fills the code tables whose ids the sheets refer to. The expected cells hold the codes and
    // not the ids, so renumbering a row here changes expectations throughout the tests.
    void seedCodes()
    {
        insert("USERS", {{"USER_ID", 5}, {"USER_NAME", QStringLiteral("doctor")}});
        insert("CODEDOCTORS", {{"DOCT_ID", 1}, {"DOCT_CODE", QStringLiteral("00")}});
        // The registration number appears in A9 of the specialist's list and in B6 of the
        // sectioned one. The region codes 22 and 01 are what patients are compared with for the
        // section of other regions.
        insert("DOCTORS", {{"PROFF_ID", 3}, {"USER_ID", 5}, {"SIMP_ID", 1}, {"REG_PROFF_NUM", QStringLiteral("2300000001")},
                           {"UNIC_DOC_ID", QStringLiteral("0123456789")}, {"PROFF_EGN", QStringLiteral("7001011234")},
                           {"FIRST_NAME", QStringLiteral("Мария")}, {"SECOND_NAME", QStringLiteral("Иванова")},
                           {"FAMILI_NAME", QStringLiteral("Петрова")}, {"LOC_RZOK", QStringLiteral("22")},
                           {"HELT_REG", QStringLiteral("01")}});
        const char* mkb[] = {"J06.9", "I10", "E11", "K29"};
        // Ids start at 1, so LEAD_MKB 1 reads as J06.9 and ATTEND_MKB_3 with 3 as E11.
        for (int i = 0; i < 4; ++i) insert("MKB_CODE", {{"MKB_ID", i + 1}, {"MKB_CODE", QString::fromLatin1(mkb[i])}});
        const char* proc[] = {"89.00", "89.01", "93.11", "99.99"};
        for (int i = 0; i < 4; ++i) insert("CODEPROCEDURE", {{"PROCEDURE_ID", i + 1}, {"PROCEDURE_CODE", QString::fromLatin1(proc[i])}});
        insert("CODEOBSERVPACKET", {{"OBSERV_ID", 1}, {"OBSERV_CODE", QStringLiteral("10")}});
        insert("CODEOBSERVPACKET", {{"OBSERV_ID", 2}, {"OBSERV_CODE", QStringLiteral("01K")}});  // the first two count
        // Five referrals to link from the SIMP_NAP columns of the sheets; each sheet decides which
        // it uses and with what VSD.
        for (int i = 1; i <= 5; ++i) insert("NAP_TO_SIMP", {{"SIMP_NAP_ID", i}, {"NAP_DATE", QDate(2026, 3, 2)}});
        const char* imm[] = {"BCG", "DTP", "MMR", "HB"};
        // The ids run from 901 to 904: 901 is BCG, 902 DTP, 903 MMR and 904 HB.
        for (int i = 0; i < 4; ++i)
            insert("CODEIMMUNIZATIONS", {{"IMMUNPROG_ID", 901 + i}, {"IMMUNPROG_CODE", QString::fromLatin1(imm[i])}});
    }

    // The EGN is 8001 followed by the id padded to six digits, so patient 211 gets 8001000211. It
    // does not follow `born`; the age sections are tested through BORN_DATE alone.
    void addPatient(int id, const QDate& born, const QVariantMap& over = {})
    {
        QVariantMap p{{"PATIENT_ID", id},
                      {"EGN", QStringLiteral("8001%1").arg(id, 6, 10, QLatin1Char('0'))},
                      {"NAME", QStringLiteral("Иван")},
                      {"SECOND_NAME", QStringLiteral("Петров")},
                      {"FAMILI_NAME", QStringLiteral("Иванов")},
                      {"BORN_DATE", born},
                      {"LOC_RZOK", QStringLiteral("22")},
                      {"HELT_REGION", QStringLiteral("01")}};
        // An entry of `over` replaces a default or adds a column; an empty QVariant() stores NULL,
        // which the tests keep apart from an empty string.
        for (auto it = over.begin(); it != over.end(); ++it) p[it.key()] = it.value();
        insert("PATIENT", p);
    }
    // An unpaid sheet of March without a diagnosis; `over` changes it. The key runs backwards to the number, so the
    // order of the lists shows it follows the number.
    void addSheet(int number, int patient, const QVariantMap& over = {})
    {
        // Sheet 101 gets key 899 and sheet 105 gets 895. addLab() repeats this formula to find its
        // sheet, so the two must change together.
        QVariantMap s{{"AMBULLIST_ID", 1000 - number}, {"AMBULATLIST_NUM", number}, {"PATIENT_ID", patient},
                      {"OBSERV_DATA", QDate(2026, 3, 10)}, {"PAY_OBSERV", 0}};
        for (auto it = over.begin(); it != over.end(); ++it) s[it.key()] = it.value();
        insert("AMBULATLIST", s);
    }
    // Adds one laboratory referral to a sheet. `tests` fills numbered slots, each a pair of
    // OBSERV_IDn and OBS_SUB_CODEn.
    void addLab(int id, int sheetNumber, const QVariantMap& tests)
    {
        QVariantMap n{{"NAP_ID", id}, {"AMBLIST_ID", 1000 - sheetNumber}, {"NAP_DATE", QDate(2026, 3, 2)}};
        for (auto it = tests.begin(); it != tests.end(); ++it) n[it.key()] = it.value();
        insert("MEDNAPRAVL", n);
    }

    // The month: three listed sheets (101, 102, 105) among paid ones, ones without a diagnosis and ones of the
    // neighbouring months.
    void seedMonth()
    {
        addPatient(1, QDate(1980, 5, 5), {{"RP_BOOK_NUM", QStringLiteral("1234567")}});
        // Region 16 differs from the doctor's 22, which puts this patient's sheet under the other
        // regions in the sectioned list; the NULL second name tests how a missing part of the name
        // is handled.
        addPatient(2, QDate(1990, 5, 5), {{"NAME", QStringLiteral("Мария")}, {"SECOND_NAME", QVariant()},
                                          {"FAMILI_NAME", QStringLiteral("Георгиева")}, {"LOC_RZOK", QStringLiteral("16")}});
        // The fullest sheet. It fills slots that the lists leave out next to ones they show: the
        // fourth procedure, the fourth referral link and the seventh prescription number must not
        // appear. Prescription 2 has a series without a number.
        addSheet(101, 1, {{"OBSERV_DATA", QDate(2026, 3, 2)}, {"OBSERV_TIME", QTime(9, 15)}, {"LEAD_MKB", 1},
                          {"ATTEND_MKB_1", 2}, {"ATTEND_MKB_3", 3},
                          {"C_SIMP_1_ID", 1}, {"C_SIMP_2_ID", 2}, {"C_SIMP_3_ID", 3}, {"C_SIMP_4_ID", 4},
                          {"SIMP_NAP1_ID", 1}, {"SIMP_NAP2_ID", 2}, {"SIMP_NAP4_ID", 3}, {"VSD", 0},
                          {"REP_SER_1", QStringLiteral("А")}, {"REP_NUM_1", 12345}, {"REP_SER_2", QStringLiteral("Б")},
                          {"REP_SER_3", QStringLiteral("В")}, {"REP_NUM_3", 7}, {"REP_NUM_7", 99},
                          {"IMMUNTYPE_ID", 901}, {"IMMUNTYPE_ID2", 903}, {"PROFILAKT_OBS", 1},
                          {"COMMPROG_NUM", QStringLiteral("02")}});
        addLab(1, 101, {{"OBSERV_ID1", 1}, {"OBS_SUB_CODE1", QStringLiteral("01")}, {"OBSERV_ID2", 1},
                        {"OBS_SUB_CODE2", QStringLiteral("12")}});
        // Slot 3 has a test without a sub-code and slot 6 lies past the last listed slot, so
        // neither shows in the list of tests; slot 5 is still shown.
        addLab(2, 101, {{"OBSERV_ID1", 2}, {"OBS_SUB_CODE1", QStringLiteral("05")}, {"OBSERV_ID3", 1},
                        {"OBS_SUB_CODE3", QString()}, {"OBSERV_ID5", 1}, {"OBS_SUB_CODE5", QStringLiteral("55")},
                        {"OBSERV_ID6", 1}, {"OBS_SUB_CODE6", QStringLiteral("66")}});
        // The first day of the month belongs to it, and a NULL PAY_OBSERV counts as unpaid just as
        // 0 does.
        addSheet(102, 2, {{"OBSERV_DATA", QDate(2026, 3, 1)}, {"PAY_OBSERV", QVariant()}, {"LEAD_MKB", 2},
                          {"ATTEND_MKB_2", 3}, {"C_SIMP_4_ID", 4}, {"SIMP_NAP1_ID", 4}, {"VSD", QVariant()},
                          {"REP_NUM_1", 42}, {"IMMUNTYPE_ID3", 904}, {"COMMPROG_NUM", QStringLiteral("01")}});
        addLab(3, 102, {{"OBSERV_ID6", 1}, {"OBS_SUB_CODE6", QStringLiteral("01")}});
        addSheet(103, 1, {{"PAY_OBSERV", 1}, {"LEAD_MKB", 1}});
        addSheet(104, 1, {});
        // The last day of the month is included. Referral 5 is linked from two slots but is one
        // referral, and IMMUNTYPE_ID1 is the second immunisation slot.
        addSheet(105, 1, {{"OBSERV_DATA", QDate(2026, 3, 31)}, {"OBSERV_TIME", QTime(16, 40)}, {"LEAD_MKB", 4},
                          {"SIMP_NAP1_ID", 5}, {"SIMP_NAP3_ID", 5}, {"VSD", 1}, {"IMMUNTYPE_ID1", 902},
                          {"PROFILAKT_OBS", 1}, {"COMMPROG_NUM", QStringLiteral("01")}});
        // This sheet and 107 lie one day outside each end of March and carry a diagnosis, so only
        // the date can keep them out.
        addSheet(106, 1, {{"OBSERV_DATA", QDate(2026, 4, 1)}, {"LEAD_MKB", 1}});
        addSheet(107, 1, {{"OBSERV_DATA", QDate(2026, 2, 28)}, {"LEAD_MKB", 1}});
        // Together with 103 this shows that 1 and 2 in PAY_OBSERV both keep a sheet out.
        addSheet(108, 1, {{"PAY_OBSERV", 2}, {"LEAD_MKB", 1}});
    }

    // Runs a list through the frame and reads its file back.
    office::Workbook run(fundreports::SheetInventoryList& list, const InventoryMonth& month = kMarch,
                         XlsxSheetFile* parts = nullptr)
    {
        // The frame gets the fixture's database and the user id, then does the writing for
        // whichever list it is handed, so all three lists pass through the same path.
        SheetInventoryFrame frame(dm.SanvoroDB, CommonVar.UserId);
        office::Workbook book;
        if (frame.run(list, month) != SheetInventoryFrame::Outcome::Written) {
            // ADD_FAILURE is used because the ASSERT macros return without a value and cannot
            // stand in a function that returns a workbook. The caller goes on with a workbook that
            // was never opened.
            ADD_FAILURE() << frame.error().toStdString();
            return book;
        }
        lastPath = frame.path();
        EXPECT_TRUE(book.open(frame.path()));
        // The same file is read a second time for borders, row heights and column widths, when the
        // test asks for them.
        if (parts) {
            EXPECT_TRUE(parts->open(frame.path()));
        }
        return book;
    }

    // Rows count from 1 and columns from 0, so row 11 with column 0 is cell A11.
    static QStringList rowCells(const office::Workbook& book, int row, int columns)
    {
        QStringList out;
        for (int c = 0; c < columns; ++c) out << book.cell(row, c);
        return out;
    }

    // Paths handed to the opener, in the order in which the files were opened.
    QStringList opened;
    QString lastPath;
};

TEST_F(AmbulatoryInventory, TheSpecialistsListGivesEveryCellOfItsSheets)
{
    seedMonth();
    fundreports::SpecialistSheetInventory list;
    XlsxSheetFile parts;
    const office::Workbook book = run(list, kMarch, &parts);

    EXPECT_EQ(book.cell("B5"), QStringLiteral("ОПИС КЪМ МЕСЕЧНИЯ ОТЧЕТ НА СИМП"));
    EXPECT_EQ(book.cell("B6"), QStringLiteral("РЦЗ N: "));
    EXPECT_EQ(book.cell("B2"), QString());
    // This list puts the registration number in A9 and leaves the label in B6 bare; the sectioned
    // list does it the other way round.
    EXPECT_EQ(book.cell("A9"), QStringLiteral("РЗОК N:2300000001"));
    EXPECT_EQ(book.cell("B9"), QStringLiteral("No. по ред"));
    EXPECT_EQ(book.cell("P9"), QStringLiteral("Фабрични N: на издадени рецептурни бланки"));
    QStringList numbers;
    for (int i = 1; i <= 16; ++i) numbers << QString::number(i);
    // Row 10 numbers the columns, so the first sheet stands in row 11.
    EXPECT_EQ(rowCells(book, 10, 16), numbers);

    // A to P without F and G (the date and time, values of their own below).
    const auto cells = [&](int row) {
        // Indexes 5 and 6 are columns F and G. They are blanked here so that the other cells can
        // be compared as one list.
        QStringList c = rowCells(book, row, 16);
        c[5] = c[6] = QString();
        return c;
    };
    // Two laboratory referrals give L as 2. M goes slot by slot across both: 10.01 and 01.05 from
    // slot 1, 10.12 from slot 2, 10.55 from slot 5. N counts the linked referrals with VSD 0, here
    // 1 and 2, and O those with VSD 1. P joins series and number, each entry closed by a comma and
    // a space.
    EXPECT_EQ(cells(11), (QStringList{"22", "1", "Иван Петров Иванов", "8001000001", "1234567", "", "", "101", "J06.9",
                                      "I10, E11", "89.00, 89.01, 93.11", "2", "10.01, 01.05, 10.12, 10.55, ", "2", "0",
                                      "А12345, Б, В7, "}));
    // No second name: neither A nor C; no book number, no time; an attendant code only in slot 2 keeps its comma;
    // a procedure and a referral link only in the fourth slots count nowhere; an empty VSD counts in neither
    // column; a referral whose only test sits in its sixth slot counts but lists nothing.
    EXPECT_EQ(cells(12), (QStringList{"", "2", "", "8001000002", "", "", "", "102", "I10", ", E11", "", "1", "", "0", "0", "42, "}));
    // VSD 1 and one referral linked twice.
    EXPECT_EQ(cells(13), (QStringList{"22", "3", "Иван Петров Иванов", "8001000001", "1234567", "", "", "105", "K29", "", "",
                                      "0", "", "0", "1", ""}));
    // 2.3.2026 is day 46083 in this count.
    EXPECT_EQ(book.cell("F11"), serial(QDate(2026, 3, 2)));
    EXPECT_EQ(book.cell("F12"), serial(QDate(2026, 3, 1)));
    // The time is read back as decimal text, so it is compared within 1e-9 of a day, less than a
    // tenth of a millisecond.
    EXPECT_NEAR(book.cell("G11").toDouble(), dayFraction(QTime(9, 15)), 1e-9);
    EXPECT_EQ(book.cell("G12"), QString());
    // Rows 11 to 13 hold sheets 101, 102 and 105; one more row would mean that a paid, undiagnosed
    // or neighbouring sheet got in.
    EXPECT_EQ(book.lastRow(), 13);

    // The border must cover A9 to P13 exactly: both corners are inside, and the next column and
    // the next row are outside.
    EXPECT_TRUE(parts.bordered(QStringLiteral("A9")));
    EXPECT_TRUE(parts.bordered(QStringLiteral("P13")));
    EXPECT_FALSE(parts.bordered(QStringLiteral("Q13")));
    EXPECT_FALSE(parts.bordered(QStringLiteral("A14")));
}

TEST_F(AmbulatoryInventory, ThePractitionersListGivesItsMarksInPlaceOfTimeAndProcedures)
{
    seedMonth();
    fundreports::GpSheetInventory list;
    XlsxSheetFile parts;
    const office::Workbook book = run(list, kMarch, &parts);

    EXPECT_EQ(book.cell("B5"), QStringLiteral("ОПИС КЪМ МЕСЕЧНИЯ ОТЧЕТ НА ОПЛ"));
    EXPECT_EQ(book.cell("B6"), QStringLiteral("РЦЗ N: "));
    EXPECT_EQ(book.cell("A9"), QStringLiteral("РЗОК N:"));
    EXPECT_EQ(book.cell("L9"), QStringLiteral("извършени прегледи по програма \"Майчино здравеопазване\""));
    // Seventeen columns here against sixteen in the specialist's list: time and procedures go, and
    // immunisations, prophylaxis and the maternal programme come in as J, K and L.
    EXPECT_EQ(book.cell("Q10"), QStringLiteral("17"));
    const auto cells = [&](int row) {
        // Only the date in F is left out, as this list has no time column.
        QStringList c = rowCells(book, row, 17);
        c[5] = QString();
        return c;
    };
    // Immunisations in slots 1 and 3 count two; one only in the fourth slot counts none. The prophylactic mark
    // and the maternal programme are independent of each other.
    EXPECT_EQ(cells(11), (QStringList{"22", "1", "Иван Петров Иванов", "8001000001", "1234567", "", "101", "J06.9", "I10, E11",
                                      "2", "1", "0", "2", "10.01, 01.05, 10.12, 10.55, ", "2", "0", "А12345, Б, В7, "}));
    EXPECT_EQ(cells(12), (QStringList{"", "2", "", "8001000002", "", "", "102", "I10", ", E11", "0", "0", "1", "1", "", "0", "0",
                                      "42, "}));
    // Sheet 105 fills J, K and L at once: DTP in the second slot, the prophylactic mark and
    // programme 01. Its one referral with VSD 1 counts in P and not in O.
    EXPECT_EQ(cells(13), (QStringList{"22", "3", "Иван Петров Иванов", "8001000001", "1234567", "", "105", "K29", "", "1", "1",
                                      "1", "0", "", "0", "1", ""}));
    EXPECT_EQ(book.cell("F13"), serial(QDate(2026, 3, 31)));
    EXPECT_EQ(book.lastRow(), 13);
    EXPECT_TRUE(parts.bordered(QStringLiteral("Q13")));
    EXPECT_FALSE(parts.bordered(QStringLiteral("R13")));
}

TEST_F(AmbulatoryInventory, AMonthWithoutSheetsHasTheHeadingsAndNoBorders)
{
    seedMonth();
    // seedMonth() has stored the doctor with a number, so it is removed afterwards to see A9
    // without one.
    execute("UPDATE DOCTORS SET REG_PROFF_NUM = NULL");
    fundreports::SpecialistSheetInventory specialist;
    fundreports::GpSheetInventory practitioner;
    // Both lists run through the same checks by way of their base class; the trace shows the file
    // stem of the one that failed.
    for (fundreports::SheetInventoryList* list : std::initializer_list<fundreports::SheetInventoryList*>{&specialist, &practitioner}) {
        SCOPED_TRACE(list->fileStem(kMarch).toStdString());
        XlsxSheetFile parts;
        const office::Workbook book = run(*list, InventoryMonth{2026, 5}, &parts);
        // The headings end with the numbered row 10, and nothing is written where the first sheet
        // would stand.
        EXPECT_EQ(book.lastRow(), 10);
        EXPECT_EQ(book.cell("B2"), QString());
        EXPECT_EQ(book.cell("B10"), QStringLiteral("2"));
        // Without the doctor's registration number the specialist's A9 stays empty.
        EXPECT_EQ(book.cell("A9"), list == &specialist ? QString() : QStringLiteral("РЗОК N:"));
        EXPECT_FALSE(parts.bordered(QStringLiteral("A9")));
        EXPECT_FALSE(parts.bordered(QStringLiteral("B10")));
    }
}

// Which section titles each sheet number stands under, and its rows, read from the sectioned file.
struct Sections {
    QStringList titles;
    // Every title found has an entry, even with no sheets under it, so at() works for each title
    // in `titles`.
    std::map<QString, std::vector<QStringList>> rows;  // title -> rows (A to E)
    int lastRow = 0;

    // Tells rows apart by column A: an integer is the row number of a sheet, anything else starts
    // a new section. An empty cell in A would also count as a title, so comparing `titles` also
    // shows that no blank row stands between the sections.
    explicit Sections(const office::Workbook& book)
    {
        QString current;
        for (int r = 11; r <= book.lastRow(); ++r) {
            const QString a = book.cell(r, 0);
            bool number = false;
            a.toInt(&number);
            if (!number) {
                current = a;
                titles << a;
                // Creates the empty entry for a section that may stay without sheets.
                rows[current];
            } else {
                QStringList cells;
                for (int c = 0; c < 5; ++c) cells << book.cell(r, c);
                rows[current].push_back(cells);
            }
            lastRow = r;
        }
    }
    // The titles under which sheet `number` is listed, once for each of its rows.
    QStringList of(int number) const
    {
        // Column D, index 3, holds the sheet number. A sheet with two rows in one section gives
        // that title twice, and one listed nowhere gives an empty list.
        QStringList out;
        for (const QString& t : titles)
            for (const QStringList& row : rows.at(t))
                if (row[3] == QString::number(number)) out << t;
        return out;
    }
};

// These texts are compared with the written titles character by character and serve as keys into
// Sections::rows.
const QString kInfants = QStringLiteral("Профилактични прегледи на деца до 1 година");
const QString kToddlers = QStringLiteral("Профилактични прегледи на деца от 1 до 2 години");
const QString kChildren = QStringLiteral("Профилактични прегледи на деца от 2 до 7 години");
const QString kTeenagers = QStringLiteral("Профилактични прегледи на лица от 7 до 18 години");
const QString kImmunised = QStringLiteral("Имунизации на деца от 0 до 18 години");
const QString kMaternal = QStringLiteral("Посещения, обхванати в програма-Майчино здравеопазване");
const QString kDispensary = QStringLiteral("Посещения по дейност-диспансерно наблюдение");
const QString kAdults = QStringLiteral("Профилактични прегледи на недиспансеризирани ЗЗОЛ над 18 години");
const QString kAll = QStringLiteral("Прегледи");
const QString kOtherRegions = QStringLiteral("Прегледи на лица от други области");

TEST_F(AmbulatoryInventory, TheSectionedListPutsEachSheetUnderEveryTitleItMeets)
{
    seedMonth();
    // The age bounds of March 2026: 1.3.2025, 1.3.2024, 1.3.2019 and 1.3.2008.
    struct Case {
        int number;
        QDate born;
        QVariantMap sheet;
        QVariantMap patient;
        // The titles expected, in the order of the file; an empty list means that the sheet must
        // not appear at all.
        QStringList titles;
    };
    // The age sections need this mark. Adults also need NOT_DISPANS_18, which is the only
    // difference between cases 208 and 209.
    const QVariantMap prophylaxis{{"PROFILAKT_OBS", 1}};
    // Five years old in March 2026, so under 18 for the immunisations and in the section from 2 to
    // 7 if marked as prophylaxis.
    const QDate child(2020, 6, 1);
    // The cases pair the birthday on a bound with the day before it: born on 1.3.2025 is still an
    // infant, on 28.2.2025 a toddler. Age is taken at the first of the month, since case 201 is
    // past its first birthday at the visit of 10 March. Cases 211 and 212 show one row per
    // different immunisation, so the same id in two slots gives one. Cases 218 to 220 show that
    // either region code may differ, while NULL in both does not count as another region.
    const Case cases[] = {
        {201, QDate(2025, 3, 1), prophylaxis, {}, {kInfants, kAll}},
        {202, QDate(2025, 2, 28), prophylaxis, {}, {kToddlers, kAll}},
        {203, QDate(2024, 3, 1), prophylaxis, {}, {kToddlers, kAll}},
        {204, QDate(2024, 2, 29), prophylaxis, {}, {kChildren, kAll}},
        {205, QDate(2019, 3, 1), prophylaxis, {}, {kChildren, kAll}},
        {206, QDate(2019, 2, 28), prophylaxis, {}, {kTeenagers, kAll}},
        {207, QDate(2008, 3, 1), prophylaxis, {}, {kTeenagers, kAll}},
        {208, QDate(2008, 2, 29), {{"PROFILAKT_OBS", 1}, {"NOT_DISPANS_18", 1}}, {}, {kAdults, kAll}},
        {209, QDate(2008, 2, 29), prophylaxis, {}, {kAll}},
        {210, child, {}, {}, {kAll}},  // a child's visit that is no prophylaxis
        {211, child, {{"IMMUNTYPE_ID", 901}, {"IMMUNTYPE_ID2", 903}}, {}, {kImmunised, kImmunised, kAll}},
        {212, child, {{"IMMUNTYPE_ID", 902}, {"IMMUNTYPE_ID1", 902}}, {}, {kImmunised, kAll}},
        {213, child, {{"IMMUNTYPE_ID3", 904}}, {}, {kAll}},
        {214, QDate(2008, 2, 29), {{"IMMUNTYPE_ID", 901}}, {}, {kAll}},
        {215, QDate(1970, 1, 1), {{"COMMPROG_NUM", QStringLiteral("01")}}, {}, {kMaternal, kAll}},
        {216, QDate(1970, 1, 1), {{"COMMPROG_NUM", QStringLiteral("02")}}, {}, {kAll}},
        {217, QDate(1970, 1, 1), {{"DISP_OBS", 1}}, {}, {kDispensary, kAll}},
        {218, QDate(1970, 1, 1), {}, {{"LOC_RZOK", QString()}, {"HELT_REGION", QStringLiteral("05")}}, {kAll, kOtherRegions}},
        {219, QDate(1970, 1, 1), {}, {{"LOC_RZOK", QVariant()}, {"HELT_REGION", QVariant()}}, {kAll}},
        {220, QDate(1970, 1, 1), {}, {{"LOC_RZOK", QStringLiteral("16")}}, {kAll, kOtherRegions}},
        {221, QDate(1970, 1, 1), {{"PAY_OBSERV", 1}}, {}, {}},
        {222, QDate(2025, 3, 1), {{"PROFILAKT_OBS", 1}, {"OBSERV_DATA", QDate(2026, 4, 1)}}, {}, {}},
    };
    for (const Case& c : cases) {
        // The case number serves as patient id and sheet number, clear of the ids that seedMonth()
        // uses.
        addPatient(c.number, c.born, c.patient);
        addSheet(c.number, c.number, c.sheet);
    }
    // This list is built for one doctor, whose region codes and registration number the checks
    // below depend on.
    fundreports::GpSectionedInventory list(CommonVar.DoctorId);
    XlsxSheetFile parts;
    const office::Workbook book = run(list, kMarch, &parts);
    const Sections sections(book);

    EXPECT_EQ(sections.titles, (QStringList{kInfants, kToddlers, kChildren, kTeenagers, kImmunised, kMaternal, kDispensary, kAdults,
                                            kAll, kOtherRegions}));
    for (const Case& c : cases) EXPECT_EQ(sections.of(c.number), c.titles) << c.number;
    // The sheets of the other two lists stand here too, with or without a diagnosis; paid ones do not.
    EXPECT_EQ(sections.of(101), QStringList{kAll});
    // Sheet 102 meets three titles: programme 01, the general section, and region 16 against the
    // doctor's 22.
    EXPECT_EQ(sections.of(102), (QStringList{kMaternal, kAll, kOtherRegions}));
    EXPECT_EQ(sections.of(104), QStringList{kAll});
    EXPECT_EQ(sections.of(103), QStringList{});

    // Numbered within each section, in the order of the sheet number; the names, the immunisation's code.
    const auto& immunised = sections.rows.at(kImmunised);
    // Sheet 211 gives two rows and 212 one. The size is asserted because the lines below index
    // into the rows.
    ASSERT_EQ(immunised.size(), 3u);
    EXPECT_EQ(immunised[0], (QStringList{"1", "8001000211", "Иван Петров Иванов  -BCG", "211", serial(QDate(2026, 3, 10))}));
    EXPECT_EQ(immunised[1][2], QStringLiteral("Иван Петров Иванов  -MMR"));
    // The third row belongs to sheet 212: numbering counts rows, not sheets.
    EXPECT_EQ(immunised[2][0], QStringLiteral("3"));
    const auto& all = sections.rows.at(kAll);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front()[3], QStringLiteral("101"));
    // The last row number equals the size of the section, so the numbering of the sections above
    // does not carry over.
    EXPECT_EQ(all.back()[0], QString::number(all.size()));
    // The patient without a second name: no names, the rest of the row still written.
    const auto& maternal = sections.rows.at(kMaternal);
    // Sheets 102, 105 and 215 carry programme 01.
    ASSERT_EQ(maternal.size(), 3u);
    EXPECT_EQ(maternal[0], (QStringList{"1", "8001000002", "", "102", serial(QDate(2026, 3, 1))}));

    // Row 9 and the empty row 10, B6 with the registration number, the closing bordered row.
    EXPECT_EQ(rowCells(book, 9, 5), (QStringList{"No. по ред", "ЕГН на пациента", "Трите имена на пациента", "№ на АЛ",
                                                 "дата на посещение"}));
    // QStringList(5) is a list of five empty strings.
    EXPECT_EQ(rowCells(book, 10, 5), QStringList(5));
    EXPECT_EQ(book.cell("B6"), QStringLiteral("РЦЗ N: 2300000001"));
    // The row after the last one with text: it holds no text but still has its border.
    const int closing = sections.lastRow + 1;
    EXPECT_TRUE(parts.bordered(QStringLiteral("A9")));
    EXPECT_TRUE(parts.bordered(QStringLiteral("E%1").arg(closing)));
    EXPECT_FALSE(parts.bordered(QStringLiteral("A%1").arg(closing + 1)));
    EXPECT_FALSE(parts.bordered(QStringLiteral("F9")));
}

TEST_F(AmbulatoryInventory, AnEmptySectionedMonthHasItsTitlesLowRowsAndFittedColumns)
{
    struct Case {
        const char* what;
        QVariant doctorHealthRegion;
        // Ten titles, or nine when the section of other regions is left out.
        int titles;
    };
    for (const Case& c : {Case{"the doctor with both region codes", QStringLiteral("01"), 10},
                          Case{"the doctor without a health region", QVariant(), 9},
                          Case{"the doctor with an empty health region", QString(), 9}}) {
        SCOPED_TRACE(c.what);
        // Overwrites the region on each pass, so no case depends on the one before it. NULL and an
        // empty string are separate cases that must give the same result.
        execute("UPDATE DOCTORS SET HELT_REG = ?", {c.doctorHealthRegion});
        fundreports::GpSectionedInventory list(CommonVar.DoctorId);
        XlsxSheetFile parts;
        const office::Workbook book = run(list, InventoryMonth{2026, 12}, &parts);
        const Sections sections(book);
        // December has no sheets, so each row from 11 on is a title.
        EXPECT_EQ(sections.titles.size(), c.titles);
        EXPECT_EQ(book.cell(11, 0), kInfants);
        EXPECT_EQ(book.cell(19, 0), kAll);
        EXPECT_EQ(book.cell(20, 0), c.titles == 10 ? kOtherRegions : QString());
        // Ten titles fill rows 11 to 20 and put the closing row at 21; nine put it at 20.
        const int closing = 11 + c.titles;
        EXPECT_TRUE(parts.bordered(QStringLiteral("E%1").arg(closing)));
        EXPECT_FALSE(parts.bordered(QStringLiteral("A%1").arg(closing + 1)));

        // Every row 12 points, those beyond the list too.
        EXPECT_EQ(parts.defaultRowHeight.value_or(0), 12.0);
        // A row without a height of its own counts as 0 and fails, so the default height alone
        // does not satisfy this check.
        for (int r = 1; r <= closing; ++r) EXPECT_EQ(parts.rowHeights.count(r) ? parts.rowHeights.at(r) : 0.0, 12.0) << r;
        // Columns as wide as their longest text: A holds the longest title, at font size 8.
        ASSERT_TRUE(parts.columnWidths.count(0));
        // The title has 63 characters; at 8/11 of their width that is about 45.8, so the column
        // must lie between 45.8 and 48.8.
        const double longest = QStringLiteral("Профилактични прегледи на недиспансеризирани ЗЗОЛ над 18 години").size() * 8.0 / 11.0;
        EXPECT_GE(parts.columnWidths.at(0), longest);
        EXPECT_LT(parts.columnWidths.at(0), longest + 3);
        for (int col = 1; col <= 4; ++col) EXPECT_TRUE(parts.columnWidths.count(col)) << col;
    }
}

TEST_F(AmbulatoryInventory, TheWindowsButtonsWriteAndOpenTheirFiles)
{
    seedMonth();
    registerBordMessage();
    FormRegistry::instance().createRow(32);
    // Held in an optional so that the window can be destroyed at a chosen point, before the
    // fixture is torn down.
    std::optional<ReportsMainWindow> menu(&dm);
    mainmenu::run(QStringLiteral("N61"));
    const auto ws = menu->windows<fundreports::TSimpAmbDesc>(QStringLiteral("SimpAmbDesc"));
    // Asserted because constFirst() on an empty list is undefined.
    ASSERT_EQ(ws.size(), 1);
    fundreports::TSimpAmbDesc* w = ws.constFirst();
    // The index counts from 0, so 2 is the third month, the 03 of the file names below.
    w->ComboBox1->setCurrentIndex(2);
    const std::pair<const char*, QString> buttons[] = {
        {"BitBtn2", QStringLiteral("Опис на амбулаторните листи СИМП 2026-03.xlsx")},
        {"BitBtn3", QStringLiteral("Опис на амбулаторните листи ОПЛ 2026-03.xlsx")},
        {"BitBtn4", QStringLiteral("Опис на амбулаторните листи ОПЛ по раздели 2026-03.xlsx")},
    };
    for (const auto& [name, file] : buttons) {
        SCOPED_TRACE(name);
        auto* b = w->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_TRUE(b);
        // click() on a disabled button does nothing, so this check names the cause before the
        // count of opened files fails.
        ASSERT_TRUE(b->isEnabled());
        const qsizetype before = opened.size();
        b->click();
        // The file has been written and handed to the opener by the time click() returns. Exactly
        // one path is added, and back() below relies on it.
        ASSERT_EQ(opened.size(), before + 1);
        EXPECT_EQ(QFileInfo(opened.back()).fileName(), file);
        // The lists carry patients' names and EGN, so neither the group nor others may have read
        // permission on the files.
        EXPECT_EQ(QFileInfo(opened.back()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                  QFileDevice::Permissions{});
    }
    // A typed text that names no month does nothing.
    w->ComboBox1->setEditText(QStringLiteral("Мартт"));
    const qsizetype before = opened.size();
    w->BitBtn4->click();
    EXPECT_EQ(opened.size(), before);
    // Destroys the menu while the database and the opener still exist; TearDown runs only after
    // this.
    menu.reset();
}

}  // namespace
}  // namespace quorvel::test
