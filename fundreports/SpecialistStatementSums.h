#pragma once
// Saved sums of the specialist's statement window: "Запис" keeps the counts of the payment-kinds grid and of the
// referral standards in a file of fixed 272-byte records (a length byte and 255 bytes of Windows-1251 caption, then
// two little-endian IEEE doubles), and "Обща сума" adds several such files together by row caption. The layout is
// the one older installations wrote, byte for byte, so their files still add up with ours.

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "platform/text/Decimal.h"

namespace quorvel::fundreports {

using text::Decimal;

// One row of a saved file.
struct SavedSumRecord {
    QByteArray label;     // the caption in Windows-1251, at most 255 bytes; empty only in files made by hand
    double first = 0.0;   // column 1; kEmpty for an empty cell
    double second = 0.0;  // column 2 of the referral standards; 0 for the payment kinds
};

class SpecSumFile {
public:
    static constexpr int kRecordSize = 272;
    static constexpr int kLabelBytes = 255;
    static constexpr double kEmpty = -1.0;
    // Beyond this a value cannot be a count or a sum of this window, and the money rows could not be held in
    // stotinki exactly.
    static constexpr double kLargest = 1e12;

    // A record for a grid row: the caption cut to 255 bytes, an empty one written as one space, as every file of
    // this window has it.
    static SavedSumRecord record(const QString& caption, double first, double second);

    // The number of a cell as a file holds it. −1.0 is the empty marker, so a real count of −1 (a row of the
    // statement can go below nought) is written as the nearest double above it: it reads back as −1 here, and an
    // older installation adding it to 5 still gets 4. Every other number is written as it is.
    static double cellValue(double v);

    static QByteArray encode(const QList<SavedSumRecord>& records);
    // The file's records; nothing, with the reason in Bulgarian, when the size is not a whole number of records
    // or a value is not a finite number within kLargest.
    static std::optional<QList<SavedSumRecord>> decode(const QByteArray& bytes, QString* reason = nullptr);

    // Written under a temporary name and renamed over the target, so an older file is never left half-replaced.
    static bool save(const QString& path, const QList<SavedSumRecord>& records, QString* reason = nullptr);
    static std::optional<QList<SavedSumRecord>> load(const QString& path, QString* reason = nullptr);
};

// One line of the joint table of "Обща сума": a caption and the two summed values, nothing for an empty cell.
struct JointSumEntry {
    QByteArray label;
    std::optional<Decimal> first = Decimal(), second = Decimal();
};

// Where the records of a file belong: the payment kinds' rows 1 to 50, then the referral standards' rows 1 to 22,
// whose rows 12 to 20 are sums of money.
struct SavedSumLayout {
    static constexpr int kTableSize = 99;  // entries of the joint table; records beyond are not read
    int statementRows = 50;
    int standardsRows = 22;
    bool money(int entry) const
    {
        const int row = entry - statementRows + 1;  // entry counts from 0
        return entry >= statementRows && row >= 12 && row <= 20;
    }
};

// Adds files together. The first file gives the captions, entry k from its record k; every further file adds each
// record into the entry of the base with the same caption, byte for byte, the n-th record of a caption into the
// n-th entry of that caption. An empty value adds nothing, and a number added to an empty entry starts it. Money
// entries are added in stotinki, each value rounded once as it is read. No files: no entries.
QList<JointSumEntry> joinSavedSums(const QList<QList<SavedSumRecord>>& files, const SavedSumLayout& layout = {});

}  // namespace quorvel::fundreports
