#include <gtest/gtest.h>

#include "platform/text/Age.h"

namespace quorvel::text {
namespace {

TEST(CompletedYears, CountsFromTheBirthdayItself)
{
    struct Case {
        QDate born, on;
        std::optional<int> years;
    };
    const Case cases[] = {
        {{1980, 6, 15}, {2026, 6, 14}, 45},  // the day before the birthday
        {{1980, 6, 15}, {2026, 6, 15}, 46},  // on it
        {{1980, 6, 15}, {2026, 6, 16}, 46},  // the day after
        {{1980, 12, 31}, {2027, 1, 1}, 46},  // across a year's end
        {{2026, 1, 10}, {2026, 12, 14}, 0},  // under a year
        // Born on 29 February: in a common year the birthday is 1 March.
        {{2000, 2, 29}, {2026, 2, 28}, 25},
        {{2000, 2, 29}, {2026, 3, 1}, 26},
        {{2000, 2, 29}, {2028, 2, 28}, 27},
        {{2000, 2, 29}, {2028, 2, 29}, 28},
        // Nothing to state.
        {{}, {2026, 1, 1}, std::nullopt},
        {{1980, 1, 1}, {}, std::nullopt},
        {{2026, 5, 5}, {2026, 5, 5}, std::nullopt},
        {{2026, 5, 6}, {2026, 5, 5}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(completedYears(c.born, c.on), c.years) << qPrintable(c.born.toString(Qt::ISODate)) << " on " << qPrintable(c.on.toString(Qt::ISODate));
}

}  // namespace
}  // namespace quorvel::text
