// The dispensary register's editor on the register practice (bench/RegisterData.h): showing it (the entries read
// in its own transaction, the code lists of its lookups and the grid filled and painted) and the "^" search by the
// first digits of a personal number.
//
// Run: build/bench/bench_registers  (the first run makes the cached practice file; later runs copy it).
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "RegisterData.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <memory>

#include "platform/db/Database.h"
#include "registers/RegDispans.h"

namespace {

using namespace quorvel;

struct Fixture {
    QTemporaryDir dir;
    QString path;
    db::Database db;
    std::unique_ptr<TRegDispans> editor;

    Fixture()
    {
        path = dir.filePath(QStringLiteral("main.fdb"));
        if (!QFile::copy(bench::registerPracticeFile(), path)) throw std::runtime_error("copy of the register practice");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        db.connect(path);
        editor = std::make_unique<TRegDispans>(nullptr, &db);
    }
    ~Fixture()
    {
        editor.reset();
        db.disconnect();
    }
};

Fixture* g_fixture = nullptr;

// The menu command on a hidden editor: read, fill, show, paint the grid once.
void BM_ShowDispensaryRegister(benchmark::State& state)
{
    TRegDispans& e = *g_fixture->editor;
    for (auto _ : state) {
        e.hide();
        e.open();
        e.DBGrid1->viewport()->grab();
        if (e.DispQu->rowCount() != bench::kRegisterDispensaryEntries) {
            state.SkipWithError("the grid does not hold every entry");
            break;
        }
    }
    e.hide();
}
BENCHMARK(BM_ShowDispensaryRegister)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// "^" with the first six digits of a personal number, taken from all over the register.
void BM_SearchByEgnPrefix(benchmark::State& state)
{
    TRegDispans& e = *g_fixture->editor;
    e.open();
    int n = 0;
    for (auto _ : state) {
        const int i = int((n++ * 7919LL) % bench::kRegisterDispensaryEntries);
        e.Edit1->setText(bench::registerEgn(i).left(6));
        e.BitBtn9->click();
        if (e.currentRow() < 0) {
            state.SkipWithError("nothing found");
            break;
        }
    }
    e.hide();
}
BENCHMARK(BM_SearchByEgnPrefix)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return bench::runOverFixture<Fixture>(argc, argv, "register practice (made once, then copied)", g_fixture);
}
