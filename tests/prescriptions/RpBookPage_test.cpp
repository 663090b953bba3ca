// The prescription-book page: rows from drug lines (columns, the multiplier, lines without code, date, signature or
// name, a line that must not overprint the next, the fixed-width cut), the order of the stored lines across empty
// held, a full examination's last row, and the button over a stored examination with its refusals, its printer
// without offsets and the page as PDF.
#include "PrintPagesFixture.h"

#include <QDir>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include "fixtures/Timing.h"
#include "platform/report/ReportPainter.h"
#include "prescriptions/PrescriptionPrint.h"
#include "prescriptions/RpBookPage.h"

namespace quorvel::test {
namespace {

using rpbook::BookLine;

BookLine bookLine(int slot, int line, const QVariant& monthRecept = 0, const QVariant& code = "123",
                  const QVariant& name = "ЕНАП", const QVariant& signature = "1x1", const QVariant& packs = 2,
                  const QVariant& mkb = "I10", const QVariant& form = "tabl.", const QVariant& date = QDate(2024, 3, 5))
{
    BookLine l;
    l.slot = slot;
    l.line = line;
    l.monthRecept = monthRecept;
    l.nzokCod = code;
    l.sellName = name;
    l.signature = signature;
    l.packNum = packs;
    l.mkbCode = mkb;
    l.medForm = form;
    l.fillDate = date;
    return l;
}

// Row n as "date|diagnosis|code|name|form|quantity", "-" for a label that was not created.
QString row(const report::ReportForm& f, int n)
{
    QStringList parts;
    for (const char* what : {"Date", "Diagnosis", "Code", "Name", "Form", "Quantity"}) {
        const report::Element* e = f.element(QStringLiteral("Row%1%2").arg(n).arg(QLatin1String(what)));
        parts << (e ? e->text : QStringLiteral("-"));
    }
    return parts.join(u'|');
}

int rowCount(const report::ReportForm& f)
{
    int n = 0;
    for (const report::Element& e : f.elements(0))
        if (e.name.startsWith("Row") && e.name.endsWith("Name")) ++n;
    return n;
}

}  // namespace

// One drug line a row, each column as the line holds it.
TEST(RpBookRows, ColumnsOfEachKindOfLine)
{
    const struct {
        BookLine line;
        const char* row;  // the first row's texts
    } cases[] = {
        {bookLine(1, 1, 1), "05.03.2024|I10|123|ЕНАП  1x1|tabl.|6"},        // three months: three blanks
        {bookLine(1, 1, 0), "05.03.2024|I10|123|ЕНАП  1x1|tabl.|2"},
        {bookLine(1, 1, QVariant()), "05.03.2024|I10|123|ЕНАП  1x1|tabl.|2"},  // unknown kind counts once
        {bookLine(1, 1, 0, QVariant()), "-|I10|-|ЕНАП  1x1|tabl.|2"},            // no fund code: no date, no code
        {bookLine(1, 1, 0, "123", "ЕНАП", QVariant()), "05.03.2024|I10|123|ЕНАП|tabl.|2"},
        {bookLine(1, 1, 0, "123", QVariant(), "1x1"), "05.03.2024|I10|123|  1x1|tabl.|2"},
        {bookLine(1, 1, 0, "123", "ЕНАП", "1x1", QVariant(), QVariant(), QVariant()), "05.03.2024|-|123|ЕНАП  1x1|-|-"},
        {bookLine(1, 1, 0, "123", "ЕНАП", "1x1", 2, "I10", "tabl.", QVariant()), "|I10|123|ЕНАП  1x1|tabl.|2"},
    };
    for (const auto& c : cases) {
        const auto f = rpbook::fillPage({c.line});
        EXPECT_EQ(row(*f, 1), QString::fromUtf8(c.row));
        EXPECT_EQ(f->element("Row2Name"), nullptr);
    }
}

// A line without a diagnosis still takes its own row, and the next line goes below it; a line with nothing to
// print takes none. Row n stands 34n - 8 page pixels from the top, every label in the page's font.
TEST(RpBookRows, EveryPrintedLineItsOwnRow)
{
    const auto f = rpbook::fillPage({bookLine(1, 1, 0, "123", "ЕНАП", "1x1", 2, QVariant()),
                                     bookLine(1, 2, 0, QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()),
                                     bookLine(2, 1, 1, "456", "МЕТФОРМИН", QVariant(), 1, "E11.9")});
    EXPECT_EQ(row(*f, 1), "05.03.2024|-|123|ЕНАП  1x1|tabl.|2");
    EXPECT_EQ(row(*f, 2), "05.03.2024|E11.9|456|МЕТФОРМИН|tabl.|3");
    EXPECT_EQ(f->element("Row3Name"), nullptr);
    const struct {
        const char* label;
        double leftPx;
    } columns[] = {{"Date", 15}, {"Diagnosis", 90}, {"Code", 140}, {"Name", 196}, {"Form", 450}, {"Quantity", 517}};
    for (const auto& c : columns) {
        const report::Element* e = f->element(QStringLiteral("Row2%1").arg(QLatin1String(c.label)));
        ASSERT_NE(e, nullptr) << c.label;
        EXPECT_NEAR(e->rect.left(), c.leftPx * 25.4 / 96, 0.01) << c.label;
        EXPECT_NEAR(e->rect.top(), 60 * 25.4 / 96, 0.01) << c.label;
        EXPECT_EQ(e->font.pointSize, 8);
    }
    EXPECT_NEAR(f->element("Row2Name")->rect.width(), 245 * 25.4 / 96, 0.01);
    EXPECT_NEAR(f->element("Row2Form")->rect.width(), 65 * 25.4 / 96, 0.01);
    EXPECT_EQ(f->paperSize(), report::PaperSize::A4);
    EXPECT_EQ(f->orientation(), report::Orientation::Portrait);
    EXPECT_EQ(f->pageCount(), 1);
}

// The fixed-width labels keep the words of their first line only; a short text stays whole.
TEST(RpBookRows, FixedWidthCut)
{
    const QString name = "КАРДИОМАГНИЛ ФОРТЕ  по една таблетка сутрин след закуска и една вечер преди лягане";
    const auto f = rpbook::fillPage({bookLine(1, 1, 0, "123", "КАРДИОМАГНИЛ ФОРТЕ",
                                              "по една таблетка сутрин след закуска и една вечер преди лягане", 1, "I10",
                                              "film-coated tablet, prolonged release")});
    const QString cut = f->element("Row1Name")->text;
    EXPECT_FALSE(cut.isEmpty());
    EXPECT_LT(cut.size(), name.size());
    EXPECT_TRUE(name.startsWith(cut)) << cut.toStdString();
    EXPECT_EQ(name.at(cut.size()), u' ');  // cut at a word boundary
    QFont font(report::ReportPainter::fontFamily("Arial"));
    font.setPointSizeF(8);
    QImage device(1, 1, QImage::Format_ARGB32);
    device.setDotsPerMeterX(3780);
    device.setDotsPerMeterY(3780);
    const QFontMetricsF metrics(font, &device);
    EXPECT_LE(metrics.horizontalAdvance(cut), 245);
    EXPECT_GT(metrics.horizontalAdvance(cut + name.mid(cut.size(), name.indexOf(u' ', cut.size() + 1) - cut.size())), 245);
    const QString form = f->element("Row1Form")->text;
    EXPECT_TRUE(QString("film-coated tablet, prolonged release").startsWith(form));
    EXPECT_LT(form.size(), 20);
    EXPECT_EQ(rpbook::firstLine("ЕНАП  1x1", 245), "ЕНАП  1x1");
    EXPECT_EQ(rpbook::firstLine("", 245), "");
    EXPECT_EQ(rpbook::firstLine("  1x1 сутрин", 35), "  1x1");  // leading blanks stay
    // A first word wider than the label is cut where the label ends.
    const QString word = rpbook::firstLine("ПРЕДНИЗОЛОНАЦЕТАТСУСПЕНЗИЯ", 65);
    EXPECT_FALSE(word.isEmpty());
    EXPECT_TRUE(QString("ПРЕДНИЗОЛОНАЦЕТАТСУСПЕНЗИЯ").startsWith(word));
    EXPECT_LE(metrics.horizontalAdvance(word), 65);
}

namespace {

class RpBookTest : public PrintPagesTest {};

QString outputFolder()
{
    const QByteArray bin = qgetenv("QUORVEL_TEST_BIN_DIR");
    return bin.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(bin);
}

}  // namespace

// The stored lines in slot and line order across empty held and lines; each prescription its own multiplier.
TEST_F(RpBookTest, StoredLinesInSlotOrder)
{
    const QVariantMap other = line(902, 13, 4, QVariant());
    const int first = prescription(0, {line(), other, line(901, 13, 1)});
    const int third = prescription(1, {line(901, 12, 2, "2x1"), {}, other}, QDate(2024, 2, 1));
    const int ninth = prescription(0, {{}, line(), {}}, QVariant());
    const int sheet = storedSheet({{1, first}, {3, third}, {9, ninth}});
    const auto lines = rpbook::readLines(dm.SanvoroDB, sheet);
    QStringList order;
    for (const BookLine& l : lines) order << QStringLiteral("%1.%2").arg(l.slot).arg(l.line);
    EXPECT_EQ(order, QStringList({"1.1", "1.2", "1.3", "3.1", "3.3", "9.2"}));
    const auto f = rpbook::fillPage(lines);
    const QStringList rows = {"05.03.2024|I10|123|ЕНАП  1x1|tabl.|2", "-|E11.9|-|МАГИСТРАЛНА|-|4",
                              "05.03.2024|E11.9|123|ЕНАП  1x1|tabl.|1", "01.02.2024|I10|123|ЕНАП  2x1|tabl.|6",
                              "-|E11.9|-|МАГИСТРАЛНА|-|12", "|I10|123|ЕНАП  1x1|tabl.|2"};
    for (int n = 1; n <= rows.size(); ++n) EXPECT_EQ(row(*f, n), rows[n - 1]) << n;
    EXPECT_EQ(rowCount(*f), 6);
}

// Nine prescriptions of three lines each: 27 rows, the last one 910 page pixels (240.8 mm) from the top, on the page.
TEST_F(RpBookTest, FullExaminationFillsTwentySevenRows)
{
    std::map<int, int> held;
    for (int slot = 1; slot <= 9; ++slot) held[slot] = prescription(slot % 2, {line(), line(902, 13), line(901, 13, 1)});
    open(storedSheet(held));
    click("BitBtn71");
    ASSERT_EQ(previews.size(), 1u) << messages.texts().join(" / ").toStdString();
    const report::ReportForm& f = previews[0].form;
    EXPECT_EQ(rowCount(f), 27);
    ASSERT_NE(f.element("Row27Diagnosis"), nullptr);
    EXPECT_NEAR(f.element("Row27Diagnosis")->rect.top(), 240.8, 0.05);
    EXPECT_EQ(row(f, 27), "05.03.2024|E11.9|123|ЕНАП  1x1|tabl.|3");
    EXPECT_EQ(row(f, 26), "-|E11.9|-|МАГИСТРАЛНА  1x1|-|6");
    const QRectF paper(QPointF(0, 0), f.pageSizeMm());
    for (const report::Element& e : f.elements(0)) EXPECT_TRUE(paper.contains(f.placedRect(e))) << e.name.toStdString();

    const QString pdf = QDir(outputFolder()).filePath("recept-book-page.pdf");
    ASSERT_TRUE(report::ReportPainter::writePdf(f, pdf));
    ASSERT_TRUE(report::ReportPainter::renderPage(f, 0, 150).save(QDir(outputFolder()).filePath("recept-book-page.png")));
    const QString tool = QStandardPaths::findExecutable("pdftotext");
    if (tool.isEmpty()) return;
    QProcess p;
    p.start(tool, {"-enc", "UTF-8", "-layout", pdf, "-"});
    ASSERT_TRUE(p.waitForFinished(test::kSlowMachineMs));
    const QString t = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_EQ(t.count("МАГИСТРАЛНА"), 9);
    EXPECT_EQ(t.count("05.03.2024"), 18);
}

// The page goes to the preview on the ambulatory sheet's printer without its offsets; a registered book with an
// empty number passes and a sheet without prescriptions shows an empty page.
TEST_F(RpBookTest, PreviewOnTheSheetPrinterWithoutOffsets)
{
    execute("UPDATE PATIENT SET RP_BOOK_NUM = '' WHERE PATIENT_ID = 40");
    open(storedSheet({}));
    click("BitBtn71");
    ASSERT_EQ(previews.size(), 1u) << messages.texts().join(" / ").toStdString();
    EXPECT_EQ(previews[0].printer, "Листи");
    EXPECT_EQ(previews[0].form.offsetLeft(), 0);
    EXPECT_EQ(previews[0].form.offsetTop(), 0);
    EXPECT_TRUE(previews[0].form.elements(0).empty());
    EXPECT_TRUE(printed.empty());
    EXPECT_TRUE(messages.records.empty());
}

// An unregistered book is told; a slot linked and not saved asks for the save; a sheet without patient does nothing.
TEST_F(RpBookTest, Refusals)
{
    const int form = prescription(0, {line()});
    execute("UPDATE PATIENT SET RP_BOOK_NUM = NULL WHERE PATIENT_ID = 40");
    open(storedSheet({{1, form}}));
    click("BitBtn71");
    EXPECT_EQ(messages.texts(), QStringList({rpbook::kNoBook}));
    EXPECT_EQ(messages.records[0].caption, "Внимание!");

    execute("UPDATE PATIENT SET RP_BOOK_NUM = '1234567' WHERE PATIENT_ID = 40");
    messages.records.clear();
    ASSERT_TRUE(window->setFieldValue("SEVENRC_ID", form));
    click("BitBtn71");
    EXPECT_EQ(messages.texts(), QStringList({prescriptionprint::kMustSave}));

    messages.records.clear();
    window = TMDIChild::CreateExamWindow(nullptr, &dm);
    click("BitBtn71");
    EXPECT_TRUE(messages.records.empty());
    EXPECT_TRUE(previews.empty());
}

}  // namespace quorvel::test
