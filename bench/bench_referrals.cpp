// The referral editors opened from the examination window and saved, on a practice whose referral tables hold
// 300,000 rows each and on one whose tables are empty: an editor reads its one row by key and inserts with
// RETURNING, so the two must take about the same time.
//
// Run: build/bench/bench_referrals. The large practice is generated once into the build folder (bench-cache) and
// kept there; the first run reports how long the generation took. Arg 0: empty tables; arg 1: 300,000 rows each.
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "PracticeData.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QRadioButton>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "examination/ExamControls.h"
#include "examination/ExamWindow.h"
#include "fixtures/TestEnv.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "referrals/Registration.h"
#include "referrals/TMedNap.h"
#include "referrals/TSimpNap.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"
#include "shell/LocalCache.h"

namespace {

using namespace quorvel;

constexpr int kRows = 300000;

// The code lists an editor shows, and a patient with a diagnosis.
void seed(const QString& path)
{
    db::Database d;
    d.connect(path);
    db::Transaction tra(d);
    const auto run = [&](const char* sql, const QVariantList& params = {}) {
        db::Query q(d, tra);
        q.setSql(QString::fromUtf8(sql));
        q.setParams(params);
        q.open();
        q.close();
    };
    run("INSERT INTO USERS (USER_ID, USER_NAME) VALUES (1, 'doc')");
    run("INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE, DOCTSPEC_NAME) VALUES (1, '00', ?)", {QStringLiteral("ОПЛ")});
    run("INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE, DOCTSPEC_NAME) VALUES (2, '05', ?)", {QStringLiteral("Кардиология")});
    run("INSERT INTO DOCTORS (PROFF_ID, USER_ID, SIMP_ID, REG_PROFF_NUM, LOC_RZOK, HELT_REG) "
        "VALUES (1, 1, 1, '2300000001', '22', '07')");
    run("INSERT INTO PERIODS (PERIOD_ID, PERIOD_STATUS) VALUES (0, ?)", {QStringLiteral("активен")});
    run("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, PAT_ACTIV) VALUES (1, '7000000007', 'ИВАН', 1)");
    for (int i = 1; i <= 1000; ++i) {
        const bench::IcdCode c = bench::icdCode(i);
        run("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, DESEAS_NAME, ACTIVE_MKB) VALUES (?, ?, ?, ?)",
            {i, c.code, c.name, QStringLiteral("Д")});
    }
    run("INSERT INTO CODEOBSERVPACKET (OBSERV_ID, OBSERV_CODE, OBSERV_NAME, ENABLED_YN) VALUES (1, '01', ?, 'Д')",
        {QStringLiteral("Клинична лаборатория")});
    for (int t = 1; t <= 40; ++t)
        run("INSERT INTO SUB_OBS_CODE (SUB_ID, OBS_ID, OBS_SUB_CODE, OBS_NAME, PRICE, ENABLED_YN) VALUES (0, 1, ?, ?, ?, 'Д')",
            {QStringLiteral("%1").arg(t, 2, 10, QLatin1Char('0')), QStringLiteral("Изследване %1").arg(t), 1.0 + t});
    tra.commit();
}

struct Practice {
    QString path;
    std::unique_ptr<TDataModule1> dm;
    TMDIChild* window = nullptr;

    void open(const QString& file)
    {
        path = file;
        dm = std::make_unique<TDataModule1>();
        dm->connectDatabase(path);
    }
    // The examination window on a new sheet of the patient, with a diagnosis and the two switches ticked.
    void openWindow()
    {
        window = TMDIChild::CreateExamWindow(nullptr, dm.get());
        window->setFieldValue(QStringLiteral("PATIENT_ID"), 1);
        window->setFieldValue(QStringLiteral("LEAD_MKB"), 7);
        window->setFieldValue(QStringLiteral("ATTEND_MKB_1"), 8);
        window->findChild<QCheckBox*>(QStringLiteral("DBCheckBox24"))->click();
        window->findChild<QCheckBox*>(QStringLiteral("DBCheckBox23"))->click();
    }
};

struct Fixture {
    QTemporaryDir dir;
    Practice empty, large;

