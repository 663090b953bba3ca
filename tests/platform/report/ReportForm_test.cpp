/*
 * Checks the printed-form model and its painter on one small two-page sample sheet. A test builds
 * or copies that sheet, changes names, texts, offset or paper on it, then hands it to the painter
 * and measures the result: dark pixels in millimetre rectangles of a rendered image, or page
 * objects and page boxes in the bytes of a PDF. Positions stay in millimetres until the helpers
 * turn them into pixels. The print dialog hook and the open preview are state shared across tests,
 * so the tests that touch them put them back.
 */
#include <gtest/gtest.h>

#include "fixtures/TestEnv.h"
#include "platform/report/ReportForm.h"
#include "platform/report/ReportPainter.h"
#include "platform/ui/Messages.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrintPreviewDialog>
#include <QPointer>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <stdexcept>

using namespace quorvel::report;
using quorvel::test::readFile;

namespace {

// Page images are rendered at this density and pixelAt converts with it, so the two must agree.
// One millimetre is about 3.94 pixels.
constexpr int kDpi = 100;

// Cuts the fraction off instead of rounding: 25 mm is 98.4 and gives pixel 98, 45 mm is 177.2 and
// gives 177.
QPoint pixelAt(double xMm, double yMm) {
    return QPoint(static_cast<int>(xMm / 25.4 * kDpi), static_cast<int>(yMm / 25.4 * kDpi));
}

// Samples a single pixel, so the point must lie well inside a shape. On an edge, antialiasing
// could give a grey of 80 or more.
bool isDark(const QImage& image, double xMm, double yMm) {
    return qGray(image.pixel(pixelAt(xMm, yMm))) < 80;
}

// Dark pixels inside a millimetre rectangle of a rendered page.
int darkPixels(const QImage& image, const QRectF& mm) {
    // The right and bottom pixel lines are left out of the count. The rectangle has to lie on the
    // page, as QImage::pixel needs valid coordinates.
    const QPoint a = pixelAt(mm.left(), mm.top());
    const QPoint b = pixelAt(mm.right(), mm.bottom());
    int n = 0;
    for (int y = a.y(); y < b.y(); ++y)
        for (int x = a.x(); x < b.x(); ++x)
            n += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    return n;
}

// Counts page objects in the raw bytes. Latin-1 maps each byte to one character, so binary streams
// in the file do not disturb the search.
int pdfPageCount(const QByteArray& pdf) {
    // "/Type /Page" objects, not the "/Type /Pages" tree.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![s\\w])"));
    int n = 0;
    for (auto it = page.globalMatch(QString::fromLatin1(pdf)); it.hasNext(); it.next())
        ++n;
    return n;
}

// Sizes are whole points; a fraction is accepted only if it is all zeros, so 595 and 595.000 match
// but 595.28 does not.
bool hasMediaBox(const QByteArray& pdf, int widthPt, int heightPt) {
    const QRegularExpression box(QStringLiteral("/MediaBox \\[0 0 %1(\\.0+)? %2(\\.0+)?\\]").arg(widthPt).arg(heightPt));
    return box.match(QString::fromLatin1(pdf)).hasMatch();
}

// A small sheet: a caption, a boxed field, a rule, a filled box, an image and a second page.
ReportForm sampleForm() {
    // Built with the default paper, which the PDF test expects to be A4 portrait. The tests rely
    // on these names, positions and the count of nine elements, so a change here has to be carried
    // into them.
    ReportForm form;
    form.addText("Title", QRectF(20, 10, 170, 10), QStringLiteral("АМБУЛАТОРЕН ЛИСТ No."), {"Arial", 14, true},
                 Qt::AlignHCenter | Qt::AlignVCenter);
    form.addText("Egn", QRectF(20, 25, 40, 6), QStringLiteral("8 5 0 1 0 1 1 2 3 4"), {"Arial", 12});
    // Frame and word wrap are not arguments of addText; they are set on the stored element,
    // through the pointer looked up by name or the reference addText returns.
    form.element("Egn")->frame = true;
    form.addText("Check1", QRectF(70, 25, 4, 4), QStringLiteral("x"), {"Arial", 10}, Qt::AlignCenter).frame = true;
    form.addRule("Line1", QPointF(20, 35), QPointF(190, 35), 0.3);
    form.addBox("Black", QRectF(20, 40, 10, 10), 0.2, Qt::black);
    form.addBox("Frame", QRectF(40, 40, 30, 10), 0.5);
    // 22 by 44 pixels has the same 1:2 shape as the 5 by 10 mm target. Grey 40 is below both
    // darkness limits used above.
    QImage strip(22, 44, QImage::Format_RGB32);
    strip.fill(QColor(40, 40, 40));
    form.addImage("Strip", QRectF(195, 40, 5, 10), strip);
    // At 10 pt the wrapped text needs more height than 12 mm, which lets the painter test look for
    // the cut at the box's lower edge.
    form.addText("Long", QRectF(20, 55, 60, 12),
                 QStringLiteral("Дълъг текст, който не се събира в полето си и се реже на границата му, "
                                "без да излиза извън него и без да застъпва съседните полета."),
                 {"Arial", 10});
    form.element("Long")->wordWrap = true;
    // The new page becomes the current one, so the next text goes there. On the first page it
    // would lie over the title's place and spoil the check that this place turns white.
    form.addPage();
    form.addText("Page2", QRectF(20, 10, 100, 8), QStringLiteral("Втора страница"));
    return form;
}

}  // namespace

