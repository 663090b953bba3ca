/*
 * Turns the row read for a printed referral into one XML record: doctor, patient, then referral.
 * Values pass through small helpers that settle how unset dates and numbers are written, and
 * RecordXml collects the elements in the order of the calls. Nothing is read from the database
 * here; the row must carry the column aliases of the print's query, such as PATEGN, DFN and
 * NAPNUM.
 */
#include "referrals/SimpNapRecord.h"

#include <QDate>

#include "examination/RecordXml.h"
#include "platform/text/Formats.h"
#include "referrals/ReferralPrintFormat.h"
#include "referrals/SimpNapReport.h"
#include "shell/CommonVarHelpers.h"

namespace quorvel {

namespace {

QString dateOf(const QVariant& v)
{
    // An unset value and one that is no valid date both give an empty text, so the element is
    // still written.
    if (!ReferralFormat::isSet(v)) return {};
    const QDate d = v.toDate();
    return d.isValid() ? text::shortDate(d) : QString();
}

// A whole number in decimal without leading zeros; a stored text that is no number goes as it is.
QString numberOf(const QVariant& v)
{
    // "007" becomes "7", while "12a" fails the conversion and goes out trimmed but otherwise
    // unchanged.
    const QString t = ReferralFormat::text(v).trimmed();
    bool ok = false;
    const qlonglong n = t.toLongLong(&ok);
    return ok ? QString::number(n) : t;
}

}  // namespace

QString buildSimpNapRecord(const QVariantMap& row, const QString& doctorSpeciality, const SimpNapSlot& slot,
                           bool substituteDoctor)
{
    using ReferralFormat::isSet;
    // A column absent from the row gives an invalid QVariant, not an error, so a misspelt name
    // shows only as an empty or default element.
    const auto v = [&](const char* column) { return row.value(QLatin1String(column)); };
    const auto s = [&](const char* column) { return ReferralFormat::text(v(column)); };

    RecordXml r;
    r.open("RECORD");
    r.open("DOCTOR");
    r.element("DOCRCZ", s("REG_PROFF_NUM"));
    r.element("DOCUIN", s("UNIC_DOC_ID"));
    r.element("FNAME", s("DFN"));
    r.element("FAMNAME", s("DFAMNAM"));
    if (!substituteDoctor) {
        r.element("UINZAM", QString());
        r.element("ZAMNAET", QStringLiteral("0"));
    } else {
        // Without a substitute's UIN the service gets no UINZAM at all; one ZAMNAET for each mark set.
        if (isSet(v("ZAM_DOC_UIN"))) r.element("UINZAM", s("ZAM_DOC_UIN"));
        // The two marks are tested separately: with both set, ZAMNAET appears twice, first 1 and
        // then 2; with neither, it does not appear at all.
        if (v("REPLACE_DOC").toInt() == 1) r.element("ZAMNAET", QStringLiteral("1"));
        if (v("CONTRACT_DOC").toInt() == 1) r.element("ZAMNAET", QStringLiteral("2"));
    }
    r.element("CODESPEC", doctorSpeciality);
    r.close("DOCTOR");

    r.open("PATIENT");
    const QString egn = s("PATEGN").trimmed();
    // An empty identifier skips the encoding but keeps its element.
    r.element("PATID", egn.isEmpty() ? QString() : EncodeEGN(egn));
    r.element("PATID_FORIGNER", s("IDENT_NUM"));
    r.element("TOWN", s("TOWN"));
    r.element("LOC_RZOK", s("LOC_RZOK"));
    r.element("HELT_REGION", s("HELT_REGION"));
    // A Latin "M" typed for male goes out as the Cyrillic letter the service expects.
    QString sex = s("SEX");
    // The two letters look alike but are different characters; the replacement must stay Cyrillic.
    if (sex == QLatin1String("M")) sex = QStringLiteral("М");
    r.element("SEX", sex);
    r.element("BORN_DATE", dateOf(v("BORN_DATE")));
    r.element("NATIONALITY", s("COUNTRY_NUM"));
    // Falls back to "0" when unset, whereas the numbers of the referral below fall back to an
    // empty element.
    r.element("IDTYPE", isSet(v("EGN_ENCH")) ? numberOf(v("EGN_ENCH")) : QStringLiteral("0"));
    r.close("PATIENT");

    r.open("SIMPNAP");
    r.element("NAPNUM", isSet(v("NAPNUM")) ? numberOf(v("NAPNUM")) : QString());
    r.element("NAPDATE", dateOf(v("NAP_DATE")));
    r.element("AMBLNUM", isSet(v("AMBULATLIST_NUM")) ? numberOf(v("AMBULATLIST_NUM")) : QString());
    r.element("SENDTYPE", isSet(v("CONSULT_NO_DISP")) ? numberOf(v("CONSULT_NO_DISP")) : QString());
    r.element("FORDOCCODE", slot.specialityCode);
    r.close("SIMPNAP");
    r.close("RECORD");
    return r.text();
}

}  // namespace quorvel