    Fixture()
    {
        const QString cached =
            bench::cachedDatabase(QStringLiteral("referrals"), bench::kReferralPracticeVersion, [](const QString& p) {
                QElapsedTimer t;
                t.start();
                test::createTestDatabase(p);
                seed(p);
                db::Database d;
                d.connect(p);
                bench::fillReferralPractice(d, kRows);
                d.disconnect();
                std::printf("generated the practice in %.1f s\n", t.elapsed() / 1000.0);
            });
        const QString largePath = dir.filePath(QStringLiteral("large.fdb"));
        if (!QFile::copy(cached, largePath)) throw std::runtime_error("cannot copy the generated practice");
        const QString emptyPath = dir.filePath(QStringLiteral("empty.fdb"));
        test::createTestDatabase(emptyPath);
        seed(emptyPath);
        CommonVar.UserId = 1;
        CommonVar.DoctorId = 1;
        registerReferralsObjects();
        large.open(largePath);
        empty.open(emptyPath);
        // The workstation's diagnosis cache, as the log-in leaves it (the two practices hold the same codes).
        if (!localcache::prepareWorkstationTables() || !empty.dm->LoadLokalDB()) throw std::runtime_error("local cache");
        empty.openWindow();
        large.openWindow();
    }
};

Fixture* g_fixture = nullptr;

Practice& practiceOf(benchmark::State& state) { return state.range(0) == 0 ? g_fixture->empty : g_fixture->large; }

// What the program's event loop does between two clicks: the windows' posted layouts and paints, and the freeing
// of the closed editor. Without it the posted events pile up and every later window pays for them.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void pick(QComboBox* box, int index)
{
    box->setCurrentIndex(index);
    Q_EMIT box->activated(index);
}

// A new lab-test referral in the window's first test slot: the slot opened, diagnosis, type and two tests
// chosen, "Запис". False when the editor did not open or the referral was not linked.
bool newLabReferral(TMDIChild* w, int n)
{
    w->setFieldValue(QStringLiteral("OBS_MED_NAP1_ID"), QVariant());
    w->openReferralSlot(0, 1);
    auto* e = qobject_cast<TMedNap*>(w->referralEditor(0, 1));
    if (!e) return false;
    pick(e->DBLookupComboBox12, 1);
    pick(e->DBLookupComboBox28, 1);
    pick(e->rows[0].groupCode, 1);
    pick(e->rows[0].testCode, 1 + n % 40);
    pick(e->rows[1].groupCode, 1);
    pick(e->rows[1].testCode, 1 + (n + 7) % 40);
    e->BitBtn2Click();
    settle();
    const bool linked = !w->fieldValue(QStringLiteral("OBS_MED_NAP1_ID")).isNull();
    w->setFieldValue(QStringLiteral("OBSERV_DESCR"), QVariant());
    return linked;
}

// A new lab-test referral, as above.
void BM_LabReferralNew(benchmark::State& state)
{
    TMDIChild* w = practiceOf(state).window;
    int n = 0;
    for (auto _ : state) {
        if (!newLabReferral(w, n++)) {
            state.SkipWithError("the referral was not linked");
            break;
        }
    }
}
BENCHMARK(BM_LabReferralNew)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The linked lab-test referral reopened, a test changed, "Запис". The window's first test slot holds one before
// the timing starts, whichever benchmark ran before.
void BM_LabReferralStored(benchmark::State& state)
{
    TMDIChild* w = practiceOf(state).window;
    if (w->fieldValue(QStringLiteral("OBS_MED_NAP1_ID")).isNull() && !newLabReferral(w, 0)) {
        state.SkipWithError("no referral could be stored");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        w->openReferralSlot(0, 1);
        auto* e = qobject_cast<TMedNap*>(w->referralEditor(0, 1));
        if (!e || e->row().isNew()) {
            state.SkipWithError("the stored referral did not open");
            break;
        }
        pick(e->rows[2].groupCode, 1);
        pick(e->rows[2].testCode, 1 + n++ % 40);
        e->BitBtn2Click();
        settle();
        if (w->referralEditor(0, 1)) {
            state.SkipWithError("the save was refused");
            break;
        }
        w->setFieldValue(QStringLiteral("OBSERV_DESCR"), QVariant());
    }
}
BENCHMARK(BM_LabReferralStored)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// A new specialist referral: the speciality chosen opens it; type and lead diagnosis; "Запис".
void BM_SpecialistReferralNew(benchmark::State& state)
{
    TMDIChild* w = practiceOf(state).window;
    auto* speciality = w->findChild<TDBLookupComboBox*>(QStringLiteral("DBLookupComboBox15"));
    for (auto _ : state) {
        w->setFieldValue(QStringLiteral("SIMP_NAP1_ID"), QVariant());
        speciality->acceptKey(QStringLiteral("05"));
        auto* e = qobject_cast<TSimpNap*>(w->referralEditor(1, 1));
        if (!e) {
            state.SkipWithError("the editor did not open");
            break;
        }
        e->typeItem(1)->click();
        pick(e->DBLookupComboBox2, 1);
        e->BitBtn1Click();
        settle();
        if (w->fieldValue(QStringLiteral("SIMP_NAP1_ID")).isNull()) {
            state.SkipWithError("the referral was not linked");
            break;
        }
    }
}
BENCHMARK(BM_SpecialistReferralNew)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return quorvel::bench::runOverFixture(argc, argv, "opening the generated practice", g_fixture);
}
