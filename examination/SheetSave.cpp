#include "examination/SheetSave.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QVariant>
#include <algorithm>
#include <mutex>

#include "examination/AmbSheet.h"
#include "examination/IssuedDocuments.h"
#include "examination/SickLeaveRules.h"
#include "examination/SheetValues.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/DrawnKey.h"
#include "platform/db/Query.h"
#include "platform/db/SaveMark.h"
#include "platform/db/StatementPlans.h"
#include "platform/ui/Messages.h"
#include "shell/DocumentCounters.h"

namespace quorvel {

namespace {

const QString kWarn = QStringLiteral("Внимание!");
const QString kNote = QStringLiteral("Внимание");

const QString kStoreAnywayText = QStringLiteral("Да се запише ли листът въпреки това?");

const QString kLockConflictText = QStringLiteral(
    "Амбулаторния лист или данни свързани с преглеждания пациент се редактират в момента от друг потребител на "
    "програмата! Не е възможно да редактирате същия документ! Записа е невъзможен!");

using sheetvalues::get;
using sheetvalues::isEmpty;
using sheetvalues::keyOf;
using sheetvalues::put;
using sheetvalues::sameStored;

bool empty(const SheetRecord& r, const char* column) { return isEmpty(get(r, QString::fromLatin1(column))); }
bool isSet(const SheetRecord& r, const char* column) { return !empty(r, column); }
bool ticked(const SheetRecord& r, const char* column)
{
    const QVariant v = get(r, QString::fromLatin1(column));
    return !isEmpty(v) && v.toInt() == 1;
}
QString text(const SheetRecord& r, const char* column) { return get(r, QString::fromLatin1(column)).toString().trimmed(); }
int number(const SheetRecord& r, const char* column) { return get(r, QString::fromLatin1(column)).toInt(); }

void warn(const QString& t) { ui::showMessage(kWarn, t); }
void note(const QString& t) { ui::showMessage(kNote, t); }

using db::exists;
using db::scalar;

bool isNewSheet(const SheetRecord& r) { return empty(r, "AMBULLIST_ID") || number(r, "AMBULLIST_ID") == 0; }

// "Update conflicts with concurrent update": another workstation held the row, and either committed while this one
// waited or kept it past the lock time-out; the time waited tells the two apart.
bool rowWasBusy(const db::DbError& e)
{
    return e.isServerError() && e.message().contains(QLatin1String("update conflicts with concurrent update"));
}

// The stored row of a saved sheet, locked until the transaction ends; empty when the row is gone. Another
// workstation's commit while this one waited for the row is read again as it now stands.
SheetRecord lockedSheet(db::Transaction& tra, int key)
{
    const qint64 timedOutMs = std::max<qint64>(0, qint64(tra.params().lockTimeoutSeconds) * 1000 - 1000);
    for (int attempt = 1;; ++attempt) {
        QElapsedTimer thisAttempt;
        thisAttempt.start();
        try {
            return db::firstRow(tra, QStringLiteral("SELECT * FROM AMBULATLIST WHERE AMBULLIST_ID = ? WITH LOCK"), {key});
        } catch (const db::DbError& e) {
            if (!rowWasBusy(e) || attempt >= 10 || thisAttempt.elapsed() >= timedOutMs) throw;
        }
    }
}

// The row as read and as now stored differ in these columns (only columns the read copy holds are compared).
using sheetvalues::changedColumns;

// Raised inside the save's transaction when there is no active contract period to put a new sheet in.
struct NoActivePeriod {};

// Raised inside the save's transaction when the saved sheet is no longer the row the window read: the transaction
// is rolled back before the doctor is told anything.
struct RowChangedElsewhere {
    SheetRecord stored;
    QStringList columns;
};

// The value as it goes into the row: cleared text is stored as NULL, the way an empty field reads back.
QVariant stored(const QVariant& v)
{
    if (v.isValid() && !v.isNull() && v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty())
        return {};
    return v;
}

QVariant orNull(int v) { return v > 0 ? QVariant(v) : QVariant(); }

}  // namespace

// The columns of AMBULATLIST: the only names a record may carry into the statements of the post, and the length
// of each text column.
struct SheetSaver::Columns {
    QSet<QString> names;
    QHash<QString, int> textLength;

    static Columns read(db::Transaction& tra)
    {
        db::Query q(tra.database(), tra);
        q.setSql(QStringLiteral(
            "SELECT TRIM(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE, F.RDB$CHARACTER_LENGTH FROM RDB$RELATION_FIELDS RF "
            "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE WHERE RF.RDB$RELATION_NAME = ?"));
        q.setParams({QStringLiteral("AMBULATLIST")});
        q.open();
        Columns c;
        constexpr int kChar = 14, kVarchar = 37;
        for (; !q.eof(); q.next()) {
            const QString name = q.field(0).toString().toUpper();
            c.names.insert(name);
            const int type = q.field(1).toInt();
            if ((type == kChar || type == kVarchar) && !isEmpty(q.field(2))) c.textLength.insert(name, q.field(2).toInt());
        }
        return c;
    }

