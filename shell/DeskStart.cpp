#include "shell/DeskStart.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryFile>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <ibase.h>

#include "platform/core/Folders.h"
#include "platform/core/Settings.h"
#include "platform/db/OpenFailure.h"
#include "platform/db/ServerPath.h"
#include "platform/os/Firewall.h"
#include "platform/text/Cp1251.h"
#include "platform/text/Formats.h"
#include "shell/ControlFileReader.h"
#include "shell/DatabaseLines.h"

namespace quorvel::deskstart {

namespace {

const QString kLibrary = QStringLiteral("Ostrevik.dll");
const QString kNewLibrary = QStringLiteral("OstrevikNew.dll");
const QString kOldLibrary = QStringLiteral("Ostrevik2.dll");
const QString kDigestSuffix = QStringLiteral(".sha256");

// The digest the download announced: the first word of the file, 64 hex digits.
QString announcedDigest(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QString first = QString::fromLatin1(f.read(4096)).trimmed().section(QRegularExpression(QStringLiteral("\\s+")), 0, 0);
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{64}$"));
    return hex.match(first).hasMatch() ? first.toLower() : QString();
}

bool removeIfThere(const QString& path) { return !QFileInfo::exists(path) || QFile::remove(path); }

}  // namespace

QString sha256Of(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    if (!h.addData(&f)) return {};
    return QString::fromLatin1(h.result().toHex());
}

LibrarySwap swapVersionLibrary(const QString& folder)
{
    const QString lib = Folders::join(folder, kLibrary);
    const QString fresh = Folders::join(folder, kNewLibrary);
    const QString old = Folders::join(folder, kOldLibrary);
    const QString digestFile = fresh + kDigestSuffix;

    LibrarySwap result = LibrarySwap::NothingToDo;
    if (QFileInfo(fresh).isFile()) {
        const QString expected = announcedDigest(digestFile);
        if (expected.isEmpty() || sha256Of(fresh) != expected) {
            // Downloaded code that cannot be shown to be what was announced is never put in place.
            result = LibrarySwap::Unverified;
        } else if (QFileInfo::exists(lib)) {
            // A stale copy in the way would make the first move fail and leave the swap for the next start.
            removeIfThere(old);
            if (!QFile::rename(lib, old)) {
                result = LibrarySwap::Failed;
            } else if (!QFile::rename(fresh, lib)) {
                // Without the new file in place the old one must come back, or there is no library at all.
                QFile::rename(old, lib);
                result = LibrarySwap::Failed;
            } else {
                result = LibrarySwap::Swapped;
            }
        } else {
            result = QFile::rename(fresh, lib) ? LibrarySwap::Swapped : LibrarySwap::Failed;
        }
        if (result == LibrarySwap::Swapped) QFile::remove(digestFile);
    }
    // The old library may still have been in use when it was moved; whatever is left goes now.
    removeIfThere(old);
    return result;
}

bool addFirewallRules(const QString& programImage)
{
    using os::Firewall;
    struct Port {
        const char* name;
        int port;
    };
    static constexpr Port kPorts[] = {{"FTP1", 21}, {"FTP1", 20}, {"FTP1", 22}, {"FTP2", 1026},
                                      {"FTP3", 1027}, {"SMTP", 25}, {"POP3", 110}};
    for (const Port& p : kPorts) {
        if (!Firewall::OpenFirewallPort(QString::fromLatin1(p.name), p.port, Firewall::Protocol::Tcp,
                                        Firewall::Scope::All, true))
            return false;
    }
    return Firewall::AuthorizeFirewallApp(programImage, QStringLiteral("Quorvel"), Firewall::Scope::All,
                                          Firewall::IpVersion::Any, true);
}

QString powerPath() { return Folders::join(Folders::programDir(), QStringLiteral("Power.txt")); }

QString medLogPath() { return Folders::join(Folders::userDataDir(), QStringLiteral("MedLog.txt")); }

namespace {

// The flush of a marker written with flushLater; joined before the next marker and at the end of the process.
struct PendingFlush {
    std::thread thread;
    void wait()
    {
        if (thread.joinable()) thread.join();
    }
    ~PendingFlush() { wait(); }
};

PendingFlush& pendingFlush()
{
    static PendingFlush p;
    return p;
}

// The file and its folder to the disk (the folder holds the rename that replaced the file).
void flushToDisk(const QByteArray& file, const QByteArray& folder)
{
    for (const QByteArray& path : {file, folder}) {
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        ::fsync(fd);
        ::close(fd);
    }
}

// The usual case at start: the marker of the last end is there and as long as the new one ("EndOK", "BegOk").
// Overwritten in place it is one write within one disk sector, which lands whole or not at all, and the file
// system need not place new blocks at once (as a rename over the marker makes it do). False when the file is
// not such a marker or the write fails; the caller then replaces the file.
bool overwriteSameLength(const QByteArray& path, const QByteArray& bytes)
{
    constexpr qsizetype kSector = 512;
    if (bytes.isEmpty() || bytes.size() > kSector) return false;
    const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st {};
    const bool written = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == bytes.size() &&
                         ::pwrite(fd, bytes.constData(), bytes.size(), 0) == bytes.size();
    return ::close(fd) == 0 && written;
}

}  // namespace

bool writePowerMarker(const QString& marker, bool flushLater)
{
    pendingFlush().wait();
    Folders::ensure(Folders::programDir());
    if (flushLater) {
        const QString target = powerPath();
        const QByteArray bytes = text::toCp1251(marker) + "\r\n";
        if (overwriteSameLength(QFile::encodeName(target), bytes)) {
            pendingFlush().thread = std::thread(flushToDisk, QFile::encodeName(target),
                                                QFile::encodeName(QFileInfo(target).absolutePath()));
            return true;
        }
        // Otherwise written beside the marker and renamed over it, as QSaveFile does, less the flush.
        QTemporaryFile tmp(target + QStringLiteral(".XXXXXX"));
        tmp.setAutoRemove(false);
        if (!tmp.open()) return false;
        const bool written = tmp.write(bytes) == bytes.size() && tmp.flush();
        tmp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                           QFileDevice::ReadOther);
        tmp.close();
        if (!written || std::rename(QFile::encodeName(tmp.fileName()).constData(), QFile::encodeName(target).constData()) != 0) {
            QFile::remove(tmp.fileName());
            return false;
        }
        pendingFlush().thread = std::thread(flushToDisk, QFile::encodeName(target),
                                            QFile::encodeName(QFileInfo(target).absolutePath()));
        return true;
    }
    QSaveFile out(powerPath());
    if (!out.open(QIODevice::WriteOnly)) return false;
    const QByteArray bytes = text::toCp1251(marker) + "\r\n";
    if (out.write(bytes) != bytes.size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

static bool appendToMedLog(const QString& text)
{
    Folders::ensure(QFileInfo(medLogPath()).absolutePath());
    QFile f(medLogPath());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
    const QByteArray bytes = text::toCp1251(text);
    return f.write(bytes) == bytes.size();
}

bool appendMedLog(const QString& prefix, const QDateTime& when)
{
    return appendToMedLog(prefix + text::shortDate(when.date()) + QStringLiteral("  ") + text::longTime(when.time()) +
                          QStringLiteral("\r\n"));
}

bool appendMedLogEnd(const QDateTime& when)
{
    return appendToMedLog(QStringLiteral("End Program: ") + text::shortDate(when.date()) + QLatin1Char(' ') +
                          text::longTime(when.time()) + QStringLiteral("\r\n\r\n"));
}

DatabasePaths readDatabasePaths()
{
    DatabasePaths paths;
    // The databases as every reader of nastr.txt takes them (blank lines name none): the first one, and the second
    // that a doctor may keep.
    if (const auto nastr = nastr::readDatabaseLines()) {
        paths.nastrRead = true;
        const QStringList databases = nastr->paths();
        if (!databases.isEmpty()) paths.dbPath = databases.at(0);
        if (databases.size() > 1) paths.secondDbPath = databases.at(1);
    }
    if (const auto reserv = ControlFileReader::read(QStringLiteral("reserv.txt"), 1); reserv && !reserv->isEmpty())
        paths.reservDbPath = reserv->at(0);
    return paths;
}

bool isServerPath(const QString& dbPath)
{
    // A host of two characters or more: "C:\Data\MAIN.GDB" is a Windows drive, not a server called C.
    static const QRegularExpression server(
        QStringLiteral("^(?:[A-Za-z][A-Za-z0-9]*://|[A-Za-z0-9._\\-\\[\\]]{2,}(?:/[A-Za-z0-9._-]+)?:)"));
    return server.match(dbPath.trimmed()).hasMatch();
}

namespace {

// A path as the user can read it in a message: a damaged control file gives any bytes at all.
QString shownPath(const QString& path)
{
    constexpr int kLongest = 160;
    QString out;
    for (const QChar c : path) out += c.isPrint() ? c : QChar(u'?');
    if (out.size() > kLongest) out = out.left(kLongest) + QStringLiteral("...");
    return QStringLiteral("\"%1\"").arg(QDir::toNativeSeparators(out));
}

// Where the path comes from: "ред N на файла <nastr.txt>", when it is one of that file's lines.
QString sourceOf(const QString& dbPath)
{
    const QString file = QDir::toNativeSeparators(ControlFileReader::path(QStringLiteral("nastr.txt")));
    if (const auto lines = ControlFileReader::read(QStringLiteral("nastr.txt"))) {
        const qsizetype at = lines->indexOf(dbPath);
        if (at >= 0) return QStringLiteral("ред %1 на файла %2").arg(at + 1).arg(file);
    }
    return QStringLiteral("файла %1").arg(file);
}

}  // namespace

QString lastingConnectProblem(const QString& dbPath, long gdsCode, const QString& engineText, const QString& user)
{
    static const QString kWhatToDo = QStringLiteral(
        " Запишете в nastr.txt пълния път до файла на базата данни или пуснете отново програмата за настройка на "
        "работното място, и стартирайте програмата отново.");
    const QString source = sourceOf(dbPath);
    if (dbPath.trimmed().isEmpty()) {
        const QString nastr = ControlFileReader::path(QStringLiteral("nastr.txt"));
        if (!QFileInfo::exists(nastr))
            return QStringLiteral("Не е посочена база данни: липсва файлът %1.").arg(QDir::toNativeSeparators(nastr)) +
                   kWhatToDo;
        return QStringLiteral("Не е посочена база данни: %1 е празен.").arg(source) + kWhatToDo;
    }
    if (gdsCode == isc_login) {
        // The server answered: trying the same account again cannot help, and the server is not "down".
        const auto server = db::serverPathOf(dbPath);
        return QStringLiteral("Сървърът на базата данни %1 отказа достъп на потребителя „%2“: потребителското име "
                              "или паролата не са приети. Проверете настройките %3 и %4 във файла %5 (паролата на "
                              "потребителя на сървъра) и стартирайте програмата отново.")
            .arg(server ? server->host : shownPath(dbPath), user, QString::fromLatin1(Settings::DbUser),
                 QString::fromLatin1(Settings::DbPassword), QDir::toNativeSeparators(Settings::filePath()));
    }
    if (isServerPath(dbPath)) return {};

    const QFileInfo file(dbPath.trimmed());
    QString what;
    if (!file.exists()) {
        what = QStringLiteral("Базата данни %1 не съществува.").arg(shownPath(dbPath));
    } else if (file.isDir()) {
        what = QStringLiteral("%1 е папка, а не файл на база данни.").arg(shownPath(dbPath));
    } else if (gdsCode == isc_bad_db_format || gdsCode == isc_wrong_ods || !db::startsLikeADatabase(file.filePath())) {
        what = QStringLiteral("Файлът %1 не е база данни на програмата или е повреден.").arg(shownPath(dbPath));
    } else if (!file.isReadable() || !file.isWritable()) {
        what = QStringLiteral("Файлът на базата данни %1 не може да бъде отворен за четене и запис.").arg(shownPath(dbPath));
    } else {
        // A file that is there and may be opened: a database shut down for a copy, a lock of another program.
        return {};
    }
    QString text = what + QStringLiteral(" Този път е записан на %1.").arg(source) + kWhatToDo;
    // What the engine said helps whoever looks after the computer, once the file is there.
    if (file.exists() && !file.isDir() && !engineText.trimmed().isEmpty())
        text += QStringLiteral("\n\n") + engineText.trimmed();
    return text;
}

}  // namespace quorvel::deskstart
