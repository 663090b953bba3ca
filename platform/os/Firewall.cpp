/*
 * Keeps a list of port rules and a list of program rules in an ini file and holds nothing in
 * memory between calls. A request to add a rule checks its key argument, loads both lists,
 * replaces or appends one entry in a copy, and hands the old and new lists to save, whose result
 * it returns. The small name functions turn enum values into the words stored in the file, and
 * their counterparts turn them back.
 */
#include "platform/os/Firewall.h"

#include <QFileInfo>
#include <QSettings>
#include <algorithm>

#include "platform/core/Folders.h"

namespace quorvel::os {

namespace {

QString protocolName(Firewall::Protocol p) { return p == Firewall::Protocol::Udp ? "UDP" : "TCP"; }
// The comparison is exact, so a missing entry or any word but "UDP" reads as TCP.
Firewall::Protocol protocolOf(const QString& s)
{
    return s == QLatin1String("UDP") ? Firewall::Protocol::Udp : Firewall::Protocol::Tcp;
}
QString scopeName(Firewall::Scope s) { return s == Firewall::Scope::LocalSubnet ? "LocalSubnet" : "All"; }
Firewall::Scope scopeOf(const QString& s)
{
    return s == QLatin1String("LocalSubnet") ? Firewall::Scope::LocalSubnet : Firewall::Scope::All;
}
QString ipName(Firewall::IpVersion v)
{
    switch (v) {
    case Firewall::IpVersion::V4: return QStringLiteral("V4");
    case Firewall::IpVersion::V6: return QStringLiteral("V6");
    // Any leaves the switch and shares the final return, so a value outside the enum is also
    // written as "Any".
    case Firewall::IpVersion::Any: break;
    }
    return QStringLiteral("Any");
}
Firewall::IpVersion ipOf(const QString& s)
{
    if (s == QLatin1String("V4")) return Firewall::IpVersion::V4;
    if (s == QLatin1String("V6")) return Firewall::IpVersion::V6;
    return Firewall::IpVersion::Any;
}

// Equality compares both lists entry by entry, order included; save relies on it to tell whether a
// request changed anything.
struct Rules {
    QList<Firewall::PortRule> ports;
    QList<Firewall::ProgramRule> programs;
    bool operator==(const Rules&) const = default;
};

Rules load()
{
    Rules out;
    QSettings store(Firewall::filePath(), QSettings::IniFormat);
    // The count is 0 when the file or the array is missing, so a first start yields empty lists.
    const int ports = store.beginReadArray(QStringLiteral("Ports"));
    for (int i = 0; i < ports; ++i) {
        store.setArrayIndex(i);
        Firewall::PortRule r;
        r.name = store.value(QStringLiteral("Name")).toString();
        r.port = store.value(QStringLiteral("Port")).toInt();
        r.protocol = protocolOf(store.value(QStringLiteral("Protocol")).toString());
        r.scope = scopeOf(store.value(QStringLiteral("Scope")).toString());
        // An entry without this key counts as enabled, matching the default in the struct.
        r.enabled = store.value(QStringLiteral("Enabled"), true).toBool();
        out.ports << r;
    }
    store.endArray();
    const int programs = store.beginReadArray(QStringLiteral("Programs"));
    for (int i = 0; i < programs; ++i) {
        store.setArrayIndex(i);
        Firewall::ProgramRule r;
        r.imagePath = store.value(QStringLiteral("Image")).toString();
        r.name = store.value(QStringLiteral("Name")).toString();
        r.scope = scopeOf(store.value(QStringLiteral("Scope")).toString());
        r.ipVersion = ipOf(store.value(QStringLiteral("IpVersion")).toString());
        r.enabled = store.value(QStringLiteral("Enabled"), true).toBool();
        out.programs << r;
    }
    store.endArray();
    return out;
}

// Both lists are rewritten whole: they are a dozen lines at most. The program asks for the same rules at every
// start, so a request that changes nothing leaves the file alone instead of rewriting and syncing it each time.
bool save(const Rules& before, const Rules& rules)
{
    if (rules == before && QFileInfo::exists(Firewall::filePath())) return true;
    if (!Folders::ensure(Folders::configDir())) return false;
    QSettings store(Firewall::filePath(), QSettings::IniFormat);
    // Clearing first keeps entries of a longer earlier list from staying behind; any other key in
    // the file goes too.
    store.clear();
    // QSettings stores array entries counted from 1, so index 0 appears in the file as entry 1.
    store.beginWriteArray(QStringLiteral("Ports"), static_cast<int>(rules.ports.size()));
    for (int i = 0; i < rules.ports.size(); ++i) {
        const auto& r = rules.ports[i];
        store.setArrayIndex(i);
        store.setValue(QStringLiteral("Name"), r.name);
        store.setValue(QStringLiteral("Port"), r.port);
        store.setValue(QStringLiteral("Protocol"), protocolName(r.protocol));
        store.setValue(QStringLiteral("Scope"), scopeName(r.scope));
        store.setValue(QStringLiteral("Enabled"), r.enabled);
    }
    store.endArray();
    store.beginWriteArray(QStringLiteral("Programs"), static_cast<int>(rules.programs.size()));
    for (int i = 0; i < rules.programs.size(); ++i) {
        const auto& r = rules.programs[i];
        store.setArrayIndex(i);
        store.setValue(QStringLiteral("Image"), r.imagePath);
        store.setValue(QStringLiteral("Name"), r.name);
        store.setValue(QStringLiteral("Scope"), scopeName(r.scope));
        store.setValue(QStringLiteral("IpVersion"), ipName(r.ipVersion));
        store.setValue(QStringLiteral("Enabled"), r.enabled);
    }
    store.endArray();
    // Writing now lets status() report a failed write; left to the destructor, it would come after
    // the result was returned.
    store.sync();
    return store.status() == QSettings::NoError;
}

}  // namespace

QString Firewall::filePath() { return Folders::join(Folders::configDir(), QStringLiteral("firewall.ini")); }

QList<Firewall::PortRule> Firewall::portRules() { return load().ports; }

QList<Firewall::ProgramRule> Firewall::programRules() { return load().programs; }

bool Firewall::OpenFirewallPort(const QString& name, int port, Protocol protocol, Scope scope, bool enabled)
{
    // Ports 1 to 65535 pass; 0 and 65536 are refused before the file is read.
    if (port <= 0 || port > 65535) return false;
    const Rules before = load();
    Rules rules = before;
    const PortRule rule{name, port, protocol, scope, enabled};
    // Port and protocol together form the key: 21 TCP and 21 UDP are two entries, while a second
    // 21 TCP under another name overwrites the first in place and keeps its position.
    auto it = std::find_if(rules.ports.begin(), rules.ports.end(),
                           [&](const PortRule& r) { return r.port == port && r.protocol == protocol; });
    if (it != rules.ports.end()) *it = rule;
    else rules.ports << rule;
    return save(before, rules);
}

bool Firewall::AuthorizeFirewallApp(const QString& imagePath, const QString& name, Scope scope, IpVersion ipVersion,
                                    bool enabled)
{
    if (imagePath.isEmpty()) return false;
    const Rules before = load();
    Rules rules = before;
    const ProgramRule rule{imagePath, name, scope, ipVersion, enabled};
    // Only the path is the key, compared exactly and with case. Asking for one path with V4 and
    // later with V6 leaves a single V6 rule.
    auto it = std::find_if(rules.programs.begin(), rules.programs.end(),
                           [&](const ProgramRule& r) { return r.imagePath == imagePath; });
    if (it != rules.programs.end()) *it = rule;
    else rules.programs << rule;
    return save(before, rules);
}

}  // namespace quorvel::os
