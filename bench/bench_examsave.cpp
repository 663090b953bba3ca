// The examination window's two waits on a practice of realistic size (100,000 patients, 500,000 sheets over five
// years): "Запис" of a new sheet (SheetSaver::save with every check answered OK), and the time from the tenth
// digit of a known personal number typed into the window to the patient's names shown (the window's own look-up:
// patient row, hint, earlier examinations).
//
// Run: build/bench/bench_examsave  (the fill takes most of a minute). BM_PatientLookupOnly splits the look-up
// from the window's handling of the key.
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <chrono>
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

constexpr int kPatients = 100000;
constexpr int kSheets = 500000;
constexpr int kYears = 5;

QString egnOf(int i) { return QStringLiteral("%1").arg(7000000000LL + i * 7LL, 10, 10, QLatin1Char('0')); }

struct Fixture {
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<TDataModule1> dm;
    std::vector<int> patientIds;
    int mkb = 0;

    Fixture()
    {
        path = dir.filePath(QStringLiteral("main.fdb"));
        test::createTestDatabase(path);
        fill();
        dm = std::make_unique<TDataModule1>();
        dm->connectDatabase(path);
    }

    static QVariant one(db::Database& db, db::Transaction& tra, const QString& sql, const QVariantList& params = {})
    {
        db::Query q(db, tra);
        q.setSql(sql);
        q.setParams(params);
        q.open();
        const QVariant v = q.eof() || q.fieldCount() == 0 ? QVariant() : q.field(0);
        q.close();
        return v;
    }

    void fill()
    {
        db::Database db;
        db.connect(path);
        db::Transaction tra(db);
        const int user = one(db, tra, "INSERT INTO USERS (USER_ID, USER_NAME) VALUES (0, 'doc') RETURNING USER_ID").toInt();
        const int doctor = one(db, tra, "INSERT INTO DOCTORS (PROFF_ID, USER_ID, REG_PROFF_NUM, LOC_RZOK, HELT_REG) "
                                        "VALUES (0, ?, '2300000001', '22', '07') RETURNING PROFF_ID",
                               {user})
                               .toInt();
        one(db, tra, "INSERT INTO PERIODS (PERIOD_ID, PERIOD_STATUS) VALUES (0, ?)", {QStringLiteral("активен")});
        mkb = one(db, tra, "INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, ACTIVE_MKB) VALUES (0, 'J06.9', 'Д') RETURNING MKB_ID")
                  .toInt();
        CommonVar.UserId = user;
        CommonVar.DoctorId = doctor;

        {
            db::Query ins(db, tra);
            ins.setSql(QStringLiteral(
                "INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, FAMILI_NAME, PAT_ACTIV, ZOSL) VALUES (0, ?, ?, ?, 1, 1) "
                "RETURNING PATIENT_ID"));
            for (int i = 0; i < kPatients; ++i) {
                ins.setParams({egnOf(i), QStringLiteral("Иван"), QStringLiteral("Петров") + QString::number(i % 1000)});
                ins.open();
                patientIds.push_back(ins.field(0).toInt());
                ins.close();
            }
        }
        {
            // Five years of sheets ending today, about 270 a day; numbers run from 1 within each year; every
            // third sheet has a lead diagnosis, so that earlier examinations list some.
            db::Query ins(db, tra);
            ins.setSql(QStringLiteral("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, OBSERV_DATA, AMBULATLIST_NUM, "
                                      "LEAD_MKB) VALUES (0, ?, ?, ?, ?)"));
            const QDate last = QDate::currentDate();
            const QDate first = last.addYears(-kYears);
            const qint64 days = first.daysTo(last) + 1;
            int year = 0, number = 0;
            for (int i = 0; i < kSheets; ++i) {
                const QDate d = first.addDays(qint64(i) * days / kSheets);
                if (d.year() != year) year = d.year(), number = 0;
                ins.setParams({patientIds[static_cast<size_t>((i * 7919LL) % kPatients)], d, ++number,
                               i % 3 == 0 ? QVariant(mkb) : QVariant()});
                ins.open();
            }
            ins.close();
            one(db, tra, "UPDATE COUNTERS SET AMBLIST_NUM = ?", {number});
        }
        tra.commit();
        db.disconnect();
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

// "Запис" of a new ambulatory sheet for a different patient each time, every check answered OK.
void BM_SaveNewSheet(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    OkSink sink;
    SheetContext ctx;
    ctx.doctorId = CommonVar.DoctorId;
    ctx.timeField = QTime::currentTime();
    int n = 0;
    for (auto _ : state) {
        SheetRecord s = AmbSheet::newSheetDefaults(QDate::currentDate());
        s.insert("PATIENT_ID", f.patientIds[static_cast<size_t>((n++ * 104729LL) % kPatients)]);
        s.insert("AMB_OBS_SUB", AmbSheet::kPrimaryVisit);
        s.insert("ANAMNEZA", QStringLiteral("Кашлица от три дни"));
        s.insert("REAL_CONDIT", QStringLiteral("Добро общо състояние"));
        s.insert("LEAD_MKB", f.mkb);
        const SaveOutcome out = SheetSaver(f.dm->SanvoroDB).save(s, ctx);
        if (!out.saved()) {
            state.SkipWithError(("save failed: " + out.error).toStdString().c_str());
            break;
        }
    }
    state.counters["messages"] = sink.messages;
}
BENCHMARK(BM_SaveNewSheet)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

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
        const QString egn = egnOf(i);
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
        const QString egn = egnOf(static_cast<int>((n++ * 15485863LL) % kPatients));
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
