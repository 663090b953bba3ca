#include "platform/text/Formats.h"

#include <QRegularExpression>
#include <cmath>

namespace quorvel::text {

static const QDate kDelphiEpoch(1899, 12, 30);

QString shortDate(const QDate& d) { return d.toString(QStringLiteral("dd.MM.yyyy")); }
QString longTime(const QTime& t) { return t.toString(QStringLiteral("HH:mm:ss")); }

QDate parseShortDate(const QString& s)
{
    // Day and month of one or two digits, the year of four: "5.3.2024" is typed as often as "05.03.2024". A
    // two-digit year is no date here, since its century would be a guess.
    static const QRegularExpression form(QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})$"));
    const QRegularExpressionMatch m = form.match(s.trimmed());
    if (!m.hasMatch()) return {};
    return QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
}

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
