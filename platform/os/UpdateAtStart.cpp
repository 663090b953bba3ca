#include "platform/os/UpdateAtStart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel::os {

namespace {

// Tells the started copy what its starter found: "<outcome> <version>", read once and taken out of the environment,
// so that a program the started copy runs in turn does not take it for its own.
constexpr const char* kRecoveredVariable = "QUORVEL_UPDATE_RECOVERED";

QByteArray outcomeWord(UpdateRecovery::Outcome outcome)
{
    switch (outcome) {
    case UpdateRecovery::Outcome::Finished: return "finished";
    case UpdateRecovery::Outcome::RolledBack: return "undone";
    default: return "replaced";  // another program ended the update: this one only found its file replaced
    }
}

// What the copy that started this one had found, as that copy would have told it.
struct StartersNote {
    bool present = false;      // this copy was started again by one of the program's own
    bool replacedOnly = false;  // that one found its file replaced by another program's ending of an update
    UpdateRecovery found;       // what it ended itself (None when replacedOnly)
};

StartersNote takeStartersNote()
{
    StartersNote n;
    const QByteArray said = qgetenv(kRecoveredVariable);
    if (said.isNull()) return n;
    ::unsetenv(kRecoveredVariable);
    // Only the program's own words go into a message: a known outcome and a version made of plain characters.
    static const QRegularExpression shape(QStringLiteral("^(finished|undone|replaced) ([0-9A-Za-z._-]{0,32})$"));
    const QRegularExpressionMatch m = shape.match(QString::fromLatin1(said));
    if (!m.hasMatch()) return n;
    n.present = true;
    if (m.captured(1) == QLatin1String("replaced")) {
        n.replacedOnly = true;
        return n;
    }
    n.found.outcome = m.captured(1) == QLatin1String("finished") ? UpdateRecovery::Outcome::Finished
                                                                 : UpdateRecovery::Outcome::RolledBack;
    n.found.version = m.captured(2);
    return n;
}

// The file the running program was started from, by the name it was started under. The system's link to it names it
// with " (deleted)" after the name once another file has taken that name (an update ended meanwhile by another
// program), and Qt then gives no path at all; given is the path when the link cannot be read.
QString startedFile(const QString& given)
{
    QByteArray target(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", target.data(), size_t(target.size()));
    if (n <= 0 || n >= target.size()) return given;
    target.truncate(n);
    static const QByteArray deleted(" (deleted)");
    if (target.endsWith(deleted)) target.chop(deleted.size());
    return QFile::decodeName(target);
}

// Starts program in this process; returns only when that failed, with the system's reason.
QString restart(const QString& program, const CommandLine& commandLine, const UpdateRecovery& found)
{
    const QByteArray note = outcomeWord(found.outcome) + ' ' + found.version.toLatin1();
    ::setenv(kRecoveredVariable, note.constData(), 1);
    std::vector<QByteArray> arguments = commandLine.arguments();
    const QByteArray file = QFile::encodeName(program);
    if (arguments.empty()) arguments.push_back(file);
    std::vector<char*> argv;
    for (QByteArray& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    ::execv(file.constData(), argv.data());
    const int err = errno;
    ::unsetenv(kRecoveredVariable);
    return QString::fromLocal8Bit(std::strerror(err));
}

}  // namespace

CommandLine::CommandLine(int argc, char** argv)
{
    for (int i = 0; i < argc && argv[i]; ++i) arguments_.emplace_back(argv[i]);
}

bool runsReplacedFile(const QString& path)
{
    struct stat running {}, onDisk {};
    if (::stat("/proc/self/exe", &running) != 0 || ::stat(QFile::encodeName(path).constData(), &onDisk) != 0)
        return false;
    return running.st_dev != onDisk.st_dev || running.st_ino != onDisk.st_ino;
}

UpdateAtStart endUnfinishedUpdate(const QString& givenProgram, const CommandLine& commandLine, int waitMs)
{
    UpdateAtStart result;
    const StartersNote starters = takeStartersNote();
    const QString program = startedFile(givenProgram);
    const QString folder = QFileInfo(program).absolutePath();
    result.recovery = recoverProgramUpdate(folder, false, waitMs);
    using Outcome = UpdateRecovery::Outcome;
    const Outcome outcome = result.recovery.outcome;
    // Another program is updating the folder: this one says so and ends, whatever file it runs.
    if (outcome == Outcome::Busy) {
        result.message = result.recovery.message(folder);
        return result;
    }
    if (outcome == Outcome::None && starters.present) {
        // Started again by the copy that found the update: this is the program now on the disk.
        if (starters.replacedOnly) {
            result.message = QStringLiteral("Докато програмата се стартираше, друга програма на системата завърши или "
                                            "отмени актуализация на файловете ѝ. Програмата е стартирана отново от "
                                            "файла, който е сега на диска.");
        } else {
            result.recovery = starters.found;
            result.message = starters.found.message(folder) +
                             (starters.found.outcome == Outcome::Finished
                                  ? QStringLiteral(" Програмата е стартирана отново: работите с новата версия.")
                                  : QStringLiteral(" Програмата е стартирана отново: работите с версията отпреди "
                                                   "актуализацията."));
        }
    } else {
        result.message = result.recovery.message(folder);
    }
    // Whoever ended the update (this program, or another one while this one waited for it or was starting), a
    // program whose file is no longer the one on the disk goes on as that file. A copy that was itself started
    // again never starts another: the file changed under it once more.
    if (runsReplacedFile(program)) {
        const QString why = starters.present ? QStringLiteral("файлът на програмата се смени отново")
                                             : restart(program, commandLine, result.recovery);
        result.restartFailed = true;
        if (!result.message.isEmpty()) result.message += QLatin1Char(' ');
        result.message += QStringLiteral("Програмата, която работи в момента, не е тази от файла %1 и не можа да "
                                         "бъде стартирана отново (%2). Стартирайте програмата отново.")
                              .arg(QDir::toNativeSeparators(program), why);
    }
    return result;
}

}  // namespace quorvel::os
