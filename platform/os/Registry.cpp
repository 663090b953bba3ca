/*
 * Keeps registry-style keys and string values in an INI file in the configuration folder, through
 * QSettings. openKey turns a backslash key into a slash path and stores it in key_; the value
 * methods put the root's name and that path before a value's name, so a key must be opened first.
 * The public operations log themselves in one process-wide list before checking anything, so
 * refused calls appear there too.
 */
#include "platform/os/Registry.h"

#include <QSettings>

#include "platform/core/Folders.h"

namespace quorvel::os {

namespace {

QString rootName(Registry::Root root)
{
    return root == Registry::Root::LocalMachine ? QStringLiteral("HKEY_LOCAL_MACHINE")
                                                : QStringLiteral("HKEY_CURRENT_USER");
}

// "A\B\\C" -> "A/B/C"; empty when a part holds a '/' (it would leave the key in the file).
QString keyPath(const QString& key)
{
    QStringList parts = key.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    for (const QString& p : parts) {
        if (p.contains(QLatin1Char('/'))) return {};
    }
    return parts.join(QLatin1Char('/'));
}

bool sameKey(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace

Registry::Registry(Root root) : root_(root) {}

QString Registry::filePath() { return Folders::join(Folders::configDir(), QStringLiteral("registry.ini")); }

QStringList& Registry::calls()
{
    static QStringList list;
    return list;
}

// Either slash would split the name into groups: "A/B" would reach value B of subkey A.
bool Registry::validName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

QString Registry::group() const { return rootName(root_) + QLatin1Char('/') + key_; }

bool Registry::openKey(const QString& key, bool canCreate)
{
    calls() << QStringLiteral("openKey ") + rootName(root_) + QLatin1Char('\\') + key;
    // Cleared first, so a failed open doesn't leave the previous key in use.
    key_.clear();
    const QString path = keyPath(key);
    if (path.isEmpty() || !Folders::ensure(Folders::configDir())) return false;

    QSettings store(filePath(), QSettings::IniFormat);
    store.beginGroup(rootName(root_) + QLatin1Char('/') + path);
    // An INI group shows only through its contents, so a key without values or subkeys counts as
    // missing, except RunKey. With canCreate nothing is written here; the group appears with its
    // first value.
    const bool exists = sameKey(path, keyPath(QString::fromLatin1(RunKey))) || !store.childKeys().isEmpty() ||
                        !store.childGroups().isEmpty();
    store.endGroup();
    if (!exists && !canCreate) return false;
    key_ = path;
    return true;
}

void Registry::closeKey()
{
    calls() << QStringLiteral("closeKey");
    key_.clear();
}

bool Registry::valueExists(const QString& name) const
{
    calls() << QStringLiteral("valueExists ") + name;
    if (!isOpen() || !validName(name)) return false;
    QSettings store(filePath(), QSettings::IniFormat);
    return store.contains(group() + QLatin1Char('/') + name);
}

QString Registry::readString(const QString& name) const
{
    calls() << QStringLiteral("readString ") + name;
    if (!isOpen() || !validName(name)) return {};
    QSettings store(filePath(), QSettings::IniFormat);
    // A missing value also reads as empty; valueExists tells the two apart.
    return store.value(group() + QLatin1Char('/') + name).toString();
}

bool Registry::writeString(const QString& name, const QString& value)
{
    calls() << QStringLiteral("writeString ") + name + QLatin1Char('=') + value;
    if (!isOpen() || !validName(name)) return false;
    QSettings store(filePath(), QSettings::IniFormat);
    store.setValue(group() + QLatin1Char('/') + name, value);
    // setValue only changes memory; sync writes the file, so status can report a failed write.
    store.sync();
    return store.status() == QSettings::NoError;
}

}  // namespace quorvel::os
