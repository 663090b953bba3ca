#include "prescriptions/RpBookPage.h"

#include <QFont>
#include <QImage>
#include <QFontMetricsF>
#include <algorithm>
#include <array>

#include "examination/AmbSheet.h"
#include "examination/DocumentPrint.h"
#include "examination/ExamWindow.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/report/ReportPainter.h"
#include "platform/text/Formats.h"
#include "platform/ui/Messages.h"
#include "prescriptions/PrescriptionPrint.h"
#include "prescriptions/PrescriptionRecords.h"
#include "prescriptions/ReceptReport.h"
#include "prescriptions/SampleMark.h"
#include "shell/DataModule1.h"

namespace quorvel::rpbook {

const QString kNoBook = QStringLiteral("Рецептурната книжка на пациента не е регистрирана в програмата! Влезте в "
                                       "личните данни на пациента и направете регистрацията.");

namespace {

constexpr double kPointSize = 8.0;
constexpr double kLineHeightPx = 14.0;  // one line of the page's font
constexpr double kRightEdgePx = 793.0;  // the paper's right edge, 210 mm

bool empty(const QVariant& v) { return v.isNull() || v.toString().trimmed().isEmpty(); }

}  // namespace

// All 27 drug lines of the sheet in one statement: each branch follows the stored links by their keys. A line
// cleared of its drug takes no row.
QString linesStatement()
{
    QStringList branches;
    for (int slot = 1; slot <= 9; ++slot)
        for (int line = 1; line <= 3; ++line)
            // The link columns are the program's own names, never outside input.
            branches << QStringLiteral("SELECT %1 AS SLOT, %2 AS LINE, F.FILL_DATE, F.MONTH_RECEPT, R.PACK_NUM, "
                                       "R.SIGNATURE, M.SELL_NAME, M.NZOK_COD, M.MED_FORM, K.MKB_CODE "
                                       "FROM AMBULATLIST A JOIN RPFORM F ON F.RPFORM_ID = A.%3 "
                                       "JOIN RPMED R ON R.RPMED_ID = F.%4 "
                                       "LEFT JOIN MEDLIST M ON M.MED_ID = R.MED_ID "
                                       "LEFT JOIN MKB_CODE K ON K.MKB_ID = R.MKB_ID "
                                       "WHERE A.AMBULLIST_ID = ? AND R.MED_ID IS NOT NULL")
                            .arg(slot)
                            .arg(line)
                            .arg(QLatin1String(AmbSheet::kPrescriptionSlots[slot - 1].link),
                                 QLatin1String(drugLineLink(line)));
    return branches.join(QStringLiteral(" UNION ALL ")) + QStringLiteral(" ORDER BY 1, 2");
}

namespace {

std::vector<BookLine> linesIn(db::Database& database, db::Transaction& tra, int sheetId)
{
    static const QString sql = linesStatement();
    db::Query q(database, tra);
    q.setSql(sql);
    q.setParams(QVariantList(27, sheetId));
    q.open();
    std::vector<BookLine> lines;
    for (; !q.eof(); q.next()) {
        BookLine l;
        l.slot = q.field(0).toInt();
        l.line = q.field(1).toInt();
        l.fillDate = q.field(2);
        l.monthRecept = q.field(3);
        l.packNum = q.field(4);
        l.signature = q.field(5);
        l.sellName = q.field(6);
        l.nzokCod = q.field(7);
        l.medForm = q.field(8);
        l.mkbCode = q.field(9);
        lines.push_back(std::move(l));
    }
    q.close();
    return lines;
}

// The page's font measured at the page's 96 pixels an inch, as its geometry is given; made once.
const QFontMetricsF& pageMetrics()
{
    static const QImage device = [] {
        QImage d(1, 1, QImage::Format_ARGB32);
        d.setDotsPerMeterX(3780);
        d.setDotsPerMeterY(3780);
        return d;
    }();
    static const QFontMetricsF metrics = [] {
        QFont font(report::ReportPainter::fontFamily(QStringLiteral("Arial")));
        font.setPointSizeF(kPointSize);
        return QFontMetricsF(font, &device);
    }();
    return metrics;
}

}  // namespace

double pxToMm(double px) { return px * 25.4 / 96.0; }

Book read(db::Database& database, int patientId, int sheetId)
{
    Book book;
    db::Transaction tra(database, db::TransactionParams::snapshotReport());
    const QVariantMap patient =
        db::firstRow(tra, QStringLiteral("SELECT RP_BOOK_NUM FROM PATIENT WHERE PATIENT_ID = ?"), {patientId});
    book.registered = !patient.value(QStringLiteral("RP_BOOK_NUM")).isNull();
    if (book.registered) book.lines = linesIn(database, tra, sheetId);
    return book;
}

std::vector<BookLine> readLines(db::Database& database, int sheetId)
{
    db::Transaction tra(database, db::TransactionParams::snapshotReport());
    return linesIn(database, tra, sheetId);
}

namespace {

// The advances of the Latin and Cyrillic letters, asked of the font once each.
double advance(const QFontMetricsF& m, QChar c)
{
    static std::array<double, 0x500> known = [] {
        std::array<double, 0x500> a;
        a.fill(-1);
        return a;
    }();
    if (c.unicode() >= known.size()) return m.horizontalAdvance(c);
    double& w = known[c.unicode()];
    if (w < 0) w = m.horizontalAdvance(c);
    return w;
}

}  // namespace

QString firstLine(const QString& text, double widthPx)
{
    // One pass over the characters with their own advances (kept by the font engine), so a page of 27 rows
    // costs no text layout.
    const QFontMetricsF& m = pageMetrics();
    const auto withoutTrailingBlanks = [](QString t) {
        while (t.endsWith(u' ')) t.chop(1);
        return t;
    };
    qsizetype lead = 0;
    while (lead < text.size() && text.at(lead) == u' ') ++lead;
    double width = 0;
    qsizetype fitWords = -1;  // the end of the last whole word that fits
    qsizetype fitChars = 0;   // the characters that fit
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u' ' && i > lead && width <= widthPx) fitWords = i;
        width += advance(m, c);
        if (width > widthPx) break;
        fitChars = i + 1;
    }
    if (fitChars == text.size()) return withoutTrailingBlanks(text);
    // Leading blanks stay (a dosage without a name prints after its two blanks), the blank of the break does not;
    // a first word wider than the label is cut where the label ends.
    return withoutTrailingBlanks(text.left(fitWords > lead ? fitWords : fitChars));
}

