#pragma once
// One run of a register's export to the fund's workbook (maternal, child, adult prophylaxis), on the shared export
// frame: refused while another workbook export is written; the board opened; the doctor heading; the register and
// the period's examinations read in one snapshot and written into the template's copy; the findings on the board;
// the workbook saved under the fund's name in the user-data folder and opened in the desktop's spreadsheet program.
// The windows gather the period and the variant and show the result's message.

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

#include "registers/ChildExport.h"
#include "registers/MaternalExport.h"

class QWidget;

namespace quorvel {

class TBordMessage;

namespace db {
class Database;
}

namespace registerexports {

struct ExportSetup {
    db::Database* db = nullptr;
    int userId = 0;
    int workingYear = 0;
    QString fund;                     // the doctor's regional fund: the child register and its missing children
    TBordMessage* board = nullptr;    // null: the lines are only returned
    QWidget* label = nullptr;         // the window's red notice
    std::function<bool()> excelRun;   // TDataModule1::ExcelRun (tells the user itself); empty: asked quietly
    // Runs after the refusal check and before anything is read: the window commits a pending grid edit, as its
    // "Запис" would, so that the export lists what the doctor sees. False stops the export (it said why).
    std::function<bool()> prepare;
    bool openWhenDone = true;  // open the written workbook in the desktop's program
};

struct ExportResult {
    enum class Status { Refused, Stopped, Written, NoTemplate, NoDoctor, Failed };
    Status status = Status::Refused;
    QString path;       // the written workbook
    QString message;    // for the user, caption "Внимание"; empty when there is nothing to say
    QStringList lines;  // the board's lines of this run
};

inline const QString kMissingTemplate = QStringLiteral("Файлът липсва!");

ExportResult exportMaternal(const ExportSetup& setup, MaternalVariant variant, const QDate& from, const QDate& to);
ExportResult exportChild(const ExportSetup& setup, ChildVariant variant, const QDate& from, const QDate& to);
// adultsView: the window lists every active adult (after a declined mass registration), and so does sheet 1.
ExportResult exportProphylaxis(const ExportSetup& setup, bool adultsView, const QDate& from, const QDate& to);

// The setup a register window gives: the main database, the logged-in user, the working year and fund, the
// program's board and its refusal while another workbook export runs.
ExportSetup windowSetup(db::Database* db, QWidget* label, std::function<bool()> prepare);

}  // namespace registerexports
}  // namespace quorvel
