// The exchange with the support team's FTP server on a small server on 127.0.0.1 and fresh embedded databases:
// the database copies and their names, the file send with its contact file, the corrected database fetched,
// checked (the maker's signed description of it, soundness, this practice, a copy newer than what the practice has)
// and put in place, the programs attached to a database named, what is left behind when a transfer fails or is
// stopped, and a server without TLS that gets nothing.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

#include "fixtures/FtpTestServer.h"
#include "fixtures/MainDatabaseTest.h"
#include "fixtures/Timing.h"
#include "fixtures/TlsRefusals.h"
#include "online/SupportExchange.h"
#include "UpdateTestKit.h"
#include "platform/db/FirebirdTool.h"
#include "shell/Backup.h"

#include <functional>

using namespace quorvel;
using namespace quorvel::support;
using namespace quorvel::test;

namespace {

// The numbers in uin and practice are the ones correctedDatabase() and Description use by default,
// so a corrected copy made with no arguments passes the checks of the fetch. A test then changes
// one thing and can tell which check refused it.
class SupportExchangeTest : public MainDatabaseTest {
protected:
    // Declared before server on purpose of order: members are built top down and destroyed bottom
    // up, so the root directory exists when the server's options read its path and outlasts the
    // server.
    QTemporaryDir serverRoot, work;
    // Held by pointer so that a test can put a server with other options in its place, as the
    // tests without TLS and with a stall do.
    std::unique_ptr<FtpTestServer> server = std::make_unique<FtpTestServer>(FtpTestServer::Options{serverRoot.path().toStdString()});
    const QString uin = QStringLiteral("2222222222");
    const QString practice = QStringLiteral("2202222222");
    SigningKey maker;

