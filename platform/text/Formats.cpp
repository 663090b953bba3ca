#include "platform/text/Formats.h"

#include <cmath>

namespace quorvel::text {

static const QDate kDelphiEpoch(1899, 12, 30);

QString shortDate(const QDate& d) { return d.toString(QStringLiteral("dd.MM.yyyy")); }
QString longTime(const QTime& t) { return t.toString(QStringLiteral("HH:mm:ss")); }

QDate parseShortDate(const QString& s) { return QDate::fromString(s.trimmed(), QStringLiteral("dd.MM.yyyy")); }

double toDelphiSerial(const QDateTime& dt)
{
    const double days = kDelphiEpoch.daysTo(dt.date());
    const double frac = dt.time().msecsSinceStartOfDay() / 86400000.0;
    // Before the epoch Delphi keeps the fraction positive and counts the whole part down.
    return days >= 0 ? days + frac : days - frac;
}

QDateTime fromDelphiSerial(double serial)
{
    const double whole = std::trunc(serial);
    const double frac = std::fabs(serial - whole);
    const QDate d = kDelphiEpoch.addDays(static_cast<qint64>(whole));
    return QDateTime(d, QTime::fromMSecsSinceStartOfDay(static_cast<int>(std::llround(frac * 86400000.0)) % 86400000));
}

}  // namespace quorvel::text
