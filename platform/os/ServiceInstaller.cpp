#include "platform/os/ServiceInstaller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include "platform/os/ServiceManager.h"

namespace quorvel::os {

namespace {

const QString kSuffix = QStringLiteral(".service");

// systemd reads ExecStart's first word with C-like quoting and expands '%' specifiers and '$' variables,
// so each of those is escaped; a line break would end the setting and is refused by the caller.
QString quoteForSystemd(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"')) out += QLatin1Char('\\');
        else if (c == QLatin1Char('%')) out += QLatin1Char('%');
        else if (c == QLatin1Char('$')) out += QLatin1Char('$');
        out += c;
    }
    return out + QLatin1Char('"');
}

bool hasLineBreak(const QString& text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

}  // namespace

QString serviceUnitText(const QString& description, const QString& program, const QString& home)
{
    // A crash is restarted, but a program that keeps failing is given up after five starts in ten minutes. The
    // practice folder is the only thing passed on: accounts and passwords stay in the settings file.
    const QString environment = home.isEmpty() ? QString()
                                               : QStringLiteral("Environment=%1\n").arg(quoteForSystemd(
                                                     QStringLiteral("QUORVEL_HOME=") + home));
    return QStringLiteral("[Unit]\nDescription=%1\nStartLimitIntervalSec=600\nStartLimitBurst=5\n\n"
                          "[Service]\nType=simple\n%3ExecStart=%2\nRestart=on-failure\nRestartSec=10\n\n"
                          "[Install]\nWantedBy=default.target\n")
        .arg(description, quoteForSystemd(program), environment);
}

ServiceInstaller::ServiceInstaller(QString systemctl, int timeLimitMs)
    : program_(std::move(systemctl)), timeLimitMs_(timeLimitMs)
{
    if (program_.isEmpty()) program_ = QStandardPaths::findExecutable(QStringLiteral("systemctl"));
}

QString ServiceInstaller::unitFilePath(const QString& name) { return QDir(systemdUserUnitDir()).filePath(name + kSuffix); }

bool ServiceInstaller::isInstalled(const QString& name)
{
    return isValidServiceName(name) && QFileInfo::exists(unitFilePath(name));
}

std::optional<QStringList> ServiceInstaller::installedServices()
{
    const QFileInfo folder(systemdUserUnitDir());
    if (!folder.exists()) return QStringList();  // nothing was ever installed
    if (!folder.isDir() || !folder.isReadable()) return std::nullopt;
    QStringList names;
    const QStringList files = QDir(folder.filePath()).entryList({QStringLiteral("*") + kSuffix}, QDir::Files);
    for (const QString& f : files) names << f.chopped(kSuffix.size());
    return names;
}

void ServiceInstaller::systemctl(const QStringList& arguments)
{
    if (program_.isEmpty()) return;
    calls_ << arguments.join(QLatin1Char(' '));
    QProcess process;
    process.setProgram(program_);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    // The outcome does not matter: without a user session systemd cannot be told, and the unit is read at the
    // next session start anyway.
    if (!process.waitForStarted(timeLimitMs_) || !process.waitForFinished(timeLimitMs_)) {
        process.kill();
        process.waitForFinished(1000);
    }
}

bool ServiceInstaller::install(const QString& name, const QString& description, const QString& program, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (!isValidServiceName(name)) return fail(QStringLiteral("invalid service name"));
    const QString home = QString::fromLocal8Bit(qgetenv("QUORVEL_HOME"));
    if (hasLineBreak(description) || hasLineBreak(program) || hasLineBreak(home))
        return fail(QStringLiteral("line break in the unit"));
    if (!QDir::isAbsolutePath(program)) return fail(QStringLiteral("the service program must be an absolute path"));
    if (!QDir().mkpath(systemdUserUnitDir())) return fail(QStringLiteral("cannot create ") + systemdUserUnitDir());

    QSaveFile file(unitFilePath(name));
    if (!file.open(QIODevice::WriteOnly)) return fail(file.errorString());
    file.write(serviceUnitText(description, QDir::cleanPath(program), home).toUtf8());
    if (!file.commit()) return fail(file.errorString());

    systemctl({QStringLiteral("--user"), QStringLiteral("daemon-reload")});
    systemctl({QStringLiteral("--user"), QStringLiteral("enable"), QStringLiteral("--now"), name + kSuffix});
    return true;
}

bool ServiceInstaller::uninstall(const QString& name, QString* error)
{
    if (!isValidServiceName(name)) {
        if (error) *error = QStringLiteral("invalid service name");
        return false;
    }
    const QString path = unitFilePath(name);
    if (QFileInfo::exists(path)) systemctl({QStringLiteral("--user"), QStringLiteral("disable"), name + kSuffix});

    // systemctl's own start link, left dangling when disable could not run.
    const QFileInfo link(QDir(systemdUserUnitDir()).filePath(QStringLiteral("default.target.wants/") + name + kSuffix));
    if (link.isSymLink()) QFile::remove(link.filePath());

    if (QFileInfo::exists(path) && !QFile::remove(path)) {
        if (error) *error = QStringLiteral("cannot remove ") + path;
        return false;
    }
    systemctl({QStringLiteral("--user"), QStringLiteral("daemon-reload")});
    return true;
}

}  // namespace quorvel::os
