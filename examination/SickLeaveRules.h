#pragma once
// The examination window's rules for the sick-leave group, without the window: the day count when the to-date's
// calendar closes, and the sheet's diagnosis taken over from the lead diagnosis.

#include <QDate>
#include <QVariant>
#include <optional>

namespace quorvel::sickleave {

struct DayCount {
    int days = 0;       // the sheet's count: both days included
    bool warn = false;  // "Некоректен брой дни в болнични!": the to-date lies before the from-date
};
// A one-day sheet counts 1 and is no fault.
inline DayCount dayCount(const QDate& from, const QDate& to)
{
    const qint64 span = from.isValid() && to.isValid() ? from.daysTo(to) : 0;
    return {static_cast<int>(span + 1), span < 0};
}

// The sheet's diagnosis after a click on "болничен лист": the lead diagnosis while the sheet has none and the
// examination is not the adult check-up ("ЗЗОЛ над 18г"); nothing when it stays as it is.
inline std::optional<QVariant> diagnosisCopy(bool adultCheckUp, const QVariant& sheetDiagnosis, const QVariant& lead)
{
    const auto set = [](const QVariant& v) { return v.isValid() && !v.isNull() && !v.toString().trimmed().isEmpty(); };
    if (adultCheckUp || set(sheetDiagnosis) || !set(lead)) return std::nullopt;
    return lead;
}

}  // namespace quorvel::sickleave
