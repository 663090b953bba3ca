#pragma once
// A small stand-in for the few registry values the program keeps (the service's log-on value). Values are
// named strings under a root and a key, kept in "registry.ini" in the settings folder. Every question asked
// is also recorded, so that tests can see what the program read and wrote.

#include <QString>
#include <QStringList>

namespace quorvel::os {

class Registry {
public:
    enum class Root { LocalMachine, CurrentUser };

    // The key whose values the desktop runs at log-on. Like on the system it stands in for, it always exists.
    static constexpr const char* RunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

    explicit Registry(Root root = Root::CurrentUser);

    static QString filePath();

    // Opens a key. A key exists when it is the Run key or holds a value; canCreate creates any other key.
    // False (and nothing opened) when the key does not exist and may not be created, or when the settings
    // folder cannot be made.
    bool openKey(const QString& key, bool canCreate);
    void closeKey();
    bool isOpen() const { return !key_.isEmpty(); }

    // Of the open key; a name holding '/' or '\' never exists and cannot be written.
    bool valueExists(const QString& name) const;
    QString readString(const QString& name) const;
    bool writeString(const QString& name, const QString& value);

    // "openKey <root>\<key>", "valueExists <name>", "readString <name>", "writeString <name>=<value>",
    // "closeKey", in the order asked, by every instance of this process.
    static QStringList& calls();

private:
    QString group() const;
    static bool validName(const QString& name);

    Root root_;
    QString key_;
};

}  // namespace quorvel::os
