// The electronic monthly report on a practice of realistic size: "Отчет" pressed in the report window until the
// error board is shown, for a general practitioner's month (3,000 signed sheets with their documents) and a
// specialist's month (1,500 sheets with incoming referrals and procedures). The parts split where the time goes:
// the record query alone, and the run without the board's window.
//
// Run: build/bench/bench_monthreport  (the practice is generated once and kept, see cachedDatabase).
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "PracticeData.h"

#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <memory>

#include "fixtures/TestEnv.h"
#include "fundreports/ElectrReport.h"
#include "fundreports/MonthReport.h"
#include "fundreports/MsgBoard.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "shell/CommonVar.h"

namespace {

using namespace quorvel;
using bench::ReportPractice;

struct Fixture {
    QTemporaryDir out;
    db::Database db;
    fundreports::TMsgBoard board;
    fundreports::TElectrReport window;

    Fixture()
    {
        const QString path = bench::cachedDatabase(QStringLiteral("monthreport"), bench::kReportPracticeVersion, [](const QString& p) {
            test::createTestDatabase(p);
            db::Database fill;
            fill.connect(p);
            bench::fillReportPractice(fill);
            fill.disconnect();
        });
        db.connect(path);
        CommonVar.CurrentYear = ReportPractice::reportYear;
        window.setDatabase(&db);
        window.setBoard(&board);
        window.chooseReportFile = [this](const QString& proposed) { return QDir(out.path()).filePath(proposed); };
    }
};

Fixture* g_fixture = nullptr;

void useDoctor(bool specialist)
{
    CommonVar.IsSpecialist = specialist;
    CommonVar.DoctorId = specialist ? ReportPractice::specialistDoctor : ReportPractice::gpDoctor;
    CommonVar.DoctorRzok = QStringLiteral("22");  // both doctors' fund region, as the log-in reads it
}

// "Отчет" to the board shown.
void runWindow(benchmark::State& state, bool specialist)
{
    Fixture& f = *g_fixture;
    useDoctor(specialist);
    f.window.ComboBox1->setCurrentIndex((specialist ? ReportPractice::specialistMonth : ReportPractice::gpMonth) - 1);
    for (auto _ : state) {
        f.board.hide();
        f.window.BitBtn4->click();
        if (!f.board.isVisible()) state.SkipWithError("the board was not shown");
    }
}
void BM_GpMonthReport(benchmark::State& state) { runWindow(state, false); }
void BM_SpecialistMonthReport(benchmark::State& state) { runWindow(state, true); }

// The writer's run alone, without the board's window.
void BM_GpRunWithoutBoard(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    useDoctor(false);
    for (auto _ : state) {
        fundreports::ReportFindings findings;
        fundreports::MonthReportWriter writer(f.db, findings);
        const auto outcome = writer.run(fundreports::ReportMonth::of(ReportPractice::gpMonth, ReportPractice::reportYear),
                                        CommonVar.DoctorId, [&f](const QString& p) { return QDir(f.out.path()).filePath(p); });
        if (outcome != fundreports::MonthReportWriter::Outcome::Written) state.SkipWithError("the run failed");
        state.counters["sheets"] = writer.sheetCount();
    }
}

// The record query of the month alone: every row fetched, the documents marks read.
void BM_GpRecordQueryOnly(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    const auto month = fundreports::ReportMonth::of(ReportPractice::gpMonth, ReportPractice::reportYear);
    for (auto _ : state) {
        db::Transaction tra(f.db, db::TransactionParams::snapshotReport());
        db::Query q(f.db, tra);
        q.setSql(fundreports::MonthReportWriter::recordQuerySql(tra));
        q.setParams({month.first, month.next});
        q.open();
        int rows = 0;
        for (; !q.eof(); q.next()) {
            ++rows;
            benchmark::DoNotOptimize(fundreports::documentsCondition([&q](const QString& c) { return q.field(c); }));
        }
        q.close();
        tra.rollback();
        state.counters["rows"] = rows;
    }
}

BENCHMARK(BM_GpMonthReport)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SpecialistMonthReport)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_GpRunWithoutBoard)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_GpRecordQueryOnly)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv)
{
    return bench::runOverFixture<Fixture>(argc, argv, "the report practice (generated once, then kept)", g_fixture);
}
