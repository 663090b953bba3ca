#include "platform/core/Settings.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <memory>

#include "platform/core/Folders.h"

namespace quorvel {

QString Settings::filePath() { return Folders::join(Folders::configDir(), "quorvel.conf"); }

// The file holds the database server's account and other passwords, and is often written by hand (as the
// README tells): one that others may read is made its owner's alone before anything is read from it.
static void keepToOwner(const QString& path)
{
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    const QFileInfo file(path);
    if (!file.exists() || !(file.permissions() & others)) return;
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

static QSettings& store()
{
    // Re-opened when QUORVEL_HOME moves the folders (tests switch homes within one process).
    static thread_local std::unique_ptr<QSettings> s;
    const QString path = Settings::filePath();
    if (!s || s->fileName() != path) {
        keepToOwner(path);
        s = std::make_unique<QSettings>(path, QSettings::IniFormat);
    }
    return *s;
}

void Settings::keepPrivate() { keepToOwner(filePath()); }

QVariant Settings::value(const QString& key, const QVariant& fallback) { return store().value(key, fallback); }

QString Settings::text(const QString& key, const QString& fallback) { return value(key, fallback).toString(); }

int Settings::number(const QString& key, int fallback)
{
    bool ok = false;
    const int v = value(key).toInt(&ok);
    return ok ? v : fallback;
}

void Settings::setValue(const QString& key, const QVariant& v)
{
    Folders::ensure(Folders::configDir());
    auto& s = store();
    s.setValue(key, v);
    s.sync();
    QFile::setPermissions(filePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

}  // namespace quorvel
