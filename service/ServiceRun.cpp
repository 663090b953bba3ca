#include "BuildInfo.h"
#include "service/ServiceRun.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <optional>

#include "platform/core/Folders.h"
#include "platform/core/SecretBox.h"
#include "platform/core/Settings.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/ProcessMark.h"
#include "platform/db/ServerPath.h"
#include "platform/net/HttpFetch.h"
#include "platform/os/NetworkProbe.h"
#include "platform/os/ServiceInstaller.h"
#include "platform/os/SingleInstance.h"
#include "platform/os/TerminationSignals.h"
#include "platform/text/TextDecoding.h"
#include "service/SimpImport.h"
#include "service/StatusPass.h"
#include "status/MakerEndpoint.h"
#include "status/BatchStatus.h"
#include "status/HealthStatus.h"

namespace quorvel::service {

namespace {

// Settings of the service; the defaults are the production timings.
const QString kStartWaitKey = QStringLiteral("Service/StartWaitSeconds");
const QString kPassKey = QStringLiteral("Service/PassSeconds");
constexpr double kDefaultStartWait = 180;
constexpr double kDefaultPass = 10;
// Forces the on-line probe's answer ("true" or "false"); not set: the probe decides.
const QString kOnlineKey = QStringLiteral("Network/Online");
// The national status service and the practice software's account there (shared with the main program).
const QString kStatusHostKey = QStringLiteral("Status/ServiceHost");
const QString kStatusUserKey = QStringLiteral("Status/UserName");
const QString kStatusPasswordKey = QStringLiteral("Status/Password");
const QString kStatusCaFileKey = QStringLiteral("Status/CaFile");

constexpr int kStatusEveryPasses = 10;
constexpr int kImportEveryPasses = 12;
// The service's writes wait this long at most for a row a workstation holds: the row is simply written at the
// next check, and a stop is not held up.
constexpr int kMaxLockWaitSeconds = 3;
constexpr int kPostTimeoutSeconds = 100;

void journal(const QString& line)
{
    const QByteArray bytes = (QStringLiteral("quorvelsvc: ") + line + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

// A database message may quote a value; a personal number never reaches the journal.
QString withoutNumbers(QString text)
{
    static const QRegularExpression digits(QStringLiteral("\\d{6,}"));
    return text.replace(digits, QStringLiteral("…"));
}

void journalDbError(const QString& job, const db::DbError& e, const QString& statement)
{
    QString line = job + QStringLiteral(": database error");
    if (!statement.isEmpty()) line += QStringLiteral(" in \"") + statement + QLatin1Char('"');
    line += QStringLiteral(": ") + withoutNumbers(e.engineText().simplified());
    journal(line);
}

bool stopRequested() { return os::TerminationSignals::received() != 0; }

// A control file beside the program read as the main program and the setup read it: UTF-8 when its bytes are UTF-8,
// Windows-1251 otherwise (platform/text/TextDecoding.h). std::nullopt when it is missing or cannot be read.
std::optional<QStringList> controlFileLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return text::splitLines(f.readAll());
}

double secondsSetting(const QString& key, double fallback)
{
    bool ok = false;
    const double v = Settings::value(key).toDouble(&ok);
    return ok && v >= 0 ? v : fallback;
}

bool hasValue(const QVariant& v) { return v.isValid() && !v.isNull(); }

struct Proxy {
    QString host;
    int port = -1;  // -1: no proxy
    QString user;
    QString password;
    bool used() const { return !host.isEmpty() && port != -1; }
};

struct Practice {
    QString mainDb;
    QString documentsDb;  // empty: none (documentsWhy says why)
    QString documentsWhy;
    Proxy proxy;
    QString specialityCode;
    bool specialist = false;
};

// The proxy of COMMONDATA as the main program reads it: a missing part makes the parts that go with it unusable,
// and a port that is not a whole number means no proxy at all.
Proxy readProxy(const QVariantMap& row)
{
    Proxy p;
    const QVariant user = row.value(QStringLiteral("PROXY_USER")), password = row.value(QStringLiteral("PROXY_PASSWORD"));
    const QVariant server = row.value(QStringLiteral("PROXY_SERVER")), port = row.value(QStringLiteral("PROXY_PORT"));
    if (hasValue(user) && hasValue(password)) {
        p.user = user.toString();
        const std::optional<QString> opened = SecretBox::open(password.toString());
        if (!opened) journal(QStringLiteral("the stored proxy password cannot be opened: the proxy is used without credentials"));
        p.password = opened.value_or(QString());
    }
    if (hasValue(server)) p.host = server.toString().trimmed();
    if (hasValue(port)) {
        bool ok = false;
        const int n = port.toString().trimmed().toInt(&ok, 10);
        if (ok) p.port = n;
    }
    if (p.port == -1) p = Proxy{};
    return p;
}

class Service {
public:
    int run();

private:
    bool sleepFor(double seconds);
    bool readPractice(const QString& mainDb);
    void statusCheck();
    void importRecords();
    std::optional<QByteArray> post(const QString& job, const QString& url, const QByteArray& body,
                                   const QString& caFile);

    os::TerminationSignals* signals_ = nullptr;
    Practice practice_;
    bool practiceRead_ = false;
    QString statusHost_, statusUser_, statusPassword_, statusCaFile_;
    int lockTimeout_ = kMaxLockWaitSeconds;
    // Set by an answer that names no doctor: no import until the service is started again.
    bool importRefused_ = false;
    // Why the main database could not be opened at the last try; empty once it was.
    QString unopened_;
};

bool Service::sleepFor(double seconds)
{
    if (stopRequested()) return false;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(signals_, &os::TerminationSignals::terminationRequested, &loop, &QEventLoop::quit);
    timer.start(int(std::min(seconds * 1000.0, 86400000.0)));
    loop.exec();
    return !stopRequested();
}

bool Service::readPractice(const QString& mainDb)
{
    Practice p;
    p.mainDb = mainDb;
    const DocumentsDb documents = documentsDatabaseFor(mainDb);
    p.documentsDb = documents.path;
    p.documentsWhy = documents.why;
    QString statement;
    try {
        // Signals wait until the attachment is let go, so that a stop never leaves it half open.
        os::DeferredTermination hold;
        db::Database db;
        try {
            db.connect(mainDb, db::ConnectOptions::fromSettings());
        } catch (const db::DbError& e) {
            // Tried again at every pass, and said once: a journal of the same line every ten seconds tells nothing.
            const QString why = withoutNumbers(e.engineText().simplified());
            if (why != unopened_)
                journal(QStringLiteral("Базата данни „%1“ (първият ред с база данни във файла nastr.txt) не може да "
                                       "бъде отворена: %2. Услугата опитва отново на всяко преминаване, без да го "
                                       "записва повторно.")
                            .arg(QDir::toNativeSeparators(mainDb), why));
            unopened_ = why;
            return false;
        }
        unopened_.clear();
        statement = QStringLiteral("SELECT FIRST 1 PROXY_SERVER, PROXY_PORT, PROXY_USER, PROXY_PASSWORD FROM COMMONDATA");
        p.proxy = readProxy(db::firstRow(db, statement));
        statement = QStringLiteral("SELECT FIRST 1 c.DOCT_CODE FROM DOCTORS d JOIN CODEDOCTORS c ON d.SIMP_ID = "
                                   "c.DOCT_ID ORDER BY d.PROFF_ID");
        const QVariant code = db::scalar(db, statement);
        if (hasValue(code)) {
            p.specialityCode = code.toString().trimmed();
            p.specialist = !p.specialityCode.startsWith(QLatin1String("00"));
        }
        db.disconnect();
    } catch (const db::DbError& e) {
        journalDbError(QStringLiteral("settings"), e, statement);
        return false;
    }
    practice_ = p;
    journal(QStringLiteral("settings read: main database %1; documents database %2; proxy %3; speciality %4")
                .arg(p.mainDb, p.documentsDb.isEmpty() ? QStringLiteral("none (%1: imports do nothing)").arg(p.documentsWhy) : p.documentsDb,
                     !p.proxy.used() ? QStringLiteral("none")
                                     : QStringLiteral("%1:%2 %3").arg(p.proxy.host).arg(p.proxy.port).arg(
                                           !p.proxy.user.isEmpty() && !p.proxy.password.isEmpty()
                                               ? QStringLiteral("with credentials")
                                               : QStringLiteral("without credentials")),
                     p.specialityCode.isEmpty() ? QStringLiteral("none") : p.specialityCode)
            + (p.specialist ? QStringLiteral(" (specialist: the service idles)")
                            : QStringLiteral(" (general practitioner)")));
    return true;
}

std::optional<QByteArray> Service::post(const QString& job, const QString& url, const QByteArray& body,
                                        const QString& caFile)
{
    net::HttpFetchOptions o;
    if (practice_.proxy.used()) {
        o.proxy.host = practice_.proxy.host;
        o.proxy.port = practice_.proxy.port;
        // Credentials only as a pair: a user without a password is no log-in.
        if (!practice_.proxy.user.isEmpty() && !practice_.proxy.password.isEmpty()) {
            o.proxy.user = practice_.proxy.user;
            o.proxy.password = practice_.proxy.password;
        }
    }
    o.connectTimeoutSeconds = kPostTimeoutSeconds;
    o.timeoutSeconds = kPostTimeoutSeconds;
    o.headers = {{QByteArrayLiteral("Referer"), url.toUtf8()}};
    o.extraCaFile = caFile;
    o.httpsOnly = true;  // both services it speaks to get patients' data
    o.cancelled = [] { return stopRequested(); };
    const net::HttpFetchResult r = net::httpPost(url, body, QByteArrayLiteral("text/xml"), o);
    if (r.outcome == net::HttpFetchResult::Outcome::Ok) return r.body;
    if (r.outcome == net::HttpFetchResult::Outcome::Cancelled) journal(job + QStringLiteral(": transfer cancelled by the stop"));
    else if (r.outcome == net::HttpFetchResult::Outcome::HttpError)
        journal(job + QStringLiteral(": the service answered HTTP %1").arg(r.status));
    else journal(job + QStringLiteral(": no connection: %1").arg(withoutNumbers(r.error)));
    return std::nullopt;
}

void Service::statusCheck()
{
    const QString job = QStringLiteral("status check");
    if (!os::NetworkProbe::isOnline()) {
        journal(job + QStringLiteral(": off line, skipped"));
        return;
    }
    const QString url = online::statusServiceUrl(statusHost_);
    if (url.isEmpty()) {
        journal(job + QStringLiteral(": ") + kStatusHostKey + QStringLiteral(" is not set, skipped"));
        return;
    }
    const QDate today = QDate::currentDate();
    std::optional<DueBatch> due;
    {
        os::DeferredTermination hold;
        db::Database db;
        StatusPass pass(db, lockTimeout_);
        try {
            db.connect(practice_.mainDb, db::ConnectOptions::fromSettings());
            due = pass.selectDue(today);
            db.disconnect();
        } catch (const db::DbError& e) {
            journalDbError(job, e, pass.lastStatement());
            return;
        }
    }
    if (!due) {
        journal(job + QStringLiteral(": the first doctor has no registration number, nothing sent"));
        return;
    }
    if (due->patients.isEmpty()) {
        journal(job + QStringLiteral(": no patient due"));
        return;
    }

    online::BatchStatusRequest request;
    request.rczNumber = due->rczNumber;
    request.userName = statusUser_;
    request.password = statusPassword_;
    request.requestTime = QDateTime::currentDateTime();
    request.patients = due->patients;
    const QByteArray body = request.body();
    journal(job + QStringLiteral(": %1 patients sent").arg(request.patients.size()));

    std::optional<QByteArray> answer = post(job, url, body, statusCaFile_);
    if (!answer && !stopRequested()) answer = post(job, url, body, statusCaFile_);
    if (!answer) {
        if (!stopRequested()) journal(job + QStringLiteral(": both posts failed, nothing written"));
        return;
    }
    const online::BatchAnswer read = online::readBatchAnswer(*answer, int(request.patients.size()) + 1);
    if (!read.error.isEmpty()) {
        journal(job + QStringLiteral(": the answer is not well-formed XML (%1), nothing written").arg(read.error));
        return;
    }
    journal(job + QStringLiteral(": answered for %1 personal numbers").arg(read.outcomes.size()));

    os::DeferredTermination hold;
    db::Database db;
    StatusPass pass(db, lockTimeout_);
    try {
        db.connect(practice_.mainDb, db::ConnectOptions::fromSettings());
        const WriteCounts c = pass.write(read.outcomes, request.patients, today);
        db.disconnect();
        journal(job + QStringLiteral(": written %1 rows (insured %2, not insured %3, no status %4)")
                          .arg(c.rows)
                          .arg(c.insured)
                          .arg(c.notInsured)
                          .arg(c.unknown));
    } catch (const db::DbError& e) {
        if (e.isLockConflict())
            journal(job + QStringLiteral(": a patient row is held by a workstation, nothing written; retried at the "
                                         "next check"));
        else journalDbError(job, e, pass.lastStatement());
    }
}

void Service::importRecords()
{
    const QString job = QStringLiteral("import");
    if (practice_.documentsDb.isEmpty()) return;  // said once, when the settings were read
    const QString url = online::makerServiceUrl(QStringLiteral("RGetAmbL.xml"));
    if (url.isEmpty()) {
        journal(job + QStringLiteral(": ") + QString::fromLatin1(online::kMakerServiceHostKey) +
                QStringLiteral(" is not set, skipped"));
        return;
    }
    // The question names the doctor and the answer carries patients: never over plain HTTP.
    if (!online::isSecureServiceUrl(url)) {
        journal(job + QStringLiteral(": ") + QString::fromLatin1(online::kMakerServiceHostKey) +
                QStringLiteral(" is not an https address, nothing posted"));
        return;
    }
    const QString caFile = Settings::text(QString::fromLatin1(online::kMakerCaFileKey)).trimmed();
    QString uin;
    {
        os::DeferredTermination hold;
        db::Database main, documents;
        SimpImport import(main, documents, lockTimeout_, [](const QString&) {});
        try {
            main.connect(practice_.mainDb, db::ConnectOptions::fromSettings());
            uin = import.practiceDoctorUin();
            main.disconnect();
        } catch (const db::DbError& e) {
            journalDbError(job, e, QStringLiteral("SELECT FIRST 1 UNIC_DOC_ID FROM DOCTORS"));
            return;
        }
    }
    if (uin.isEmpty()) {
        journal(job + QStringLiteral(": the first doctor has no UIN, nothing asked"));
        return;
    }
    const QByteArray body = (QStringLiteral("<DOCTOR><FORDOC>") + uin.toHtmlEscaped() + QStringLiteral("</FORDOC><CODESPEC>") +
                             practice_.specialityCode.toHtmlEscaped() + QStringLiteral("</CODESPEC></DOCTOR>"))
                                .toUtf8();
    std::optional<QByteArray> answer = post(job, url, body, caFile);
    if (!answer && !stopRequested()) answer = post(job, url, body, caFile);
    if (!answer) {
        if (!stopRequested()) journal(job + QStringLiteral(": both posts failed, tried again twelve passes later"));
        return;
    }
    const AmbStatAnswer read = readAmbStat(*answer);
    if (!read.error.isEmpty()) {
        journal(job + QStringLiteral(": the answer is not well-formed XML (%1), nothing written").arg(read.error));
        return;
    }
    if (read.docUin.isEmpty()) {
        importRefused_ = true;
        journal(job + QStringLiteral(": the answer names no doctor: no further import until the service is started again"));
        return;
    }
    os::DeferredTermination hold;
    db::Database main, documents;
    SimpImport import(main, documents, lockTimeout_, [&job](const QString& line) { journal(job + QStringLiteral(": ") + line); });
    try {
        main.connect(practice_.mainDb, db::ConnectOptions::fromSettings());
        documents.connect(practice_.documentsDb, db::ConnectOptions::fromSettings());
        const ImportCounts c = import.write(read);
        documents.disconnect();
        main.disconnect();
        journal(job + QStringLiteral(": %1 visits received: %2 rows added, %3 refreshed, %4 skipped")
                          .arg(read.visits.size())
                          .arg(c.inserted)
                          .arg(c.updated)
                          .arg(c.skipped));
    } catch (const db::DbError& e) {
        journalDbError(job, e, QString());
    }
}

int Service::run()
{
    os::TerminationSignals termination;
    signals_ = &termination;
    journal(QStringLiteral("started, version %1").arg(QStringLiteral(QUORVEL_VERSION)));
    // The service's mark, held while it runs: the main program swaps the database only while no service process
    // holds it, with or without a service manager to ask. A program that asks whether it is held may hold it for an
    // instant: a start then tries again a few times.
    os::SingleInstance mark(QString::fromLatin1(os::QuorvelServiceName));
    for (int attempt = 0; !mark.acquire() && mark.failure() == os::SingleInstance::Failure::HeldByAnotherCopy && attempt < 20;
         ++attempt)
        QThread::msleep(50);
    // Held, the service runs once on this computer: what an earlier run of it left on a database server (a network
    // that fell silent) is its own to remove.
    if (mark.held()) db::claimEarlierRuns();
    if (!mark.held()) {
        const std::optional<qint64> other = os::SingleInstance::holder(QString::fromLatin1(os::QuorvelServiceName));
        journal(other ? QStringLiteral("another process (%1) holds the service's mark %2: this one runs without it")
                            .arg(*other)
                            .arg(mark.lockPath())
                      : QStringLiteral("the service's mark %1 cannot be made: this one runs without it").arg(mark.lockPath()));
    }

    const double startWait = secondsSetting(kStartWaitKey, kDefaultStartWait);
    const double passSeconds = secondsSetting(kPassKey, kDefaultPass);
    const QVariant online = Settings::value(kOnlineKey);
    if (online.isValid()) os::NetworkProbe::setOverride(online.toBool());
    lockTimeout_ = std::clamp(Settings::number(QString::fromLatin1(Settings::DbLockTimeout), kMaxLockWaitSeconds), 0,
                              kMaxLockWaitSeconds);
    statusHost_ = Settings::text(kStatusHostKey).trimmed();
    statusUser_ = Settings::text(kStatusUserKey);
    statusPassword_ = Settings::text(kStatusPasswordKey);
    statusCaFile_ = Settings::text(kStatusCaFileKey);

    if (!sleepFor(startWait)) {
        journal(QStringLiteral("stopped during the start wait"));
        return 0;
    }

    const QString nastrPath = Folders::join(Folders::programDir(), QStringLiteral("nastr.txt"));
    const std::optional<QStringList> nastr = controlFileLines(nastrPath);
    if (!nastr) {
        journal(QStringLiteral("%1 is missing: nothing to do, the service ends").arg(nastrPath));
        return 0;
    }
    // The main database is the file's first database line, as the main program reads it: blank lines name none.
    QString mainDb;
    for (const QString& line : *nastr)
        if (mainDb = line.trimmed(); !mainDb.isEmpty()) break;
    if (mainDb.isEmpty()) {
        journal(QStringLiteral("%1 names no database: the service ends").arg(nastrPath));
        return 0;
    }
    if (!db::isServerPath(mainDb) && QDir::isRelativePath(mainDb)) mainDb = Folders::join(Folders::programDir(), mainDb);

    practiceRead_ = readPractice(mainDb);
    int statusCounter = 0, importCounter = 0;
    while (!stopRequested()) {
        if (!practiceRead_) practiceRead_ = readPractice(mainDb);  // the database was not reachable at the start
        if (practiceRead_ && !practice_.specialist) {
            if (++statusCounter >= kStatusEveryPasses) {
                statusCounter = 0;
                statusCheck();
            }
            if (++importCounter >= kImportEveryPasses) {
                importCounter = 0;
                if (!importRefused_) importRecords();
            }
        }
        if (!sleepFor(passSeconds)) break;
    }
    journal(QStringLiteral("stopped"));
    return 0;
}

}  // namespace

DocumentsDb documentsDatabaseFor(const QString& mainDb)
{
    // A local file named in AnkNast.txt beside a server's main database would be one the other workstations never
    // see: the imports would land where nobody reads them.
    if (!db::isServerPath(mainDb)) {
        const QDir folder = QFileInfo(mainDb).absoluteDir();
        const QStringList files = folder.entryList(QDir::Files);
        for (const QString& f : files)
            if (f.compare(QLatin1String("DOCUMENTS.GDB"), Qt::CaseInsensitive) == 0) return {folder.filePath(f), {}};
        return {{}, QStringLiteral("no DOCUMENTS.GDB beside the main database")};
    }
    const std::optional<QStringList> ankNast =
        controlFileLines(Folders::join(Folders::programDir(), QStringLiteral("AnkNast.txt")));
    if (!ankNast) return {{}, QStringLiteral("the main database is on a server and AnkNast.txt is missing")};
    const QString path = ankNast->value(0).trimmed();
    if (path.isEmpty()) return {{}, QStringLiteral("AnkNast.txt names no database on its first line")};
    if (!db::isServerPath(path))
        return {{}, QStringLiteral("the main database is on a server but AnkNast.txt names a file of this computer")};
    return {path, {}};
}

int runService()
{
    Service service;
    return service.run();
}

}  // namespace quorvel::service
