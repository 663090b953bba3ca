#include "platform/core/Settings.h"

#include <QFile>
#include <QSettings>
#include <memory>

#include "platform/core/Folders.h"

namespace quorvel {

QString Settings::filePath() { return Folders::join(Folders::configDir(), "quorvel.conf"); }

static QSettings& store()
{
    // Re-opened when QUORVEL_HOME moves the folders (tests switch homes within one process).
    static thread_local std::unique_ptr<QSettings> s;
    const QString path = Settings::filePath();
    if (!s || s->fileName() != path) s = std::make_unique<QSettings>(path, QSettings::IniFormat);
    return *s;
}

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
