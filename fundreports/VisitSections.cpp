/*
 * Writes the visit part of a sheet's record in the monthly report: a specialist's primary or
 * secondary visit, the examination type, the visit purposes and the immunisations. The two section
 * classes read the sheet's columns through the SheetField callable, append XML to the ReportFile
 * and put missing or doubtful values into ReportFindings, so writing goes on after a finding. What
 * the sheet holds merely as a key is fetched through VisitLookups, whose statements and caches
 * both sections can share. The order in which the caller runs the write methods is the order of
 * the elements in the report.
 */
#include "fundreports/VisitSections.h"

#include <QDate>

#include "fundreports/MonthReport.h"
#include "fundreports/MsgBoard.h"
#include "fundreports/ReportFile.h"
#include "fundreports/ReportText.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"

namespace quorvel::fundreports {

namespace {

// A variant without a type and a typed database NULL both count as missing, so an empty lookup
// result and a null column can be tested alike.
bool isNull(const QVariant& v) { return !v.isValid() || v.isNull(); }
// NULL becomes an empty text, which equals none of the codes and visit kinds compared below, so a
// missing column simply fails those tests.
QString str(const QVariant& v) { return isNull(v) ? QString() : v.toString(); }
QVariant col(const SheetField& sheet, const char* name) { return sheet(QString::fromLatin1(name)); }
bool set(const SheetField& sheet, const char* name) { return markSet(col(sheet, name)); }
QString mark(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }
// Drops a time of day; a value that does not convert to a date gives an empty text.
QString isoDate(const QVariant& v) { return v.toDate().toString(Qt::ISODate); }

// The common end of the findings about a sheet: their texts stop at "ЕГН: " and this supplies the
// patient's number, the sheet number and the closing mark.
QString sheetTail(const SheetField& sheet)
{
    return patientEgnText(sheet) + QStringLiteral(" и амб. лист N: ") + sheetNumberText(sheet) + QStringLiteral("!");
}

// Turns a column value into a whole-number key. When it returns false for a text that does not
// convert, *out has already been overwritten with 0 and must not be used.
bool key(const QVariant& v, qint64* out)
{
    if (isNull(v)) return false;
    bool ok = false;
    *out = v.toLongLong(&ok);
    return ok;
}

// The visit kinds as AMB_OBS_SUB and DOM_OBS_SUB store them. They are compared exactly, so a
// change of case or spelling here would stop the sheets from being recognised.
const QString kPrimary = QStringLiteral("първичен");
const QString kSecondary = QStringLiteral("вторичен");

}  // namespace

// ---- Lookups ------------------------------------------------------------------------------------------------

VisitLookups::VisitLookups(db::Database& db, db::Transaction& tra)
    : opl_(std::make_unique<db::Query>(db, tra)), continuation_(std::make_unique<db::Query>(db, tra)),
      register_(std::make_unique<db::Query>(db, tra)), immunisation_(std::make_unique<db::Query>(db, tra))
{
    // The order of the columns is part of the contract: referringDoctor fills its struct from
    // fields 0, 1 and 2 by position.
    opl_->setSql(QStringLiteral("SELECT REG_PROFF_NUM, UNIC_PROFF_NUM, CODE_SIMP FROM OPL WHERE PROFF_ID = ?"));
    continuation_->setSql(continuationSql());
    register_->setSql(QStringLiteral("SELECT DISPANS FROM PATIENT WHERE EGN = ?"));
    immunisation_->setSql(QStringLiteral("SELECT IMMUNPROG_CODE FROM CODEIMMUNIZATIONS WHERE IMMUNPROG_ID = ?"));
}

// Defined here because db::Query is only declared in the header, and unique_ptr needs the complete
// type to delete it.
VisitLookups::~VisitLookups() = default;

QString VisitLookups::continuationSql()
{
    // The patient's sheets are found by the patient's key; "+ 0" keeps the engine from walking the date or the
    // diagnosis indexes, which cover every patient's sheets of all the years kept.
    return QStringLiteral(
        "SELECT FIRST 1 AMBULLIST_ID FROM AMBULATLIST WHERE PATIENT_ID = ? AND DISP_OBS + 0 = 1 AND OBSERV_DATA + 0 < ? "
        "AND (LEAD_MKB + 0 = ? OR ATTEND_MKB_1 + 0 = ? OR ATTEND_MKB_2 + 0 = ? OR ATTEND_MKB_3 + 0 = ? OR ATTEND_MKB_4 + 0 = ?)");
}

// Answers from the cache when the key was met before, otherwise runs the statement once. A key
// without a row is cached too, as a doctor with null values, so repeated misses cost no further
// query. A null or non-numeric key returns at once and leaves the cache alone.
ReferringDoctor VisitLookups::referringDoctor(const QVariant& k)
{
    qint64 id = 0;
    if (!key(k, &id)) return {};
    const auto known = doctors_.constFind(id);
    if (known != doctors_.constEnd()) return *known;
    ReferringDoctor d;
    opl_->setParams({id});
    opl_->open();
    if (!opl_->eof()) d = {opl_->field(0), opl_->field(1), opl_->field(2)};
    // Closed before returning, so that the same prepared statement can be opened again for the
    // next key.
    opl_->close();
    doctors_.insert(id, d);
    return d;
}

// Not cached, because the answer depends on three values together. A missing value gives false,
// the same answer as when no earlier sheet exists, so a caller that must tell the two apart has to
// check its values first.
bool VisitLookups::earlierDispensarySheet(const QVariant& patient, const QVariant& day, const QVariant& diagnosis)
{
    qint64 p = 0, d = 0;
    if (!key(patient, &p) || !key(diagnosis, &d) || isNull(day)) return false;
    // Seven values for the statement's seven placeholders, in order: patient, day, then the
    // diagnosis once for the main column and once for each of the four accompanying ones. The day
    // is compared with "less than", so a sheet of the same day is not an earlier one.
    continuation_->setParams({p, day.toDate(), d, d, d, d, d});
    continuation_->open();
    const bool found = !continuation_->eof();
    continuation_->close();
    return found;
}

// The cache is keyed by the number's text, which keeps leading zeros that a numeric key would
// lose. An unknown patient and a patient whose DISPANS is null give the same null value, and both
// answers are cached.
QVariant VisitLookups::dispensaryRegister(const QVariant& egn)
{
    if (isNull(egn)) return {};
    const QString number = egn.toString();
    const auto known = registered_.constFind(number);
    if (known != registered_.constEnd()) return *known;
    QVariant value;
    register_->setParams({number});
    register_->open();
    if (!register_->eof()) value = register_->field(0);
    register_->close();
    registered_.insert(number, value);
    return value;
}

// A null result covers both a key without a row and a row without a code; writeImmunisations
// treats the two alike.
QVariant VisitLookups::immunisationCode(const QVariant& k)
{
    qint64 id = 0;
    if (!key(k, &id)) return {};
    const auto known = codes_.constFind(id);
    if (known != codes_.constEnd()) return *known;
    QVariant code;
    immunisation_->setParams({id});
    immunisation_->open();
    if (!immunisation_->eof()) code = immunisation_->field(0);
    immunisation_->close();
    codes_.insert(id, code);
    return code;
}

// ---- Values -------------------------------------------------------------------------------------------------

QString referralPurpose(const QString& t)
{
    // Codes 1 to 12 pass unchanged, 61, 62 and 63 become 6, and 64 becomes 8. The whole text must
    // match, so "01" gives an empty text.
    static const QStringList same = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"};
    if (same.contains(t)) return t;
    if (t == QLatin1String("61") || t == QLatin1String("62") || t == QLatin1String("63")) return QStringLiteral("6");
    if (t == QLatin1String("64")) return QStringLiteral("8");
    return {};
}

QString referralBlank(const QString& t)
{
    // The comparison is exact, case included: "3A" gives "2", but "3a" gives an empty text.
    if (t == QLatin1String("3")) return QStringLiteral("1");
    if (t == QLatin1String("3A")) return QStringLiteral("2");
    if (t == QLatin1String("6")) return QStringLiteral("3");
    return {};
}

// 123 becomes "000123", and "0000123" does too, since going through the number drops surplus
// zeros. 1234567 keeps its seven digits because rightJustified does not cut by default; the length
// check in writeVisit relies on that.
QString sixDigits(const QVariant& number)
{
    const QString text = number.toString();
    bool digits = !text.isEmpty();
    // A plain range test, because QChar::isDigit would also accept the digits of other scripts.
    for (const QChar c : text) digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (!digits) return text;  // an older sheet's referral number typed with other characters
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok);
    // When the digits do not fit into 64 bits the conversion fails, and the text is kept as it was
    // typed.
    return (ok ? QString::number(value) : text).rightJustified(6, QLatin1Char('0'));
}

