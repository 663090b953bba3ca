// The electronic monthly report on a practice of realistic size: "Отчет" pressed in the report window until the
// error board is shown, for a general practitioner's month (3,000 signed sheets with their documents) and a
// specialist's month (1,500 sheets with incoming referrals and procedures). The parts split where the time goes:
// the record query alone, the record query with every lookup the run makes, and the run without the board's window.
//
// Run: build/bench/bench_monthreport  (the practice is generated once and kept, see cachedDatabase).
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "PracticeData.h"

#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <chrono>
#include <memory>

#include "fixtures/TestEnv.h"
#include "fundreports/DiagnosisSection.h"
#include "fundreports/ElectrReport.h"
#include "fundreports/IssuedReferrals.h"
#include "fundreports/LabReferrals.h"
#include "fundreports/MonthPreChecks.h"
#include "fundreports/MonthReport.h"
#include "fundreports/MsgBoard.h"
#include "fundreports/PrescriptionSlots.h"
#include "fundreports/ProcedureSection.h"
#include "fundreports/VisitSections.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "shell/CommonVar.h"

namespace {

using namespace quorvel;
using bench::ReportPractice;

// Members are destroyed in reverse order, so the window goes first, then the board and the
// database it was given pointers to, and last the directory that holds the written reports. Keep
// that order when adding a member.
struct Fixture {
    QTemporaryDir out;
    db::Database db;
    fundreports::TMsgBoard board;
    fundreports::TElectrReport window;

    Fixture()
    {
        // The lambda fills the database at the path it is given through a connection of its own,
        // closed again before the fixture's connection below opens the path that cachedDatabase
        // returns.
        const QString path = bench::cachedDatabase(QStringLiteral("monthreport"), bench::kReportPracticeVersion, [](const QString& p) {
            test::createTestDatabase(p);
            db::Database fill;
            fill.connect(p);
            bench::fillReportPractice(fill);
            fill.disconnect();
        });
        db.connect(path);
        // runWindow picks just the month in the window; the year is set here, once for the whole
        // program.
        CommonVar.CurrentYear = ReportPractice::reportYear;
        window.setDatabase(&db);
        window.setBoard(&board);
        // Answers with the proposed name inside the temporary directory, so a run never waits for
        // a user to choose a file, and the reports are removed together with the fixture.
        window.chooseReportFile = [this](const QString& proposed) { return QDir(out.path()).filePath(proposed); };
    }
};

// The benchmark functions take nothing but the state, so they reach the fixture through this
// pointer. They dereference it without a test: it has to be set before the first of them runs.
Fixture* g_fixture = nullptr;

// The doctor lives in a global shared by the benchmarks, and one benchmark leaves its doctor
// behind for the next. A benchmark that uses CommonVar.DoctorId therefore calls this first,
// whatever ran before it.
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
    // Months count from 1 and combo box rows from 0, so month 3 selects row 2.
    f.window.ComboBox1->setCurrentIndex((specialist ? ReportPractice::specialistMonth : ReportPractice::gpMonth) - 1);
    for (auto _ : state) {
        // The board shown by the previous iteration must be gone, or the visibility test below
        // would pass on the old one.
        f.board.hide();
        f.window.BitBtn4->click();
        // Marks the benchmark as failed, so that a click which ends early without a board is not
        // reported as a fast run.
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
        // The findings and the writer are made anew for each iteration, so the counters below
        // describe a single run and not a growing sum. Their construction is part of the measured
        // time.
        fundreports::ReportFindings findings;
        fundreports::MonthReportWriter writer(f.db, findings);
        const auto outcome = writer.run(fundreports::ReportMonth::of(ReportPractice::gpMonth, ReportPractice::reportYear),
                                        CommonVar.DoctorId, [&f](const QString& p) { return QDir(f.out.path()).filePath(p); });
        if (outcome != fundreports::MonthReportWriter::Outcome::Written) state.SkipWithError("the run failed");
        // Assignment overwrites the counter, so after ten iterations it still shows the sheets of
        // one month, those of the last run.
        state.counters["sheets"] = writer.sheetCount();
        state.counters["critical"] = findings.criticalLines().size();
        state.counters["warnings"] = findings.warnings().size();
    }
}

// The record query of the month alone: every row fetched, the documents marks read.
void BM_GpRecordQueryOnly(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    const auto month = fundreports::ReportMonth::of(ReportPractice::gpMonth, ReportPractice::reportYear);
    for (auto _ : state) {
        // The transaction is opened and rolled back inside the loop, so its cost belongs to the
        // result. Nothing is written, so the rollback loses nothing.
        db::Transaction tra(f.db, db::TransactionParams::snapshotReport());
        db::Query q(f.db, tra);
        // The statement comes from the writer itself, so the benchmark follows it when the
        // report's query changes. The parameters are bound by position and have to keep the order
        // first, next.
        q.setSql(fundreports::MonthReportWriter::recordQuerySql(tra));
        q.setParams({month.first, month.next});
        q.open();
        int rows = 0;
        for (; !q.eof(); q.next()) {
            ++rows;
            // The condition reads the columns it needs by name through the lambda. DoNotOptimize
            // keeps the compiler from dropping the unused result.
            benchmark::DoNotOptimize(fundreports::documentsCondition([&q](const QString& c) { return q.field(c); }));
        }
        q.close();
        tra.rollback();
        state.counters["rows"] = rows;
    }
}

