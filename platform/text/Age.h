#pragma once
// A person's age as printed forms and the fund's reports state it: completed years on a given day.

#include <QDate>
#include <optional>

namespace quorvel::text {

// Completed years on `on` for a person born on `born`. A year is completed on the birthday itself; someone born on
// 29 February completes a year on 1 March when the year has no 29 February. Nothing when either date is missing
// or `on` is not after `born`.
std::optional<int> completedYears(const QDate& born, const QDate& on);

}  // namespace quorvel::text