// ---- Visit kind ---------------------------------------------------------------------------------------------

VisitKindSection::VisitKindSection(ReportFile& file, ReportFindings& findings, VisitLookups& lookups, bool specialist)
    : file_(file), findings_(findings), lookups_(lookups), specialist_(specialist)
{
}

// A missing value is reported and its element left out, while the blocks around it are still
// closed, so the XML stays well formed. A sheet whose kind is not "вторичен", an empty kind
// included, takes the primary branch and is checked for its referral data.
void VisitKindSection::writeVisit(const SheetField& sheet)
{
    if (!specialist_) return;
    const QString tail = sheetTail(sheet);
    // The messages are narrow UTF-8 literals; fromLatin1, which is enough for the column names,
    // would garble their Cyrillic.
    const auto critical = [&](const char* text) { findings_.critical(QString::fromUtf8(text) + tail); };
    file_.raw("<SIMPList>\r\n");
    if (str(col(sheet, "AMB_OBS_SUB")) == kSecondary) {
        file_.raw("<SecondaryVisit>\r\n");
        const QVariant number = col(sheet, "AMBLIST_FIRSTVISIT_NUM");
        if (isNull(number)) {
            critical("Липсва номер на лист от първично посещение за пациент с ЕГН: ");
        } else {
            file_.element("NoAmbL", sixDigits(number));
            file_.lineBreak();
        }
        const QVariant date = col(sheet, "DATE_FIRST_VIS");
        if (isNull(date)) {
            critical("Липсва дата на първично посещение за пациент с ЕГН: ");
        } else {
            file_.element("dateAmbL", isoDate(date));
            file_.lineBreak();
        }
        file_.raw("</SecondaryVisit></SIMPList>\r\n");
        return;
    }

    file_.raw("<PrimaryVisit>\r\n");
    const QVariant blank = col(sheet, "DOC_TYPE");
    if (isNull(blank)) {
        critical("Липсва вид на направление от ОПЛ за пациент с ЕГН: ");
    } else {
        file_.element("VidNapr", referralBlank(blank.toString()));
        file_.lineBreak();
    }
    const QVariant number = col(sheet, "OPL_NUM");
    if (isNull(number)) {
        critical("Липсва номер на ОПЛ за пациент с ЕГН: ");
    } else {
        const QString written = sixDigits(number);
        file_.element("NoNapr", written);
        file_.lineBreak();
        // The length is taken after padding: 42 is written as 000042 and passes, 1234567 is
        // reported. The element is already in the file by then, so the finding does not hold the
        // number back.
        if (written.size() > 6) critical("Номера на направление  от ОПЛ е с повече от 6 цифри за пациент с ЕГН: ");
    }
    const QVariant purpose = col(sheet, "VISIT_TYPE");
    if (isNull(purpose)) {
        critical("Липсва тип на направлението от ОПЛ за пациент с ЕГН: ");
    } else {
        file_.element("NaprFor", referralPurpose(purpose.toString()));
        file_.lineBreak();
    }
    const QVariant date = col(sheet, "NAPOPLDATA");
    if (isNull(date)) {
        critical("Липсва дата на направлението от ОПЛ за пациент с ЕГН: ");
    } else {
        file_.element("dateNapr", isoDate(date));
        file_.lineBreak();
    }
    // Without a sender key no SendedFrom block is begun and one finding is raised. With a key that
    // has no row, writeSender opens the block and reports its three values one by one.
    if (isNull(col(sheet, "OPL_DOC_ID")))
        critical("Не са попълнени данните за изпращащ лекар за пациент с ЕГН: ");
    else
        writeSender(sheet, tail);
    file_.raw("</PrimaryVisit>\r\n</SIMPList>\r\n");
}

