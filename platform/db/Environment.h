#pragma once
// The Firebird client library of this process. The embedded engine runs in Classic mode so that the desktop
// program and the background service can share one database file on a workstation; that mode is chosen by a
// small Firebird root of our own (firebird.conf plus the system's plugins, intl modules and messages), which
// the FIREBIRD variable must name before the library first attaches.

#include <QString>
#include <cstdint>

namespace Firebird {
class IMaster;
class IUtil;
class IProvider;
}  // namespace Firebird

namespace quorvel::db {

class Environment {
public:
    // Prepares the root (once per process) and returns the library's entry points.
    static Environment& instance();

    Firebird::IMaster* master() const { return master_; }
    Firebird::IUtil* util() const { return util_; }
    Firebird::IProvider* provider() const { return provider_; }
    const QString& root() const { return root_; }
    // The SQL code of an engine error (the client library's isc_sqlcode).
    int sqlCode(const intptr_t* status) const;

    // Writes the root into the given folder; exposed for the setup program and tests.
    static bool prepareRoot(const QString& folder, QString* error = nullptr);

    // Whether code at address belongs to the client library (false before the library is loaded).
    static bool isClientLibraryCode(const void* address);

private:
    Environment();
    Firebird::IMaster* master_ = nullptr;
    Firebird::IUtil* util_ = nullptr;
    Firebird::IProvider* provider_ = nullptr;
    void* sqlcode_ = nullptr;  // isc_sqlcode
    QString root_;
};

}  // namespace quorvel::db
