/*
 * Checks the three appendix tables of code ranges and the comparison of codes. Two helpers turn a
 * table into its labels, for all rows or for those flagged as chapters, so that the tests compare
 * plain string lists. The first test fixes each table's size, ends and order, and uses
 * compareCodes to see that no range runs backwards; the others fix the chapter flags and the
 * comparison itself.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "reports/RczRanges.h"

using namespace quorvel::reports;

namespace {

QStringList labels(Appendix which)
{
    QStringList out;
    for (const CodeRange& r : appendixRanges(which)) out << r.label();
    return out;
}

QStringList chapters(Appendix which)
{
    QStringList out;
    for (const CodeRange& r : appendixRanges(which))
        if (r.chapter) out << r.label();
    return out;
}

}  // namespace

TEST(RczRanges, TablesHoldTheFormsRowsInOrder)
{
    struct Case {
        Appendix which;
        int rows;
        QString first, last;
        QStringList someInOrder;
    } cases[] = {
        {Appendix::Adults, 258, "A00-B99", "Y35-Y36", {"C00-D48", "F05-F05", "S06.0-S06.0", "T67.0-T67.0", "Z65.4-Z65.4", "V01-Y98"}},
        {Appendix::Children, 257, "A00-B99", "Y35-Y36", {"B80-B80", "F98.0-F98.0", "P00-P96", "Q03-Q05", "Q00-Q07", "Z50.3-Z50.3"}},
        {Appendix::Prophylactic, 50, "A15-A19", "T90-T98", {"F50-F50", "F98.4-F98.4", "F98.5-F98.5", "J35-J35", "J12-J18", "M21.4-M21.4"}},
    };
    for (const Case& c : cases) {
        const QStringList l = labels(c.which);
        SCOPED_TRACE(int(c.which));
        // Stops on a wrong count, because first() and last() must not be called on an empty list.
        ASSERT_EQ(l.size(), c.rows);
        EXPECT_EQ(l.first(), c.first);
        EXPECT_EQ(l.last(), c.last);
        QStringList unique = l;
        EXPECT_EQ(unique.removeDuplicates(), 0);
        // Starting at -1 makes a missing label fail too, since indexOf then gives -1, which is not
        // greater than at. The order is the table's own, not alphabetical: Q03-Q05 is expected
        // before Q00-Q07.
        qsizetype at = -1;
        for (const QString& s : c.someInOrder) {
            const qsizetype i = l.indexOf(s);
            EXPECT_GT(i, at) << s.toStdString();
            at = i;
        }
        for (const CodeRange& r : appendixRanges(c.which)) {
            EXPECT_FALSE(r.lower.isEmpty());
            EXPECT_LE(compareCodes(r.lower, r.upper), 0) << r.label().toStdString();
        }
    }
}

TEST(RczRanges, ChapterRowsAreTheSummedChaptersOnly)
{
    const QStringList adults = chapters(Appendix::Adults);
    const QStringList children = chapters(Appendix::Children);
    EXPECT_EQ(adults.size(), 18);
    EXPECT_EQ(children.size(), 19);
    EXPECT_FALSE(adults.contains("P00-P96"));
    EXPECT_TRUE(children.contains("P00-P96"));
    for (const QStringList* l : {&adults, &children}) {
        EXPECT_EQ(l->first(), "A00-B99");
        EXPECT_EQ(l->last(), "S00-T98");
        EXPECT_FALSE(l->contains("Z00-Z99"));
        // V01-Y98 is a row of the adults' table, as the first test checks, but must not carry the
        // chapter flag.
        EXPECT_FALSE(l->contains("V01-Y98"));
    }
    EXPECT_TRUE(chapters(Appendix::Prophylactic).isEmpty());
}

TEST(RczRanges, CodesCompareAsTheDatabaseComparesText)
{
    struct Case {
        const char *a, *b;
        int sign;
    } cases[] = {
        {"B99", "B99.1", -1}, {"A00.1", "A00", 1}, {"J06", "J06", 0},   {"J06 ", "J06", 0},
        {"E14", "E14.9", -1}, {"E10.9", "E14", -1}, {"S06.0", "S06.0", 0}, {"Z", "Z00", -1},
    };
    for (const Case& c : cases) {
        const int r = compareCodes(QString::fromLatin1(c.a), QString::fromLatin1(c.b));
        // Only the sign counts: a result of -5 becomes 0 - 1 = -1.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " " << c.b;
    }
}
