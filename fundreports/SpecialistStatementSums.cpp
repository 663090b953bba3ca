/*
 * Turns rows of figures into fixed-size binary records and back, and adds several loaded files
 * into one table. Writing runs from record() and cellValue() through encode() to save(); reading
 * runs from load() through decode(), which refuses the whole file at its first bad record, and the
 * lists it returns feed joinSavedSums(). Both directions share the byte offsets and the −1.0
 * marker. value() turns the marker into an absent Decimal, so the adding itself never meets it.
 */
#include "fundreports/SpecialistStatementSums.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "platform/text/Cp1251.h"

namespace quorvel::fundreports {

namespace {

constexpr int kFirstAt = 1 + SpecSumFile::kLabelBytes;  // 256
// The second double ends at 264 + 8 = 272, which has to stay equal to kRecordSize.
constexpr int kSecondAt = kFirstAt + 8;                  // 264

// The bits are copied with memcpy, so the address needs no alignment, and are put in little-endian
// order first, so the file does not depend on the machine.
void putDouble(char* at, double v)
{
    const quint64 bits = qToLittleEndian(std::bit_cast<quint64>(v));
    std::memcpy(at, &bits, sizeof bits);
}

double getDouble(const char* at)
{
    quint64 bits;
    std::memcpy(&bits, at, sizeof bits);
    return std::bit_cast<double>(qFromLittleEndian(bits));
}

// The empty marker passes too, being a finite number within the bound; value() sorts it out later.
bool usable(double v) { return std::isfinite(v) && std::fabs(v) <= SpecSumFile::kLargest; }

// A value with that many decimals, rounded half up once, here, from the decimal it was typed as: a cell of 0,285
// is 0,29, not the 0,28 of its binary double.
Decimal scaled(double v, int decimals) { return Decimal::fromDouble(v).value_or(Decimal()).rounded(decimals); }

// Counts are whole in every file this window writes; a typed fraction is kept to the millionth and the sum cut to
// its whole part when shown.
std::optional<Decimal> value(double v, bool money)
{
    // An exact comparison works because an empty cell is written as exactly −1.0, while
    // cellValue() moves a real −1 to about −0.9999999999999999. That one passes here and is
    // rounded back to −1.
    if (v == SpecSumFile::kEmpty) return std::nullopt;
    return scaled(v, money ? 2 : 6);
}

void addInto(std::optional<Decimal>& sum, double v, bool money)
{
    const auto x = value(v, money);
    if (!x) return;
    sum = sum ? *sum + *x : *x;
}

}  // namespace

SavedSumRecord SpecSumFile::record(const QString& caption, double first, double second)
{
    // Windows-1251 has one byte per character, so the cut cannot split a character.
    QByteArray label = text::toCp1251(caption).left(kLabelBytes);
    // joinSavedSums() skips empty labels, so a row without a caption needs the space to be added
    // at all.
    if (label.isEmpty()) label = " ";
    return {label, first, second};
}

double SpecSumFile::cellValue(double v) { return v == kEmpty ? std::nextafter(kEmpty, 0.0) : v; }

QByteArray SpecSumFile::encode(const QList<SavedSumRecord>& records)
{
    // Zero filling settles the unused caption bytes: a caption of 10 bytes takes bytes 1 to 10 of
    // its record and leaves 11 to 255 zero.
    QByteArray out(records.size() * kRecordSize, '\0');
    char* at = out.data();
    for (const SavedSumRecord& r : records) {
        const QByteArray label = r.label.left(kLabelBytes);
        // A length above 127 does not fit a signed char, so it travels as an unsigned byte, and
        // decode() reads it the same way.
        at[0] = static_cast<char>(static_cast<unsigned char>(label.size()));
        std::memcpy(at + 1, label.constData(), label.size());
        putDouble(at + kFirstAt, r.first);
        putDouble(at + kSecondAt, r.second);
        at += kRecordSize;
    }
    return out;
}

std::optional<QList<SavedSumRecord>> SpecSumFile::decode(const QByteArray& bytes, QString* reason)
{
    auto fail = [&](const QString& why) -> std::optional<QList<SavedSumRecord>> {
        if (reason) *reason = why;
        return std::nullopt;
    };
    // 544 bytes are two records and 545 are refused. An empty file passes and gives an empty list.
    if (bytes.size() % kRecordSize != 0)
        return fail(QStringLiteral("размерът му (%1 байта) не е цял брой записи по %2 байта").arg(bytes.size()).arg(kRecordSize));
    QList<SavedSumRecord> out;
    out.reserve(bytes.size() / kRecordSize);
    for (qsizetype at = 0; at < bytes.size(); at += kRecordSize) {
        const char* r = bytes.constData() + at;
        const int length = static_cast<unsigned char>(r[0]);
        if (length > kLabelBytes) return fail(QStringLiteral("запис %1 има надпис по-дълъг от полето").arg(out.size() + 1));
        // Just the counted bytes become the label. Whatever follows them in the field is ignored
        // and cannot spoil the comparison of captions.
        SavedSumRecord rec{QByteArray(r + 1, length), getDouble(r + kFirstAt), getDouble(r + kSecondAt)};
        if (!usable(rec.first) || !usable(rec.second))
            return fail(QStringLiteral("запис %1 съдържа стойност, която не е число").arg(out.size() + 1));
        out << rec;
    }
    return out;
}

bool SpecSumFile::save(const QString& path, const QList<SavedSumRecord>& records, QString* reason)
{
    QSaveFile file(path);
    // The chain stops at the first failure, before commit(), and QSaveFile then drops its
    // temporary file and leaves the target as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(encode(records)) < 0 || !file.commit()) {
        if (reason) *reason = file.errorString();
        return false;
    }
    return true;
}

