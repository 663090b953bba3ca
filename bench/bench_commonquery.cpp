// A keyed select through the shared SQL routine TDataModule1::CommonQuery, against the same prepared statement
// run directly on the Firebird client API, on a main database whose PATIENT table holds 100,000 rows.
//
// CommonQuery commits the transaction of its previous statement and starts a new one for every statement. The
// direct loop therefore also starts a transaction (the writers' parameters of the data layer: read committed,
// record version, wait, lock time-out 5 s), opens the cursor, fetches the row, reads its columns, closes the
// cursor and commits, once per lookup; only the preparation is done once, as the data layer's statement cache
// does. Both run on the same attachment, so they share its page cache. The direct loop reads the columns as
// plain values from the message buffer; CommonQuery hands them over as QVariants (text decoded from WIN1251).
//
// Run: build/bench/bench_commonquery  (about 15 s, half of it filling the table). BM_CommonQueryVsDirect is the
// measurement: it prints both times per lookup and the line "ratio CommonQuery/direct: X".
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixtures/TestEnv.h"
#include "platform/db/Database.h"
#include "platform/db/Environment.h"
#include "platform/db/Query.h"
#include "shell/DataModule1.h"

namespace {

using namespace quorvel;

constexpr int kRows = 100000;
// The comparison alternates blocks of lookups of the two kinds, so that a drift of the (shared) machine lands on
// both sides alike; its figures are the medians of the blocks.
constexpr int kBlock = 200;
constexpr int kBlockPairs = 100;
const QString kSelect = QStringLiteral("SELECT PATIENT_ID, EGN, NAME, FAMILI_NAME FROM PATIENT WHERE PATIENT_ID = ?");

// The database, the data module attached to it, and the keys in a fixed pseudo-random order.
struct Fixture {
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<TDataModule1> dm;
    std::vector<int> keys;

    Fixture()
    {
        path = dir.filePath(QStringLiteral("main.fdb"));
        test::createTestDatabase(path);
        fill();
        dm = std::make_unique<TDataModule1>();
        dm->connectDatabase(path);
    }