// Takes practice, UIN and speciality from the referring doctor's row, but the marks and UIN of a
// hired or substitute doctor from the sheet itself.
void VisitKindSection::writeSender(const SheetField& sheet, const QString& tail)
{
    const auto critical = [&](const char* text) { findings_.critical(QString::fromUtf8(text) + tail); };
    // The start tag shares the line of the first piece written.
    file_.raw("<SendedFrom>");
    const ReferringDoctor doctor = lookups_.referringDoctor(col(sheet, "OPL_DOC_ID"));
    if (isNull(doctor.practiceCode)) {
        critical("Липсва код на практиката в направление от ОПЛ за пациент с ЕГН: ");
    } else {
        file_.element("PracticeCode", doctor.practiceCode.toString());
        file_.lineBreak();
    }
    if (isNull(doctor.uin)) {
        critical("Липсва код на УИН в направление от ОПЛ за пациент с ЕГН: ");
    } else {
        file_.element("UIN", doctor.uin.toString());
        file_.lineBreak();
        if (LeadingTokenLength(doctor.uin.toString()) != 10) critical("Грешен УИН в направление от ОПЛ за пациент с ЕГН: ");
    }
    if (isNull(doctor.speciality)) {
        critical("Липсва код на специалноста в направление от ОПЛ за пациент с ЕГН: ");
    } else {
        file_.element("SIMPCode", doctor.speciality.toString());
        file_.lineBreak();
    }
    const bool hired = set(sheet, "NAET"), substitute = set(sheet, "ZAMESTVASH");
    if (hired || substitute) {
        // NAET wins when both marks are set: H_S is 0 for it and 1 for ZAMESTVASH alone. Either
        // mark makes ZAM_UIN required.
        file_.element("H_S", hired ? QStringLiteral("0") : QStringLiteral("1"));
        file_.lineBreak();
        const QVariant uin = col(sheet, "ZAM_UIN");
        if (isNull(uin)) {
            critical("Не е попълнен УИН на заместващ лекар за пациент с ЕГН: ");
        } else {
            file_.element("UINH_S", uin.toString());
            file_.lineBreak();
            if (LeadingTokenLength(uin.toString()) != 10) critical("Грешен УИН за заместващ лекар за пациент с ЕГН: ");
        }
    }
    file_.raw("</SendedFrom>\r\n");
}

