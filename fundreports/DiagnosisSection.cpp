/*
 * Writes the diagnoses of one sheet into the report file and records what is wrong with them on
 * the way. The write method takes the keys from the sheet, resolves them through IcdLookup, and
 * sends the rows through writeCode and, for the main and linked codes, checkLength; the main code
 * also gets the age test. A finding does not stop the output, so the elements are written even
 * when a code is refused or missing. The file, the findings and the lookup are held by reference
 * and must outlive the section.
 */
#include "fundreports/DiagnosisSection.h"

#include <QDate>

#include "fundreports/MsgBoard.h"
#include "fundreports/ReportFile.h"
#include "fundreports/ReportText.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/text/Age.h"

namespace quorvel::fundreports {

namespace {

bool isNull(const QVariant& v) { return !v.isValid() || v.isNull(); }
QString str(const QVariant& v) { return isNull(v) ? QString() : v.toString(); }
QVariant col(const SheetField& sheet, const char* name) { return sheet(QString::fromLatin1(name)); }

// Accepts the Cyrillic letter in either case. A null flag is refused, and so is the empty row of
// an unknown key.
bool allowed(const IcdRow& row)
{
    const QString a = str(row.active);
    return a == QStringLiteral("Д") || a == QStringLiteral("д");
}

// Cut to the first keep characters; the cut is made on the stored text, before the file escapes it.
QString cut(const QVariant& v, int keep) { return keep > 0 ? str(v).left(keep) : str(v); }

}  // namespace

IcdLookup::IcdLookup(db::Database& db, db::Transaction& tra) : query_(std::make_unique<db::Query>(db, tra))
{
    query_->setSql(QStringLiteral("SELECT MKB_CODE, DESEAS_NAME, ACTIVE_MKB FROM MKB_CODE WHERE MKB_ID = ?"));
}

// Defined here because the header only declares db::Query, and unique_ptr needs the full type to
// delete it.
IcdLookup::~IcdLookup() = default;

// A null or non-numeric key gives an empty row without a query. A key that has no row is stored as
// an empty row too, so it is asked for only once.
IcdRow IcdLookup::find(const QVariant& key)
{
    if (isNull(key)) return {};
    bool ok = false;
    const qint64 id = key.toLongLong(&ok);
    if (!ok) return {};
    const auto known = rows_.constFind(id);
    if (known != rows_.constEnd()) return *known;
    IcdRow row;
    query_->setParams({id});
    query_->open();
    if (!query_->eof()) row = {query_->field(0), query_->field(1), query_->field(2)};
    query_->close();
    rows_.insert(id, row);
    return row;
}

// Warns only if the age is outside the limits for the whole month. For June 2012 and "Z00.0", a
// patient born on 2 July 1994 has 17 full years on 1 July and is reported, one born on 1 July has
// 18 and passes. For "Z00.1", a birth on 31 May 2010 makes 2 years on 31 May and is reported, one
// on 1 June does not.
QString routineAgeWarning(const QString& code, const QDate& born, const ReportMonth& month)
{
    struct Test {
        const char* code;
        int youngerThan;  // too young when that birthday comes after the first day of the next month (0: no test)
        int olderThan;    // too old when that birthday came before the first day of the month (0: no test)
        const char* warning;
    };
    static const Test tests[] = {
        {"Z00.0", 18, 0, "Възраст под 18 г., а МКБ код Z00.0 за пациент с ЕГН: "},
        {"Z00.1", 0, 2, "Възраст над 2 г., а МКБ код Z00.1 за пациент с ЕГН: "},
        {"Z00.2", 2, 7, "Възраст извън интервала 2-7 г., а МКБ код Z00.2 за пациент с ЕГН: "},
        {"Z00.3", 7, 18, "Възраст извън интервала 7-18 г., а МКБ код Z00.3 за пациент с ЕГН: "},
    };
    if (!born.isValid()) return {};
    for (const Test& t : tests) {
        if (code != QLatin1String(t.code)) continue;
        // The N-th birthday is reached on the day itself (29 February counts as 1 March in a common year), so
        // "the birthday is later than day D" is "fewer than N completed years on D".
        const auto yearsOn = [&born](const QDate& d) { return text::completedYears(born, d).value_or(0); };
        // When completedYears has no value the age counts as 0, which is below any lower limit and
        // under any upper one.
        if (t.youngerThan > 0 && yearsOn(month.next) < t.youngerThan) return QString::fromUtf8(t.warning);
        if (t.olderThan > 0 && yearsOn(month.first.addDays(-1)) >= t.olderThan) return QString::fromUtf8(t.warning);
        return {};
    }
    return {};
}

DiagnosisSection::DiagnosisSection(ReportFile& file, ReportFindings& findings, IcdLookup& icd, const ReportMonth& month)
    : file_(file), findings_(findings), icd_(icd), month_(month)
{
}

// The result says whether a code exists, not whether it is allowed: a refused code is still
// written and returns true.
bool DiagnosisSection::writeCode(const char* tag, const IcdRow& row, int keep, const QString& notAllowed, const QString& tail)
{
    if (!allowed(row)) findings_.critical(notAllowed + tail);
    file_.element(tag, cut(row.code, keep));
    return !isNull(row.code);
}

void DiagnosisSection::checkLength(const IcdRow& row, const QString& tail)
{
    const int length = LeadingTokenLength(row.code.toString());
    // Lengths of 3 and 7 themselves pass.
    if (length < 3 || length > 7)
        findings_.critical(QStringLiteral("МКБ-то на заболяването може да е с размер от 3 до 7 символа! ") + tail);
}

void DiagnosisSection::write(const SheetField& sheet)
{
    // Completes every message of this sheet, which is why the texts below break off before the
    // patient's number.
    const QString tail = patientEgnText(sheet) + QStringLiteral(" и амб. лист N: ") + sheetNumberText(sheet) + QStringLiteral("!");
    const auto critical = [&](const char* text) { findings_.critical(QString::fromUtf8(text) + tail); };

    file_.raw("<MainDiag>\r\n");
    const QVariant mainKey = col(sheet, "LEAD_MKB");
    if (isNull(mainKey)) {
        // Both elements stay empty; the doctor is told once for the sheet, not once for each.
        critical("Липсва МКБ на водещо заболяване за пациент с ЕГН: ");
        file_.element("imeMD", QString());
        file_.element("MKB", QString());
    } else {
        const IcdRow main = icd_.find(mainKey);
        file_.element("imeMD", cut(main.name, 99));
        if (isNull(main.name)) critical("Липсва наименование на заболяване за пациент с ЕГН: ");
        if (writeCode("MKB", main, 0, QStringLiteral("Използван е непозволен код за водещо заболяване за пациент с ЕГН: "), tail)) {
            checkLength(main, tail);
            const QVariant born = col(sheet, "BORN_DATE");
            if (!isNull(born)) {
                const QString warning = routineAgeWarning(main.code.toString(), born.toDate(), month_);
                if (!warning.isEmpty()) findings_.warning(warning + tail);
            }
        }
    }

    // Without a linked key neither element is written, unlike the main diagnosis, whose two
    // elements are there even when empty.
    const QVariant linkKey = col(sheet, "SEC_LEAD_MKB");
    if (!isNull(linkKey)) {
        const IcdRow link = icd_.find(linkKey);
        file_.element("imeLinkD", str(link.name));
        if (isNull(link.name)) critical("Липсва наименование на допълнителен код на заболяване за пациент с ЕГН: ");
        if (writeCode("MKBLinkD", link, 0,
                      QStringLiteral("Използван е непозволен код за уточняващ код на водещо заболяване за пациент с ЕГН: "), tail))
            checkLength(link, tail);
    }
    file_.raw("</MainDiag>\r\n");

    // An empty slot is skipped and does not end the loop, so a diagnosis in slot 3 is written even
    // if slot 2 is empty.
    for (const char* slot : {"ATTEND_MKB_1", "ATTEND_MKB_2", "ATTEND_MKB_3", "ATTEND_MKB_4"}) {
        const QVariant key = col(sheet, slot);
        if (isNull(key)) continue;
        const IcdRow row = icd_.find(key);
        file_.raw("<Diag>\r\n");
        file_.element("imeD", cut(row.name, 99));
        if (isNull(row.name)) critical("Липсва име на съпътстващо заболяване за пациент с ЕГН: ");
        // Accompanying codes are cut to 6 characters and get no length check; the main and linked
        // codes are written whole.
        if (!writeCode("MKB", row, 6, QStringLiteral("Използван е непозволен код за съпътстващо заболяване за пациент с ЕГН: "), tail))
            critical("Липсва МКБ на съпътстващо заболяване за пациент с ЕГН: ");
        file_.raw("</Diag>\r\n");
    }
}

}  // namespace quorvel::fundreports
