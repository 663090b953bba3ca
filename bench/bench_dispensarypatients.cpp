// "Диспансерни" on the register practice (bench/RegisterData.h: 2,000 patients, 60,000 sheets, 15,000 of them
// dispensary): the whole list read, written and closed as a workbook, beside its one statement alone.
//
// Run: build/bench/bench_dispensarypatients  (the first run makes the cached practice file; later runs copy it).
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "RegisterData.h"

#include <QFile>
#include <QTemporaryDir>

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/office/WorkbookWriter.h"
#include "reports/DispensaryPatients.h"

namespace {

using namespace quorvel;

struct Fixture {
    QTemporaryDir dir;
    QString path;
    db::Database db;

    Fixture()
    {
        path = dir.filePath(QStringLiteral("main.fdb"));
        if (!QFile::copy(bench::registerPracticeFile(), path)) throw std::runtime_error("copy of the register practice");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        db.connect(path);
    }
    ~Fixture() { db.disconnect(); }
};

Fixture* g_fixture = nullptr;

// Read, filled, saved and closed: what the command does before the desktop opens the file.
void BM_DispensaryPatientsWorkbook(benchmark::State& state)
{
    const QString target = g_fixture->dir.filePath(QStringLiteral("dispensary.xlsx"));
    size_t lines = 0;
    for (auto _ : state) {
        const auto list = reports::readDispensaryPatients(g_fixture->db);
        office::WorkbookWriter writer;
        reports::fillDispensaryPatients(writer, list);
        QString error;
        if (!writer.save(target, &error)) state.SkipWithError(qPrintable(error));
        lines = list.size();
    }
    state.counters["lines"] = double(lines);
}
BENCHMARK(BM_DispensaryPatientsWorkbook)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The list's statement alone: every row fetched and its values touched.
void BM_DispensaryPatientsStatement(benchmark::State& state)
{
    int64_t rows = 0;
    for (auto _ : state) {
        db::Transaction tra(g_fixture->db, db::TransactionParams::report());
        db::Query q(g_fixture->db, tra);
        q.setSql(reports::dispensaryPatientsSql());
        q.open();
        rows = 0;
        for (; !q.eof(); q.next()) {
            benchmark::DoNotOptimize(q.row().size());
            ++rows;
        }
        q.close();
        tra.commit();
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_DispensaryPatientsStatement)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return bench::runOverFixture<Fixture>(argc, argv, "register practice (made once, then copied)", g_fixture);
}
