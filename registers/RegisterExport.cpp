/*
 * Common ground for the register workbook exports: reading the doctor for the heading, turning
 * database values into cell text, running queries over long key lists, and the frame that carries
 * one export from start to saved file. In RegisterExportFrame, start() opens the run,
 * prepareOutput() settles the file name, loadTemplate() or book() provides the workbook, save()
 * writes it and finish() closes the run. Steps that can fail return false and leave the reason in
 * error_. save() needs both a workbook and an output path, so the two preparing steps come before
 * it.
 */
#include "registers/RegisterExport.h"

#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QSet>
#include <QWidget>

#include <cmath>

#include "platform/core/Folders.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/office/ActiveExports.h"
#include "platform/office/WorkbookTemplate.h"
#include "platform/office/WorkbookWriter.h"
#include "shell/BordMessage.h"

namespace quorvel {

namespace {

// The column order is fixed by the field numbers in ExportDoctor::read. The LEFT JOIN keeps a
// doctor without a speciality row, whose first two columns are then null. If several doctors share
// the user, the first by PROFF_ID is taken.
const QString kDoctor = QStringLiteral(
    "SELECT FIRST 1 C.DOCT_CODE, C.DOCTSPEC_NAME, D.FIRST_NAME, D.SECOND_NAME, D.FAMILI_NAME, D.REG_PROFF_NUM, "
    "D.UNIC_DOC_ID, D.ZAM_DOC_UIN FROM DOCTORS D LEFT JOIN CODEDOCTORS C ON C.DOCT_ID = D.SIMP_ID "
    "WHERE D.USER_ID = ? ORDER BY D.PROFF_ID");

// Text of blanks alone becomes empty and so counts as missing in isMissing, which does not trim by
// itself. Values of other types pass unchanged.
QVariant trimmed(const QVariant& v)
{
    if (v.typeId() == QMetaType::QString) return v.toString().trimmed();
    return v;
}

}  // namespace

// With no doctor for the user, found stays false and the fields stay empty; prepareOutput then
// refuses the export.
ExportDoctor ExportDoctor::read(db::Transaction& tra, int userId)
{
    ExportDoctor d;
    db::Query q(tra.database(), tra);
    q.setSql(kDoctor);
    q.setParams({userId});
    q.open();
    if (!q.eof()) {
        d.found = true;
        d.doctCode = trimmed(q.field(0));
        d.doctSpecName = trimmed(q.field(1));
        d.firstName = trimmed(q.field(2));
        d.secondName = trimmed(q.field(3));
        d.familiName = trimmed(q.field(4));
        d.regProffNum = trimmed(q.field(5));
        d.unicDocId = trimmed(q.field(6));
        d.zamDocUin = trimmed(q.field(7));
    }
    q.close();
    return d;
}

// The first two characters of the doctor's code, so "0123" gives "01"; a missing code gives an
// empty string.
QString ExportDoctor::specialityPrefix() const
{
    return isMissing(doctCode) ? QString() : doctCode.toString().left(2);
}

// All three names must be present. If one is missing the result is an invalid value, which putCell
// skips, so a partial name is not written.
QVariant ExportDoctor::fullName() const
{
    if (isMissing(firstName) || isMissing(secondName) || isMissing(familiName)) return {};
    return firstName.toString() + QLatin1Char(' ') + secondName.toString() + QLatin1Char(' ') + familiName.toString();
}

// A missing value leaves its cell untouched, so whatever the template holds there remains.
void ExportDoctor::writeHeading(office::Worksheet& sheet, int row) const
{
    putCell(sheet, row, 0, regProffNum);
    putCell(sheet, row, 1, unicDocId);
    putCell(sheet, row, 2, fullName());
    if (!isMissing(doctCode)) putCell(sheet, row, 3, specialityPrefix());
    putCell(sheet, row, 4, doctSpecName);
    putCell(sheet, row, 5, zamDocUin);
}

// Keeps letters and digits of any alphabet and drops the rest, so "22-01/5" becomes "22015". This
// keeps separators and path characters out of file names.
QString cleanNamePart(const QVariant& value)
{
    QString out;
    for (const QChar c : exportText(value))
        if (c.isLetterOrNumber()) out += c;
    return out;
}

// Zero and text made of blanks are not missing; only invalid, null and empty text values are.
bool isMissing(const QVariant& value)
{
    if (!value.isValid() || value.isNull()) return true;
    return value.typeId() == QMetaType::QString && value.toString().isEmpty();
}

QString exportText(const QVariant& value)
{
    if (!value.isValid() || value.isNull()) return {};
    switch (value.typeId()) {
    case QMetaType::QDate: return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QDateTime: return value.toDateTime().date().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // Whole numbers are written without a fraction or exponent: 12.0 gives "12", while 2.5
        // falls through and gives "2.5". The finite and 1e15 checks keep the cast within the range
        // of qlonglong; 1e15 itself comes out as "1e+15".
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) return QString::number(qlonglong(d));
        return QString::number(d, 'g', 15);
    }
    default: return value.toString();
    }
}

