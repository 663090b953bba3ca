/*
 * Writes the referrals issued on one sheet into the monthly report and reports what they lack.
 * write() goes through the filled slots, specialist ones first; the speciality and number come
 * from the sheet itself, and ReferralLookup fetches the rest from the database by the slot's link.
 * A missing value, the hospital mark aside, leaves its element out and adds a critical finding,
 * while the enclosing element is still opened and closed. The findings share one ending, built
 * once per sheet, that names the patient and the sheet.
 */
#include "fundreports/IssuedReferrals.h"

#include "examination/AmbSheet.h"
#include "fundreports/MonthReport.h"
#include "fundreports/MsgBoard.h"
#include "fundreports/ReportFile.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"

namespace quorvel::fundreports {

namespace {

bool isNull(const QVariant& v) { return !v.isValid() || v.isNull(); }
QVariant col(const SheetField& sheet, const char* name) { return sheet(QString::fromLatin1(name)); }

QString sheetTail(const SheetField& sheet)
{
    return patientEgnText(sheet) + QStringLiteral(" и амб. лист N: ") + sheetNumberText(sheet) + QStringLiteral("!");
}

// Runs the prepared query for one key and closes it again, so the same query can serve the next
// slot. highSpec has to match the statement set on q, because only the highly specialised one
// selects fields 2 and 3. A key that does not convert to a whole number returns an all-null
// referral without opening the query.
IssuedReferral readReferral(db::Query& q, const QVariant& key, bool highSpec)
{
    IssuedReferral r;
    bool ok = false;
    const qint64 id = key.toLongLong(&ok);
    if (!ok) return r;
    q.setParams({id});
    q.open();
    if (!q.eof()) {
        r.type = q.field(0);
        r.mkbCode = q.field(1);
        if (highSpec) {
            r.activity = q.field(2);
            r.hospital = q.field(3);
        }
    }
    q.close();
    return r;
}

// The type as the fund reads it: its digits when the kind allows it, else empty (with the wrong-type line when a
// type was given).
template <size_t N>
QString allowedType(const QVariant& type, const int (&allowed)[N], bool* wrong)
{
    *wrong = false;
    // No type at all is not a wrong type: *wrong stays false, and the caller reports only that the
    // type is missing.
    if (isNull(type)) return {};
    // Text that is no number converts to 0, which is in neither list, so it is treated as a wrong
    // type.
    const qint64 t = type.toLongLong();
    // With kSpecialistTypes a stored 7 returns "7", while 5 returns empty with *wrong set. The
    // caller then adds two findings for the 5, wrong type and missing type, and writes no type
    // element.
    for (int a : allowed)
        if (t == a) return QString::number(t);
    *wrong = true;
    return {};
}

// The two lists are not interchangeable: 3 passes only for a specialist referral and 6 only for a
// highly specialised one.
constexpr int kSpecialistTypes[] = {1, 2, 3, 4, 7, 9, 10, 11, 12};
constexpr int kHighSpecTypes[] = {1, 2, 4, 6, 7, 13};

}  // namespace

ReferralLookup::ReferralLookup(db::Database& db, db::Transaction& tra)
    : specialist_(std::make_unique<db::Query>(db, tra)), highSpec_(std::make_unique<db::Query>(db, tra))
{
    // The inner join drops a referral whose MKB_ID has no match, so its type is lost with the
    // diagnosis and both are reported missing. readReferral() reads by position, so the column
    // order must stay as it is.
    specialist_->setSql(QStringLiteral("SELECT N.CONSULT_NO_DISP, K.MKB_CODE FROM NAP_TO_SIMP N "
                                       "JOIN MKB_CODE K ON K.MKB_ID = N.MKB_ID WHERE N.SIMP_NAP_ID = ?"));
    highSpec_->setSql(QStringLiteral("SELECT N.CONSULT_NO_DISP, K.MKB_CODE, N.OBS_VSDCODE, N.BOLNICHNA FROM NAP_TO_VSD N "
                                     "JOIN MKB_CODE K ON K.MKB_ID = N.MKB_ID WHERE N.VSD_NAP_ID = ?"));
}

ReferralLookup::~ReferralLookup() = default;

IssuedReferral ReferralLookup::specialist(const QVariant& key) { return readReferral(*specialist_, key, false); }
IssuedReferral ReferralLookup::highlySpecialised(const QVariant& key) { return readReferral(*highSpec_, key, true); }

// 123 becomes "000123"; 1234567 stays whole, since rightJustified() only pads and does not cut.
// The laboratory referrals use it too. Callers check for null first, as a null would come out as
// "000000".
QString referralNumber(const QVariant& number) { return QString::number(number.toLongLong()).rightJustified(6, QLatin1Char('0')); }

IssuedReferralSection::IssuedReferralSection(ReportFile& file, ReportFindings& findings, ReferralLookup& lookup)
    : file_(file), findings_(findings), lookup_(lookup)
{
}

void IssuedReferralSection::write(const SheetField& sheet)
{
    const QString tail = sheetTail(sheet);
    if (markSet(col(sheet, "CONSULT_SIMP"))) {
        bool any = false;
        for (int slot = 0; slot < 4; ++slot) {
            // The link alone decides whether a slot is filled. A link whose referral row is not
            // found still counts and gets its element, and the findings then name the values that
            // are missing.
            if (isNull(col(sheet, AmbSheet::kConsultationSlots[slot].link))) continue;
            any = true;
            writeSpecialist(sheet, slot, tail);
        }
        // The mark on the sheet promises a referral, so a marked sheet with no linked slot is
        // reported once. Without the mark the slots are not looked at.
        if (!any)
            findings_.critical(QStringLiteral("Липсва направление за СИМП, а е маркиран консулт със СИМП, за пациент с ЕГН: ") + tail);
    }
    if (markSet(col(sheet, "VSD_NAP"))) {
        bool any = false;
        for (int slot = 0; slot < 2; ++slot) {
            if (isNull(col(sheet, AmbSheet::kHighSpecSlots[slot].link))) continue;
            any = true;
            writeHighlySpecialised(sheet, slot, tail);
        }
        if (!any) findings_.critical(QStringLiteral("Липсва бланка за ВСД, за пациент с ЕГН: ") + tail);
    }
}

void IssuedReferralSection::writeDiagnosis(const char* tag, const QVariant& code, const char* kind, const QString& tail)
{
    const QString k = QString::fromUtf8(kind);
    if (isNull(code)) {
        findings_.critical(QStringLiteral("Липсва МКБ в направление за %1 за пациент с ЕГН: ").arg(k) + tail);
        return;
    }
    const qsizetype length = code.toString().size();
    // A code of 3 to 6 characters passes. One of 2 or of 7 is reported, but it is still written
    // below, so the file shows the value the finding is about.
    if (length > 6) findings_.critical(QStringLiteral("Невалидно МКБ (брой символи>6) в направление за %1 за пациент с ЕГН: ").arg(k) + tail);
    if (length < 3) findings_.critical(QStringLiteral("Невалидно МКБ (брой символи<3) в направление за %1 за пациент с ЕГН: ").arg(k) + tail);
    file_.element(tag, code.toString());
}

void IssuedReferralSection::writeSpecialist(const SheetField& sheet, int slot, const QString& tail)
{
    const AmbSheet::ReferralSlot& s = AmbSheet::kConsultationSlots[slot];
    const auto critical = [&](const char* text) { findings_.critical(QString::fromUtf8(text) + tail); };
    file_.raw("<SIMPConsult>");
    const QVariant speciality = col(sheet, s.speciality);
    if (isNull(speciality))
        critical("Липсва код на СИМП в направление за СИМП, за пациент с ЕГН: ");
    else
        file_.element("kodSp", speciality.toString());
    // A missing row comes back as nulls, not as an error, so the checks below need no separate
    // case for it.
    const IssuedReferral referral = lookup_.specialist(col(sheet, s.link));
    bool wrong = false;
    const QString type = allowedType(referral.type, kSpecialistTypes, &wrong);
    if (wrong) critical("Грешен тип на направление за СИМП, за пациент с ЕГН: ");
    if (type.isEmpty())
        critical("Липсва за какво е изпратен пациента в направление за СИМП, за пациент с ЕГН: ");
    else
        file_.element("SpFor", type);
    const QVariant number = col(sheet, s.number);
    if (isNull(number))
        critical("Липсва номер на направление за СИМП, за пациент с ЕГН: ");
    else
        file_.element("NoN", referralNumber(number));
    writeDiagnosis("SIMPMKB", referral.mkbCode, "СИМП", tail);
    file_.raw("</SIMPConsult>");
}

void IssuedReferralSection::writeHighlySpecialised(const SheetField& sheet, int slot, const QString& tail)
{
    const AmbSheet::ReferralSlot& s = AmbSheet::kHighSpecSlots[slot];
    const auto critical = [&](const char* text) { findings_.critical(QString::fromUtf8(text) + tail); };
    file_.raw("<VSDSIMPConsult>");
    const QVariant speciality = col(sheet, s.speciality);
    if (isNull(speciality))
        critical("Липсва код на СИМП в направление за ВСД, за пациент с ЕГН: ");
    else
        file_.element("kodSpVSD", speciality.toString());
    const IssuedReferral referral = lookup_.highlySpecialised(col(sheet, s.link));
    bool wrong = false;
    const QString type = allowedType(referral.type, kHighSpecTypes, &wrong);
    if (wrong) critical("Грешен тип на направление за ВСД, за пациент с ЕГН: ");
    if (type.isEmpty())
        critical("Липсва за какво е изпратен пациента в направление за ВСД, за пациент с ЕГН: ");
    else
        file_.element("VSDFor", type);
    const QVariant number = col(sheet, s.number);
    if (isNull(number))
        critical(slot == 0 ? "Липсва номер на първо направление за ВСД, за пациент с ЕГН: "
                           : "Липсва номер на второ направление за ВСД, за пациент с ЕГН: ");
    else
        file_.element("NoNVSD", referralNumber(number));
    if (isNull(referral.activity))
        critical("Липсва код на изследване в направление за ВСД, за пациент с ЕГН: ");
    else
        file_.element("kodVSD", referral.activity.toString());
    // This element is written for every slot: a mark that is not set gives "0" and no finding,
    // unlike the other values.
    file_.element("HospVSD", markSet(referral.hospital) ? QStringLiteral("1") : QStringLiteral("0"));
    writeDiagnosis("VSDMKB", referral.mkbCode, "ВСД", tail);
    file_.raw("</VSDSIMPConsult>");
}

}  // namespace quorvel::fundreports
