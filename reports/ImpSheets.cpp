/*
 * Fills a three-sheet workbook template with one month's examinations of three sorts, one sort to
 * a sheet. The window asks for a month and calls the export, which loads the template, reads the
 * rows as ready-made texts, writes them in and saves a copy named after the doctor's data. All
 * database reading is finished before the first cell is filled. Failure travels back as false with
 * an error text, and the window shows that text only when there is one.
 */
#include "reports/ImpSheets.h"

#include "fundreports/MonthBox.h"
#include "platform/core/Folders.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/office/WorkbookTemplate.h"
#include "platform/office/WorkbookWriter.h"
#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"
#include "reports/AmbJournal.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace quorvel::reports {

namespace {

constexpr int kFirstRow = 6;

// Null, invalid and blank values all become an empty string, which fillImp takes as "leave the
// cell alone".
QString present(const QVariant& v)
{
    return v.isValid() && !v.isNull() ? v.toString().trimmed() : QString();
}

// A value from the database that names the copy: only characters that keep it one plain file name.
QString namePart(QString value)
{
    // Letters of any alphabet stay: "12/3 Б" becomes "12_3_Б". Dots are replaced too, so a value
    // cannot add an extension or a folder.
    for (QChar& c : value)
        if (!c.isLetterOrNumber() && c != QLatin1Char('-')) c = QLatin1Char('_');
    return value;
}

// The sections' conditions on the examination `a`; the highly specialised one looks at all three procedures.
const char* const kSections[3] = {
    "a.KONSULT_OBS = 1",
    "a.DISP_OBS = 1",
    "EXISTS (SELECT 1 FROM CODEPROCEDURE c WHERE c.VSD = 1"
    " AND c.PROCEDURE_ID IN (a.C_SIMP_1_ID, a.C_SIMP_2_ID, a.C_SIMP_3_ID))",
};

}  // namespace

QString impTemplateName() { return QStringLiteral("IMP"); }

// An empty part still leaves its dash: "123", nothing and "01" give "123--01.xlsx". Year and month
// are not in the name, so one doctor's months share it.
QString impCopyName(const ImpData& d)
{
    return namePart(d.practiceNumber) + QLatin1Char('-') + namePart(d.uin) + QLatin1Char('-') + namePart(d.speciality) +
           QStringLiteral(".xlsx");
}

// Reads the three sections one after another in a single transaction. The conditions do not
// exclude each other, so an examination can appear in several sections. The period is half open:
// from is included, past is not.
ImpData readImp(db::Database& db, int year, int month, int userId)
{
    ImpData data;
    const auto [from, past] = monthPeriod(year, month);
    db::Transaction tra(db, db::TransactionParams::snapshotReport());
    tra.start();
    const ListDoctor doctor = readListDoctor(db, tra, userId);
    data.practiceNumber = doctor.practiceNumber.trimmed();
    data.egn = doctor.egn.trimmed();
    // Only the first two characters of the code are used, so "0153" gives "01".
    data.speciality = doctor.specialityCode.trimmed().left(2);
    data.uin = doctor.uin.trimmed();
    db::Query q(db, tra);
    for (int s = 0; s < 3; ++s) {
        q.setSql(QStringLiteral("SELECT p.EGN, a.AMBULATLIST_NUM, a.OBSERV_DATA, a.AMB_OBS_SUB"
                                " FROM AMBULATLIST a JOIN PATIENT p ON p.PATIENT_ID = a.PATIENT_ID WHERE ") +
                 QLatin1String(kSections[s]) +
                 QStringLiteral(" AND a.OBSERV_DATA >= ? AND a.OBSERV_DATA < ?"
                                " AND (a.PAY_OBSERV IS NULL OR a.PAY_OBSERV = ?)"
                                " ORDER BY a.AMBULATLIST_NUM, a.AMBULLIST_ID"));
        // The 0 belongs to PAY_OBSERV. Rows where that column is null are let in by their own
        // test, as a plain comparison would drop them.
        q.setParams({from, past, 0});
        q.open();
        while (!q.eof()) {
            const QVariantList& v = q.row();
            ImpRow r;
            r.egn = present(v.at(0));
            if (!v.at(1).isNull()) r.sheetNumber = QString::number(v.at(1).toLongLong());
            if (!v.at(2).isNull()) r.date = v.at(2).toDate().toString(QStringLiteral("dd.MM.yyyy"));
            // 1 for exactly "първичен" after trimming, 2 for any other text; null leaves kind
            // unset and its cell unwritten.
            if (!v.at(3).isNull()) r.kind = present(v.at(3)) == QStringLiteral("първичен") ? 1 : 2;
            data.sections[size_t(s)].push_back(std::move(r));
            q.next();
        }
        q.close();
    }
    tra.rollback();
    return data;
}

