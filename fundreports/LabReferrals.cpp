/*
 * Writes the test referrals of one sheet into the monthly report, with a critical finding for each
 * value that is missing or not accepted. write() does nothing unless the sheet is marked for
 * tests; it then takes each linked slot, reads the referral through LabReferralLookup, and turns
 * each ordered test's group key into a code with a second lookup. Group codes are kept in memory,
 * as the same groups can recur from sheet to sheet.
 */
#include "fundreports/LabReferrals.h"

#include "examination/AmbSheet.h"
#include "fundreports/IssuedReferrals.h"
#include "fundreports/MonthReport.h"
#include "fundreports/MsgBoard.h"
#include "fundreports/ReportFile.h"
#include "fundreports/ReportText.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"

namespace quorvel::fundreports {

namespace {

bool isNull(const QVariant& v) { return !v.isValid() || v.isNull(); }

// On false the caller must not use *out: it is untouched for a null and holds 0 for text that is
// no whole number.
bool toKey(const QVariant& v, qint64* out)
{
    if (isNull(v)) return false;
    bool ok = false;
    *out = v.toLongLong(&ok);
    return ok;
}

// The purposes the fund accepts on a test referral, as stored.
bool acceptedPurpose(const QString& p)
{
    // The comparison is on text, so "1" passes while "01" or "1 " does not.
    static const QStringList accepted = {"1", "2", "4", "5", "6", "7", "8", "9", "10", "13"};
    return accepted.contains(p);
}

}  // namespace

LabReferralLookup::LabReferralLookup(db::Database& db, db::Transaction& tra)
    : referral_(std::make_unique<db::Query>(db, tra)), group_(std::make_unique<db::Query>(db, tra))
{
    referral_->setSql(QStringLiteral(
        "SELECT N.DOC_TYPE, N.OBSERV_ID1, N.OBSERV_ID2, N.OBSERV_ID3, N.OBSERV_ID4, N.OBSERV_ID5, N.OBSERV_ID6, "
        "N.OBS_SUB_CODE1, N.OBS_SUB_CODE2, N.OBS_SUB_CODE3, N.OBS_SUB_CODE4, N.OBS_SUB_CODE5, N.OBS_SUB_CODE6, K.MKB_CODE "
        "FROM MEDNAPRAVL N JOIN MKB_CODE K ON K.MKB_ID = N.MKB_ID WHERE N.NAP_ID = ?"));
    group_->setSql(QStringLiteral("SELECT OBSERV_CODE FROM CODEOBSERVPACKET WHERE OBSERV_ID = ?"));
}

LabReferralLookup::~LabReferralLookup() = default;

LabReferral LabReferralLookup::referral(const QVariant& key)
{
    LabReferral r;
    qint64 id = 0;
    if (!toKey(key, &id)) return r;
    referral_->setParams({id});
    referral_->open();
    if (!referral_->eof()) {
        r.purpose = referral_->field(0);
        // Field positions follow the SELECT list: 0 is the purpose, 1 to 6 the groups, 7 to 12 the
        // tests, 13 the diagnosis. For t = 5 this reads fields 6 and 12, so a column added in
        // between would shift the pairs.
        for (int t = 0; t < 6; ++t) {
            r.groups[t] = referral_->field(1 + t);
            r.tests[t] = referral_->field(7 + t);
        }
        r.mkbCode = referral_->field(13);
    }
    referral_->close();
    return r;
}

QVariant LabReferralLookup::groupCode(const QVariant& key)
{
    qint64 id = 0;
    if (!toKey(key, &id)) return {};
    const auto known = groups_.constFind(id);
    // Compared with constEnd() and not by value, because a null code is a valid stored answer.
    if (known != groups_.constEnd()) return *known;
    QVariant code;
    group_->setParams({id});
    group_->open();
    if (!group_->eof()) code = group_->field(0);
    group_->close();
    // A key without a row is stored as null as well, so an unknown group is asked for only once.
    groups_.insert(id, code);
    return code;
}

LabReferralSection::LabReferralSection(ReportFile& file, ReportFindings& findings, LabReferralLookup& lookup)
    : file_(file), findings_(findings), lookup_(lookup)
{
}

void LabReferralSection::write(const SheetField& sheet)
{
    if (!markSet(sheet(QStringLiteral("OBSERV_YN")))) return;
    const QString tail = patientEgnText(sheet) + QStringLiteral(" и амб. лист N: ") + sheetNumberText(sheet) + QStringLiteral("!");
    const auto critical = [&](const char* text) { findings_.critical(QString::fromUtf8(text) + tail); };
    bool any = false;
    for (const AmbSheet::ReferralSlot& slot : AmbSheet::kTestSlots) {
        const QVariant link = sheet(QString::fromLatin1(slot.link));
        if (isNull(link)) continue;
        any = true;
        file_.raw("<MDD>");
        const QVariant number = sheet(QString::fromLatin1(slot.number));
        if (isNull(number))
            critical("Липсва номер на МДД, за пациент с ЕГН: ");
        else
            file_.element("NoMDD", referralNumber(number));
        const LabReferral referral = lookup_.referral(link);
        if (isNull(referral.purpose)) {
            critical("Липсва тип на МДД, за пациент с ЕГН: ");
        } else {
            const QString purpose = referral.purpose.toString();
            const bool accepted = acceptedPurpose(purpose);
            // A purpose outside the list passes an empty value to the element and adds the same
            // finding as a missing one; a null purpose writes no element.
            file_.element("MDDFor", accepted ? purpose : QString());
            if (!accepted) critical("Липсва тип на МДД, за пациент с ЕГН: ");
        }
        bool anyTest = false;
        for (int t = 0; t < 6; ++t) {
            if (isNull(referral.groups[t])) continue;
            // Set before the codes are checked, so a test with a group but no usable code is
            // reported as lacking its code, and not also as a referral without tests.
            anyTest = true;
            const QVariant group = lookup_.groupCode(referral.groups[t]);
            if (isNull(group) || isNull(referral.tests[t])) {
                critical("Липсва код на изследване за МДД за пациент с ЕГН: ");
                continue;
            }
            // A leading token "01" and test "11" give "01.11". The group code goes through
            // leadingToken() first; the test's code is used as stored.
            file_.element("kodMDD", leadingToken(group.toString()) + QLatin1Char('.') + referral.tests[t].toString());
            file_.lineBreak();
        }
        if (!anyTest) critical("Липсва изследване в МДД, за пациент с ЕГН: ");
        if (isNull(referral.mkbCode)) {
            critical("Липсва МКБ в направление за МДД за пациент с ЕГН: ");
        } else {
            const QString code = referral.mkbCode.toString();
            file_.element("MDDMKB", code);
            // As with the other referrals, a code shorter than 3 or longer than 6 characters is
            // written and also reported.
            if (code.size() > 6) critical("Невалидно МКБ (брой символи>6) в направление за МДД за пациент с ЕГН: ");
            if (code.size() < 3) critical("Невалидно МКБ (брой символи<3) в направление за МДД за пациент с ЕГН: ");
        }
        file_.raw("</MDD>");
    }
    if (!any) critical("Липсва бланка за МДД, за пациент с ЕГН: ");
}

}  // namespace quorvel::fundreports