// Numbers and dates also go in as text, in the form exportText gives them, not as typed cells.
void putCell(office::Worksheet& sheet, const QString& address, const QVariant& value)
{
    if (isMissing(value)) return;
    sheet.setText(address, exportText(value));
}

void putCell(office::Worksheet& sheet, int row, int column, const QVariant& value)
{
    if (isMissing(value)) return;
    sheet.setText(row, column, exportText(value));
}

namespace {

// Hands fn the distinct keys in slices; keyOf gives a key's bound value, or an invalid QVariant to drop it.
void forSlices(const QVariantList& keys, const std::function<QVariant(const QVariant&)>& keyOf,
               const std::function<void(const QString&, const QVariantList&)>& fn, int sliceSize)
{
    // Shared by all slices, so a key repeated far down the list is still handed over once.
    QSet<QString> seen;
    QVariantList slice;
    auto flush = [&] {
        if (slice.isEmpty()) return;
        QString markers;
        // One marker per key: three keys give "?,?,?". The count must match the slice, which the
        // caller binds as the parameters.
        for (int i = 0; i < slice.size(); ++i) markers += i ? QStringLiteral(",?") : QStringLiteral("?");
        fn(markers, slice);
        slice.clear();
    };
    for (const QVariant& k : keys) {
        if (isMissing(k)) continue;
        const QVariant key = keyOf(k);
        if (!key.isValid()) continue;
        // Compared after keyOf has normalised the key, so in forKeySlices the number 7 and the
        // text "7" are the same key.
        const QString seenAs = key.toString();
        if (seen.contains(seenAs)) continue;
        seen.insert(seenAs);
        slice << key;
        // With a slice size of 2, the keys 5, 5, 7, 9 give one call for 5 and 7 and a last one for
        // 9.
        if (slice.size() >= sliceSize) flush();
    }
    // Sends the incomplete last slice. With no usable keys fn is not called, so no query with an
    // empty IN list is built.
    flush();
}

}  // namespace

// For integer keys: a key that does not convert to a whole number is dropped silently.
void forKeySlices(const QVariantList& keys, const std::function<void(const QString&, const QVariantList&)>& fn,
                  int sliceSize)
{
    forSlices(keys, [](const QVariant& k) {
        bool ok = false;
        const qlonglong id = k.toLongLong(&ok);
        return ok ? QVariant(id) : QVariant();
    }, fn, sliceSize);
}

// For text keys, bound exactly as they read; nothing is trimmed, so "A" and "A " are two keys.
void forKeyTexts(const QVariantList& keys, const std::function<void(const QString&, const QVariantList&)>& fn,
                 int sliceSize)
{
    forSlices(keys, [](const QVariant& k) { return QVariant(k.toString()); }, fn, sliceSize);
}

// Joins the first two characters of the group code to the subcode: "0112" and "05" give "01.05".
// If either is blank there is no item.
QString TestCodeLists::item(const QString& observCode, const QString& subCode)
{
    const QString group = observCode.trimmed(), sub = subCode.trimmed();
    if (group.isEmpty() || sub.isEmpty()) return {};
    return group.left(2) + QLatin1Char('.') + sub;
}

void TestCodeLists::load(db::Transaction& tra, const QVariantList& referralIds)
{
    QString select = QStringLiteral("SELECT M.NAP_ID");
    QString joins;
    // Adds a column pair and a join for each of the six slots on a referral. LEFT JOIN is needed
    // because an unused slot would otherwise remove the whole referral from the result.
    for (int s = 1; s <= 6; ++s) {
        select += QStringLiteral(", M.OBS_SUB_CODE%1, C%1.OBSERV_CODE").arg(s);
        joins += QStringLiteral(" LEFT JOIN CODEOBSERVPACKET C%1 ON C%1.OBSERV_ID = M.OBSERV_ID%1").arg(s);
    }
    forKeySlices(referralIds, [&](const QString& markers, const QVariantList& slice) {
        db::Query q(tra.database(), tra);
        q.setSql(select + QStringLiteral(" FROM MEDNAPRAVL M") + joins + QStringLiteral(" WHERE M.NAP_ID IN (") + markers +
                 QLatin1Char(')'));
        q.setParams(slice);
        q.open();
        for (; !q.eof(); q.next()) {
            QStringList list;
            for (int s = 0; s < 6; ++s) {
                // Field 0 is the referral id, followed by subcode and group code for each slot:
                // slot 0 reads fields 1 and 2, slot 5 reads 11 and 12. item() takes the group code
                // first, hence the swapped order.
                const QString one = item(q.field(2 + 2 * s).toString(), q.field(1 + 2 * s).toString());
                if (!one.isEmpty()) list << one;
            }
            items_.insert(q.field(0).toInt(), list);
        }
        q.close();
    });
}

// Keeps the order of the ids given. Referrals with "01.05", "01.06" and with "02.11" give
// "01.05;01.06;02.11"; an id that was not loaded adds nothing.
QString TestCodeLists::list(const QVariantList& referralIdsInSlotOrder) const
{
    QStringList all;
    for (const QVariant& id : referralIdsInSlotOrder)
        if (!isMissing(id)) all << items_.value(id.toInt());
    return all.join(QLatin1Char(';'));
}

