/*
 * Lays out the lists of prophylactic and dispensary examinations as worksheets and saves them as
 * workbooks. An export function hands runExport a build step, which reads the doctor and the rows
 * and fills sheet 0 in memory; the saving follows once it has returned. Both fill functions keep
 * one order: the frame with its warning, title, doctor, headings, rows, and the clearing of the
 * warning at the very end. saveFundCopy stands apart and writes an already filled workbook to a
 * given path.
 */
#include "reports/RczListSheets.h"

#include "platform/core/Folders.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/office/WorkbookWriter.h"

#include <exception>

namespace quorvel::reports {

namespace {

// Rows are counted from 1 and columns from 0, so row 10 with column 2 is C10, and examination i,
// from 0, stands in row 11 + i.
constexpr int kHeadingRow = 10;
const QString kWarning = QStringLiteral("Внимание ! Обработката не е завършила!");

// Where the doctor's five cells go in a list's header.
struct DoctorCells {
    const char* practice;
    const char* names;
    const char* speciality;
    const char* egn;
    const char* uin;
};

// The values follow the fields of DoctorCells, not the order on the sheet: here uin goes to B6,
// practice to C6 and egn to D6.
constexpr DoctorCells kRowSixCells{"C6", "E6", "F6", "D6", "B6"};
// This header runs down to C9, so the bordered block of the specialist's sheet starts at row 10
// and not at row 9.
constexpr DoctorCells kSpecialistCells{"C6", "F6", "C7", "C8", "C9"};

// Text columns and the warning, written before anything else.
void startFrame(office::Worksheet& sheet)
{
    office::CellStyle text;
    // The format "@" marks cells as text in a spreadsheet, so long numbers and leading zeros stay
    // as they are written.
    text.numberFormat = QStringLiteral("@");
    sheet.setAllColumnsStyle(text);
    sheet.setText(QStringLiteral("B2"), kWarning);
}

// Each cell only when every value it joins is present; a doctor not found leaves them all empty.
void writeDoctor(office::Worksheet& sheet, const ListDoctor& d, const DoctorCells& at)
{
    const auto put = [&](const char* cell, const QString& label, const QString& value) {
        if (!value.isEmpty()) sheet.setText(QString::fromLatin1(cell), label + value);
    };
    put(at.uin, QStringLiteral("УИН по БЛС "), d.uin);
    put(at.practice, QStringLiteral("Рег. №  на ЛЗ от РЦЗ "), d.practiceNumber);
    put(at.egn, QStringLiteral("ЕГН на лекаря "), d.egn);
    if (!d.firstName.isEmpty() && !d.secondName.isEmpty() && !d.familyName.isEmpty())
        sheet.setText(QString::fromLatin1(at.names), QStringLiteral("Име ") + d.names());
    put(at.speciality, QStringLiteral("Специалност "), d.specialityCode);
}

void writeHeadings(office::Worksheet& sheet, const QStringList& headings)
{
    for (int c = 0; c < headings.size(); ++c) sheet.setText(kHeadingRow, c, headings.at(c));
}

// One examination row: every text present, the date as a date in column C.
void writeRow(office::Worksheet& sheet, int row, const QStringList& cells, const QDate& date)
{
    // Built once and used for each date, which needs a format of its own in place of the columns'
    // text format. In this format code mm is the month.
    static const office::CellStyle dateStyle = [] {
        office::CellStyle s;
        s.numberFormat = QStringLiteral("dd.mm.yyyy");
        return s;
    }();
    for (int c = 0; c < cells.size(); ++c)
        if (!cells.at(c).isEmpty()) sheet.setText(row, c, cells.at(c));
    // Comes after the texts, so a valid date is what stands in column C; with an invalid one the
    // cell keeps whatever text the row gave it.
    if (date.isValid()) sheet.setDate(row, 2, date, dateStyle);
}

// Qt writes the month as MM, since mm would be minutes. The result goes into file names, as in
// 01.01.2024-31.03.2024.
QString periodText(const QDate& from, const QDate& to)
{
    return from.toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char('-') + to.toString(QStringLiteral("dd.MM.yyyy"));
}

// Reads, lays out and saves; every failure on the way becomes the message in *error and leaves no file.
bool runExport(const std::function<void(office::WorkbookWriter&)>& build, const QString& stem, QString* path,
               QString* error)
{
    office::WorkbookWriter book;
    try {
        // An exception caught below returns before the save, whether it came from the reading, the
        // layout or the progress callback.
        build(book);
    } catch (const db::DbError& e) {
        if (error) *error = QStringLiteral("Прегледите не можаха да бъдат прочетени: %1").arg(e.message());
        return false;
    } catch (const std::exception& e) {
        if (error) *error = QStringLiteral("Справката не беше завършена: %1").arg(QString::fromUtf8(e.what()));
        return false;
    }
    return book.saveAsNewExport(stem, path, error);
}

}  // namespace

void fillProphylacticSheet(office::Worksheet& sheet, const ListDoctor& doctor, const std::vector<ProphylacticRow>& rows,
                           const ListProgress& progress)
{
    startFrame(sheet);
    sheet.setText(QStringLiteral("B5"), QStringLiteral("ОТЧЕТ ЗА ОСЪЩЕСТВЕНИТЕ ПРОФИЛАКТИЧНИ ПРЕГЛЕДИ"));
    writeDoctor(sheet, doctor, kRowSixCells);
    writeHeadings(sheet, {"№", "№ преглед", "Дата", "ЕГН", "Име", "Пол", "Възраст", "Вид", "Номер на амб. лист",
                          "№ МН/МДД", "Забележка", "Отклон. в здр. състояние"});
    const int total = int(rows.size());
    for (int i = 0; i < total; ++i) {
        writeRow(sheet, kHeadingRow + 1 + i, rows[size_t(i)].cells, rows[size_t(i)].date);
        // With no rows this is not called at all; otherwise the last call has done equal to total.
        if (progress) progress(i + 1, total);
    }
    sheet.clear(QStringLiteral("B2"));
}

void fillDispensarySheet(office::Worksheet& sheet, DispensaryListKind kind, const ListDoctor& doctor,
                         const std::vector<DispensaryRow>& rows, const ListProgress& progress)
{
    const bool specialist = kind == DispensaryListKind::Specialist;
    startFrame(sheet);
    sheet.setText(QStringLiteral("B5"), QStringLiteral("ОТЧЕТ ЗА ОСЪЩЕСТВЕНИТЕ ДИСПАНСЕРНИ ПРЕГЛЕДИ"));
    writeDoctor(sheet, doctor, specialist ? kSpecialistCells : kRowSixCells);
    const QStringList headings = dispensaryHeadings(specialist);
    writeHeadings(sheet, headings);
    const int total = int(rows.size());
    for (int i = 0; i < total; ++i) {
        writeRow(sheet, kHeadingRow + 1 + i, dispensaryCells(rows[size_t(i)], specialist), rows[size_t(i)].date);
        if (progress) progress(i + 1, total);
    }
    // The block takes one empty row below the last examination; the practitioner's also the empty row 9.
    const int lastColumn = int(headings.size()) - 1;
    // With 3 examinations the rows are 11 to 13 and the block ends at 14; with none it ends at 11.
    const int blockEnd = kHeadingRow + 1 + total;
    sheet.styleRange(office::CellRange{specialist ? kHeadingRow : kHeadingRow - 1, 0, blockEnd, lastColumn},
                     office::CellStyle::bordered());
    for (int r = 1; r <= blockEnd; ++r) sheet.setRowHeight(r, 12);
    sheet.fitColumns(0, lastColumn);
    sheet.clear(QStringLiteral("B2"));
}

bool exportProphylacticList(db::Database& db, ProphylacticVariant variant, const QDate& from, const QDate& to,
                            int userId, QString* path, QString* error, const ListProgress& progress)
{
    // A variant other than All and Children gets the last word here, so a new one needs its own
    // branch.
    const QString kindText = variant == ProphylacticVariant::All        ? QStringLiteral("общо")
                             : variant == ProphylacticVariant::Children ? QStringLiteral("деца")
                                                                        : QStringLiteral("бременни");
    return runExport(
        [&](office::WorkbookWriter& book) {
            ListDoctor doctor;
            const auto rows = ProphylacticListReader(db).read(variant, from, to, &doctor, userId);
            fillProphylacticSheet(book.sheet(0), doctor, rows, progress);
        },
        QStringLiteral("Профилактични прегледи %1 %2").arg(kindText, periodText(from, to)), path, error);
}

bool exportDispensaryList(db::Database& db, DispensaryListKind kind, const QDate& from, const QDate& to, int userId,
                          QString* path, QString* error, const ListProgress& progress)
{
    return runExport(
        [&](office::WorkbookWriter& book) {
            ListDoctor doctor;
            // The kind does not reach the reader: both lists are read the same way and differ in
            // columns, header, block and file name.
            const auto rows = DispensaryListReader(db).read(from, to, &doctor, userId);
            fillDispensarySheet(book.sheet(0), kind, doctor, rows, progress);
        },
        QStringLiteral("Диспансерни прегледи %1 %2")
            .arg(kind == DispensaryListKind::Specialist ? QStringLiteral("СИМП") : QStringLiteral("ОПЛ"),
                 periodText(from, to)),
        path, error);
}

bool saveFundCopy(const office::WorkbookWriter& book, const QString& copyPath, QString* path, QString* error)
{
    if (!Folders::ensure(Folders::userDataDir())) {
        if (error) *error = QStringLiteral("Папката %1 не може да бъде създадена.").arg(Folders::userDataDir());
        return false;
    }
    // *path is set only after the save has succeeded, so on failure the caller's value is left as
    // it was. Only the user-data folder is made above, so copyPath has to lie directly in it or in
    // a folder that already exists.
    if (!book.save(copyPath, error)) return false;
    if (path) *path = copyPath;
    return true;
}

}  // namespace quorvel::reports