TEST(ReportForm, ElementsKeepTheirMillimetrePositionsAndTheOffsetMovesEveryOneOnEveryPage)
{
    ReportForm form = sampleForm();
    ASSERT_EQ(form.pageCount(), 2);
    EXPECT_EQ(form.element("Black")->rect, QRectF(20, 40, 10, 10));
    // A rule keeps its two end points as the corners of its rectangle, here with zero height.
    EXPECT_EQ(form.element("Line1")->rect.topLeft(), QPointF(20, 35));
    EXPECT_EQ(form.element("Line1")->rect.bottomRight(), QPointF(190, 35));
    EXPECT_EQ(form.element("Title")->font.pointSize, 14);
    EXPECT_TRUE(form.element("Title")->font.bold);

    form.setOffset(22, -7);  // offsets may be negative
    int seen = 0;
    for (int page = 0; page < form.pageCount(); ++page) {
        for (const Element& e : form.elements(page)) {
            // The offset is applied only when the placed rectangle is asked for; the element's own
            // rectangle keeps the designed position.
            EXPECT_EQ(form.placedRect(e), e.rect.translated(22, -7)) << e.name.toStdString();
            ++seen;
        }
    }
    // Eight elements on the first page and one on the second. Without this count the loop would
    // also pass if it visited nothing.
    EXPECT_EQ(seen, 9);
    // 20 + 22 = 42 and 10 - 7 = 3.
    EXPECT_EQ(form.placedRect(*form.element("Page2")).topLeft(), QPointF(42, 3));
}

TEST(ReportForm, NamesSwitchElementsOnAndOffAndSetTheirTexts)
{
    ReportForm form = sampleForm();
    EXPECT_TRUE(form.element("Black")->enabled);  // new elements print
    EXPECT_TRUE(form.setEnabled("Black", false));
    EXPECT_FALSE(form.element("Black")->enabled);
    EXPECT_TRUE(form.setEnabled("Page2", false));  // found on any page
    EXPECT_FALSE(form.element("Page2")->enabled);

    EXPECT_FALSE(form.setEnabled("NoSuchLabel", true));
    EXPECT_EQ(form.element("NoSuchLabel"), nullptr);
    EXPECT_EQ(form.element(""), nullptr);
    // The list form switches the names it finds and returns the unknown ones in their order, so
    // one missing name does not stop those after it.
    EXPECT_EQ(form.setEnabled(QStringList{"Black", "Missing1", "Page2", "Missing2"}, true),
              (QStringList{"Missing1", "Missing2"}));
    EXPECT_TRUE(form.element("Black")->enabled);
    EXPECT_TRUE(form.element("Page2")->enabled);

    // The result tells whether a text element of that name was found; an empty text is a valid
    // value and still gives true.
    EXPECT_TRUE(form.setText("Egn", ""));
    EXPECT_EQ(form.element("Egn")->text, "");
    EXPECT_FALSE(form.setText("Black", "x"));  // a box has no text
    EXPECT_FALSE(form.setText("Missing", "x"));

    // A name selects one element; anonymous elements are fine in any number.
    EXPECT_THROW(form.addBox("Black", QRectF(0, 0, 1, 1)), std::invalid_argument);
    // Two empty names must not collide, so the duplicate check that stopped the second "Black" has
    // to pass over them.
    form.addRule("", QPointF(0, 0), QPointF(1, 1));
    form.addRule("", QPointF(0, 0), QPointF(1, 1));
    EXPECT_THROW(form.setCurrentPage(5), std::out_of_range);
}

