#include "platform/os/ProgramSwap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QSet>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel::os {

namespace {

const QByteArray kJournalHead = "quorvel program update";

// Forward and Back: the steps are being taken or put back. Done and Undone: every step is taken, or every one put
// back, and only the clean-up may be left.
enum class Direction { Forward, Back, Done, Undone };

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

bool renamed(const QString& from, const QString& to)
{
    return ::rename(encodedPath(from).constData(), encodedPath(to).constData()) == 0;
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

// A path of the program's own files, outside the update's folders.
bool programPath(const QString& path) { return insideFolder(path) && !isUpdateWorkName(firstPart(path)); }

QString stagingPath(const QString& rel) { return QLatin1String(kUpdateStagingFolder) + QLatin1Char('/') + rel; }
QString keptPath(const QString& rel) { return QLatin1String(kUpdateKeptFolder) + QLatin1Char('/') + rel; }

// The path of the program's folder that a step changes, as the user would look for it.
QString visiblePath(const SwapStep& s)
{
    if (s.kind != SwapStep::Kind::Move) return s.path;
    return isUpdateWorkName(firstPart(s.path)) ? s.to : s.path;
}

// A second name for the file at from, made whole at to: a hard link, or where the disk cannot link, a copy written
// under a temporary name beside to and renamed once complete, with the same permissions.
bool secondName(const QString& from, const QString& to)
{
    if (::link(encodedPath(from).constData(), encodedPath(to).constData()) == 0) return true;
    if (errno == EEXIST || errno == ENOENT) return false;
    struct stat st {};
    if (::lstat(encodedPath(from).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    QFile in(from);
    QSaveFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) return false;
    QByteArray buf(256 * 1024, Qt::Uninitialized);
    for (qint64 n; (n = in.read(buf.data(), buf.size())) != 0;) {
        if (n < 0 || out.write(buf.constData(), n) != n) {
            out.cancelWriting();
            return false;
        }
    }
    out.setPermissions(in.permissions());
    return out.commit();  // forced to disk, then renamed
}

struct Journal {
    QString version;
    Direction direction = Direction::Forward;
    std::vector<SwapStep> steps;
};

QByteArray stateWord(Direction d)
{
    switch (d) {
    case Direction::Forward: return "forward";
    case Direction::Back: return "back";
    case Direction::Done: return "done";
    case Direction::Undone: return "undone";
    }
    return {};
}

QByteArray journalText(const Journal& j)
{
    QByteArray out = kJournalHead + '\n';
    out += "version=" + j.version.toUtf8() + '\n';
    out += "state=" + stateWord(j.direction) + '\n';
    for (const SwapStep& s : j.steps) {
        switch (s.kind) {
        case SwapStep::Kind::Keep: out += "keep\t" + s.path.toUtf8() + '\n'; break;
        case SwapStep::Kind::Place: out += "place\t" + s.path.toUtf8() + '\n'; break;
        case SwapStep::Kind::MakeFolder: out += "folder\t" + s.path.toUtf8() + '\n'; break;
        case SwapStep::Kind::Move: out += "move\t" + s.path.toUtf8() + '\t' + s.to.toUtf8() + '\n'; break;
        }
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
    bool known = false;
    for (Direction d : {Direction::Forward, Direction::Back, Direction::Done, Direction::Undone})
        if (state == stateWord(d)) {
            j->direction = d;
            known = true;
        }
    if (!known) return false;
    bool moves = false, ours = false;
    for (qsizetype i = 3; i < lines.size(); ++i) {
        if (lines[i].isEmpty()) continue;
        const QList<QByteArray> f = lines[i].split('\t');
        SwapStep s;
        if (f.size() == 2 && (f[0] == "keep" || f[0] == "place" || f[0] == "folder")) {
            s.kind = f[0] == "keep" ? SwapStep::Kind::Keep : f[0] == "place" ? SwapStep::Kind::Place : SwapStep::Kind::MakeFolder;
            s.path = QString::fromUtf8(f[1]);
            if (!programPath(s.path)) return false;
            ours = ours || s.kind != SwapStep::Kind::MakeFolder;
        } else if (f.size() == 3 && f[0] == "move") {
            // An update that an earlier version of the program journaled: a rename of one path to another.
            s.kind = SwapStep::Kind::Move;
            s.path = QString::fromUtf8(f[1]);
            s.to = QString::fromUtf8(f[2]);
            if (!insideFolder(s.path) || !insideFolder(s.to)) return false;
            moves = true;
        } else {
            return false;
        }
        j->steps.push_back(s);
    }
    return !(moves && ours);  // one way of swapping or the other, never both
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

void stepTaken(ProgramSwap::Phase phase, int step)
{
    if (auto& seam = ProgramSwap::stepDone()) seam(phase, step);
}

class Steps {
public:
    Steps(const QString& dir, const std::vector<SwapStep>& all) : dir_(dir)
    {
        for (const SwapStep& s : all)
            if (s.kind == SwapStep::Kind::Keep) kept_.insert(s.path);
    }
    QString at(const QString& rel) const { return dir_.filePath(rel); }

    // Whether a step shows as taken. A kept file reaches the kept folder, and a gathered file leaves the staging
    // folder, only by its own step, and neither comes back while the swap goes forward. Once a swap goes back, a
    // step stays shown as taken after it is put back; putting it back again changes nothing.
    bool taken(const SwapStep& s) const
    {
        switch (s.kind) {
        case SwapStep::Kind::Keep: return liesAt(at(keptPath(s.path)));
        case SwapStep::Kind::Place: return !liesAt(at(stagingPath(s.path)));
        case SwapStep::Kind::MakeFolder: return isFolder(at(s.path));
        case SwapStep::Kind::Move:
            // An earlier version's rename: a kept file stays taken even when something has filled the place it
            // left; the running program's move shows by both ends.
            if (firstPart(s.to) == QLatin1String(kUpdateKeptFolder)) return liesAt(at(s.to));
            return !liesAt(at(s.path)) && liesAt(at(s.to));
        }
        return false;
    }
    bool take(const SwapStep& s) const
    {
        switch (s.kind) {
        case SwapStep::Kind::Keep: {
            const QString kept = at(keptPath(s.path));
            return QDir().mkpath(QFileInfo(kept).absolutePath()) && secondName(at(s.path), kept);
        }
        case SwapStep::Kind::Place: return renamed(at(stagingPath(s.path)), at(s.path));
        case SwapStep::Kind::MakeFolder: return ::mkdir(encodedPath(at(s.path)).constData(), 0755) == 0;
        case SwapStep::Kind::Move: return move(s.path, s.to);
        }
        return false;
    }
    // The step's change undone; true also when it was undone already.
    bool putBack(const SwapStep& s) const
    {
        switch (s.kind) {
        case SwapStep::Kind::Keep: return true;  // the file never left its place; the copy goes with the clean-up
        case SwapStep::Kind::Place:
            if (kept_.contains(s.path)) {
                // The old file renamed back over the new one; once it is there, the kept name is gone.
                const QString kept = at(keptPath(s.path));
                return !liesAt(kept) || renamed(kept, at(s.path));
            }
            // A file the update added.
            return ::unlink(encodedPath(at(s.path)).constData()) == 0 || errno == ENOENT;
        case SwapStep::Kind::MakeFolder:
            return ::rmdir(encodedPath(at(s.path)).constData()) == 0 || errno == ENOENT;
        case SwapStep::Kind::Move: return move(s.to, s.path);
        }
        return false;
    }

private:
    // An earlier version's rename, which never replaces what lies at the target. The kept folder's subfolders are
    // made on the way.
    bool move(const QString& from, const QString& to) const
    {
        if (liesAt(at(to)) || !liesAt(at(from))) return false;
        if (isUpdateWorkName(firstPart(to)) && !QDir().mkpath(QFileInfo(at(to)).absolutePath())) return false;
        return renamed(at(from), at(to));
    }
    QDir dir_;
    QSet<QString> kept_;
};

// The last step taken: the steps go in order and one not taken never looks taken, so it is the last that looks so.
int lastTaken(const Steps& ops, const std::vector<SwapStep>& steps)
{
    for (int i = int(steps.size()) - 1; i >= 0; --i)
        if (ops.taken(steps[size_t(i)])) return i;
    return -1;
}

// The update's folders and journal go, once the journal says how the swap ended (end: Done or Undone): a clean-up
// cut short is then finished by the next start, never taken for a swap half way. A journal that cannot say so leaves
// everything for the next start, which judges the steps again.
void cleanUp(const QString& dir, Journal journal, Direction end)
{
    syncFolderOf(dir);
    if (journal.direction != end) {
        journal.direction = end;
        if (!writeJournal(dir, journal)) return;
    }
    stepTaken(ProgramSwap::Phase::CleanUp, 0);
    QDir(QDir(dir).filePath(QLatin1String(kUpdateStagingFolder))).removeRecursively();
    stepTaken(ProgramSwap::Phase::CleanUp, 1);
    QDir(QDir(dir).filePath(QLatin1String(kUpdateKeptFolder))).removeRecursively();
    syncFolderOf(dir);
    stepTaken(ProgramSwap::Phase::CleanUp, 2);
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
    const Steps ops(dir, journal.steps);
    QStringList failed;
    int putBack = 0;
    for (int i = int(journal.steps.size()) - 1; i >= 0; --i) {
        const SwapStep& s = journal.steps[size_t(i)];
        if (!ops.taken(s)) continue;  // not taken (or, for an earlier version's rename, already put back)
        // A place taken meanwhile by something else (a folder) is not overwritten: the file stays aside and is named.
        if (!ops.putBack(s)) failed << visiblePath(s);
        else stepTaken(ProgramSwap::Phase::Back, putBack++);
    }
    if (!failed.isEmpty()) {
        syncFolderOf(dir);
        if (notRestored) *notRestored = failed;
        return false;  // the journal and the kept copies stay for the next try
    }
    cleanUp(dir, back, Direction::Undone);
    return true;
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
    auto fileAt = [&](const QString& rel) { return liesAt(dir.filePath(rel)) && !isFolder(dir.filePath(rel)); };
    QSet<QString> files;
    bool newProgram = false;
    for (const SwapEntry& e : entries) {
        if (e.folder) continue;
        if (files.contains(e.path) || e.path == movedProgram) {
            *error = QStringLiteral("Пакетът с програмата съдържа недопустимо име: %1").arg(e.path);
            return false;
        }
        if (isFolder(dir.filePath(e.path))) {
            *error = QStringLiteral("%1 не може да бъде поставен: на мястото му има папка.").arg(e.path);
            return false;
        }
        files.insert(e.path);
        newProgram = newProgram || e.path == program;
    }

    QSet<QString> folders;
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
    auto place = [&](const QString& rel) {
        if (liesAt(dir.filePath(rel))) steps->push_back({SwapStep::Kind::Keep, rel, {}});
        steps->push_back({SwapStep::Kind::Place, rel, {}});
    };

    // The running program takes its second name as the new one takes its own: a second link to it waits among the
    // gathered files.
    if (newProgram && fileAt(program)) {
        if (isFolder(dir.filePath(movedProgram))) {
            *error = QStringLiteral("Програмата не може да бъде преместена: на мястото на %1 има папка.").arg(movedProgram);
            return false;
        }
        const QString gathered = dir.filePath(stagingPath(movedProgram));
        QFile::remove(gathered);
        if (!secondName(dir.filePath(program), gathered)) {
            *error = QStringLiteral("Програмата %1 не може да бъде копирана като %2.").arg(program, movedProgram);
            return false;
        }
        place(movedProgram);
    }
    for (const SwapEntry& e : entries) {
        if (e.folder) {
            makeFolders(e.path);
            continue;
        }
        if (e.path.contains(QLatin1Char('/'))) makeFolders(e.path.section(QLatin1Char('/'), 0, -2));
        place(e.path);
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

std::function<void(ProgramSwap::Phase, int)>& ProgramSwap::stepDone()
{
    static std::function<void(Phase, int)> seam;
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
    const Steps ops(dir_, steps_);
    for (size_t i = 0; i < steps_.size(); ++i) {
        if (!ops.take(steps_[i])) {
            const SwapStep& s = steps_[i];
            *error = s.kind == SwapStep::Kind::MakeFolder ? QStringLiteral("Папката %1 не може да бъде създадена.").arg(s.path)
                     : s.kind == SwapStep::Kind::Keep
                         ? QStringLiteral("Копие на досегашния %1 не може да бъде запазено.").arg(s.path)
                         : QStringLiteral("%1 не може да бъде поставен.").arg(visiblePath(s));
            return false;
        }
        stepTaken(Phase::Forward, int(i));
    }
    return true;
}

bool ProgramSwap::undo(QStringList* notRestored)
{
    return putAllBack(dir_, {version_, Direction::Forward, steps_}, notRestored);
}

void ProgramSwap::finish() { cleanUp(dir_, {version_, Direction::Forward, steps_}, Direction::Done); }

UpdateRecovery recoverProgramUpdate(const QString& programDir, bool held, int waitMs)
{
    UpdateRecovery r;
    const QString journalPath = QDir(programDir).filePath(QLatin1String(kUpdateJournalName));
    if (!QFile::exists(journalPath)) return r;
    std::unique_ptr<UpdateLock> lock;
    if (!held) {
        lock = std::make_unique<UpdateLock>(programDir, waitMs);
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
    const Steps ops(programDir, journal.steps);
    if (journal.direction == Direction::Forward) {
        // Finished from the step after the last one taken; a step that cannot be taken now turns it back.
        bool whole = true;
        for (size_t i = size_t(lastTaken(ops, journal.steps) + 1); whole && i < journal.steps.size(); ++i)
            whole = ops.take(journal.steps[i]);
        if (whole) journal.direction = Direction::Done;
    }
    if (journal.direction == Direction::Done || journal.direction == Direction::Undone) {
        // Only the clean-up was left (or is, now that every step is taken).
        const bool done = journal.direction == Direction::Done;
        cleanUp(programDir, journal, journal.direction);
        r.outcome = done ? UpdateRecovery::Outcome::Finished : UpdateRecovery::Outcome::RolledBack;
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
        return what + QStringLiteral(" беше прекъсната (например при спиране на тока) и сега е довършена: всички "
                                     "файлове на програмата са от новата версия.");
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
    case Outcome::Busy:
        return QStringLiteral("В момента друга програма на системата актуализира файловете на програмата в папка %1. "
                              "Изчакайте актуализацията да завърши и стартирайте програмата отново.")
            .arg(QDir::toNativeSeparators(programDir));
    case Outcome::None: break;
    }
    return {};
}

}  // namespace quorvel::os