    void SetUp() override
    {
        MainDatabaseTest::SetUp();
        // fetchInput() passes this file as the key that signatures are checked with, so what maker
        // signs is accepted and what another SigningKey signs is not.
        maker.writePublic(home.file(QStringLiteral("maker.pem")));
    }
    // Port and certificate file are read from the server of the moment. A test that replaces
    // server must do so before it calls this, or the settings point at the old one.
    net::FtpSettings ftp(const QString& password = QStringLiteral("secret")) const
    {
        net::FtpSettings s;
        s.host = QStringLiteral("127.0.0.1");
        s.port = server->port();
        s.user = QStringLiteral("support");
        s.password = password;
        s.caFile = server->caFile();
        s.connectTimeoutSeconds = 5;
        return s;
    }
    FetchInput fetchInput(const QString& forUin = {}) const
    {
        // The test is for null, not for empty: QString::fromLatin1("") is empty but not null, so
        // the bad UIN "" reaches the fetch instead of being replaced by the good one. The dates
        // lastTaken and liveCreated stay unset here, so a copy's age is not compared with anything
        // unless the test fills them in.
        return {ftp(), forUin.isNull() ? uin : forUin, practice, db::ConnectOptions::fromSettings(), work.path(),
                home.file(QStringLiteral("maker.pem"))};
    }
    // Hidden files are listed too, so a leftover whose name starts with a dot also counts.
    // Subdirectories are not listed.
    QStringList workFiles() const { return QDir(work.path()).entryList(QDir::Files | QDir::Hidden); }
    QString serverFile(const QString& name) const { return QDir(serverRoot.path()).filePath(name); }
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        // A file that cannot be opened reads as empty, the same as a file with no bytes. Compare
        // with expected content where the difference matters.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The corrected database the support team leaves for this practice.
    QString correctedSlot() const
    {
        // The directory is made on each call, so callers can write to the slot at once. It also
        // means that a server with nothing waiting still has the directory and lacks just the
        // files.
        QDir(serverRoot.path()).mkpath(QStringLiteral("work/") + uin + QStringLiteral("/OutSanvoroDB"));
        return serverFile(QStringLiteral("work/") + uin + QStringLiteral("/OutSanvoroDB/sanvoro.gdb"));
    }
    // A database like the live one with a doctor row the live one lacks: the practice's own doctor, or another's.
    QString correctedDatabase(const QString& doctorUin = QStringLiteral("2222222222"),
                              const QString& practiceNumber = QStringLiteral("2202222222"))
    {
        const QString path = home.file(QStringLiteral("corrected.gdb"));
        // A test with a table of cases comes here several times under one file name. Each call has
        // to start from a new file, without the doctor row that the last call inserted.
        QFile::remove(path);
        createTestDatabase(path);
        // The first name is the mark that correctedRows() counts: 1 in the live database means
        // that the corrected one has taken its place, 0 that it has not.
        executeAt(path,
                  QStringLiteral("INSERT INTO DOCTORS (PROFF_ID, FIRST_NAME, UNIC_DOC_ID, REG_PROFF_NUM) VALUES (0, "
                                 "'Коригиран', ?, ?)"),
                  {doctorUin, practiceNumber});
        return path;
    }
    // The file in the slot, described and signed by the maker as the support team leaves it (unsigned when told so).
    void putCorrected(const QString& file, bool signedByMaker = true)
    {
        releaseOtherWorkstation();  // the copy is of a file nobody holds
        // QFile::copy does not overwrite, so the previous case's file has to go first. Its
        // description and signature go as well, or a case that wants an unsigned file would find
        // the old ones beside it.
        for (const QString& name : {QStringLiteral(""), QStringLiteral(".manifest"), QStringLiteral(".manifest.sig")})
            QFile::remove(correctedSlot() + name);
        // A failed ASSERT returns from this helper alone. The calling test runs on with the
        // failure recorded.
        ASSERT_TRUE(QFile::copy(file, correctedSlot()));
        // Signing comes after the copy, because the description takes its hash from the file that
        // is in the slot by now.
        if (signedByMaker) signCorrected(maker);
    }
    // The maker's description of the file in the slot, as the maker writes it unless told otherwise.
    struct Description {
        QDateTime made = QDateTime::currentDateTimeUtc().addSecs(-60);
        QString uin = QStringLiteral("2222222222");
        QString practice = QStringLiteral("2202222222");
        QByteArray sha256;  // empty: the slot file's
        QString madeText;   // empty: made, with its offset
    };
    // Writes the description without a signature. A case that stops here has a description nobody
    // signed; signCorrected() goes on from here.
    void describe(const Description& d) const
    {
        // The hash is that of the slot file at this moment. Changing the file afterwards makes the
        // description one of other bytes, which the fetch reports as Mismatch.
        const QByteArray sha = d.sha256.isEmpty()
                                   ? QCryptographicHash::hash(read(correctedSlot()), QCryptographicHash::Sha256).toHex()
                                   : d.sha256;
        // The moment is written with a two-hour offset (7200 seconds): 08:20:00 UTC on 15 March
        // 2025 becomes 2025-03-15T10:20:00+02:00. Qt::ISODate drops milliseconds, so dates that a
        // test wants to tell apart must differ by at least a second.
        const QString made = d.madeText.isEmpty() ? d.made.toOffsetFromUtc(7200).toString(Qt::ISODate) : d.madeText;
        writeBytes(correctedSlot() + QStringLiteral(".manifest"),
                   "practice=" + d.practice.toUtf8() + "\nuin=" + d.uin.toUtf8() + "\nmade=" + made.toUtf8() +
                       "\nsha256=" + sha + "\n");
    }
    void signCorrected(const SigningKey& key) { signCorrected(key, Description()); }
    void signCorrected(const SigningKey& key, const Description& d)
    {
        // The description has to be on disk before the next step, which signs its bytes as read
        // back. The database itself is not signed directly: the sha256 line in the signed text
        // ties it to the signature.
        describe(d);
        writeBytes(correctedSlot() + QStringLiteral(".manifest.sig"), key.sign(read(correctedSlot() + QStringLiteral(".manifest"))));
    }
    // This practice's corrected database in the slot, its description as changed here signed by the maker.
    std::function<void()> describedAs(std::function<void(Description&)> change)
    {
        // Gives back a function instead of acting at once, since the table of cases is built
        // before the first case runs and the slot is shared by them. change is captured by value
        // because the parameter is gone by the time the function is called.
        return [this, change] {
            putCorrected(correctedDatabase(), false);
            Description d;
            change(d);
            signCorrected(maker, d);
        };
    }
    // Reads through peek(), whose attachment stays open as another workstation's would. Call
    // releaseOtherWorkstation() before a step that needs the live database to itself.
    QVariant correctedRows() { return peek(QStringLiteral("SELECT COUNT(*) FROM DOCTORS WHERE FIRST_NAME = 'Коригиран'")); }
};

// dm stays connected throughout, so the copies are taken from a database in use. The remote names
// are the UIN with Med.gdb for the main database and Doc.gdb for the documents, and the main one
// goes first.
TEST_F(SupportExchangeTest, BothDatabasesGoAsConsistentCopiesWhileInUse)
{
    const QString docs = home.file(QStringLiteral("Docs.gdb"));
    createTestDatabase(docs, QStringLiteral("documents"));
    DbSendInput in{ftp(), uin, dbPath, docs, db::ConnectOptions::fromSettings(), work.path()};

    const Outcome out = sendDatabases(in);

    ASSERT_TRUE(out.ok()) << out.detail.toStdString();
    EXPECT_EQ(server->record().stored, (std::vector<std::string>{"2222222222Med.gdb", "2222222222Doc.gdb"}));
    EXPECT_GT(QFileInfo(serverFile(QStringLiteral("2222222222Med.gdb"))).size(), 0);
    EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(',').toStdString();
    EXPECT_TRUE(dm.SanvoroDB.isConnected()) << "the practice's connection stays open";
    // What arrived is a backup that restores into a working database.
    const QString restored = home.file(QStringLiteral("restored.gdb"));
    // gbak -c creates a database from a backup file and fails on a raw copy of a database, so this
    // proves the form of what was sent as well as its content.
    db::FirebirdTool gbak(QStringLiteral("gbak"), {QStringLiteral("-c"), serverFile(QStringLiteral("2222222222Med.gdb")), restored},
                          db::ConnectOptions::fromSettings());
    ASSERT_TRUE(gbak.run().ok());
    EXPECT_TRUE(holdsMainTables(restored, db::ConnectOptions::fromSettings()));
}

TEST_F(SupportExchangeTest, RefusedLoginAndBadUinLeaveNothingBehind)
{
    DbSendInput in{ftp(QStringLiteral("wrong")), uin, dbPath, {}, db::ConnectOptions::fromSettings(), work.path()};
    EXPECT_EQ(sendDatabases(in).kind, Outcome::Kind::LoginRefused);
    EXPECT_TRUE(workFiles().isEmpty());
    // The right password is back, so from here on the UIN is the one thing that can make the calls
    // fail.
    in.ftp = ftp();
    // The UIN becomes part of remote names and of the path work/<uin>/OutSanvoroDB. A slash would
    // lead to another directory, and a line break would end the FTP command and start a new one,
    // so both calls have to refuse such values.
    for (const char* bad : {"", "12/../x", "123 456", "12\r\nDELE"}) {
        SCOPED_TRACE(bad);
        in.uin = QString::fromLatin1(bad);
        EXPECT_FALSE(isValidUin(in.uin));
        EXPECT_FALSE(sendDatabases(in).ok());
        EXPECT_FALSE(fetchCorrectedDatabase(fetchInput(in.uin), nullptr).ok());
    }
    // Covers the whole test: neither the refused login nor the bad UINs let a file through.
    EXPECT_TRUE(server->record().stored.empty());
}

TEST_F(SupportExchangeTest, DatabasesGoOnlyToAServerThatSpeaksTls)
{
    FtpTestServer::Options plain{serverRoot.path().toStdString()};
    plain.tls = TlsMode::None;
    // Replaced before ftp() is called below, which reads the port of the new server.
    server = std::make_unique<FtpTestServer>(plain);
    DbSendInput in{ftp(), uin, dbPath, {}, db::ConnectOptions::fromSettings(), work.path()};

    const Outcome out = sendDatabases(in);

    EXPECT_EQ(out.kind, Outcome::Kind::NotSecure);
    EXPECT_TRUE(out.detail.contains(QStringLiteral("127.0.0.1"))) << out.detail.toStdString();
    const FtpTestServer::Record record = server->record();
    // The client did ask for TLS and gave up on the refusal. The checks after this one show that
    // it stopped there, before the user name, the password or a file was sent.
    EXPECT_TRUE(record.authAsked);
    EXPECT_TRUE(record.logins.empty());
    EXPECT_EQ(firstCommandOf(record.commands, {"USER", "PASS", "STOR"}), "");
    EXPECT_TRUE(record.stored.empty());
    EXPECT_TRUE(workFiles().isEmpty()) << "the copy made for the send is gone";
}

TEST_F(SupportExchangeTest, FilesGoAfterTheContactFileByBaseName)
{
    QTemporaryDir reports;
    // Spaces and Cyrillic letters in both the folder and the file name show that the name survives
    // the trip and that the folder is cut off.
    QDir(reports.path()).mkpath(QStringLiteral("папка с интервали"));
    const QString a = reports.filePath(QStringLiteral("папка с интервали/отчет март.xml"));
    const QString b = reports.filePath(QStringLiteral("register.xls"));
    for (const QString& f : {a, b}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Each file holds its own full path, so the content on the server tells which local file
        // arrived under the name.
        file.write("data of " + f.toUtf8());
    }
    FileSendInput in{ftp(), {QStringLiteral("Д-р Иванов"), uin, QStringLiteral("0888"), QStringLiteral("d@x.bg"), QString()},
                     {a, b}, work.path(), 42};

    ASSERT_TRUE(sendFiles(in).ok());

    // The 42 at the end of the input becomes the front of the contact file's name. That file is
    // stored before the reports.
    EXPECT_EQ(server->record().stored, (std::vector<std::string>{"42ftpdoctor.txt", "отчет март.xml", "register.xls"}));
    EXPECT_EQ(read(serverFile(QStringLiteral("отчет март.xml"))), "data of " + a.toUtf8());
    const QStringList lines = QString::fromUtf8(read(serverFile(QStringLiteral("42ftpdoctor.txt")))).split(QStringLiteral("\r\n"));
    // Eight entries: five contact fields, two full local paths, and an empty one because the text
    // ends with a line break. Without that last break the split would give seven.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Д-р Иванов"), uin, QStringLiteral("0888"), QStringLiteral("d@x.bg"),
                                  QString(), a, b, QString()}))
        << "an empty Skype field keeps its line";
    EXPECT_TRUE(workFiles().isEmpty());
}

