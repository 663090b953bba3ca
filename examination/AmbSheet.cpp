/*
 * Answers small questions about a sheet's record from fixed tables and its arguments alone,
 * without a database or any state that changes. Two lookups take a column name in any letter case
 * and walk a table: one gives the caption for messages, the other tells whether the column holds a
 * diagnosis key. The starting values of a new sheet are built as a map from column to value, and
 * the name of the insurance reply file is put together only from parts that pass its checks.
 */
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

// The column is plain Latin-1, while the caption is UTF-8 Cyrillic, so the two are decoded
// differently on lookup.
struct Caption {
    const char* column;
    const char* caption;
};

// The fields a message may have to name: the sheet's texts and the fields the doctor fills in most.
const Caption kCaptions[] = {
    {"AMBULATLIST_NUM", "№ на амбулаторния лист"},
    {"OBSERV_DATA", "Дата"},
    {"OBSERV_TIME", "Час"},
    {"PATIENT_ID", "Пациент"},
    {"LEAD_MKB", "Основна диагноза (МКБ)"},
    {"SEC_LEAD_MKB", "Допълнителен код на основната диагноза"},
    {"LEADING_DIAG", "Основна диагноза"},
    {"ATTEND_MKB_1", "Придружаващо заболяване 1 (МКБ)"},
    {"ATTEND_MKB_2", "Придружаващо заболяване 2 (МКБ)"},
    {"ATTEND_MKB_3", "Придружаващо заболяване 3 (МКБ)"},
    {"ATTEND_MKB_4", "Придружаващо заболяване 4 (МКБ)"},
    {"ATTEND_ILL_1", "Придружаващо заболяване 1"},
    {"ATTEND_ILL_2", "Придружаващо заболяване 2"},
    {"ATTEND_ILL_3", "Придружаващо заболяване 3"},
    {"ATTEND_ILL_4", "Придружаващо заболяване 4"},
    {"ATTEND_SECMKB_1", "Придружаващо заболяване 1 (доп. код)"},
    {"ATTEND_SECMKB_2", "Придружаващо заболяване 2 (доп. код)"},
    {"ATTEND_SECMKB_3", "Придружаващо заболяване 3 (доп. код)"},
    {"ATTEND_SECMKB_4", "Придружаващо заболяване 4 (доп. код)"},
    {"ANAMNEZA", "Анамнеза"},
    {"REAL_CONDIT", "Обективно състояние"},
    {"OBSERV_DESCR", "Изследвания"},
    {"TERAPY", "Терапия"},
    {"NOTES", "Бележки"},
    {"AMB_OBS_SUB", "Амбулаторен преглед (първичен / вторичен)"},
    {"DOM_OBS_SUB", "Домашно посещение (първичен / вторичен)"},
    {"OPL_NUM", "За СИМП към направл. N"},
    {"VSD_DEY", "ВСД код"},
    {"RCBOOK_NUM", "Рец. книжка N"},
    {"CLINIC_PATH", "Клинична пътека"},
    {"HOSPIT_MKB", "Диагноза на болничния лист"},
    {"HOSPLIST_NUM", "№ на болничния лист"},
    {"LKK_NUM", "Талон за ЛКК N"},
    {"LKK_UIN1", "УИН на член на ЛКК 1"},
    {"LKK_UIN2", "УИН на член на ЛКК 2"},
    {"ZAM_UIN", "УИН на заместващия лекар"},
    {"PROCED_SIMP_1", "Процедура 1"},
    {"PROCED_SIMP_2", "Процедура 2"},
    {"PROCED_SIMP_3", "Процедура 3"},
    {"PROCED_SIMP_4", "Процедура 4"},
};

// Only the columns with a diagnosis key belong here; the written diagnoses beside them
// (LEADING_DIAG, ATTEND_ILL_1 to ATTEND_ILL_4) are texts and stay out.
const char* const kDiagnosisColumns[] = {
    "LEAD_MKB", "SEC_LEAD_MKB", "ATTEND_MKB_1", "ATTEND_MKB_2", "ATTEND_MKB_3", "ATTEND_MKB_4",
    "ATTEND_SECMKB_1", "ATTEND_SECMKB_2", "ATTEND_SECMKB_3", "ATTEND_SECMKB_4", "HOSPIT_MKB",
};

}  // namespace

QString columnCaption(const QString& column)
{
    // The first match wins, so a column listed twice would show its earlier caption.
    for (const Caption& c : kCaptions)
        if (column.compare(QLatin1String(c.column), Qt::CaseInsensitive) == 0) return QString::fromUtf8(c.caption);
    // A column without a caption still gets a readable name: "pay_observ" comes back as
    // "PAY_OBSERV".
    return column.toUpper();
}

bool isDiagnosisColumn(const QString& column)
{
    for (const char* c : kDiagnosisColumns)
        if (column.compare(QLatin1String(c), Qt::CaseInsensitive) == 0) return true;
    return false;
}

QVariantMap newSheetDefaults(const QDate& today)
{
    QVariantMap values;
    values.insert(QStringLiteral("AMBULLIST_ID"), 0);
    values.insert(QStringLiteral("AMBULAT_OBS"), 1);
    values.insert(QStringLiteral("PAT_SIGN"), 1);
    values.insert(QStringLiteral("OBSERV_DATA"), today);
    values.insert(QStringLiteral("TERAPY"), kTherapyTemplate);
    // An insert replaces an earlier value, so a column set above must not also stand in
    // kZeroFlags, or it would end up 0.
    for (const char* flag : kZeroFlags) values.insert(QString::fromLatin1(flag), 0);
    return values;
}

QString insuranceReplyFileName(const QString& personalNumber, const QDate& date)
{
    // An invalid date formats to an empty text and would leave a name such as "123_.xml", so it is
    // refused here.
    if (personalNumber.isEmpty() || !date.isValid()) return {};
    // One blank, dot or slash rejects the whole number instead of being dropped, so two different
    // numbers cannot shrink to the same name. Letters of any alphabet pass.
    for (const QChar c : personalNumber)
        if (!c.isLetterOrNumber()) return {};
    // Day and month keep their leading zeros: for number 123, a date of 7 May gives "123_0705",
    // then the four-digit year and ".xml".
    return personalNumber + QLatin1Char('_') + date.toString(QStringLiteral("ddMMyyyy")) + QStringLiteral(".xml");
}

}  // namespace quorvel::AmbSheet
