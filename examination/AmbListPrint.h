#pragma once
// Where a printed ambulatory sheet goes: straight to the workstation's printer (the printer the workstation
// settings name for ambulatory sheets, by name) or into the one preview window. Both outputs are functions that a
// test replaces with a recorder, so that the print's steps run without a printer or a modal window.

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace quorvel {

namespace db {
class Database;
}
namespace report {
class ReportForm;
}

namespace AmbListPrint {

// Prints `copies` copies on the printer with this name (empty: the system's default printer). False when there
// is no printer at all or the printer failed.
using PrintFunction = std::function<bool(const report::ReportForm& form, const QString& printerName, int copies)>;
// Shows the form in the preview window and returns when the preview closes (the user prints from there).
using PreviewFunction = std::function<void(const report::ReportForm& form, const QString& printerName, QWidget* parent)>;

PrintFunction& printFunction();
PreviewFunction& previewFunction();

// The message of a failed print.
inline const QString kPrintError =
    QStringLiteral("Грешка при печат! Проверете дали принтера е инсталиран и дали е коректно указан в меню "
                   "настройки на печата!");

// The question asked before a sheet prints with fields its boxes cannot hold whole (the fields by name); the
// print goes on only when the user agrees.
QString shortenedQuestion(const QStringList& fields);

// True when the practice settings ask for the two extra copies (COMMONDATA.PRINT_N_COPY = 1).
bool extraCopiesWanted(db::Database& db);

}  // namespace AmbListPrint

}  // namespace quorvel
