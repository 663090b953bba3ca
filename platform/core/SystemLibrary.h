#pragma once
// System libraries opened the first time a feature needs them instead of at every start of the program. Linked,
// each C library below is mapped, relocated and initialised before main() on every start although most sessions
// reach its feature (a workbook, a signature, an encrypted setting) minutes later, if at all.
//
// Each library has a table of the entries this program calls, declared by an X-macro list so that the entries
// keep the exact types of the library's own header. The table is filled once (thread-safe) by symbol lookup in
// the library opened by its system name (the loader's normal search: never the current folder). A library that
// cannot be opened, or that lacks an entry, throws SystemLibraryMissing with a message for the user; the *OrNull
// forms return null with the message instead.

#include <QString>
#include <initializer_list>
#include <stdexcept>
#include <utility>

namespace quorvel::syslib {

class SystemLibraryMissing : public std::runtime_error {
public:
    explicit SystemLibraryMissing(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// One library's table of entries as opened on first use: the table, or the user's message why it is not there.
template <class Table>
struct Loaded {
    Table table;
    bool ok = false;
    QString error;

    const Table* orNull(QString* e) const
    {
        if (ok) return &table;
        if (e) *e = error;
        return nullptr;
    }
    const Table& orThrow() const
    {
        if (!ok) throw SystemLibraryMissing(error);
        return table;
    }
};

// Opens the first of sonames that the loader finds and fills every slot from it; on failure returns false with
// the user's message in error ("what" names the feature's library for the user, e.g. "шифроването (OpenSSL)").
// The entries are left untouched then.
bool openAndResolve(std::initializer_list<const char*> sonames, const QString& what,
                    std::initializer_list<std::pair<const char*, void**>> entries, QString* error);

// The user's message for a library that cannot be opened (also used by tests to recognise it).
QString missingMessage(const QString& what, const QString& detail);

}  // namespace quorvel::syslib

// Declares `struct Name { decltype(&::f) f; ... }` from an X-macro list of function names.
#define QUORVEL_SYSLIB_SLOT(f) decltype(&::f) f = nullptr;
#define QUORVEL_SYSLIB_PAIR(f) std::pair<const char*, void**>{#f, reinterpret_cast<void**>(&t.f)},
