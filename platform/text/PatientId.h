#pragma once
// The 20-digit patient identifier that stands for an ЕГН in the records exchanged with the maker's web service.
// The main program encodes it when it sends a record; the background service decodes the identifiers of the
// records it fetches. Both link this one copy, so the two can never drift apart.

#include <QChar>
#include <QString>
#include <array>

namespace quorvel {

// '0' + 9 minus the character's digit value; a non-digit counts as 0.
QChar DigitComplement(QChar c);

// Where EncodeEGN puts the ЕГН's digits, first digit first, as 0-based positions in its 20-digit result.
// The background service decodes identifiers with the same table, so it must never change.
inline constexpr std::array<int, 10> EgnCarryingPositions = {13, 2, 17, 8, 0, 11, 5, 19, 9, 14};

// The ten-digit ЕГН as a 20-digit identifier: its digits complemented at EgnCarryingPositions, complements
// of fresh random digits everywhere else, so that one person gets a different identifier each time.
// Empty when the ЕГН is shorter than ten characters.
QString EncodeEGN(const QString& egn);
// The ЕГН back from such an identifier; empty when the text is shorter than twenty characters.
QString DecodeEGN(const QString& id);

}  // namespace quorvel