// Builds a two-character code: the first place is 1 for AMBULAT_OBS or 2 for DOMASH_OBS, the
// second 1 for a primary or 2 for a secondary visit, so a primary home visit gives "21". Sheets
// marked RECEPT_HOSPIT, VSD or TELK_EKSPERT leave before any element or check.
void VisitKindSection::writeExamType(const SheetField& sheet)
{
    if (set(sheet, "RECEPT_HOSPIT") || set(sheet, "VSD") || set(sheet, "TELK_EKSPERT")) return;
    // A blank stands for a place not yet decided; one still blank at the end raises the
    // missing-kind finding.
    QString code = QStringLiteral("  ");
    const QString inPractice = str(col(sheet, "AMB_OBS_SUB")), atHome = str(col(sheet, "DOM_OBS_SUB"));
    const bool primary = inPractice == kPrimary || atHome == kPrimary;
    // The order decides between contradictory marks: the later test overwrites the earlier, so 2
    // wins over 1 in both places.
    if (set(sheet, "AMBULAT_OBS")) code[0] = QLatin1Char('1');
    if (set(sheet, "DOMASH_OBS")) code[0] = QLatin1Char('2');
    if (primary) code[1] = QLatin1Char('1');
    if (inPractice == kSecondary || atHome == kSecondary) code[1] = QLatin1Char('2');
    const QString programme = str(col(sheet, "COMMPROG_NUM"));
    // This replaces the whole code, so a sheet with no place marked also gets "13" and passes the
    // blank checks below. It looks at primary and not at code[1], which a secondary mark in the
    // other column may have overwritten.
    if (primary && (programme == QLatin1String("01") || programme == QLatin1String("02") || set(sheet, "NOT_DISPANS_18") ||
                    set(sheet, "RISKGROUP") || set(sheet, "DISP_OBS")))
        code = QStringLiteral("13");
    // A sheet without a main diagnosis has nothing to look for; that diagnosis is reported with the diagnoses.
    const QVariant diagnosis = col(sheet, "LEAD_MKB");
    // The lookup runs a query and therefore stands last, reached just for a secondary dispensary
    // visit that has a main diagnosis.
    if (inPractice == kSecondary && set(sheet, "DISP_OBS") && !isNull(diagnosis) &&
        !lookups_.earlierDispensarySheet(col(sheet, "PATIENT_ID"), col(sheet, "OBSERV_DATA"), diagnosis))
        findings_.warning(QStringLiteral("Отбелязали сте вторичен диспансерен, но в програмата липсват данни за предходен "
                                         "диспансерен по това заболяване! Не забравяйте, че можете да диспансеризирате само "
                                         "при първичен преглед! Амб. лист N: ") +
                          sheetNumberText(sheet) + QStringLiteral("!"));
    const QString missing = QStringLiteral("Липсва вид на прегледа за пациент с ЕГН: ") + sheetTail(sheet);
    if (code[0] == QLatin1Char(' ')) findings_.critical(missing);
    if (code[1] == QLatin1Char(' ')) findings_.critical(missing);
    file_.element("ExamType", code);
    file_.lineBreak();
}

