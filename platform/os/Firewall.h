#pragma once
// A stand-in for the workstation firewall's local policy. The main program asks at every start for the ports of
// its file transfers and mail and for a rule that lets the program itself through. This system gives a desktop
// program no say over the firewall, so nothing is opened here: the rules asked for are recorded in
// "firewall.ini" in the settings folder, where an administrator (and the tests) can read what the program would
// need. As with the firewall it stands in for, adding a port again replaces the rule of that port and protocol,
// and adding a program again replaces the rule of that program.

#include <QList>
#include <QString>

namespace quorvel::os {

class Firewall {
public:
    enum class Protocol { Tcp, Udp };
    enum class Scope { All, LocalSubnet };
    enum class IpVersion { Any, V4, V6 };

    struct PortRule {
        QString name;
        int port = 0;
        Protocol protocol = Protocol::Tcp;
        Scope scope = Scope::All;
        bool enabled = true;
        bool operator==(const PortRule&) const = default;
    };
    struct ProgramRule {
        QString imagePath;
        QString name;
        Scope scope = Scope::All;
        IpVersion ipVersion = IpVersion::Any;
        bool enabled = true;
        bool operator==(const ProgramRule&) const = default;
    };

    static QString filePath();

    // A globally open port in the current profile. False when the rule could not be recorded.
    static bool OpenFirewallPort(const QString& name, int port, Protocol protocol = Protocol::Tcp,
                                 Scope scope = Scope::All, bool enabled = true);
    // An authorised program in the current profile. False when the rule could not be recorded.
    static bool AuthorizeFirewallApp(const QString& imagePath, const QString& name, Scope scope = Scope::All,
                                     IpVersion ipVersion = IpVersion::Any, bool enabled = true);

    // The rules recorded so far, in the order they were first added.
    static QList<PortRule> portRules();
    static QList<ProgramRule> programRules();
};

}  // namespace quorvel::os