// Walks the whole route in the order the program needs: fetch, let go of the live database, swap,
// connect again, and clear the server once the swap has succeeded.
TEST_F(SupportExchangeTest, CorrectedDatabaseReplacesTheLiveOneAfterABackup)
{
    putCorrected(correctedDatabase());
    CorrectedCopy copy;
    const Outcome fetched = fetchCorrectedDatabase(fetchInput(), &copy);
    ASSERT_TRUE(fetched.ok()) << fetched.detail.toStdString();
    const QString candidate = copy.path;
    ASSERT_FALSE(candidate.isEmpty());

    // The practice lets go of the file before the swap. While an attachment holds it,
    // replaceLiveDatabase() answers InUse, as a later test shows with another workstation.
    dm.SanvoroDB.disconnect();
    QTemporaryDir archive;
    QString kept;
    const Outcome replaced =
        replaceLiveDatabase({candidate, dbPath, archive.path(), db::ConnectOptions::fromSettings()}, &kept);
    ASSERT_TRUE(replaced.ok()) << replaced.detail.toStdString();
    EXPECT_EQ(correctedRows().toInt(), 1);
    // kept receives the path of the backup of the replaced database, which lies directly in the
    // archive directory.
    EXPECT_TRUE(QFileInfo(kept).isFile());
    EXPECT_EQ(QFileInfo(kept).absolutePath(), QDir(archive.path()).absolutePath());
    dm.connectDatabase(dbPath);  // the practice works on with the corrected database
    EXPECT_TRUE(dm.SanvoroDB.isConnected());

    ASSERT_TRUE(removeCorrectedDatabase(ftp(), uin).ok());
    // correctedSlot() makes the directory again if it is gone, so this shows that no file is left
    // there and says nothing about the directory itself.
    EXPECT_TRUE(QDir(QFileInfo(correctedSlot()).absolutePath()).entryList(QDir::Files).isEmpty())
        << "the database goes with its description and signature";
}