std::unique_ptr<report::ReportForm> fillPage(const std::vector<BookLine>& lines)
{
    TRpBookReport report;
    report::ReportForm& f = report.form();
    report::FontStyle font;
    font.pointSize = kPointSize;
    int row = 1;
    QVariantList codes;
    for (const BookLine& l : lines) {
        const double top = pxToMm(rowTopPx(row));
        const double height = pxToMm(kLineHeightPx);
        bool printed = false;
        // A label that grows with its text reaches to the page's edge; a fixed one holds its first line only.
        const auto label = [&](const char* what, double leftPx, double widthPx, const QString& text) {
            const double w = widthPx > 0 ? widthPx : kRightEdgePx - leftPx;
            f.addText(QStringLiteral("Row%1%2").arg(row).arg(QLatin1String(what)),
                      QRectF(pxToMm(leftPx), top, pxToMm(w), height),
                      widthPx > 0 ? firstLine(text, widthPx) : text, font, Qt::AlignLeft | Qt::AlignTop);
            printed = true;
        };
        // A three-month prescription is three blanks of PACK_NUM each; a prescription of unknown kind counts once.
        const int multiplier = !l.monthRecept.isNull() && l.monthRecept.toInt() != 0 ? 3 : 1;
        if (!l.nzokCod.isNull()) {
            label("Code", 140, 0, l.nzokCod.toString().trimmed());
            label("Date", 15, 0, l.fillDate.isNull() ? QString() : text::shortDate(l.fillDate.toDate()));
        }
        QString name = l.sellName.isNull() ? QString() : l.sellName.toString().trimmed();
        if (!l.packNum.isNull()) label("Quantity", 517, 0, QString::number(l.packNum.toInt() * multiplier));
        if (!empty(l.signature)) name += QStringLiteral("  ") + l.signature.toString().trimmed();
        if (!name.isEmpty()) label("Name", 196, 245, name);
        if (!l.medForm.isNull()) label("Form", 450, 65, l.medForm.toString().trimmed());
        if (!l.mkbCode.isNull()) label("Diagnosis", 90, 0, l.mkbCode.toString().trimmed());
        // Every line that prints takes its own row, so none overprints the next.
        if (printed) ++row;
        codes << l.nzokCod;
    }
    if (samplemark::anySample(codes)) {
        // Across the rows, at least as tall as a few of them.
        const double top = pxToMm(rowTopPx(1));
        samplemark::add(f, 0, QRectF(4.0, top, 200.0, std::max(pxToMm(rowTopPx(row)) - top, 30.0)));
        samplemark::show(f, true);
    }
    return std::make_unique<report::ReportForm>(std::move(f));
}

void printBook(TMDIChild& window)
{
    // A preview already open is closed; the next click builds the page.
    if (report::ReportPainter::closePreview()) return;
    const QVariant patient = window.fieldValue(QStringLiteral("PATIENT_ID"));
    if (patient.isNull()) return;
    // The ambulatory sheet's printer, without its offsets: the page has none of its own.
    DocumentPrint print(window, DocKind::AmbList);
    Book book;
    try {
        book = read(window.dataModule().SanvoroDB, patient.toInt(), window.sheetId());
    } catch (const db::DbError& e) {
        ui::showMessage(QStringLiteral("Внимание"),
                        QStringLiteral("Рецептурната книжка не може да бъде прочетена от базата данни!\n%1").arg(e.message()));
        return;
    }
    if (!book.registered) {
        ui::showMessage(QStringLiteral("Внимание!"), kNoBook);
        return;
    }
    // The page lists the stored prescriptions: a slot filled or cleared since the last save is told, not hidden.
    QStringList links;
    for (const auto& s : AmbSheet::kPrescriptionSlots) links << QLatin1String(s.link);
    if (!print.sheetStored(prescriptionprint::kMustSave, links)) return;
    const std::unique_ptr<report::ReportForm> form = fillPage(book.lines);
    if (!print.windowAlive()) return;
    print.preview(*form);
}

}  // namespace quorvel::rpbook