std::optional<QList<SavedSumRecord>> SpecSumFile::load(const QString& path, QString* reason)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        if (reason) *reason = file.exists() ? file.errorString() : QStringLiteral("файлът не съществува");
        return std::nullopt;
    }
    return decode(file.readAll(), reason);
}

QList<JointSumEntry> joinSavedSums(const QList<QList<SavedSumRecord>>& files, const SavedSumLayout& layout)
{
    if (files.isEmpty()) return {};
    // Places the first file does not reach keep an empty label and zero values.
    QList<JointSumEntry> table(SavedSumLayout::kTableSize);
    const QList<SavedSumRecord>& base = files.first();
    for (int k = 0; k < base.size() && k < table.size(); ++k) {
        const SavedSumRecord& r = base[k];
        if (r.label.isEmpty()) continue;  // keeps its empty entry, and its place
        const bool money = layout.money(k);
        table[k] = {r.label, value(r.first, money), value(r.second, money)};
    }
    // The entries of each caption in table order, so a caption's n-th record finds its n-th row.
    std::map<QByteArray, std::vector<int>> byLabel;
    for (int k = 0; k < table.size(); ++k)
        if (!table[k].label.isEmpty()) byLabel[table[k].label].push_back(k);

    for (qsizetype f = 1; f < files.size(); ++f) {
        // Counted anew for each file, since the n-th record of a caption means the n-th within
        // that file.
        std::map<QByteArray, size_t> seen;
        for (const SavedSumRecord& r : files[f]) {
            if (r.label.isEmpty()) continue;
            const auto it = byLabel.find(r.label);
            // For a caption at entries 4 and 9, a file's first such record goes to 4 and its
            // second to 9; a third gets n = 2 and is dropped.
            const size_t n = seen[r.label]++;
            if (it == byLabel.end() || n >= it->second.size()) continue;  // no row of that caption left
            const int k = it->second[n];
            // Money is decided by the entry's place in the table, not by the record's place in its
            // own file, so a file with another row order is still rounded correctly.
            const bool money = layout.money(k);
            addInto(table[k].first, r.first, money);
            addInto(table[k].second, r.second, money);
        }
    }
    return table;
}

}  // namespace quorvel::fundreports
