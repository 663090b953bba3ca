// The log-in press: from the click on "Вход" to the main window's menus enabled, on main databases whose PATIENT
// table holds 100,000 and 400,000 patients and whose code lists (the twelve tables the workstation cache mirrors)
// hold a few thousand rows each. The databases are made with forced writes, as a practice's database is, once,
// and kept between runs (bench/PracticeData.h, cachedDatabase).
//
// The press is measured whole (BM_LoginPress, at each size) and in its larger parts: the connection with the
// schema upgrade and the patient repairs (BM_DataModuleInit), the refill of the workstation cache
// (BM_LoadLokalDB), and the verification of the password (BM_PasswordVerify), which is slow on purpose (PBKDF2,
// 600,000 rounds) and is part of every press. BM_LoginPressSideBySide presses on both practices and verifies the
// password in turns within each iteration: the press beside the hash at each size, and the larger practice's
// press beside the smaller one's.
//
// The practices are experienced ones (OLD_USER empty) with complete patients, so every press does the same work.
// The announcement of the connection goes to a socket of this program on 127.0.0.1.
//
// Run: build/bench/bench_login  (the first run fills the two practices, a few minutes).
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QUdpSocket>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "BenchMain.h"
#include "PracticeData.h"
#include "fixtures/TestEnv.h"
#include "platform/core/PasswordHash.h"
#include "platform/core/Settings.h"
#include "platform/db/Query.h"
#include "platform/db/ScriptRunner.h"
#include "platform/os/NetworkProbe.h"
#include "platform/os/ServiceInstaller.h"
#include "platform/os/ServiceManager.h"
#include "platform/ui/Messages.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"
#include "shell/LocUser.h"
#include "shell/LocalCache.h"
#include "shell/MainForm.h"
#include "shell/Password.h"