    void fill()
    {
        static const char* const kNames[] = {"Иван", "Мария", "Георги", "Елена", "Димитър", "Йорданка", "Петър", "Надежда"};
        static const char* const kFamilies[] = {"Петров", "Иванова", "Георгиев", "Димитрова", "Стоянов", "Николова",
                                                "Христов", "Тодорова", "Колев"};
        db::Database db;
        db.connect(path);
        db::Transaction tra(db);
        db::Query ins(db, tra);
        ins.setSql(QStringLiteral("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, FAMILI_NAME) VALUES (0, ?, ?, ?)"));
        for (int i = 0; i < kRows; ++i) {
            const QString egn = QStringLiteral("%1").arg(7000000000LL + i * 7LL, 10, 10, QLatin1Char('0'));
            ins.setParams({egn, QString::fromUtf8(kNames[i % 8]), QString::fromUtf8(kFamilies[i % 9]) + QString::number(i % 1000)});
            ins.open();
        }
        ins.close();
        tra.commit();

        db::Query ids(db, tra);
        ids.setSql(QStringLiteral("SELECT PATIENT_ID FROM PATIENT"));
        ids.open();
        for (; !ids.eof(); ids.next()) keys.push_back(ids.field(0).toInt());
        ids.close();
        tra.commit();
        db.disconnect();
        if (keys.size() != static_cast<size_t>(kRows)) throw std::runtime_error("PATIENT was not filled");
        std::shuffle(keys.begin(), keys.end(), std::mt19937(20240611));
    }
};

Fixture* g_fixture = nullptr;

// One lookup through the shared SQL routine, reading the four fields as the program's windows do.
void commonQueryLookup(TDataModule1& dm, int key)
{
    if (!dm.CommonQuery(kSelect, {key})) throw std::runtime_error("CommonQuery failed");
    const QVariant id = dm.CommQu.field(QStringLiteral("PATIENT_ID"));
    const QVariant egn = dm.CommQu.field(QStringLiteral("EGN"));
    const QVariant name = dm.CommQu.field(QStringLiteral("NAME"));
    const QVariant family = dm.CommQu.field(QStringLiteral("FAMILI_NAME"));
    benchmark::DoNotOptimize(egn);
    benchmark::DoNotOptimize(name);
    benchmark::DoNotOptimize(family);
    if (id.toInt() != key) throw std::runtime_error("CommonQuery returned the wrong row");
}

// The same select on the client API: prepared once, then a transaction of its own per lookup.
class DirectLookup {
public:
    explicit DirectLookup(Firebird::IAttachment* att) : att_(att), st_(db::Environment::instance().master()->getStatus())
    {
        using namespace Firebird;
        try {
            // The same transaction parameters as the data layer's writers.
            tpb_ = db::Environment::instance().util()->getXpbBuilder(&st_, IXpbBuilder::TPB, nullptr, 0);
            tpb_->insertTag(&st_, isc_tpb_write);
            tpb_->insertTag(&st_, isc_tpb_read_committed);
            tpb_->insertTag(&st_, isc_tpb_rec_version);
            tpb_->insertTag(&st_, isc_tpb_wait);
            tpb_->insertInt(&st_, isc_tpb_lock_timeout, 5);
            tpbLength_ = tpb_->getBufferLength(&st_);
            tpbBuffer_ = tpb_->getBuffer(&st_);

            ITransaction* prep = att_->startTransaction(&st_, tpbLength_, tpbBuffer_);
            const std::string sql = kSelect.toStdString();
            stmt_ = att_->prepare(&st_, prep, 0, sql.c_str(), 3, IStatement::PREPARE_PREFETCH_METADATA);
            prep->commit(&st_);

            inMeta_ = stmt_->getInputMetadata(&st_);
            outMeta_ = stmt_->getOutputMetadata(&st_);
            inBuf_.assign(inMeta_->getMessageLength(&st_), 0);
            outBuf_.assign(outMeta_->getMessageLength(&st_), 0);
            keyOffset_ = inMeta_->getOffset(&st_, 0);
            *reinterpret_cast<short*>(inBuf_.data() + inMeta_->getNullOffset(&st_, 0)) = 0;
            for (unsigned i = 0; i < 4; ++i) {
                off_[i] = outMeta_->getOffset(&st_, i);
                nullOff_[i] = outMeta_->getNullOffset(&st_, i);
            }
        } catch (const FbException& e) {
            const std::string message = describe(e);
            release();
            throw std::runtime_error(message);
        }
    }
    ~DirectLookup() { release(); }

    void operator()(int key)
    {
        using namespace Firebird;
        try {
            const ISC_LONG k = key;
            std::memcpy(inBuf_.data() + keyOffset_, &k, sizeof k);
            ITransaction* tra = att_->startTransaction(&st_, tpbLength_, tpbBuffer_);
            IResultSet* rs = stmt_->openCursor(&st_, tra, inMeta_, inBuf_.data(), outMeta_, 0);
            const bool found = rs->fetchNext(&st_, outBuf_.data()) == IStatus::RESULT_OK;
            ISC_LONG id = 0;
            std::memcpy(&id, outBuf_.data() + off_[0], sizeof id);
            std::string egn = text(1), name = text(2), family = text(3);
            benchmark::DoNotOptimize(egn);
            benchmark::DoNotOptimize(name);
            benchmark::DoNotOptimize(family);
            rs->close(&st_);
            tra->commit(&st_);
            if (!found || id != key) throw std::runtime_error("the direct select returned the wrong row");
        } catch (const FbException& e) {
            throw std::runtime_error(describe(e));
        }
    }

private:
    std::string text(unsigned i) const
    {
        if (*reinterpret_cast<const short*>(outBuf_.data() + nullOff_[i])) return {};
        ISC_USHORT len;
        std::memcpy(&len, outBuf_.data() + off_[i], sizeof len);
        return std::string(reinterpret_cast<const char*>(outBuf_.data() + off_[i] + sizeof len), len);
    }
    static std::string describe(const Firebird::FbException& e)
    {
        char buf[1024];
        db::Environment::instance().util()->formatStatus(buf, sizeof buf, e.getStatus());
        return buf;
    }
    void release() noexcept
    {
        if (inMeta_) inMeta_->release();
        if (outMeta_) outMeta_->release();
        if (stmt_) {
            try {
                stmt_->free(&st_);
            } catch (...) {
                stmt_->release();
            }
        }
        if (tpb_) tpb_->dispose();
        inMeta_ = outMeta_ = nullptr;
        stmt_ = nullptr;
        tpb_ = nullptr;
        st_.dispose();
    }

