/*
 * Checks a prescription draft against the prescribing rules and writes it, with its drug lines, in
 * one transaction. A save runs the rules first, and a broken stopping rule ends it before anything
 * is written. The store then compares the rows with what the editor read, writes the drug lines,
 * then the blank that links them, and commits. Each store stamps the blank with a new mark; if the
 * connection drops during the commit, the outcome carries that mark and what was sent. Handed back
 * with the next save, they let it find out first whether the earlier one arrived.
 */
#include "prescriptions/PrescriptionSave.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include "examination/AmbSheet.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/DrawnKey.h"
#include "platform/db/SaveMark.h"
#include "platform/ui/Messages.h"
#include "prescriptions/DrugFiles.h"
#include "prescriptions/DrugLists.h"
#include "shell/CommonVar.h"
#include "shell/DocumentCounters.h"

namespace quorvel {

namespace {

// Indexed by line - 1. The small forms stand inside a message, the capital ones at its start;
// being plain UTF-8 bytes, both go through fromUtf8.
const char* const kOrdinal[] = {"първо", "второ", "трето"};
const char* const kOrdinalCap[] = {"Първо", "Второ", "Трето"};

// Blank text counts as empty, a number does not: "  " is empty, while 0 is a value. GENZAM 0 is
// therefore stored as 0 and not as null.
bool isEmpty(const QVariant& v)
{
    if (!v.isValid() || v.isNull()) return true;
    if (v.typeId() == QMetaType::QString) return v.toString().trimmed().isEmpty();
    return false;
}
QString text(const QVariant& v) { return isEmpty(v) ? QString() : v.toString().trimmed(); }
// The line is 1 to 3 and is not checked here; a column the map lacks comes back as an invalid
// value, which isEmpty accepts as empty.
QVariant lineValue(const PrescriptionCopy& c, int line, const char* column)
{
    return c.lines[line - 1].value(QLatin1String(column));
}
// Goes by the drug key in the copy that will be stored, whereas showsDrug asks the draft about
// what the editor displays; the rules use both.
bool hasDrug(const PrescriptionDraft& d, int line) { return !isEmpty(lineValue(d.copy, line, "MED_ID")); }

void warn(const QString& t) { ui::showMessage(PrescribingRules::kWarn, t); }
void note(const QString& t) { ui::showMessage(PrescribingRules::kNote, t); }

// The columns a drug line and a blank carry into their rows.
const char* const kLineColumns[] = {"MED_ID", "MKB_ID", "PACK_NUM", "SIGNATURE", "DAYS", "GENZAM"};
// A difference in one of these columns since the editor read the blank refuses the save.
// PATIENT_ID, REP_NUM and SAVE_MARK are not among them, so a change to those alone does not.
const char* const kFormCompared[] = {"FILL_DATE", "MONTH_RECEPT", "MED1_ID",     "MED2_ID",
                                     "MED3_ID",   "PROTOK_NUM",   "PROTOK_DATE", "PROTOK_DUR"};

// Two stored values alike: null and blank text are one empty field; numbers and dates by value.
bool sameStored(const QVariant& a, const QVariant& b)
{
    // An empty value equals just another empty one: null and "  " agree, null and 0 differ. The
    // text comparison below lets the number 5 agree with the text "5", since the editor and the
    // database may hold a field in different types.
    if (isEmpty(a) || isEmpty(b)) return isEmpty(a) == isEmpty(b);
    return a == b || a.toString().trimmed() == b.toString().trimmed();
}

// Blank text reaches the database as null, so a field the doctor emptied does not stay behind as
// blanks.
QVariant storedValue(const QVariant& v) { return isEmpty(v) ? QVariant() : v; }

const QString kStoredText = QStringLiteral(
    "Рецептата е записана: записът е стигнал до базата данни, въпреки че връзката със сървъра прекъсна, преди "
    "програмата да получи отговор.");
const QString kUnknownText = QStringLiteral(
    "Връзката със сървъра прекъсна по време на записа и не е известно дали рецептата е записана. Данните в нея са "
    "запазени. При следващия „Запис“ програмата първо ще провери дали рецептата е записана и няма да я запише "
    "втори път.");

}  // namespace

// Tells whether something that would be stored was changed between two drafts. The protocol date
// counts when the protocol is ticked, as store writes it just then. Row keys and links are left
// out, because a save fills those in itself.
bool PrescriptionDraft::sameBlank(const PrescriptionDraft& b) const
{
    const PrescriptionDraft& a = *this;
    if (a.fillDate != b.fillDate || a.protocolTicked != b.protocolTicked ||
        (a.protocolTicked && a.protocolDate != b.protocolDate))
        return false;
    for (const char* c : {"MONTH_RECEPT", "PROTOK_NUM", "PROTOK_DUR"})
        if (!sameStored(a.copy.form.value(QLatin1String(c)), b.copy.form.value(QLatin1String(c)))) return false;
    for (int i = 0; i < 3; ++i)
        for (const char* c : kLineColumns)
            if (!sameStored(a.copy.lines[i].value(QLatin1String(c)), b.copy.lines[i].value(QLatin1String(c))))
                return false;
    return true;
}

// GENZAM is not required. A number 0 in the packages or days counts as filled in, because isEmpty
// looks for missing values and blank text, not for zero.
bool PrescriptionDraft::complete(int line) const
{
    for (const char* c : {"MED_ID", "PACK_NUM", "DAYS", "MKB_ID", "SIGNATURE"})
        if (isEmpty(lineValue(copy, line, c))) return false;
    return true;
}

// ----- the rules -----

PrescribingRules::PrescribingRules(db::Database& db, QString nduPath, QString dpuPath)
    : db_(db), nduPath_(std::move(nduPath)), dpuPath_(std::move(dpuPath))
{
}

// The date returned is the first day on which the protocol no longer holds. 10 January with 6
// months gives 10 July; 31 August 2023 with 6 months gives 29 February 2024, the last day of that
// month.
std::optional<QDate> PrescribingRules::protocolExpiry(const QDate& protocolDate, int months)
{
    if (!protocolDate.isValid() || months <= 0) return std::nullopt;
    // addMonths keeps the day, or takes the target month's last day when it has fewer.
    return protocolDate.addMonths(months);
}

// Compares the first five characters of the ATC codes: C09AA05 and C09AA02 both become "C09AA "
// and agree, while C09CA01 does not. Two drugs without a code are not reported as one group.
bool PrescribingRules::sameDrugGroup(const QVariant& atc1, const QVariant& atc2)
{
    // A missing code stands in as "-1" or "-2", which never agree.
    const QString a = isEmpty(atc1) ? QStringLiteral("-1") : atc1.toString();
    const QString b = isEmpty(atc2) ? QStringLiteral("-2") : atc2.toString();
    return a.left(5).leftJustified(6, QLatin1Char(' ')) == b.left(5).leftJustified(6, QLatin1Char(' '));
}

// Shows warnings and stops nothing, hence no return value: check goes on to the other rules
// whatever is found here.
void PrescribingRules::protocol(const PrescriptionDraft& d)
{
    const QVariantMap& f = d.copy.form;
    if (isEmpty(f.value(QStringLiteral("PROTOK_DUR")))) warn(QStringLiteral("Не е попълнена подължителноста на протокола"));
    if (isEmpty(f.value(QStringLiteral("PROTOK_DATE"))))
        warn(QStringLiteral("Не е попълнена датата на протокола! Ако искате да потвърдите, че текущата дата е датата на "
                            "протокола отворете календара и изберете текущата дата!"));
    const QVariant number = f.value(QStringLiteral("PROTOK_NUM"));
    // Without a number and a patient the earlier prescriptions cannot be looked up, so the expiry
    // part is skipped.
    if (isEmpty(number) || isEmpty(d.patientId)) return;
    // The patient's earliest prescription under this protocol number tells when the protocol ends.
    const QVariantMap first = db::firstRow(
        db_,
        QStringLiteral("SELECT FIRST 1 R.PROTOK_DATE, R.PROTOK_DUR, A.AMBULATLIST_NUM FROM AMBULATLIST A "
                       "JOIN RPFORM R ON R.RPFORM_ID IN (A.FIRSTRC_ID, A.SECONDRC_ID, A.THIRDRC_ID, A.FORTHRC_ID, "
                       "A.FIFTHRC_ID, A.SIXTRC_ID, A.SEVENRC_ID, A.EITHRC_ID, A.NINERC_ID) "
                       "WHERE R.PROTOK_NUM = ? AND A.PATIENT_ID = ? ORDER BY R.PROTOK_DATE"),
        {number, d.patientId});
    const QVariant date = first.value(QStringLiteral("PROTOK_DATE"));
    const QVariant duration = first.value(QStringLiteral("PROTOK_DUR"));
    const QVariant sheet = first.value(QStringLiteral("AMBULATLIST_NUM"));
    // The expiry is worked out for durations under 12 months; a longer one, or an earliest
    // prescription lacking date, duration or sheet number, ends the check quietly.
    if (isEmpty(date) || isEmpty(duration) || isEmpty(sheet) || duration.toInt() >= 12) return;
    const std::optional<QDate> expiry = protocolExpiry(date.toDate(), duration.toInt());
    // The day of expiry itself already counts as expired: with an expiry of 10 July, a
    // prescription dated 9 July passes and one dated 10 July brings the warning.
    if (expiry && d.fillDate >= *expiry)
        warn(QStringLiteral("Протоколът е изтекъл! В амбулаторен лист N: ") + sheet.toString() +
             QStringLiteral(" има рецепта с този протокол и продължителност на протокола : ") + duration.toString() +
             QStringLiteral(" месеца"));
}

// False means the save must stop and the message was shown. The drugs array has to be filled by
// line, as check does, since the codes are taken from it by the same index.
bool PrescribingRules::drugFiles(const PrescriptionDraft& d, const std::array<QVariantMap, 3>& drugs)
{
    QStringList codes;
    for (int line = 1; line <= 3; ++line)
        if (hasDrug(d, line)) codes << text(drugs[line - 1].value(QStringLiteral("NZOK_COD")));
    // Drugs without an NZOK_COD cannot be found in the files. When no code is left there is
    // nothing to check, and the files need not exist.
    codes.removeAll(QString());
    if (codes.isEmpty()) return true;
    // One missing file skips both checks. The doctor is told so, but the prescription may still be
    // saved.
    if (!QFileInfo(nduPath_).isFile() || !QFileInfo(dpuPath_).isFile()) {
        note(QStringLiteral("Липсват файловете на лекарствения списък! Рецептата не е проверена за едномесечни "
                            "лекарства и ниво на заплащане."));
        return true;
    }
    const QHash<QString, int> restricted = drugfiles::restrictions(dpuPath_, codes);
    const bool threeMonth = isThreeMonth(d.copy.form.value(QStringLiteral("MONTH_RECEPT")));
    std::array<QString, 3> code;
    for (int line = 1; line <= 3; ++line) {
        if (!hasDrug(d, line)) continue;
        code[line - 1] = text(drugs[line - 1].value(QStringLiteral("NZOK_COD")));
        if (code[line - 1].isEmpty()) continue;
        // The value 1 marks a drug for one-month blanks; a code absent from the result counts as
        // 0, unrestricted. The first such line on a three-month prescription ends the check, so
        // one message appears at a time.
        if (restricted.value(code[line - 1], 0) == 1 && threeMonth) {
            warn(QString::fromUtf8(kOrdinalCap[line - 1]) +
                 QStringLiteral(" лекарство може да се изписва само на едномесечна рецепта!"));
            return false;
        }
    }
    const QHash<QString, QString> levels = drugfiles::paymentLevels(nduPath_, codes);
    std::array<QString, 3> level;
    for (int i = 0; i < 3; ++i)
        if (!code[i].isEmpty()) level[i] = levels.value(code[i]);
    // Every pair of lines that both have a level: a line without one hides nothing.
    const std::pair<int, int> pairs[] = {{1, 2}, {1, 3}, {2, 3}};
    for (const auto& [a, b] : pairs) {
        // With the levels "100", none and "50", the pairs 1-2 and 2-3 are passed over and the pair
        // 1-3 stops the save.
        if (level[a - 1].isEmpty() || level[b - 1].isEmpty() || level[a - 1] == level[b - 1]) continue;
        warn(QStringLiteral("На една рецепта не може да има частично и напълно заплащани от НЗОК лекарства! ") +
             QString::fromUtf8(kOrdinalCap[a - 1]) + QStringLiteral(" и ") + QString::fromUtf8(kOrdinal[b - 1]) +
             QStringLiteral(" лекарства се различават по степен на заплащане!"));
        return false;
    }
    return true;
}

// Four findings stop the save: a shown drug without a diagnosis, a shown line with gaps, a refusal
// by drugFiles, and a new prescription without a complete line. The rest are messages after which
// the save goes on. The order matters to the doctor, who sees the messages one by one up to the
// first that stops.
bool PrescribingRules::check(const PrescriptionDraft& d)
{
    if (d.protocolTicked) protocol(d);

    for (int line = 3; line >= 1; --line)
        if (d.showsDrug(line) && d.shown[line - 1].diagnosisText.trimmed().isEmpty()) {
            warn(QStringLiteral("Липсва код на заболяване при ") + QString::fromUtf8(kOrdinal[line - 1]) +
                 QStringLiteral(" лекарство!"));
            return false;
        }
    // A drug line the doctor began is not dropped without a word.
    for (int line = 1; line <= 3; ++line)
        if (d.showsDrug(line) && !d.complete(line)) {
            warn(QStringLiteral("Непълни данни при ") + QString::fromUtf8(kOrdinal[line - 1]) +
                 QStringLiteral(" лекарство!"));
            return false;
        }

    // One map per line, at line - 1. Lines without a drug keep an empty map, whose values read as
    // empty in the rules below.
    std::array<QVariantMap, 3> drugs;
    if (hasDrug(d, 1) || hasDrug(d, 2) || hasDrug(d, 3)) {
        // The rows are read in one transaction whose scope ends before the rules below open their
        // message boxes, so it does not stay open while the doctor reads them.
        db::Transaction reads(db_, db::TransactionParams::report());
        for (int line = 1; line <= 3; ++line)
            if (hasDrug(d, line))
                drugs[line - 1] = db::firstRow(
                    reads, QStringLiteral("SELECT NZOK_COD, SINGLERP, ATC, ACTIVE_MED FROM MEDLIST WHERE MED_ID = ?"),
                    {lineValue(d.copy, line, "MED_ID")});
    }
    if (!drugFiles(d, drugs)) return false;

    // Own blank: said only when two or more such drugs share the blank.
    std::vector<int> single;
    // The lines are gathered before a message is shown, because one such drug alone on the blank
    // is in order and needs no word.
    for (int line = 1; line <= 3; ++line)
        if (hasDrug(d, line) && text(drugs[line - 1].value(QStringLiteral("SINGLERP"))) == QLatin1String("1"))
            single.push_back(line);
    if (single.size() >= 2)
        for (int line : single)
            note(QStringLiteral("Лекарство ") + d.shown[line - 1].drugText + QStringLiteral(" се изписва на самостоятелна бланка!"));

    if (CommonVar.ReceptCheckOn) {
        const std::pair<int, int> pairs[] = {{1, 2}, {1, 3}, {2, 3}};
        for (const auto& [a, b] : pairs) {
            if (!hasDrug(d, a) || !hasDrug(d, b)) continue;
            if (sameDrugGroup(drugs[a - 1].value(QStringLiteral("ATC")), drugs[b - 1].value(QStringLiteral("ATC"))))
                note(QString::fromUtf8(kOrdinalCap[a - 1]) + QStringLiteral(" и ") + QString::fromUtf8(kOrdinal[b - 1]) +
                     QStringLiteral(" лекарство са от една лекарствена група!"));
        }
    }

    QVariantMap speciality;
    if (CommonVar.DocMedControlOn)
        speciality = db::firstRow(db_,
                                  QStringLiteral("SELECT C.DOCT_ID, C.DOCT_CODE FROM DOCTORS D "
                                                 "JOIN CODEDOCTORS C ON C.DOCT_ID = D.SIMP_ID WHERE D.PROFF_ID = ?"),
                                  {CommonVar.DoctorId});
    const QVariant specialityId = speciality.value(QStringLiteral("DOCT_ID"));
    // The speciality check is left out when the setting is off, when no speciality was found for
    // the doctor, and when its code is exactly "00".
    const bool checkSpeciality = CommonVar.DocMedControlOn && !isEmpty(specialityId) &&
                                 text(speciality.value(QStringLiteral("DOCT_CODE"))) != QLatin1String("00");
    for (int line = 1; line <= 3; ++line) {
        if (!hasDrug(d, line)) continue;
        const QString active = text(drugs[line - 1].value(QStringLiteral("ACTIVE_MED")));
        // Both letters are Cyrillic, so a Latin D would not match. An empty mark, or a drug with
        // no MEDLIST row, is reported as excluded too.
        if (active != QStringLiteral("Д") && active != QStringLiteral("д"))
            note(QStringLiteral("Лекарството: ") + d.shown[line - 1].drugText +
                 QStringLiteral(" е изключено от текущия лекарствен списък!"));
        if (checkSpeciality &&
            !db::exists(db_, QStringLiteral("SELECT 1 FROM MED_DOC_RELATION WHERE MED_ID = ? AND DOCT_ID = ?"),
                        {lineValue(d.copy, line, "MED_ID"), specialityId}))
            note(QStringLiteral("Лекарството: ") + d.shown[line - 1].drugText +
                 QStringLiteral(" не може да бъде изписвано от лекар с вашата специалност!"));
    }

    // Asked of new prescriptions alone: a stored one may lose its last drug, and store then clears
    // the links.
    if (d.isNew() && !d.complete(1) && !d.complete(2) && !d.complete(3)) {
        note(QStringLiteral("Няма напълно попълнени данни за нито едно от предписваните лекарства!"));
        return false;
    }
    return true;
}

// ----- the save -----

PrescriptionSaver::PrescriptionSaver(db::Database& db, int lockTimeoutSeconds)
    : db_(db), lockTimeoutSeconds_(lockTimeoutSeconds)
{
}

// Builds the text that replaceTherapy later searches for, so wording, separators and order must
// change in both together. Number 7 with one drug gives " RpNum 7, code, diagnosis, колич.1,
// сиг.text, за срок 30  ;". The first line ends in "  ;", the others in ";  ". A drug the local
// list does not name is left out, which can leave the number standing alone.
QString PrescriptionSaver::therapyLine(const QVariant& number, const PrescriptionDraft& d)
{
    QString out = QStringLiteral(" RpNum ") + text(number) + QStringLiteral(", ");
    for (int line = 1; line <= 3; ++line) {
        if (!d.showsDrug(line)) continue;
        const QVariantMap local = druglists::localDrug(lineValue(d.copy, line, "MED_ID"));
        if (isEmpty(local.value(QStringLiteral("SELL_NAME")))) continue;
        const ShownDrugLine& s = d.shown[line - 1];
        out += text(local.value(QStringLiteral("NZOK_COD"))) + QStringLiteral(", ") + s.diagnosisText +
               QStringLiteral(", колич.") + s.packs + QStringLiteral(", сиг.") + s.signature +
               QStringLiteral(", за срок ") + s.days + (line == 1 ? QStringLiteral("  ;") : QStringLiteral(";  "));
    }
    return out;
}

QString PrescriptionSaver::appendTherapy(const QVariant& terapy, const QString& line)
{
    const QString now = terapy.isNull() ? QString() : terapy.toString();
    // An empty therapy starts with a blank of its own, ahead of the one therapyLine begins with.
    return (now.isEmpty() ? QStringLiteral(" ") : now) + line;
}

// Exchanges the text of this prescription inside the sheet's therapy. The comma after the number
// keeps 12 from matching the line of 123, and the number is escaped so that its characters are not
// read as part of the pattern.
QString PrescriptionSaver::replaceTherapy(const QVariant& terapy, const QVariant& number, const QString& line)
{
    const QString now = terapy.isNull() ? QString() : terapy.toString();
    // The prescription's line as therapyLine wrote it: its number, then each drug's fund code, diagnosis, packages,
    // signature and days, each drug ending in "  ;" or ";  ". What the doctor wrote before or after it stays.
    const QRegularExpression written(
        QStringLiteral(" RpNum %1, (?:[^,;]*, [^,;]*, колич\\.[^,;]*, сиг\\.[^;]*?, за срок [^,;]*?(?:  ;|;  ))*")
            .arg(QRegularExpression::escape(text(number))));
    // The drug part may repeat zero times, so a line that named no drug is found as well. The
    // first match is replaced; without one the new line goes to the end.
    const QRegularExpressionMatch m = written.match(now);
    if (!m.hasMatch()) return appendTherapy(terapy, line);
    return now.left(m.capturedStart()) + line + now.mid(m.capturedEnd());
}

PrescriptionSaveOutcome PrescriptionSaver::save(const PrescriptionDraft& draft,
                                                const std::optional<UnconfirmedPrescription>& earlier)
{
    PrescribingRules rules(db_, drugfiles::nduPath(), drugfiles::dpuPath());
    // The rules have shown their message by now, so the outcome says Stopped without an error
    // text. Nothing was written, and an unconfirmed earlier save has not been looked into either.
    if (!rules.check(draft)) {
        PrescriptionSaveOutcome out;
        out.result = PrescriptionSaveOutcome::Result::Stopped;
        out.newPrescription = draft.isNew();
        return out;
    }
    return store(draft, earlier);
}

// Writes the blank and its three lines in one transaction, so either everything is stored or
// nothing is. An unconfirmed earlier save must be settled first: storing straight away could write
// the same new prescription twice. Storing does not run the rules; save does that beforehand.
PrescriptionSaveOutcome PrescriptionSaver::store(const PrescriptionDraft& d,
                                                 const std::optional<UnconfirmedPrescription>& earlier)
{
    if (earlier) return storeAfterUnconfirmed(d, *earlier);
    PrescriptionSaveOutcome out;
    out.newPrescription = d.isNew();
    // The draft stays as it was. New keys and links go into this copy, which is handed back as the
    // stored state.
    PrescriptionCopy result = d.copy;
    QVariantMap& form = result.form;
    form[QStringLiteral("FILL_DATE")] = d.fillDate;
    // With the protocol unticked, the date already in the blank's map is written back unchanged.
    if (d.protocolTicked) form[QStringLiteral("PROTOK_DATE")] = d.protocolDate;
    // Separates a connection lost before the commit, where the save is a plain failure, from one
    // lost during it, where the result is unknown.
    bool committing = false;
    // A new mark for each attempt. It is written into the blank's own row, so a later look at that
    // row can tell whether this attempt arrived.
    const QString mark = db::newSaveMark();
    try {
        db::Transaction tra(db_, db::TransactionParams::writer(lockTimeoutSeconds_));
        db::TransactionGuard unit(tra);

        if (!d.isNew()) {
            // What the editor read must still be what is stored: another workstation's change is not overwritten.
            const QVariant key = d.asRead.form.value(QStringLiteral("RPFORM_ID"));
            // The lock holds the row until the transaction ends, so nobody can change it between
            // this comparison and the UPDATE below.
            const QVariantMap now =
                db::firstRow(tra, QStringLiteral("SELECT * FROM RPFORM WHERE RPFORM_ID = ? WITH LOCK"), {key});
            bool changed = now.isEmpty();
            // Compared with what was read and not with the copy, which already holds the doctor's
            // changes. A row that has vanished counts as changed.
            for (const char* c : kFormCompared)
                changed = changed || !sameStored(now.value(QLatin1String(c)), d.asRead.form.value(QLatin1String(c)));
            for (int i = 0; i < 3 && !changed; ++i) {
                // A line not stored when the editor read it has no row to compare; it is inserted
                // below if complete.
                if (!d.copy.lineStored[i]) continue;
                const QVariantMap line = db::firstRow(
                    tra, QStringLiteral("SELECT * FROM RPMED WHERE RPMED_ID = ? WITH LOCK"),
                    {d.asRead.lines[i].value(QStringLiteral("RPMED_ID"))});
                changed = line.isEmpty();
                for (const char* c : kLineColumns)
                    changed = changed || !sameStored(line.value(QLatin1String(c)), d.asRead.lines[i].value(QLatin1String(c)));
            }
            if (changed) {
                out.result = PrescriptionSaveOutcome::Result::ChangedElsewhere;
                return out;  // the guard rolls back
            }
        }

        db::Query q(db_, tra);
        // The lines go first because the blank's row stores their keys, and a new line has its key
        // only after its INSERT.
        for (int i = 0; i < 3; ++i) {
            QVariantMap& line = result.lines[i];
            QVariantList values;
            // The values follow the order of kLineColumns, which both the UPDATE and the INSERT
            // below repeat; a column moved in one place must move in the others.
            for (const char* c : kLineColumns) values << storedValue(line.value(QLatin1String(c)));
            if (result.lineStored[i]) {
                q.setSql(QStringLiteral("UPDATE RPMED SET MED_ID = ?, MKB_ID = ?, PACK_NUM = ?, SIGNATURE = ?, DAYS = ?, "
                                        "GENZAM = ? WHERE RPMED_ID = ?"));
                values << line.value(QStringLiteral("RPMED_ID"));
                q.setParams(values);
                q.open();
                q.close();
                // A line cleared of its drug is no longer on the blank: its row stays, its link goes, so no print
                // or report finds it and a blank left with no drug is purged as any other.
                if (isEmpty(line.value(QStringLiteral("MED_ID")))) {
                    form[QLatin1String(drugLineLink(i + 1))] = QVariant();
                    result.lines[i] = PrescriptionCopy::freshLine();
                    result.lineStored[i] = false;
                } else {
                    form[QLatin1String(drugLineLink(i + 1))] = line.value(QStringLiteral("RPMED_ID"));
                }
            } else if (d.complete(i + 1)) {
                q.setSql(QStringLiteral("INSERT INTO RPMED (RPMED_ID, MED_ID, MKB_ID, PACK_NUM, SIGNATURE, DAYS, GENZAM) "
                                        "VALUES (0, ?, ?, ?, ?, ?, ?) RETURNING RPMED_ID"));
                q.setParams(values);
                // The key comes back from the INSERT itself and is set in the copy, so the next
                // save of this prescription updates the row instead of adding another.
                line[QStringLiteral("RPMED_ID")] =
                    db::insertedKey(q, QStringLiteral("RPMED"), QStringLiteral("RPMED_ID")).toInt();
                result.lineStored[i] = true;
                form[QLatin1String(drugLineLink(i + 1))] = line.value(QStringLiteral("RPMED_ID"));
            } else {
                // A line that is neither stored nor complete gets no row, and its link is cleared
                // so that the blank points at nothing.
                form[QLatin1String(drugLineLink(i + 1))] = QVariant();
            }
        }

        QVariantList values;
        // These eight values open both statements below in this order; patient, number and mark
        // follow, and the UPDATE adds the key for its WHERE.
        for (const char* c : {"FILL_DATE", "MONTH_RECEPT", "MED1_ID", "MED2_ID", "MED3_ID", "PROTOK_NUM", "PROTOK_DATE",
                              "PROTOK_DUR"})
            values << storedValue(form.value(QLatin1String(c)));
        // The prescription carries its patient and number itself, so that it is found even when no sheet names it.
        if (d.isNew()) {
            out.number = d.slotNumber;
            // A number the slot already shows is kept. Otherwise the next one is drawn within this
            // transaction, and numberTaken tells the caller so.
            if (isEmpty(d.slotNumber)) {
                out.number = DocumentCounters::takeNext(tra, AmbSheet::kPrescriptionCounter);
                out.numberTaken = true;
            }
            values << storedValue(d.patientId) << out.number << mark;
            q.setSql(QStringLiteral("INSERT INTO RPFORM (RPFORM_ID, FILL_DATE, MONTH_RECEPT, MED1_ID, MED2_ID, MED3_ID, "
                                    "PROTOK_NUM, PROTOK_DATE, PROTOK_DUR, PATIENT_ID, REP_NUM, SAVE_MARK) "
                                    "VALUES (0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING RPFORM_ID"));
            q.setParams(values);
            form[QStringLiteral("RPFORM_ID")] =
                db::insertedKey(q, QStringLiteral("RPFORM"), QStringLiteral("RPFORM_ID")).toInt();
        } else {
            // A draft without patient or number leaves the stored ones standing, through COALESCE.
            // The mark is replaced on each change, which makes it the sign of the blank's latest
            // write.
            q.setSql(QStringLiteral("UPDATE RPFORM SET FILL_DATE = ?, MONTH_RECEPT = ?, MED1_ID = ?, MED2_ID = ?, "
                                    "MED3_ID = ?, PROTOK_NUM = ?, PROTOK_DATE = ?, PROTOK_DUR = ?, "
                                    "PATIENT_ID = COALESCE(?, PATIENT_ID), REP_NUM = COALESCE(?, REP_NUM), "
                                    "SAVE_MARK = ? WHERE RPFORM_ID = ?"));
            values << storedValue(d.patientId) << storedValue(d.slotNumber) << mark
                   << form.value(QStringLiteral("RPFORM_ID"));
            q.setParams(values);
            q.open();
            q.close();
            out.number = d.slotNumber;
        }
        // Set before the hook and the commit, so a lost connection reported by either hook is also
        // treated as an unknown result.
        committing = true;
        if (beforeCommit) beforeCommit();
        unit.commit();
        if (afterCommit) afterCommit();
    } catch (const db::DbError& e) {
        // Other errors during the commit, and a connection lost earlier, fall through to the plain
        // failure below.
        if (committing && e.isConnectionLost()) {
            // The commit went out but its answer did not come back: the prescription may be stored.
            result.formStored = true;
            out.result = PrescriptionSaveOutcome::Result::Failed;
            out.error = e.message();
            // Keeps the draft as typed, the rows as sent with their keys, the number and the mark:
            // what the next save needs to recognise this one and, if it arrived, to report it as
            // saved.
            out.unconfirmed = UnconfirmedPrescription{d, result, out.number, out.numberTaken, mark};
            warn(kUnknownText + QStringLiteral("\n\n") + e.message());
            return out;
        }
        // No message is shown here; the error text and the lock flag go to the caller. The number
        // is cleared because the prescription that was to carry it was not stored.
        out.result = PrescriptionSaveOutcome::Result::Failed;
        out.error = e.message();
        out.lockConflict = e.isLockConflict();
        out.number = QVariant();
        out.numberTaken = false;
        return out;
    }
    result.formStored = true;
    out.rpformId = form.value(QStringLiteral("RPFORM_ID")).toInt();
    // A changed prescription's line too: the sheet's therapy shows what the prescription holds now.
    if (d.isNew() || !isEmpty(out.number)) out.therapyLine = therapyLine(out.number, d);
    out.stored = result;
    out.result = PrescriptionSaveOutcome::Result::Saved;
    return out;
}

// Asks the database whether the earlier save is there. A connection still down throws a DbError,
// which storeAfterUnconfirmed catches.
db::LostSave PrescriptionSaver::storedBy(const UnconfirmedPrescription& u)
{
    // The key alone is not proof, nor are the values: a key and a number the server handed out just before it went
    // down may be handed out again to another workstation's prescription of the same drugs. A new blank of that key
    // carrying this save's first mark is its own, whatever was written over it since; a change is its own while it is
    // the blank's latest write. Its lines went in the same transaction.
    return db::lostSave(db_, QStringLiteral("RPFORM"), QStringLiteral("RPFORM_ID"),
                        u.sent.form.value(QStringLiteral("RPFORM_ID")), u.mark, u.draft.isNew());
}

// Settles the earlier save before anything new is written. Still unknown: it is handed back for
// the next attempt. Not stored: the draft is saved in the usual way. Stored: a stored prescription
// changed since is saved again on top of it, and otherwise the earlier save is reported as this
// one's result.
PrescriptionSaveOutcome PrescriptionSaver::storeAfterUnconfirmed(const PrescriptionDraft& d,
                                                                 const UnconfirmedPrescription& u)
{
    db::LostSave found = db::LostSave::NotStored;
    try {
        found = storedBy(u);
    } catch (const db::DbError& e) {
        // Still not known: nothing is written now, the editor keeps the save for its next one.
        PrescriptionSaveOutcome out;
        out.newPrescription = d.isNew();
        out.error = e.message();
        out.unconfirmed = u;
        warn(kUnknownText + QStringLiteral("\n\n") + e.message());
        return out;
    }
    // That save stored nothing: this one saves as any other.
    if (found == db::LostSave::NotStored) return store(d);
    // Stored, and changed by another workstation since: what was typed after that save is a change of a blank
    // another changed, which the next "Запис" refuses to write over it.
    const bool changedSince = found == db::LostSave::StoredChangedSince;
    note(changedSince ? kStoredText + QStringLiteral(" След това е променена от друга работна станция.") : kStoredText);
    if (!u.draft.isNew() && !d.sameBlank(u.draft)) {
        // A change of a stored prescription: what was changed since goes over what that save stored.
        PrescriptionDraft again = d;
        // The comparison in store must start from what that save wrote; against the older reading,
        // its own changes would look like another workstation's.
        again.asRead = u.sent;
        return store(again);
    }
    PrescriptionSaveOutcome out;
    // Saved although this call wrote nothing: storedEarlier tells the caller that the rows come
    // from the earlier save.
    out.result = PrescriptionSaveOutcome::Result::Saved;
    out.storedEarlier = true;
    out.newPrescription = u.draft.isNew();
    out.rpformId = u.sent.form.value(QStringLiteral("RPFORM_ID")).toInt();
    out.number = u.number;
    out.numberTaken = u.numberTaken;
    // Built from the earlier draft, because the sheet must show what is stored and not what was
    // typed since.
    if (out.newPrescription) out.therapyLine = therapyLine(u.number, u.draft);
    out.stored = u.sent;
    if (!d.sameBlank(u.draft)) {
        // A new prescription changed after that save: the examination record learns of the stored one now, and the
        // changes wait, as a change of it, for the next "Запис".
        PrescriptionCopy later = d.copy;
        // Marked as stored and given the keys of that save, so that the next save changes this
        // blank instead of inserting a second one.
        later.formStored = true;
        for (const char* c : {"RPFORM_ID", "MED1_ID", "MED2_ID", "MED3_ID"})
            later.form[QLatin1String(c)] = u.sent.form.value(QLatin1String(c));
        for (int i = 0; i < 3; ++i) {
            // Lines that save did not store keep the state they have in the draft; the others take
            // over their row key and will be updated.
            if (!u.sent.lineStored[i]) continue;
            later.lines[i][QStringLiteral("RPMED_ID")] = u.sent.lines[i].value(QStringLiteral("RPMED_ID"));
            later.lineStored[i] = true;
        }
        out.laterChanges = later;
        // Left out when another workstation changed the blank, since the message above has already
        // told of that change.
        if (!changedSince)
            warn(QStringLiteral("Промените в рецептата след този запис още не са записани: натиснете „Запис“ отново."));
    }
    return out;
}

}  // namespace quorvel
