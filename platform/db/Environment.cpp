#include "platform/db/Environment.h"

#include <firebird/Interface.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstdio>
#include <cstdlib>

#include "platform/core/Folders.h"
#include "platform/db/DbError.h"

namespace quorvel::db {

#ifndef FIREBIRD_SYSTEM_ROOT
#define FIREBIRD_SYSTEM_ROOT "/usr/lib/x86_64-linux-gnu/firebird/3.0"
#endif

namespace {

// Puts a link or a copy in place atomically: several test processes or programs may prepare one root at once.
bool linkOrCopy(const QString& from, const QString& to, bool copy)
{
    const QFileInfo target(to);
    if (!copy && target.isSymLink() && target.symLinkTarget() == QFileInfo(from).absoluteFilePath()) return true;
    if (copy && target.exists() && !target.isSymLink() && target.size() == QFileInfo(from).size()) return true;
    const QString tmp = to + QStringLiteral(".tmp%1").arg(QCoreApplication::applicationPid());
    QFile::remove(tmp);
    if (!(copy ? QFile::copy(from, tmp) : QFile::link(from, tmp))) return false;
    return ::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(to).constData()) == 0;
}

}  // namespace

bool Environment::prepareRoot(const QString& folder, QString* error)
{
    const QString sys = QStringLiteral(FIREBIRD_SYSTEM_ROOT);
    auto fail = [&](const QString& what) {
        if (error) *error = what;
        return false;
    };
    if (!QFileInfo::exists(sys + "/plugins")) return fail("Firebird не е инсталиран: " + sys);
    if (!QDir().mkpath(folder + "/intl")) return fail("Не може да се създаде папка " + folder);

    const QByteArray confText = "# Written by Quorvel: the embedded engine in Classic mode, so that several programs of the\n"
                                "# workstation can open one database file at the same time.\n"
                                "ServerMode = Classic\n";
    QFile existing(folder + "/firebird.conf");
    if (!existing.open(QIODevice::ReadOnly) || existing.readAll() != confText) {
        existing.close();
        QSaveFile conf(folder + "/firebird.conf");
        if (!conf.open(QIODevice::WriteOnly)) return fail(conf.errorString());
        conf.write(confText);
        if (!conf.commit()) return fail(conf.errorString());
    }

    bool ok = linkOrCopy(sys + "/plugins", folder + "/plugins", false) &&
              linkOrCopy(sys + "/lib", folder + "/lib", false) &&
              linkOrCopy(sys + "/firebird.msg", folder + "/firebird.msg", false);
    if (QFileInfo::exists(sys + "/plugins.conf"))
        ok = ok && linkOrCopy(QFileInfo(sys + "/plugins.conf").canonicalFilePath(), folder + "/plugins.conf", true);
    // The character-set module must be a real file inside our root: the engine resolves the module's path and
    // refuses one that leads out of the root it was configured with.
    ok = ok && linkOrCopy(QFileInfo(sys + "/intl/fbintl.conf").canonicalFilePath(), folder + "/intl/fbintl.conf", true) &&
         linkOrCopy(sys + "/intl/libfbintl.so", folder + "/intl/libfbintl.so", true);
    if (!ok) return fail("Не може да се подготви папката на Firebird: " + folder);
    return true;
}

Environment::Environment()
{
    root_ = Folders::firebirdRoot();
    QString error;
    if (!prepareRoot(root_, &error)) throw DbError::client(error);
    ::setenv("FIREBIRD", QFile::encodeName(root_).constData(), 1);
    master_ = Firebird::fb_get_master_interface();
    util_ = master_->getUtilInterface();
    provider_ = master_->getDispatcher();
}

Environment& Environment::instance()
{
    static Environment env;
    return env;
}

}  // namespace quorvel::db
