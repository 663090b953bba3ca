// The fund's drug list and lab price list applied by the update window's importer, each beside the same rows
// written by bare prepared statements in one transaction, on a copy of one generated practice.
//
// The practice: the full-size code list (kFullIcdCodes diagnoses), the drug list of drugRowsFor(7,000) rows with
// 60,000 diagnosis-drug relations, 60 lab groups of 24 tests each, and fillReferralPractice's referrals (20,000
// of each kind, all dated from 2015 on). The lists: 7,000 drugs (6,778 known, 222 new; the first 1,000 of the
// practice leave the list) with 60,000 relation lines; 1,500 lab lines (1,440 known tests re-priced, one new test
// in each group), dated 01.01.2015, so that every one of the 20,000 lab referrals is re-priced.
//
// BM_DrugListImport / BM_LabListImport run PriceListImporter::apply on a fresh copy (reading the files, the
// version check, the pass, the files installed). BM_DrugListBare / BM_LabListBare write the same rows with
// prepared statements whose keys and values are worked out before the clock starts (the lab floor still reads
// the referrals it re-prices). Only the applying is timed; the copy of the practice is not.
//
// Run: build/bench/bench_updateimport
#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>

#include <functional>
#include <map>
#include <stdexcept>

#include "BenchMain.h"
#include "PracticeData.h"
#include "online/PriceListImport.h"
#include "online/UpdateCheck.h"
#include "platform/core/Folders.h"