// The bare queries of a month: the month's pre-checks, the record query and every lookup the run makes for each
// sheet (diagnoses, procedure codes, prescription blanks and their drug lines, the referring doctor, the earlier
// dispensary sheet, the dispensary register, the immunisation codes, the issued referrals and their test groups),
// read on one transaction without writing anything. The run's own cost is what it takes beyond these. The
// counters split the time: pre-checks, the record query's rows, and the lookups by section (ms a month).
struct Split {
    // Milliseconds summed over all begin/end pairs: stretches of 2 ms and 3 ms give 5. A second
    // begin() before end() restarts the stretch and loses the time before it, so the calls have to
    // alternate.
    double total = 0;
    std::chrono::steady_clock::time_point start;
    void begin() { start = std::chrono::steady_clock::now(); }
    void end() { total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(); }
};
void bareQueries(benchmark::State& state, bool specialist)
{
    Fixture& f = *g_fixture;
    const auto month = fundreports::ReportMonth::of(specialist ? ReportPractice::specialistMonth : ReportPractice::gpMonth,
                                                    ReportPractice::reportYear);
    // NULL becomes an empty string, which matches neither of the texts compared below.
    const auto text = [](const QVariant& v) { return v.isNull() ? QString() : v.toString(); };
    // Declared outside the loop, so they add up over all iterations; the division by the number of
    // iterations comes at the end.
    Split preChecks, record, diagnoses, procedureCodes, prescriptionBlanks, visitLookups, documents;
    for (auto _ : state) {
        db::Transaction tra(f.db, db::TransactionParams::snapshotReport());
        // Started before the first clock, so that the start is not charged to the pre-checks.
        tra.start();
        fundreports::ReportFindings checked;
        preChecks.begin();
        fundreports::MonthPreChecks(f.db, tra, checked, {specialist, false}).run(month);
        preChecks.end();
        // The lookups are built once per iteration and serve all its sheets. Whatever one of them
        // may remember between sheets is gone before the next iteration, as it is between two real
        // runs.
        fundreports::IcdLookup icd(f.db, tra);
        fundreports::ProcedureLookup procedures(f.db, tra);
        fundreports::PrescriptionReader prescriptions(f.db, tra);
        fundreports::VisitLookups visits(f.db, tra);
        fundreports::ReferralLookup referrals(f.db, tra);
        fundreports::LabReferralLookup labs(f.db, tra);
        db::Query q(f.db, tra);
        q.setSql(fundreports::MonthReportWriter::recordQuerySql(tra));
        q.setParams({month.first, month.next});
        record.begin();
        q.open();
        record.end();
        int rows = 0, drugLines = 0;
        // The step is timed as well as the open: three rows give one open and three next() calls,
        // the last of which reaches the end. The lookups in the body stay outside the record time.
        for (; !q.eof(); record.begin(), q.next(), record.end()) {
            ++rows;
            // Reads from the row the query stands on, so values must be taken before the next
            // q.next().
            const fundreports::SheetField field = [&q](const QString& c) { return q.field(c); };
            const auto col = [&field](const char* c) { return field(QString::fromLatin1(c)); };
            diagnoses.begin();
            // Empty columns are passed on too, without a NULL test, unlike the referral columns
            // further down.
            for (const char* c : {"LEAD_MKB", "SEC_LEAD_MKB", "ATTEND_MKB_1", "ATTEND_MKB_2", "ATTEND_MKB_3", "ATTEND_MKB_4"})
                benchmark::DoNotOptimize(icd.find(col(c)));
            diagnoses.end();
            procedureCodes.begin();
            for (const char* c : {"C_SIMP_1_ID", "C_SIMP_2_ID", "C_SIMP_3_ID", "C_SIMP_4_ID"})
                benchmark::DoNotOptimize(procedures.code(col(c)));
            procedureCodes.end();
            prescriptionBlanks.begin();
            // The loop's reference to the data member blanks also keeps a temporary returned by
            // read() alive until the loop ends. Reaching the blanks through a function call on
            // that temporary could leave the reference dangling.
            for (const auto& blank : prescriptions.read(field).blanks) drugLines += int(blank.lines.size());
            prescriptionBlanks.end();
            visitLookups.begin();
            const bool secondary = text(col("AMB_OBS_SUB")) == QStringLiteral("вторичен");
            // A specialist's sheet that is not secondary and has a doctor id costs this lookup.
            // The next one is its counterpart for secondary sheets: it needs the dispensary mark
            // and a leading diagnosis.
            if (specialist && !secondary && !col("OPL_DOC_ID").isNull()) benchmark::DoNotOptimize(visits.referringDoctor(col("OPL_DOC_ID")));
            if (secondary && fundreports::markSet(col("DISP_OBS")) && !col("LEAD_MKB").isNull())
                benchmark::DoNotOptimize(visits.earlierDispensarySheet(col("PATIENT_ID"), col("OBSERV_DATA"), col("LEAD_MKB")));
            // The number is compared as text, so "02" matches and "2" does not.
            if (fundreports::markSet(col("PROFILAKT_OBS")) && text(col("COMMPROG_NUM")) == QStringLiteral("02"))
                benchmark::DoNotOptimize(visits.dispensaryRegister(col("EGN")));
            for (const char* c : {"IMMUNTYPE_ID", "IMMUNTYPE_ID1", "IMMUNTYPE_ID2"}) benchmark::DoNotOptimize(visits.immunisationCode(col(c)));
            visitLookups.end();
            documents.begin();
            // If the condition fails, the section's time is just that of the test. Inside, a mark
            // guards its own group of columns: an id left in a column whose mark is not set costs
            // no lookup.
            if (fundreports::documentsCondition(field)) {
                if (fundreports::markSet(col("ILL_LIST"))) benchmark::DoNotOptimize(icd.find(col("HOSPIT_MKB")));
                if (fundreports::markSet(col("CONSULT_SIMP")))
                    for (const char* c : {"SIMP_NAP1_ID", "SIMP_NAP2_ID", "SIMP_NAP3_ID", "SIMP_NAP4_ID"})
                        if (!col(c).isNull()) benchmark::DoNotOptimize(referrals.specialist(col(c)).type);
                if (fundreports::markSet(col("VSD_NAP")))
                    for (const char* c : {"VSD_NAP1_ID", "VSD_NAP2_ID"})
                        if (!col(c).isNull()) benchmark::DoNotOptimize(referrals.highlySpecialised(col(c)).type);
                if (fundreports::markSet(col("OBSERV_YN")))
                    for (const char* c : {"OBS_MED_NAP1_ID", "OBS_MED_NAP2_ID", "OBS_MED_NAP3_ID", "OBS_MED_NAP4_ID", "OBS_MED_NAP5_ID",
                                          "OBS_MED_NAP6_ID"}) {
                        // Skips the empty slot instead of stopping, so a referral in slot 3 is
                        // still read when slot 2 is empty.
                        if (col(c).isNull()) continue;
                        const fundreports::LabReferral lab = labs.referral(col(c));
                        // One more lookup per test group: two referrals with three groups each
                        // make two referral calls and six group calls.
                        for (const QVariant& g : lab.groups) benchmark::DoNotOptimize(labs.groupCode(g));
                    }
            }
            documents.end();
        }
        q.close();
        tra.rollback();
        state.counters["rows"] = rows;
        state.counters["drugLines"] = drugLines;
    }
    // kAvgIterations divides the sum by the iterations: 500 ms over ten iterations is shown as 50.
    // The sections add up to less than the benchmark's own time, which also holds the transaction,
    // the construction of the lookups and the clock reads.
    const auto ms = [](const Split& s) { return benchmark::Counter(s.total, benchmark::Counter::kAvgIterations); };
    state.counters["preChecksMs"] = ms(preChecks);
    state.counters["recordMs"] = ms(record);
    state.counters["diagnosesMs"] = ms(diagnoses);
    state.counters["proceduresMs"] = ms(procedureCodes);
    state.counters["prescriptionsMs"] = ms(prescriptionBlanks);
    state.counters["visitMs"] = ms(visitLookups);
    state.counters["documentsMs"] = ms(documents);
}
void BM_GpBareQueries(benchmark::State& state) { bareQueries(state, false); }
void BM_SpecialistBareQueries(benchmark::State& state) { bareQueries(state, true); }

