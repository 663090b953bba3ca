/*
 * Exports a doctor's examinations for a period into a copy of a two-sheet template. The first
 * sheet takes first examinations of patients whose fund code differs from the doctor's; the second
 * takes examinations of document type 3A, limited to such patients or not according to the scope.
 * exportOtherRegions sets the order: load the template, read everything into plain structs, fill
 * both sheets, then save under a name made from the doctor's data. The window at the end supplies
 * the dates, the doctor and the scope, and opens the saved copy.
 */
#include "reports/OtherRegions.h"

#include "platform/core/Folders.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/office/WorkbookTemplate.h"
#include "platform/office/WorkbookWriter.h"
#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"

#include <QDateEdit>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <exception>

namespace quorvel::reports {

namespace {

// The first data row on both sheets; writeHeader fills cells in rows 2 to 5 above it.
constexpr int kFirstRow = 9;
// Takes the place of a missing EGN or practice number in the copy's name, so the name always has
// two parts round the hyphen.
const QString kZeros = QStringLiteral("0000000000");
const QString kPrimary = QStringLiteral("първичен");

// Null, invalid and blank-only values all become an empty string, which the writers below treat as
// missing.
QString present(const QVariant& v)
{
    return v.isValid() && !v.isNull() ? v.toString().trimmed() : QString();
}

// A value from the database that names the copy: only characters that keep it one plain file name.
QString namePart(const QString& value)
{
    if (value.isEmpty()) return kZeros;
    QString out = value;
    // Characters are replaced one for one, so 12/34.5 becomes 12_34_5. Letters of any alphabet
    // pass, Cyrillic included, since QChar tests by Unicode category.
    for (QChar& c : out)
        if (!c.isLetterOrNumber() && c != QLatin1Char('-')) c = QLatin1Char('_');
    return out;
}

// readRow and the two loops in readOtherRegions read these columns by position, so a change in
// their order must be made there too. The text ends inside the WHERE clause, ready for further AND
// conditions. BETWEEN includes both dates. The null test on PAY_OBSERV is needed because comparing
// null with <> is not true in SQL and would drop those rows.
const QString kRowColumns = QStringLiteral(
    "SELECT p.EGN, o.REG_PROFF_NUM, o.UNIC_PROFF_NUM, o.PROFF_EGN, a.NAPOPLDATA, a.OPL_NUM, a.OPLAMBLIST,"
    " a.OBSERV_DATA, a.AMBULATLIST_NUM, a.DISP_OBS, a.VSD_DEY"
    " FROM AMBULATLIST a JOIN PATIENT p ON p.PATIENT_ID = a.PATIENT_ID JOIN OPL o ON o.PROFF_ID = a.OPL_DOC_ID"
    " WHERE a.OBSERV_DATA BETWEEN ? AND ? AND (a.PAY_OBSERV IS NULL OR a.PAY_OBSERV <> ?)");
// A patient of another regional fund: the code set, not empty, not the doctor's.
const QString kOtherFund =
    QStringLiteral(" AND p.LOC_RZOK IS NOT NULL AND TRIM(p.LOC_RZOK) <> '' AND p.LOC_RZOK <> ?");

// Covers positions 0 to 8 and leaves kind to the caller, as the two lists derive it differently.
// The sheet numbers stay as variants so that writeNumber can decide between number and text.
OtherRegionsRow readRow(const QVariantList& v)
{
    OtherRegionsRow r;
    r.egn = present(v.at(0));
    r.referringPractice = present(v.at(1));
    r.referringUin = present(v.at(2));
    r.referringEgn = present(v.at(3));
    r.referralDate = v.at(4).toDate();
    r.referralNumber = present(v.at(5));
    r.referringSheet = v.at(6);
    r.date = v.at(7).toDate();
    r.sheetNumber = v.at(8);
    return r;
}

// Missing values are skipped, which leaves whatever the template has in those cells; the name in
// B5 is written even when empty.
void writeHeader(office::Worksheet& sheet, const OtherRegionsDoctor& d, const QDate& from, bool second)
{
    sheet.setText(QStringLiteral("I2"), from.toString(QStringLiteral("dd.MM.yyyy")));
    if (!d.egn.isEmpty()) sheet.setText(QStringLiteral("B4"), d.egn);
    QString name = d.firstName;
    if (!d.familyName.isEmpty()) name += QStringLiteral("  ") + d.familyName;
    sheet.setText(QStringLiteral("B5"), name);
    // The second sheet gets just the first two characters of the speciality code: 1234 is written
    // as 12.
    if (!d.specialityCode.isEmpty())
        sheet.setText(QStringLiteral("J4"), second ? d.specialityCode.left(2) : d.specialityCode);
    if (!d.uin.isEmpty()) sheet.setText(QStringLiteral("G5"), d.uin);
    if (!d.practiceNumber.isEmpty()) sheet.setText(QStringLiteral("G4"), d.practiceNumber);
    if (!d.contract.isEmpty()) sheet.setText(QStringLiteral("J5"), d.contract);
}

// Writes 125 as a number with no decimals, but a value such as 12A, which does not convert, as
// text. Null leaves the cell untouched.
void writeNumber(office::Worksheet& sheet, int row, int column, const QVariant& v)
{
    static const office::CellStyle whole = [] {
        office::CellStyle s;
        s.numberFormat = QStringLiteral("0");
        return s;
    }();
    if (v.isNull() || !v.isValid()) return;
    bool ok = false;
    const double n = v.toDouble(&ok);
    if (ok)
        sheet.setNumber(row, column, n, whole);
    else
        sheet.setText(row, column, v.toString());
}

// The counter behind done is shared by both sheets, so progress runs on across them: with 3 and 2
// rows the first call ends at 3 of 5 and the second goes on from 4 of 5.
void writeRows(office::Worksheet& sheet, const std::vector<OtherRegionsRow>& rows, int* done, int total,
               const ListProgress& progress)
{
    office::CellStyle dateStyle;
    dateStyle.numberFormat = QStringLiteral("dd.mm.yyyy");
    int row = kFirstRow;
    for (const OtherRegionsRow& r : rows) {
        const auto text = [&](int column, const QString& value) {
            if (!value.isEmpty()) sheet.setText(row, column, value);
        };
        text(0, r.egn);
        text(1, r.referringPractice);
        text(2, r.referringUin);
        text(3, r.referringEgn);
        if (r.referralDate.isValid()) sheet.setDate(row, 4, r.referralDate, dateStyle);
        text(5, r.referralNumber);
        writeNumber(sheet, row, 6, r.referringSheet);
        if (r.date.isValid()) sheet.setDate(row, 7, r.date, dateStyle);
        writeNumber(sheet, row, 8, r.sheetNumber);
        text(9, r.kind);
        ++row;
        // Reported after the row is written; the counter moves only when there is a callback to
        // receive it.
        if (progress) progress(++*done, total);
    }
}

}  // namespace

QString otherRegionsTemplateName() { return QStringLiteral("0000000000-0000000000"); }

QString otherRegionsCopyName(const OtherRegionsDoctor& d)
{
    return namePart(d.egn) + QLatin1Char('-') + namePart(d.practiceNumber) + QStringLiteral(".xlsx");
}

// Reads the doctor first, because the fund code and the speciality shape the two lists that
// follow. All three queries run in one transaction, which ends with a rollback as nothing is
// written.
OtherRegions readOtherRegions(db::Database& db, int doctorId, const QDate& from, const QDate& to,
                              HighlySpecialisedScope scope)
{
    OtherRegions data;
    db::Transaction tra(db, db::TransactionParams::snapshotReport());
    tra.start();
    db::Query q(db, tra);
    q.setSql(QStringLiteral("SELECT d.PROFF_EGN, d.REG_PROFF_NUM, d.FIRST_NAME, d.FAMILI_NAME, c.DOCT_CODE,"
                            " d.UNIC_DOC_ID, d.RZOC_CONTRACT, d.LOC_RZOK FROM DOCTORS d"
                            " LEFT JOIN CODEDOCTORS c ON c.DOCT_ID = d.SIMP_ID WHERE d.PROFF_ID = ?"));
    q.setParams({doctorId});
    q.open();
    OtherRegionsDoctor& d = data.doctor;
    if (!q.eof()) {
        const QVariantList& v = q.row();
        d.found = true;
        d.egn = present(v.at(0));
        d.practiceNumber = present(v.at(1));
        d.firstName = present(v.at(2));
        d.familyName = present(v.at(3));
        d.specialityCode = present(v.at(4));
        d.uin = present(v.at(5));
        d.contract = present(v.at(6));
        d.fundCode = v.at(7);
    }
    q.close();
    // Without a fund code the comparison in kOtherFund would match no row, so the function stops
    // with both lists empty. exportOtherRegions makes the same test to report this as an error.
    if (d.fundCode.isNull() || !d.fundCode.isValid()) {
        tra.rollback();
        return data;
    }
    // Tests the first two characters only, so a longer code that begins with 01 also qualifies.
    const bool specialistOfGeneralMedicine = d.specialityCode.left(2) == QLatin1String("01");

    q.setSql(kRowColumns + kOtherFund +
             QStringLiteral(" AND (a.AMB_OBS_SUB = ? OR a.DOM_OBS_SUB = ?) AND (a.DOC_TYPE = ? OR a.VSD_YN IS NULL)"
                            " ORDER BY p.EGN, a.OBSERV_DATA, a.AMBULLIST_ID"));
    // Seven values for seven question marks: three for kRowColumns, one for kOtherFund, then the
    // two examination kinds and the document type.
    q.setParams({from, to, 1, d.fundCode, kPrimary, kPrimary, QStringLiteral("3")});
    q.open();
    while (!q.eof()) {
        OtherRegionsRow r = readRow(q.row());
        // A dispensary examination counts "3" for the fund only when it is marked as one.
        const QVariant disp = q.row().at(9);
        // Both conditions are needed for 3. A null DISP_OBS gives 1, and so does DISP_OBS = 1 when
        // the speciality does not begin with 01.
        r.kind = specialistOfGeneralMedicine && !disp.isNull() && disp.toInt() == 1 ? QStringLiteral("3")
                                                                                     : QStringLiteral("1");
        data.primary.push_back(std::move(r));
        q.next();
    }
    q.close();

    // The values grow in step with the SQL text: the fund code is added only together with
    // kOtherFund, and the document type always comes last. That makes five values for OtherRegions
    // and four for All.
    QVariantList params{from, to, 1};
    QString sql = kRowColumns;
    if (scope == HighlySpecialisedScope::OtherRegions) {
        sql += kOtherFund;
        params << d.fundCode;
    }
    sql += QStringLiteral(" AND a.DOC_TYPE = ? ORDER BY p.EGN, a.OBSERV_DATA, a.AMBULLIST_ID");
    params << QStringLiteral("3A");
    q.setSql(sql);
    q.setParams(params);
    q.open();
    while (!q.eof()) {
        OtherRegionsRow r = readRow(q.row());
        // Here the kind comes straight from VSD_DEY, the last selected column.
        r.kind = present(q.row().at(10));
        data.highlySpecialised.push_back(std::move(r));
        q.next();
    }
    q.close();
    tra.rollback();
    return data;
}

// The template must already be applied to the book, since both of its sheets are written to. The
// total covers both lists, so progress can be shown as one run.
void fillOtherRegions(office::WorkbookWriter& book, const OtherRegions& data, const QDate& from,
                      const ListProgress& progress)
{
    office::Worksheet& first = book.sheet(0);
    office::Worksheet& second = book.sheet(1);
    writeHeader(first, data.doctor, from, false);
    writeHeader(second, data.doctor, from, true);
    const int total = int(data.primary.size() + data.highlySpecialised.size());
    int done = 0;
    writeRows(first, data.primary, &done, total, progress);
    writeRows(second, data.highlySpecialised, &done, total, progress);
}

// Returns false with a text in error, if given, when the template is absent, the fund code is
// missing or reading fails. The template is checked before the database is touched.
bool exportOtherRegions(db::Database& db, int doctorId, const QDate& from, const QDate& to,
                        HighlySpecialisedScope scope, QString* path, QString* error, const ListProgress& progress)
{
    const QString templatePath = office::workbookTemplatePath(otherRegionsTemplateName());
    if (!QFileInfo::exists(templatePath)) {
        if (error)
            *error = QStringLiteral("Файла 0000000000-0000000000.xls липсва! Справката не може да бъде извършена!");
        return false;
    }
    office::WorkbookWriter book;
    QString copyPath;
    try {
        if (!office::applyWorkbookTemplate(book, templatePath, error)) return false;
        const OtherRegions data = readOtherRegions(db, doctorId, from, to, scope);
        if (data.doctor.fundCode.isNull() || !data.doctor.fundCode.isValid()) {
            if (error)
                *error = QStringLiteral(
                    "Липсва регистрационния номер на практиката Ви! Справката не може да бъде извършена!");
            return false;
        }
        fillOtherRegions(book, data, from, progress);
        // The name needs the doctor's data, so it is made inside the try block and kept in
        // copyPath for the save after it.
        copyPath = Folders::join(Folders::userDataDir(), otherRegionsCopyName(data.doctor));
    } catch (const db::DbError& e) {
        if (error) *error = QStringLiteral("Прегледите не можаха да бъдат прочетени: %1").arg(e.message());
        return false;
    } catch (const std::exception& e) {
        if (error) *error = QStringLiteral("Справката не беше завършена: %1").arg(QString::fromUtf8(e.what()));
        return false;
    }
    return saveFundCopy(book, copyPath, path, error);
}

// The doctor and the Excel check are functions asked at each export, so they give the state at
// that moment. The database is held by reference and must outlive the window.
TSprDiffOblPath::TSprDiffOblPath(db::Database& db, std::function<int()> doctorId, std::function<bool()> excelRun,
                                 QWidget* parent, std::function<QDate()> today)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint),
      db_(db),
      doctorId_(std::move(doctorId)),
      excelRun_(std::move(excelRun)),
      today_(std::move(today))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Прегледи на лица от други области"));
    DateTimePicker1 = ui::datePicker(this, "DateTimePicker1");
    DateTimePicker2 = ui::datePicker(this, "DateTimePicker2");
    BitBtn2 = ui::button(this, "BitBtn2", QStringLiteral("Справка + ВСД общо"));
    Button1 = ui::button(this, "Button1", QStringLiteral("Справка + ВСД - други области"));
    BitBtn1 = ui::button(this, "BitBtn1", QStringLiteral("Изход"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("От"), this), 0, 0);
    grid->addWidget(DateTimePicker1, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("До"), this), 1, 0);
    grid->addWidget(DateTimePicker2, 1, 1);
    grid->addWidget(BitBtn2, 2, 0, 1, 2);
    grid->addWidget(Button1, 3, 0, 1, 2);
    grid->addWidget(BitBtn1, 4, 0, 1, 2);

    // The two report buttons differ only in the scope, which affects the second sheet; the first
    // is limited to other funds in both cases.
    connect(BitBtn2, &QPushButton::clicked, this, [this] { fill(HighlySpecialisedScope::All); });
    connect(Button1, &QPushButton::clicked, this, [this] { fill(HighlySpecialisedScope::OtherRegions); });
    connect(BitBtn1, &QPushButton::clicked, this, &QWidget::close);
}

// Sets both dates to today whenever the window is shown, replacing an earlier choice. The today
// function, when given, stands in for the system date.
void TSprDiffOblPath::showEvent(QShowEvent* event)
{
    const QDate today = today_ ? today_() : QDate::currentDate();
    DateTimePicker1->setDate(today);
    DateTimePicker2->setDate(today);
    QWidget::showEvent(event);
}

void TSprDiffOblPath::fill(HighlySpecialisedScope scope)
{
    // Does nothing while the supplied check reports true; with no check supplied the export goes
    // ahead.
    if (excelRun_ && excelRun_()) return;
    QString path, error;
    // The end date goes in as picked, because the query includes it. Without a doctor function the
    // id is 0.
    if (!exportOtherRegions(db_, doctorId_ ? doctorId_() : 0, DateTimePicker1->date(), DateTimePicker2->date(), scope,
                            &path, &error)) {
        ui::showMessage(QStringLiteral("Внимание"), error);
        return;
    }
    // Set only after a successful export, so a failed one leaves the previous path in place.
    lastPath_ = path;
    office::WorkbookWriter::openInDesktop(path);
}

}  // namespace quorvel::reports
