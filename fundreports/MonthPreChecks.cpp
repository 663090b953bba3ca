#include "fundreports/MonthPreChecks.h"

#include <QTime>
#include <QVector>
#include <functional>
#include <utility>

#include "examination/AmbSheet.h"
#include "fundreports/MonthReport.h"
#include "fundreports/MsgBoard.h"
#include "patients/DrugSample.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"

namespace quorvel::fundreports {

namespace {

bool isNull(const QVariant& v) { return !v.isValid() || v.isNull(); }

const QString kPrimary = QStringLiteral("първичен");
const QString kDispensary = QStringLiteral("дисп");

// The month's sheets: on or after the first day, before the first day of the next month.
const char kMonth[] = "A.OBSERV_DATA >= ? AND A.OBSERV_DATA < ?";
const char kUnpaid[] = "(A.PAY_OBSERV IS NULL OR A.PAY_OBSERV = 0)";
const char kByNumber[] = " ORDER BY A.AMBULATLIST_NUM, A.AMBULLIST_ID";

void select(db::Database& db, db::Transaction& tra, const QString& sql, const QVariantList& params,
            const std::function<void(const db::Query&)>& row)
{
    db::Query q(db, tra);
    q.setSql(sql);
    q.setParams(params);
    q.open();
    for (; !q.eof(); q.next()) row(q);
    q.close();
}

QVariantList monthParams(const ReportMonth& month, QVariantList more = {})
{
    QVariantList params{month.first, month.next};
    params += std::move(more);
    return params;
}

// "N:" + the number + " !", the end of every line of the checks; a row without a number adds no line.
bool numbered(const db::Query& q) { return !isNull(q.field(QStringLiteral("AMBULATLIST_NUM"))); }
QString number(const db::Query& q) { return QString::number(q.field(QStringLiteral("AMBULATLIST_NUM")).toLongLong()); }

int minuteOfDay(const QTime& t) { return t.hour() * 60 + t.minute(); }

// A test's code inside its group, compared as the whole number it is ("01" and "1" are one test); a code that is
// no whole number is compared as its text.
QString subCodeKey(const QVariant& code)
{
    const QString text = code.toString().trimmed();
    bool whole = false;
    const qlonglong n = text.toLongLong(&whole, 10);
    return whole ? QString::number(n) : text;
}

}  // namespace

QString MonthPreChecks::sheetWithoutNumberMessage()
{
    return QStringLiteral("Има амбулаторен лист без номер! Отстранете проблема, преди да пуснете отново електронния отчет!");
}

MonthPreChecks::MonthPreChecks(db::Database& db, db::Transaction& tra, ReportFindings& findings, const PreCheckOptions& options)
    : db_(db), tra_(tra), findings_(findings), options_(options)
{
}

MonthPreChecks::Result MonthPreChecks::run(const ReportMonth& month)
{
    if (anySheetWithoutNumber(month)) return Result::SheetWithoutNumber;
    if (options_.specialist) oldReferrals(month);
    if (options_.duplicateTests) duplicateTests(month);
    if (options_.specialist) {
        referralTypes(month);
        examinationProcedures(month);
        withoutProcedure(month);
    }
    unsignedSheets(month);
    paid(month);
    timeBetweenExaminations(month);
    sampleDrugs(month);
    return Result::Passed;
}

// Any sheet of the month, whoever wrote it and whatever its marks.
bool MonthPreChecks::anySheetWithoutNumber(const ReportMonth& month)
{
    const QVariantList row = db::firstRowValues(
        tra_, QStringLiteral("SELECT FIRST 1 A.AMBULLIST_ID FROM AMBULATLIST A WHERE %1 AND A.AMBULATLIST_NUM IS NULL").arg(QLatin1String(kMonth)),
        monthParams(month));
    return !row.isEmpty();
}

void MonthPreChecks::oldReferrals(const ReportMonth& month)
{
    select(db_, tra_,
           QStringLiteral("SELECT A.AMBULATLIST_NUM FROM AMBULATLIST A WHERE %1 AND %2 AND (A.AMB_OBS_SUB = ? OR A.DOM_OBS_SUB = ?) "
                          "AND A.NAPOPLDATA IS NOT NULL AND DATEDIFF(DAY FROM A.NAPOPLDATA TO A.OBSERV_DATA) >= ?%3")
               .arg(QLatin1String(kMonth), QLatin1String(kUnpaid), QLatin1String(kByNumber)),
           monthParams(month, {kPrimary, kPrimary, 30}), [this](const db::Query& q) {
               if (numbered(q))
                   findings_.critical(QStringLiteral("Времето между датата на направлението от ОПЛ и датата на прегледа е над 30 дни амб. лист N: ") +
                                      number(q) + QStringLiteral("!"));
           });
}

// Each laboratory-test referral of a sheet is taken once: one that belongs to the sheet and that one of the
// sheet's own slots names. A pair of equal tests at two places of the sheet's list is one line; the lines
// leave the run's critical flag as it is.
void MonthPreChecks::duplicateTests(const ReportMonth& month)
{
    QStringList tests;
    for (int i = 1; i <= 6; ++i) tests << QStringLiteral("M.OBSERV_ID%1, M.OBS_SUB_CODE%1").arg(i);
    QVariant currentSheet;
    QString currentNumber;
    QVector<std::pair<qlonglong, QString>> list;
    const auto finish = [&] {
        for (qsizetype i = 0; i < list.size(); ++i)
            for (qsizetype j = i + 1; j < list.size(); ++j)
                if (list[i] == list[j])
                    findings_.criticalWithoutFlag(QStringLiteral("Дублирани изследвания /кодове в нап. за МДД/ в амб. лист N: ") +
                                                  currentNumber + QStringLiteral("!"));
        list.clear();
    };
    // The outer join keeps the engine from starting at the referrals, every one ever written: the month's sheets
    // come by their date and each referral by its key.
    select(db_, tra_,
           QStringLiteral("SELECT A.AMBULLIST_ID, A.AMBULATLIST_NUM, %1 FROM AMBULATLIST A "
                          "LEFT JOIN MEDNAPRAVL M ON M.NAP_ID IN (A.OBS_MED_NAP1_ID, A.OBS_MED_NAP2_ID, A.OBS_MED_NAP3_ID, "
                          "A.OBS_MED_NAP4_ID, A.OBS_MED_NAP5_ID, A.OBS_MED_NAP6_ID) AND M.AMBLIST_ID = A.AMBULLIST_ID "
                          "WHERE %2 AND %3 AND A.OBSERV_YN = 1 AND M.NAP_ID IS NOT NULL ORDER BY A.AMBULATLIST_NUM, A.AMBULLIST_ID, M.NAP_ID")
               .arg(tests.join(QStringLiteral(", ")), QLatin1String(kMonth), QLatin1String(kUnpaid)),
           monthParams(month), [&](const db::Query& q) {
               const QVariant sheet = q.field(QStringLiteral("AMBULLIST_ID"));
               if (sheet != currentSheet) {
                   finish();
                   currentSheet = sheet;
                   currentNumber = numbered(q) ? number(q) : QString();
               }
               if (!numbered(q)) return;
               for (int i = 1; i <= 6; ++i) {
                   const QVariant group = q.field(QStringLiteral("OBSERV_ID%1").arg(i));
                   const QVariant code = q.field(QStringLiteral("OBS_SUB_CODE%1").arg(i));
                   if (isNull(group) || isNull(code)) continue;
                   list.push_back({group.toLongLong(), subCodeKey(code)});
               }
           });
    finish();
}

void MonthPreChecks::referralTypes(const ReportMonth& month)
{
    select(db_, tra_,
           QStringLiteral("SELECT A.AMBULATLIST_NUM FROM AMBULATLIST A WHERE %1 AND %2 AND (A.AMB_OBS_SUB = ? OR A.DOM_OBS_SUB = ?) "
                          "AND A.VISIT_TYPE = ? AND (A.DISP_OBS IS NULL OR A.DISP_OBS = 0)%3")
               .arg(QLatin1String(kMonth), QLatin1String(kUnpaid), QLatin1String(kByNumber)),
           monthParams(month, {kPrimary, kPrimary, QStringLiteral("3")}), [this](const db::Query& q) {
               if (numbered(q))
                   findings_.warning(QStringLiteral("Разлика между типа на направлението от ОПЛ и типа на прегледа за амб. лист N: ") +
                                     number(q) + QStringLiteral("!"));
           });
}

// The primary and the secondary examination have their own codes in the procedure list; a sheet of an
// examination that is not a highly specialised activity names one of them among its procedures.
void MonthPreChecks::examinationProcedures(const ReportMonth& month)
{
    QList<QVariant> primary, secondary;
    select(db_, tra_,
           QStringLiteral("SELECT PROCEDURE_ID, PROCEDURE_CODE FROM CODEPROCEDURE WHERE TRIM(PROCEDURE_CODE) IN (?, ?) ORDER BY PROCEDURE_ID"),
           {QStringLiteral("89.03"), QStringLiteral("89.09")}, [&](const db::Query& q) {
               const QString code = q.field(1).toString().trimmed();
               (code == QLatin1String("89.03") ? primary : secondary) << q.field(0);
           });
    // k1, k2 (k1 again when there is one; the code list keeps a code once, so it always is) and k3; a missing
    // one matches nothing.
    QList<qlonglong> keys;
    if (!primary.isEmpty()) keys << primary.value(0).toLongLong() << primary.value(primary.size() > 1 ? 1 : 0).toLongLong();
    if (!secondary.isEmpty()) keys << secondary.value(0).toLongLong();

    select(db_, tra_,
           QStringLiteral("SELECT A.AMBULATLIST_NUM, A.C_SIMP_1_ID, A.C_SIMP_2_ID, A.C_SIMP_3_ID, A.C_SIMP_4_ID FROM AMBULATLIST A "
                          "WHERE %1 AND %2 AND A.VSD IS NOT NULL AND A.VSD <> 1%3")
               .arg(QLatin1String(kMonth), QLatin1String(kUnpaid), QLatin1String(kByNumber)),
           monthParams(month), [&](const db::Query& q) {
               for (int slot = 1; slot <= 4; ++slot) {
                   const QVariant v = q.field(slot);
                   if (!isNull(v) && keys.contains(v.toLongLong())) return;
               }
               if (numbered(q))
                   findings_.warning(QStringLiteral("Не е попълнен вида на извършената процедура за СИМП /първичен или вторичен/ за амб. лист N: ") +
                                     number(q) + QStringLiteral("!"));
           });
}

void MonthPreChecks::withoutProcedure(const ReportMonth& month)
{
    select(db_, tra_,
           // "+ 0": the procedure columns' indexes hold every sheet without one, of all years.
           QStringLiteral("SELECT A.AMBULATLIST_NUM FROM AMBULATLIST A WHERE %1 AND %2 AND A.C_SIMP_1_ID + 0 IS NULL AND "
                          "A.C_SIMP_2_ID + 0 IS NULL AND A.C_SIMP_3_ID + 0 IS NULL AND A.C_SIMP_4_ID + 0 IS NULL%3")
               .arg(QLatin1String(kMonth), QLatin1String(kUnpaid), QLatin1String(kByNumber)),
           monthParams(month), [this](const db::Query& q) {
               if (numbered(q))
                   findings_.warning(QStringLiteral("Не е попълнен вида на извършената процедура за СИМП за амб. лист N: ") + number(q) +
                                     QStringLiteral("!"));
           });
}

// The record query leaves these sheets out of the file.
void MonthPreChecks::unsignedSheets(const ReportMonth& month)
{
    select(db_, tra_,
           QStringLiteral("SELECT A.AMBULATLIST_NUM FROM AMBULATLIST A WHERE %1 AND %2 AND A.PAT_SIGN IS NOT NULL AND A.PAT_SIGN <> 1%3")
               .arg(QLatin1String(kMonth), QLatin1String(kUnpaid), QLatin1String(kByNumber)),
           monthParams(month), [this](const db::Query& q) {
               if (numbered(q)) findings_.warning(QStringLiteral("Не е подписан от пациента амб. лист N: ") + number(q) + QStringLiteral("!"));
           });
}

// Paid sheets stay in the file; the board lists them apart.
void MonthPreChecks::paid(const ReportMonth& month)
{
    select(db_, tra_,
           QStringLiteral("SELECT A.AMBULATLIST_NUM FROM AMBULATLIST A WHERE %1 AND A.PAY_OBSERV = 1%2").arg(QLatin1String(kMonth), QLatin1String(kByNumber)),
           monthParams(month), [this](const db::Query& q) {
               if (numbered(q)) findings_.paid(QStringLiteral("Платен преглед амб. лист N: ") + number(q) + QStringLiteral("!"));
           });
}

// After each examination the practice allows a least time, by its kind, before the next one of the day; an
// earlier start of the next one reports the earlier sheet with its kind.
void MonthPreChecks::timeBetweenExaminations(const ReportMonth& month)
{
    const QVariantList limits =
        db::firstRowValues(tra_, QStringLiteral("SELECT FIRST 1 OBSERV_TIME_DEL, SEC_TIME_DEL, DISP_TIME_DEL FROM COMMONDATA"));
    const auto limit = [&limits](int i, int fallback) {
        const QVariant v = limits.value(i);
        return isNull(v) ? fallback : v.toInt();
    };
    const int afterPrimary = limit(0, 20), afterSecondary = limit(1, 15), afterDispensary = limit(2, 20);

    QString kind = QStringLiteral("вторичен");
    QString previousNumber = QStringLiteral("0");
    QDate previousDate;
    QTime previousTime;
    select(db_, tra_,
           QStringLiteral("SELECT A.AMBULATLIST_NUM, A.OBSERV_DATA, A.OBSERV_TIME, A.AMB_OBS_SUB, A.DOM_OBS_SUB, A.DISP_OBS "
                          "FROM AMBULATLIST A WHERE %1 AND %2 AND (A.PAT_SIGN = 1 OR A.PAT_SIGN IS NULL) "
                          "ORDER BY A.OBSERV_DATA, A.OBSERV_TIME, A.AMBULATLIST_NUM, A.AMBULLIST_ID")
               .arg(QLatin1String(kMonth), QLatin1String(kUnpaid)),
           monthParams(month), [&](const db::Query& q) {
               const QVariant date = q.field(1), time = q.field(2), surgery = q.field(3), home = q.field(4);
               if (!numbered(q) || isNull(date) || isNull(time) || (isNull(surgery) && isNull(home))) return;
               const int least = kind == kPrimary ? afterPrimary : kind == kDispensary ? afterDispensary : afterSecondary;
               if (previousDate.isValid() && date.toDate() == previousDate &&
                   minuteOfDay(time.toTime()) - minuteOfDay(previousTime) < least)
                   findings_.critical(QStringLiteral("Недостатъчно време за ") + kind + QStringLiteral(" преглед при амбулаторен лист: ") +
                                      previousNumber + QStringLiteral("!"));
               if (!isNull(surgery)) kind = surgery.toString();
               if (!isNull(home)) kind = home.toString();
               if (markSet(q.field(5))) kind = kDispensary;
               previousDate = date.toDate();
               previousTime = time.toTime();
               previousNumber = number(q);
           });
}

// A drug of the program's sample list has an invented code and price: a file that names one must not reach the
// fund. Every sheet the file carries is looked at, whatever its marks, as its therapy lists the drugs of every
// linked prescription; each drug is named once a sheet.
void MonthPreChecks::sampleDrugs(const ReportMonth& month)
{
    QStringList links, begins;
    for (const AmbSheet::PrescriptionSlot& slot : AmbSheet::kPrescriptionSlots)
        links << QStringLiteral("A.") + QLatin1String(slot.link);
    QVariantList params = monthParams(month);
    for (const QString& begin : DrugSample::sampleCodeBeginnings()) {
        begins << QStringLiteral("D.NZOK_COD STARTING WITH ?");
        params << begin;
    }
    QVariant currentSheet;
    QStringList named;
    // The outer joins keep the engine starting at the month's sheets, not at every prescription ever written.
    select(db_, tra_,
           QStringLiteral("SELECT A.AMBULLIST_ID, A.AMBULATLIST_NUM, D.NZOK_COD, D.SELL_NAME FROM AMBULATLIST A "
                          "LEFT JOIN RPFORM F ON F.RPFORM_ID IN (%1) "
                          "LEFT JOIN RPMED R ON R.RPMED_ID IN (F.MED1_ID, F.MED2_ID, F.MED3_ID) "
                          "LEFT JOIN MEDLIST D ON D.MED_ID = R.MED_ID "
                          "WHERE %2 AND (A.PAT_SIGN = 1 OR A.PAT_SIGN IS NULL) AND D.MED_ID IS NOT NULL AND (%3)%4")
               .arg(links.join(QStringLiteral(", ")), QLatin1String(kMonth), begins.join(QStringLiteral(" OR ")),
                    QLatin1String(kByNumber)),
           params, [&](const db::Query& q) {
               const QVariant code = q.field(QStringLiteral("NZOK_COD"));
               if (!numbered(q) || !DrugSample::isSampleCode(code)) return;
               if (q.field(QStringLiteral("AMBULLIST_ID")) != currentSheet) {
                   currentSheet = q.field(QStringLiteral("AMBULLIST_ID"));
                   named.clear();
               }
               const QString c = code.toString().trimmed();
               if (named.contains(c)) return;
               named << c;
               findings_.critical(QStringLiteral("Лекарство от образеца на програмата, не от списъка на НЗОК: ") +
                                  q.field(QStringLiteral("SELL_NAME")).toString().trimmed() + QStringLiteral(" (код ") + c +
                                  QStringLiteral(") в амб. лист N: ") + number(q) + QStringLiteral("!"));
           });
}

}  // namespace quorvel::fundreports
