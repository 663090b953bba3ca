#include "fundreports/ReportJoin.h"
#include "platform/core/OwnerOnly.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <string.h>

namespace quorvel::fundreports {

namespace {

constexpr qint64 kBlock = 256 * 1024;

// Reads in from its position until the first occurrence of marker has been read, writing what it reads to out
// (when given) up to and including the marker, and leaves in just after the marker. The same as shifting every
// byte read through a window of the marker's length and stopping when the window equals it. False when the
// file ends first (everything read written) or cannot be read.
// The first place of marker in data, or -1; glibc's search is many times faster than a byte loop on the long
// Doctor element.
qsizetype find(QByteArrayView data, const QByteArray& marker)
{
    const void* hit = ::memmem(data.data(), static_cast<size_t>(data.size()), marker.constData(), static_cast<size_t>(marker.size()));
    return hit ? static_cast<const char*>(hit) - data.data() : -1;
}

bool copyThrough(QFile& in, const QByteArray& marker, QIODevice* out, bool& failed)
{
    const qsizetype m = marker.size();
    const auto put = [&](const char* data, qint64 size) {
        if (out && size > 0 && out->write(data, size) != size) failed = true;
        return !failed;
    };
    QByteArray carry;  // the last bytes read and not yet written: a marker may begin there
    QByteArray block(kBlock, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(block.data(), kBlock);
        if (n < 0) {
            failed = true;
            return false;
        }
        if (n == 0) {
            put(carry.constData(), carry.size());
            return false;
        }
        const QByteArrayView data(block.constData(), n);
        // A marker that begins in the carried bytes and ends in this block.
        if (!carry.isEmpty()) {
            const QByteArray joint = carry + data.first(std::min<qint64>(n, m - 1)).toByteArray();
            const qsizetype at = joint.indexOf(marker);
            if (at >= 0) {
                const qsizetype end = at + m;
                if (!put(joint.constData(), end)) return false;
                // What was read past the marker is read again by the next step.
                if (!in.seek(in.pos() - (n - (end - carry.size())))) failed = true;
                return !failed;
            }
        }
        const qsizetype at = find(data, marker);
        if (at >= 0) {
            const qsizetype end = at + m;
            if (!put(carry.constData(), carry.size()) || !put(block.constData(), end)) return false;
            if (!in.seek(in.pos() - (n - end))) failed = true;
            return !failed;
        }
        if (n >= m - 1) {
            if (!put(carry.constData(), carry.size()) || !put(block.constData(), n - (m - 1))) return false;
            carry = data.last(m - 1).toByteArray();
        } else {
            carry.append(data.data(), n);
            const qsizetype flush = carry.size() - (m - 1);
            if (flush > 0) {
                if (!put(carry.constData(), flush)) return false;
                carry.remove(0, flush);
            }
        }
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
    restrictToOwner(out);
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
