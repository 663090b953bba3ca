/*
 * Opens each of four system libraries on first use and hands out its table of function pointers.
 * One macro writes a loader for each library, and the loader keeps its outcome, table or error
 * text, in a function-local static, so a failed attempt is remembered as well as a good one. The
 * functions at the end only choose how a failure reaches the caller: as an exception, or as null
 * with a message.
 */
#include "platform/office/OfficeLibraries.h"

namespace quorvel::office {

namespace {

using syslib::Loaded;

// C++ initialises a function-local static once even when several threads arrive together, so
// callers need no lock. The list that declares the table's slots in the header is expanded here
// too, so a function is added in one place.
#define QUORVEL_LOADED(Type, list, what, ...)                                                          \
    const Loaded<Type>& loaded##Type()                                                                 \
    {                                                                                                  \
        static const Loaded<Type> l = [] {                                                             \
            Loaded<Type> r;                                                                            \
            Type& t = r.table;                                                                         \
            r.ok = syslib::openAndResolve({__VA_ARGS__}, QStringLiteral(what), {list(QUORVEL_SYSLIB_PAIR)}, \
                                          &r.error);                                                   \
            return r;                                                                                  \
        }();                                                                                           \
        return l;                                                                                      \
    }

QUORVEL_LOADED(XlsxWriter, QUORVEL_XLSXWRITER_FUNCTIONS, "писане на работни книги (libxlsxwriter)",
               "libxlsxwriter.so.4", "libxlsxwriter.so")
QUORVEL_LOADED(FreeXl, QUORVEL_FREEXL_FUNCTIONS, "четене на работни книги .xls (freexl)", "libfreexl.so.1",
               "libfreexl.so")
QUORVEL_LOADED(MiniZip, QUORVEL_MINIZIP_FUNCTIONS, "разархивиране (minizip)", "libminizip.so.1", "libminizip.so")
QUORVEL_LOADED(Sqlite, QUORVEL_SQLITE_FUNCTIONS, "локалната база SQLite (libsqlite3)", "libsqlite3.so.0",
               "libsqlite3.so")

#undef QUORVEL_LOADED

}  // namespace

const XlsxWriter& xlsxwriter() { return loadedXlsxWriter().orThrow(); }
const FreeXl& freexl() { return loadedFreeXl().orThrow(); }
const MiniZip& minizip() { return loadedMiniZip().orThrow(); }
const Sqlite& sqlite() { return loadedSqlite().orThrow(); }
const XlsxWriter* xlsxwriterOrNull(QString* error) { return loadedXlsxWriter().orNull(error); }
const FreeXl* freexlOrNull(QString* error) { return loadedFreeXl().orNull(error); }
const MiniZip* minizipOrNull(QString* error) { return loadedMiniZip().orNull(error); }
const Sqlite* sqliteOrNull(QString* error) { return loadedSqlite().orNull(error); }

}  // namespace quorvel::office
