// The questionnaire-card report on a practice of 100,000 patients with 400 prophylactic sheets and cards and 100
// strike-offs from the risk-group register in the month: "Отчет" pressed in the window through the file, the
// hand-off and the error board shown, beside the bare reads of the same run (the sheets, a card and the register's
// groups per sheet, the strike-offs) in the same snapshots. Targets: the whole press under 1 s and within 1.5x of
// the bare reads.
//
// Run: build/bench/bench_inquiryreport  (the practice is generated once and kept, see cachedDatabase);
// INQUIRY_BENCH_ITERATIONS sets the iterations of each (21 by default; more for a profiler).
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "PracticeData.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <vector>

#include "fixtures/TestEnv.h"
#include "fundreports/AnketReport.h"
#include "fundreports/InquiryReport.h"
#include "fundreports/MsgBoard.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "shell/CommonVar.h"

namespace {

using namespace quorvel;
using bench::InquiryPractice;

struct Fixture {
    QTemporaryDir out;
    db::Database main, documents;
    fundreports::TMsgBoard board;
    fundreports::TAnketReport window;

    Fixture()
    {
        const QString mainPath = bench::cachedDatabase(QStringLiteral("inquiry"), bench::kInquiryPracticeVersion, [](const QString& p) {
            test::createTestDatabase(p);
            db::Database fill;
            fill.connect(p);
            bench::fillInquiryPractice(fill);
            fill.disconnect();
        });
        const QString docsPath =
            bench::cachedDatabase(QStringLiteral("inquiry-cards"), bench::kInquiryPracticeVersion, [](const QString& p) {
                test::createTestDatabase(p, QStringLiteral("documents"));
                db::Database fill;
                fill.connect(p);
                bench::fillInquiryCards(fill);
                fill.disconnect();
            });
        main.connect(mainPath);
        documents.connect(docsPath);
        CommonVar.CurrentYear = InquiryPractice::reportYear;
        CommonVar.DoctorId = InquiryPractice::doctor;
        CommonVar.AppDataDir = out.path();
        window.setDatabases(&main, &documents);
        window.setBoard(&board);
        window.chooseReportFile = [this](const QString& proposed) { return QDir(out.path()).filePath(proposed); };
        window.ComboBox1->setCurrentIndex(InquiryPractice::month - 1);
    }
};

const int kIterations = qEnvironmentVariableIntValue("INQUIRY_BENCH_ITERATIONS") > 0
                            ? qEnvironmentVariableIntValue("INQUIRY_BENCH_ITERATIONS")
                            : 21;
Fixture* g_fixture = nullptr;
double g_bareMs = 0, g_wholeMs = 0;

using quorvel::bench::median;

// The reads of a run and nothing else: every row fetched, nothing written.
int bareReads(Fixture& f)
{
    const QDate first(InquiryPractice::reportYear, InquiryPractice::month, 1);
    const QDate next = first.addMonths(1);
    db::Transaction mainTra(f.main, db::TransactionParams::snapshotReport());
    db::Transaction docTra(f.documents, db::TransactionParams::snapshotReport());
    int rows = 0;
    QVariantList cardIds, patients;
    {
        db::Query q(f.main, mainTra);
        q.setSql(fundreports::InquiryReportSql::doctor());
        q.setParams({InquiryPractice::doctor});
        q.open();
        q.setSql(fundreports::InquiryReportSql::sheets());
        q.setParams({first, next, 1, 1, 1});
        for (q.open(); !q.eof(); q.next()) {
            cardIds << q.field(QStringLiteral("ANKETAID"));
            patients << q.field(QStringLiteral("PATIENT_ID"));
            ++rows;
        }
    }
    db::Query card(f.documents, docTra), groups(f.main, mainTra);
    card.setSql(fundreports::InquiryReportSql::card());
    groups.setSql(fundreports::InquiryReportSql::illnesses());
    for (int i = 0; i < cardIds.size(); ++i) {
        card.setParams({cardIds[i]});
        for (card.open(); !card.eof(); card.next()) ++rows;
        card.close();
        groups.setParams({patients[i], 0});
        for (groups.open(); !groups.eof(); groups.next()) ++rows;
        groups.close();
    }
    db::Query off(f.main, mainTra);
    off.setSql(fundreports::InquiryReportSql::unregistered());
    off.setParams({first, next});
    for (off.open(); !off.eof(); off.next()) ++rows;
    off.close();
    docTra.commit();
    mainTra.commit();
    return rows;
}

// "Отчет" to the board shown (the snapshot reads, the file, BName.txt and the recoding check), and the bare reads
// alone (their time not counted in this benchmark's own) right after it in each iteration, so that both meet the same caches and the same load; the medians of
// both and their ratio are reported.
void BM_InquiryReport(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    std::vector<double> whole, bare;
    QElapsedTimer t;
    int rows = 0;
    for (auto _ : state) {
        t.start();
        f.window.BitBtn2->click();
        whole.push_back(t.nsecsElapsed() / 1e6);
        state.PauseTiming();
        t.start();
        rows = bareReads(f);
        bare.push_back(t.nsecsElapsed() / 1e6);
        state.ResumeTiming();
    }
    g_wholeMs = median(whole);
    g_bareMs = median(bare);
    state.counters["whole_ms"] = g_wholeMs;
    state.counters["bare_ms"] = g_bareMs;
    state.counters["ratio"] = g_bareMs > 0 ? g_wholeMs / g_bareMs : 0;
    state.counters["rows"] = rows;
    const QStringList lines = fundreports::TMsgBoard::lines(f.board.Memo1);
    const InquiryPractice size;
    if (!lines.contains(QStringLiteral("Брой анкетни карти: %1").arg(size.monthSheets)))
        state.SkipWithError("not every card of the month");
    if (!lines.contains(QStringLiteral("Брой отписани от регистър рискови групи: %1").arg(size.strikeOffs - size.strikeOffs / 10)))
        state.SkipWithError("not every struck-off patient of the month");
}

// The run alone: the snapshot reads and the file written, without the window, the board and the hand-off.
void BM_InquiryRunOnly(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    for (auto _ : state) {
        fundreports::ReportFindings findings;
        fundreports::InquiryReport report(f.main, f.documents, findings);
        const auto outcome = report.run(InquiryPractice::reportYear, InquiryPractice::month, InquiryPractice::doctor,
                                        [&f](const QString& p) { return QDir(f.out.path()).filePath(p); });
        if (outcome != fundreports::InquiryReport::Outcome::Written) state.SkipWithError("the run failed");
        state.counters["cards"] = report.cardCount();
        state.counters["findings"] = findings.criticalLines().size() + findings.warnings().size();
    }
}

BENCHMARK(BM_InquiryReport)->Unit(benchmark::kMillisecond)->Iterations(kIterations);
BENCHMARK(BM_InquiryRunOnly)->Unit(benchmark::kMillisecond)->Iterations(kIterations);

}  // namespace

int main(int argc, char** argv)
{
    const int rc = bench::runOverFixture<Fixture>(argc, argv, "the questionnaire-card practice (generated once, then kept)", g_fixture);
    if (g_bareMs > 0 && g_wholeMs > 0)
        std::printf("median whole \"Отчет\" %.1f ms, median bare reads %.1f ms, ratio %.2f (targets: under 1000 ms, "
                    "at most 1.50)\n",
                    g_wholeMs, g_bareMs, g_wholeMs / g_bareMs);
    return rc;
}