TEST(ReportForm, PaperSizeAndOrientation)
{
    struct Case {
        PaperSize paper;
        Orientation orientation;
        QSizeF mm;
    };
    const Case cases[] = {
        {PaperSize::A4, Orientation::Portrait, {210, 297}},
        {PaperSize::A4, Orientation::Landscape, {297, 210}},
        {PaperSize::A5, Orientation::Portrait, {148, 210}},
        {PaperSize::A5, Orientation::Landscape, {210, 148}},
        {PaperSize::Letter, Orientation::Portrait, {215.9, 279.4}},
    };
    for (const Case& c : cases) {
        ReportForm form(c.paper, c.orientation);
        EXPECT_EQ(form.pageSizeMm(), c.mm);
        const QImage page = ReportPainter::renderPage(form, 0, kDpi);
        // Page sizes are rounded, unlike the points of pixelAt: A4 portrait is 826.8 by 1169.3 and
        // becomes 827 by 1169 pixels; Letter is exactly 850 by 1100.
        EXPECT_EQ(page.size(), QSize(qRound(c.mm.width() / 25.4 * kDpi), qRound(c.mm.height() / 25.4 * kDpi)));
    }
}

TEST(ReportPainter, InkLandsAtTheOffsetPositionAndDisabledElementsLeaveTheirPlaceWhite)
{
    ReportForm form = sampleForm();
    form.setEnabled("Frame", false);

    QImage page = ReportPainter::renderPage(form, 0, kDpi);
    page.save(QDir::temp().filePath("quorvel-report-sample.png"));  // to look at
    EXPECT_TRUE(isDark(page, 25, 45));                                  // inside the black box
    EXPECT_FALSE(isDark(page, 35, 45));                                 // beside it
    EXPECT_TRUE(isDark(page, 100, 35));                                 // on the rule
    // The searched area reaches 1 mm beyond the frame on each side, so its 0.5 mm line would be
    // caught on either side of the edge.
    EXPECT_EQ(darkPixels(page, QRectF(39, 39, 32, 12)), 0);             // the disabled frame
    EXPECT_GT(darkPixels(page, QRectF(20, 10, 170, 10)), 100);          // the title's letters
    EXPECT_GT(darkPixels(page, QRectF(195, 40, 5, 10)), 100);           // the image
    // The box ends at 55 + 12 = 67 mm; the search starts 0.8 mm lower, where the next line of the
    // text would show if it were not clipped.
    EXPECT_EQ(darkPixels(page, QRectF(20.5, 67.8, 60, 10)), 0);         // long text cut at its box...
    EXPECT_GT(darkPixels(page, QRectF(20, 55, 60, 3)), 20);             // ...after its first line

    // The workstation's offsets move everything: the box now sits 22 mm right and 7 mm down.
    form.setOffset(22, 7);
    page = ReportPainter::renderPage(form, 0, kDpi);
    EXPECT_FALSE(isDark(page, 25, 45));
    EXPECT_TRUE(isDark(page, 47, 52));
    EXPECT_TRUE(isDark(page, 150, 42));  // the rule, 7 mm lower
    EXPECT_FALSE(isDark(page, 150, 35));

    // Switching the title off leaves its place white; an empty data label prints nothing.
    form.setOffset(0, 0);
    form.setEnabled("Title", false);
    form.setText("Check1", "");
    page = ReportPainter::renderPage(form, 0, kDpi);
    EXPECT_EQ(darkPixels(page, QRectF(20, 10, 170, 10)), 0);
    // This area lies 0.6 mm inside the 4 mm box, clear of its frame; the next one reaches 0.5 mm
    // outside and takes the frame in.
    EXPECT_EQ(darkPixels(page, QRectF(70.6, 25.6, 2.8, 2.8)), 0);  // frame drawn, no "x"
    EXPECT_GT(darkPixels(page, QRectF(69.5, 24.5, 5, 5)), 10);

}

