/*
 * Works out each folder from the environment on every call and keeps nothing, so a changed
 * variable counts from the next call. Most paths first ask home() and fall back to an XDG folder;
 * the engine root looks at its own variable before that, and the shipped data does not consult
 * home() at all. Apart from ensure, these functions create nothing, so a returned folder may not
 * exist yet.
 */
#include "BuildInfo.h"
#include "platform/core/Folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace quorvel {
namespace {

// An unset and an empty QUORVEL_HOME both give an empty string, which callers read as "use XDG".
QString home()
{
    const QByteArray h = qgetenv("QUORVEL_HOME");
    return h.isEmpty() ? QString() : QDir::cleanPath(QString::fromLocal8Bit(h));
}

// The fallback is used only when the variable is unset or empty: with home /home/u, ".cache" gives
// /home/u/.cache.
QString xdg(const char* var, const QString& fallbackUnderHome)
{
    const QByteArray v = qgetenv(var);
    if (!v.isEmpty()) return QDir::cleanPath(QString::fromLocal8Bit(v));
    return QDir::homePath() + "/" + fallbackUnderHome;
}

}  // namespace

QString Folders::join(const QString& dir, const QString& name)
{
    // Without this case an empty folder would turn "x" into "/x", a path at the root.
    if (dir.isEmpty()) return name;
    return QDir::cleanPath(dir + QLatin1Char('/') + name);
}

// Creates missing parents too, and succeeds when the folder is already there.
bool Folders::ensure(const QString& dir) { return QDir().mkpath(dir); }

QString Folders::programDir()
{
    const QString h = home();
    if (!h.isEmpty()) return h;
    return join(xdg("XDG_DATA_HOME", ".local/share"), "Quorvel");
}

QString Folders::dataDir() { return join(programDir(), "Data"); }
QString Folders::localDir() { return join(dataDir(), "Local"); }
QString Folders::localOriginalDir() { return join(dataDir(), "LocalOriginal"); }
QString Folders::aktualizDir() { return join(programDir(), "Aktualiz"); }
QString Folders::defaultArchiveDir() { return join(programDir(), "Archive"); }

// Under QUORVEL_HOME=/t the user data lands in /t/AppData/Quorvel, apart from programDir at /t.
// Without the variable, userDataDir and programDir are the same folder.
QString Folders::appDataDir()
{
    const QString h = home();
    if (!h.isEmpty()) return join(h, "AppData");
    return xdg("XDG_DATA_HOME", ".local/share");
}

QString Folders::userDataDir() { return join(appDataDir(), "Quorvel"); }

QString Folders::configDir()
{
    const QString h = home();
    if (!h.isEmpty()) return join(h, "config");
    return join(xdg("XDG_CONFIG_HOME", ".config"), "Quorvel");
}

QString Folders::runtimeDir()
{
    const QString h = home();
    if (!h.isEmpty()) return join(h, "run");
    // This variable has no default under the home folder, so when it is missing the locks go to a
    // run folder inside the cache.
    const QByteArray r = qgetenv("XDG_RUNTIME_DIR");
    if (!r.isEmpty()) return join(QString::fromLocal8Bit(r), "Quorvel");
    return join(xdg("XDG_CACHE_HOME", ".cache"), "Quorvel/run");
}

QString Folders::cacheDir()
{
    const QString h = home();
    if (!h.isEmpty()) return join(h, "cache");
    return join(xdg("XDG_CACHE_HOME", ".cache"), "Quorvel");
}

QString Folders::firebirdRoot()
{
    const QByteArray own = qgetenv("QUORVEL_FIREBIRD_ROOT");
    if (!own.isEmpty()) return QDir::cleanPath(QString::fromLocal8Bit(own));
    const QString h = home();
    if (!h.isEmpty()) return join(h, "firebird");
    return join(xdg("XDG_CACHE_HOME", ".cache"), "Quorvel/firebird");
}

QString Folders::shippedDataDir()
{
    const QByteArray d = qgetenv("QUORVEL_DATA_DIR");
    if (!d.isEmpty()) return QDir::cleanPath(QString::fromLocal8Bit(d));
    // Installed beside the programs, or the source tree's data folder for a build tree.
    if (QCoreApplication::instance()) {
        const QString beside = join(QCoreApplication::applicationDirPath(), "data");
        // A data folder beside the program counts only when it contains schema; otherwise the
        // search goes on to the build's fallback.
        if (QFileInfo::exists(join(beside, "schema"))) return beside;
    }
#ifdef QUORVEL_SOURCE_DIR
    return join(QStringLiteral(QUORVEL_SOURCE_DIR), "data");
#else
    return join(QCoreApplication::applicationDirPath(), "data");
#endif
}

}  // namespace quorvel