// The specialist's run alone, without the board's window.
void BM_SpecialistRunWithoutBoard(benchmark::State& state)
{
    // Must precede the run, which takes the doctor id from CommonVar.
    Fixture& f = *g_fixture;
    useDoctor(true);
    for (auto _ : state) {
        fundreports::ReportFindings findings;
        fundreports::MonthReportWriter writer(f.db, findings);
        const auto outcome = writer.run(fundreports::ReportMonth::of(ReportPractice::specialistMonth, ReportPractice::reportYear),
                                        CommonVar.DoctorId, [&f](const QString& p) { return QDir(f.out.path()).filePath(p); });
        if (outcome != fundreports::MonthReportWriter::Outcome::Written) state.SkipWithError("the run failed");
        state.counters["sheets"] = writer.sheetCount();
    }
}

// A fixed count stops the library from repeating the benchmark with growing counts to find a
// suitable one, which would be slow with runs of this length.
BENCHMARK(BM_GpMonthReport)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SpecialistMonthReport)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_GpRunWithoutBoard)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_GpRecordQueryOnly)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_GpBareQueries)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SpecialistRunWithoutBoard)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SpecialistBareQueries)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv)
{
    // Hands over the fixture's type and the pointer to it; nothing else in the program creates a
    // fixture.
    return bench::runOverFixture<Fixture>(argc, argv, "the report practice (generated once, then kept)", g_fixture);
}