TEST_F(SupportExchangeTest, CorrectedDatabaseMayComeAsABackup)
{
    // The backup is written straight into the slot, so putCorrected() is not used. Signing
    // follows, and the hash is that of the backup, not of a database restored from it.
    ASSERT_TRUE(backup::backupDatabase(correctedDatabase(), correctedSlot(), db::ConnectOptions::fromSettings(), 0).ok());
    signCorrected(maker);
    CorrectedCopy copy;
    ASSERT_TRUE(fetchCorrectedDatabase(fetchInput(), &copy).ok());
    // The path leads to a database that can be opened, so the fetch has restored the backup by the
    // time it returns.
    EXPECT_TRUE(holdsMainTables(copy.path, db::ConnectOptions::fromSettings()));
}

// A data page of the table DOCTORS made unreadable: the file still opens, the engine's validation finds it.
void damageDoctorsPage(const QString& path)
{
    // The table's number is what its pages carry. Reading it attaches to the file, and that
    // attachment is released before the bytes are read and rewritten.
    const int relation =
        peekAt(path, QStringLiteral("SELECT RDB$RELATION_ID FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'DOCTORS'")).toInt();
    releaseOtherWorkstation();
    QByteArray bytes = readBytes(path);
    // Two bytes, low one first: 0x00 and 0x20 give 0x2000, which is 8192. The casts matter because
    // char may be signed, and a byte such as 0x80 would then spread its sign over the upper bits.
    const int pageSize = static_cast<unsigned char>(bytes[16]) | static_cast<unsigned char>(bytes[17]) << 8;
    ASSERT_GE(pageSize, 4096);
    // Starts at 1, since page 0 is the file's header, and takes whole pages only, so the reads and
    // the overwrite below stay inside the array.
    for (qsizetype page = 1; (page + 1) * pageSize <= bytes.size(); ++page) {
        const char* p = bytes.constData() + page * pageSize;
        const int owner = static_cast<unsigned char>(p[20]) | static_cast<unsigned char>(p[21]) << 8;
        if (p[0] != 5 || owner != relation) continue;  // 5: a data page, and its table
        // The overwrite starts at byte 24 and leaves the page type and the table's number as they
        // were. The page still counts as one of this table's, but what follows makes no sense.
        bytes.replace(page * pageSize + 24, 64, QByteArray(64, '\x7f'));
        writeBytes(path, bytes);
        return;
    }
    // Without this a file left whole would go on to the validation case and mislead about the
    // cause.
    FAIL() << "no data page of DOCTORS";
}

