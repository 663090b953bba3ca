#include "platform/os/Firewall.h"

#include <QSettings>
#include <algorithm>

#include "platform/core/Folders.h"

namespace quorvel::os {

namespace {

QString protocolName(Firewall::Protocol p) { return p == Firewall::Protocol::Udp ? "UDP" : "TCP"; }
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

// Both lists are rewritten whole: they are a dozen lines at most.
bool save(const QList<Firewall::PortRule>& ports, const QList<Firewall::ProgramRule>& programs)
{
    if (!Folders::ensure(Folders::configDir())) return false;
    QSettings store(Firewall::filePath(), QSettings::IniFormat);
    store.clear();
    store.beginWriteArray(QStringLiteral("Ports"), static_cast<int>(ports.size()));
    for (int i = 0; i < ports.size(); ++i) {
        const auto& r = ports[i];
        store.setArrayIndex(i);
        store.setValue(QStringLiteral("Name"), r.name);
        store.setValue(QStringLiteral("Port"), r.port);
        store.setValue(QStringLiteral("Protocol"), protocolName(r.protocol));
        store.setValue(QStringLiteral("Scope"), scopeName(r.scope));
        store.setValue(QStringLiteral("Enabled"), r.enabled);
    }
    store.endArray();
    store.beginWriteArray(QStringLiteral("Programs"), static_cast<int>(programs.size()));
    for (int i = 0; i < programs.size(); ++i) {
        const auto& r = programs[i];
        store.setArrayIndex(i);
        store.setValue(QStringLiteral("Image"), r.imagePath);
        store.setValue(QStringLiteral("Name"), r.name);
        store.setValue(QStringLiteral("Scope"), scopeName(r.scope));
        store.setValue(QStringLiteral("IpVersion"), ipName(r.ipVersion));
        store.setValue(QStringLiteral("Enabled"), r.enabled);
    }
    store.endArray();
    store.sync();
    return store.status() == QSettings::NoError;
}

}  // namespace

QString Firewall::filePath() { return Folders::join(Folders::configDir(), QStringLiteral("firewall.ini")); }

QList<Firewall::PortRule> Firewall::portRules()
{
    QList<PortRule> out;
    QSettings store(filePath(), QSettings::IniFormat);
    const int n = store.beginReadArray(QStringLiteral("Ports"));
    for (int i = 0; i < n; ++i) {
        store.setArrayIndex(i);
        PortRule r;
        r.name = store.value(QStringLiteral("Name")).toString();
        r.port = store.value(QStringLiteral("Port")).toInt();
        r.protocol = protocolOf(store.value(QStringLiteral("Protocol")).toString());
        r.scope = scopeOf(store.value(QStringLiteral("Scope")).toString());
        r.enabled = store.value(QStringLiteral("Enabled"), true).toBool();
        out << r;
    }
    store.endArray();
    return out;
}

QList<Firewall::ProgramRule> Firewall::programRules()
{
    QList<ProgramRule> out;
    QSettings store(filePath(), QSettings::IniFormat);
    const int n = store.beginReadArray(QStringLiteral("Programs"));
    for (int i = 0; i < n; ++i) {
        store.setArrayIndex(i);
        ProgramRule r;
        r.imagePath = store.value(QStringLiteral("Image")).toString();
        r.name = store.value(QStringLiteral("Name")).toString();
        r.scope = scopeOf(store.value(QStringLiteral("Scope")).toString());
        r.ipVersion = ipOf(store.value(QStringLiteral("IpVersion")).toString());
        r.enabled = store.value(QStringLiteral("Enabled"), true).toBool();
        out << r;
    }
    store.endArray();
    return out;
}

bool Firewall::OpenFirewallPort(const QString& name, int port, Protocol protocol, Scope scope, bool enabled)
{
    if (port <= 0 || port > 65535) return false;
    QList<PortRule> ports = portRules();
    const PortRule rule{name, port, protocol, scope, enabled};
    auto it = std::find_if(ports.begin(), ports.end(),
                           [&](const PortRule& r) { return r.port == port && r.protocol == protocol; });
    if (it != ports.end()) *it = rule;
    else ports << rule;
    return save(ports, programRules());
}

bool Firewall::AuthorizeFirewallApp(const QString& imagePath, const QString& name, Scope scope, IpVersion ipVersion,
                                    bool enabled)
{
    if (imagePath.isEmpty()) return false;
    QList<ProgramRule> programs = programRules();
    const ProgramRule rule{imagePath, name, scope, ipVersion, enabled};
    auto it = std::find_if(programs.begin(), programs.end(),
                           [&](const ProgramRule& r) { return r.imagePath == imagePath; });
    if (it != programs.end()) *it = rule;
    else programs << rule;
    return save(portRules(), programs);
}

}  // namespace quorvel::os
