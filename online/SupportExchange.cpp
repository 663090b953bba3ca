/*
 * Carries out the exchange of databases and files with the support team over FTP, and puts a
 * corrected database in place of the live one. Sending makes copies in a work folder, uploads them
 * and removes them again. Fetching downloads a database with its signed description, checks the
 * signature, then the description, then the database itself, and leaves one checked file behind;
 * replaceLiveDatabase takes a candidate file, archives the live database and swaps the files. The
 * steps report through a shared Outcome type, so that a refused login, a cancelled transfer or a
 * damaged copy can be told apart, and the first failure ends the work.
 */
#include "online/SupportExchange.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>

#include "online/UpdateSignature.h"
#include "platform/db/DbError.h"
#include "platform/db/FirebirdTool.h"
#include "platform/db/Query.h"
#include "platform/db/ServerPath.h"
#include "platform/os/ProcessList.h"
#include "shell/Backup.h"
#include "platform/core/OwnerOnly.h"

namespace quorvel::support {

namespace {

Outcome make(Outcome::Kind kind, const QString& detail = {}) { return {kind, detail}; }

// Translates a transfer result into an Outcome and keeps the error text, except for success and
// cancelling, which need none. Results without a case of their own count as TransferFailed.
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

// failed is the kind to give when the backup goes wrong: CopyFailed when sending, ReplaceFailed
// when swapping. Cancelling is tested first so that it is not reported as such a failure.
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
    // The callback gets its own copies of the report function and the numbers, so it does not
    // depend on the caller's variables. With no report function it stays unset.
    if (progress.report)
        p.report = [report = progress.report, step, steps, what](qint64 done, qint64 total) {
            // Step 1 of 4 with 50 of 200 bytes done gives 25 here, and (100 + 25) / 4 = 31 for the
            // whole. An unknown total counts as 0, which also avoids a division by zero.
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
    // The UIN becomes part of file names and a folder name of its own on the server, so nothing
    // but the digits 0 to 9 may pass: no separators, dots or digits of other scripts.
    if (uin.isEmpty() || uin.size() > 20) return false;
    for (QChar c : uin)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

QString mainCopyName(const QString& uin) { return uin + QStringLiteral("Med.gdb"); }
QString documentsCopyName(const QString& uin) { return uin + QStringLiteral("Doc.gdb"); }
QStringList correctedDbFolders(const QString& uin) { return {QStringLiteral("work"), uin, QStringLiteral("OutSanvoroDB")}; }
QString contactFileName(int n) { return QString::number(n) + QStringLiteral("ftpdoctor.txt"); }

// The reader finds a field by its line, so the five contact fields come first in a fixed order and
// an empty one still takes up its line. The file names follow, one to a line.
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

// Works in two rounds: every copy is made before the first upload starts, so a failed copy means
// that nothing is sent. A failed upload ends the work, but a database sent before it stays on the
// server.
Outcome sendDatabases(const DbSendInput& input, const Progress& progress)
{
    if (!isValidUin(input.uin)) return make(Outcome::Kind::CopyFailed, QStringLiteral("Invalid UIN"));
    QDir().mkpath(input.workDir);
    struct Copy {
        QString source, file;
    };
    QList<Copy> copies{{input.mainDbPath, QDir(input.workDir).filePath(mainCopyName(input.uin))}};
    // The documents database is optional; a blank path leaves just the main one to send.
    if (!input.documentsDbPath.trimmed().isEmpty())
        copies.append({input.documentsDbPath, QDir(input.workDir).filePath(documentsCopyName(input.uin))});
    // The copies hold the practice's records: they go whatever happens below.
    struct Cleanup {
        // A reference is enough, because cleanup is declared after copies and so is destroyed
        // before it. Removing a copy that was never made does no harm.
        const QList<Copy>& copies;
        ~Cleanup()
        {
            for (const Copy& c : copies) QFile::remove(c.file);
        }
    } cleanup{copies};

    // Each database counts twice, once for copying and once for uploading. With two databases
    // there are 4 steps: the copies begin at 0 and 25 percent, the uploads at 50 and 75.
    const int steps = static_cast<int>(copies.size()) * 2;
    int step = 0;
    for (const Copy& c : copies) {
        say(progress, step * 100 / steps, QFileInfo(c.file).fileName());
        // Only the wish to cancel is passed on; while a copy is being made the percentage stands
        // still.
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

// The contact file is uploaded first and the chosen files after it, in the order given. Only the
// contact file was made here, so it is the only one removed afterwards.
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
        // Access is narrowed before the doctor's details are written, not after. The block around
        // f then closes the file, so its whole content is on disk when the upload reads it.
        restrictToOwner(f);
        if (f.write(contactFileText(input.contact, input.files)) < 0)
            return make(Outcome::Kind::CopyFailed, QStringLiteral("Cannot write the contact file"));
    }
    QStringList all{contactPath};
    all += input.files;
    const net::FtpClient ftp(input.ftp);
    const int steps = static_cast<int>(all.size());
    for (int i = 0; i < steps; ++i) {
        // The server gets the bare file name, without the folder it lies in on this computer.
        const QString name = QFileInfo(all.at(i)).fileName();
        const Outcome sent = fromFtp(ftp.upload(all.at(i), name, stepProgress(progress, i, steps, name)));
        if (!sent.ok()) return sent;
    }
    say(progress, 100, {});
    return make(Outcome::Kind::Ok);
}

// True only when all four tables are there. A file that cannot be opened as a database answers no,
// just as one without the tables does, and fetchCorrectedDatabase uses that to decide whether to
// try a restore.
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
    // Picks out the number in lines such as "Number of record level errors : 2", where it captures
    // 2. Lines that count warnings do not match, and a count of 0 does not mark the file as
    // damaged.
    static const QRegularExpression errorCount(QStringLiteral("Number of .* errors\\s*:\\s*(\\d+)"));
    db::FirebirdTool gfix(QStringLiteral("gfix"),
                          {QStringLiteral("-v"), QStringLiteral("-full"), QStringLiteral("-n"), path}, account);
    gfix.onLine = [&](const QString& line) {
        if (line.trimmed().isEmpty()) return;
        said << line.trimmed();
        const QRegularExpressionMatch m = errorCount.match(line);
        if (m.hasMatch() && m.captured(1).toInt() > 0) damaged = true;
    };
    // Half an hour, in milliseconds: 30 * 60 * 1000 = 1800000.
    gfix.timeoutMs = 30 * 60 * 1000;
    const db::ToolResult r = gfix.run();
    // Both are needed: the tool can finish normally and still have reported errors. The reason
    // handed back is what it printed or, if it printed nothing, the error from running it.
    if (r.ok() && !damaged) return true;
    if (why) *why = said.isEmpty() ? r.error : said.join(QLatin1Char('\n'));
    return false;
}

// Looks for a doctor with this UIN in the database itself. When a practice number is known it must
// stand in the same row, so two different rows cannot satisfy the check between them; a blank
// number is left out of the query. An error counts as no.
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

// Reads lines of the form key=value and is strict, because the result decides which database is
// accepted: a malformed line, a repeated key or a missing value refuses the whole text, with the
// reason in why. Keys other than the four required ones are let through and ignored.
std::optional<CorrectedCopyManifest> readCorrectedCopyManifest(const QByteArray& text, QString* why)
{
    auto fail = [why](const QString& reason) {
        if (why) *why = reason;
        return std::nullopt;
    };
    QMap<QString, QString> values;
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        const QString l = QString::fromUtf8(line).trimmed();
        if (l.isEmpty()) continue;
        const qsizetype eq = l.indexOf(QLatin1Char('='));
        // Catches both a line without "=" (-1) and one with nothing before it (0). The split is at
        // the first "=", so a value may contain more of them.
        if (eq <= 0) return fail(QStringLiteral("ред без „=“: %1").arg(l.left(40)));
        const QString key = l.left(eq).trimmed();
        // Refused rather than overwritten, so there is no doubt which of the two values counts.
        if (values.contains(key)) return fail(QStringLiteral("„%1“ е даден два пъти").arg(key));
        values.insert(key, l.mid(eq + 1).trimmed());
    }
    for (const char* key : {"practice", "uin", "made", "sha256"})
        if (values.value(QString::fromLatin1(key)).isEmpty()) return fail(QStringLiteral("липсва „%1“").arg(QLatin1String(key)));
    CorrectedCopyManifest m;
    m.practice = values.value(QStringLiteral("practice"));
    m.uin = values.value(QStringLiteral("uin"));
    // A date without its offset would be read in whatever zone this computer is set to.
    static const QRegularExpression withOffset(QStringLiteral("(Z|[+-]\\d\\d:?\\d\\d)$"));
    const QString made = values.value(QStringLiteral("made"));
    m.made = QDateTime::fromString(made, Qt::ISODate);
    // "2025-03-15T10:20:00" parses but is refused for lack of an offset; with "Z" or "+02:00" at
    // the end it passes.
    if (!m.made.isValid() || !withOffset.match(made).hasMatch())
        return fail(QStringLiteral("датата „%1“ не е във вида 2025-03-15T10:20:00+02:00").arg(made.left(40)));
    // Lower case is what sha256Of produces, so a checksum written in capitals still compares
    // equal.
    m.sha256 = values.value(QStringLiteral("sha256")).toLatin1().toLower();
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    if (!hex.match(QString::fromLatin1(m.sha256)).hasMatch()) return fail(QStringLiteral("„sha256“ не е контролна сума"));
    return m;
}

// Gives an invalid date when the database cannot tell; callers must test for that.
QDateTime databaseCreated(db::Database& d)
{
    try {
        return db::scalar(d, QStringLiteral("SELECT MON$CREATION_DATE FROM MON$DATABASE")).toDateTime();
    } catch (...) {
        return {};
    }
}

namespace {

QByteArray sha256Of(const QString& path)
{
    QFile f(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // A file that cannot be read gives an empty result, which never equals the 64 digits of a
    // description and so ends as a mismatch. The hash reads from the open file, so a large
    // database is not loaded into memory whole.
    if (!f.open(QIODevice::ReadOnly) || !hash.addData(&f)) return {};
    return hash.result().toHex();
}

QString shown(const QDateTime& t) { return t.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")); }

// Whether the signed description vouches for the fetched file, for this practice and doctor, and for a copy newer
// than what the practice has.
Outcome judgeManifest(const CorrectedCopyManifest& m, const QString& fetched, const FetchInput& input)
{
    // Comes first because the rest of the description says something about this file only if the
    // bytes are the ones it names.
    if (sha256Of(fetched) != m.sha256)
        return make(Outcome::Kind::Mismatch, QStringLiteral("контролната сума на файла не е тази от описанието"));
    // What the signed description names against what this workstation is, so the doctor sees which one is wrong.
    QStringList other;
    if (m.uin != input.uin.trimmed())
        other << QStringLiteral("за лекар с УИН %1, а вашият УИН е %2").arg(m.uin, input.uin.trimmed());
    // Without a practice number on this side the comparison is skipped and the UIN decides alone.
    // Both differences are gathered, so one message can name them together.
    if (!input.practiceNumber.trimmed().isEmpty() && m.practice != input.practiceNumber.trimmed())
        other << QStringLiteral("за практика с регистрационен номер %1, а вашата е с номер %2")
                     .arg(m.practice, input.practiceNumber.trimmed());
    if (!other.isEmpty())
        return make(Outcome::Kind::OtherPractice,
                    QStringLiteral("описанието, подписано от производителя, е ") + other.join(QStringLiteral(" и ")));
    // Shown to the second, a copy of the same second is the one taken last.
    if (input.lastTaken.isValid() && m.made.toSecsSinceEpoch() == input.lastTaken.toSecsSinceEpoch())
        return make(Outcome::Kind::AlreadyTaken, shown(m.made));
    // The same second was dealt with above, so what arrives here is truly earlier. For example, a
    // copy made at 10:20:00 with the last one taken at 10:20:00.400 is AlreadyTaken, not Older.
    if (input.lastTaken.isValid() && m.made <= input.lastTaken)
        return make(Outcome::Kind::Older, QStringLiteral("копието е направено на %1, а последното поставено коригирано "
                                                         "копие е направено на %2")
                                              .arg(shown(m.made), shown(input.lastTaken)));
    // A copy made at the very moment the live database was created is still accepted. An invalid
    // liveCreated sets no limit.
    if (input.liveCreated.isValid() && m.made < input.liveCreated)
        return make(Outcome::Kind::Older, QStringLiteral("копието е направено на %1, а текущата база данни е създадена "
                                                         "на %2")
                                              .arg(shown(m.made), shown(input.liveCreated)));
    return make(Outcome::Kind::Ok);
}

}  // namespace

// The checks run from the outside in: signature, description, then the content of the database.
// The description is not parsed until its signature has been found valid, and the database is not
// opened until its checksum has matched. copy is filled only on success, so a caller must not read
// it after another outcome.
Outcome fetchCorrectedDatabase(const FetchInput& input, CorrectedCopy* copy, const Progress& progress)
{
    if (!isValidUin(input.uin)) return make(Outcome::Kind::TransferFailed, QStringLiteral("Invalid UIN"));
    QDir().mkpath(input.workDir);
    const QString fetched = QDir(input.workDir).filePath(kCorrectedDbName);
    const QString manifest = QDir(input.workDir).filePath(kCorrectedDbManifestName);
    const QString signature = QDir(input.workDir).filePath(kCorrectedDbSignatureName);
    const QString restored = QDir(input.workDir).filePath(QStringLiteral("sanvoro.restored.gdb"));
    // Leftovers of an earlier run must go: gbak -c creates a new database and stops if the target
    // already exists.
    for (const QString& f : {restored, manifest, signature}) QFile::remove(f);
    // Only the file that passed every check stays; the description and the signature never do.
    QString kept;
    struct Cleanup {
        const QStringList files;
        const QString& kept;
        // kept is held by reference and read only when the function ends. Until it is set at the
        // very end, each early return therefore removes all four files.
        ~Cleanup()
        {
            for (const QString& f : files)
                if (f != kept) QFile::remove(f);
        }
    } cleanup{{fetched, manifest, signature, restored}, kept};

    const net::FtpClient ftp(input.ftp);
    const QStringList folders = correctedDbFolders(input.uin);
    const Outcome got =
        fromFtp(ftp.download(folders, kCorrectedDbName, fetched, stepProgress(progress, 0, 2, kCorrectedDbName)));
    if (!got.ok()) return got;

    say(progress, 50, QStringLiteral("Проверка на подписа"));
    using online::SignatureFetch;
    using online::SignatureVerdict;
    // An empty optional means that the user cancelled, which must not be mistaken for a missing
    // file. why keeps the first error text and is not overwritten by a later one.
    auto fetchSmall = [&](const QString& name, const QString& target, QString* why) {
        const net::FtpResult r = ftp.download(folders, name, target);
        if (r.outcome == net::FtpResult::Outcome::Cancelled) return std::optional<SignatureFetch>();
        if (!r.ok() && r.outcome != net::FtpResult::Outcome::NotFound && why->isEmpty()) *why = r.error;
        return std::optional<SignatureFetch>(r.ok()                                              ? SignatureFetch::Fetched
                                             : r.outcome == net::FtpResult::Outcome::NotFound ? SignatureFetch::NotFound
                                                                                               : SignatureFetch::Failed);
    };
    QString why;
    const std::optional<SignatureFetch> described = fetchSmall(kCorrectedDbManifestName, manifest, &why);
    if (!described) return make(Outcome::Kind::Cancelled);
    // Without a description there is nothing a signature could cover, so it is not even asked for.
    // A description that failed to download passes that state on, which keeps a transfer problem
    // apart from an unsigned copy.
    std::optional<SignatureFetch> signedBy = SignatureFetch::NotFound;
    if (*described == SignatureFetch::Fetched) {
        signedBy = fetchSmall(kCorrectedDbSignatureName, signature, &why);
        if (!signedBy) return make(Outcome::Kind::Cancelled);
    } else if (*described == SignatureFetch::Failed) {
        signedBy = SignatureFetch::Failed;
    }
    // Whoever can write the shared support account could leave a database there: only the maker's key vouches, and
    // it vouches for the description, which names the file's bytes, the practice and the copy's date.
    switch (online::judgePublishedSignature(*signedBy, manifest, signature, input.publicKeyFile, &why,
                                            online::SignatureRule::Required)) {
    case SignatureVerdict::Invalid: return make(Outcome::Kind::BadSignature, why);
    case SignatureVerdict::Unchecked: return make(Outcome::Kind::Unchecked, why);
    case SignatureVerdict::Missing:
    case SignatureVerdict::NotPublished: return make(Outcome::Kind::Unsigned, why);
    case SignatureVerdict::Valid: break;
    }
    QFile text(manifest);
    // A description above 64 * 1024 = 65536 bytes is not read at all and is refused in the same
    // way as an unreadable one.
    const std::optional<CorrectedCopyManifest> m =
        text.open(QIODevice::ReadOnly) && text.size() <= 64 * 1024 ? readCorrectedCopyManifest(text.readAll(), &why)
                                                                   : std::nullopt;
    if (!m) return make(Outcome::Kind::Mismatch, QStringLiteral("описанието не може да бъде прочетено: ") + why);
    if (const Outcome judged = judgeManifest(*m, fetched, input); !judged.ok()) return judged;

    say(progress, 60, QStringLiteral("Проверка на базата"));
    QString database = fetched;
    if (!holdsMainTables(fetched, input.account)) {
        // Not a database as it lies: perhaps a backup that gbak restores.
        db::FirebirdTool gbak(QStringLiteral("gbak"), {QStringLiteral("-c"), fetched, restored}, input.account);
        gbak.cancelRequested = progress.cancelled;
        const db::ToolResult r = gbak.run();
        // The downloaded file is dropped whether or not the restore worked, since from here on
        // only the restored database could be used.
        QFile::remove(fetched);
        if (r.outcome == db::ToolResult::Outcome::Cancelled) return make(Outcome::Kind::Cancelled);
        // A backup of some other database restores without error too, so the tables are looked for
        // again.
        if (!r.ok() || !holdsMainTables(restored, input.account)) return make(Outcome::Kind::NotADatabase);
        database = restored;
    }
    say(progress, 80, QStringLiteral("Проверка на базата"));
    if (!passesValidation(database, input.account, &why)) return make(Outcome::Kind::Damaged, why);
    // The signed description has already named the practice; this looks for the doctor in the data
    // itself.
    if (!carriesPractice(database, input.account, input.uin, input.practiceNumber))
        return make(Outcome::Kind::OtherPractice);
    // Set only after the last check; from now on the cleanup spares this one file.
    kept = database;
    // The date is handed over with the path because it is what a later fetch needs as lastTaken to
    // recognise the same or an older copy.
    if (copy) *copy = {database, m->made};
    say(progress, 100, {});
    return make(Outcome::Kind::Ok);
}

// Returns one readable line for each foreign connection. A database that cannot be examined adds a
// line as well, so callers that want an empty list treat "unknown" as "in use".
QStringList otherAttachments(const QString& path, const db::ConnectOptions& account)
{
    QStringList found;
    try {
        db::Database d;
        d.connect(path, account);
        {
            // The block ends the transaction and the query before the database is disconnected.
            db::Transaction t(d);
            db::Query q(d, t);
            // The engine's own attachments (the garbage collector, the cache writer) hold nothing of ours.
            q.setSql(QStringLiteral("SELECT MON$REMOTE_PROCESS, MON$REMOTE_PID, MON$USER, MON$REMOTE_ADDRESS, "
                                    "MON$REMOTE_PROTOCOL, MON$REMOTE_HOST, MON$SERVER_PID FROM MON$ATTACHMENTS WHERE "
                                    "MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND COALESCE(MON$SYSTEM_FLAG, 0) = 0"));
            q.open();
            for (const QVariantList& row : q.fetchAll()) {
                // An attachment with no protocol is an embedded one; the flag decides which
                // columns hold the process and whether a computer is named.
                const bool remote = !row.value(4).toString().trimmed().isEmpty();
                // An attachment over the network names its program and process itself; an embedded one is made
                // inside the attaching process on this computer, whose number the engine gives as its own.
                const qint64 pid = remote ? row.value(1).toLongLong() : row.value(6).toLongLong();
                const QString program = remote ? QFileInfo(row.value(0).toString().trimmed()).fileName()
                                               : os::programOfProcess(pid);
                QString line = program.isEmpty() ? QStringLiteral("програма") : program;
                if (pid > 0) line += QStringLiteral(" (процес %1)").arg(pid);
                if (remote) {
                    const QString host = row.value(5).toString().trimmed();
                    const QString address = row.value(3).toString().trimmed();
                    if (!host.isEmpty() && !address.isEmpty())
                        line += QStringLiteral(" от компютъра %1 (%2)").arg(host, address);
                    else if (!host.isEmpty() || !address.isEmpty())
                        line += QStringLiteral(" от компютъра %1").arg(host.isEmpty() ? address : host);
                    else
                        line += QStringLiteral(" от друг компютър");
                } else {
                    line += QStringLiteral(" на този компютър");
                }
                const QString user = row.value(2).toString().trimmed();
                if (!user.isEmpty()) line += QStringLiteral(", потребител %1").arg(user);
                found << line;
            }
        }
        d.disconnect();
    } catch (const std::exception& e) {
        found << QStringLiteral("базата данни не може да бъде проверена: %1").arg(QString::fromLocal8Bit(e.what()));
    }
    return found;
}

// Archives the live database, shuts it, copies the candidate over it and opens it again, in that
// order, so an archive exists before the file is touched. The check for other users is made twice:
// at the start, and through the shutdown, because the backup takes time in which someone may
// connect.
Outcome replaceLiveDatabase(const ReplaceInput& input, QString* backupPath, const Progress& progress)
{
    // The swap works on files of this computer, which a database reached through a server path
    // does not offer.
    if (db::isServerPath(input.liveDbPath))
        return make(Outcome::Kind::ReplaceFailed,
                    QStringLiteral("Базата данни е на сървър: заменете я на сървъра."));
    if (!QFileInfo(input.candidate).isFile()) return make(Outcome::Kind::ReplaceFailed, QStringLiteral("No file"));
    // A program still attached would go on writing into a file that is no longer the database.
    if (const QStringList holders = otherAttachments(input.liveDbPath, input.account); !holders.isEmpty())
        return make(Outcome::Kind::InUse, holders.join(QStringLiteral("; ")));
    QDir().mkpath(input.archiveDir);
    // The time to the second in the name keeps archives of separate runs apart.
    const QString kept = QDir(input.archiveDir)
                             .filePath(backup::baseName(input.liveDbPath) + QStringLiteral("_") +
                                       QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")) +
                                       QStringLiteral(".fbk"));
    say(progress, 0, QStringLiteral("Архивно копие"));
    backup::Progress bp;
    bp.cancelled = progress.cancelled;
    const Outcome saved = fromBackup(backup::backupDatabase(input.liveDbPath, kept, input.account, 0, bp), Outcome::Kind::ReplaceFailed);
    if (!saved.ok()) return saved;
    // Handed over before the swap, so the caller knows where the archive lies even if a later step
    // fails.
    if (backupPath) *backupPath = kept;
    // From here on nothing is cancelled: a half-done swap would be worse than a finished one.
    say(progress, 50, QStringLiteral("Подмяна на базата"));
    // Nobody is thrown out: one who came while the copy was made keeps the database, and the swap is off.
    const backup::Result shut = backup::shutUnusedDatabase(input.liveDbPath, input.account, 5, 120000);
    if (!shut.ok()) {
        // Undoes a shutdown that may have got part of the way. The connections are listed again
        // afterwards, to tell a database in use from another cause.
        backup::bringOnline(input.liveDbPath, input.account, 60000);
        const QStringList holders = otherAttachments(input.liveDbPath, input.account);
        return holders.isEmpty() ? make(Outcome::Kind::ReplaceFailed, shut.error)
                                 : make(Outcome::Kind::InUse, holders.join(QStringLiteral("; ")));
    }
    const backup::Result copied = backup::copyFile(input.candidate, input.liveDbPath);
    // Whichever file now lies there is brought back on line: the old one after a failed copy, else the new one.
    backup::bringOnline(input.liveDbPath, input.account, 60000);
    if (!copied.ok()) return make(Outcome::Kind::ReplaceFailed, copied.error);
    // Reached only after a successful copy; when the copy fails the candidate stays and can be
    // used for another try.
    QFile::remove(input.candidate);
    say(progress, 100, {});
    return make(Outcome::Kind::Ok);
}

Outcome removeCorrectedDatabase(const net::FtpSettings& ftp, const QString& uin)
{
    if (!isValidUin(uin)) return make(Outcome::Kind::TransferFailed, QStringLiteral("Invalid UIN"));
    const net::FtpClient client(ftp);
    // The outcome returned is that of the database alone. If it could not be removed, the
    // description and signature stay with it; if they cannot be removed themselves, that is not
    // reported.
    const Outcome removed = fromFtp(client.remove(correctedDbFolders(uin), kCorrectedDbName));
    // A description left behind would stand beside the next database the support team puts there.
    if (removed.ok())
        for (const QString& name : {kCorrectedDbManifestName, kCorrectedDbSignatureName})
            client.remove(correctedDbFolders(uin), name);
    return removed;
}

}  // namespace quorvel::support
