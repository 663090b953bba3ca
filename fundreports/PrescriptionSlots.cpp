/*
 * Collects the prescriptions linked to one sheet. It walks the sheet's slots, looks up the blank
 * behind each set link, then looks up each drug line that blank names. Both statements are set
 * once in the constructor and rerun with a new key each time, each result being closed before the
 * next open. A missing row is not an error: it leaves the default values in the result.
 */
#include "fundreports/PrescriptionSlots.h"

#include "examination/AmbSheet.h"
#include "fundreports/MonthReport.h"
#include "fundreports/ReportText.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"

namespace quorvel::fundreports {

namespace {
bool isNull(const QVariant& v) { return !v.isValid() || v.isNull(); }
}  // namespace

qint64 ReportDrugLine::quantity() const
{
    const QString packText = isNull(pack) ? QString() : pack.toString();
    // Three packages of a text that begins with 30 give 90. A null package count converts to 0 and
    // makes the whole quantity 0.
    return packNum.toLongLong() * qint64(LeadingNumber(packText));
}

PrescriptionReader::PrescriptionReader(db::Database& db, db::Transaction& tra)
    : blank_(std::make_unique<db::Query>(db, tra)), line_(std::make_unique<db::Query>(db, tra))
{
    blank_->setSql(QStringLiteral("SELECT MONTH_RECEPT, MED1_ID, MED2_ID, MED3_ID FROM RPFORM WHERE RPFORM_ID = ?"));
    line_->setSql(QStringLiteral("SELECT M.PACK, R.PACK_NUM, M.NZOK_COD, R.DAYS, K.MKB_CODE FROM RPMED R "
                                 "JOIN MEDLIST M ON M.MED_ID = R.MED_ID "
                                 "JOIN MKB_CODE K ON K.MKB_ID = R.MKB_ID "
                                 "WHERE R.RPMED_ID = ?"));
}

PrescriptionReader::~PrescriptionReader() = default;

ReportDrugLine PrescriptionReader::line(qint64 key)
{
    ReportDrugLine l;
    line_->setParams({key});
    line_->open();
    if (!line_->eof()) l = {line_->field(0), line_->field(1), line_->field(2), line_->field(3), line_->field(4)};
    line_->close();
    return l;
}

SheetPrescriptions PrescriptionReader::read(const SheetField& sheet)
{
    SheetPrescriptions out;
    int slot = 0;
    for (const AmbSheet::PrescriptionSlot& s : AmbSheet::kPrescriptionSlots) {
        ++slot;
        const QVariant link = sheet(QString::fromLatin1(s.link));
        if (isNull(link)) continue;
        ReportBlank blank;
        blank.slot = slot;
        blank.number = sheet(QString::fromLatin1(s.number));
        bool ok = false;
        const qint64 key = link.toLongLong(&ok);
        // A link that is set but is not a number still yields a blank, with found false and no
        // lines.
        if (ok) {
            blank_->setParams({key});
            blank_->open();
            QVariant lineKeys[3];
            if (!blank_->eof()) {
                blank.found = true;
                blank.threeMonth = markSet(blank_->field(0));
                for (int j = 0; j < 3; ++j) lineKeys[j] = blank_->field(j + 1);
            }
            blank_->close();
            // The keys were copied out of the row beforehand, so the line query starts after the
            // blank's result is closed.
            for (const QVariant& lineKey : lineKeys)
                if (!isNull(lineKey)) blank.lines.push_back(line(lineKey.toLongLong()));
        }
        out.blanks.push_back(std::move(blank));
    }
    return out;
}

}  // namespace quorvel::fundreports
