#include "online/ProgramInstall.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>

#include <memory>

#include "platform/office/OfficeLibraries.h"

#include "online/UpdateSignature.h"
#include "platform/core/Folders.h"
#include "platform/os/ServiceInstaller.h"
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
        name.contains(QLatin1Char(':')) || name.contains(QChar(0)))
        return false;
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
    }

    result.touched = true;
    StopService(QString(), QString::fromLatin1(os::QuorvelServiceName));  // not installed or refusing: passed over
    const QDir dir(install.programDir);
    const QString program = dir.filePath(QLatin1String(kProgramFileName));
    const QString moved = dir.filePath(QLatin1String(kMovedProgramFileName));
    if (QFileInfo::exists(program)) {
        QFile::remove(moved);
        if (!QFile::rename(program, moved)) {
            result.error = QStringLiteral("Програмата не може да бъде преместена.");
            return result;
        }
    }

    Zip zip(install.package);
    int rc = office::minizip().unzGoToFirstFile(zip.handle);
    for (const Entry& e : entries) {
        if (rc != UNZ_OK) {
            result.error = QStringLiteral("Пакетът с програмата е повреден.");
            break;
        }
        const QString target = dir.filePath(e.folder ? e.name.chopped(e.name.endsWith(QLatin1Char('/')) ? 1 : 0) : e.name);
        if (e.folder) {
            if (!QDir().mkpath(target)) {
                result.error = QStringLiteral("Папката %1 не може да бъде създадена.").arg(e.name);
                break;
            }
        } else {
            QDir().mkpath(QFileInfo(target).absolutePath());
            if (!unpackCurrent(zip, e, target, &result.error)) break;
        }
        rc = office::minizip().unzGoToNextFile(zip.handle);
    }
    if (!result.error.isEmpty()) {
        restoreProgramName(install.programDir);
        return result;
    }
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