namespace {

using namespace quorvel;

constexpr int kListDrugs = 7000;
constexpr int kFirstListedDrug = 1000;  // list drug k is drugCode(kFirstListedDrug + k)
constexpr int kRelations = 60000;
constexpr int kLabGroups = 60;
constexpr int kKnownTests = 24;  // the practice's tests of a group; the list has one more
constexpr int kReferrals = 20000;
constexpr int kPracticeVersion = 1;
// Earlier than 01.01.2015, the date of the lists to be imported.
const QString kVersionInForce = QStringLiteral("01.01.2014");

// Pads to two digits: 3 gives "03" and 25 gives "25".
QString testCode(int t) { return QStringLiteral("%1").arg(t, 2, 10, QLatin1Char('0')); }
QString groupCode(int g) { return testCode(g); }
// The list's price of test t of group g, and the practice's before it.
QString listPrice(int g, int t) { return QStringLiteral("%1.%2").arg(1 + (g * 7 + t) % 40).arg(t % 10 * 10 + 5); }
// Runs from 1.50 to 30.50. For group 1, test 1 the old price is 1 + 2 % 30 = 3, so "3.50", while
// listPrice gives 1 + 8 % 40 = 9 and 1 * 10 + 5 = 15, so "9.15".
QString oldPrice(int g, int t) { return QStringLiteral("%1.50").arg(1 + (g + t) % 30); }

QString relationDrug(int k) { return bench::drugCode(kFirstListedDrug + (k * 7) % kListDrugs); }
QString relationDiagnosis(int k) { return bench::icdCode((k * 13) % bench::kFullIcdCodes).code; }

// Diagnoses and drugs go in first because the relation rows carry the keys of both. The inner
// block ends the queries and the transaction before fillReferralPractice works on the same
// database.
void fillPractice(db::Database& database)
{
    {
        db::Transaction tra(database);
        db::Query q(database, tra);
        q.setSql(QStringLiteral("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, DESEAS_NAME, ACTIVE_MKB) VALUES (?, ?, ?, ?)"));
        for (int i = 0; i < bench::kFullIcdCodes; ++i) {
            const bench::IcdCode c = bench::icdCode(i);
            // The key is the index plus one. The relation rows below count on this and use mkb + 1
            // without looking the key up.
            q.setParams({i + 1, c.code, c.name, QStringLiteral("Д")});
            q.open();
        }
        q.close();
        bench::fillDrugs(database, tra, bench::drugRowsFor(kListDrugs));
        // The relation of the list before: every drug of the practice with about eight diagnoses.
        QHash<QString, QVariant> meds;
        q.setSql(QStringLiteral("SELECT MED_ID, NZOK_COD FROM MEDLIST"));
        q.open();
        // The drugs' keys are read back instead of being assumed. The codes are trimmed so that
        // they match the strings drugCode returns.
        for (const QVariantList& row : q.fetchAll()) meds.insert(row.at(1).toString().trimmed(), row.at(0));
        q.close();
        q.setSql(QStringLiteral("INSERT INTO MKB_MED_RELATION (MKB_ID, MED_ID, MKB, NZOK_COD) VALUES (?, ?, ?, ?)"));
        const int rows = bench::drugRowsFor(kListDrugs);
        for (int k = 0; k < kRelations; ++k) {
            const int mkb = (k * 17) % bench::kFullIcdCodes;
            const QString code = bench::drugCode(k % rows);
            q.setParams({mkb + 1, meds.value(code), bench::icdCode(mkb).code, code});
            q.open();
        }
        q.close();
        q.setSql(QStringLiteral("INSERT INTO CODEOBSERVPACKET (OBSERV_ID, OBSERV_CODE, OBSERV_NAME, ENABLED_YN) "
                                "VALUES (?, ?, ?, ?)"));
        // A second query keeps the insert of the tests prepared beside the insert of the groups,
        // as the two alternate in the loop.
        db::Query t(database, tra);
        t.setSql(QStringLiteral("INSERT INTO SUB_OBS_CODE (SUB_ID, OBS_ID, OBS_SUB_CODE, OBS_NAME, PRICE, ENABLED_YN) "
                                "VALUES (0, ?, ?, ?, ?, ?)"));
        for (int g = 1; g <= kLabGroups; ++g) {
            // The group's number is also its key, which lets the bare lab import use g directly as
            // OBS_ID.
            q.setParams({g, groupCode(g), QStringLiteral("Група изследвания %1").arg(g), QStringLiteral("Д")});
            q.open();
            for (int s = 1; s <= kKnownTests; ++s) {
                t.setParams({g, testCode(s), QStringLiteral("Изследване %1 от група %2").arg(s).arg(g), oldPrice(g, s),
                             QStringLiteral("Д")});
                t.open();
            }
        }
        q.close();
        t.close();
        q.setSql(QStringLiteral("UPDATE COMMONDATA SET MDD_VER = ?, LEKARST_VER = ?"));
        q.setParams({kVersionInForce, kVersionInForce});
        q.open();
        q.close();
        tra.commit();
    }
    bench::fillReferralPractice(database, kReferrals);
}

// Builds one line of 18 fields separated by '|' for each drug. Fields not assigned stay empty but
// still hold their place, so the positions of the later ones do not shift. The first drug has i =
// 1000: field 0 is "N01000", field 12 is 1 + 1000 % 7 = 7 and field 14 is 25 * (1 + 0) = 25. A
// line "END" closes the list.
QByteArray drugListText()
{
    QByteArray out;
    for (int k = 0; k < kListDrugs; ++k) {
        const int i = kFirstListedDrug + k;
        QList<QByteArray> f(18);
        f[0] = QStringLiteral("N%1").arg(i % 100000, 5, 10, QLatin1Char('0')).toLatin1();
        f[1] = "Substance " + QByteArray::number(i);
        f[2] = bench::drugCode(i).toLatin1();
        f[3] = "Trade name of medicinal product " + QByteArray::number(i) + " film-coated tablets";
        f[5] = "500 mg";
        f[7] = "30";
        f[8] = "film-coated tablets";
        f[12] = QByteArray::number(1 + i % 7);
        f[14] = QByteArray::number(25 * (1 + i % 4));
        f[17] = "Prescribed by a specialist after a confirmed diagnosis; at most one pack a month";
        out += f.join('|') + "\r\n";
    }
    return out + "END\r\n";
}

QByteArray relationText()
{
    QByteArray out;
    for (int k = 0; k < kRelations; ++k) out += relationDrug(k).toLatin1() + '|' + relationDiagnosis(k).toLatin1() + "\r\n";
    return out;
}

// Each group gets tests 1 to 25, and the 25th is the one the practice does not have. The fields
// are separated by tabs and the price has a decimal comma, so the first line holds 01.01,
// "Laboratory test 1 of group 1" and 9,15.
QByteArray labListText()
{
    QByteArray out;
    for (int g = 1; g <= kLabGroups; ++g)
        for (int t = 1; t <= kKnownTests + 1; ++t)
            out += (groupCode(g) + QLatin1Char('.') + testCode(t)).toLatin1() + "\tLaboratory test " +
                   QByteArray::number(t) + " of group " + QByteArray::number(g) + '\t' +
                   listPrice(g, t).replace(QLatin1Char('.'), QLatin1Char(',')).toLatin1() + "\r\n";
    return out;
}

// Holds the generated practice, which is only ever copied from here, and the texts of the lists,
// built once and written out again for each import.
struct Fixture {
    Fixture()
        : practice(bench::cachedDatabase(QStringLiteral("updateimport"), kPracticeVersion,
                                         [](const QString& p) {
                                             test::createTestDatabase(p);
                                             db::Database d;
                                             d.connect(p);
                                             fillPractice(d);
                                             d.disconnect();
                                         })),
          drugs(drugListText()), relation(relationText()), lab(labListText())
    {
        QDir().mkpath(Folders::aktualizDir());
    }
    // A fresh copy of the practice to change.
    QString copy()
    {
        // The counter gives each copy a name of its own, because QFile::copy refuses to overwrite
        // an existing file.
        const QString path = QDir(dir.path()).filePath(QStringLiteral("practice%1.fdb").arg(++copies));
        if (!QFile::copy(practice, path)) throw std::runtime_error("cannot copy the practice");
        // QFile::copy takes over the permissions of the source, so the owner's right to write is
        // set explicitly before the copy is changed.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }
    QString put(const QString& name, const QByteArray& bytes)
    {
        const QString path = Folders::join(Folders::aktualizDir(), name);
        QFile f(path);
        // Opening for writing empties a file left by an earlier pass. A short write counts as a
        // failure too, so a truncated list does not reach the importer.
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            throw std::runtime_error("cannot write a list file");
        return path;
    }
    QString practice;
    QByteArray drugs, relation, lab;
    QTemporaryDir dir;
    int copies = 0;
};

// Handed to runOverFixture by main. The benchmarks use it without a null check, so it must be set
// before any of them runs.
Fixture* fixture = nullptr;

// The statement's rows; column 0 the key, column 1 the text it is looked up by.
QHash<QString, QVariant> keysByText(db::Database& database, db::Transaction& tra, const QString& sql)
{
    QHash<QString, QVariant> out;
    db::Query q(database, tra);
    q.setSql(sql);
    q.open();
    for (const QVariantList& row : q.fetchAll()) {
        const QString text = row.at(1).toString().trimmed();
        // The first row wins when a text occurs twice. The callers order by the key, so that is
        // the row with the lowest key.
        if (!out.contains(text)) out.insert(text, row.at(0));
    }
    q.close();
    return out;
}

// apply starts the clock once its preparations are done.
void run(benchmark::State& state, const std::function<void(const QString& path, QElapsedTimer& clock)>& apply)
{
    // Only the time passed to SetIterationTime counts, so copying the practice and removing the
    // copy stay outside. Each apply must start the clock itself, as the reading of a timer never
    // started is undefined. The clock is read after apply returns, so destroying apply's local
    // queries, transaction and database is part of the measured time.
    for (auto _ : state) {
        const QString path = fixture->copy();
        QElapsedTimer clock;
        apply(path, clock);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        QFile::remove(path);
    }
}

void importList(benchmark::State& state, int kind, const QStringList& files, const QString& path)
{
    online::ImportRequest r;
    r.kind = kind;
    r.files = files;
    r.homeDb = path;
    r.doctorUin = QStringLiteral("1234567890");
    const online::ImportOutcome o = online::PriceListImporter().apply(r);
    // A refused import marks the benchmark as failed and shows the importer's own message, so a
    // pass that changed nothing does not appear as a fast result.
    if (!o.applied) state.SkipWithError(o.message.toStdString().c_str());
}

void BM_DrugListImport(benchmark::State& state)
{
    run(state, [&](const QString& path, QElapsedTimer& clock) {
        // The files are written anew on each pass, before the clock starts. Their names carry
        // 01012015, the same date the bare variants store as 01.01.2015.
        const QStringList files{fixture->put(QStringLiteral("DRU01012015.NDU"), fixture->drugs),
                                fixture->put(QStringLiteral("MKB01012015.IDL"), fixture->relation),
                                fixture->put(QStringLiteral("PRE01012015.DPU"), "M01000|1\r\n")};
        clock.start();
        importList(state, online::KindDrugs, files, path);
    });
}

void BM_DrugListBare(benchmark::State& state)
{
    // The lists are parsed once, outside run, so the floor holds no reading or parsing.
    const online::DrugListRead list = online::readDrugList(fixture->drugs, fixture->relation);
    run(state, [&](const QString& path, QElapsedTimer& clock) {
        db::Database database;
        database.connect(path);
        QHash<QString, QVariant> meds, mkbs;
        {
            // The keys are loaded in a transaction of their own that is finished before the clock
            // starts.
            db::Transaction read(database);
            meds = keysByText(database, read, QStringLiteral("SELECT MED_ID, NZOK_COD FROM MEDLIST ORDER BY MED_ID"));
            mkbs = keysByText(database, read, QStringLiteral("SELECT MKB_ID, MKB_CODE FROM MKB_CODE ORDER BY MKB_ID"));
            read.commit();
        }
        clock.start();
        db::Transaction tra(database);
        db::Query q(database, tra), update(database, tra), insert(database, tra);
        // Every drug is switched off first, and the loop below switches the listed ones on again.
        // Drugs missing from the list, numbers 0 to 999, therefore stay off without being searched
        // for. Run after the loop, this statement would switch off the whole list.
        q.setSql(QStringLiteral("UPDATE MEDLIST SET ACTIVE_MED = ?"));
        q.setParams({QStringLiteral("Н")});
        q.open();
        q.close();
        update.setSql(QStringLiteral("UPDATE MEDLIST SET ATC = ?, INTER_NAME = ?, SELL_NAME = ?, QUANT_MED_MAT = ?, "
                                     "PACK = ?, MED_FORM = ?, PREDPIS_GROUP = ?, PAY_NZOK_LEVEL = ?, PREDPIS = ?, "
                                     "ACTIVE_MED = ?, SINGLERP = ? WHERE MED_ID = ?"));
        insert.setSql(QStringLiteral("INSERT INTO MEDLIST (MED_ID, ATC, INTER_NAME, SELL_NAME, QUANT_MED_MAT, PACK, "
                                     "MED_FORM, PREDPIS_GROUP, PAY_NZOK_LEVEL, PREDPIS, ACTIVE_MED, SINGLERP, NZOK_COD) "
                                     "VALUES (0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING MED_ID"));
        for (const online::DrugLine& d : list.drugs) {
            // These eleven values follow the column order that both statements share. The twelfth
            // parameter differs: the update adds MED_ID for its WHERE clause, the insert adds the
            // drug's code as the last column.
            const QVariantList values{d.atc,  d.interName, d.sellName, d.quantity, d.pack, d.form, d.group, d.payLevel,
                                      d.predpis, QStringLiteral("Д"), QStringLiteral("0")};
            if (const auto it = meds.constFind(d.nzokCode); it != meds.constEnd()) {
                update.setParams(values + QVariantList{*it});
                update.open();
            } else {
                insert.setParams(values + QVariantList{d.nzokCode});
                insert.open();
                // The key returned for the new row is kept because the relation rows below need
                // it. A code that came twice in the list would also be found here and updated
                // instead of inserted again. The result must be read before the close.
                meds.insert(d.nzokCode, insert.field(0));
                insert.close();
            }
        }
        update.close();
        // The old relations are replaced as a whole. This comes after the drug loop, when meds
        // also holds the keys of the new drugs.
        q.setSql(QStringLiteral("DELETE FROM MKB_MED_RELATION"));
        q.open();
        q.close();
        insert.setSql(QStringLiteral("INSERT INTO MKB_MED_RELATION (MKB_ID, MED_ID, MKB, NZOK_COD) VALUES (?, ?, ?, ?)"));
        for (const online::RelationLine& r : list.relations) {
            insert.setParams({mkbs.value(r.mkb), meds.value(r.nzokCode), r.mkb, r.nzokCode});
            insert.open();
        }
        insert.close();
        // The version changes in the same transaction as the rows, so either both are stored or
        // neither is.
        q.setSql(QStringLiteral("UPDATE COMMONDATA SET LEKARST_VER = ?"));
        q.setParams({QStringLiteral("01.01.2015")});
        q.open();
        q.close();
        tra.commit();
    });
}

void BM_LabListImport(benchmark::State& state)
{
    run(state, [&](const QString& path, QElapsedTimer& clock) {
        const QStringList files{fixture->put(QStringLiteral("MDD01012015.txt"), fixture->lab)};
        clock.start();
        importList(state, online::KindLab, files, path);
    });
}

void BM_LabListBare(benchmark::State& state)
{
    // Every price of the list by group key and test code.
    std::map<std::pair<int, QString>, double> prices;
    // Keyed by the group's number, not its two-digit code, because the referrals are matched below
    // by their integer OBSERV_ID. Group 1, test 1 is stored as {1, "01"} with 9.15.
    for (int g = 1; g <= kLabGroups; ++g)
        for (int t = 1; t <= kKnownTests + 1; ++t) prices[{g, testCode(t)}] = listPrice(g, t).toDouble();
    run(state, [&](const QString& path, QElapsedTimer& clock) {
        db::Database database;
        database.connect(path);
        QHash<QString, QVariant> tests;
        {
            db::Transaction read(database);
            tests = keysByText(database, read,
                               QStringLiteral("SELECT SUB_ID, OBS_ID || '.' || OBS_SUB_CODE FROM SUB_OBS_CODE ORDER BY SUB_ID"));
            read.commit();
        }
        clock.start();
        db::Transaction tra(database);
        db::Query update(database, tra), insert(database, tra), q(database, tra);
        update.setSql(QStringLiteral("UPDATE SUB_OBS_CODE SET PRICE = ? WHERE SUB_ID = ?"));
        insert.setSql(QStringLiteral("INSERT INTO SUB_OBS_CODE (SUB_ID, OBS_NAME, OBS_SUB_CODE, OBS_ID, PRICE, ENABLED_YN) "
                                     "VALUES (0, ?, ?, ?, ?, ?)"));
        for (int g = 1; g <= kLabGroups; ++g)
            for (int t = 1; t <= kKnownTests + 1; ++t) {
                const QString price = listPrice(g, t);
                // The group is not padded here but the test is, as in the text the SELECT above
                // builds: group 3, test 7 is "3.07", not the "03.07" of the list file. Test 25 of
                // each group is not found and goes to the insert, which makes 60 new rows.
                if (const auto it = tests.constFind(QStringLiteral("%1.%2").arg(g).arg(testCode(t))); it != tests.constEnd()) {
                    update.setParams({price, *it});
                    update.open();
                } else {
                    insert.setParams({QStringLiteral("Laboratory test %1 of group %2").arg(t).arg(g), testCode(t), g,
                                      price, QStringLiteral("Д")});
                    insert.open();
                }
            }
        update.close();
        insert.close();
        QString columns = QStringLiteral("NAP_ID");
        // One arg(i) fills both places marked %1, so each round adds a pair such as OBSERV_ID1,
        // OBS_SUB_CODE1. With NAP_ID in front the select has 13 columns.
        for (int i = 1; i <= 6; ++i) columns += QStringLiteral(", OBSERV_ID%1, OBS_SUB_CODE%1").arg(i);
        q.setSql(QStringLiteral("SELECT %1 FROM MEDNAPRAVL WHERE NAP_DATE >= ?").arg(columns));
        q.setParams({QDate(2015, 1, 1)});
        q.open();
        // All rows are fetched and the query closed before the same table is updated, so the
        // updates do not run under an open cursor.
        const std::vector<QVariantList> rows = q.fetchAll();
        q.close();
        update.setSql(QStringLiteral("UPDATE MEDNAPRAVL SET PRICE = ? WHERE NAP_ID = ?"));
        for (const QVariantList& row : rows) {
            double total = 0;
            for (int i = 0; i < 6; ++i) {
                // Pair i sits in columns 1 + 2i and 2 + 2i: columns 1 and 2 for the first, 11 and
                // 12 for the last. An empty pair, or a test without a list price, adds nothing to
                // the total.
                const QVariant g = row.at(1 + 2 * i), t = row.at(2 + 2 * i);
                if (g.isNull() || t.isNull()) continue;
                const auto it = prices.find({g.toInt(), t.toString().trimmed()});
                if (it != prices.end()) total += it->second;
            }
            // Two fixed decimals remove the small errors of adding doubles. A referral with tests
            // 1 and 2 of group 1 costs 9.15 + 10.25 and is stored as "19.40"; one without priced
            // tests gets "0.00".
            update.setParams({QString::number(total, 'f', 2), row.at(0)});
            update.open();
        }
        update.close();
        q.setSql(QStringLiteral("UPDATE COMMONDATA SET MDD_VER = ?"));
        q.setParams({QStringLiteral("01.01.2015")});
        q.open();
        q.close();
        tra.commit();
        // The floor is only comparable if it re-prices the full set, so a select that returns any
        // other number of referrals fails the benchmark.
        if (rows.size() != size_t(kReferrals)) state.SkipWithError("not every referral was re-priced");
    });
}

// UseManualTime makes the library report the times run passes to SetIterationTime; without it the
// copying of the practice would be counted. The number of passes is fixed because each one needs a
// full copy.
BENCHMARK(BM_DrugListImport)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_DrugListBare)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_LabListImport)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_LabListBare)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    return quorvel::bench::runOverFixture(argc, argv, "generating the practice and the lists", fixture);
}
