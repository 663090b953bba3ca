#pragma once
// The lists of prophylactic and of dispensary examinations for the regional health centre as workbooks: the
// shared frame (text columns, the warning in B2 while the list is written, the title, the doctor's cells of the
// header, the headings in row 10, one examination a row from row 11) and each list's own columns and block.
// A list is read in one snapshot, laid out in memory and saved only when complete, so a list broken off leaves
// no file behind.

#include "reports/DispensaryList.h"
#include "reports/ListDoctor.h"
#include "reports/ProphylacticList.h"

#include <QDate>
#include <QString>
#include <functional>
#include <vector>

namespace quorvel::db {
class Database;
}
namespace quorvel::office {
class Worksheet;
class WorkbookWriter;
}

namespace quorvel::reports {

// Told after each row laid out (done of total); the windows move their progress bar with it.
using ListProgress = std::function<void(int done, int total)>;

enum class DispensaryListKind { Practitioner, Specialist };

void fillProphylacticSheet(office::Worksheet& sheet, const ListDoctor& doctor, const std::vector<ProphylacticRow>& rows,
                           const ListProgress& progress = {});
void fillDispensarySheet(office::Worksheet& sheet, DispensaryListKind kind, const ListDoctor& doctor,
                         const std::vector<DispensaryRow>& rows, const ListProgress& progress = {});

// Read, lay out and save a new workbook in the export folder; its path goes to *path. False with the reason in
// *error when the list could not be read, was broken off or could not be saved: then no file is left.
bool exportProphylacticList(db::Database& db, ProphylacticVariant variant, const QDate& from, const QDate& to,
                            int userId, QString* path, QString* error, const ListProgress& progress = {});
bool exportDispensaryList(db::Database& db, DispensaryListKind kind, const QDate& from, const QDate& to, int userId,
                          QString* path, QString* error, const ListProgress& progress = {});

// Saves a filled fund copy at copyPath in the user-data folder, made first when missing; its path goes to *path.
// A copy that cannot be made is an error: the earlier file is never shown as if it were this one.
bool saveFundCopy(const office::WorkbookWriter& book, const QString& copyPath, QString* path, QString* error);

}  // namespace quorvel::reports
