// The month-by-month views on the register practice (bench/RegisterData.h): "Диспансеризирани" filled for five
// years (1,500 register entries, about 15,000 dispensary sheets) and the prophylaxis schedule filled for one year
// over 2,000 active patients, each from the button press to the grid laid out, beside the bare statements it runs
// (the same statements and values, rows fetched and dropped), in one run.
//
// Run: build/bench/bench_monthviews
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "RegisterData.h"

#include <QApplication>
#include <QDateEdit>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>
#include <memory>

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "registers/MonthViews.h"

namespace {

using namespace quorvel;

// The windows are declared last and so destroyed first, while the database they point to still
// exists. The database in turn goes before the directory that holds its file.
struct Fixture {
    QTemporaryDir dir;
    QString path;
    db::Database db;
    std::unique_ptr<TDispansOPL> dispensary;
    std::unique_ptr<TProfilaktGrafik> schedule;

    Fixture()
    {
        path = dir.filePath(QStringLiteral("main.fdb"));
        // The benchmarks work on a copy in the temporary directory, so the shared practice file
        // stays as it was made. Without the copy there is nothing to measure, hence the exception.
        if (!QFile::copy(bench::registerPracticeFile(), path)) throw std::runtime_error("copy of the register practice");
        // QFile::copy carries over the permissions of the source, so a read-only original would
        // give a read-only copy. This has to come before the connection.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        db.connect(path);
        const QDate today = QDate::currentDate();
        dispensary = std::make_unique<TDispansOPL>(nullptr, &db);
        // The unique_ptr owns the window. If closing deleted it as well, it would be destroyed
        // twice.
        dispensary->setAttribute(Qt::WA_DeleteOnClose, false);
        // The range is counted back from today, so its limits move with the day of the run.
        dispensary->DateTimePicker1->setDate(today.addYears(-bench::kRegisterYears));
        dispensary->DateTimePicker2->setDate(today);
        dispensary->show();
        schedule = std::make_unique<TProfilaktGrafik>(nullptr, &db);
        schedule->setAttribute(Qt::WA_DeleteOnClose, false);
        schedule->DateTimePicker1->setDate(today.addYears(-1));
        schedule->DateTimePicker2->setDate(today);
        schedule->show();
    }
};

Fixture* g_fixture = nullptr;

// Runs one statement and returns its row count without reading a column. The query is destroyed on
// return, before the caller ends the transaction it passed in.
int fetch(db::Database& db, db::Transaction& t, const QString& sql, const QVariantList& params = {})
{
    db::Query q(db, t);
    q.setSql(sql);
    q.setParams(params);
    q.open();
    int n = 0;
    for (; !q.eof(); q.next()) ++n;
    return n;
}

void BM_DispensaryByMonthWindow(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    for (auto _ : state) {
        // Calls the button's handler directly, which leaves out the mouse event and the signal.
        f.dispensary->BitBtn1Click();
        QApplication::processEvents();  // the grid takes its new rows
    }
    // Read after the loop, so counting the rows is not timed.
    state.counters["rows"] = f.dispensary->model->rowCount();
}
// The library repeats the loop until it has run for at least a second. Wall-clock time decides,
// because CPU time would miss any waiting for the database or the disk.
BENCHMARK(BM_DispensaryByMonthWindow)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

void BM_DispensaryByMonthBareReads(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    // Taken from the window's own date fields, so the bare statements cover the same range as the
    // window beside them.
    const QDate from = f.dispensary->DateTimePicker1->date(), to = f.dispensary->DateTimePicker2->date();
    for (auto _ : state) {
        db::Transaction t(f.db, db::TransactionParams::snapshotReport());
        // This statement has no date limit: the whole register is read, one row per entry, so a
        // patient with two entries appears twice. Just the sheets below are limited to the range,
        // with both end days included.
        int n = fetch(f.db, t,
                      QStringLiteral("SELECT M.MKB_ID, P.PATIENT_ID, M.MKB_CODE, P.NAME, P.SECOND_NAME, P.FAMILI_NAME, P.EGN "
                                     "FROM PATIENT P JOIN DISP_PATIENTS D ON P.PATIENT_ID = D.PATH_ID "
                                     "JOIN MKB_CODE M ON D.MKB_ID = M.MKB_ID ORDER BY P.EGN, D.DISP_ID"));
        n += fetch(f.db, t,
                   QStringLiteral("SELECT PATIENT_ID, LEAD_MKB, AMBULATLIST_NUM, OBSERV_DATA FROM AMBULATLIST "
                                  "WHERE DISP_OBS = 1 AND OBSERV_DATA BETWEEN ? AND ? AND PATIENT_ID IS NOT NULL "
                                  "AND LEAD_MKB IS NOT NULL ORDER BY OBSERV_DATA, AMBULLIST_ID"),
                   {from, to});
        t.commit();
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_DispensaryByMonthBareReads)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

void BM_ProphylaxisScheduleWindow(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    for (auto _ : state) {
        f.schedule->BitBtn1Click();
        // Lets the events queued by the fill run inside the timed loop, as in the dispensary
        // benchmark.
        QApplication::processEvents();
    }
    state.counters["rows"] = f.schedule->model->rowCount();
}
BENCHMARK(BM_ProphylaxisScheduleWindow)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

void BM_ProphylaxisScheduleBareReads(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    const QDate from = f.schedule->DateTimePicker1->date(), to = f.schedule->DateTimePicker2->date();
    for (auto _ : state) {
        db::Transaction t(f.db, db::TransactionParams::snapshotReport());
        // The bound 1 keeps the active patients. They are read whether or not they have a sheet in
        // the range.
        int n = fetch(f.db, t,
                      QStringLiteral("SELECT PATIENT_ID, NAME, SECOND_NAME, FAMILI_NAME, EGN FROM PATIENT "
                                     "WHERE PAT_ACTIV = ? ORDER BY EGN, PATIENT_ID"),
                      {1});
        // Unlike the dispensary statement, this one does not require a leading diagnosis, just a
        // patient.
        n += fetch(f.db, t,
                   QStringLiteral("SELECT PATIENT_ID, AMBULATLIST_NUM, OBSERV_DATA FROM AMBULATLIST "
                                  "WHERE PROFILAKT_OBS = 1 AND OBSERV_DATA BETWEEN ? AND ? AND PATIENT_ID IS NOT NULL "
                                  "ORDER BY OBSERV_DATA, AMBULLIST_ID"),
                   {from, to});
        t.commit();
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_ProphylaxisScheduleBareReads)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // The windows are created in the fixture's constructor, so a QApplication has to exist before
    // the fixture is built.
    return bench::runOverFixture<Fixture>(argc, argv, "register practice (made once, then copied)", g_fixture);
}
