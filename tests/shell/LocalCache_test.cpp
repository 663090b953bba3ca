// The workstation's code-list cache: the refill from a real main database, the repair from the pristine copies
// when a cache file cannot be opened exclusively, the exclusive open itself, and the refresh of the pristine
// copies from a download area served on 127.0.0.1.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <sys/stat.h>
#include <map>
#include <string>

#include "fixtures/HttpTestServer.h"
#include "fixtures/MainDatabaseTest.h"
#include "fixtures/Timing.h"
#include "platform/core/Folders.h"
#include "platform/core/Settings.h"
#include "platform/db/Query.h"
#include "platform/os/NetworkProbe.h"
#include "platform/text/Cp1251.h"
#include "platform/ui/Messages.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"
#include "shell/ErrorLog.h"
#include "shell/LocalCache.h"

using namespace quorvel;

namespace {

using test::HttpTestServer;
using test::readFile;
using test::writeFile;

// A pristine copy as the download area would serve it: the mirror's table with one row marking its origin.
QByteArray servedTable(const localcache::Mirror& m, const QString& marker)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(m.fileName());
    localdb::createTableFile(path, m.local);
    localdb::LocalTable t;
    t.open(path, m.local, localdb::OpenMode::Exclusive);
    t.insert({{m.local.columns[0].name, 1}, {m.local.columns[2].name, marker}});
    t.close();
    return readFile(path);
}

class LocalCacheTest : public test::OfflineDataModuleTest {
protected:
    void SetUp() override
    {
        OfflineDataModuleTest::SetUp();
        ASSERT_TRUE(localcache::prepareWorkstationTables());
    }

    void exec(const QString& sql, const QVariantList& params = {}) { ASSERT_TRUE(dm.CommonQuery(sql, params)); }

    // A few rows in every mirrored code list, Cyrillic text and an inactive drug among them.
    void seed()
    {
        exec("INSERT INTO CODECOMMONPROGRAMS (COMMPROG_ID, COMMPROG_CODE, COMMPROG_NAME) VALUES (0, ?, ?)", {"П1", "Програма за деца"});
        exec("INSERT INTO CODECOMMONPROGRAMS (COMMPROG_ID, COMMPROG_CODE, COMMPROG_NAME) VALUES (0, ?, ?)", {"П2", "Майчино здраве"});
        exec("INSERT INTO CODESPECIALPROGRAMS (SPECIALPROG_ID, SPECIALPROG_CODE, SPECIALPROG_NAME, SPECIALPROG_MKB) "
             "VALUES (0, ?, ?, ?)", {"С1", "Диабет", "E10"});
        exec("INSERT INTO MKB_GROUP (GROUP_ID, GROUP_NAME, IN_GROUP, ACTIVE_GR) VALUES (5, ?, -1, ?)", {"Инфекциозни", "Д"});
        exec("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, DESEAS_NAME, GROUP_ID, ACTIVE_MKB) VALUES (11, ?, ?, 5, ?)", {"A00", "Холера", "Д"});
        exec("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, DESEAS_NAME, GROUP_ID, ACTIVE_MKB) VALUES (12, ?, ?, 5, ?)", {"E10", "Диабет тип 1", "Д"});
        exec("INSERT INTO MEDLIST (MED_ID, NZOK_COD, SELL_NAME, INTER_NAME, ACTIVE_MED, MAX_PRICE) VALUES (21, ?, ?, ?, ?, ?)",
             {"A0001", "Инсулин", "Insulin", "Д", "12.40"});
        exec("INSERT INTO MEDLIST (MED_ID, NZOK_COD, SELL_NAME, INTER_NAME, ACTIVE_MED) VALUES (22, ?, ?, ?, ?)",
             {"A0002", "Старо лекарство", "Old", "Н"});
        exec("INSERT INTO MKB_MED_RELATION (MKB_ID, MED_ID, MKB, NZOK_COD) VALUES (12, 21, ?, ?)", {"E10", "A0001"});
        exec("INSERT INTO MKB_MED_RELATION (MKB_ID, MED_ID, MKB, NZOK_COD) VALUES (12, 22, ?, ?)", {"E10", "A0002"});
        exec("INSERT INTO CODEIMMUNIZATIONS (IMMUNPROG_ID, IMMUNPROG_CODE, IMMUNPROG_NAME, ENABLED_YN) VALUES (0, ?, ?, ?)",
             {"BCG", "Туберкулоза", "Д"});
        exec("INSERT INTO CODEPROCEDURE (PROCEDURE_ID, PROCEDURE_CODE, PROCEDURE_NAME) VALUES (0, ?, ?)", {"89.03", "Преглед"});
        exec("INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE, DOCTSPEC_NAME) VALUES (0, ?, ?)", {"00", "Обща медицина"});
        exec("INSERT INTO CODEOBSERVPACKET (OBSERV_ID, OBSERV_CODE, OBSERV_NAME, ENABLED_YN) VALUES (0, ?, ?, ?)", {"01", "Кръв", "Д"});
        exec("INSERT INTO RZOKCODES (RZOK_ID, RZOK_COD, RZOK_NAME) VALUES (0, ?, ?)", {"22", "София град"});
        exec("INSERT INTO HEALTREGCODES (HELT_REG_ID, HELT_REG_COD, HELT_REG_NAME) VALUES (0, ?, ?)", {"01", "Център"});
    }