// The cases share one server and one live database and run in order, each setting up the slot for
// itself. Most are sound apart from one fault, so the expected kind tells which check caught it.
TEST_F(SupportExchangeTest, CorrectedDatabaseThatFailsACheckReplacesNothing)
{
    SigningKey stranger;
    struct Case {
        const char* name;
        std::function<void()> prepare;
        Outcome::Kind expected;
        const char* named = "";  // what the refusal names
    };
    const Case cases[] = {
        {"text file", [&] {
             // The content is wrong but the description and signature fit it, so the refusal comes
             // from what the file is and not from who signed it.
             QFile f(correctedSlot());
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write("<html>404 Not Found</html>");
             f.close();
             signCorrected(maker);
         }, Outcome::Kind::NotADatabase},
        {"a database of something else", [&] {
             const QString other = home.file(QStringLiteral("other.gdb"));
             createTestDatabase(other, QStringLiteral("documents"));
             // Signed for this doctor and this practice. What gives it away is that it is a
             // documents database without the main tables.
             putCorrected(other);
         }, Outcome::Kind::NotADatabase},
        {"another doctor's database", [&] { putCorrected(correctedDatabase(QStringLiteral("3333333333"))); },
         Outcome::Kind::OtherPractice},
        {"this doctor in another practice", [&] { putCorrected(correctedDatabase(uin, QStringLiteral("2209999999"))); },
         Outcome::Kind::OtherPractice},
        {"a database that fails validation", [&] {
             const QString damaged = correctedDatabase();
             // The damage is done before the file is put in the slot, so the signed hash is that
             // of the damaged bytes. Done afterwards, it would end as Mismatch and the validation
             // would not be tested.
             damageDoctorsPage(damaged);
             putCorrected(damaged);
         }, Outcome::Kind::Damaged},
        {"signed by someone else", [&] {
             putCorrected(correctedDatabase());
             // Writes the description and signature anew with another key. Hash, doctor and
             // practice are right, so the key is the sole reason to refuse.
             signCorrected(stranger);
         }, Outcome::Kind::BadSignature},
        // Sound, of this doctor and practice, but nobody vouches for it: anyone with the shared account could
        // have left it there.
        {"no description or signature beside it", [&] { putCorrected(correctedDatabase(), false); }, Outcome::Kind::Unsigned},
        {"a description nobody signed", [&] {
             putCorrected(correctedDatabase(), false);
             describe(Description());
         }, Outcome::Kind::Unsigned},
        {"an empty signature", [&] {
             putCorrected(correctedDatabase());
             // A signature file with nothing in it is a bad signature. A missing one, as in the
             // cases above, is Unsigned.
             writeBytes(correctedSlot() + QStringLiteral(".manifest.sig"), QByteArray());
         }, Outcome::Kind::BadSignature},
        // The way files were signed before: the database's bytes alone, which say nothing of when the copy was made.
        {"a signature of the file alone", [&] {
             putCorrected(correctedDatabase(), false);
             writeBytes(correctedSlot() + QStringLiteral(".sig"), maker.sign(read(correctedSlot())));
         }, Outcome::Kind::Unsigned},
        {"a signed description of other bytes",
         describedAs([](Description& d) { d.sha256 = QCryptographicHash::hash("another file", QCryptographicHash::Sha256).toHex(); }),
         Outcome::Kind::Mismatch},
        {"a signed description for another doctor", describedAs([](Description& d) { d.uin = QStringLiteral("3333333333"); }),
         Outcome::Kind::OtherPractice, "за лекар с УИН 3333333333, а вашият УИН е "},
        {"a signed description for another practice",
         describedAs([](Description& d) { d.practice = QStringLiteral("2209999999"); }), Outcome::Kind::OtherPractice,
         "за практика с регистрационен номер 2209999999, а вашата е с номер "},
        {"a signed description whose date has no offset",
         describedAs([](Description& d) { d.madeText = QStringLiteral("2025-03-15T10:20:00"); }), Outcome::Kind::Mismatch},
        {"nothing waits on the server", [&] {
             for (const QString& name : {QStringLiteral(""), QStringLiteral(".manifest"), QStringLiteral(".manifest.sig")})
                 QFile::remove(correctedSlot() + name);
         }, Outcome::Kind::NotFound},
    };
    const QByteArray live = read(dbPath);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        CorrectedCopy copy;
        const Outcome out = fetchCorrectedDatabase(fetchInput(), &copy);
        EXPECT_EQ(out.kind, c.expected);
        EXPECT_TRUE(out.detail.contains(QString::fromUtf8(c.named))) << out.detail.toStdString();
        // A refusal leaves the path empty, so a caller has no file it could put in place by
        // mistake.
        EXPECT_TRUE(copy.path.isEmpty());
        EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(',').toStdString();
    }
    EXPECT_EQ(correctedRows().toInt(), 0);
    EXPECT_TRUE(dm.SanvoroDB.isConnected());
}