TEST(ReportPainter, APitchedTextPutsEachCharacterInItsOwnSlotAndABoxCanBeARowOfCells)
{
    ReportForm form;
    // Three cells of 6 mm; the spaced-out digits at a pitch of half a cell, a quarter cell in: digit k in cell k.
    form.addBox("Cells", QRectF(20, 20, 18, 8), 0.3).cells = 3;
    // Six characters at 3 mm fill 18 mm, the width of the three cells. Slot 0 spans 21.5..24.5
    // with its centre at 23, the middle of the cell 20..26; the W is character 2, centred at 29 in
    // the cell 26..32. The spaces take the slots across the dividers.
    Element& digits = form.addText("Digits", QRectF(21.5, 20, 18, 8), QStringLiteral("1 W 3 "), {"Arial", 16});
    digits.pitchMm = 3;
    // The same text right-aligned in a wider rectangle ends at its right edge.
    Element& right = form.addText("Right", QRectF(20, 40, 60, 8), QStringLiteral("8 8 "), {"Arial", 16},
                                  Qt::AlignRight | Qt::AlignVCenter);
    // Four slots of 3 mm make 12 mm, so the row starts at 80 - 12 = 68 mm. The trailing space
    // keeps its slot, and the last eight stands in 74..77.
    right.pitchMm = 3;

    const QImage page = ReportPainter::renderPage(form, 0, 300);
    // Needed beside darkPixels because that one is tied to kDpi. At 300 dpi a 0.4 mm strip is
    // almost 5 pixels wide, at 100 dpi under 2.
    const auto dark = [&](const QRectF& mm) {
        int n = 0;
        const double k = 300 / 25.4;
        for (int y = int(mm.top() * k); y < int(mm.bottom() * k); ++y)
            for (int x = int(mm.left() * k); x < int(mm.right() * k); ++x) n += qGray(page.pixel(x, y)) < 128 ? 1 : 0;
        return n;
    };
    // The dividers between the cells, and nothing else on the lines where no character is.
    EXPECT_GT(dark(QRectF(25.8, 20.5, 0.4, 1)), 0);
    EXPECT_GT(dark(QRectF(31.8, 20.5, 0.4, 1)), 0);
    for (int cell = 0; cell < 3; ++cell) {
        const double left = 20 + cell * 6;
        // A band 2.4 mm wide around the cell's centre at left + 3.
        EXPECT_GT(dark(QRectF(left + 1.8, 21.5, 2.4, 5)), 20) << "a character in cell " << cell;
        if (cell != 1) {  // the W of cell 1 is wide enough to come near its divider
            EXPECT_EQ(dark(QRectF(left + 0.4, 21.5, 0.8, 5)), 0) << "clear of the divider, cell " << cell;
        }
    }
    // A wide letter is not cut at its half of the cell (3 mm around its centre).
    EXPECT_GT(dark(QRectF(26.6, 21.5, 0.8, 5)), 0);
    // The W's slot is 27.5..30.5, so ink at 26.6..27.4 and 30.6..31.4 shows that the letter runs
    // past its slot on both sides.
    EXPECT_GT(dark(QRectF(30.6, 21.5, 0.8, 5)), 0);
    // Right-aligned: the two eights lie in the last 12 mm.
    EXPECT_GT(dark(QRectF(68, 40, 12, 8)), 40);
    EXPECT_EQ(dark(QRectF(20, 40, 47.5, 8)), 0);
}

TEST(ReportPainter, ArialIsDrawnWithLiberationSans)
{
    EXPECT_EQ(ReportPainter::fontFamily("Arial"), "Liberation Sans");
    // The lookup ignores case, and a family without a replacement, like DejaVu Sans below, comes
    // back unchanged.
    EXPECT_EQ(ReportPainter::fontFamily("arial"), "Liberation Sans");
    EXPECT_EQ(ReportPainter::fontFamily("Times New Roman"), "Liberation Serif");
    EXPECT_EQ(ReportPainter::fontFamily("Courier New"), "Liberation Mono");
    EXPECT_EQ(ReportPainter::fontFamily("DejaVu Sans"), "DejaVu Sans");

    QTemporaryDir dir;
    const QString path = dir.filePath("font.pdf");
    ReportForm form;
    // No font is given, so this also checks that the default one ends up as Liberation Sans. The
    // name is searched in the PDF bytes, which requires the font to be installed.
    form.addText("T", QRectF(10, 10, 100, 10), QStringLiteral("Arial текст"));
    ASSERT_TRUE(ReportPainter::writePdf(form, path));
    EXPECT_TRUE(readFile(path).contains("LiberationSans"));
}

