// Setting a text in its box: smaller type before any cut, two columns for a list too long for one, the cut only at
// the end and only of what even that cannot hold; and the painted page showing what the fit promised, inside the
// box, read back from a PDF.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "fixtures/Timing.h"
#include "platform/report/ReportForm.h"
#include "platform/report/ReportPainter.h"
#include "platform/report/TextFit.h"

using namespace quorvel::report;

namespace {

const QString kProse = QStringLiteral(
    "Главоболие и световъртеж от три дни, по-силно сутрин, с гадене без повръщане. Преди две години е лекуван за "
    "артериална хипертония, приема лекарствата нередовно. Отрича болки в гърдите и задух при усилие. Фамилна "
    "обремененост по бащина линия. Не пуши, алкохол рядко. Алергии към лекарства не съобщава. Оплакванията се "
    "засилват при стрес и недоспиване, последната седмица и вечер.");

// The words of a text, whatever its line breaks and spaces.
QStringList words(const QString& text)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return text.split(space, Qt::SkipEmptyParts);
}

QStringList words(const FittedText& f) { return words(f.lines.join(QLatin1Char(' '))); }

Element box(const QString& text, double widthMm, double heightMm, double pt = 8, double minPt = 6)
{
    Element e;
    e.name = QStringLiteral("Box");
    e.rect = QRectF(10, 10, widthMm, heightMm);
    e.text = text;
    e.font = FontStyle{QStringLiteral("Arial"), pt};
    e.alignment = Qt::AlignLeft | Qt::AlignTop;
    e.wordWrap = true;
    e.minPointSize = minPt;
    return e;
}

