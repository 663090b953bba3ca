#pragma once
// The printed questionnaire card: two A4 pages, the measurements, laboratory values and the ticked boxes of the
// family and personal history on the first, the findings text under "РЕЗУЛТАТИ" on the second. Each print makes
// the form anew, so nothing of an earlier card can remain on it.

#include <QLocale>
#include <QString>
#include <QVariantMap>

#include "platform/report/ReportForm.h"

namespace quorvel::anketprint {

// card: the card as the screen shows it (box texts and 0/1 flags under their column names, YEARS_OLD and SEX);
// name: the patient's names; results: the "Резултати" text as shown (empty until that tab was shown).
report::ReportForm cardForm(const QVariantMap& card, const QString& name, const QString& results, const QLocale& locale);

}  // namespace quorvel::anketprint
