#include "online/ProgramInstall.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/office/OfficeLibraries.h"

#include "online/UpdateSignature.h"
#include "platform/core/Folders.h"
#include "platform/os/ProgramSwap.h"
#include "platform/os/ServiceInstaller.h"
#include "platform/os/ServiceManager.h"
#include "shell/CommonVarHelpers.h"

namespace quorvel::online {

namespace {

constexpr qint64 kMostUnpacked = 2LL * 1024 * 1024 * 1024;  // a package larger than this when unpacked is refused

struct Zip {
    // Without minizip the handle stays null; readEntries tells why.
    explicit Zip(const QString& path)
        : handle(office::minizipOrNull() ? office::minizip().unzOpen64(QFile::encodeName(path).constData()) : nullptr) {}
    ~Zip()
    {
        if (handle) office::minizip().unzClose(handle);
    }
    unzFile handle;
};

struct Entry {
    QString name;
    bool folder = false;
    unsigned mode = 0;  // unix permission bits, 0 when the package does not say
    qint64 size = 0;
};

bool plainRelative(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QLatin1Char(':')))
        return false;
    for (QChar c : name)
        if (c.unicode() < 0x20) return false;  // no file of ours is named so, and the update's journal is by lines
    QString body = name;
    if (body.endsWith(QLatin1Char('/'))) body.chop(1);
    if (body.isEmpty()) return false;
    for (const QString& part : body.split(QLatin1Char('/')))
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) return false;
    return true;
}

bool readEntries(Zip& zip, std::vector<Entry>* entries, QString* error)
{
    if (!office::minizipOrNull(error)) return false;  // opened on first use
    if (!zip.handle) {
        *error = QStringLiteral("Пакетът с програмата не може да бъде отворен.");
        return false;
    }
    qint64 total = 0;
    for (int rc = office::minizip().unzGoToFirstFile(zip.handle); rc == UNZ_OK; rc = office::minizip().unzGoToNextFile(zip.handle)) {
        unz_file_info64 info{};
        char raw[1024];
        if (office::minizip().unzGetCurrentFileInfo64(zip.handle, &info, raw, sizeof raw, nullptr, 0, nullptr, 0) != UNZ_OK ||
            info.size_filename >= sizeof raw) {
            *error = QStringLiteral("Пакетът с програмата е повреден.");
            return false;
        }
        Entry e;
        e.name = QString::fromUtf8(raw, int(info.size_filename));
        const unsigned hostSystem = unsigned(info.version >> 8);
        const unsigned unixMode = hostSystem == 3 ? unsigned(info.external_fa >> 16) : 0u;  // 3: made on unix
        const unsigned type = unixMode & S_IFMT;
        if (!plainRelative(e.name) || (type != 0 && type != S_IFREG && type != S_IFDIR)) {
            *error = QStringLiteral("Пакетът с програмата съдържа недопустимо име: %1").arg(e.name);
            return false;
        }
        e.folder = e.name.endsWith(QLatin1Char('/')) || type == S_IFDIR;
        e.mode = unixMode & 0755;  // never set-id bits or write for others
        e.size = qint64(info.uncompressed_size);
        total += e.size;
        if (total > kMostUnpacked) {
            *error = QStringLiteral("Пакетът с програмата е твърде голям.");
            return false;
        }
        entries->push_back(e);
    }
    if (entries->empty()) {
        *error = QStringLiteral("Пакетът с програмата е празен.");
        return false;
    }
    return true;
}

QFile::Permissions permissionsOf(unsigned mode)
{
    QFile::Permissions p;
    if (mode & 0400) p |= QFile::ReadOwner | QFile::ReadUser;
    if (mode & 0200) p |= QFile::WriteOwner | QFile::WriteUser;
    if (mode & 0100) p |= QFile::ExeOwner | QFile::ExeUser;
    if (mode & 0040) p |= QFile::ReadGroup;
    if (mode & 0010) p |= QFile::ExeGroup;
    if (mode & 0004) p |= QFile::ReadOther;
    if (mode & 0001) p |= QFile::ExeOther;
    return p;
}