    // The source rows of a mirror as the main database holds them, in the refill's order.
    std::vector<QVariantList> sourceRows(const localcache::Mirror& m)
    {
        db::Transaction t(dm.SanvoroDB, db::TransactionParams::report());
        db::Query q(dm.SanvoroDB, t);
        q.setSql(QStringLiteral("SELECT %1 FROM %2 ORDER BY 1, 2").arg(m.sourceColumns.join(','), m.sourceTable));
        q.open();
        return q.fetchAll();
    }
    std::vector<QVariantList> cacheRows(const localcache::Mirror& m)
    {
        localdb::LocalTable t;
        EXPECT_TRUE(t.open(localcache::cachePath(m.fileName()), m.local, localdb::OpenMode::Shared));
        auto rows = t.rows();
        std::sort(rows.begin(), rows.end(), [](const QVariantList& a, const QVariantList& b) {
            return std::make_pair(a[0].toLongLong(), a[1].toString()) < std::make_pair(b[0].toLongLong(), b[1].toString());
        });
        return rows;
    }
    int cacheCount(const QString& file) { return static_cast<int>(cacheRows(*localcache::mirror(file)).size()); }

    void expectCacheMatchesDatabase()
    {
        for (const localcache::Mirror& m : localcache::mirrors()) {
            SCOPED_TRACE(m.fileName().toStdString());
            const auto source = sourceRows(m);
            const auto cache = cacheRows(m);
            ASSERT_EQ(cache.size(), source.size());
            for (size_t r = 0; r < source.size(); ++r)
                for (int c = 0; c < source[r].size(); ++c)
                    EXPECT_EQ(cache[r][c].toString(), source[r][c].toString()) << "row " << r << " column " << c;
        }
    }
};

TEST_F(LocalCacheTest, RefillCopiesEveryRowOfTheTwelveCodeLists)
{
    seed();
    ASSERT_TRUE(dm.LoadLokalDB());
    EXPECT_EQ(mainWindowClosed, 0);
    expectCacheMatchesDatabase();

    // The immunisation code lands in the local field of the other spelling; the inactive drug is there.
    const auto imun = cacheRows(*localcache::mirror("ImunCode.db"));
    ASSERT_EQ(imun.size(), 1u);
    EXPECT_EQ(imun[0][1].toString(), QStringLiteral("BCG"));
    const auto drugs = cacheRows(*localcache::mirror("LocMedLi.db"));
    ASSERT_EQ(drugs.size(), 2u);
    EXPECT_EQ(drugs[1][3].toString(), QStringLiteral("Старо лекарство"));
    EXPECT_EQ(drugs[1][12].toString(), QStringLiteral("Н"));
    EXPECT_TRUE(messages.records.empty());

    // The next refill takes the database as it is then: a deleted row goes, a new one comes.
    exec("DELETE FROM MKB_MED_RELATION WHERE MED_ID = ?", {22});
    exec("INSERT INTO RZOKCODES (RZOK_ID, RZOK_COD, RZOK_NAME) VALUES (0, ?, ?)", {"23", "София област"});
    ASSERT_TRUE(dm.LoadLokalDB());
    expectCacheMatchesDatabase();
    EXPECT_EQ(cacheCount("LockMKBMed.db"), 1);
    EXPECT_EQ(cacheCount("LocRzok.db"), 2);
}