    Firebird::IAttachment* att_;
    Firebird::ThrowStatusWrapper st_;
    Firebird::IXpbBuilder* tpb_ = nullptr;
    unsigned tpbLength_ = 0;
    const unsigned char* tpbBuffer_ = nullptr;
    Firebird::IStatement* stmt_ = nullptr;
    Firebird::IMessageMetadata* inMeta_ = nullptr;
    Firebird::IMessageMetadata* outMeta_ = nullptr;
    std::vector<unsigned char> inBuf_, outBuf_;
    unsigned keyOffset_ = 0;
    unsigned off_[4] = {}, nullOff_[4] = {};
};

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

using quorvel::bench::median;

// The measurement: blocks of CommonQuery lookups and of direct lookups in turn, each block on keys of its own
// from the one shuffled sequence, the side that goes first changing every pair. A CommonQuery block ends with
// the commit of its last statement, which the next CommonQuery would otherwise make.
void BM_CommonQueryVsDirect(benchmark::State& state)
{
    TDataModule1& dm = *g_fixture->dm;
    const std::vector<int>& keys = g_fixture->keys;
    size_t next = 0;
    auto key = [&] {
        const int k = keys[next];
        next = (next + 1) % keys.size();
        return k;
    };
    std::vector<double> cq, direct;
    try {
        DirectLookup lookup(dm.SanvoroDB.attachment());
        auto cqBlock = [&] {
            const auto t0 = std::chrono::steady_clock::now();
            for (int i = 0; i < kBlock; ++i) commonQueryLookup(dm, key());
            dm.CommQuTrans.commit();
            cq.push_back(seconds(std::chrono::steady_clock::now() - t0) / kBlock);
        };
        auto directBlock = [&] {
            const auto t0 = std::chrono::steady_clock::now();
            for (int i = 0; i < kBlock; ++i) lookup(key());
            direct.push_back(seconds(std::chrono::steady_clock::now() - t0) / kBlock);
        };
        for (auto _ : state) {
            if (cq.size() % 2 == 0) {
                cqBlock();
                directBlock();
            } else {
                directBlock();
                cqBlock();
            }
            state.SetIterationTime((cq.back() + direct.back()) * kBlock);
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    const double c = median(cq) * 1e6, d = median(direct) * 1e6;
    state.counters["commonquery_us"] = c;
    state.counters["direct_us"] = d;
    state.counters["ratio"] = c / d;
    std::printf("CommonQuery: %.1f us per lookup, direct API: %.1f us per lookup (medians of %zu blocks of %d)\n", c, d,
                cq.size(), kBlock);
    std::printf("ratio CommonQuery/direct: %.2f (aim: no more than 1.2)\n", c / d);
}
BENCHMARK(BM_CommonQueryVsDirect)->Iterations(kBlockPairs)->UseManualTime()->Unit(benchmark::kMillisecond);

// Each path alone, for profiling one of them (--benchmark_filter=BM_CommonQuery$ or BM_DirectApi).
void BM_CommonQuery(benchmark::State& state)
{
    TDataModule1& dm = *g_fixture->dm;
    const std::vector<int>& keys = g_fixture->keys;
    size_t next = 0;
    try {
        for (auto _ : state) {
            commonQueryLookup(dm, keys[next]);
            next = (next + 1) % keys.size();
        }
        dm.CommQuTrans.commit();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}
BENCHMARK(BM_CommonQuery)->Unit(benchmark::kMicrosecond);

// The same keyed lookup straight on the Firebird client API, one transaction each.
void BM_DirectApi(benchmark::State& state)
{
    const std::vector<int>& keys = g_fixture->keys;
    size_t next = 0;
    try {
        DirectLookup lookup(g_fixture->dm->SanvoroDB.attachment());
        for (auto _ : state) {
            lookup(keys[next]);
            next = (next + 1) % keys.size();
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}
BENCHMARK(BM_DirectApi)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    return quorvel::bench::runOverFixture(argc, argv, "filling PATIENT with 100,000 rows", g_fixture);
}