// ---- Visit purposes -----------------------------------------------------------------------------------------

VisitPurposeSection::VisitPurposeSection(ReportFile& file, ReportFindings& findings, VisitLookups& lookups)
    : file_(file), findings_(findings), lookups_(lookups)
{
}

// Counts the purposes while writing them, so the check at the end needs no second pass over the
// columns.
void VisitPurposeSection::writePurposes(const SheetField& sheet)
{
    const QString tail = sheetTail(sheet);
    int purposes = 0;
    // Writes the element as 1 or 0 whether or not the mark is set; counts says whether a set mark
    // is a purpose in itself. TELK_EKSPERT is passed with false, so a sheet with that mark alone
    // still gets the missing-purpose finding.
    const auto markElement = [&](const char* tag, const char* column, bool counts) {
        const bool on = set(sheet, column);
        file_.element(tag, mark(on));
        if (on && counts) ++purposes;
    };
    file_.raw("<VisitFor>\r\n");
    markElement("Consult", "KONSULT_OBS", true);
    if (set(sheet, "PROFILAKT_OBS")) {
        ++purposes;
        file_.raw("<Profilact>");
        // An adult check adds a second 1 here. That does no harm, as the total is compared with
        // zero and nothing else.
        purposes += writeProphylaxis(sheet, tail);
        file_.raw("</Profilact>");
    }
    markElement("Disp", "DISP_OBS", true);
    if (set(sheet, "VSD")) {
        ++purposes;
        file_.raw("<VSDVisit><Hosp>0</Hosp></VSDVisit>");
    }
    markElement("RpHosp", "RECEPT_HOSPIT", true);
    markElement("LKKVisit", "WORK_EKSPERT", true);
    if (set(sheet, "WORK_EKSPERT") && !isNull(col(sheet, "LKK_MEMBERS"))) writeMembers(sheet, tail);
    markElement("Telk", "TELK_EKSPERT", false);
    file_.raw("</VisitFor>\r\n");
    if (purposes == 0) findings_.critical(QStringLiteral("Липсва за какво е прегледът за пациент с ЕГН: ") + tail);
}

