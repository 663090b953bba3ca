#include "patients/PatientCharts.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <mutex>

// Defined by the chart code where a program links it directly; the main program leaves it undefined and loads the
// module instead (a weak reference pulls nothing in and is null when nothing defines it).
extern "C" const quorvel::charts::Api* quorvelChartsApi() __attribute__((weak));

namespace quorvel::charts {

const Api* loadModule(const QString& path, QString* error)
{
    QLibrary lib(path);
    // Everything resolved at load, so that a module that does not fit is told here and not in the middle of a
    // chart; its symbols stay within it (no ExportExternalSymbolsHint).
    lib.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    auto entry = reinterpret_cast<const Api* (*)()>(lib.resolve("quorvelChartsApi"));
    const Api* a = entry ? entry() : nullptr;
    if (!a || a->version != kApiVersion) {
        if (error)
            *error = QStringLiteral("Графиките не могат да бъдат показани: модулът %1 не може да бъде зареден (%2). "
                                    "Проверете инсталацията на програмата.")
                         .arg(QDir::toNativeSeparators(path),
                              a ? QStringLiteral("друга версия") : lib.errorString());
        return nullptr;
    }
    return a;  // the library stays loaded for the rest of the run (QLibrary does not unload on destruction)
}

const Api* api(QString* error)
{
    if (quorvelChartsApi) return quorvelChartsApi();
    static std::once_flag once;
    static const Api* loaded = nullptr;
    static QString why;
    std::call_once(once, [] {
        // Only beside the program itself: never the current folder or a search path from outside.
        loaded = loadModule(QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(kModuleFileName)), &why);
    });
    if (!loaded && error) *error = why;
    return loaded;
}

}  // namespace quorvel::charts
