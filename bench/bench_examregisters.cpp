// The registers of the current patient from the examination window, on the register practice (bench/RegisterData.h)
// with one patient given 20 years of monthly dispensary visits and measurements: the dispensary activities list
// (read, filled and shown) and the new questionnaire card's prefill (registrations and the newest measurement of
// each kind), each beside its bare statements (the same statements and values, rows fetched and dropped), in one
// run. Aim: each under 100 ms and within 1.5 times its bare statements.
//
// Run: build/bench/bench_examregisters
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "RegisterData.h"

#include <QFile>
#include <QLocale>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QWidget>
#include <memory>

#include "examination/RegisterHooks.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "registers/AnketCard.h"
#include "registers/DispControlForm.h"

namespace {

using namespace quorvel;

constexpr int kYears = 20;

// The sheet member points at db, and db has its file in dir; the reverse order of destruction
// takes down the widget and the connection before the directory is removed.
struct Fixture {
    QTemporaryDir dir;
    db::Database db;
    int patient = 0, lead = 0;
    std::unique_ptr<QWidget> owner;
    SheetDiagnoses sheet;

    Fixture()
    {
        const QString path = dir.filePath(QStringLiteral("main.fdb"));
        // QFile::copy reports failure only through its result, so it is turned into an exception
        // before anything connects.
        if (!QFile::copy(bench::registerPracticeFile(), path)) throw std::runtime_error("copy of the register practice");
        // The copy takes over the permissions of its source; a read-only practice file would
        // otherwise give a database that cannot be written.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        db.connect(path);
        db::Transaction t(db);
        const auto run = [&](const QString& sql, const QVariantList& params = {}) { return db::scalar(t, sql, params); };
        // One above the highest key leaves lead and lead + 1 free. On an empty table MAX is null,
        // toInt gives 0 and lead becomes 1.
        lead = run(QStringLiteral("SELECT MAX(MKB_ID) FROM MKB_CODE")).toInt() + 1;
        run(QStringLiteral("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, DESEAS_NAME, ACTIVE_MKB) VALUES (?, 'E10.5', ?, 'Д')"),
            {lead, QStringLiteral("Инсулинозависим захарен диабет")});
        run(QStringLiteral("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, DESEAS_NAME, ACTIVE_MKB) VALUES (?, 'I10', ?, 'Д')"),
            {lead + 1, QStringLiteral("Есенциална хипертония")});
        patient = run(QStringLiteral("INSERT INTO PATIENT (PATIENT_ID, EGN, EGN_ENCH, NAME, SECOND_NAME, FAMILI_NAME, "
                                     "BORN_DATE, SEX, PAT_ACTIV, DISPANS) VALUES (0, '5003151237', 0, ?, ?, ?, ?, ?, 1, 1) "
                                     "RETURNING PATIENT_ID"),
                      {QStringLiteral("ГЕОРГИ"), QStringLiteral("ИВАНОВ"), QStringLiteral("ПЕТРОВ"), QDate(1950, 3, 15),
                       QStringLiteral("М")})
                      .toInt();
        // The history hangs on the day of the run: on 15 June 2026 it begins on 15 June 2006 and
        // the last visit (m = 239) falls on 18 May 2026, which leaves five visits in the current
        // year. The row count of the list therefore changes with the month.
        const QDate first = QDate::currentDate().addYears(-kYears);
        run(QStringLiteral("INSERT INTO DISP_PATIENTS (DISP_ID, PATH_ID, MKB_ID, BEGDATE) VALUES (0, ?, ?, ?)"),
            {patient, lead, first});
        // ENDDATE is not given in either registration, as the bare benchmark looks up the start
        // with ENDDATE IS NULL.
        run(QStringLiteral("INSERT INTO DISP_PATIENTS (DISP_ID, PATH_ID, MKB_ID, BEGDATE) VALUES (0, ?, ?, ?)"),
            {patient, lead + 1, first.addYears(5)});
        // Read once; the loop numbers its sheets upward from here, so they clash with none already
        // stored.
        const int number = run(QStringLiteral("SELECT COALESCE(MAX(AMBULATLIST_NUM), 0) FROM AMBULATLIST")).toInt();
        for (int m = 0; m < kYears * 12; ++m) {
            // Months are counted from the first day each time and not from the previous visit, so
            // a short month does not shift the later ones: from 31 January come 28 February and
            // then 31 March, before the 3 days are added.
            const QDate day = first.addMonths(m).addDays(3);
            run(QStringLiteral("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, OBSERV_DATA, AMBULATLIST_NUM, LEAD_MKB, "
                               "DISP_OBS, SIMP_NUM_1, OBSERV_DESCR) VALUES (0, ?, ?, ?, ?, 1, ?, ?)"),
                {patient, day, number + 1 + m, lead, m % 3 == 0 ? QVariant(QStringLiteral("05")) : QVariant(),
                 QStringLiteral("Кръвна захар %1 ммол/л, HbA1c %2%").arg(6 + m % 5).arg(6.5 + (m % 4) * 0.3)});
            // Measurements every month; the waist only in the first years, cholesterol every third month.
            run(QStringLiteral("INSERT INTO PATHVALUES (PATHVALUES_ID, PATIENT_ID, OBSERV_DATA, HEIGHT, WEIGHT, TALIA_SIZE, "
                               "RR_UP, RR_DOWN, HOLESTEROL_COMMON, BLOOD_SHUGAR, TRIGLICERIDI, HDL) "
                               "VALUES (0, ?, ?, 176, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {patient, day, 80 + m % 7, m < 24 ? QVariant(98 + m % 4) : QVariant(), 130 + m % 15, 80 + m % 10,
                 m % 3 == 0 ? QVariant(5.1 + (m % 5) * 0.1) : QVariant(), 6.2 + (m % 5) * 0.2,
                 m % 3 == 0 ? QVariant(1.7) : QVariant(), m % 3 == 0 ? QVariant(1.2) : QVariant()});
        }
        // The benchmarks read in transactions of their own and would not see these rows
        // uncommitted.
        t.commit();
        owner = std::make_unique<QWidget>();
        sheet.db = &db;
        sheet.patientId = patient;
        sheet.leadMkb = lead;
        sheet.leadCodeShown = QStringLiteral("E10.5");
    }
};

// A pointer because the fixture makes a QWidget, which needs the application object, and static
// initialisation would come too early for that.
Fixture* g_fixture = nullptr;

// Steps through every row without reading a field, so only execution and fetching are paid for.
// The caller's transaction must stay open until this returns.
int fetch(db::Database& db, db::Transaction& t, const QString& sql, const QVariantList& params)
{
    db::Query q(db, t);
    q.setSql(sql);
    q.setParams(params);
    q.open();
    int n = 0;
    for (; !q.eof(); q.next()) ++n;
    q.close();
    return n;
}

// Releasing "диспансерен": the list of this year's dispensary examinations of the lead diagnosis, shown.
void BM_DispensaryActivitiesList(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    int rows = 0;
    for (auto _ : state) {
        showDispensaryActivities(f.owner.get(), f.sheet);
        auto* list = f.owner->findChild<TDispIzsledv*>(QStringLiteral("DispSpr"), Qt::FindDirectChildrenOnly);
        if (!list) {
            state.SkipWithError("the list did not open");
            return;
        }
        rows = list->model->rowCount();
        // Without this the next round's search by name could find the old list, and the windows
        // would pile up under the owner. The row count is taken first, and the destruction is part
        // of the measured time.
        delete list;
    }
    state.counters["rows"] = rows;
    if (rows == 0) state.SkipWithError("the list stayed empty");
}
BENCHMARK(BM_DispensaryActivitiesList)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// Its statements alone: the registration's start, the year's examinations, the lead code.
void BM_DispensaryActivitiesBare(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    const int year = QDate::currentDate().year();
    for (auto _ : state) {
        benchmark::DoNotOptimize(db::scalar(f.db,
                                            QStringLiteral("SELECT BEGDATE FROM DISP_PATIENTS WHERE PATH_ID = ? AND "
                                                           "MKB_ID = ? AND ENDDATE IS NULL"),
                                            {f.patient, f.lead}));
        // Only the examinations run in this report transaction; the two single values are asked
        // for through the database itself.
        db::Transaction t(f.db, db::TransactionParams::report());
        benchmark::DoNotOptimize(fetch(
            f.db, t,
            QStringLiteral("Select AMBULATLIST_NUM, OBSERV_DATA, OBSERV_DESCR, SIMP_NUM_1,SIMP_NUM_2,SIMP_NUM_3,"
                           "SIMP_NUM_4,SIMP_NUM_5  From AMBULATLIST  Where  (PATIENT_ID= ?) and (OBSERV_DATA>= ?) and "
                           "(OBSERV_DATA<= ?) and (DISP_OBS=1) and (Lead_MKB= ?)"),
            {f.patient, QDate(year, 1, 1), QDate(year, 12, 31), f.lead}));
        t.commit();
        benchmark::DoNotOptimize(
            db::scalar(f.db, QStringLiteral("SELECT MKB_CODE FROM MKB_CODE WHERE MKB_ID = ?"), {f.lead}));
    }
}
BENCHMARK(BM_DispensaryActivitiesBare)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// "Анкетна карта >>" on a patient without a card: the presets of the new card.
void BM_NewCardPrefill(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    const QLocale locale(QLocale::Bulgarian, QLocale::Bulgaria);
    QVariantMap card;
    // Only the last map survives the loop, and it is checked afterwards, so the checks cost no
    // measured time.
    for (auto _ : state) card = anketcard::newCardPresets(f.db, f.patient, locale);
    state.counters["values"] = card.size();
    // Both values come from the fixture: the registration under E10.5, and a waist recorded only
    // in the first 24 months, so a search limited to recent rows would miss it.
    if (card.value(QStringLiteral("DIABET")).toInt() != 1 || !card.contains(QStringLiteral("TALIA")))
        state.SkipWithError("the presets missed the registration or the waist");
}
BENCHMARK(BM_NewCardPrefill)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_NewCardPrefillBare(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    const char* const columns[] = {"HEIGHT", "WEIGHT",       "TALIA_SIZE",   "RR_UP", "RR_DOWN",
                                   "HOLESTEROL_COMMON", "BLOOD_SHUGAR", "TRIGLICERIDI", "HDL"};
    for (auto _ : state) {
        db::Transaction t(f.db, db::TransactionParams::report());
        benchmark::DoNotOptimize(fetch(f.db, t,
                                       QStringLiteral("SELECT M.MKB_CODE FROM DISP_PATIENTS D JOIN MKB_CODE M ON M.MKB_ID = "
                                                      "D.MKB_ID WHERE D.PATH_ID = ?"),
                                       {f.patient}));
        // A column name cannot be bound as a parameter, so it is put into the text, where arg
        // replaces both places of %1. Each column therefore needs its own statement, nine in all.
        // For the waist, the newest value is at m = 23, behind 216 later rows that hold null.
        for (const char* c : columns)
            benchmark::DoNotOptimize(db::scalar(t,
                                                QStringLiteral("SELECT FIRST 1 %1 FROM PATHVALUES WHERE PATIENT_ID = ? AND %1 "
                                                               "IS NOT NULL ORDER BY OBSERV_DATA DESC")
                                                    .arg(QLatin1String(c)),
                                                {f.patient}));
        t.commit();
    }
}
BENCHMARK(BM_NewCardPrefillBare)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return quorvel::bench::runOverFixture(argc, argv, "copying the register practice", g_fixture);
}