bool unpackCurrent(Zip& zip, const Entry& e, const QString& target, QString* error)
{
    if (office::minizip().unzOpenCurrentFile(zip.handle) != UNZ_OK) {
        *error = QStringLiteral("%1 не може да бъде разархивиран.").arg(e.name);
        return false;
    }
    QSaveFile out(target);  // a temporary name beside the target, renamed once complete
    bool ok = out.open(QIODevice::WriteOnly);
    QByteArray buf(256 * 1024, Qt::Uninitialized);
    qint64 written = 0;
    while (ok) {
        const int n = office::minizip().unzReadCurrentFile(zip.handle, buf.data(), unsigned(buf.size()));
        if (n < 0) ok = false;
        if (n <= 0) break;
        written += n;
        if (written > e.size || out.write(buf.constData(), n) != n) ok = false;
    }
    if (office::minizip().unzCloseCurrentFile(zip.handle) != UNZ_OK) ok = false;  // a CRC mismatch shows here
    if (ok && written != e.size) ok = false;
    if (!ok) {
        out.cancelWriting();
        *error = QStringLiteral("%1 не може да бъде записан.").arg(e.name);
        return false;
    }
    QFile::Permissions perms = e.mode ? permissionsOf(e.mode) : out.permissions();
    if (QFileInfo(e.name).fileName() == QLatin1String(kProgramFileName))
        perms |= QFile::ExeOwner | QFile::ExeUser | QFile::ReadOwner | QFile::ReadUser;
    out.setPermissions(perms | QFile::WriteOwner | QFile::ReadOwner);
    if (!out.commit()) {
        *error = QStringLiteral("%1 не може да бъде записан: %2").arg(e.name, out.errorString());
        return false;
    }
    return true;
}

void dropPackage(const QString& package)
{
    QFile::remove(package);
    QFile::remove(package + QStringLiteral(".sig"));
}

QString entryPath(const QString& name) { return name.endsWith(QLatin1Char('/')) ? name.chopped(1) : name; }
QString entryPath(const Entry& e) { return entryPath(e.name); }

// The update's own names (its folders, journal and lock) and the running program's second name are the updater's: a
// package may not name them.
bool namesWorkFolder(const QString& entryName)
{
    const QString first = entryName.section(QLatin1Char('/'), 0, 0);
    return os::isUpdateWorkName(first) || entryPath(entryName) == QLatin1String(kMovedProgramFileName);
}


// The version that the package's manifest names (a line "version=<N>"); empty when the package holds no manifest or
// it names none.
QString signedVersion(Zip& zip, const std::vector<Entry>& entries, QString* error)
{
    const auto manifest = std::find_if(entries.begin(), entries.end(),
                                       [](const Entry& e) { return e.name == QLatin1String(kPackageManifestName); });
    if (manifest != entries.end() && manifest->size <= 4096 &&
        office::minizip().unzLocateFile(zip.handle, kPackageManifestName, 1) == UNZ_OK &&
        office::minizip().unzOpenCurrentFile(zip.handle) == UNZ_OK) {
        QByteArray text(int(manifest->size), Qt::Uninitialized);
        const int n = office::minizip().unzReadCurrentFile(zip.handle, text.data(), unsigned(text.size()));
        const bool whole = office::minizip().unzCloseCurrentFile(zip.handle) == UNZ_OK && n == text.size();
        if (whole)
            for (const QByteArray& line : text.split('\n')) {
                const QByteArray l = line.trimmed();
                if (l.startsWith("version=")) return QString::fromLatin1(l.mid(8)).trimmed();
            }
    }
    *error = QStringLiteral("Пакетът с програмата не посочва версията си.");
    return {};
}

// Unpacks every entry but the manifest below folder, which must be empty.
bool unpackAll(const QString& package, const std::vector<Entry>& entries, const QString& folder, QString* error)
{
    Zip zip(package);
    const QDir dir(folder);
    int rc = office::minizip().unzGoToFirstFile(zip.handle);
    for (const Entry& e : entries) {
        if (rc != UNZ_OK) {
            *error = QStringLiteral("Пакетът с програмата е повреден.");
            return false;
        }
        const QString target = dir.filePath(entryPath(e));
        if (e.folder) {
            if (!QDir().mkpath(target)) {
                *error = QStringLiteral("Папката %1 не може да бъде създадена.").arg(e.name);
                return false;
            }
        } else if (e.name != QLatin1String(kPackageManifestName)) {
            QDir().mkpath(QFileInfo(target).absolutePath());
            if (!unpackCurrent(zip, e, target, error)) return false;
        }
        rc = office::minizip().unzGoToNextFile(zip.handle);
    }
    return true;
}

// What the package puts into the program's folder, in its order (the manifest stays in the package).
std::vector<os::SwapEntry> swapEntries(const std::vector<Entry>& entries)
{
    std::vector<os::SwapEntry> out;
    for (const Entry& e : entries)
        if (e.name != QLatin1String(kPackageManifestName)) out.push_back({entryPath(e), e.folder});
    return out;
}

}  // namespace

bool readPackageNames(const QString& package, QStringList* names, QString* error)
{
    Zip zip(package);
    std::vector<Entry> entries;
    QString why;
    const bool ok = readEntries(zip, &entries, &why);
    if (error) *error = why;
    if (names)
        for (const Entry& e : entries) *names << e.name;
    return ok;
}

