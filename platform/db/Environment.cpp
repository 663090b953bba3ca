#include "platform/db/Environment.h"

#include <firebird/Interface.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <dlfcn.h>
#include <link.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "platform/core/Folders.h"
#include "platform/core/SystemLibrary.h"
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

// The engine looks for a usable ICU by asking the dynamic loader, one bare name at a time, for every version it
// knows of (libicuuc.so.4, libicuuc.so.4_19, libicuuc.so.419, ... until it meets the one installed): some 230
// names, once in the client library and once in the engine, each a search of the system's library folders that
// fails (about 1,900 failed file opens), at the first attach of every process. No setting of the engine's narrows that search. The program already carries one ICU
// (Qt links it), so here a request for an ICU library by bare name is answered at once: the ICU already loaded
// is handed over as before, and any other version is reported missing without searching the disk. Every other
// request goes to the loader unchanged. The executables export this function (see the top-level CMakeLists.txt)
// so that it stands in front of the C library's for the engine's modules.
namespace {

using DlopenFn = void* (*)(const char*, int);

DlopenFn systemDlopen()
{
    static const DlopenFn fn = reinterpret_cast<DlopenFn>(::dlsym(RTLD_NEXT, "dlopen"));
    return fn;
}

// The version suffix of the ICU loaded into this process ("72" for libicuuc.so.72), empty when there is none.
std::string loadedIcuSuffix()
{
    std::string suffix;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            const char* name = info->dlpi_name ? std::strrchr(info->dlpi_name, '/') : nullptr;
            static const char prefix[] = "/libicuuc.so.";
            if (!name || std::strncmp(name, prefix, sizeof prefix - 1) != 0) return 0;
            std::string v = name + sizeof prefix - 1;
            v = v.substr(0, v.find('.'));  // libicuuc.so.72.1 answers to libicuuc.so.72 as well
            if (v.empty()) return 0;
            *static_cast<std::string*>(out) = v;
            return 1;
        },
        &suffix);
    return suffix;
}

// Whether file is libicuuc.so.N or libicui18n.so.N, asked for by bare name, with N other than the ICU this
// process already has.
bool isOtherIcu(const char* file)
{
    static const char* const prefixes[] = {"libicuuc.so.", "libicui18n.so."};
    for (const char* prefix : prefixes) {
        const size_t n = std::strlen(prefix);
        if (std::strncmp(file, prefix, n) != 0) continue;
        static const std::string loaded = loadedIcuSuffix();
        if (loaded.empty()) return false;  // no ICU yet: let the loader search as it always did
        return loaded != file + n;
    }
    return false;
}

// Where the client library is loaded: code inside it is told by its load address.
std::atomic<void*>& clientLibraryBase()
{
    static std::atomic<void*> base{nullptr};
    return base;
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

    // Classic gives each attachment a page cache of its own, 256 pages unless told: too few for the reports over
    // years of sheets, which then read the same pages from the file again and again (16 MB instead).
    const QByteArray confText = "# Written by Quorvel: the embedded engine in Classic mode, so that several programs of the\n"
                                "# workstation can open one database file at the same time.\n"
                                "ServerMode = Classic\n"
                                "DefaultDbCachePages = 2048\n";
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
    // The client library is opened with the first database, not at every start of the programs (see
    // platform/core/SystemLibrary.h): the log-in window is on screen before it is needed.
    Firebird::IMaster* (*getMaster)() = nullptr;
    if (!syslib::openAndResolve({"libfbclient.so.2", "libfbclient.so"}, QStringLiteral("базата данни (Firebird fbclient)"),
                                {{"fb_get_master_interface", reinterpret_cast<void**>(&getMaster)},
                                 {"isc_sqlcode", reinterpret_cast<void**>(&sqlcode_)}},
                                &error))
        throw DbError::client(error);
    Dl_info library{};
    if (::dladdr(reinterpret_cast<const void*>(getMaster), &library)) clientLibraryBase().store(library.dli_fbase);
    master_ = getMaster();
    util_ = master_->getUtilInterface();
    provider_ = master_->getDispatcher();
}

bool Environment::isClientLibraryCode(const void* address)
{
    const void* base = clientLibraryBase().load();
    Dl_info code{};
    return base && ::dladdr(address, &code) && code.dli_fbase == base;
}

int Environment::sqlCode(const intptr_t* status) const
{
    static_assert(std::is_same_v<ISC_STATUS, intptr_t>);
    return static_cast<int>(reinterpret_cast<decltype(&isc_sqlcode)>(sqlcode_)(status));
}

Environment& Environment::instance()
{
    static Environment env;
    return env;
}

}  // namespace quorvel::db

extern "C" void* dlopen(const char* file, int mode) noexcept
{
    using namespace quorvel::db;
    if (file && isOtherIcu(file)) {
        // The engine reads dlerror() after a failure; a failed symbol look-up sets it without touching the disk.
        (void)::dlsym(RTLD_DEFAULT, file);
        return nullptr;
    }
    return systemDlopen()(file, mode);
}