// Child and mother exclude each other because both come from the one COMMPROG_NUM, while the adult
// and risk marks have their own columns. Returns 1 for the adult mark, which the caller adds to
// its count.
int VisitPurposeSection::writeProphylaxis(const SheetField& sheet, const QString& tail)
{
    const QString programme = str(col(sheet, "COMMPROG_NUM"));
    const bool child = programme == QLatin1String("02"), mother = programme == QLatin1String("01");
    file_.element("Child", mark(child));
    // The register is asked for children alone, since the && stops before the lookup otherwise.
    if (child && markSet(lookups_.dispensaryRegister(col(sheet, "EGN"))))
        findings_.critical(QStringLiteral("Профилактичен преглед за диспансеризиран пациент с ЕГН: ") + tail);
    file_.element("Mother", mark(mother));
    if (mother) {
        const QVariant week = col(sheet, "GESTAC_WEEK");
        if (isNull(week)) {
            findings_.critical(QStringLiteral("Не е попълнена гестационната седмица за пациентка с ЕГН: ") + tail);
        } else {
            const qint64 w = week.toLongLong();
            file_.element("GestWeek", QString::number(w));
            // Both 1 and 43 are accepted. The week is written even when it is out of range, and a
            // text that is not a number converts to 0 and is reported here.
            if (w < 1 || w > 43)
                findings_.critical(QStringLiteral("Гестационната седмица може да е в интервала от 1 до 43, за пациентка с ЕГН: ") + tail);
        }
    }
    const bool adult = set(sheet, "NOT_DISPANS_18");
    file_.element("Over18", mark(adult));
    // The risk mark does not name a programme, so a sheet with RISKGROUP alone still gets this
    // warning.
    if (!adult && !child && !mother)
        findings_.warning(QStringLiteral("Маркиран е профилактичен преглед, но не е уточнено по коя програма, за пациентка с ЕГН: ") + tail);
    file_.element("Risk", mark(set(sheet, "RISKGROUP")));
    return adult ? 1 : 0;
}

// The count element repeats the number marked in the sheet, not the number of members written. A
// count of 0 writes nothing and raises no finding.
void VisitPurposeSection::writeMembers(const SheetField& sheet, const QString& tail)
{
    struct Member {
        QVariant uin, speciality;
        bool complete() const { return !isNull(uin) && !isNull(speciality); }
    };
    const Member first{col(sheet, "LKK_UIN1"), col(sheet, "LKK_SECIALNOST1")};
    const Member second{col(sheet, "LKK_UIN2"), col(sheet, "LKK_SECIALNOST2")};
    const auto writeMember = [&](const Member& m) {
        file_.raw("<LKKMember>");
        file_.element("UIN", m.uin.toString());
        file_.element("SIMPCode", m.speciality.toString());
        file_.raw("</LKKMember>");
    };
    const qint64 members = col(sheet, "LKK_MEMBERS").toLongLong();
    if (members == 1) {
        file_.raw("<CountLKKMembers>1</CountLKKMembers>");
        // The single member may stand in either place of the sheet; the first complete one is
        // taken.
        if (first.complete())
            writeMember(first);
        else if (second.complete())
            writeMember(second);
        else
            findings_.critical(QStringLiteral("Не са попълнени данните за членът на ЛКК за пациент с ЕГН: ") + tail);
    } else if (members == 2) {
        file_.raw("<CountLKKMembers>2</CountLKKMembers>");
        int written = 0;
        for (const Member* m : {&first, &second})
            if (m->complete()) {
                writeMember(*m);
                ++written;
            }
        // With one complete member of two, that one is still written and the finding tells of the
        // other.
        if (written < 2) findings_.critical(QStringLiteral("Не са попълнени данните за членовете на ЛКК за пациент с ЕГН: ") + tail);
    } else if (members > 2) {
        findings_.critical(QStringLiteral("Маркирали сте повече от двама члена на ЛКК за пациент с ЕГН: ") + tail);
    }
}

// Goes over the slots twice: first to learn whether any is filled, so that no empty Imun pair is
// written, then to write them.
void VisitPurposeSection::writeImmunisations(const SheetField& sheet)
{
    struct Slot {
        const char* column;
        const char* tag;
    };
    // The table's order is the order of the elements. The first two slots share a tag, so two
    // immunisations give two CodeImun elements.
    static const Slot immunSlots[] = {{"IMMUNTYPE_ID", "CodeImun"}, {"IMMUNTYPE_ID1", "CodeImun"}, {"IMMUNTYPE_ID2", "Mantu"}};
    bool any = false;
    for (const Slot& s : immunSlots) any = any || !isNull(col(sheet, s.column));
    if (!any) return;
    file_.raw("<Imun>");
    for (const Slot& s : immunSlots) {
        const QVariant k = col(sheet, s.column);
        if (isNull(k)) continue;
        const QVariant code = lookups_.immunisationCode(k);
        // A shorter code is written as it stands.
        file_.element(s.tag, isNull(code) ? QString() : code.toString().left(2));
    }
    file_.raw("</Imun>\r\n");
}

}  // namespace quorvel::fundreports