    // Read once per attachment and structure: the system tables cost more than the rest of a save's reads.
    static Columns of(db::Database& db)
    {
        static std::mutex lock;
        static quint64 stamp = 0;
        static Columns kept;
        {
            const std::lock_guard<std::mutex> hold(lock);
            if (stamp != 0 && stamp == db::structureStamp(db)) return kept;
        }
        const quint64 now = db::structureStamp(db);
        db::Transaction reads(db, db::TransactionParams::report());
        Columns c = read(reads);
        const std::lock_guard<std::mutex> hold(lock);
        stamp = now;
        kept = c;
        return c;
    }
};

// What the checks decided and the transaction carries out.
struct SheetSaver::Pending {
    bool maternalRegister = false;
    QString maternalMkb;
    QString maternalWeek;
    bool prophylaxisRegister = false;
    bool dispensaryOffer = false;
};

SheetSaver::SheetSaver(db::Database& db, int lockTimeoutSeconds) : db_(db), lockTimeoutSeconds_(lockTimeoutSeconds) {}

int SheetSaver::spacingInterval(const LatestExamination& latest, const SpacingIntervals& intervals, bool isSpecialist)
{
    const auto minutes = [](const std::optional<int>& v) { return v ? *v : 20; };
    if (latest.officeVisitKind == AmbSheet::kPrimaryVisit) return minutes(intervals.primary);
    int a = minutes(intervals.secondary);
    if (latest.dispensary) a = minutes(intervals.dispensary);
    if (isSpecialist) {
        if (latest.programme == AmbSheet::kMaternalProgramme) a = minutes(intervals.maternal);
        if (latest.highSpecialised) a = 20;
    }
    return a;
}

QTime SheetSaver::spacedTime(const QTime& timeField, const std::optional<LatestExamination>& latest,
                             const SpacingIntervals& intervals, bool isSpecialist, bool timePostOn)
{
    if (!latest || !latest->time.isValid()) return timeField;
    // A negative setting would put the sheet before the one it follows.
    const int a = std::max(0, spacingInterval(*latest, intervals, isSpecialist));
    const QTime& last = latest->time;
    const int typed = timeField.hour() * 60 + timeField.minute();
    const int previous = last.hour() * 60 + last.minute();
    if (typed - previous >= a && !timePostOn) return timeField;

    constexpr qint64 kDay = 24LL * 60 * 60 * 1000;
    const qint64 next = qint64(last.msecsSinceStartOfDay()) + qint64(a) * 60 * 1000;
    // The sheet stays on its day: past midnight it is held at the day's last minute, still after the other one.
    if (next >= kDay) return QTime(23, 59, last.second(), last.msec());
    return QTime::fromMSecsSinceStartOfDay(int(next));
}

SpacingIntervals SheetSaver::readIntervals(db::Transaction& tra)
{
    const QVariantMap row = db::firstRow(
        tra, QStringLiteral("SELECT FIRST 1 OBSERV_TIME_DEL, SEC_TIME_DEL, DISP_TIME_DEL, WOMAN_TIME_DEL FROM COMMONDATA"));
    const auto opt = [&](const char* column) {
        const QVariant v = row.value(QString::fromLatin1(column));
        return isEmpty(v) ? std::nullopt : std::optional<int>(v.toInt());
    };
    return {opt("OBSERV_TIME_DEL"), opt("SEC_TIME_DEL"), opt("DISP_TIME_DEL"), opt("WOMAN_TIME_DEL")};
}

std::optional<LatestExamination> SheetSaver::readLatest(db::Transaction& tra, const QDate& date)
{
    const QVariantMap row =
        db::firstRow(tra,
                     // In the order of the day-and-time index, so the engine reads one entry of it.
                     QStringLiteral("SELECT FIRST 1 OBSERV_TIME, AMB_OBS_SUB, DISP_OBS, COMMPROG_NUM, VSD FROM AMBULATLIST "
                                    "WHERE OBSERV_DATA = ? AND OBSERV_TIME IS NOT NULL "
                                    "ORDER BY OBSERV_DATA DESC, OBSERV_TIME DESC"),
                     {date});
    if (row.isEmpty()) return std::nullopt;
    return LatestExamination{row.value(QStringLiteral("OBSERV_TIME")).toTime(),
                             row.value(QStringLiteral("AMB_OBS_SUB")).toString().trimmed(),
                             row.value(QStringLiteral("DISP_OBS")).toInt() == 1,
                             row.value(QStringLiteral("COMMPROG_NUM")).toString().trimmed(),
                             row.value(QStringLiteral("VSD")).toInt() == 1};
}

std::optional<int> SheetSaver::activePeriod(db::Transaction& tra)
{
    const QVariant id = scalar(tra, QStringLiteral("SELECT FIRST 1 PERIOD_ID FROM PERIODS WHERE PERIOD_STATUS = ?"),
                               {QStringLiteral("активен")});
    if (isEmpty(id)) return std::nullopt;
    return id.toInt();
}

bool SheetSaver::runChecks(SheetRecord& r, const SheetContext& c, SaveOutcome& outcome, Pending& pending)
{
    db::Transaction reads(db_, db::TransactionParams::report());
    const bool paid = ticked(r, "PAY_OBSERV");
    const QDate examDate = get(r, "OBSERV_DATA").toDate();

    // A sheet dated ahead falls out of its month's report: the doctor confirms such a date before anything else,
    // when the sheet is new or its date was changed.
    const bool dateChanged = !c.asRead || get(*c.asRead, "OBSERV_DATA").toDate() != examDate;
    if (examDate.isValid() && examDate > c.today && dateChanged &&
        !ui::ask(kNote, QStringLiteral("Датата на прегледа %1 е след днешната дата! Желаете ли прегледът да бъде "
                                       "записан с тази дата?")
                            .arg(examDate.toString(QStringLiteral("dd.MM.yyyy"))))) {
        outcome.result = SaveOutcome::Result::StoppedFutureDate;
        return false;
    }

    // The whole sheet. What it lacks is told in one question before anything is stored, so that a sheet is never
    // stored after words that read as a refusal: "Не" stops the save, "Да" stores the sheet as it is.
    QStringList lacking;
    const auto lacks = [&lacking](const char* t) { lacking << QString::fromUtf8(t); };
    if (text(r, "COMMPROG_NUM") == AmbSheet::kMaternalProgramme && empty(r, "GESTAC_WEEK"))
        lacks("Маркирано е майчино здравеопазване, но не е маркирана гестационната седмица!");
    if (!empty(r, "LKK_MEMBERS") && number(r, "LKK_MEMBERS") == 1 && empty(r, "LKK_UIN1"))
        lacks("Не са попълнени данните за членът на ЛКК!");
    if (!empty(r, "LKK_MEMBERS") && number(r, "LKK_MEMBERS") == 2 && (empty(r, "LKK_UIN1") || empty(r, "LKK_UIN2")))
        lacks("Не са попълнени данните за членовете на ЛКК!");
    if (ticked(r, "HOSPITALIZ") && empty(r, "CLINIC_PATH"))
        lacks("Не е попълнен номер на клинична пътека, а е маркирано, че пациента се хоспитализира!");
    // The window puts the cursor into the first of the missing texts it was told of.
    const auto missing = [&](const char* column, const char* text) {
        if (!empty(r, column)) return;
        lacks(text);
        if (outcome.missingText.isEmpty()) outcome.missingText = QLatin1String(column);
    };
    missing("ANAMNEZA", "Липсва анамнеза!");
    missing("REAL_CONDIT", "Липсва обективно състояние!");
    if (ticked(r, "ILL_LIST") && !ticked(r, "FIRSTLIST") && !ticked(r, "SECONDLIST"))
        lacks("Маркиран е болничен, но не е отбелязан видът му!");
    missing("LEAD_MKB", "Липсва водещо заболяване!");
    if (!lacking.isEmpty() &&
        !ui::ask(kWarn, lacking.join(QLatin1Char('\n')) + QStringLiteral("\n\n") + kStoreAnywayText)) {
        outcome.result = SaveOutcome::Result::StoppedIncomplete;
        return false;
    }

    if (c.isSpecialist) {
        if (isSet(r, "ZAM_UIN") && !ticked(r, "ZAMESTVASH") && !ticked(r, "NAET"))
            note("Маркиран е УИН на замаестващ, но не е отбелязано дали е заместващ или нает!");

        const QString kind = c.officeVisitKind ? c.officeVisitKind->trimmed() : text(r, "AMB_OBS_SUB");
        // The received referral's dates are the ones its pickers show at this save, whatever had the focus when
        // they were set: the referral's date on every visit the fund pays, the primary visit's on a secondary one,
        // in the surgery or at home.
        if (!paid && c.referralDate.isValid()) put(r, "NAPOPLDATA", c.referralDate);
        if ((kind == AmbSheet::kSecondaryVisit || text(r, "DOM_OBS_SUB") == AmbSheet::kSecondaryVisit) &&
            c.firstVisitDate.isValid())
            put(r, "DATE_FIRST_VIS", c.firstVisitDate);
        if (kind == AmbSheet::kPrimaryVisit) {
            // Highly specialised: one of the first three procedures whose code is marked VSD (the fourth slot
            // does not count).
            bool highSpec = false;
            for (const char* slot : {"C_SIMP_1_ID", "C_SIMP_2_ID", "C_SIMP_3_ID"}) {
                if (empty(r, slot)) continue;
                const QVariant vsd = scalar(reads, QStringLiteral("SELECT VSD FROM CODEPROCEDURE WHERE PROCEDURE_ID = ?"),
                                            {number(r, slot)});
                if (!isEmpty(vsd) && vsd.toInt() == 1) highSpec = true;
            }
            const bool blank3A = text(r, "DOC_TYPE") == AmbSheet::kBlankHighSpec;
            if (blank3A && !highSpec) {
                note("Пациентът е изпратен с бланка 3А, а нямате извършена нито една ВСД процедура! Изберете я от "
                     "/Извършени процедури за СИМП/.");
                note("В случай че в падащия списък с процедурите липсва извършваната от вас процедура, може да я "
                     "добавите от меню Служебни данни/Кодове. След това рестартирайте програмата!");
            }
            if (highSpec && !blank3A) note("Пациентът не е изпратен с бланка 3А, а има извършена ВСД процедура!");
            // The dates are compared as whole days.
            if (examDate.isValid() && c.referralDate.isValid()) {
                if (c.referralDate.daysTo(examDate) >= 30)
                    note("Повече от 30 дни между дата на издаване на направлението и прегледа!");
                if (c.referralDate > examDate.addDays(1))
                    note("Датата на прегледа предхожда дата на издаване на направлението!");
            }
            if (!paid) {
                if (empty(r, "OPL_NUM")) note("Не е попълнен номера на направлението от ОПЛ!");
                if (empty(r, "OPLAMBLIST")) note("Не е попълнен номера на амбулаторния лист от ОПЛ!");
                if (empty(r, "OPL_DOC_ID")) {
                    note("Не е попълненo кой е изпращащия лекар в направлението от ОПЛ!");
                    outcome.markReferringDoctor = true;
                }
                if (empty(r, "NAPOPLDATA")) {
                    note("Не е попълнена дата на направлението от ОПЛ!");
                    outcome.markReferralDate = true;
                }
                if (empty(r, "DOC_TYPE")) {
                    note("Не е попълнен вида на бланката (3/3А/6) от ОПЛ!");
                    outcome.markReferralDate = true;
                }
                if (empty(r, "VISIT_TYPE")) {
                    note("Не е попълнен типа на заболяването (остро,хронично..) от бланката на изпращашия лекар! "
                         "Можете да го попълните в текущия амб. лист в часта Направление от ОПЛ/СИМП.");
                    outcome.markReferralDate = true;
                }
            }
        } else if (kind == AmbSheet::kSecondaryVisit && !paid) {
            if (empty(r, "AMBLIST_FIRSTVISIT_NUM")) note("Не е попълнен номера на листа от първичното посещение!");
            if (empty(r, "DATE_FIRST_VIS")) note("Не е попълнена датата на първичното посещение!");
            if (empty(r, "OPL_DOC_ID"))
                note("В програмата липсват данни за първичното посещение! Моля, въведете кой е изпращащият лекар, "
                     "издал направлението за СИМП към вас! Това можете да направите в текущия лист, в частта "
                     "„Направление от ОПЛ/СИМП“.");
            if (empty(r, "OPL_NUM"))
                note("В програмата липсват данни за първичното посещение! Моля, въведете номера на направлението, с "
                     "което пациентът е дошъл при вас! Това можете да направите в текущия лист, в частта "
                     "„Направление от ОПЛ/СИМП“.");
        }
        if (isSet(r, "ZAM_UIN") && text(r, "ZAM_UIN").size() != 10)
            note("УИН на заместващия не е с размер 10 знака!");
    } else if (isSet(r, "C_SIMP_1_ID") || isSet(r, "C_SIMP_2_ID") || isSet(r, "C_SIMP_3_ID")) {
        note("ОПЛ не може да извършва процедури за симп!");
    }

    const int commissionReasons =
        int(ticked(r, "LKK")) + ticked(r, "LKK_OSTRO_ZAB") + ticked(r, "REQUESTLKK") + ticked(r, "PREPARELKK");
    if (commissionReasons > 1) note("Mаркирана е повече от една причина за издаване на талон за ЛКК!");

    // Fields the save fills in itself.
    if (empty(r, "RECEPTTYPE") && ticked(r, "RECEPT_VISIT")) put(r, "RECEPTTYPE", AmbSheet::kDefaultPrescriptionKind);
    put(r, "CURRENT_ZAM_DOC", c.substituteDoctor ? 1 : 0);

    // Prophylaxis.
    const bool prophylactic = ticked(r, "PROFILAKT_OBS");
    if (prophylactic && !ticked(r, "NOT_DISPANS_18") && empty(r, "COMMPROG_NUM"))
        note("Маркиран е профилактичен преглед, но не е доуточнено дали е на лице над 18 г., или е по програма "
             "„Майчино/Детско здравеопазване“!");
    if (!prophylactic && isSet(r, "COMMPROG_NUM"))
        note("Маркирана е програма за профилактичен преглед („Майчино/Детско здравеопазване“), но не е маркирано, "
             "че прегледът е профилактичен!");
    if (!prophylactic && ticked(r, "NOT_DISPANS_18"))
        note("Маркиран е преглед на лице над 18 г., но не е маркирано, че е профилактичен!");

    const bool primary = text(r, "AMB_OBS_SUB") == AmbSheet::kPrimaryVisit;
    const bool hasPatient = isSet(r, "PATIENT_ID");
    const int patientId = number(r, "PATIENT_ID");

    // The maternal-health register: offered at a primary visit of a pregnant woman not yet in it. The entry is
    // written only when the sheet is saved.
    if (text(r, "COMMPROG_NUM") == AmbSheet::kMaternalProgramme && hasPatient && isSet(r, "GESTAC_WEEK")) {
        QString mkb = c.leadDiagnosisCode.trimmed();
        if (mkb.isEmpty() && isSet(r, "LEAD_MKB"))
            mkb = scalar(reads, QStringLiteral("SELECT MKB_CODE FROM MKB_CODE WHERE MKB_ID = ?"), {number(r, "LEAD_MKB")})
                      .toString()
                      .trimmed();
        const bool registered = !isEmpty(
            scalar(reads, QStringLiteral("SELECT WOMREG_DATE FROM PATIENT WHERE PATIENT_ID = ?"), {patientId}));
        if (!mkb.isEmpty() && !registered) {
            if (!primary) {
                warn("Не можете да включите в регистър Майчино здравеопазване пациентка при вторичен преглед! "
                     "Прегледът ви ще отпадне!");
            } else if (ui::ask(kNote, "Желаете ли пациентката да бъде включен в регистър Майчино здравеопазване?")) {
                pending.maternalRegister = true;
                pending.maternalMkb = mkb;
                pending.maternalWeek = text(r, "GESTAC_WEEK");
            }
        }
    }

    // The register of prophylactic examinations of adults (general practitioners).
    if (!c.isSpecialist && ticked(r, "NOT_DISPANS_18") && hasPatient) {
        const bool registered = !isEmpty(
            scalar(reads, QStringLiteral("SELECT PROFILAK_REG_DATE FROM PATIENT WHERE PATIENT_ID = ?"), {patientId}));
        if (!registered) {
            if (!primary)
                warn("Не можете да включите пациент в регистър „Профилактични прегледи на лица над 18 г.“ при "
                     "вторичен преглед! Прегледът ви ще отпадне!");
            else if (ui::ask(kNote, "Желаете ли пациента да бъде включен в регистър „Профилактични прегледи на лица над 18 г.“?"))
                pending.prophylaxisRegister = true;
        }
    }

    // The dispensary register.
    if (ticked(r, "DISP_OBS") && hasPatient && isSet(r, "LEAD_MKB")) {
        const QVariantMap registered =
            db::firstRow(reads, QStringLiteral("SELECT PATH_ID, ENDDATE FROM DISP_PATIENTS WHERE PATH_ID = ? AND MKB_ID = ?"),
                         {patientId, number(r, "LEAD_MKB")});
        if (!registered.isEmpty()) {
            if (!isEmpty(registered.value(QStringLiteral("ENDDATE"))))
                warn("Извършвате диспансерeн преглед, а пациента е отписан по тази диагноза от диспансерния ви регистър!");
        } else if (!primary) {
            warn("Не можете да диспансеризирате при вторичен преглед! Прегледът ви ще отпадне!");
        } else {
            pending.dispensaryOffer = true;
        }
    }

    const int reasons = int(ticked(r, "KONSULT_OBS")) + ticked(r, "PROFILAKT_OBS") + ticked(r, "DISP_OBS") +
                        ticked(r, "VSD") + ticked(r, "RECEPT_HOSPIT") + ticked(r, "WORK_EKSPERT");
    if (reasons > 1)
        note("Маркирани са повече от една причина за посещение- консултация/профилактичен/диспансерен/ВСД/рецепта на "
             "хоспит. лице..!");

    if (ticked(r, "ILL_LIST")) {
        if (c.sickLeaveFrom.isValid()) put(r, "BOLLNICH_OT", c.sickLeaveFrom);
        if (c.sickLeaveTo.isValid()) put(r, "BOLLNICH_DO", c.sickLeaveTo);
        // The dates reach the record even when the pickers were never touched; so does their day count, which the
        // monthly report cannot do without. A count the doctor typed stays.
        if (empty(r, "NUMHOSP_DAY") && c.sickLeaveFrom.isValid() && c.sickLeaveTo.isValid())
            if (const sickleave::DayCount count = sickleave::dayCount(c.sickLeaveFrom, c.sickLeaveTo); !count.warn)
                put(r, "NUMHOSP_DAY", count.days);
    }

    if (!c.patientInsured) note("Пациента не е здравноосигурен!");

    // The visit kind: the doctor may go back and set it.
    const bool noKind = !ticked(r, "AMBULAT_OBS") && !ticked(r, "DOMASH_OBS") && empty(r, "AMB_OBS_SUB") &&
                        empty(r, "DOM_OBS_SUB") && !ticked(r, "TELK_EKSPERT") && !ticked(r, "RECEPT_HOSPIT") &&
                        !ticked(r, "VSD") && !ticked(r, "INCIDENT_VISIT") && !ticked(r, "WORK_EKSPERT");
    if (noKind && ui::ask(kNote, "Внимание! Вида на прегледа (първичен/вторичен )не е указан .Желаете ли да го "
                                 "посочите сега?")) {
        outcome.result = SaveOutcome::Result::StoppedForVisitKind;
        return false;
    }
    return true;
}

void SheetSaver::numberDocuments(db::Transaction& tra, SheetRecord& s, const SheetContext& c)
{
    const auto take = [&](CounterKind kind) { return DocumentCounters::takeNext(tra, kind); };
    // Referrals to a specialist or for a highly specialised activity: a chosen speciality whose referral has no
    // row yet, or no number, takes the next number, only while the group's switch is ticked (an unticked switch
    // emptied the numbers, and its re-tick gives them back).
    for (const auto& slot : AmbSheet::kConsultationSlots)
        if (ticked(s, "CONSULT_SIMP") && isSet(s, slot.speciality) && (empty(s, slot.link) || empty(s, slot.number)))
            put(s, slot.number, take(AmbSheet::kConsultationCounter));
    for (const auto& slot : AmbSheet::kHighSpecSlots)
        if (ticked(s, "VSD_NAP") && isSet(s, slot.speciality) && (empty(s, slot.link) || empty(s, slot.number)))
            put(s, slot.number, take(AmbSheet::kHighSpecCounter));
    for (const auto& slot : AmbSheet::kTestSlots)
        if (isSet(s, slot.link) && empty(s, slot.number)) put(s, slot.number, take(AmbSheet::kTestCounter));
    if (c.commissionTalon && empty(s, "LKK_NUM")) {
        const int n = take(AmbSheet::kCommissionTalonCounter);
        put(s, "LKK_TALON_NUM", n);
        put(s, "LKK_NUM", n);
    }
    if (ticked(s, "ILL_LIST") && empty(s, "HOSPLIST_NUM"))
        if (const auto n = DocumentCounters::takeNextIfStarted(tra, AmbSheet::kSickLeaveCounter))
            put(s, "HOSPLIST_NUM", *n);
    if (!DocumentCounters::current(tra, AmbSheet::kPrescriptionCounter))
        DocumentCounters::set(tra, AmbSheet::kPrescriptionCounter, 0);
    for (const auto& slot : AmbSheet::kPrescriptionSlots)
        if (isSet(s, slot.link) && empty(s, slot.number)) put(s, slot.number, take(AmbSheet::kPrescriptionCounter));
}

bool SheetSaver::fitsColumns(const SheetRecord& r, const Columns& columns, SaveOutcome& outcome)
{
    // A text the column cannot hold would fail the whole save, or be cut; the doctor shortens it instead.
    for (auto it = r.cbegin(); it != r.cend(); ++it) {
        const auto max = columns.textLength.constFind(it.key().toUpper());
        if (max == columns.textLength.cend()) continue;
        const QVariant v = stored(it.value());
        if (isEmpty(v)) continue;
        const qsizetype length = v.toString().toUcs4().size();
        if (length <= *max) continue;
        outcome.result = SaveOutcome::Result::StoppedTooLong;
        outcome.tooLongColumn = it.key().toUpper();
        warn(QStringLiteral("Текстът в поле „%1“ е дълъг %2 знака, а полето побира най-много %3. Съкратете го и "
                            "натиснете „Запис“ отново. Амбулаторният лист не е записан.")
                 .arg(AmbSheet::columnCaption(it.key()))
                 .arg(length)
                 .arg(*max));
        return false;
    }
    return true;
}

void SheetSaver::showChange(const SheetRecord& r, const SheetContext& c, const SheetRecord& storedRow,
                            SaveOutcome& outcome)
{
    outcome.result = SaveOutcome::Result::StoppedChangedElsewhere;
    if (!ui::ask(kWarn, QStringLiteral("Амбулаторният лист е променен от друг потребител на програмата, след като сте "
                                       "го отворили. Вашите промени не са записани и остават в прозореца.\n"
                                       "Желаете ли да видите записания вариант на листа?")))
        return;
    outcome.storedRow = storedRow;

    db::Transaction reads(db_, db::TransactionParams::report());
    const auto shown = [&](const QString& column, const QVariant& v) -> QString {
        if (isEmpty(v)) return QStringLiteral("(празно)");
        if (AmbSheet::isDiagnosisColumn(column)) {
            const QVariant code = scalar(reads, QStringLiteral("SELECT MKB_CODE FROM MKB_CODE WHERE MKB_ID = ?"), {v});
            if (!isEmpty(code)) return code.toString().trimmed();
        }
        if (v.typeId() == QMetaType::QDate) return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
        if (v.typeId() == QMetaType::QTime) return v.toTime().toString(QStringLiteral("HH:mm"));
        return v.toString();
    };
    QStringList lines;
    bool bothChanged = false;
    for (const QString& column : outcome.changedElsewhere) {
        const bool mine = !sameStored(get(r, column), get(*c.asRead, column));
        bothChanged = bothChanged || mine;
        lines << QStringLiteral("%1%2: %3").arg(mine ? QStringLiteral("* ") : QString(), AmbSheet::columnCaption(column),
                                               shown(column, storedRow.value(column)));
    }
    QString text = QStringLiteral("Записаният вариант на листа се различава от прочетения при отварянето му в:\n\n") +
                   lines.join(QLatin1Char('\n')) +
                   QStringLiteral("\n\nПолетата, които не сте променяли, вече показват записаното.");
    if (bothChanged)
        text += QStringLiteral(" В полетата, отбелязани с „*“, сте писали и вие: в тях остава вашият текст.");
    text += QStringLiteral(" Прегледайте листа и натиснете „Запис“ отново.");
    note(text);
}

int SheetSaver::nextFreeSheetNumber(db::Transaction& tra, const QDate& date)
{
    // A number typed by hand may already hold the counter's next one: that number is passed over, in the same
    // transaction, so that the counter ends on the number given. The number's own index finds its few sheets;
    // "+ 0" keeps the engine from also reading the whole year's sheets by date.
    int n = DocumentCounters::takeNext(tra, AmbSheet::kSheetCounter);
    if (!date.isValid()) return n;
    const QDate first(date.year(), 1, 1), last(date.year(), 12, 31);
    while (exists(tra,
                  QStringLiteral("SELECT FIRST 1 1 FROM AMBULATLIST WHERE AMBULATLIST_NUM = ? AND OBSERV_DATA + 0 "
                                 "BETWEEN ? AND ?"),
                  {n, first, last}))
        n = DocumentCounters::takeNext(tra, AmbSheet::kSheetCounter);
    return n;
}

SaveOutcome SheetSaver::save(SheetRecord& record, const SheetContext& c)
{
    if (c.unconfirmed) return saveAfterUnconfirmed(record, c);
    SaveOutcome outcome;
    Pending pending;
    const Columns columns = Columns::of(db_);
    if (!fitsColumns(record, columns, outcome)) return outcome;
    if (!runChecks(record, c, outcome, pending)) return outcome;

    const bool isNew = isNewSheet(record);
    if (isNew && empty(record, "PATIENT_ID")) {
        note("Данните за пациента не са попълнени!");
        outcome.result = SaveOutcome::Result::StoppedNoPatient;
        return outcome;
    }

    // Everything below is read and written in one transaction: the save's own reads see what the other
    // workstations have committed by then, and numbers, the sheet, the register entries and the links go together
    // or not at all. The doctor's record is touched only once they are committed, and nothing is shown to the
    // doctor while the transaction is open: its notes wait for its end.
    SheetRecord sheet = record;
    QStringList badTestNumbers;
    SheetRecord storedRow;
    bool typedNumberTaken = false;
    // A note of the save's own reads, shown once its transaction has ended, before whatever comes of the post.
    const auto noteTypedNumber = [&] {
        if (typedNumberTaken) note("Дублиран номер на амбулаторен лист!");
        typedNumberTaken = false;
    };
    int key = 0;
    bool committing = false;
    const QString mark = db::newSaveMark();
    try {
        db::Transaction tra(db_, db::TransactionParams::writer(lockTimeoutSeconds_));
        db::TransactionGuard guard(tra);

        std::optional<int> period;
        if (isNew) {
            period = activePeriod(tra);
            if (!period) throw NoActivePeriod{};
            // A typed number that another sheet of the year holds is only a warning here; closing the window
            // refuses it.
            const QDate day = get(record, "OBSERV_DATA").toDate();
            if (isSet(record, "AMBULATLIST_NUM") && day.isValid())
                typedNumberTaken = exists(
                    tra,
                    QStringLiteral("SELECT FIRST 1 1 FROM AMBULATLIST WHERE AMBULATLIST_NUM = ? AND OBSERV_DATA + 0 "
                                   "BETWEEN ? AND ?"),
                    {number(record, "AMBULATLIST_NUM"), QDate(day.year(), 1, 1), QDate(day.year(), 12, 31)});
        }

        for (auto it = sheet.cbegin(); it != sheet.cend(); ++it)
            if (!columns.names.contains(it.key().toUpper()))
                throw db::DbError::client(QStringLiteral("AMBULATLIST has no column %1").arg(it.key()));

        // A saved sheet is written only over the row the window read: the row is locked first, so that nobody
        // changes it between this comparison and the update. The row as it stood tells which documents the save
        // lets go.
        SheetRecord before;
        if (!isNew) before = lockedSheet(tra, number(sheet, "AMBULLIST_ID"));
        if (!isNew && c.asRead) {
            const SheetRecord& now = before;
            if (now.isEmpty())
                throw db::DbError::client(QStringLiteral("Амбулаторният лист е изтрит от друг потребител на програмата!"));
            const QStringList changed = changedColumns(*c.asRead, now);
            if (!changed.isEmpty()) throw RowChangedElsewhere{now, changed};
            // A number typed over the saved one waits for a save that is taking the next number, as a new one does.
            if (!sameStored(get(sheet, "AMBULATLIST_NUM"), get(*c.asRead, "AMBULATLIST_NUM")) &&
                isSet(sheet, "AMBULATLIST_NUM"))
                DocumentCounters::hold(tra, AmbSheet::kSheetCounter);
        }

        numberDocuments(tra, sheet, c);

        if (isNew) {
            put(sheet, "PERIOD_ID", *period);
            if (empty(sheet, "AMBULATLIST_NUM"))
                put(sheet, "AMBULATLIST_NUM", nextFreeSheetNumber(tra, get(sheet, "OBSERV_DATA").toDate()));
            else
                DocumentCounters::hold(tra, AmbSheet::kSheetCounter);
            put(sheet, "DOC_ID", orNull(c.doctorId));

            // Spacing after the day's latest examination of any doctor, as saved at this moment.
            const SpacingIntervals intervals = readIntervals(tra);
            const std::optional<LatestExamination> latest = readLatest(tra, get(sheet, "OBSERV_DATA").toDate());
            QTime field = c.timeField;
            if (!field.isValid()) field = get(sheet, "OBSERV_TIME").toTime();
            if (!field.isValid()) field = QTime::currentTime();
            put(sheet, "OBSERV_TIME", spacedTime(field, latest, intervals, c.isSpecialist, c.timePostOn));
        }

        const int patientId = number(sheet, "PATIENT_ID");
        if (pending.maternalRegister) {
            db::Query q(db_, tra);
            q.setSql(QStringLiteral(
                "UPDATE PATIENT SET WOMREG_DATE = ?, WOMREG_MKB = ?, WOMREG_GESTAC = ? WHERE PATIENT_ID = ?"));
            q.setParams({c.today, pending.maternalMkb, pending.maternalWeek, patientId});
            q.open();
        }
        if (pending.prophylaxisRegister) {
            db::Query q(db_, tra);
            q.setSql(QStringLiteral("UPDATE PATIENT SET PROFILAK_REG_DATE = ?, PROFILAK_REG_MKB = ? WHERE PATIENT_ID = ?"));
            q.setParams({c.today, QStringLiteral("Z00.0"), patientId});
            q.open();
        }

        // The post, with the mark by which this save alone knows the row as its own should its answer be lost.
        put(sheet, QLatin1String(db::kSaveMarkColumn), mark);
        QStringList names;
        QVariantList values;
        for (auto it = sheet.cbegin(); it != sheet.cend(); ++it) {
            if (it.key().compare(QLatin1String("AMBULLIST_ID"), Qt::CaseInsensitive) == 0) continue;
            // The first mark is the database's to keep.
            if (it.key().compare(QLatin1String(db::kFirstSaveMarkColumn), Qt::CaseInsensitive) == 0) continue;
            names << it.key().toUpper();
            values << stored(it.value());
        }
        if (isNew) {
            QString marks;
            marks.reserve(names.size() * 3);
            for (qsizetype i = 0; i < names.size(); ++i) marks += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
            db::Query q(db_, tra);
            q.setSql(QStringLiteral("INSERT INTO AMBULATLIST (AMBULLIST_ID, %1) VALUES (0, %2) RETURNING AMBULLIST_ID")
                         .arg(names.join(QStringLiteral(", ")), marks));
            q.setParams(values);
            key = db::insertedKey(q, QStringLiteral("AMBULATLIST"), QStringLiteral("AMBULLIST_ID")).toInt();
        } else {
            key = number(sheet, "AMBULLIST_ID");
            QStringList sets;
            for (const QString& n : names) sets << n + QStringLiteral(" = ?");
            db::Query q(db_, tra);
            q.setSql(QStringLiteral("UPDATE AMBULATLIST SET %1 WHERE AMBULLIST_ID = ?").arg(sets.join(QStringLiteral(", "))));
            values << key;
            q.setParams(values);
            q.open();
            if (q.rowsAffected() == 0)
                throw db::DbError::client(QStringLiteral("Амбулаторният лист е изтрит от друг потребител на програмата!"));
        }
        // The row as this save stored it (its key, the columns' defaults), read before the commit: no transaction
        // of its own, and no other workstation's later change slips into the record as if it were this save's.
        storedRow = db::firstRow(tra, QStringLiteral("SELECT * FROM AMBULATLIST WHERE AMBULLIST_ID = ?"), {key});
        // A prescription or sick-leave sheet the stored sheet named and this one does not stays issued: it keeps
        // what the sheet said of it.
        if (!isNew) issued::keepDropped(tra, before, storedRow);

        // The sheet's data in the rows of its test referrals.
        int slotNo = 0;
        for (const auto& slot : AmbSheet::kTestSlots) {
            ++slotNo;
            if (empty(sheet, slot.link)) continue;
            QStringList sets{QStringLiteral("AMBLIST_ID = ?")};
            QVariantList params{key};
            if (empty(sheet, slot.number)) {
                badTestNumbers << (isNew && slotNo == 1 ? QStringLiteral("Некоректно попълнен номер на МДД!")
                                                        : QStringLiteral("Некоректно попълне номер на МДД!"));
            } else {
                sets << QStringLiteral("NAP_NUM = ?");
                params << number(sheet, slot.number);
            }
            for (const auto& [from, to] : {std::pair{"PATIENT_ID", "PATIENT_ID"}, std::pair{"DOC_ID", "DOC_ID"},
                                           std::pair{"AMBULATLIST_NUM", "AMBLIST_NUM"}}) {
                if (empty(sheet, from)) continue;
                sets << QStringLiteral("%1 = ?").arg(QLatin1String(to));
                params << number(sheet, from);
            }
            params << number(sheet, slot.link);
            db::Query q(db_, tra);
            q.setSql(QStringLiteral("UPDATE MEDNAPRAVL SET %1 WHERE NAP_ID = ?").arg(sets.join(QStringLiteral(", "))));
            q.setParams(params);
            q.open();
        }

        committing = true;
        if (beforeCommit) beforeCommit();
        guard.commit();
        if (afterCommit) afterCommit();
    } catch (const NoActivePeriod&) {
        note("Няма активен договорен период с НЗОК!");
        outcome.result = SaveOutcome::Result::StoppedNoPeriod;
        return outcome;
    } catch (const RowChangedElsewhere& changed) {
        // Rolled back before the doctor is asked anything: nothing written, nothing held.
        outcome.changedElsewhere = changed.columns;
        showChange(record, c, changed.stored, outcome);
        return outcome;
    } catch (const db::DbError& e) {
        if (committing && e.isConnectionLost()) {
            // The commit went out but its answer did not come back: the sheet may be stored.
            noteTypedNumber();
            return commitAnswerLost(record, UnconfirmedSave{key, isNew, sheet, record, pending.dispensaryOffer, mark},
                                    std::move(outcome));
        }
        // Rolled back: no number is used up, and what the doctor typed is still in the window.
        noteTypedNumber();
        outcome.result = SaveOutcome::Result::Failed;
        outcome.lockConflict = e.isLockConflict();
        outcome.error = e.message();
        if (outcome.lockConflict)
            warn(kLockConflictText);
        else
            warn(QStringLiteral("Амбулаторният лист не е записан поради грешка в базата данни. Данните в листа са "
                                "запазени; опитайте записа отново.\n%1")
                     .arg(e.message()));
        return outcome;
    }

    noteTypedNumber();
    if (storedRow.isEmpty()) {
        storedRow = sheet;
        put(storedRow, "AMBULLIST_ID", key);
    }
    return finishSaved(record, storedRow, key, pending.dispensaryOffer, badTestNumbers, std::move(outcome));
}

SaveOutcome SheetSaver::finishSaved(SheetRecord& record, const SheetRecord& storedRow, int key, bool dispensaryOffer,
                                    const QStringList& badTestNumbers, SaveOutcome outcome)
{
    // The record now shows the row as stored.
    record = storedRow;
    outcome.result = SaveOutcome::Result::Saved;
    outcome.sheetId = key;

    for (const QString& t : badTestNumbers) note(t);

    // The yearly total of sick-leave days, this sheet included once.
    const QDate day = get(record, "OBSERV_DATA").toDate();
    if (isSet(record, "NUMHOSP_DAY") && isSet(record, "PATIENT_ID") && day.isValid()) {
        db::Transaction reads(db_, db::TransactionParams::report());
        const QVariant total = scalar(
            reads,
            QStringLiteral("SELECT SUM(NUMHOSP_DAY) FROM AMBULATLIST WHERE PATIENT_ID = ? AND OBSERV_DATA + 0 BETWEEN ? AND ?"),
            {number(record, "PATIENT_ID"), QDate(day.year(), 1, 1), QDate(day.year(), 12, 31)});
        if (total.toLongLong() > 40) warn("Общия брой болнични дни на този пациент надхвърля 40 дни за тази година!");
    }

    if (dispensaryOffer) {
        DispensaryOffer offer;
        offer.patientId = number(record, "PATIENT_ID");
        offer.leadMkbId = number(record, "LEAD_MKB");
        if (isSet(record, "SEC_LEAD_MKB")) offer.secondMkbId = number(record, "SEC_LEAD_MKB");
        offer.examinationDate = day;
        offer.sheetNumber = number(record, "AMBULATLIST_NUM");
        outcome.dispensaryOffer = offer;
    }
    return outcome;
}

}  // namespace quorvel