TEST_F(SupportExchangeTest, SignedCorrectedDatabaseIsTakenAndItsDescriptionGoesWithIt)
{
    const QDateTime made = QDateTime::fromString(QStringLiteral("2025-03-15T10:20:00+02:00"), Qt::ISODate);
    putCorrected(correctedDatabase(), false);
    Description d;
    // This old date is accepted because fetchInput() sets neither lastTaken nor liveCreated. The
    // next test fills them in.
    d.made = made;
    signCorrected(maker, d);
    CorrectedCopy copy;
    const Outcome fetched = fetchCorrectedDatabase(fetchInput(), &copy);
    ASSERT_TRUE(fetched.ok()) << fetched.detail.toStdString();
    // QDateTime compares moments, so the two are equal even if one holds the time in UTC and the
    // other with its offset.
    EXPECT_EQ(copy.made, made);
    EXPECT_EQ(workFiles(), QStringList{kCorrectedDbName}) << "the description and the signature are not kept";
    ASSERT_TRUE(removeCorrectedDatabase(ftp(), uin).ok());
    EXPECT_TRUE(QDir(QFileInfo(correctedSlot()).absolutePath()).entryList(QDir::Files).isEmpty());
}

// A copy the maker signed once stays signed: put on the shared account again, or an older one put there, it is
// refused, as is a copy made before the live database was.
TEST_F(SupportExchangeTest, ACopyOlderThanWhatThePracticeHasIsRefused)
{
    const QDateTime taken = QDateTime::fromString(QStringLiteral("2025-03-15T10:20:00+02:00"), Qt::ISODate);
    const QDateTime created = databaseCreated(dm.SanvoroDB);
    // The two cases built on this date would mean nothing if it could not be read.
    ASSERT_TRUE(created.isValid());
    struct Case {
        const char* what;
        QDateTime made;
        QDateTime lastTaken, liveCreated;
        Outcome::Kind expected;
        const char* named;  // what the refusal names besides the copy's date
    };
    // Taken at 10:20:00: the same moment is AlreadyTaken, three days earlier is Older, and
    // 10:20:01 is enough to pass. An unset date leaves its comparison out. Against the creation
    // date the margin is 60 seconds, so the fraction of a second lost in the written date does not
    // matter.
    const Case cases[] = {
        {"the copy taken last, put there again", taken, taken, {}, Outcome::Kind::AlreadyTaken, "2025"},
        {"a copy older than the one taken last", taken.addDays(-3), taken, {}, Outcome::Kind::Older, "последното поставено"},
        {"a copy made after the one taken last", taken.addSecs(1), taken, {}, Outcome::Kind::Ok, ""},
        {"a copy made before the live database", created.addDays(-1), {}, created, Outcome::Kind::Older, "създадена"},
        {"a copy made after the live database", created.addSecs(60), taken, created, Outcome::Kind::Ok, ""},
    };
    const QString database = correctedDatabase();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        putCorrected(database, false);
        Description d;
        d.made = c.made;
        signCorrected(maker, d);
        FetchInput in = fetchInput();
        in.lastTaken = c.lastTaken;
        in.liveCreated = c.liveCreated;
        CorrectedCopy copy;
        const Outcome out = fetchCorrectedDatabase(in, &copy);
        EXPECT_EQ(out.kind, c.expected) << out.detail.toStdString();
        EXPECT_TRUE(out.detail.contains(QString::fromUtf8(c.named))) << out.detail.toStdString();
        EXPECT_EQ(copy.path.isEmpty(), c.expected != Outcome::Kind::Ok);
        if (c.expected != Outcome::Kind::Ok) EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(',').toStdString();
        // An accepted copy stays in the work directory and would fail the check for leftovers in a
        // later case. After a refusal the path is empty and there is nothing to remove.
        QFile::remove(copy.path);
    }
}