TEST(ReportPainter, PdfHasEveryPageOnTheFormsPaper)
{
    QTemporaryDir dir;
    ReportForm form = sampleForm();
    const QString a4 = dir.filePath("a4.pdf");
    ASSERT_TRUE(ReportPainter::writePdf(form, a4));
    QByteArray pdf = readFile(a4);
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    EXPECT_EQ(pdfPageCount(pdf), 2);
    // 210 mm is 595.3 points and 297 mm is 841.9, rounded to 595 and 842.
    EXPECT_TRUE(hasMediaBox(pdf, 595, 842)) << "A4 portrait in points";

    // The same form is reused: paper and orientation are read at each writing, and the pages stay.
    // A5 on its side is 210 by 148 mm, thus 595 by 420 points.
    form.setPaperSize(PaperSize::A5);
    form.setOrientation(Orientation::Landscape);
    const QString a5 = dir.filePath("a5.pdf");
    ASSERT_TRUE(ReportPainter::writePdf(form, a5));
    pdf = readFile(a5);
    EXPECT_EQ(pdfPageCount(pdf), 2);
    EXPECT_TRUE(hasMediaBox(pdf, 595, 420)) << "A5 landscape in points";

    form.setPaperSize(PaperSize::Letter);
    form.setOrientation(Orientation::Portrait);
    const QString letter = dir.filePath("letter.pdf");
    ASSERT_TRUE(ReportPainter::writePdf(form, letter));
    EXPECT_TRUE(hasMediaBox(readFile(letter), 612, 792)) << "US Letter portrait in points";
}

TEST(ReportPainter, CopiesSendEveryPageThatManyTimesWhenThePrinterCannotMakeThem)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("copies.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);  // a PDF cannot carry a copy count
    printer.setOutputFileName(path);
    ASSERT_EQ(ReportPainter::print(sampleForm(), printer, 3), ReportPainter::PrintResult::Printed);
    // Three copies of two pages. The file is read while the printer object still exists, so print
    // must have finished the document before it returns.
    EXPECT_EQ(pdfPageCount(readFile(path)), 6);

    QPrinter single(QPrinter::HighResolution);
    single.setOutputFormat(QPrinter::PdfFormat);
    single.setOutputFileName(dir.filePath("one.pdf"));
    // A copy count of zero is raised to one, so the sheet's two pages come out once.
    ASSERT_EQ(ReportPainter::print(sampleForm(), single, 0), ReportPainter::PrintResult::Printed);  // at least one
    EXPECT_EQ(pdfPageCount(readFile(dir.filePath("one.pdf"))), 2);
}

// A printed document holds patient data: the PDF file it is printed to, a new one or one written over, is readable
// by the user who printed it alone, as every other file of patient data the program writes.
TEST(ReportPainter, APdfFileIsReadableByItsUserAlone)
{
    QTemporaryDir dir;
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther;
    const QString earlier = dir.filePath("earlier.pdf");
    QFile older(earlier);
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    older.write("an earlier sheet");
    older.close();
    // Set explicitly to be readable by group and others, whatever the umask gave, so that writing
    // over this file has to take those rights away.
    ASSERT_TRUE(QFile::setPermissions(earlier, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ReadGroup | QFileDevice::ReadOther));
    for (const QString& path : {dir.filePath("sheet.pdf"), earlier}) {
        SCOPED_TRACE(path.toStdString());
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        ASSERT_EQ(ReportPainter::print(sampleForm(), printer, 1), ReportPainter::PrintResult::Printed);
        EXPECT_EQ(pdfPageCount(readFile(path)), 2);
        // The file information is created after printing, so it holds the rights of the finished
        // file.
        const QFileDevice::Permissions p = QFileInfo(path).permissions();
        EXPECT_TRUE(p & QFileDevice::ReadOwner);
        EXPECT_FALSE(p & others) << std::hex << int(p);
    }
    const QString written = dir.filePath("written.pdf");
    // writePdf takes no printer from the caller, so this way of making a file is checked
    // separately.
    ASSERT_TRUE(ReportPainter::writePdf(sampleForm(), written));
    EXPECT_FALSE(QFileInfo(written).permissions() & others);
}