namespace {

using namespace quorvel;

constexpr int kSmall = 100000, kLarge = 400000;  // patients of the two practices
constexpr int kCodes = 3000;  // rows of each larger code list
constexpr int kPracticeVersion = 2;  // raise when fill() writes something else

QString code(const char* prefix, int i, int width)
{
    return QString::fromLatin1(prefix) + QStringLiteral("%1").arg(i, width, 10, QLatin1Char('0'));
}

// Inserts rows with one prepared statement; values(i) gives row i.
void fillTable(db::Database& db, db::Transaction& tra, const QString& sql, int rows,
               const std::function<QVariantList(int)>& values)
{
    db::Query q(db, tra);
    q.setSql(sql);
    for (int i = 0; i < rows; ++i) {
        q.setParams(values(i));
        q.open();
    }
    q.close();
}

// A practice of the given size: its patients, the code lists, one experienced doctor user with the password
// "2859", a GP record and an active period, the start windows switched off.
void fill(const QString& path, int patients)
{
    static const char* const kNames[] = {"Иван", "Мария", "Георги", "Елена", "Димитър", "Йорданка", "Петър", "Надежда"};
    static const char* const kFamilies[] = {"Петров", "Иванова", "Георгиев", "Димитрова", "Стоянов", "Николова"};
    db::createDatabaseFromScript(path, test::schemaScript(QStringLiteral("main")));
    db::Database db;
    db.connect(path);
    db::Transaction tra(db);
    const QDate reg(2015, 3, 1);
    fillTable(db, tra,
              "INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, FAMILI_NAME, SEX, BORN_DATE, REG_DATE, PAT_ACTIV, ZOSL) "
              "VALUES (0, ?, ?, ?, ?, ?, ?, 1, 1)",
              patients, [&](int i) {
                  const QDate born = QDate(1940, 1, 1).addDays(i % 25000);
                  return QVariantList{bench::patientEgn(i), QString::fromUtf8(kNames[i % 8]),
                                      QString::fromUtf8(kFamilies[i % 6]), i % 2 ? QStringLiteral("Ж") : QStringLiteral("М"),
                                      born, reg};
              });
    fillTable(db, tra, "INSERT INTO MKB_GROUP (GROUP_ID, GROUP_NAME, IN_GROUP, ACTIVE_GR) VALUES (0, ?, 0, 'Д')", 100,
              [](int i) { return QVariantList{QStringLiteral("Група %1").arg(i)}; });
    fillTable(db, tra,
              "INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, DESEAS_NAME, GROUP_ID, ACTIVE_MKB) "
              "VALUES (0, ?, ?, (SELECT MIN(GROUP_ID) FROM MKB_GROUP), 'Д')",
              kCodes, [](int i) {
                  return QVariantList{code("A", i, 4), QStringLiteral("Заболяване с дълго описателно име номер %1").arg(i)};
              });
    bench::fillDrugs(db, tra, kCodes);
    fillTable(db, tra,
              "INSERT INTO MKB_MED_RELATION (MKB_ID, MED_ID, MKB, NZOK_COD) VALUES ("
              "(SELECT MKB_ID FROM MKB_CODE WHERE MKB_CODE = ?), (SELECT MED_ID FROM MEDLIST WHERE NZOK_COD = ?), ?, ?)",
              kCodes, [](int i) { return QVariantList{code("A", i, 4), code("M", i, 5), code("A", i, 4), code("M", i, 5)}; });
    fillTable(db, tra, "INSERT INTO CODECOMMONPROGRAMS (COMMPROG_ID, COMMPROG_CODE, COMMPROG_NAME) VALUES (0, ?, ?)",
              kCodes, [](int i) { return QVariantList{code("C", i, 5), QStringLiteral("Програма %1").arg(i)}; });
    fillTable(db, tra,
              "INSERT INTO CODESPECIALPROGRAMS (SPECIALPROG_ID, SPECIALPROG_CODE, SPECIALPROG_NAME, SPECIALPROG_MKB) "
              "VALUES (0, ?, ?, ?)",
              kCodes, [](int i) {
                  return QVariantList{code("S", i, 5), QStringLiteral("Специална програма %1").arg(i), code("A", i, 4)};
              });
    fillTable(db, tra,
              "INSERT INTO CODEIMMUNIZATIONS (IMMUNPROG_ID, IMMUNPROG_CODE, IMMUNPROG_NAME, ENABLED_YN) VALUES (0, ?, ?, 'Д')",
              kCodes, [](int i) { return QVariantList{code("I", i, 5), QStringLiteral("Имунизация %1").arg(i)}; });
    fillTable(db, tra, "INSERT INTO CODEPROCEDURE (PROCEDURE_ID, PROCEDURE_CODE, PROCEDURE_NAME) VALUES (0, ?, ?)",
              kCodes, [](int i) { return QVariantList{code("P", i, 5), QStringLiteral("Процедура %1").arg(i)}; });
    fillTable(db, tra, "INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE, DOCTSPEC_NAME) VALUES (0, ?, ?)", kCodes,
              [](int i) { return QVariantList{code("", i, 6), QStringLiteral("Специалност %1").arg(i)}; });
    fillTable(db, tra, "INSERT INTO CODEOBSERVPACKET (OBSERV_ID, OBSERV_CODE, OBSERV_NAME, ENABLED_YN) VALUES (0, ?, ?, 'Д')",
              kCodes, [](int i) { return QVariantList{code("O", i, 5), QStringLiteral("Изследване %1").arg(i)}; });
    fillTable(db, tra, "INSERT INTO RZOKCODES (RZOK_ID, RZOK_COD, RZOK_NAME) VALUES (0, ?, ?)", 100,
              [](int i) { return QVariantList{code("", i, 2), QStringLiteral("РЗОК %1").arg(i)}; });
    fillTable(db, tra, "INSERT INTO HEALTREGCODES (HELT_REG_ID, HELT_REG_COD, HELT_REG_NAME) VALUES (0, ?, ?)", 100,
              [](int i) { return QVariantList{code("", i, 2), QStringLiteral("Здравен район %1").arg(i)}; });

    db::Query q(db, tra);
    q.setSql("INSERT INTO USERS (USER_ID, USER_NAME, U_PASSWORD) VALUES (0, ?, ?) RETURNING USER_ID");
    q.setParams({QStringLiteral("doctor"), hashPassword(QStringLiteral("2859"))});
    q.open();
    const int user = q.field(0).toInt();
    q.close();
    q.setSql("INSERT INTO DOCTORS (PROFF_ID, USER_ID, FIRST_NAME, SECOND_NAME, FAMILI_NAME, UNIC_DOC_ID, SIMP_ID) "
             "VALUES (0, ?, ?, ?, ?, ?, (SELECT DOCT_ID FROM CODEDOCTORS WHERE DOCT_CODE = ?))");
    q.setParams({user, QStringLiteral("Мария"), QStringLiteral("Иванова"), QStringLiteral("Петрова"), QVariant(),
                 QStringLiteral("000000")});
    q.open();
    q.close();
    q.setSql("INSERT INTO PERIODS (PERIOD_ID, PERIOD_STATUS) VALUES (0, ?)");
    q.setParams({QStringLiteral("активен")});
    q.open();
    q.close();
    q.setSql("UPDATE COMMONDATA SET OLD_USER = NULL, StopShowWindow = 1");
    q.open();
    q.close();
    tra.commit();
    db.disconnect();
}

// The practice of that size kept in the bench cache, copied into this run's practice folder.
QString practice(int patients)
{
    const QString cached = bench::cachedDatabase(QStringLiteral("login-%1").arg(patients), kPracticeVersion,
                                                 [patients](const QString& p) { fill(p, patients); });
    const QString path = QDir(qEnvironmentVariable("QUORVEL_HOME")).filePath(QStringLiteral("main-%1.fdb").arg(patients));
    if (!QFile::copy(cached, path)) throw std::runtime_error("cannot copy the generated practice");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

struct Fixture {
    std::map<int, QString> paths;  // patients -> the practice's main database
    QString storedPassword;
    std::unique_ptr<TDataModule1> dm;
    std::unique_ptr<TMainForm> main;
    std::unique_ptr<TPassword> login;
    ui::RecordingSink messages;

    Fixture()
    {
        for (int patients : {kSmall, kLarge}) paths[patients] = practice(patients);
        {
            db::Database db;
            db.connect(paths[kSmall]);
            storedPassword = db::scalar(db, QStringLiteral("SELECT U_PASSWORD FROM USERS")).toString();
            db.disconnect();
        }

        if (!localcache::prepareWorkstationTables()) throw std::runtime_error("workstation tables");
        if (!LocUser().create(1)) throw std::runtime_error("LocUser.db");

        CommonVar.DbPath = paths[kSmall];
        dm = std::make_unique<TDataModule1>();
        main = std::make_unique<TMainForm>();
        main->show();
        login = std::make_unique<TPassword>(main.get(), dm.get());
        login->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QStringLiteral("doctor"));
        login->findChild<QLineEdit*>(QStringLiteral("MaskEdit1"))->setText(QStringLiteral("2859"));
    }

    bool menusEnabled() const { return main->File1->menuAction()->isEnabled() && main->ToolBar2->isEnabled(); }

    // One press of "Вход" on the practice of that size; its seconds, or a negative number when the menus did not
    // open.
    double press(int patients)
    {
        CommonVar.DbPath = paths.at(patients);
        main->setMenusEnabled(false);
        login->CloseTimer->stop();
        auto* button = login->findChild<QPushButton*>(QStringLiteral("BitBtn1"));
        QElapsedTimer t;
        t.start();
        button->click();
        const double seconds = t.nsecsElapsed() / 1e9;
        return menusEnabled() && messages.records.empty() ? seconds : -1;
    }
};

using quorvel::bench::median;

Fixture* g_fixture = nullptr;

// The press of "Вход" to the main window's menus enabled, whole: the figure the user waits for. Arg: patients.
void BM_LoginPress(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    const int patients = int(state.range(0));
    std::vector<double> times;
    for (auto _ : state) {
        const double seconds = f.press(patients);
        if (seconds < 0) {
            state.SkipWithError("the log-in did not open the menus");
            break;
        }
        state.SetIterationTime(seconds);
        times.push_back(seconds);
    }
    // The first press of the run is the one a user waits for after starting the program (the database file and
    // the cache files are opened for the first time); the later ones show the steady cost.
    if (times.size() > 1) {
        state.counters["first_ms"] = times.front() * 1000;
        state.counters["later_median_ms"] = median({times.begin() + 1, times.end()}) * 1000;
    }
}
BENCHMARK(BM_LoginPress)->Arg(kSmall)->Arg(kLarge)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);