// Which file each cache file is and when it was last written.
std::map<QString, std::pair<qulonglong, qint64>> cacheFileStamps()
{
    std::map<QString, std::pair<qulonglong, qint64>> out;
    for (const localcache::Mirror& m : localcache::mirrors()) {
        struct stat st {};
        if (::stat(QFile::encodeName(localcache::cachePath(m.fileName())).constData(), &st) == 0)
            out[m.fileName()] = {qulonglong(st.st_ino), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    }
    return out;
}

// The names of the cache files whose stamps differ between two looks.
QStringList rewritten(const std::map<QString, std::pair<qulonglong, qint64>>& before,
                      const std::map<QString, std::pair<qulonglong, qint64>>& after)
{
    QStringList out;
    for (const auto& [file, stamp] : after)
        if (before.count(file) == 0 || before.at(file) != stamp) out << file;
    return out;
}

TEST_F(LocalCacheTest, ARefillWritesOnlyTheCodeListsThatChanged)
{
    seed();
    ASSERT_TRUE(dm.LoadLokalDB());
    auto stamps = cacheFileStamps();
    ASSERT_EQ(stamps.size(), localcache::mirrors().size());

    const struct Step {
        const char* what;
        std::function<void()> change;
        QStringList written;  // the cache files the next refill writes
    } steps[] = {
        {"nothing changed", [] {}, {}},
        {"a name in the code list", [this] { exec("UPDATE MKB_CODE SET DESEAS_NAME = ? WHERE MKB_ID = 12", {"Захарен диабет"}); },
         {"LockMkb.db"}},
        {"a row gone and one come in two lists",
         [this] {
             exec("DELETE FROM MKB_MED_RELATION WHERE MED_ID = ?", {22});
             exec("INSERT INTO RZOKCODES (RZOK_ID, RZOK_COD, RZOK_NAME) VALUES (0, ?, ?)", {"23", "София област"});
         },
         {"LockMKBMed.db", "LocRzok.db"}},
        {"a cache file written behind the refill's back",
         [] {
             localdb::LocalTable t;
             ASSERT_TRUE(t.open(localcache::cachePath("ProcCode.db"), localcache::mirror("ProcCode.db")->local,
                                localdb::OpenMode::Exclusive));
             t.insert({{"PROCEDURE_ID", 99}, {"PROCEDURE_CODE", "00.00"}});
         },
         {"ProcCode.db"}},
        {"a cache file put back from its pristine copy",
         [] { ASSERT_TRUE(localdb::replaceFile(localcache::pristinePath("ObsCode.db"), localcache::cachePath("ObsCode.db"))); },
         {"ObsCode.db"}},
        {"the marks lost", [] { QFile::remove(Folders::join(Folders::localDir(), "LocalCache.marks")); },
         [] {
             QStringList all;
             for (const localcache::Mirror& m : localcache::mirrors()) all << m.fileName();
             return all;
         }()},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        stamps = cacheFileStamps();
        ASSERT_TRUE(dm.LoadLokalDB());
        QStringList written = rewritten(stamps, cacheFileStamps()), expected = step.written;
        written.sort();
        expected.sort();
        EXPECT_EQ(written, expected);
        expectCacheMatchesDatabase();
    }

    // Another doctor's database with the same lists: every list is its own again.
    const QString other = home.file("other.gdb");
    test::createTestDatabase(other);
    dm.connectDatabase(other);
    seed();
    stamps = cacheFileStamps();
    ASSERT_TRUE(dm.LoadLokalDB());
    EXPECT_EQ(rewritten(stamps, cacheFileStamps()).size(), localcache::mirrors().size());
    expectCacheMatchesDatabase();
    EXPECT_EQ(mainWindowClosed, 0);
    EXPECT_TRUE(messages.records.empty());
}

TEST_F(LocalCacheTest, ACacheFileThatCannotBeOpenedIsRepairedAndTheProgramEnds)
{
    seed();
    struct Case {
        const char* what;
        QString file;
        std::function<void(std::unique_ptr<localdb::LocalTable>&)> spoil;
    };
    const Case cases[] = {
        {"garbage", "LockMkb.db", [](auto&) { writeFile(localcache::cachePath("LockMkb.db"), QByteArray(5000, '\x7f')); }},
        {"cut short", "LocMedLi.db",
         [](auto&) {
             const QString p = localcache::cachePath("LocMedLi.db");
             writeFile(p, readFile(p).left(700));
         }},
        {"missing", "ProcCode.db", [](auto&) { QFile::remove(localcache::cachePath("ProcCode.db")); }},
        {"held by another program", "LCommCod.db",
         [](std::unique_ptr<localdb::LocalTable>& holder) {
             holder = std::make_unique<localdb::LocalTable>();
             ASSERT_TRUE(holder->open(localcache::cachePath("LCommCod.db"), localcache::mirror("LCommCod.db")->local,
                                      localdb::OpenMode::Exclusive));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(dm.LoadLokalDB());
        mainWindowClosed = 0;
        std::unique_ptr<localdb::LocalTable> holder;
        c.spoil(holder);

        EXPECT_FALSE(dm.LoadLokalDB());
        EXPECT_EQ(mainWindowClosed, 1);
        EXPECT_TRUE(messages.records.empty());
        EXPECT_TRUE(lanErrorText().contains(c.file));
        holder.reset();

        // Every cache file is the pristine (empty) table again, the spoilt one included.
        for (const localcache::Mirror& m : localcache::mirrors()) {
            SCOPED_TRACE(m.fileName().toStdString());
            EXPECT_TRUE(localdb::isValidTableFile(localcache::cachePath(m.fileName()), m.local));
            EXPECT_EQ(cacheCount(m.fileName()), 0);
        }
        // The next start refills them.
        mainWindowClosed = 0;
        ASSERT_TRUE(dm.LoadLokalDB());
        EXPECT_EQ(mainWindowClosed, 0);
        expectCacheMatchesDatabase();
    }
}

TEST_F(LocalCacheTest, BigSwitchOnlyClosesTheMainWindow)
{
    seed();
    const QByteArray garbage(5000, 'g');
    writeFile(localcache::cachePath("LockMkb.db"), garbage);
    EXPECT_FALSE(dm.BigSwitch());
    EXPECT_EQ(mainWindowClosed, 1);
    EXPECT_EQ(readFile(localcache::cachePath("LockMkb.db")), garbage);  // no repair
    // The mirrors before it were refilled, those after it were not reached.
    EXPECT_EQ(cacheCount("LoMKBGr.db"), 1);
    EXPECT_EQ(cacheCount("ProcCode.db"), 0);
}

TEST_F(LocalCacheTest, RepairRemakesMissingOrDamagedPristineCopiesAndNamesOnlyWhatCannotBeMade)
{
    seed();
    ASSERT_TRUE(dm.LoadLokalDB());
    QFile::remove(localcache::pristinePath("CodeSpec.db"));
    writeFile(localcache::pristinePath("LocRzok.db"), "damaged");
    // A folder where the pristine SIMPCode.db should be: no file can be made there.
    QFile::remove(localcache::pristinePath("SIMPCode.db"));
    ASSERT_TRUE(QDir().mkpath(localcache::pristinePath("SIMPCode.db")));

    dm.CopyLokalDB();

    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_EQ(messages.records[0].caption, QStringLiteral("Внимание"));
    EXPECT_EQ(messages.records[0].text, QStringLiteral("Липсва фаил: SIMPCode.db"));
    EXPECT_EQ(cacheCount("SIMPCode.db"), 1);  // left as it was
    for (const char* f : {"CodeSpec.db", "LocRzok.db", "LockMkb.db"}) {
        SCOPED_TRACE(f);
        EXPECT_TRUE(localdb::isValidTableFile(localcache::pristinePath(f), localcache::mirror(f)->local));
        EXPECT_EQ(cacheCount(f), 0);
    }
}

TEST_F(LocalCacheTest, CloseLocalMakesTheDataModuleLetGoOfItsLocalTable)
{
    const localcache::Mirror& m = *localcache::mirror("LockMkb.db");
    ASSERT_TRUE(dm.CommTable.open(localcache::cachePath(m.fileName()), m.local, localdb::OpenMode::Exclusive));
    localdb::LocalTable other;
    EXPECT_FALSE(other.open(localcache::cachePath(m.fileName()), m.local, localdb::OpenMode::Shared));

    dm.CloseLocal();
    EXPECT_FALSE(dm.CommTable.isOpen());
    EXPECT_TRUE(other.open(localcache::cachePath(m.fileName()), m.local, localdb::OpenMode::Exclusive));
}

TEST_F(LocalCacheTest, TheRefillLetsEveryOtherLocalReaderGoFirst)
{
    seed();
    // A reader elsewhere in the program holds the file until it is asked to let go.
    localdb::LocalTable reader;
    const localcache::Mirror& m = *localcache::mirror("SIMPCode.db");
    ASSERT_TRUE(reader.open(localcache::cachePath(m.fileName()), m.local, localdb::OpenMode::Exclusive));
    QObject::connect(&dm, &TDataModule1::closeLocalRequested, [&reader] { reader.close(); });
    EXPECT_TRUE(dm.LoadLokalDB());
    EXPECT_EQ(mainWindowClosed, 0);
    EXPECT_EQ(cacheCount("SIMPCode.db"), 1);
}

// ---------------------------------------------------------------------------------------------------------
// The download area

class LocalCacheDownloadTest : public LocalCacheTest {
protected:
    void SetUp() override
    {
        LocalCacheTest::SetUp();
        os::NetworkProbe::setOverride(true);
        Settings::setValue(localcache::kDownloadBaseUrlKey, QStringLiteral("http://127.0.0.1:%1/quorveldown/").arg(server.port()));
        for (const localcache::Mirror& m : localcache::mirrors()) pristineBefore[m.fileName()] = readFile(localcache::pristinePath(m.fileName()));
    }

    // Serves every pristine copy with a marker row; the handler's map decides the exceptions.
    HttpTestServer::Reply serve(const std::string& target)
    {
        // A proxy is asked for the whole address: what follows the host is the same path.
        std::string path = target;
        if (path.rfind("http://", 0) == 0) path = path.substr(path.find('/', 7));
        const std::string prefix = "/quorveldown/quorvelfiles/";
        if (path.rfind(prefix, 0) != 0) return {404, "no"};
        const QString name = QString::fromStdString(path.substr(prefix.size()));
        const int seen = ++served[name];
        if (name == "ObsCode.db") return {404, "<html>Not Found</html>"};
        if (name == "LocRzok.db") return {200, {}, true};
        if (name == "CodeSpec.db") return {200, "<html>maintenance</html>"};
        const localcache::Mirror* m = localcache::mirror(name);
        if (!m) return {404, "no"};
        return {200, servedTable(*m, QStringLiteral("изтеглено %1").arg(seen))};
    }

    QString pristineMarker(const QString& file)
    {
        const localcache::Mirror& m = *localcache::mirror(file);
        localdb::LocalTable t;
        if (!t.open(localcache::pristinePath(file), m.local, localdb::OpenMode::Shared)) return "unreadable";
        const auto rows = t.rows();
        return rows.empty() ? QString() : rows[0][2].toString();
    }

    std::map<QString, int> served;
    HttpTestServer server{[this](const std::string& t) { return serve(t); }};
    std::map<QString, QByteArray> pristineBefore;
};

TEST_F(LocalCacheDownloadTest, RepairRefreshesThePristineCopiesInOrderForTheNextRepair)
{
    seed();
    ASSERT_TRUE(dm.LoadLokalDB());
    dm.CopyLokalDB();

    std::vector<std::string> expected;
    for (const QString& f : localcache::downloadOrder()) expected.push_back("GET /quorveldown/quorvelfiles/" + f.toStdString() + " HTTP/1.1");
    EXPECT_EQ(server.requests(), expected);

    // LoMKBGr.db came twice: the second copy stands.
    EXPECT_EQ(pristineMarker("LoMKBGr.db"), QStringLiteral("изтеглено 2"));
    EXPECT_EQ(pristineMarker("LockMkb.db"), QStringLiteral("изтеглено 1"));
    // A "not found", a closed connection and a file that is no table leave the old copy.
    for (const char* f : {"ObsCode.db", "LocRzok.db", "CodeSpec.db"}) {
        SCOPED_TRACE(f);
        EXPECT_EQ(readFile(localcache::pristinePath(f)), pristineBefore[f]);
    }
    EXPECT_TRUE(lanErrorText().contains("CodeSpec.db"));
    // This repair used the copies that were there before the downloads.
    EXPECT_EQ(cacheCount("LockMkb.db"), 0);
    EXPECT_TRUE(messages.records.empty());
}

TEST_F(LocalCacheDownloadTest, OffLineOrWithoutADownloadAreaNothingIsFetched)
{
    os::NetworkProbe::setOverride(false);
    dm.CopyLokalDB();
    os::NetworkProbe::setOverride(true);
    Settings::setValue(localcache::kDownloadBaseUrlKey, QString());
    dm.CopyLokalDB();
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(LocalCacheDownloadTest, ANetworkFailureGoesToTheCallerAndStopsTheRefreshOfARepair)
{
    // A port where nobody listens.
    int deadPort = 0;
    {
        HttpTestServer gone{[](const std::string&) { return HttpTestServer::Reply{}; }};
        deadPort = gone.port();
    }
    Settings::setValue(localcache::kDownloadBaseUrlKey, QStringLiteral("http://127.0.0.1:%1/").arg(deadPort));
    EXPECT_THROW(dm.GetLokalFromNet("LockMkb.db"), localcache::DownloadError);

    EXPECT_NO_THROW(dm.CopyLokalDB());
    EXPECT_TRUE(lanErrorText().contains("CodeSpec.db"));  // the first of the downloads, and the last tried
    EXPECT_FALSE(lanErrorText().contains("ImunCode.db"));
    for (const localcache::Mirror& m : localcache::mirrors())
        EXPECT_EQ(readFile(localcache::pristinePath(m.fileName())), pristineBefore[m.fileName()]);
}

TEST_F(LocalCacheDownloadTest, TheDownloadGoesThroughThePracticeProxy)
{
    CommonVar.ProxyHost = QStringLiteral("127.0.0.1");
    CommonVar.ProxyPort = server.port();
    Settings::setValue(localcache::kDownloadBaseUrlKey, QStringLiteral("http://files.quorvel.invalid/quorveldown/"));
    // The proxy is this server: it is asked for the whole address and answers as the download area would.
    EXPECT_TRUE(dm.GetLokalFromNet("SIMPCode.db"));
    EXPECT_EQ(pristineMarker("SIMPCode.db"), QStringLiteral("изтеглено 1"));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0], "GET http://files.quorvel.invalid/quorveldown/quorvelfiles/SIMPCode.db HTTP/1.1");
}

TEST_F(LocalCacheDownloadTest, OnlyTheMirrorsOwnFilesAreEverFetched)
{
    for (const char* name : {"../../nastr.txt", "LocUser.db", "", "LockMkb.db/../x"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(dm.GetLokalFromNet(name));
    }
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(dm.GetLokalFromNet("SIMPCode.db"));
    EXPECT_EQ(pristineMarker("SIMPCode.db"), QStringLiteral("изтеглено 1"));
}

}  // namespace

namespace {

TEST_F(LocalCacheTest, AHundredThousandDrugsRefillInAboutASecond)
{
    // Rows made by the server itself, so that only the refill is timed.
    test::executeImmediate(dm.SanvoroDB, "EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN "
         "WHILE (i <= 100000) DO BEGIN "
         "INSERT INTO MEDLIST (MED_ID, NZOK_COD, SELL_NAME, INTER_NAME, QUANT_MED_MAT, PACK, MED_FORM, PREDPIS, "
         "MAX_PRICE, PAY_NZOK_LEVEL, ATC, SINGLERP, ACTIVE_MED) VALUES (:i, 'A' || :i, 'Лекарство ' || :i, 'Substance', "
         "'10 mg', '30', 'таблетки', 'по лекарско предписание', '12.50', '100', 'A10AB01', 'Д', "
         "CASE WHEN MOD(:i, 10) = 0 THEN 'Н' ELSE 'Д' END); i = i + 1; END END");
    QElapsedTimer timer;
    timer.start();
    const qint64 processorBefore = test::processorMs();
    ASSERT_TRUE(dm.LoadLokalDB());
    const qint64 processor = test::processorMs() - processorBefore;
    RecordProperty("refill_ms", static_cast<int>(timer.elapsed()));
    RecordProperty("refill_processor_ms", static_cast<int>(processor));
    // About a second, counted in the processor time the refill costs, the database engine's included, which the
    // other programs of a loaded machine hardly change (its time on the clock grows with them). The engine's part
    // makes it about two on the machines the suite runs on: allowed room for a processor half as fast, and for the
    // caches and cores a loaded machine shares.
    if (test::speedLimitsChecked()) {
        EXPECT_LT(processor, 4500);
    }
    EXPECT_EQ(cacheCount("LocMedLi.db"), 100000);
}

}  // namespace