TEST_F(SupportExchangeTest, FailedSwapKeepsTheLiveDatabase)
{
    dm.SanvoroDB.disconnect();
    QTemporaryDir archive;
    // The candidate does not exist, so the swap cannot succeed. The live database must still open
    // with its tables afterwards.
    const Outcome out = replaceLiveDatabase({work.filePath(QStringLiteral("missing.gdb")), dbPath, archive.path(),
                                             db::ConnectOptions::fromSettings()},
                                            nullptr);
    EXPECT_EQ(out.kind, Outcome::Kind::ReplaceFailed);
    EXPECT_TRUE(holdsMainTables(dbPath, db::ConnectOptions::fromSettings()));
}

TEST_F(SupportExchangeTest, NothingIsReplacedWhileAnotherProgramHoldsTheDatabase)
{
    putCorrected(correctedDatabase());
    CorrectedCopy copy;
    ASSERT_TRUE(fetchCorrectedDatabase(fetchInput(), &copy).ok());
    const QString candidate = copy.path;
    dm.SanvoroDB.disconnect();
    EXPECT_TRUE(otherAttachments(dbPath, db::ConnectOptions::fromSettings()).isEmpty());
    // This read attaches to the live database and stays attached, which is what the rest of the
    // test needs. It also shows that the live database lacks the corrected row.
    ASSERT_EQ(correctedRows().toInt(), 0);  // another workstation attaches, and stays
    ASSERT_EQ(otherAttachments(dbPath, db::ConnectOptions::fromSettings()).size(), 1);
    QTemporaryDir archive;

    const Outcome out = replaceLiveDatabase({candidate, dbPath, archive.path(), db::ConnectOptions::fromSettings()}, nullptr);

    EXPECT_EQ(out.kind, Outcome::Kind::InUse);
    EXPECT_FALSE(out.detail.isEmpty());
    EXPECT_EQ(correctedRows().toInt(), 0) << "the other's attachment lives on, on the database as it was";
    // The fetched copy survives the refusal, so the second try below uses it without another
    // download.
    EXPECT_TRUE(QFile::exists(candidate));
    releaseOtherWorkstation();
    // Alone, it goes.
    ASSERT_TRUE(replaceLiveDatabase({candidate, dbPath, archive.path(), db::ConnectOptions::fromSettings()}, nullptr).ok());
    EXPECT_EQ(correctedRows().toInt(), 1);
}

