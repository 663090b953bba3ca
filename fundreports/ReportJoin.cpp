#include "fundreports/ReportJoin.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace quorvel::fundreports {

namespace {

constexpr qint64 kBlock = 256 * 1024;

// Reads in from its position until the first occurrence of marker has been read, writing what it reads to out
// (when given) up to and including the marker, and leaves in just after the marker. The same as shifting every
// byte read through a window of the marker's length and stopping when the window equals it. False when the
// file ends first (everything read written) or cannot be read.
bool copyThrough(QFile& in, const QByteArray& marker, QIODevice* out, bool& failed)
{
    QByteArray pending;
    QByteArray block(kBlock, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(block.data(), kBlock);
        if (n < 0) {
            failed = true;
            return false;
        }
        if (n == 0) {
            if (out && !pending.isEmpty() && out->write(pending) != pending.size()) failed = true;
            return false;
        }
        pending.append(block.constData(), n);
        const qsizetype at = pending.indexOf(marker);
        if (at >= 0) {
            const qsizetype end = at + marker.size();
            if (out && out->write(pending.constData(), end) != end) failed = true;
            // What was read past the marker is read again by the next step.
            if (!in.seek(in.pos() - (pending.size() - end))) failed = true;
            return !failed;
        }
        // The marker may start in the last bytes of this block and end in the next.
        const qsizetype keep = std::min<qsizetype>(pending.size(), marker.size() - 1);
        const qsizetype flush = pending.size() - keep;
        if (out && flush > 0 && out->write(pending.constData(), flush) != flush) {
            failed = true;
            return false;
        }
        pending.remove(0, flush);
    }
}

const QByteArray kStart = QByteArrayLiteral("<Doctor");
const QByteArray kEnd = QByteArrayLiteral("/Doctor>");

}  // namespace

QString JoinOutcome::caption() const
{
    return status == Status::Joined ? QString() : QStringLiteral("Внимание");
}

QString JoinOutcome::text() const
{
    switch (status) {
    case Status::Joined:
        return {};
    case Status::SameAsInput:
        return QStringLiteral("Изходният файл не може да бъде един от обединяваните файлове!");
    case Status::MissingFile:
        return QStringLiteral("Липсващ файл: ") + path;
    case Status::NotAReport:
        return QStringLiteral("Файлът не е електронен отчет: ") + path;
    case Status::OutputFailed:
        return QStringLiteral("Не може да бъде отворен файл: файл: ") + path;
    }
    return {};
}

bool ReportJoin::sameFile(const QString& a, const QString& b)
{
    const QFileInfo fa(a), fb(b);
    if (fa.absoluteFilePath() == fb.absoluteFilePath()) return true;
    const QString ca = fa.canonicalFilePath(), cb = fb.canonicalFilePath();
    return !ca.isEmpty() && ca == cb;
}

JoinOutcome ReportJoin::join(const QStringList& inputs, const QString& output)
{
    using S = JoinOutcome::Status;
    if (inputs.isEmpty() || output.isEmpty()) return {S::OutputFailed, output};
    for (const QString& in : inputs)
        if (sameFile(in, output)) return {S::SameAsInput, output};

    QFile first(inputs.constFirst());
    if (!first.open(QIODevice::ReadOnly)) return {S::MissingFile, inputs.constFirst()};
    QSaveFile out(output);
    if (!out.open(QIODevice::WriteOnly)) return {S::OutputFailed, output};
    const auto abandon = [&](S status, const QString& path) {
        out.cancelWriting();
        return JoinOutcome{status, path};
    };

    bool failed = false;
    // The first file up to and including the end of its Doctor element.
    if (!copyThrough(first, kStart, &out, failed) || !copyThrough(first, kEnd, &out, failed))
        return abandon(failed ? S::OutputFailed : S::NotAReport, failed ? output : inputs.constFirst());

    for (qsizetype i = 1; i < inputs.size(); ++i) {
        QFile further(inputs.at(i));
        if (!further.open(QIODevice::ReadOnly)) return abandon(S::MissingFile, inputs.at(i));
        if (!copyThrough(further, kStart, nullptr, failed)) return abandon(S::NotAReport, inputs.at(i));
        if (out.write(kStart) != kStart.size()) return abandon(S::OutputFailed, output);
        if (!copyThrough(further, kEnd, &out, failed))
            return abandon(failed ? S::OutputFailed : S::NotAReport, failed ? output : inputs.at(i));
    }

    // The rest of the first file: the line break, "</Practice>" and the line break.
    QByteArray block(kBlock, Qt::Uninitialized);
    for (;;) {
        const qint64 n = first.read(block.data(), kBlock);
        if (n < 0) return abandon(S::OutputFailed, output);
        if (n == 0) break;
        if (out.write(block.constData(), n) != n) return abandon(S::OutputFailed, output);
    }
    if (!out.commit()) return {S::OutputFailed, output};
    return {};
}

}  // namespace quorvel::fundreports