// The workbook needs at least three sheets, in the order of the sections. Progress runs across all
// of them: with 4, 0 and 2 rows the first row of the third sheet reports 5 of 6.
void fillImp(office::WorkbookWriter& book, const ImpData& data, const ListProgress& progress)
{
    office::CellStyle number;
    number.numberFormat = QStringLiteral("0");
    const int total = int(data.sections[0].size() + data.sections[1].size() + data.sections[2].size());
    int done = 0;
    for (int s = 0; s < 3; ++s) {
        office::Worksheet& sheet = book.sheet(s);
        if (!data.practiceNumber.isEmpty()) sheet.setText(QStringLiteral("A3"), data.practiceNumber);
        if (!data.egn.isEmpty()) sheet.setText(QStringLiteral("B3"), data.egn);
        if (!data.speciality.isEmpty()) sheet.setText(QStringLiteral("C3"), data.speciality);
        const std::vector<ImpRow>& rows = data.sections[size_t(s)];
        // Three rows take rows 6 to 8, and the border below ends at 6 + 3 - 1 = 8.
        int row = kFirstRow;
        for (const ImpRow& r : rows) {
            if (!r.egn.isEmpty()) sheet.setText(row, 0, r.egn);
            if (!r.sheetNumber.isEmpty()) sheet.setText(row, 1, r.sheetNumber);
            if (!r.date.isEmpty()) sheet.setText(row, 2, r.date);
            // The third sheet has no column for the kind, which is also why its border stops one
            // column earlier.
            if (s < 2 && r.kind) sheet.setNumber(row, 3, *r.kind, number);
            ++row;
            if (progress) progress(++done, total);
        }
        // Only a section with rows is bordered; an empty one keeps the template's lines as they are.
        if (!rows.empty())
            sheet.styleRange(office::CellRange{1, 0, kFirstRow + int(rows.size()) - 1, s < 2 ? 3 : 2},
                             office::CellStyle::bordered());
        if (s >= 1) book.sheet(0).clear(QStringLiteral("D1"));
    }
}

// A missing template returns false with error left empty, and the window then stays silent.
// Clearing error first keeps an old text from being taken for a new failure.
bool exportImp(db::Database& db, int year, int month, int userId, QString* path, QString* error,
               const ListProgress& progress)
{
    if (error) error->clear();
    const QString templatePath = office::workbookTemplatePath(impTemplateName());
    if (!QFileInfo::exists(templatePath)) return false;
    office::WorkbookWriter book;
    QString copyPath;
    try {
        // The template goes in first, so that the data is written on top of it.
        if (!office::applyWorkbookTemplate(book, templatePath, error)) return false;
        const ImpData data = readImp(db, year, month, userId);
        fillImp(book, data, progress);
        copyPath = Folders::join(Folders::userDataDir(), impCopyName(data));
    } catch (const db::DbError& e) {
        if (error) *error = QStringLiteral("Прегледите не можаха да бъдат прочетени: %1").arg(e.message());
        return false;
    } catch (const std::exception& e) {
        if (error) *error = QStringLiteral("Справката не беше завършена: %1").arg(QString::fromUtf8(e.what()));
        return false;
    }
    return saveFundCopy(book, copyPath, path, error);
}

TSprIMP::TSprIMP(db::Database& db, std::function<int()> userId, std::function<int()> year,
                 std::function<bool()> excelRun, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint),
      db_(db),
      userId_(std::move(userId)),
      year_(std::move(year)),
      excelRun_(std::move(excelRun))
{
    // Closing deletes the window, and lastPath_ goes with it; create it with new.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Опис ИМП"));
    ComboBox1 = fundreports::monthBox(this);
    BitBtn1 = ui::button(this, "BitBtn1", QStringLiteral("Справка"));
    BitBtn2 = ui::button(this, "BitBtn2", QStringLiteral("Изход"));
    auto* column = new QVBoxLayout(this);
    column->addWidget(new QLabel(QStringLiteral("Месец"), this));
    column->addWidget(ComboBox1);
    column->addWidget(BitBtn1);
    column->addWidget(BitBtn2);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, &QWidget::close);
}

// Does nothing while excelRun_ returns true. Without a year callback the current year is used, and
// without a user callback the user is 0.
void TSprIMP::BitBtn1Click()
{
    if (excelRun_ && excelRun_()) return;
    // No month, or a typed text that names none: nothing to do.
    const int month = fundreports::chosenMonth(ComboBox1);
    if (month < 1) return;
    QString path, error;
    if (!exportImp(db_, year_ ? year_() : QDate::currentDate().year(), month, userId_ ? userId_() : 0, &path,
                   &error)) {
        if (!error.isEmpty()) ui::showMessage(QStringLiteral("Внимание"), error);
        return;
    }
    // Reached only after a successful save, so a failed run keeps the path of the last good copy.
    lastPath_ = path;
    office::WorkbookWriter::openInDesktop(path);
}

}  // namespace quorvel::reports
