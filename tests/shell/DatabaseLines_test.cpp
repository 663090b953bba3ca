// Which lines of nastr.txt are databases: the first forty that are not blank, each with its line in the file, and
// how many more the file names after them.
#include <gtest/gtest.h>

#include "shell/DatabaseLines.h"

using namespace quorvel;

TEST(DatabaseLines, TheFirstFortyLinesThatAreNotBlank)
{
    const auto numbered = [](int from, int to, const QList<int>& blank = {}) {
        QStringList lines;
        for (int i = from; i <= to; ++i) lines << (blank.contains(i) ? QStringLiteral("  ") : QStringLiteral("DB%1.GDB").arg(i));
        return lines;
    };
    struct Case {
        const char* what;
        QStringList lines;
        int databases;
        int lastLine;  // the file line of the last database
        int beyond;
    };
    const Case cases[] = {
        {"no lines", {}, 0, 0, 0},
        {"forty lines", numbered(1, 40), 40, 40, 0},
        {"two blank lines among forty-two", numbered(1, 42, {5, 17}), 40, 42, 0},
        {"blank lines at the top, the end and in between, and more than forty", numbered(1, 50, {1, 2, 30, 50}), 40, 43, 6},
        {"only blank lines", {"", " ", "\t"}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const nastr::DatabaseLines d = nastr::databaseLines(c.lines);
        ASSERT_EQ(int(d.databases.size()), c.databases);
        EXPECT_EQ(d.beyond, c.beyond);
        if (d.databases.empty()) continue;
        EXPECT_EQ(d.databases.back().line, c.lastLine);
        for (const nastr::DatabaseLine& l : d.databases) EXPECT_EQ(l.path, c.lines.at(l.line - 1).trimmed());
    }
}
