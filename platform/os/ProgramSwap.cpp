#include "platform/os/ProgramSwap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel::os {

namespace {

const QByteArray kJournalHead = "quorvel program update";

enum class Direction { Forward, Back, Done };

QByteArray encodedPath(const QString& path) { return QFile::encodeName(path); }

// Whether anything lies at path, a dangling link included.
bool liesAt(const QString& path)
{
    struct stat st {};
    return ::lstat(encodedPath(path).constData(), &st) == 0;
}

bool isFolder(const QString& path)
{
    struct stat st {};
    return ::lstat(encodedPath(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// What has been renamed or made is on the disk before the next word about it is.
void syncFolderOf(const QString& dir)
{
    const int fd = ::open(encodedPath(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::syncfs(fd);
    ::close(fd);
}

QString firstPart(const QString& rel) { return rel.section(QLatin1Char('/'), 0, 0); }

// A relative path that stays inside the program's folder: what a journal may name.
bool insideFolder(const QString& path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char('\\'))) return false;
    for (const QString& part : path.split(QLatin1Char('/')))
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) return false;
    for (QChar c : path)
        if (c.unicode() < 0x20) return false;
    return true;
}

QString stagingPath(const QString& rel) { return QLatin1String(kUpdateStagingFolder) + QLatin1Char('/') + rel; }
QString keptPath(const QString& rel) { return QLatin1String(kUpdateKeptFolder) + QLatin1Char('/') + rel; }

// The path of the program's folder that a step changes, as the user would look for it.
QString visiblePath(const SwapStep& s)
{
    if (s.kind == SwapStep::Kind::MakeFolder) return s.from;
    return isUpdateWorkName(firstPart(s.from)) ? s.to : s.from;
}

struct Journal {
    QString version;
    Direction direction = Direction::Forward;
    std::vector<SwapStep> steps;
};

QByteArray journalText(const Journal& j)
{
    QByteArray out = kJournalHead + '\n';
    out += "version=" + j.version.toUtf8() + '\n';
    out += j.direction == Direction::Forward ? "state=forward\n" : j.direction == Direction::Back ? "state=back\n" : "state=done\n";
    for (const SwapStep& s : j.steps) {
        if (s.kind == SwapStep::Kind::MakeFolder) out += "folder\t" + s.from.toUtf8() + '\n';
        else out += "move\t" + s.from.toUtf8() + '\t' + s.to.toUtf8() + '\n';
    }
    return out;
}

bool readJournal(const QString& path, Journal* j)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QList<QByteArray> lines = f.readAll().split('\n');
    if (lines.size() < 3 || lines[0] != kJournalHead || !lines[1].startsWith("version=") || !lines[2].startsWith("state="))
        return false;
    j->version = QString::fromUtf8(lines[1].mid(8));
    const QByteArray state = lines[2].mid(6);
    if (state == "forward") j->direction = Direction::Forward;
    else if (state == "back") j->direction = Direction::Back;
    else if (state == "done") j->direction = Direction::Done;
    else return false;
    for (qsizetype i = 3; i < lines.size(); ++i) {
        if (lines[i].isEmpty()) continue;
        const QList<QByteArray> f = lines[i].split('\t');
        SwapStep s;
        if (f.size() == 2 && f[0] == "folder") {
            s.kind = SwapStep::Kind::MakeFolder;
            s.from = QString::fromUtf8(f[1]);
        } else if (f.size() == 3 && f[0] == "move") {
            s.from = QString::fromUtf8(f[1]);
            s.to = QString::fromUtf8(f[2]);
            if (!insideFolder(s.to)) return false;
        } else {
            return false;
        }
        if (!insideFolder(s.from)) return false;
        j->steps.push_back(s);
    }
    return true;
}

// Writes the journal whole in place of the earlier one, forced to disk.
bool writeJournal(const QString& dir, const Journal& j)
{
    QSaveFile f(QDir(dir).filePath(QLatin1String(kUpdateJournalName)));
    if (!f.open(QIODevice::WriteOnly)) return false;
    const QByteArray text = journalText(j);
    if (f.write(text) != text.size() || !f.commit()) return false;  // commit forces the text to disk
    syncFolderOf(dir);
    return true;
}

class Steps {
public:
    explicit Steps(const QString& dir) : dir_(dir) {}
    QString at(const QString& rel) const { return dir_.filePath(rel); }

    // Whether a step shows as taken (and not put back). A new file leaves the staging folder only by its own step; a
    // kept file reaches the kept folder only by its own step, and stays taken even when something has filled the
    // place it left (putting it back then fails, and says so); the running program's move shows by both ends.
    bool taken(const SwapStep& s) const
    {
        if (s.kind == SwapStep::Kind::MakeFolder) return isFolder(at(s.from));
        if (firstPart(s.to) == QLatin1String(kUpdateKeptFolder)) return liesAt(at(s.to));
        return !liesAt(at(s.from)) && liesAt(at(s.to));
    }
    bool take(const SwapStep& s) const
    {
        if (s.kind == SwapStep::Kind::MakeFolder) return ::mkdir(encodedPath(at(s.from)).constData(), 0755) == 0;
        return move(s.from, s.to);
    }
    bool putBack(const SwapStep& s) const
    {
        if (s.kind == SwapStep::Kind::MakeFolder) return ::rmdir(encodedPath(at(s.from)).constData()) == 0;
        return move(s.to, s.from);
    }

private:
    // A rename that never replaces what lies at the target. The kept folder's subfolders are made on the way.
    bool move(const QString& from, const QString& to) const
    {
        if (liesAt(at(to)) || !liesAt(at(from))) return false;
        if (isUpdateWorkName(firstPart(to)) && !QDir().mkpath(QFileInfo(at(to)).absolutePath()))
            return false;
        return ::rename(encodedPath(at(from)).constData(), encodedPath(at(to)).constData()) == 0;
    }
    QDir dir_;
};

// The last step taken: the steps go in order and one not taken never looks taken, so it is the last that looks so.
int lastTaken(const Steps& ops, const std::vector<SwapStep>& steps)
{
    for (int i = int(steps.size()) - 1; i >= 0; --i)
        if (ops.taken(steps[size_t(i)])) return i;
    return -1;
}

void removeWorkFolders(const QString& dir)
{
    QDir(QDir(dir).filePath(QLatin1String(kUpdateStagingFolder))).removeRecursively();
    QDir(QDir(dir).filePath(QLatin1String(kUpdateKeptFolder))).removeRecursively();
}

void dropJournal(const QString& dir)
{
    QFile::remove(QDir(dir).filePath(QLatin1String(kUpdateJournalName)));
    syncFolderOf(dir);
}

// Every step taken put back, last first; what could not go back is named.
bool putAllBack(const QString& dir, const Journal& journal, QStringList* notRestored)
{
    Journal back = journal;
    back.direction = Direction::Back;
    if (journal.direction != Direction::Back && !writeJournal(dir, back)) {
        if (notRestored) *notRestored << QLatin1String(kUpdateJournalName);
        return false;
    }
    const Steps ops(dir);
    QStringList failed;
    for (int i = int(journal.steps.size()) - 1; i >= 0; --i) {
        const SwapStep& s = journal.steps[size_t(i)];
        if (!ops.taken(s)) continue;  // not taken, or already put back
        // A place taken meanwhile by something else is not overwritten: the file stays aside and is named.
        if (!ops.putBack(s)) failed << visiblePath(s);
        else if (auto& seam = ProgramSwap::stepDone()) seam(true, i);
    }
    if (!failed.isEmpty()) {
        syncFolderOf(dir);
        if (notRestored) *notRestored = failed;
        return false;  // the journal and the kept copies stay for the next try
    }
    syncFolderOf(dir);
    removeWorkFolders(dir);
    dropJournal(dir);
    return true;
}

void finishDone(const QString& dir, Journal journal)
{
    syncFolderOf(dir);
    journal.direction = Direction::Done;
    writeJournal(dir, journal);
    removeWorkFolders(dir);
    dropJournal(dir);
}

}  // namespace

bool isUpdateWorkName(const QString& name)
{
    return name == QLatin1String(kUpdateStagingFolder) || name == QLatin1String(kUpdateKeptFolder) ||
           name == QLatin1String(kUpdateJournalName) || name == QLatin1String(kUpdateLockName);
}

bool planProgramSwap(const QString& programDir, const std::vector<SwapEntry>& entries, const QString& program,
                     const QString& movedProgram, std::vector<SwapStep>* steps, QString* error)
{
    const QDir dir(programDir);
    QSet<QString> gone, made, folders, kept;
    // Whether a file (or a link) lies at rel once the steps so far are taken.
    auto fileAt = [&](const QString& rel) {
        if (made.contains(rel)) return true;
        if (gone.contains(rel)) return false;
        return liesAt(dir.filePath(rel)) && !isFolder(dir.filePath(rel));
    };
    auto keep = [&](const QString& rel) {
        kept.insert(rel);
        steps->push_back({SwapStep::Kind::Move, rel, keptPath(rel)});
        gone.insert(rel);
        made.remove(rel);
    };
    auto makeFolders = [&](const QString& rel) {
        QString sofar;
        for (const QString& part : rel.split(QLatin1Char('/'))) {
            sofar = sofar.isEmpty() ? part : sofar + QLatin1Char('/') + part;
            if (folders.contains(sofar) || isFolder(dir.filePath(sofar))) continue;
            // A file in the way makes the step fail when it is taken, and the swap goes back.
            steps->push_back({SwapStep::Kind::MakeFolder, sofar, {}});
            folders.insert(sofar);
        }
    };

    if (fileAt(program)) {
        if (isFolder(dir.filePath(movedProgram))) {
            *error = QStringLiteral("Програмата не може да бъде преместена: на мястото на %1 има папка.").arg(movedProgram);
            return false;
        }
        if (fileAt(movedProgram)) keep(movedProgram);
        steps->push_back({SwapStep::Kind::Move, program, movedProgram});
        gone.insert(program);
        made.insert(movedProgram);
        gone.remove(movedProgram);
    }
    QSet<QString> placed;
    for (const SwapEntry& e : entries) {
        if (e.folder) {
            makeFolders(e.path);
            continue;
        }
        if (placed.contains(e.path) || e.path == movedProgram) {
            *error = QStringLiteral("Пакетът с програмата съдържа недопустимо име: %1").arg(e.path);
            return false;
        }
        if (!made.contains(e.path) && !gone.contains(e.path) && isFolder(dir.filePath(e.path))) {
            *error = QStringLiteral("%1 не може да бъде поставен: на мястото му има папка.").arg(e.path);
            return false;
        }
        if (e.path.contains(QLatin1Char('/'))) makeFolders(e.path.section(QLatin1Char('/'), 0, -2));
        if (fileAt(e.path)) keep(e.path);
        steps->push_back({SwapStep::Kind::Move, stagingPath(e.path), e.path});
        placed.insert(e.path);
        made.insert(e.path);
    }
    return true;
}

UpdateLock::UpdateLock(const QString& programDir, int waitMs)
    : lock_(std::make_unique<QLockFile>(QDir(programDir).filePath(QLatin1String(kUpdateLockName))))
{
    lock_->tryLock(waitMs);
}

UpdateLock::~UpdateLock() = default;

bool UpdateLock::held() const { return lock_->isLocked(); }

ProgramSwap::ProgramSwap(QString programDir, QString version, std::vector<SwapStep> steps)
    : dir_(std::move(programDir)), version_(std::move(version)), steps_(std::move(steps))
{
}

std::function<void(bool, int)>& ProgramSwap::stepDone()
{
    static std::function<void(bool, int)> seam;
    return seam;
}

bool ProgramSwap::run(QString* error)
{
    // The gathered files are on the disk before the journal says that they go in.
    syncFolderOf(dir_);
    if (!writeJournal(dir_, {version_, Direction::Forward, steps_})) {
        *error = QStringLiteral("Дневникът на актуализацията не може да бъде записан в %1.").arg(QDir::toNativeSeparators(dir_));
        return false;
    }
    const Steps ops(dir_);
    for (size_t i = 0; i < steps_.size(); ++i) {
        if (!ops.take(steps_[i])) {
            const SwapStep& s = steps_[i];
            *error = s.kind == SwapStep::Kind::MakeFolder
                         ? QStringLiteral("Папката %1 не може да бъде създадена.").arg(s.from)
                         : QStringLiteral("%1 не може да бъде поставен.").arg(visiblePath(s));
            return false;
        }
        if (auto& seam = stepDone()) seam(false, int(i));
    }
    return true;
}

bool ProgramSwap::undo(QStringList* notRestored)
{
    return putAllBack(dir_, {version_, Direction::Forward, steps_}, notRestored);
}

void ProgramSwap::finish() { finishDone(dir_, {version_, Direction::Forward, steps_}); }

UpdateRecovery recoverProgramUpdate(const QString& programDir, bool held)
{
    UpdateRecovery r;
    const QString journalPath = QDir(programDir).filePath(QLatin1String(kUpdateJournalName));
    if (!QFile::exists(journalPath)) return r;
    std::unique_ptr<UpdateLock> lock;
    if (!held) {
        lock = std::make_unique<UpdateLock>(programDir, 2000);
        if (!lock->held()) {
            r.outcome = UpdateRecovery::Outcome::Busy;
            return r;
        }
        if (!QFile::exists(journalPath)) return r;  // another program ended it meanwhile
    }
    Journal journal;
    if (!readJournal(journalPath, &journal)) {
        r.outcome = UpdateRecovery::Outcome::Unreadable;
        return r;
    }
    r.version = journal.version;
    const Steps ops(programDir);
    if (journal.direction == Direction::Forward) {
        // Finished from the step after the last one taken; a step that cannot be taken now turns it back.
        bool whole = true;
        for (size_t i = size_t(lastTaken(ops, journal.steps) + 1); whole && i < journal.steps.size(); ++i)
            whole = ops.take(journal.steps[i]);
        if (whole) journal.direction = Direction::Done;
    }
    if (journal.direction == Direction::Done) {
        finishDone(programDir, journal);
        r.outcome = UpdateRecovery::Outcome::Finished;
        return r;
    }
    r.outcome = putAllBack(programDir, journal, &r.notRestored) ? UpdateRecovery::Outcome::RolledBack
                                                                 : UpdateRecovery::Outcome::Incomplete;
    return r;
}

QString UpdateRecovery::message(const QString& programDir) const
{
    const QString what = version.isEmpty() ? QStringLiteral("Актуализацията на програмата")
                                           : QStringLiteral("Актуализацията на програмата до версия %1").arg(version);
    switch (outcome) {
    case Outcome::Finished:
        return what + QStringLiteral(" беше прекъсната (например при спиране на тока) и сега е довършена: работите с "
                                     "новата версия.");
    case Outcome::RolledBack:
        return what + QStringLiteral(" беше прекъсната (например при спиране на тока) и е отменена: всички файлове на "
                                     "програмата са върнати такива, каквито бяха преди нея.");
    case Outcome::Incomplete:
        return what + QStringLiteral(" беше прекъсната и не можа да бъде отменена докрай. Не бяха върнати: %1. "
                                     "Старите им копия са запазени в папка %2; следващото стартиране ще опита отново. "
                                     "Съобщете на екипа за поддръжка.")
                          .arg(notRestored.join(QStringLiteral(", ")),
                               QDir::toNativeSeparators(QDir(programDir).filePath(QLatin1String(kUpdateKeptFolder))));
    case Outcome::Unreadable:
        return what + QStringLiteral(" е останала недовършена, но дневникът й %1 не може да бъде прочетен. Файловете на "
                                     "програмата не са променяни. Съобщете на екипа за поддръжка.")
                          .arg(QDir::toNativeSeparators(QDir(programDir).filePath(QLatin1String(kUpdateJournalName))));
    case Outcome::None:
    case Outcome::Busy: break;
    }
    return {};
}

}  // namespace quorvel::os