ProgramInstallResult installProgram(const ProgramInstall& install)
{
    ProgramInstallResult result;
    if (!verifyDetachedSignature(install.package, install.package + QStringLiteral(".sig"), install.publicKeyFile,
                                 &result.error)) {
        dropPackage(install.package);
        return result;
    }
    std::vector<Entry> entries;
    {
        Zip zip(install.package);
        if (!readEntries(zip, &entries, &result.error)) {
            dropPackage(install.package);
            return result;
        }
        for (const Entry& e : entries)
            if (namesWorkFolder(e.name)) {
                result.error = QStringLiteral("Пакетът с програмата съдържа недопустимо име: %1").arg(e.name);
                dropPackage(install.package);
                return result;
            }
        // The version is read from inside what the signature covers: a package renamed to a later version is
        // still the version it was signed as.
        const QString version = signedVersion(zip, entries, &result.error);
        if (version.isEmpty() || version != install.version.trimmed()) {
            if (!version.isEmpty())
                result.error = QStringLiteral("Пакетът е на версия %1, а обявената версия е %2.")
                                   .arg(version, install.version.trimmed());
            dropPackage(install.package);
            return result;
        }
    }

    // One update at a time in the folder, whichever program of the system would finish or undo another.
    const os::UpdateLock lock(install.programDir, 10000);
    if (!lock.held()) {
        result.error = QStringLiteral("Друга програма на системата актуализира в момента папката на програмата. "
                                      "Опитайте отново след малко.");
        return result;
    }
    // An update that a power cut or a killed program left unfinished is ended first: its kept copies are the only
    // ones of the files it replaced.
    const os::UpdateRecovery earlier = os::recoverProgramUpdate(install.programDir, true);
    if (earlier.outcome == os::UpdateRecovery::Outcome::Incomplete ||
        earlier.outcome == os::UpdateRecovery::Outcome::Unreadable) {
        result.error = earlier.message(install.programDir);
        return result;
    }

    // Everything is gathered beside the program first; until it all is there the program's folder is untouched.
    const QDir dir(install.programDir);
    const QString staging = dir.filePath(QLatin1String(os::kUpdateStagingFolder));
    const QString kept = dir.filePath(QLatin1String(os::kUpdateKeptFolder));
    // No journal lies there: what is left of these folders belongs to nothing that could still be finished.
    QDir(staging).removeRecursively();
    QDir(kept).removeRecursively();
    bool swapUnfinished = false;  // set when files could not be put back: their kept copies must stay
    struct Cleanup {
        QString staging, kept;
        const bool& keep;
        ~Cleanup()
        {
            if (keep) return;
            QDir(staging).removeRecursively();
            QDir(kept).removeRecursively();
        }
    } cleanup{staging, kept, swapUnfinished};
    std::vector<os::SwapStep> steps;
    if (!QDir().mkpath(staging) || !unpackAll(install.package, entries, staging, &result.error) ||
        !os::planProgramSwap(install.programDir, swapEntries(entries), QLatin1String(kProgramFileName),
                             QLatin1String(kMovedProgramFileName), &steps, &result.error)) {
        if (result.error.isEmpty()) result.error = QStringLiteral("Новите файлове не могат да бъдат записани.");
        return result;
    }

    result.touched = true;
    const QString service = QString::fromLatin1(os::QuorvelServiceName);
    os::ServiceBackend* services = os::ServiceManager::instance().backend();
    const os::ServiceState before = services ? services->state(service) : os::ServiceState::Unknown;
    StopService(QString(), service);  // not installed or refusing: passed over
    os::ProgramSwap swap(install.programDir, install.version.trimmed(), steps);
    if (!swap.run(&result.error)) {
        QStringList notRestored;
        if (!swap.undo(&notRestored)) {
            swapUnfinished = true;
            result.error += QStringLiteral(" Не всички файлове можаха да бъдат върнати: %1. Старите им копия са в папка "
                                           "%2; следващото стартиране на програмата ще опита отново.")
                                .arg(notRestored.join(QStringLiteral(", ")), QDir::toNativeSeparators(kept));
        }
        // The service goes on with the program it ran before.
        if (before == os::ServiceState::Running || before == os::ServiceState::Starting)
            os::ServiceManager::instance().startService(QString(), service);
        return result;
    }
    swap.finish();
    result.installed = true;
    return result;
}

bool restoreProgramName(const QString& programDir)
{
    const QDir dir(programDir);
    const QString program = dir.filePath(QLatin1String(kProgramFileName));
    const QString moved = dir.filePath(QLatin1String(kMovedProgramFileName));
    if (QFileInfo::exists(program) || !QFileInfo::exists(moved)) return false;
    return QFile::rename(moved, program);
}

}  // namespace quorvel::online
