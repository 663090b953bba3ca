#include "examination/AmbSheet.h"

namespace quorvel::AmbSheet {

namespace {

// The flags a new sheet starts with unticked. Flags not named here (CURRENT_ZAM_DOC, TALONTELK) are set by the
// save or the doctor and start null like every other column.
const char* const kZeroFlags[] = {
    "PAY_OBSERV", "OBSERV_YN", "CONSULT_SIMP", "HOSPITALIZ", "REHABILIT", "MED_TRANSP", "NOVOOTKRITO", "NEOTL_OBS",
    "DISP_OBS", "SPESH_OBS", "DOMASH_OBS", "PROFILAKT_OBS", "KONSULT_OBS", "ADMIN_VIS_OBS", "FIRSTLIST",
    "SECONDLIST", "FASTIZVEST", "EPIKRIZ", "OBSERV", "OPERATION", "MANIP", "IMMUNIZ", "ILL_LIST", "VSD_NAP",
    "TELK_EKSPERT", "WORK_EKSPERT", "RECEPT_VISIT", "VSD", "NOT_DISPANS_18", "NAET", "ZAMESTVASH", "VSD_YN",
    "EMERG_HOSPIT", "PLAN_HOSPIT", "REJECT_LIST", "INCIDENT_VISIT", "PREPARELKK", "LKK", "REQUESTLKK",
    "LKK_OSTRO_ZAB", "RECEPT_HOSPIT", "ECHO_GR", "RISKGROUP",
};

}  // namespace

QVariantMap newSheetDefaults(const QDate& today)
{
    QVariantMap values;
    values.insert(QStringLiteral("AMBULLIST_ID"), 0);
    values.insert(QStringLiteral("AMBULAT_OBS"), 1);
    values.insert(QStringLiteral("PAT_SIGN"), 1);
    values.insert(QStringLiteral("OBSERV_DATA"), today);
    values.insert(QStringLiteral("TERAPY"), kTherapyTemplate);
    for (const char* flag : kZeroFlags) values.insert(QString::fromLatin1(flag), 0);
    return values;
}

QString insuranceReplyFileName(const QString& personalNumber, const QDate& date)
{
    if (personalNumber.isEmpty() || !date.isValid()) return {};
    for (const QChar c : personalNumber)
        if (!c.isLetterOrNumber()) return {};
    return personalNumber + QLatin1Char('_') + date.toString(QStringLiteral("ddMMyyyy")) + QStringLiteral(".xml");
}

}  // namespace quorvel::AmbSheet
