#include "online/SupportExchange.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "online/UpdateSignature.h"
#include "platform/db/DbError.h"
#include "platform/db/FirebirdTool.h"
#include "platform/db/Query.h"
#include "platform/db/ServerPath.h"
#include "shell/Backup.h"
#include "platform/core/OwnerOnly.h"

namespace quorvel::support {

namespace {

Outcome make(Outcome::Kind kind, const QString& detail = {}) { return {kind, detail}; }

Outcome fromFtp(const net::FtpResult& r)
{
    switch (r.outcome) {
    case net::FtpResult::Outcome::Ok: return make(Outcome::Kind::Ok);
    case net::FtpResult::Outcome::LoginRefused: return make(Outcome::Kind::LoginRefused, r.error);
    case net::FtpResult::Outcome::NotFound: return make(Outcome::Kind::NotFound, r.error);
    case net::FtpResult::Outcome::Cancelled: return make(Outcome::Kind::Cancelled);
    case net::FtpResult::Outcome::NotSecure: return make(Outcome::Kind::NotSecure, r.error);
    default: return make(Outcome::Kind::TransferFailed, r.error);
    }
}

Outcome fromBackup(const backup::Result& r, Outcome::Kind failed)
{
    if (r.outcome == backup::Result::Outcome::Cancelled) return make(Outcome::Kind::Cancelled);
    return r.ok() ? make(Outcome::Kind::Ok) : make(failed, r.error);
}

// Progress of one step out of several: step k of n maps its 0..100 onto its share of the whole.
net::FtpProgress stepProgress(const Progress& progress, int step, int steps, const QString& what)
{
    net::FtpProgress p;
    p.cancelled = progress.cancelled;
    if (progress.report)
        p.report = [report = progress.report, step, steps, what](qint64 done, qint64 total) {
            const int inStep = total > 0 ? static_cast<int>(done * 100 / total) : 0;
            report((step * 100 + inStep) / steps, what);
        };
    return p;
}

void say(const Progress& progress, int percent, const QString& what)
{
    if (progress.report) progress.report(percent, what);
}

}  // namespace

bool isValidUin(const QString& uin)
{
    if (uin.isEmpty() || uin.size() > 20) return false;
    for (QChar c : uin)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

QString mainCopyName(const QString& uin) { return uin + QStringLiteral("Med.gdb"); }
QString documentsCopyName(const QString& uin) { return uin + QStringLiteral("Doc.gdb"); }
QStringList correctedDbFolders(const QString& uin) { return {QStringLiteral("work"), uin, QStringLiteral("OutSanvoroDB")}; }
QString contactFileName(int n) { return QString::number(n) + QStringLiteral("ftpdoctor.txt"); }

QByteArray contactFileText(const Contact& contact, const QStringList& files)
{
    QStringList lines{contact.doctorName, contact.uin, contact.telephone, contact.email, contact.skype};
    lines += files;
    QByteArray out;
    for (QString line : lines) {
        // One field a line: a line break typed into a field must not shift the fields after it.
        line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        out += line.toUtf8() + "\r\n";
    }
    return out;
}

Outcome sendDatabases(const DbSendInput& input, const Progress& progress)
{
    if (!isValidUin(input.uin)) return make(Outcome::Kind::CopyFailed, QStringLiteral("Invalid UIN"));
    QDir().mkpath(input.workDir);
    struct Copy {
        QString source, file;
    };
    QList<Copy> copies{{input.mainDbPath, QDir(input.workDir).filePath(mainCopyName(input.uin))}};
    if (!input.documentsDbPath.trimmed().isEmpty())
        copies.append({input.documentsDbPath, QDir(input.workDir).filePath(documentsCopyName(input.uin))});
    // The copies hold the practice's records: they go whatever happens below.
    struct Cleanup {
        const QList<Copy>& copies;
        ~Cleanup()
        {
            for (const Copy& c : copies) QFile::remove(c.file);
        }
    } cleanup{copies};

    const int steps = static_cast<int>(copies.size()) * 2;
    int step = 0;
    for (const Copy& c : copies) {
        say(progress, step * 100 / steps, QFileInfo(c.file).fileName());
        backup::Progress bp;
        bp.cancelled = progress.cancelled;
        const Outcome made = fromBackup(backup::backupDatabase(c.source, c.file, input.account, 0, bp), Outcome::Kind::CopyFailed);
        if (!made.ok()) return made;
        ++step;
    }
    const net::FtpClient ftp(input.ftp);
    for (const Copy& c : copies) {
        const QString name = QFileInfo(c.file).fileName();
        const Outcome sent = fromFtp(ftp.upload(c.file, name, stepProgress(progress, step++, steps, name)));
        if (!sent.ok()) return sent;
    }
    say(progress, 100, {});
    return make(Outcome::Kind::Ok);
}

Outcome sendFiles(const FileSendInput& input, const Progress& progress)
{
    QDir().mkpath(input.workDir);
    const QString contactPath = QDir(input.workDir).filePath(contactFileName(input.contactNumber));
    struct Cleanup {
        QString path;
        ~Cleanup() { QFile::remove(path); }
    } cleanup{contactPath};
    {
        QFile f(contactPath);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return make(Outcome::Kind::CopyFailed, QStringLiteral("Cannot write the contact file"));
        restrictToOwner(f);
        if (f.write(contactFileText(input.contact, input.files)) < 0)
            return make(Outcome::Kind::CopyFailed, QStringLiteral("Cannot write the contact file"));
    }
    QStringList all{contactPath};
    all += input.files;
    const net::FtpClient ftp(input.ftp);
    const int steps = static_cast<int>(all.size());
    for (int i = 0; i < steps; ++i) {
        const QString name = QFileInfo(all.at(i)).fileName();
        const Outcome sent = fromFtp(ftp.upload(all.at(i), name, stepProgress(progress, i, steps, name)));
        if (!sent.ok()) return sent;
    }
    say(progress, 100, {});
    return make(Outcome::Kind::Ok);
}

bool holdsMainTables(const QString& path, const db::ConnectOptions& account)
{
    try {
        db::Database d;
        d.connect(path, account);
        const int found = db::scalar(d, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME IN "
                                                       "('PATIENT', 'DOCTORS', 'COUNTERS', 'SECPARAM')"))
                              .toInt();
        d.disconnect();
        return found == 4;
    } catch (...) {
        return false;
    }
}

bool passesValidation(const QString& path, const db::ConnectOptions& account, QString* why)
{
    // -n: the engine looks and mends nothing. It tells what it found as counts of errors and of warnings; a warning
    // alone (an orphan page, say) is no damage.
    QStringList said;
    bool damaged = false;
    static const QRegularExpression errorCount(QStringLiteral("Number of .* errors\\s*:\\s*(\\d+)"));
    db::FirebirdTool gfix(QStringLiteral("gfix"),
                          {QStringLiteral("-v"), QStringLiteral("-full"), QStringLiteral("-n"), path}, account);
    gfix.onLine = [&](const QString& line) {
        if (line.trimmed().isEmpty()) return;
        said << line.trimmed();
        const QRegularExpressionMatch m = errorCount.match(line);
        if (m.hasMatch() && m.captured(1).toInt() > 0) damaged = true;
    };
    gfix.timeoutMs = 30 * 60 * 1000;
    const db::ToolResult r = gfix.run();
    if (r.ok() && !damaged) return true;
    if (why) *why = said.isEmpty() ? r.error : said.join(QLatin1Char('\n'));
    return false;
}

bool carriesPractice(const QString& path, const db::ConnectOptions& account, const QString& uin,
                     const QString& practiceNumber)
{
    try {
        db::Database d;
        d.connect(path, account);
        const QString number = practiceNumber.trimmed();
        QString sql = QStringLiteral("SELECT COUNT(*) FROM DOCTORS WHERE TRIM(UNIC_DOC_ID) = CAST(? AS VARCHAR(40))");
        QVariantList params{uin.trimmed()};
        if (!number.isEmpty()) {
            sql += QStringLiteral(" AND TRIM(REG_PROFF_NUM) = CAST(? AS VARCHAR(40))");
            params << number;
        }
        const int found = db::scalar(d, sql, params).toInt();
        d.disconnect();
        return found > 0;
    } catch (...) {
        return false;
    }
}

Outcome fetchCorrectedDatabase(const FetchInput& input, QString* candidate, const Progress& progress)
{
    if (!isValidUin(input.uin)) return make(Outcome::Kind::TransferFailed, QStringLiteral("Invalid UIN"));
    QDir().mkpath(input.workDir);
    const QString fetched = QDir(input.workDir).filePath(kCorrectedDbName);
    const QString signature = QDir(input.workDir).filePath(kCorrectedDbSignatureName);
    const QString restored = QDir(input.workDir).filePath(QStringLiteral("sanvoro.restored.gdb"));
    QFile::remove(restored);
    QFile::remove(signature);
    // Only the file that passed every check stays; the signature never does.
    QString kept;
    struct Cleanup {
        const QStringList files;
        const QString& kept;
        ~Cleanup()
        {
            for (const QString& f : files)
                if (f != kept) QFile::remove(f);
        }
    } cleanup{{fetched, signature, restored}, kept};

    const net::FtpClient ftp(input.ftp);
    const QStringList folders = correctedDbFolders(input.uin);
    const Outcome got =
        fromFtp(ftp.download(folders, kCorrectedDbName, fetched, stepProgress(progress, 0, 2, kCorrectedDbName)));
    if (!got.ok()) return got;

    say(progress, 50, QStringLiteral("Проверка на подписа"));
    const net::FtpResult sig = ftp.download(folders, kCorrectedDbSignatureName, signature);
    if (sig.outcome == net::FtpResult::Outcome::Cancelled) return make(Outcome::Kind::Cancelled);
    using online::SignatureFetch;
    using online::SignatureVerdict;
    const SignatureFetch fetch = sig.ok()                                              ? SignatureFetch::Fetched
                                 : sig.outcome == net::FtpResult::Outcome::NotFound ? SignatureFetch::NotFound
                                                                                     : SignatureFetch::Failed;
    QString why = fetch == SignatureFetch::Failed ? sig.error : QString();
    // Whoever can write the shared support account could leave a database there: only the maker's key vouches.
    switch (online::judgePublishedSignature(fetch, fetched, signature, input.publicKeyFile, &why,
                                            online::SignatureRule::Required)) {
    case SignatureVerdict::Invalid: return make(Outcome::Kind::BadSignature, why);
    case SignatureVerdict::Unchecked: return make(Outcome::Kind::Unchecked, why);
    case SignatureVerdict::Missing:
    case SignatureVerdict::NotPublished: return make(Outcome::Kind::Unsigned, why);
    case SignatureVerdict::Valid: break;
    }

    say(progress, 60, QStringLiteral("Проверка на базата"));
    QString database = fetched;
    if (!holdsMainTables(fetched, input.account)) {
        // Not a database as it lies: perhaps a backup that gbak restores.
        db::FirebirdTool gbak(QStringLiteral("gbak"), {QStringLiteral("-c"), fetched, restored}, input.account);
        gbak.cancelRequested = progress.cancelled;
        const db::ToolResult r = gbak.run();
        QFile::remove(fetched);
        if (r.outcome == db::ToolResult::Outcome::Cancelled) return make(Outcome::Kind::Cancelled);
        if (!r.ok() || !holdsMainTables(restored, input.account)) return make(Outcome::Kind::NotADatabase);
        database = restored;
    }
    say(progress, 80, QStringLiteral("Проверка на базата"));
    if (!passesValidation(database, input.account, &why)) return make(Outcome::Kind::Damaged, why);
    if (!carriesPractice(database, input.account, input.uin, input.practiceNumber))
        return make(Outcome::Kind::OtherPractice);
    kept = database;
    if (candidate) *candidate = database;
    say(progress, 100, {});
    return make(Outcome::Kind::Ok);
}

QStringList otherAttachments(const QString& path, const db::ConnectOptions& account)
{
    QStringList found;
    try {
        db::Database d;
        d.connect(path, account);
        {
            db::Transaction t(d);
            db::Query q(d, t);
            // The engine's own attachments (the garbage collector, the cache writer) hold nothing of ours.
            q.setSql(QStringLiteral("SELECT MON$REMOTE_PROCESS, MON$REMOTE_PID, MON$USER, MON$REMOTE_ADDRESS, "
                                    "MON$REMOTE_PROTOCOL FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> "
                                    "CURRENT_CONNECTION AND COALESCE(MON$SYSTEM_FLAG, 0) = 0"));
            q.open();
            for (const QVariantList& row : q.fetchAll()) {
                const QString program = QFileInfo(row.value(0).toString().trimmed()).fileName();
                const int pid = row.value(1).toInt();
                QString line = program.isEmpty() ? QStringLiteral("програма") : program;
                if (pid > 0) line += QStringLiteral(" (процес %1)").arg(pid);
                const QString user = row.value(2).toString().trimmed();
                if (!user.isEmpty()) line += QStringLiteral(", потребител %1").arg(user);
                const QString address = row.value(3).toString().trimmed();
                if (!row.value(4).toString().trimmed().isEmpty() && !address.isEmpty())
                    line += QStringLiteral(", от %1").arg(address);
                found << line;
            }
        }
        d.disconnect();
    } catch (const std::exception& e) {
        found << QStringLiteral("базата данни не може да бъде проверена: %1").arg(QString::fromLocal8Bit(e.what()));
    }
    return found;
}

Outcome replaceLiveDatabase(const ReplaceInput& input, QString* backupPath, const Progress& progress)
{
    if (db::isServerPath(input.liveDbPath))
        return make(Outcome::Kind::ReplaceFailed,
                    QStringLiteral("Базата данни е на сървър: заменете я на сървъра."));
    if (!QFileInfo(input.candidate).isFile()) return make(Outcome::Kind::ReplaceFailed, QStringLiteral("No file"));
    // A program still attached would go on writing into a file that is no longer the database.
    if (const QStringList holders = otherAttachments(input.liveDbPath, input.account); !holders.isEmpty())
        return make(Outcome::Kind::InUse, holders.join(QStringLiteral("; ")));
    QDir().mkpath(input.archiveDir);
    const QString kept = QDir(input.archiveDir)
                             .filePath(backup::baseName(input.liveDbPath) + QStringLiteral("_") +
                                       QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")) +
                                       QStringLiteral(".fbk"));
    say(progress, 0, QStringLiteral("Архивно копие"));
    backup::Progress bp;
    bp.cancelled = progress.cancelled;
    const Outcome saved = fromBackup(backup::backupDatabase(input.liveDbPath, kept, input.account, 0, bp), Outcome::Kind::ReplaceFailed);
    if (!saved.ok()) return saved;
    if (backupPath) *backupPath = kept;
    // From here on nothing is cancelled: a half-done swap would be worse than a finished one.
    say(progress, 50, QStringLiteral("Подмяна на базата"));
    // Nobody is thrown out: one who came while the copy was made keeps the database, and the swap is off.
    const backup::Result shut = backup::shutUnusedDatabase(input.liveDbPath, input.account, 5, 120000);
    if (!shut.ok()) {
        backup::bringOnline(input.liveDbPath, input.account, 60000);
        const QStringList holders = otherAttachments(input.liveDbPath, input.account);
        return holders.isEmpty() ? make(Outcome::Kind::ReplaceFailed, shut.error)
                                 : make(Outcome::Kind::InUse, holders.join(QStringLiteral("; ")));
    }
    const backup::Result copied = backup::copyFile(input.candidate, input.liveDbPath);
    // Whichever file now lies there is brought back on line: the old one after a failed copy, else the new one.
    backup::bringOnline(input.liveDbPath, input.account, 60000);
    if (!copied.ok()) return make(Outcome::Kind::ReplaceFailed, copied.error);
    QFile::remove(input.candidate);
    say(progress, 100, {});
    return make(Outcome::Kind::Ok);
}

Outcome removeCorrectedDatabase(const net::FtpSettings& ftp, const QString& uin)
{
    if (!isValidUin(uin)) return make(Outcome::Kind::TransferFailed, QStringLiteral("Invalid UIN"));
    const net::FtpClient client(ftp);
    const Outcome removed = fromFtp(client.remove(correctedDbFolders(uin), kCorrectedDbName));
    // A signature left behind would stand beside the next database the support team puts there.
    if (removed.ok()) client.remove(correctedDbFolders(uin), kCorrectedDbSignatureName);
    return removed;
}

}  // namespace quorvel::support
