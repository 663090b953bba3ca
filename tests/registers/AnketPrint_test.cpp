// The printed questionnaire card: every label and "X" cell set from the card, a fresh form for each print so no
// tick of an earlier card remains, and the results memo cut at its height on the second of two pages.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "fixtures/Timing.h"
#include "platform/report/ReportForm.h"
#include "platform/report/ReportPainter.h"
#include "registers/AnketPrint.h"

using namespace quorvel;

namespace {

// Returns a marker for an element that does not exist, so a wrong label name shows up as a
// readable mismatch and is not taken for an empty text.
QString textOf(const report::ReportForm& f, const char* name)
{
    const report::Element* e = f.element(QLatin1String(name));
    return e ? e->text : QStringLiteral("<missing>");
}

// The 24 cells that show a tick, as many as there are names in kFlags. The tests tick all or none,
// so they do not tell which flag belongs to which cell.
const char* const kCells[] = {"QRLabel18", "QRLabel27", "QRLabel28", "QRLabel29", "QRLabel30", "QRLabel31",
                              "QRLabel32", "QRLabel33", "QRLabel51", "QRLabel52", "QRLabel53", "QRLabel54",
                              "QRLabel55", "QRLabel56", "QRLabel57", "QRLabel58", "QRLabel59", "QRLabel60",
                              "QRLabel61", "QRLabel62", "QRLabel63", "QRLabel64", "QRLabel65", "QRLabel66"};
const char* const kFlags[] = {"NO_FAMANAM", "FAMDIABET", "FAMHERTILLNES", "FAMCANCERCHERV", "FAMCANCERPROSTAT",
                              "FAMCANCERBREST", "FAMCANCERMATOCH", "FAMCANCEROTHER", "BADLIFE", "DIABETPREGNANT",
                              "PLODOVER4", "ALCOHOL", "DIABET", "DIABET_TYPE2", "HAVE_HYPERTONY", "POLIPOZA",
                              "ULZEROZENKOLIT", "COLORECT_CARC", "KRON", "POLIKISTOZA", "HORMONZAMEST",
                              "DISPLAZBREST", "SECRETONBREST", "BLOOD_SECRETION"};

// A card with every flag ticked and the numbers given as text with a decimal comma, the way the
// Bulgarian locale writes them. The body mass index "25,000" has to print as plain 25.
QVariantMap ticked()
{
    QVariantMap c{{"YEARS_OLD", "64"},  {"SMOKER", 1},          {"NUMCIGAR", "20"},     {"HYPERTONIA", 1},
                  {"BLOODPRESURE", "135"}, {"BLPRES_DIAST", "85"}, {"CENTRAL_FAT", 1},  {"TALIA", "103"},
                  {"PATHEIGHT", "170"}, {"PATWEIGHT", "72"},    {"BODYMI", "25,000"},   {"HOLESTEROL", "5,2"},
                  {"HDL", "1,3"},       {"TRIGLICERIDI", "1,5"}, {"LDL", "3"},           {"VLDL", "1"}};
    // Ticks the whole list at once, so a flag added to kFlags is covered here without another
    // line.
    for (const char* f : kFlags) c.insert(QLatin1String(f), 1);
    return c;
}

// Builds two forms one after the other, first with everything ticked and then with almost nothing.
// Each cell is checked in both, so a cell stuck on either state fails one of the loops.
TEST(AnketPrint, EveryLabelAndCellFromTheCard)
{
    const QLocale bg(QLocale::Bulgarian, QLocale::Bulgaria);
    const report::ReportForm f = anketprint::cardForm(ticked(), "ПЕТЪР ПЕТРОВ ИВАНОВ", "ред", bg);
    // The form has two pages even though the results here are a single short word, so the count
    // does not depend on the length of the memo.
    EXPECT_EQ(f.pageCount(), 2);
    EXPECT_EQ(f.paperSize(), report::PaperSize::A4);
    const std::pair<const char*, const char*> labels[] = {
        {"QRLabel1", "АНКЕТНА КАРТА"},
        {"QRLabel3", "пациент : ПЕТЪР ПЕТРОВ ИВАНОВ"},
        {"QRLabel4", "възраст : 64"},
        {"QRLabel5", "пациента е пушач - 20 цигари за ден."},
        {"QRLabel6", "пациента лекува хипертония - RR135/85 mmHg"},
        {"QRLabel7", "има централно затлъстяване талия: 103 см"},
        {"QRLabel8", "височина : 170 см"},
        {"QRLabel9", "тегло : 72 кг"},
        {"QRLabel10", "индекс на телесна маса : 25 кг/м2"},
        {"QRLabel12", "холестерол общ : 5,2 mmol/l"},
        {"QRLabel15", "LDL : 3 mmol/l"},
        {"QRLabel16", "VLDL : 1 mmol/l"},
        {"QRLabel67", "РЕЗУЛТАТИ"},
        {"QRMemo1", "ред"},
    };
    // SMOKER, HYPERTONIA and CENTRAL_FAT choose between two wordings of a sentence, and the
    // numbers are set into it. These are the ticked wordings; the opposite ones are checked at the
    // end.
    for (auto [name, text] : labels) EXPECT_EQ(textOf(f, name), QString::fromUtf8(text)) << name;
    for (const char* cell : kCells) {
        EXPECT_EQ(textOf(f, cell), "X") << cell;
        EXPECT_TRUE(f.element(QLatin1String(cell))->frame) << cell;
    }

    // The next card, with nothing ticked: a fresh form, every cell a framed blank.
    QVariantMap plain;
    // Only the age is given. The flags are absent from the map, not set to 0, and a missing flag
    // must count as unticked.
    plain.insert("YEARS_OLD", "30");
    const report::ReportForm g = anketprint::cardForm(plain, "А Б В", QString(), bg);
    for (const char* cell : kCells) {
        // An unticked cell holds one blank and not an empty string, so the comparison is with " ".
        EXPECT_EQ(textOf(g, cell), " ") << cell;
        EXPECT_TRUE(g.element(QLatin1String(cell))->frame) << cell;
    }
    EXPECT_EQ(textOf(g, "QRLabel5"), "пациента не е пушач");
    // Missing measurements leave their place in the sentence empty: only the slash remains between
    // the two pressures, and two blanks stand where the waist would be.
    EXPECT_EQ(textOf(g, "QRLabel6"), "пациента не лекува хипертония - RR/ mmHg");
    EXPECT_EQ(textOf(g, "QRLabel7"), "няма централно затлъстяване талия:  см");
}

// 200 lines are more than the memo can hold. The first must be printed and the last must not,
// while the page count stays at two: the surplus is cut and does not flow on to a third page.
TEST(AnketPrint, TheLongResultsTextIsCutOnTwoPages)
{
    QStringList lines;
    for (int i = 1; i <= 200; ++i) lines << QStringLiteral("ред %1 от резултатите").arg(i);
    const report::ReportForm f = anketprint::cardForm(ticked(), "ПЕТЪР ПЕТРОВ ИВАНОВ", lines.join('\n'), QLocale::c());
    // The PDF goes into a folder that is removed with this object at the end of the test, so the
    // tool has to read it before then.
    QTemporaryDir dir;
    const QString pdf = QDir(dir.path()).filePath("card.pdf");
    ASSERT_TRUE(report::ReportPainter::writePdf(f, pdf));
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    if (pdftotext.isEmpty()) FAIL() << "pdftotext is not installed (scripts/install-deps.sh installs poppler-utils)";
    QProcess p;
    p.start(pdftotext, {"-enc", "UTF-8", pdf, "-"});
    ASSERT_TRUE(p.waitForFinished(test::kSlowMachineMs));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    // pdftotext ends each page with a form feed, so counting them counts the pages.
    EXPECT_EQ(out.count(QChar('\f')), 2);  // two pages
    for (const char* expected : {"АНКЕТНА КАРТА", "от проведен профилактичен преглед", "пациента е пушач - 20 цигари",
                                 "фамилна анамнеза", "лична анамнеза", "болест на Крон", "РЕЗУЛТАТИ", "ред 1 от резултатите"})
        EXPECT_TRUE(out.contains(QString::fromUtf8(expected))) << expected;
    // The counterpart of the first results line in the list above; together they show that the
    // memo was printed and was also cut.
    EXPECT_FALSE(out.contains("ред 200 от резултатите"));
}

}  // namespace