// The press on each practice and the password's verification, in turns within each iteration (the order changes
// from one iteration to the next). The workstation's cache of the code lists holds one practice's lists at a
// time, so each timed press follows an untimed one on the same practice: the figure is a log-in's, not a
// switch of practice's. The time shown is the smaller practice's press; the counters are medians in ms: each
// press, the hash, each press less the hash, and "large_over_small" the larger practice's press over the smaller
// one's.
void BM_LoginPressSideBySide(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    std::vector<double> small, large, hash;
    const auto verify = [&f] {
        QElapsedTimer t;
        t.start();
        const bool ok = verifyPassword(QStringLiteral("2859"), f.storedPassword);
        return ok ? t.nsecsElapsed() / 1e9 : -1;
    };
    const auto settledPress = [&f](int patients) { return f.press(patients) < 0 ? -1 : f.press(patients); };
    for (auto _ : state) {
        double s = 0, l = 0, h = 0;
        switch (small.size() % 3) {
        case 0: s = settledPress(kSmall), l = settledPress(kLarge), h = verify(); break;
        case 1: l = settledPress(kLarge), h = verify(), s = settledPress(kSmall); break;
        default: h = verify(), s = settledPress(kSmall), l = settledPress(kLarge); break;
        }
        if (s < 0 || l < 0 || h < 0) {
            state.SkipWithError("the log-in did not open the menus");
            return;
        }
        state.SetIterationTime(s);
        small.push_back(s * 1000);
        large.push_back(l * 1000);
        hash.push_back(h * 1000);
    }
    const double ms = median(small), ml = median(large), mh = median(hash);
    state.counters["press_100k_ms"] = ms;
    state.counters["press_400k_ms"] = ml;
    state.counters["hash_ms"] = mh;
    state.counters["beyond_hash_100k_ms"] = ms - mh;
    state.counters["beyond_hash_400k_ms"] = ml - mh;
    state.counters["large_over_small"] = ml / ms;
    std::printf("log-in press (medians of %zu): 100,000 patients %.1f ms, 400,000 patients %.1f ms, the password's "
                "hash %.1f ms; beyond the hash %.1f ms and %.1f ms (floor 200 ms); 400,000 over 100,000: %.2f "
                "(floor 1.2)\n",
                small.size(), ms, ml, mh, ms - mh, ml - mh, ml / ms);
}
BENCHMARK(BM_LoginPressSideBySide)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

