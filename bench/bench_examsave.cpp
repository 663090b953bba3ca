// The examination window's two waits on a practice of realistic size (100,000 patients, 500,000 sheets over five
// years): "Запис" of a new sheet (SheetSaver::save with every check answered OK), and the time from the tenth
// digit of a known personal number typed into the window to the patient's names shown (the window's own look-up:
// patient row, hint, earlier examinations).
//
// The saves go forty a day onto the days after the practice's last, as a practice's days come; one case puts them
// all on one busy day. BM_RawSaveStatements is the floor a save is measured against: its statements alone.
//
// Run: build/bench/bench_examsave  (the practice is generated once and kept, see cachedDatabase).
// BM_PatientLookupOnly splits the look-up from the window's handling of the key.
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "PracticeData.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

#include "examination/AmbSheet.h"
#include "examination/ExamWindow.h"
#include "examination/PatientLookup.h"
#include "examination/SheetSave.h"
#include "fixtures/TestEnv.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/ui/Messages.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"

namespace {

using namespace quorvel;
using bench::pressKey;

constexpr int kPatients = bench::kExamPatients;

// A copy of the practice, generated once into the build folder and kept (bench/PracticeData.h).
struct Fixture {
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<TDataModule1> dm;
    std::vector<int> patientIds;  // in the order of bench::patientEgn
    int mkb = 0;
    QDate lastDay;  // the day of the practice's latest sheets