// A tool attached to the database on this computer (isql: embedded, so the engine names no program or process of
// its own for it) is named by its program and its process, as this computer's, and the database is not replaced.
TEST_F(SupportExchangeTest, AnAttachedToolIsNamedByItsProgramAndProcess)
{
    dm.SanvoroDB.disconnect();
    // isql has to be the one holder, since the list of attachments is expected to have a single
    // entry.
    releaseOtherWorkstation();
    QProcess isql;
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-user"),
                                           db::ConnectOptions::fromSettings().user, dbPath});
    ASSERT_TRUE(isql.waitForStarted(test::kSlowMachineMs)) << "isql-fb (firebird3.0-utils) is needed";
    isql.write("SELECT 'attached' FROM RDB$DATABASE;\n");
    QByteArray said;
    // Waits for the word at the start of a line, which is the query's result; in the statement
    // itself a quote stands before it. The result proves that isql is attached. The loop also ends
    // if isql exits or stays silent for a minute, and the check after it then fails.
    while (!said.contains("\nattached") && isql.state() == QProcess::Running && isql.waitForReadyRead(60000))
        said += isql.readAll();
    ASSERT_TRUE(said.contains("\nattached")) << said.toStdString();

    const QStringList holders = otherAttachments(dbPath, db::ConnectOptions::fromSettings());
    ASSERT_EQ(holders.size(), 1) << holders.join('|').toStdString();
    EXPECT_TRUE(holders[0].startsWith(QStringLiteral("isql-fb (процес %1) на този компютър, потребител ").arg(isql.processId())))
        << holders[0].toStdString();

    putCorrected(correctedDatabase());
    CorrectedCopy copy;
    ASSERT_TRUE(fetchCorrectedDatabase(fetchInput(), &copy).ok());
    QTemporaryDir archive;
    const Outcome out = replaceLiveDatabase({copy.path, dbPath, archive.path(), db::ConnectOptions::fromSettings()}, nullptr);
    EXPECT_EQ(out.kind, Outcome::Kind::InUse);
    EXPECT_TRUE(out.detail.contains(QStringLiteral("isql-fb (процес %1)").arg(isql.processId()))) << out.detail.toStdString();
    EXPECT_EQ(correctedRows().toInt(), 0);
    // End of input makes isql quit by itself and give up its attachment.
    isql.closeWriteChannel();
    EXPECT_TRUE(isql.waitForFinished(test::kSlowMachineMs));
}

TEST_F(SupportExchangeTest, StoppedTransferLeavesNothingBehind)
{
    FtpTestServer::Options o{serverRoot.path().toStdString()};
    // 32 KiB is far less than the 4 MiB report, so the server stops reading in the middle of that
    // file.
    o.stallAfterBytes = 32 * 1024;
    server = std::make_unique<FtpTestServer>(o);
    QTemporaryDir reports;
    const QString big = reports.filePath(QStringLiteral("big.xml"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4 * 1024 * 1024, 'x'));
    }
    std::atomic<bool> stop{false};
    Progress p;
    p.cancelled = [&] { return stop.load(); };
    // sendFiles() blocks this thread, so the stop has to come from another. It is set once the
    // server has stalled, or when the time runs out without a stall, so the send is told to stop
    // in either case.
    std::thread canceller([&] {
        for (QDeadlineTimer stalled(test::kSlowMachineMs); server->stalledBytes() == 0 && !stalled.hasExpired();)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        stop = true;
    });
    // The contact file is small and gets through; the stall comes with the report.
    FileSendInput in{ftp(), {QStringLiteral("a"), uin, QStringLiteral("b"), QStringLiteral("c"), {}}, {big}, work.path(), 1};
    const Outcome out = sendFiles(in, p);
    // The thread uses stop and server by reference and must end before they go. An ASSERT that
    // returned before this line would destroy a running std::thread, which ends the program.
    canceller.join();
    EXPECT_EQ(out.kind, Outcome::Kind::Cancelled);
    EXPECT_TRUE(workFiles().isEmpty());
}

}  // namespace
