/*
 * Swaps ten digits for a 20-digit identifier and back; both directions go through DigitComplement,
 * which is its own inverse for digits.
 */
#include "platform/text/PatientId.h"

#include <QRandomGenerator>

#include "platform/text/Digits.h"

namespace quorvel {

QChar DigitComplement(QChar c)
{
    const int digit = text::isAsciiDigit(c) ? c.unicode() - u'0' : 0;
    return QChar(u'0' + (9 - digit));
}

QString EncodeEGN(const QString& egn)
{
    if (egn.size() < 10) return {};
    QString id(20, QLatin1Char('0'));
    auto* random = QRandomGenerator::system();
    for (QChar& c : id) c = DigitComplement(QChar(u'0' + random->bounded(10)));
    // Must follow the random fill, which writes all twenty places; a leading 7 becomes 2 at index
    // 13.
    for (size_t i = 0; i < EgnCarryingPositions.size(); ++i) id[EgnCarryingPositions[i]] = DigitComplement(egn[i]);
    return id;
}

QString DecodeEGN(const QString& id)
{
    if (id.size() < 20) return {};
    QString egn;
    egn.reserve(10);
    // Reads in table order, so 2 at index 13 gives the leading 7 again; a non-digit, encoded as 9,
    // returns as 0.
    for (int position : EgnCarryingPositions) egn += DigitComplement(id[position]);
    return egn;
}

}  // namespace quorvel
