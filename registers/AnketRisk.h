#pragma once
// The evaluation side of the questionnaire card: the cardiovascular risk score by the Framingham points
// (cholesterol in mmol/l) and the findings text of "Резултати". Both read the card as the doctor sees it: box
// texts under their column names, flags as 0 or 1, YEARS_OLD and SEX of the card.

#include <QLocale>
#include <QStringList>
#include <QVariantMap>
#include <optional>

namespace quorvel::anketrisk {

// The ten-year risk in per cent; -1 for below 1 per cent; nothing when a value it needs cannot be read.
std::optional<int> riskScore(const QVariantMap& card, const QLocale& locale);
// The points before they become a per cent (for the checks of the tables).
std::optional<int> riskPoints(const QVariantMap& card, const QLocale& locale);
// The per cent of a sum of points.
int percentOfPoints(bool male, int points);

// The findings, line by line; a blank line holds one blank. Each block stops at the first value it cannot read
// and keeps what it has added.
QStringList findings(const QVariantMap& card, const QLocale& locale);

}  // namespace quorvel::anketrisk
