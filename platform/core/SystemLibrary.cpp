#include "platform/core/SystemLibrary.h"

#include <dlfcn.h>

#include <vector>

namespace quorvel::syslib {

QString missingMessage(const QString& what, const QString& detail)
{
    return QStringLiteral("Библиотеката за %1 не може да бъде заредена, затова тази възможност не е достъпна. "
                          "Проверете инсталацията на програмата.\n\n%2")
        .arg(what, detail);
}

bool openAndResolve(std::initializer_list<const char*> sonames, const QString& what,
                    std::initializer_list<std::pair<const char*, void**>> entries, QString* error)
{
    void* lib = nullptr;
    QString detail;
    for (const char* name : sonames) {
        // RTLD_LOCAL: the entries are reached through the table only; a library already loaded (by a test program
        // that links it, or by another library) is simply shared.
        lib = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (lib) break;
        if (detail.isEmpty()) detail = QString::fromLocal8Bit(dlerror());
    }
    if (!lib) {
        if (error) *error = missingMessage(what, detail);
        return false;
    }
    std::vector<void*> found;
    found.reserve(entries.size());
    for (const auto& [name, slot] : entries) {
        void* f = dlsym(lib, name);
        if (!f) {
            // Kept loaded: it may be shared with other users in the process, and a failed feature is rare.
            if (error) *error = missingMessage(what, QStringLiteral("липсва %1 (твърде стара версия)").arg(QLatin1String(name)));
            return false;
        }
        found.push_back(f);
    }
    size_t i = 0;
    for (const auto& s : entries) *s.second = found[i++];
    return true;
}

}  // namespace quorvel::syslib