QString pdfText(const QString& pdf, const QRectF& cropMm = {})
{
    QStringList args{QStringLiteral("-enc"), QStringLiteral("UTF-8")};
    if (!cropMm.isNull()) {
        // pdftotext crops in points at its default 72 dpi.
        const auto pt = [](double mm) { return QString::number(static_cast<int>(mm * 72 / 25.4)); };
        args << "-x" << pt(cropMm.x()) << "-y" << pt(cropMm.y()) << "-W" << pt(cropMm.width()) << "-H"
             << pt(cropMm.height());
    }
    args << pdf << QStringLiteral("-");
    QProcess p;
    p.start(QStandardPaths::findExecutable(QStringLiteral("pdftotext")), args);
    p.waitForFinished(quorvel::test::kSlowMachineMs);
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

TEST(TextFit, ATextThatFitsKeepsItsSizeAndALongerOneIsSetSmallerBeforeAnythingIsCut)
{
    // Short: one line at the box's own size.
    FittedText f = fitText(box(QStringLiteral("Кашлица от два дни."), 86, 20));
    EXPECT_TRUE(f.complete);
    EXPECT_EQ(f.pointSize, 8);
    EXPECT_EQ(f.columns, 1);
    EXPECT_EQ(f.lines, QStringList{QStringLiteral("Кашлица от два дни.")});

    // 348 characters of prose: more than six lines at 8 pt, whole at a smaller size, no word lost or changed.
    ASSERT_GE(kProse.size(), 340);
    const FittedText big = fitText(box(kProse, 86, 20, 8, 0));
    EXPECT_FALSE(big.complete) << "the prose must be too long for the box at 8 pt";
    f = fitText(box(kProse, 86, 20));
    EXPECT_TRUE(f.complete);
    EXPECT_LT(f.pointSize, 8);
    EXPECT_GE(f.pointSize, 6);
    EXPECT_EQ(f.columns, 1);
    EXPECT_EQ(words(f), words(kProse));
    EXPECT_LE((f.lines.size() - 1) * f.lineSpacingMm + f.lineHeightMm, 20.0);
}

TEST(TextFit, AListTooLongForOneColumnRunsInTwoAndOnlyWhatTheyCannotHoldIsCutAtTheEnd)
{
    QStringList list{QStringLiteral("Нереимбурсна:")};
    for (int i = 1; i <= 11; ++i) list << QStringLiteral("Лекарство %1 по 1 т. дневно").arg(i);
    const QString therapy = list.join(QStringLiteral("\r\n"));  // line breaks as the window stores them

    FittedText f = fitText(box(therapy, 86, 20));
    EXPECT_TRUE(f.complete);
    EXPECT_EQ(f.columns, 2);
    EXPECT_GE(f.pointSize, 6);
    EXPECT_EQ(f.lines, list);  // every line as typed, first column then second
    EXPECT_GE(f.linesPerColumn * 2, f.lines.size());

    // A narrow box keeps one column: at the smallest size it shows the beginning and is cut.
    f = fitText(box(therapy, 40, 20));
    EXPECT_FALSE(f.complete);
    EXPECT_EQ(f.columns, 1);
    EXPECT_EQ(f.pointSize, 6);
    ASSERT_FALSE(f.lines.isEmpty());
    EXPECT_EQ(f.lines.first(), list.first());

    // Far too many lines even for two columns: the first ones print, in order, and the text is reported cut.
    QStringList many;
    for (int i = 1; i <= 40; ++i) many << QStringLiteral("Ред %1").arg(i);
    f = fitText(box(many.join(QLatin1Char('\n')), 86, 20));
    EXPECT_FALSE(f.complete);
    EXPECT_EQ(f.pointSize, 6);
    EXPECT_EQ(f.lines, many.mid(0, f.lines.size()));
    EXPECT_LT(f.lines.size(), many.size());
}

TEST(TextFit, SingleLinesShrinkPitchedRowsNeverDoAndElementsWithoutAMinimumKeepTheirSize)
{
    struct Case {
        const char* what;
        QString text;
        double width, minPt;
        bool complete;
        double pointSize;  // 0: smaller than 10 but not below the minimum
    };
    const Case cases[] = {
        {"a short name", QStringLiteral("Иван Петров"), 86, 6, true, 10},
        {"three long names", QStringLiteral("Александра-Мария Константинова Христова-Петрова"), 86, 6, true, 0},
        {"no room even at 6 pt", QString(60, QChar(0x0416)), 30, 6, false, 6},
        {"no minimum: cut at its size", QStringLiteral("Александра-Мария Константинова Христова-Петрова"), 40, 0,
         false, 10},
    };
    for (const Case& c : cases) {
        Element e = box(c.text, c.width, 3.6, 10, c.minPt);
        e.wordWrap = false;
        e.alignment = Qt::AlignLeft | Qt::AlignBottom;
        const FittedText f = fitText(e);
        EXPECT_EQ(f.complete, c.complete) << c.what;
        if (c.pointSize > 0)
            EXPECT_EQ(f.pointSize, c.pointSize) << c.what;
        else
            EXPECT_TRUE(f.pointSize < 10 && f.pointSize >= 6) << c.what << " " << f.pointSize;
        EXPECT_EQ(f.lines.size(), 1) << c.what;
    }

    // A row of six boxes holds six spaced-out characters; a seventh falls outside and is cut.
    Element row = box(QStringLiteral("0 0 0 0 4 2 "), 6 * 4.2, 5.4, 14);
    row.pitchMm = 2.1;
    row.wordWrap = false;
    EXPECT_TRUE(printsWhole(row));
    row.text = QStringLiteral("1 0 0 0 0 4 2 ");
    EXPECT_FALSE(printsWhole(row));
    EXPECT_EQ(fitText(row).pointSize, 14);

    row.text.clear();
    EXPECT_TRUE(printsWhole(row));
}

TEST(TextFit, ThePaintedTextStaysInItsBoxAndThePdfHoldsEveryWord)
{
    QStringList list{QStringLiteral("Нереимбурсна:")};
    for (int i = 1; i <= 11; ++i) list << QStringLiteral("Лекарство %1 по 1 т. дневно").arg(i);
    ReportForm form;
    const QRectF prose(20, 20, 86, 20), therapy(20, 60, 86, 20);
    form.addText("Prose", prose, kProse, {"Arial", 8}, Qt::AlignLeft | Qt::AlignTop);
    form.addText("Therapy", therapy, list.join("\r\n"), {"Arial", 8}, Qt::AlignLeft | Qt::AlignTop);
    for (const char* name : {"Prose", "Therapy"}) {
        form.element(name)->wordWrap = true;
        form.element(name)->minPointSize = 6;
    }
    form.setOffset(5, 3);

    // Ink only inside the boxes: nothing runs below or right of them.
    const QImage page = ReportPainter::renderPage(form, 0, 200);
    const auto darkIn = [&](const QRectF& mm) {
        int n = 0;
        const double k = 200 / 25.4;
        for (int y = int(mm.top() * k); y < int(mm.bottom() * k); ++y)
            for (int x = int(mm.left() * k); x < int(mm.right() * k); ++x) n += qGray(page.pixel(x, y)) < 128;
        return n;
    };
    for (const QRectF& r : {prose, therapy}) {
        const QRectF placed = r.translated(5, 3);
        EXPECT_GT(darkIn(placed), 0);
        EXPECT_EQ(darkIn(QRectF(placed.left(), placed.bottom() + 0.3, placed.width(), 8)), 0);
        EXPECT_EQ(darkIn(QRectF(placed.right() + 0.3, placed.top(), 8, placed.height())), 0);
    }
    // The therapy's second column begins right of the middle.
    EXPECT_GT(darkIn(QRectF(therapy.center().x() + 5 + 2, therapy.top() + 3, 10, 3)), 0);

    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        FAIL() << "pdftotext is not installed (scripts/install-deps.sh installs poppler-utils)";
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("fit.pdf"));
    ASSERT_TRUE(ReportPainter::writePdf(form, pdf));
    EXPECT_EQ(words(pdfText(pdf, prose.translated(5, 3).adjusted(-1, -1, 1, 1))), words(kProse));
    const QStringList printed = words(pdfText(pdf, therapy.translated(5, 3).adjusted(-1, -1, 1, 1)));
    for (const QString& w : words(list.join(' '))) EXPECT_TRUE(printed.contains(w)) << w.toStdString();
    EXPECT_EQ(printed.size(), words(list.join(' ')).size());
}
