// The specialist's papers as the fund reads them: the statement and one doctor's report side by side, the
// tick and practice-kind boxes, the speciality code, section VII, a print before any figures, a second print that
// keeps nothing of the first, the window's three buttons, and both papers on PDF.

#include <QDir>
#include <QLineEdit>
#include <QCheckBox>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>

#include "fixtures/Timing.h"
#include "fundreports/ReportFixture.h"
#include "fundreports/SpecialistPapers.h"
#include "fundreports/SpecialistStatement.h"
#include "fundreports/StandReg.h"
#include "platform/report/ReportPainter.h"

namespace quorvel::test {
namespace {

using fundreports::SpecialistPaperData;
using fundreports::SpecialistPapers;
using fundreports::TextGrid;
using fundreports::TSpecZaMed;
using report::ReportForm;

// Checks how the specialist's data become printed forms, first through the form builders alone and
// then through the window that calls them. Most tests take the data of sample(), change a few
// values, build a form and read its fields by name with field() and label(). The PDF test goes one
// step further and reads the text back out of the painted file. The window tests work on the
// fixture's database and replace showPaper, so a button click hands its form to the test.
QString field(const ReportForm& f, const QString& name)
{
    // A field that does not exist gives a marker with its name. It therefore never passes for an
    // empty field, and a failed comparison says which name was not found.
    const report::Element* e = f.element(name);
    return e ? e->text : QStringLiteral("<missing %1>").arg(name);
}
QString label(const ReportForm& f, int n) { return field(f, QStringLiteral("QRLabel%1").arg(n)); }

// Every text of the form, page by page, as a field name -> text map (anonymous texts under their text).
QMap<QString, QString> texts(const ReportForm& f)
{
    // Disabled texts and elements of other kinds are left out. Anonymous texts are keyed by their
    // own words after '#', so a changed constant text shows up as a different key, while repeated
    // ones collapse into one entry.
    QMap<QString, QString> m;
    for (int p = 0; p < f.pageCount(); ++p)
        for (const report::Element& e : f.elements(p))
            if (e.kind == report::Element::Kind::Text && e.enabled) m.insert(e.name.isEmpty() ? QLatin1Char('#') + e.text : e.name, e.text);
    return m;
}

// Rows come first, as in d.grid1[row][column]. Each row is filled with empty strings, so a test
// can assign any cell directly without growing the lists.
TextGrid blank(int rows, int columns) { return TextGrid(rows, QStringList(columns, QString())); }

SpecialistPaperData sample()
{
    // The practice map is keyed by database column names. Only VID_PRACT is set among the practice
    // kinds, which makes this an individual practice until a test overrides it.
    SpecialistPaperData d;
    d.common.practice = {{"MEDZAV_REGNUM", QStringLiteral("2201111111")}, {"MEDZAV_NAME", QStringLiteral("АИПСМП Здраве")},
                         {"MEDZAV_OWNER", QStringLiteral("Мария Петрова")}, {"UIN", QStringLiteral("0123456789")},
                         {"TOWN", QStringLiteral("Пловдив")},      {"BANK_NAME", QStringLiteral("Банка ДСК")},
                         {"VID_PRACT", 1},                         {"SPECIALITY", QStringLiteral("05")}};
    d.common.contract = QStringLiteral("16-2211");
    d.common.invoice = QStringLiteral("0000000042");
    d.common.periodFrom = QStringLiteral("1.03.24 г.");
    d.common.periodTo = QStringLiteral("31.03.24 г.");
    d.common.debit = true;
    d.common.noticeNumber = QStringLiteral("7");
    d.common.noticeDate = QStringLiteral("02.04.2024");
    d.delivery = QStringLiteral("5.04.24 г.");
    d.doctorCaption = QStringLiteral("Д-р. Мария Иванова Петрова - Кардиология");
    d.specialityName = QStringLiteral("Кардиология");
    // The sizes include a row 0, so the last usable rows are 50, 22, 12 and 3. The tests write to
    // rows up to these limits, and a smaller grid would be indexed out of range.
    d.grid1 = blank(51, 4);
    d.grid2 = blank(23, 3);
    d.grid3 = blank(13, 2);
    d.grid4 = blank(4, 4);
    return d;
}

QString pdfText(const QString& pdf)
{
    QProcess p;
    // The final "-" sends the text to standard output. If pdftotext is not installed, the path is
    // empty, nothing is read and the callers' text checks fail.
    p.start(QStandardPaths::findExecutable(QStringLiteral("pdftotext")), {"-enc", "UTF-8", "-layout", pdf, "-"});
    p.waitForFinished(test::kSlowMachineMs);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString outputFolder()
{
    // Without the variable the sample PDFs go to the system's temporary folder. Their names are
    // fixed, so a later run writes to the same paths.
    const QByteArray bin = qgetenv("QUORVEL_TEST_BIN_DIR");
    return bin.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(bin);
}

TEST(SpecialistPapers, StatementAndDoctorsReportDifferInFourThingsOnly)
{
    // Both forms are built from the same data, so whatever differs between them comes from the
    // flag alone.
    const SpecialistPaperData d = sample();
    const ReportForm whole = SpecialistPapers::statement(d, false);
    const ReportForm one = SpecialistPapers::statement(d, true);
    EXPECT_EQ(whole.paperSize(), report::PaperSize::A4);
    EXPECT_EQ(whole.pageCount(), 2);
    EXPECT_EQ(one.pageCount(), 2);

    // Each expected difference is taken out of the maps as it is checked, so that what remains
    // must be equal in both. A new difference between the papers has to be taken out here too.
    QMap<QString, QString> a = texts(whole), b = texts(one);
    // 1: the title lines.
    EXPECT_EQ(a.take("QRMemo1Line1"), QStringLiteral("СПЕЦИФИКАЦИЯ"));
    EXPECT_EQ(b.take("QRMemo1Line1"), QStringLiteral("ОТЧЕТ"));
    // The last letter of ИЗВЪРШЕНA and МЕДИЦИНСКA is a Latin A. The text must be copied, not
    // retyped, or it no longer matches.
    EXPECT_EQ(a.take("QRMemo1Line2"),
              QStringLiteral("ЗА ИЗВЪРШЕНA МЕДИЦИНСКA ДЕЙНОСТ ОТ ЛЕЧЕБНО ЗАВЕДЕНИЕ ЗА СПЕЦИАЛИЗИРАНА ИЗВЪНБОЛНИЧНА МЕДИЦИНСКА ПОМОЩ"));
    EXPECT_EQ(b.take("QRMemo1Line2"),
              QStringLiteral("ЗА ИЗВЪРШЕНA МЕДИЦИНСКA ДЕЙНОСТ ОТ ЛЕКАР В ЛЕЧЕБНО ЗАВЕДЕНИЕ ЗА СПЕЦИАЛИЗИРАНА"));
    // Only the doctor's report has a third title line. If the statement had one as well, it would
    // stay behind in a and break the final comparison.
    EXPECT_EQ(b.take("QRMemo1Line3"), QStringLiteral("ИЗВЪНБОЛНИЧНА МЕДИЦИНСКА ПОМОЩ"));
    // 2: the box and line for persons insured in another state.
    EXPECT_NE(whole.element("QRShape68"), nullptr);
    // The box is looked up on the form itself, because texts() would not show an element that is
    // not a text.
    EXPECT_EQ(one.element("QRShape68"), nullptr);
    // This line is taken from a only, so its absence from the doctor's report is proved by the
    // comparison of the remaining maps.
    EXPECT_TRUE(a.take("QRMemo3").startsWith(QStringLiteral("за лица, с право на здравно осигуряване")));
    a.remove("QRShape68");
    // 3 and 4: the caption before the name and the name.
    EXPECT_EQ(a.take("QRLabel46"), QStringLiteral("Представляващ лечебното заведение"));
    EXPECT_EQ(b.take("QRLabel46"), QStringLiteral("Име на изпълнителя"));
    EXPECT_EQ(a.take("QRLabel48"), QStringLiteral("Мария Петрова"));
    EXPECT_EQ(b.take("QRLabel48"), QStringLiteral("Д-р. Мария Иванова Петрова - Кардиология"));
    // Nothing else.
    EXPECT_EQ(a, b);
    // Guards against an empty success: QRMemo2 must still be among the remaining texts, so the two
    // maps were not equal merely for having nothing left.
    EXPECT_TRUE(a.contains(QStringLiteral("QRMemo2")));
}

TEST(SpecialistPapers, TickBoxesAndPracticeKinds)
{
    // The flags and kinds map to the marks in order, except that 256 stays empty in every case. In
    // the second case group is 0 and diagnostic is 2, and neither is crossed, since only the value
    // 1 counts. That gives X_X for the ticks and X---- for the kinds.
    const struct {
        bool current, debit, credit;
        QVariant individual, group, medical, diagnostic;
        const char* marks;  // 44 45 164 / 32 34 256 258 259, '_' a space, '-' empty
    } cases[] = {
        {false, false, false, QVariant(), QVariant(), QVariant(), QVariant(), "___-----"},
        {true, false, true, 1, 0, QVariant(), 2, "X_XX----"},
        {false, true, false, 0, 1, 1, 1, "_X_-X-XX"},
        {true, true, true, 1, 1, 1, 1, "XXXXX-XX"},
    };
    for (const auto& c : cases) {
        SpecialistPaperData d = sample();
        d.common.current = c.current;
        d.common.debit = c.debit;
        d.common.credit = c.credit;
        d.common.practice["VID_PRACT"] = c.individual;
        d.common.practice["GR_PRACTIC"] = c.group;
        d.common.practice["MED_CENTER"] = c.medical;
        d.common.practice["DIAG_CONSULT_CENTER"] = c.diagnostic;
        const ReportForm f = SpecialistPapers::statement(d, false);
        QString got;
        // An unticked box prints one space, whereas an unused practice kind below prints nothing.
        // Any other text, including the marker for a missing field, becomes '?' and fails the
        // comparison.
        for (int n : {44, 45, 164}) got += label(f, n) == QStringLiteral("X") ? QLatin1Char('X') : label(f, n) == QStringLiteral(" ") ? QLatin1Char('_') : QLatin1Char('?');
        for (int n : {32, 34, 256, 258, 259}) got += label(f, n) == QStringLiteral("X") ? QLatin1Char('X') : label(f, n).isEmpty() ? QLatin1Char('-') : QLatin1Char('?');
        QString want = QString::fromUtf8(c.marks).remove(QLatin1Char(' '));
        EXPECT_EQ(got, want);
    }
}

TEST(SpecialistPapers, SpecialityCode)
{
    // A code is valid when digits remain after trimming; null is Missing, while blanks alone are
    // Invalid. Validity does not depend on the practice kind: the fourth row is Valid with
    // VID_PRACT 2, yet prints nothing because the practice is neither individual nor group. A null
    // name still prints the code and the words before it.
    const struct {
        QVariant code;
        QVariant individual, group;
        QVariant name;
        SpecialistPapers::Speciality kind;
        const char* printed;
    } cases[] = {
        {QStringLiteral("05"), 1, 0, QStringLiteral("Кардиология"), SpecialistPapers::Speciality::Valid, "05 /с думи/ Кардиология"},
        {QStringLiteral(" 05 "), 0, 1, QStringLiteral("Кардиология"), SpecialistPapers::Speciality::Valid, "05 /с думи/ Кардиология"},
        {QStringLiteral("99"), 1, 0, QVariant(), SpecialistPapers::Speciality::Valid, "99 /с думи/ "},
        {QStringLiteral("05"), 2, QVariant(), QStringLiteral("Кардиология"), SpecialistPapers::Speciality::Valid, ""},
        {QStringLiteral("+5"), 1, 0, QVariant(), SpecialistPapers::Speciality::Invalid, ""},
        {QStringLiteral("0 5"), 1, 0, QVariant(), SpecialistPapers::Speciality::Invalid, ""},
        {QStringLiteral("05'--"), 1, 0, QVariant(), SpecialistPapers::Speciality::Invalid, ""},
        {QStringLiteral("  "), 1, 0, QVariant(), SpecialistPapers::Speciality::Invalid, ""},
        {QVariant(), 1, 0, QVariant(), SpecialistPapers::Speciality::Missing, ""},
    };
    for (const auto& c : cases) {
        SpecialistPaperData d = sample();
        d.common.practice["SPECIALITY"] = c.code;
        d.common.practice["VID_PRACT"] = c.individual;
        d.common.practice["GR_PRACTIC"] = c.group;
        d.specialityName = c.name;
        EXPECT_EQ(SpecialistPapers::speciality(d), c.kind) << c.code.toString().toStdString();
        EXPECT_EQ(label(SpecialistPapers::statement(d, false), 52), QString::fromUtf8(c.printed))
            << c.code.toString().toStdString();
    }
}

TEST(SpecialistPapers, SectionSevenAndAPrintBeforeAnyFigures)
{
    SpecialistPaperData d = sample();
    // Section VII takes rows 30 to 36 of the first grid. Row 30+i goes to label 284+i for the
    // name, then to 311+i, 318+i and 325+i for count, price and amount, so the amount of row 31 is
    // in label 326.
    d.grid1[30] = {QStringLiteral("04.11 Ехокардиография"), QStringLiteral("3"), QStringLiteral("40,00"), QStringLiteral("120,00")};
    d.grid1[31] = {QStringLiteral("05.12 Холтер"), QStringLiteral("1"), QStringLiteral("50,00"), QStringLiteral("50,00")};
    const ReportForm f = SpecialistPapers::statement(d, false);
    EXPECT_EQ(label(f, 284), QStringLiteral("04.11 Ехокардиография"));
    EXPECT_EQ(label(f, 311), QStringLiteral("3"));
    EXPECT_EQ(label(f, 318), QStringLiteral("40,00"));
    EXPECT_EQ(label(f, 325), QStringLiteral("120,00"));
    EXPECT_EQ(label(f, 285), QStringLiteral("05.12 Холтер"));
    EXPECT_EQ(label(f, 326), QStringLiteral("50,00"));
    // The five rows left empty print a dotted placeholder for the code and a cross in each figure.
    // With i = 2 and c = 1 the label is 311 + 7 + 2 = 320.
    for (int i = 2; i < 7; ++i) {
        EXPECT_EQ(label(f, 284 + i), QStringLiteral("  .  ")) << i;
        for (int c = 0; c < 3; ++c) EXPECT_EQ(label(f, 311 + 7 * c + i), QStringLiteral("X")) << i;
    }
    // Before any figures every value field is empty; only the layout's crossed cells hold "X".
    int crossed = 0;
    // Only unnamed crosses are counted, because those belong to the layout. The crosses of the
    // empty section VII rows sit in named fields and would blur the count.
    for (int p = 0; p < f.pageCount(); ++p)
        for (const report::Element& e : f.elements(p)) {
            if (e.kind != report::Element::Kind::Text) continue;
            if (e.text == QStringLiteral("X") && e.name.isEmpty()) ++crossed;
        }
    EXPECT_GT(crossed, 20);
    // An empty string is expected here, not a zero or a cross. A missing field would fail, since
    // label() returns its marker for it.
    for (int n : {73, 95, 106, 141, 148, 364, 362, 403, 226, 227, 398, 163, 149}) EXPECT_EQ(label(f, n), QString()) << n;
    EXPECT_EQ(label(f, 222), QStringLiteral("известие N:7"));
    EXPECT_EQ(label(f, 223), QStringLiteral("дата: 02.04.2024"));
    EXPECT_EQ(label(f, 26), QStringLiteral("0000000042"));
    // The delivery date is printed in two places, and both must be filled from the same value.
    EXPECT_EQ(label(f, 254), QStringLiteral("5.04.24 г."));
    EXPECT_EQ(label(f, 255), QStringLiteral("5.04.24 г."));
    EXPECT_EQ(field(f, "QRMemo4"), QStringLiteral("ПО ДОГОВОР N: 16-2211"));
}

TEST(SpecialistPapers, GridCellsLandInTheirFields)
{
    SpecialistPaperData d = sample();
    // The label numbers follow no rule from row and column, so the pairs are listed one by one.
    // Every cell gets its own text, such as g2.1 for row 2 and column 1, so swapped rows or
    // columns cannot pass unnoticed.
    const struct {
        int row, column, label;
    } one[] = {{2, 1, 73}, {2, 2, 95}, {2, 3, 106}, {4, 1, 139}, {7, 3, 148}, {16, 3, 109}, {23, 1, 145},
               {25, 2, 183}, {28, 3, 194}, {37, 1, 175}, {45, 3, 361}, {46, 3, 362}, {47, 3, 364}, {50, 1, 405}};
    for (const auto& c : one) d.grid1[c.row][c.column] = QStringLiteral("g%1.%2").arg(c.row).arg(c.column);
    d.grid2[1][1] = QStringLiteral("m1");
    d.grid2[19][2] = QStringLiteral("q19");
    d.grid2[22][1] = QStringLiteral("m22");
    // Row 11 of the second grid has no field on the paper. The text is put there to prove that it
    // is dropped, not printed somewhere else.
    d.grid2[11][1] = QStringLiteral("skipped");
    const ReportForm f = SpecialistPapers::statement(d, false);
    for (const auto& c : one) EXPECT_EQ(label(f, c.label), QStringLiteral("g%1.%2").arg(c.row).arg(c.column)) << c.label;
    EXPECT_EQ(label(f, 226), QStringLiteral("m1"));
    EXPECT_EQ(label(f, 397), QStringLiteral("q19"));
    EXPECT_EQ(label(f, 163), QStringLiteral("m22"));
    EXPECT_FALSE(texts(f).values().contains(QStringLiteral("skipped")));
}

TEST(SpecialistPapers, FinancialReportTakesTheGridsAndFixedPrices)
{
    SpecialistPaperData d = sample();
    // The counts start at row 1 and differ from each other, from 101 to 112, so a shifted row
    // shows up at once.
    for (int r = 1; r <= 12; ++r) d.grid3[r][1] = QString::number(100 + r);
    d.grid4[1] = {QString(), QStringLiteral("5"), QStringLiteral("2,40"), QStringLiteral("12,00")};
    d.grid4[2] = {QString(), QStringLiteral("5"), QStringLiteral("1,00"), QStringLiteral("5,00")};
    d.grid4[3] = {QString(), QStringLiteral("5"), QStringLiteral("1,40"), QStringLiteral("7,00")};
    const ReportForm f = SpecialistPapers::financial(d);
    EXPECT_EQ(f.pageCount(), 1);
    // The first nine labels go up in steps of three and the last three do not. The array starts at
    // 0 and the grid rows at 1: row 10 is counts[9], so label 51 must show 110.
    const int counts[] = {113, 116, 119, 122, 125, 128, 131, 134, 137, 51, 70, 79};
    for (int r = 1; r <= 12; ++r) EXPECT_EQ(label(f, counts[r - 1]), QString::number(100 + r)) << r;
    EXPECT_EQ(label(f, 156), QStringLiteral("1% от МРЗ"));
    EXPECT_EQ(label(f, 159), QStringLiteral("1,00"));
    EXPECT_EQ(label(f, 171), QStringLiteral("1% от МРЗ - 1,00лв."));
    // Labels 157 and 172 show the amounts given in rows 1 and 3 of the fourth grid.
    EXPECT_EQ(label(f, 157), QStringLiteral("12,00"));
    EXPECT_EQ(label(f, 172), QStringLiteral("7,00"));
    EXPECT_EQ(label(f, 48), QStringLiteral("Мария Петрова"));
    EXPECT_EQ(label(f, 55), QStringLiteral("0123456789"));
    EXPECT_EQ(label(f, 4), QStringLiteral("АИПСМП Здраве"));
}

TEST(SpecialistPapers, BothPapersOnPdf)
{
    SpecialistPaperData d = sample();
    // Row 47, column 3 is the cell printed in label 364. Its unusual value makes it easy to find
    // in the PDF text.
    d.grid1[47][3] = QStringLiteral("1234,56");
    d.grid1[30] = {QStringLiteral("04.11 Ехокардиография"), QStringLiteral("3"), QStringLiteral("40,00"), QStringLiteral("120,00")};
    const QString statementPdf = QDir(outputFolder()).filePath(QStringLiteral("specialist-statement-sample.pdf"));
    const QString fin = QDir(outputFolder()).filePath(QStringLiteral("specialist-financial-sample.pdf"));
    // Writing must succeed before the text is read back, so a failure ends the test here.
    ASSERT_TRUE(report::ReportPainter::writePdf(SpecialistPapers::statement(d, false), statementPdf));
    ASSERT_TRUE(report::ReportPainter::writePdf(SpecialistPapers::financial(d), fin));
    const QString s = pdfText(statementPdf);
    // pdftotext ends each page with a form feed, so counting them gives the number of pages.
    EXPECT_EQ(s.count(QChar(0x0C)), 2) << s.toStdString();  // two pages
    EXPECT_TRUE(s.contains(QStringLiteral("СПЕЦИФИКАЦИЯ")));
    EXPECT_TRUE(s.contains(QStringLiteral("ПО ДОГОВОР N: 16-2211")));
    EXPECT_TRUE(s.contains(QStringLiteral("III+ІV+VІ+VІІ+VІІІ")));
    EXPECT_TRUE(s.contains(QStringLiteral("1234,56")));
    EXPECT_TRUE(s.contains(QStringLiteral("Спецификацията съдържа като неразделна част:")));
    const QString f = pdfText(fin);
    EXPECT_EQ(f.count(QChar(0x0C)), 1);
    EXPECT_TRUE(f.contains(QStringLiteral("ФИНАНСОВ ОТЧЕТ")));
    EXPECT_TRUE(f.contains(QStringLiteral("1% от МРЗ - 1,00лв.")));
    EXPECT_TRUE(f.contains(QStringLiteral("1% от МРЗ")));
}

// Adds a Bulgarian locale and a named speciality to the report fixture. The base SetUp must run
// first, because the UPDATE needs its database. The default locale belongs to the whole process,
// so TearDown sets it back to C before the base cleans up; otherwise later tests would format
// numbers and dates differently.
class SpecialistPapersWindow : public ReportTest {
protected:
    void SetUp() override
    {
        ReportTest::SetUp();
        QLocale::setDefault(QLocale(QLocale::Bulgarian, QLocale::Bulgaria));
        execute("UPDATE CODEDOCTORS SET DOCTSPEC_NAME = 'Кардиология' WHERE DOCT_CODE = '05'");
    }
    void TearDown() override
    {
        QLocale::setDefault(QLocale::c());
        ReportTest::TearDown();
    }
};

TEST_F(SpecialistPapersWindow, ButtonsReachThePapersAndASecondPrintKeepsNothingStale)
{
    seedDoctor({{"RZOC_CONTRACT", QStringLiteral("16-2211")}});
    // The window reads the owner, the speciality code and the practice kind from this row. The
    // word printed after code 05 comes from CODEDOCTORS, which SetUp has updated.
    insert("REPORTDATA", {{"RPDAT_ID", 1}, {"MEDZAV_OWNER", QStringLiteral("Мария Петрова")},
                          {"SPECIALITY", QStringLiteral("05")}, {"VID_PRACT", 1}},
           {});
    TSpecZaMed w(dm, nullptr, QDate(2024, 4, 5));
    std::vector<ReportForm> shown;
    // Each form is copied into shown instead of being displayed, so the papers can be compared
    // after all the clicks.
    w.showPaper = [&](const ReportForm& f) { shown.push_back(f); };
    w.Edit1->setText(QStringLiteral("0000000042"));
    w.CheckBox3->setChecked(true);
    // setCell takes the column before the row, the reverse of d.grid1[row][column]. This is row
    // 30, the first line of section VII.
    fundreports::TStandReg::setCell(w.StringGrid1, 0, 30, QStringLiteral("04.11 Ехокардиография"));
    fundreports::TStandReg::setCell(w.StringGrid1, 1, 30, QStringLiteral("3"));
    fundreports::TStandReg::setCell(w.StringGrid3, 1, 1, QStringLiteral("17"));
    // The order matters for the indexes below: statement, doctor's report, financial report.
    for (const char* name : {"BitBtn3", "BitBtn6", "BitBtn11"}) {
        auto* b = w.findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(b->isEnabled()) << name;
        b->click();
    }
    // Stops here if a paper is missing, since the next lines index into the vector.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(field(shown[0], "QRMemo1Line1"), QStringLiteral("СПЕЦИФИКАЦИЯ"));
    EXPECT_EQ(field(shown[1], "QRMemo1Line1"), QStringLiteral("ОТЧЕТ"));
    EXPECT_EQ(label(shown[2], 113), QStringLiteral("17"));
    EXPECT_EQ(field(shown[0], "QRMemo4"), QStringLiteral("ПО ДОГОВОР N: 16-2211"));
    EXPECT_EQ(label(shown[0], 52), QStringLiteral("05 /с думи/ Кардиология"));
    EXPECT_EQ(label(shown[0], 284), QStringLiteral("04.11 Ехокардиография"));
    // CheckBox3 is the tick that reaches label 44.
    EXPECT_EQ(label(shown[0], 44), QStringLiteral("X"));
    EXPECT_EQ(label(shown[0], 26), QStringLiteral("0000000042"));
    EXPECT_FALSE(w.isMinimized());

    // Another doctor without a contract, fewer procedures, and a code that only looks like a number.
    execute("UPDATE DOCTORS SET RZOC_CONTRACT = NULL");
    execute("UPDATE REPORTDATA SET SPECIALITY = '+5'");
    // Only the name is cleared and the count of 3 stays in the grid. The whole line must still
    // print as empty, so label 311 shows a cross and not the old 3.
    fundreports::TStandReg::setCell(w.StringGrid1, 0, 30, QString());
    w.BitBtn3->click();
    ASSERT_EQ(shown.size(), 4u);
    // Without a contract the caption stays, with no number and no trailing space.
    EXPECT_EQ(field(shown[3], "QRMemo4"), QStringLiteral("ПО ДОГОВОР N:"));
    EXPECT_EQ(label(shown[3], 284), QStringLiteral("  .  "));
    EXPECT_EQ(label(shown[3], 311), QStringLiteral("X"));
    EXPECT_EQ(label(shown[3], 52), QString());
    // The paper is still shown with an empty speciality, and the user is told about the code in a
    // message. Only the last message is compared, so earlier ones do not matter.
    ASSERT_FALSE(messages.records.empty());
    EXPECT_EQ(messages.records.back().text,
              QStringLiteral("Грешно въведен код на специалност в меню 'Служебни данни'/'Данни за отчетите'!"));
}

TEST_F(SpecialistPapersWindow, DatabaseErrorShowsNothing)
{
    TSpecZaMed w(dm, nullptr, QDate(2024, 4, 5));
    std::vector<ReportForm> shown;
    w.showPaper = [&](const ReportForm& f) { shown.push_back(f); };
    // The table is dropped after the window is built, so the failure is met when a button reads
    // the data and not in the constructor.
    execute("DROP TABLE REPORTDATA");
    w.BitBtn3->click();
    w.BitBtn11->click();
    EXPECT_TRUE(shown.empty());
    // Each click reports the failure once and shows no paper. Only the beginning of the message is
    // compared, so the text after it may vary.
    ASSERT_EQ(messages.records.size(), 2u);
    EXPECT_TRUE(messages.records.back().text.startsWith(QStringLiteral("Данните за отчетите не са прочетени!")));
}

}  // namespace
}  // namespace quorvel::test
