#include "examination/AmbListPrint.h"

#include <QPrinter>

#include "platform/db/Query.h"
#include "platform/report/ReportPainter.h"

namespace quorvel::AmbListPrint {

namespace {

bool printOnPrinter(const report::ReportForm& form, const QString& printerName, int copies)
{
    const QPrinterInfo info = report::ReportPainter::choosePrinter(printerName);
    if (info.isNull()) return false;
    QPrinter printer(info, QPrinter::HighResolution);
    return report::ReportPainter::print(form, printer, copies) == report::ReportPainter::PrintResult::Printed;
}

void showPreview(const report::ReportForm& form, const QString& printerName, QWidget* parent)
{
    report::ReportPainter::preview(form, printerName, true, parent);
}

}  // namespace

PrintFunction& printFunction()
{
    static PrintFunction f = printOnPrinter;
    return f;
}

PreviewFunction& previewFunction()
{
    static PreviewFunction f = showPreview;
    return f;
}

QString shortenedQuestion(const QStringList& fields)
{
    QString list;
    for (const QString& field : fields) list += QStringLiteral("\n  - ") + field;
    return QStringLiteral("Текстът на следните полета не се побира изцяло в амбулаторния лист дори с най-малкия "
                          "шрифт и ще бъде отпечатан съкратен:%1\n\nДа бъде ли отпечатан листът така? Ако откажете, "
                          "съкратете текста в прегледа, запишете го и го отпечатайте отново.")
        .arg(list);
}

bool extraCopiesWanted(db::Database& db)
{
    const QVariant wanted = db::scalar(db, QStringLiteral("SELECT PRINT_N_COPY FROM COMMONDATA"));
    return !wanted.isNull() && wanted.toInt() == 1;
}

}  // namespace quorvel::AmbListPrint