// The connection at log-in: attach, schema upgrade and patient repairs (DataModuleInit). Arg: patients.
void BM_DataModuleInit(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    CommonVar.DbPath = f.paths.at(int(state.range(0)));
    for (auto _ : state) {
        f.dm->DataModuleInit();
        if (!f.dm->SanvoroDB.isConnected()) {
            state.SkipWithError("not connected");
            break;
        }
    }
}
BENCHMARK(BM_DataModuleInit)->Arg(kSmall)->Arg(kLarge)->Iterations(8)->Unit(benchmark::kMillisecond);

// The refill of the workstation's cache of the twelve code lists from the main database.
void BM_LoadLokalDB(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    f.dm->connectDatabase(f.paths.at(kSmall));
    for (auto _ : state) {
        if (!f.dm->LoadLokalDB()) {
            state.SkipWithError("the cache refill failed");
            break;
        }
    }
}
BENCHMARK(BM_LoadLokalDB)->Iterations(8)->Unit(benchmark::kMillisecond);

// The check of the typed password against the stored hash (PBKDF2, slow on purpose).
void BM_PasswordVerify(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    for (auto _ : state) benchmark::DoNotOptimize(verifyPassword(QStringLiteral("2859"), f.storedPassword));
}
BENCHMARK(BM_PasswordVerify)->Iterations(8)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Read once, before their first use.
    QTemporaryDir units;
    qputenv("QUORVEL_SYSTEMD_USER_DIR", QFile::encodeName(units.path()));
    for (const char* v : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY"}) qunsetenv(v);
    const auto prepare = [] {
        // The background service counts as installed, so the schema upgrade starts no program.
        QFile unit(os::ServiceInstaller::unitFilePath(os::QuorvelServiceName));
        if (!unit.open(QIODevice::WriteOnly)) return false;
        unit.close();
        os::NetworkProbe::setOverride(false);
        // The announcement of each connection lands here instead of on the network.
        auto* receiver = new QUdpSocket(qApp);
        if (!receiver->bind(QHostAddress::LocalHost, 0)) return false;
        Settings::setValue(QStringLiteral("Network/AnnounceAddress"), QStringLiteral("127.0.0.1"));
        Settings::setValue(QStringLiteral("Network/AnnouncePort"), receiver->localPort());
        return true;
    };
    const QByteArray filling = QStringLiteral("the practices of %1 and %2 patients (%3 rows per code list)")
                                   .arg(kSmall)
                                   .arg(kLarge)
                                   .arg(kCodes)
                                   .toUtf8();
    return quorvel::bench::runOverFixture(argc, argv, filling.constData(), g_fixture, prepare);
}