RegisterExportFrame::RegisterExportFrame(TBordMessage* board, QWidget* runningLabel, std::function<bool()> excelRun)
    : board_(board), label_(runningLabel), excelRun_(std::move(excelRun))
{
}

// Hides the notice also when an export returns early without reaching finish().
RegisterExportFrame::~RegisterExportFrame()
{
    if (label_) label_->hide();
}

bool RegisterExportFrame::start()
{
    begin();
    // Checked before this run takes its own token. On refusal no token is taken and the notice is
    // not shown, though the run's first line is already recorded.
    if (anotherExportRunning()) return false;
    takeToken();
    showRunning();
    return true;
}

void RegisterExportFrame::begin()
{
    lines_.clear();
    lines_ << kBoardStartLine;
    if (board_) board_->beginRun();
}

// A check handed to the constructor replaces the program-wide one.
bool RegisterExportFrame::anotherExportRunning()
{
    if (excelRun_) return excelRun_();
    return office::exportRunning(office::ExportKind::Workbook);
}

void RegisterExportFrame::takeToken()
{
    // Both start() and loadTemplate() come here; the test keeps a run to a single token.
    if (!token_) token_ = std::make_unique<office::ExportToken>(office::ExportKind::Workbook);
}

void RegisterExportFrame::showRunning()
{
    if (!label_) return;
    label_->show();
    // Painted at once, since the export may keep the event loop from running and the notice would
    // otherwise appear too late.
    label_->repaint();
}

// Lines are kept in lines_ even when there is no board to show them.
void RegisterExportFrame::add(const QString& line)
{
    lines_ << line;
    if (board_) board_->addLine(line);
}

void RegisterExportFrame::add(const QStringList& lines)
{
    if (lines.isEmpty()) return;
    lines_ << lines;
    if (board_) board_->addLines(lines);
}

bool RegisterExportFrame::prepareOutput(const ExportDoctor& doctor, const QString& prefix, bool withSpeciality)
{
    // Cleared first, so after a failed preparation save() refuses instead of writing to an earlier
    // path.
    outputPath_.clear();
    if (!doctor.found) {
        error_ = QStringLiteral("Няма лекар, свързан с потребителя на програмата. Експортът не е направен.");
        return false;
    }
    const QString reg = cleanNamePart(doctor.regProffNum), uin = cleanNamePart(doctor.unicDocId);
    const QString speciality = cleanNamePart(doctor.specialityPrefix());
    // Gathers all the gaps for one message. They are judged after cleaning, so a number made only
    // of punctuation counts as missing.
    QStringList missing;
    if (reg.isEmpty()) missing << QStringLiteral("регистрационен номер на практиката");
    if (uin.isEmpty()) missing << QStringLiteral("УИН на лекаря");
    if (withSpeciality && speciality.isEmpty()) missing << QStringLiteral("код на специалността");
    if (!missing.isEmpty()) {
        error_ = QStringLiteral("В данните на лекаря липсва %1. Попълнете ги и повторете експорта.")
                     .arg(missing.join(QStringLiteral(", ")));
        return false;
    }
    // With prefix "P_", practice "2201", doctor "0300" and speciality "01" the file is
    // "P_2201_0300_01.xlsx".
    QString name = prefix + reg + QLatin1Char('_') + uin;
    if (withSpeciality) name += QLatin1Char('_') + speciality;
    const QString dir = Folders::userDataDir();
    Folders::ensure(dir);
    outputPath_ = Folders::join(dir, name + QStringLiteral(".xlsx"));
    return true;
}

bool RegisterExportFrame::loadTemplate(const QString& name)
{
    takeToken();
    // Replaces any workbook made before, so references got earlier from book() or sheet() are no
    // longer valid.
    book_ = std::make_unique<office::WorkbookWriter>();
    QString why;
    if (!office::applyWorkbookTemplate(*book_, office::workbookTemplatePath(name), &why)) {
        // Drops the partly filled workbook, so that save() cannot write it.
        book_.reset();
        error_ = why;
        return false;
    }
    return true;
}

// Makes an empty workbook on first use, for exports that do without a template.
office::WorkbookWriter& RegisterExportFrame::book()
{
    if (!book_) book_ = std::make_unique<office::WorkbookWriter>();
    return *book_;
}

office::Worksheet& RegisterExportFrame::sheet(int index) { return book().sheet(index); }

bool RegisterExportFrame::save()
{
    if (!book_ || outputPath_.isEmpty()) {
        error_ = QStringLiteral("Работната книга не е подготвена.");
        return false;
    }
    QString why;
    if (!book_->save(outputPath_, &why)) {
        error_ = why;
        return false;
    }
    return true;
}

// The closing line is added here and not in the destructor, so a run abandoned early ends without
// it.
void RegisterExportFrame::finish()
{
    if (label_) label_->hide();
    finished_ = true;
    add(kBoardEndLine);
}

}  // namespace quorvel
