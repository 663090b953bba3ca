#include "prescriptions/DrugFiles.h"

#include <QFile>
#include <vector>

#include "platform/core/Folders.h"
#include "platform/text/Cp1251.h"

namespace quorvel::drugfiles {

namespace {

// The fields of one line as byte ranges: "|" is one byte in Windows-1251 and never part of another character,
// so the line is split before anything is decoded, and only the fields looked at are decoded.
struct Fields {
    QByteArrayView line;
    std::vector<qsizetype> bars;  // positions of the separators
    qsizetype count() const { return qsizetype(bars.size()) + 1; }
    // Field n, counted from 1, as bytes without the blanks around it.
    QByteArrayView raw(qsizetype n) const
    {
        const qsizetype from = n == 1 ? 0 : bars[n - 2] + 1;
        const qsizetype to = n - 1 < qsizetype(bars.size()) ? bars[n - 1] : line.size();
        return line.sliced(from, to - from).trimmed();
    }
    // Field n decoded.
    QString at(qsizetype n) const { return text::fromCp1251(raw(n).toByteArray()); }
};

// Calls each(fields) for every line of the file, until it returns false. A file that cannot be read has no lines.
template <typename Each>
void readLines(const QString& path, Each each)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return;
    const QByteArray all = f.readAll();
    Fields fields;
    qsizetype start = 0;
    while (start < all.size()) {
        qsizetype end = all.indexOf('\n', start);
        if (end < 0) end = all.size();
        qsizetype stop = end;
        while (stop > start && (all[stop - 1] == '\r' || all[stop - 1] == '\n')) --stop;
        fields.line = QByteArrayView(all.constData() + start, stop - start);
        fields.bars.clear();
        for (qsizetype i = 0; i < fields.line.size(); ++i)
            if (fields.line[i] == '|') fields.bars.push_back(i);
        if (!each(fields)) break;
        start = end + 1;
    }
}

// The codes sought, as the file spells them, each with its own text.
QHash<QByteArray, QString> encoded(const QStringList& codes)
{
    QHash<QByteArray, QString> out;
    for (const QString& c : codes)
        if (!c.trimmed().isEmpty()) out.insert(text::toCp1251(c.trimmed()), c.trimmed());
    return out;
}

}  // namespace

QString nduPath() { return Folders::join(Folders::localDir(), QStringLiteral("Drugs.NDU")); }
QString dpuPath() { return Folders::join(Folders::localDir(), QStringLiteral("Drugs-presc.DPU")); }

QHash<QString, int> restrictions(const QString& path, const QStringList& codes)
{
    QHash<QString, int> out;
    QHash<QByteArray, QString> open = encoded(codes);
    if (open.isEmpty()) return out;
    readLines(path, [&](const Fields& f) {
        if (f.count() < 2) return true;
        const auto it = open.constFind(f.raw(1).toByteArray());
        if (it == open.cend()) return true;
        const QString code = *it;
        bool ok = false;
        const int value = f.at(2).toInt(&ok);
        if (!ok) return true;
        out.insert(code, value);
        if (value == 3) open.erase(it);
        return !open.isEmpty();
    });
    return out;
}

QHash<QString, QString> paymentLevels(const QString& path, const QStringList& codes)
{
    QHash<QString, QString> out;
    QHash<QByteArray, QString> open = encoded(codes);
    if (open.isEmpty()) return out;
    readLines(path, [&](const Fields& f) {
        if (f.count() < 15) return true;
        const auto it = open.constFind(f.raw(3).toByteArray());
        if (it == open.cend()) return true;
        out.insert(*it, f.at(15));
        open.erase(it);
        return !open.isEmpty();
    });
    return out;
}

}  // namespace quorvel::drugfiles