TEST(ReportPainter, FailedPrinterIsReportedAsFailure)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    // The folder does not exist, so the output cannot be opened. This has to come back as Failed,
    // apart from Cancelled, which stands for the user's refusal.
    printer.setOutputFileName("/nonexistent-folder/x/out.pdf");
    EXPECT_EQ(ReportPainter::print(sampleForm(), printer, 1), ReportPainter::PrintResult::Failed);
}

TEST(ReportPainter, APrinterNotInstalledHereOffersThePrintDialogWithItsPrintToFile)
{
    // With a printer installed, the empty name could resolve to a real default printer instead of
    // leading to the dialog.
    if (!QPrinterInfo::availablePrinters().isEmpty())
        GTEST_SKIP() << "this machine has printers";
    quorvel::ui::RecordingSink sink;
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("recept.pdf"));
    int asked = 0;
    bool answer = true;
    // Taken by reference, since assigning to a copy would leave the real dialog in place.
    auto& dialog = ReportPainter::printDialog();
    const auto saved = dialog;
    // Plays the user: true means a PDF file was chosen as output on the printer passed in, false
    // that the dialog was cancelled. It captures locals, so it must not outlive this test.
    dialog = [&](QPrinter& printer, QWidget*) {
        ++asked;
        if (answer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
        }
        return answer;
    };
    // The named printer of the settings and the system's default alike: none is installed here.
    for (const QString& name : {QStringLiteral("HP LaserJet"), QString()}) {
        SCOPED_TRACE(name.toStdString());
        // Otherwise the size check in the second round could pass on the file left by the first.
        QFile::remove(pdf);
        answer = true;
        EXPECT_EQ(ReportPainter::print(sampleForm(), name, 2), ReportPainter::PrintResult::Printed);
        EXPECT_GT(QFileInfo(pdf).size(), 0);
        answer = false;
        EXPECT_EQ(ReportPainter::print(sampleForm(), name, 1), ReportPainter::PrintResult::Cancelled);
    }
    // Must be reached on each path once the hook is replaced. That is why the checks above are
    // EXPECT and not ASSERT, which would return early and leave the hook pointing at dead locals.
    dialog = saved;
    // Two names, each printed once with the dialog accepted and once with it cancelled.
    EXPECT_EQ(asked, 4);
    EXPECT_TRUE(sink.records.empty());  // no failure was reported
    EXPECT_TRUE(ReportPainter::choosePrinter("HP LaserJet").isNull());
}

TEST(ReportPainter, OnePreviewAtATime)
{
    // Fails at once if an earlier test left a preview open; closePreview returns false when there
    // is nothing to close.
    ASSERT_EQ(ReportPainter::openPreview(), nullptr);
    EXPECT_FALSE(ReportPainter::closePreview());

    // Called this way, preview returns while the dialog is still on screen, so the test can go on
    // to inspect it.
    QPrintPreviewDialog* first = ReportPainter::preview(sampleForm(), QString(), false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->objectName(), "QRStandardPreview");
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(first->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(first->windowFlags() & Qt::WindowMaximizeButtonHint);
    // Lets the pending layout and paint events run before the picture is taken.
    QApplication::processEvents();
    first->grab().save(QDir::temp().filePath("quorvel-report-preview.png"));

    // A second request, also for another document, brings the open one forward.
    ReportForm other(PaperSize::A5, Orientation::Landscape);
    EXPECT_EQ(ReportPainter::preview(other, QString(), false), first);
    EXPECT_EQ(ReportPainter::openPreview(), first);

    // A QPointer turns null when its object is destroyed, which shows that closing deletes the
    // dialog and does not merely hide it.
    QPointer<QPrintPreviewDialog> watch(first);
    EXPECT_TRUE(ReportPainter::closePreview());
    // Deletion is deferred and no event loop runs here, so the posted delete events have to be
    // delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
    EXPECT_EQ(ReportPainter::openPreview(), nullptr);

    QPrintPreviewDialog* next = ReportPainter::preview(other, QString(), false);
    // Compared with null and not with the first pointer, because a new dialog may get the freed
    // address.
    EXPECT_NE(next, nullptr);
    ReportPainter::closePreview();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