    Fixture()
    {
        path = dir.filePath(QStringLiteral("main.fdb"));
        bench::copyPractice(QStringLiteral("exam-practice"), bench::kExamPracticeVersion, bench::fillExamPractice, path);
        dm = std::make_unique<TDataModule1>();
        dm->connectDatabase(path);
        db::Database& db = dm->SanvoroDB;
        CommonVar.UserId = db::scalar(db, QStringLiteral("SELECT MIN(USER_ID) FROM USERS")).toInt();
        CommonVar.DoctorId = db::scalar(db, QStringLiteral("SELECT MIN(PROFF_ID) FROM DOCTORS")).toInt();
        mkb = db::scalar(db, QStringLiteral("SELECT MIN(MKB_ID) FROM MKB_CODE WHERE MKB_CODE = 'J06.9'")).toInt();
        lastDay = db::scalar(db, QStringLiteral("SELECT MAX(OBSERV_DATA) FROM AMBULATLIST")).toDate();
        db::Transaction tra(db, db::TransactionParams::report());
        db::Query q(db, tra);
        q.setSql(QStringLiteral("SELECT PATIENT_ID FROM PATIENT ORDER BY PATIENT_ID"));
        q.open();
        for (; !q.eof(); q.next()) patientIds.push_back(q.field(0).toInt());
        q.close();
        if (patientIds.size() != size_t(kPatients)) throw std::runtime_error("the generated practice lacks patients");
    }
};

Fixture* g_fixture = nullptr;

// The quiet sink: records nothing, answers every question with OK.
class OkSink : public ui::MessageSink {
public:
    OkSink() : previous_(&ui::messageSink()) { ui::setMessageSink(this); }
    ~OkSink() override { ui::setMessageSink(previous_); }
    void message(const QString&, const QString&) override { ++messages; }
    bool question(const QString&, const QString&) override { return true; }
    int messages = 0;

private:
    ui::MessageSink* previous_;
};

// A new sheet as the examination window fills it, for the n-th patient of the run.
SheetRecord newSheet(const Fixture& f, int n, const QDate& day)
{
    SheetRecord s = AmbSheet::newSheetDefaults(day);
    s.insert("PATIENT_ID", f.patientIds[static_cast<size_t>((n * 104729LL) % kPatients)]);
    s.insert("AMB_OBS_SUB", AmbSheet::kPrimaryVisit);
    s.insert("ANAMNEZA", QStringLiteral("Кашлица от три дни"));
    s.insert("REAL_CONDIT", QStringLiteral("Добро общо състояние"));
    s.insert("LEAD_MKB", f.mkb);
    return s;
}

// "Запис" of a new ambulatory sheet for a different patient each time, every check answered OK; dayOf(n) is the
// day of the n-th save.
void saveSheets(benchmark::State& state, const std::function<QDate(int)>& dayOf)
{
    Fixture& f = *g_fixture;
    OkSink sink;
    SheetContext ctx;
    ctx.doctorId = CommonVar.DoctorId;
    ctx.timeField = QTime(8, 0);
    static int n = 0;  // across both benchmarks, so that no patient gets two sheets on one day
    for (auto _ : state) {
        SheetRecord s = newSheet(f, n, dayOf(n));
        ++n;
        const SaveOutcome out = SheetSaver(f.dm->SanvoroDB).save(s, ctx);
        if (!out.saved()) {
            state.SkipWithError(("save failed: " + out.error).toStdString().c_str());
            break;
        }
    }
    state.counters["messages"] = sink.messages;
}

// A practice's ordinary days: forty sheets a day, day after day after the practice's last one.
void BM_SaveNewSheet(benchmark::State& state)
{
    const QDate first = g_fixture->lastDay.addDays(1);
    int k = 0;
    saveSheets(state, [first, &k](int) { return first.addDays(k++ / 40); });
}
BENCHMARK(BM_SaveNewSheet)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// A busy day: every sheet of the run onto the practice's last day, which holds some 270 already.
void BM_SaveNewSheetBusyDay(benchmark::State& state)
{
    const QDate day = g_fixture->lastDay;
    saveSheets(state, [day](int) { return day; });
}
BENCHMARK(BM_SaveNewSheetBusyDay)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// The floor of a save: the statements a new sheet cannot do without, on their own (the sheet's number from the
// counter, the check that no sheet of the year holds it, the row with the same columns, the commit).
void BM_RawSaveStatements(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    db::Database& db = f.dm->SanvoroDB;
    const QDate first = f.lastDay.addDays(1);
    const int period = db::scalar(db, QStringLiteral("SELECT FIRST 1 PERIOD_ID FROM PERIODS")).toInt();
    int k = 100000;  // other patients than the saves'
    for (auto _ : state) {
        const QDate day = first.addDays(k / 40);
        SheetRecord s = newSheet(f, k++, day);
        s.remove("AMBULLIST_ID");
        db::Transaction tra(db);
        db::TransactionGuard guard(tra);
        const int number =
            db::scalar(tra, QStringLiteral("UPDATE COUNTERS SET AMBLIST_NUM = COALESCE(AMBLIST_NUM, 0) + 1 RETURNING AMBLIST_NUM"))
                .toInt();
        if (db::exists(tra, QStringLiteral("SELECT FIRST 1 1 FROM AMBULATLIST WHERE AMBULATLIST_NUM = ? AND OBSERV_DATA + 0 BETWEEN ? AND ?"),
                       {number, QDate(day.year(), 1, 1), QDate(day.year(), 12, 31)}))
            state.SkipWithError("the number is taken");
        s.insert("AMBULATLIST_NUM", number);
        s.insert("PERIOD_ID", period);
        s.insert("DOC_ID", CommonVar.DoctorId);
        s.insert("OBSERV_TIME", QTime(8, 0));
        QStringList names, marks;
        QVariantList values;
        for (auto it = s.cbegin(); it != s.cend(); ++it) {
            names << it.key();
            marks << QStringLiteral("?");
            values << it.value();
        }
        db::Query q(db, tra);
        q.setSql(QStringLiteral("INSERT INTO AMBULATLIST (AMBULLIST_ID, %1) VALUES (0, %2) RETURNING AMBULLIST_ID")
                     .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
        q.setParams(values);
        q.open();
        benchmark::DoNotOptimize(q.field(0).toInt());
        q.close();
        guard.commit();
    }
}
BENCHMARK(BM_RawSaveStatements)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// The tenth digit of a known personal number typed into the window to the patient's names shown.
void BM_TenthDigitToPatientShown(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    OkSink sink;
    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, f.dm.get());
    auto* edit1 = w->findChild<QLineEdit*>(QStringLiteral("Edit1"));
    auto* edit4 = w->findChild<QLineEdit*>(QStringLiteral("Edit4"));
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const int i = static_cast<int>((n++ * 15485863LL) % kPatients);
        const QString egn = bench::patientEgn(i);
        edit1->setText(egn.left(9));
        edit4->clear();
        state.ResumeTiming();
        pressKey(edit1, egn.back());
        if (edit4->text().isEmpty()) {
            state.SkipWithError("the patient was not shown");
            break;
        }
    }
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->AmbList.cancel();
    delete w;
}
BENCHMARK(BM_TenthDigitToPatientShown)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// The window's look-up without the window: patient row, hint and earlier examinations.
void BM_PatientLookupOnly(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    PatientLookup lookup(*f.dm);
    int n = 0;
    for (auto _ : state) {
        const QString egn = bench::patientEgn(static_cast<int>((n++ * 15485863LL) % kPatients));
        const auto p = lookup.find(egn);
        if (!p) {
            state.SkipWithError("no patient");
            break;
        }
        benchmark::DoNotOptimize(lookup.hint(p->id));
        benchmark::DoNotOptimize(lookup.earlierExams(egn));
    }
}
BENCHMARK(BM_PatientLookupOnly)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return quorvel::bench::runOverFixture(argc, argv, "filling 100,000 patients and 500,000 sheets", g_fixture);
}
