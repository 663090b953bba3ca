/*
 * Holds the two outputs of an ambulatory sheet, the printer and the preview, as function objects
 * that can be replaced, and supplies a question and a setting that belong to the print. Code that
 * prints calls through printFunction() or previewFunction(), so whatever was last assigned there
 * takes the call.
 */
#include "examination/AmbListPrint.h"

#include <QPrinter>

#include "platform/db/Query.h"
#include "platform/report/ReportPainter.h"

namespace quorvel::AmbListPrint {

namespace {

// A printer of the settings that this workstation lacks opens the print dialog; a print the user cancels there
// is no failure to report.
bool printOnPrinter(const report::ReportForm& form, const QString& printerName, int copies)
{
    const auto result = report::ReportPainter::print(form, printerName, copies);
    return result == report::ReportPainter::PrintResult::Printed || result == report::ReportPainter::PrintResult::Cancelled;
}

void showPreview(const report::ReportForm& form, const QString& printerName, QWidget* parent)
{
    report::ReportPainter::preview(form, printerName, true, parent);
}

}  // namespace

PrintFunction& printFunction()
{
    // Created at the first call and returned by reference: an assignment to the result stays in
    // force for the later calls, until something else is assigned.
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
    // A null PRINT_N_COPY counts as no, and so does a value other than 1.
    const QVariant wanted = db::scalar(db, QStringLiteral("SELECT PRINT_N_COPY FROM COMMONDATA"));
    return !wanted.isNull() && wanted.toInt() == 1;
}

}  // namespace quorvel::AmbListPrint
