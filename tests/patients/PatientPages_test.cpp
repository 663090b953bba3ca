// The patient list's pages: the whole register walked page by page forwards and backwards in the list's order
// (rows without a personal number first, by key), the pages that start at a row, and each page read through the
// personal number's indexes, reading its own rows and not the register.
#include "patients/PatientPages.h"

#include <gtest/gtest.h>

#include <functional>

#include "fixtures/MainDatabaseTest.h"
#include "fixtures/RecordReads.h"
#include "platform/db/Query.h"
#include "platform/db/StatementPlans.h"

using namespace quorvel;
using patients::PatientListEntry;
using patients::PatientPages;

namespace {

constexpr int kNumbered = 600;
constexpr int kPage = 25;

// Patient i (1 ... kNumbered) has the key 1000 + i and a personal number that falls as i grows, so the list's
// order is not the keys'; three patients without a number (keys 30, 10, 20, written in that order) come first.
QString egnOf(int i) { return QString::number(7000000000LL + qint64(kNumbered + 1 - i) * 7); }

class PatientPagesTest : public test::MainDatabaseTest {
protected:
    void SetUp() override
    {
        MainDatabaseTest::SetUp();
        test::executeImmediate(dm.SanvoroDB, QStringLiteral(
            "EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN WHILE (i <= %1) DO BEGIN "
            "INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, FAMILI_NAME) VALUES (1000 + :i, 7000000000 + (%1 + 1 - :i) * 7, "
            "'ИМЕ' || MOD(:i, 10), 'ФАМИЛИЯ' || MOD(:i, 7)); i = i + 1; END END").arg(kNumbered));
        for (int id : {30, 10, 20}) execute("INSERT INTO PATIENT (PATIENT_ID, NAME) VALUES (?, 'БЕЗ ЕГН')", {id});
        // Two patients of a rare name, late in the order.
        execute("UPDATE PATIENT SET NAME = 'РЯДКО', FAMILI_NAME = 'ИМЕНИТ' WHERE PATIENT_ID IN (1003, 1005)");
        expected = {10, 20, 30};
        for (int i = kNumbered; i >= 1; --i) expected.push_back(1000 + i);
    }

    PatientListEntry entryAt(size_t position)
    {
        const int id = expected[position];
        PatientListEntry e;
        e.id = id;
        e.hasEgn = id > 1000;
        if (e.hasEgn) e.egn = egnOf(id - 1000);
        return e;
    }
    static std::vector<int> ids(const std::vector<PatientListEntry>& rows)
    {
        std::vector<int> out;
        for (const auto& r : rows) out.push_back(r.id);
        return out;
    }
    std::vector<int> slice(size_t from, size_t count)
    {
        from = std::min(from, expected.size());
        return {expected.begin() + long(from), expected.begin() + long(std::min(expected.size(), from + count))};
    }

    db::Transaction tra{dm.SanvoroDB, db::TransactionParams::report()};
    PatientPages pages{tra};
    std::vector<int> expected;  // the keys in the list's order
};

TEST_F(PatientPagesTest, TheWholeRegisterWalkedForwardsAndBackwardsInTheListsOrder)
{
    std::vector<int> forwards;
    for (auto page = pages.first(kPage); !page.empty(); page = pages.after(page.back(), kPage)) {
        ASSERT_LE(page.size(), size_t(kPage));
        for (int id : ids(page)) forwards.push_back(id);
    }
    EXPECT_EQ(forwards, expected);

    std::vector<int> backwards;
    for (auto page = pages.last(kPage); !page.empty(); page = pages.before(page.front(), kPage)) {
        ASSERT_LE(page.size(), size_t(kPage));
        const std::vector<int> got = ids(page);
        backwards.insert(backwards.begin(), got.begin(), got.end());
    }
    EXPECT_EQ(backwards, expected);

    // A row shows what the list shows of it.
    const auto first = pages.fromEgn(egnOf(kNumbered), 1);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(first[0].hasEgn);
    EXPECT_EQ(first[0].egn, egnOf(kNumbered));
    EXPECT_EQ(first[0].name, "ИМЕ0");
    EXPECT_EQ(first[0].familyName, "ФАМИЛИЯ5");
    EXPECT_FALSE(pages.first(1)[0].hasEgn);
}

TEST_F(PatientPagesTest, PagesThatStartAtARow)
{
    execute("DELETE FROM PATIENT WHERE PATIENT_ID = ?", {expected[400]});
    const size_t gone = 400;
    struct Case {
        const char* name;
        std::function<std::vector<PatientListEntry>()> read;
        std::vector<int> want;
    };
    const Case cases[] = {
        {"from a numbered row", [&] { return pages.from(entryAt(300), 4); }, slice(300, 4)},
        {"from a row without a number", [&] { return pages.from(entryAt(1), 4); }, slice(1, 4)},
        {"from a row that was removed meanwhile", [&] { return pages.from(entryAt(gone), 3); }, slice(gone + 1, 3)},
        {"from a number somebody has", [&] { return pages.fromEgn(egnOf(300), 2); }, slice(303, 2)},
        {"from a number nobody has", [&] { return pages.fromEgn(QString::number(egnOf(300).toLongLong() + 1), 2); },
         slice(304, 2)},
        {"after the last row without a number", [&] { return pages.after(entryAt(2), 2); }, slice(3, 2)},
        {"after the last row", [&] { return pages.after(entryAt(expected.size() - 1), 5); }, {}},
        {"before a row without a number", [&] { return pages.before(entryAt(1), 5); }, slice(0, 1)},
        {"before the first numbered row", [&] { return pages.before(entryAt(3), 5); }, slice(0, 3)},
        {"before the fifth numbered row", [&] { return pages.before(entryAt(7), 6); }, slice(1, 6)},
        {"before a removed row", [&] { return pages.before(entryAt(gone), 2); }, slice(gone - 2, 2)},
        {"before the first row", [&] { return pages.before(entryAt(0), 5); }, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ids(c.read()), c.want) << c.name;

    // The first of a name in the list's order: the names' indexes choose, the numbers' order decides.
    struct NameCase {
        const char* name;
        const char* family;
        int want;  // 0: none
    };
    const NameCase names[] = {
        {"РЯДКО", "", 1005}, {"", "ИМЕН", 1005}, {"РЯД", "ИМЕНИТ", 1005}, {"РЯДКО", "ДРУГА", 0}, {"НИКОЙ", "", 0},
    };
    for (const NameCase& n : names) {
        const auto found = pages.firstByNames(QString::fromUtf8(n.name), QString::fromUtf8(n.family));
        EXPECT_EQ(found ? found->id : 0, n.want) << n.name << " " << n.family;
    }
}

TEST_F(PatientPagesTest, EachPageReadsItsOwnRowsThroughTheIndexes)
{
    struct Case {
        const char* name;
        std::function<std::vector<PatientListEntry>()> read;
    };
    const Case cases[] = {
        {"first", [&] { return pages.first(kPage); }},
        {"last", [&] { return pages.last(kPage); }},
        {"after a row in the middle", [&] { return pages.after(entryAt(300), kPage); }},
        {"before a row in the middle", [&] { return pages.before(entryAt(300), kPage); }},
        {"before a row near the end", [&] { return pages.before(entryAt(590), kPage); }},
        {"from a number in the middle", [&] { return pages.fromEgn(egnOf(300), kPage); }},
        {"the first of a rare name, late in the order", [&] {
             const auto found = pages.firstByNames(QStringLiteral("РЯДКО"), QString());
             return found ? std::vector<PatientListEntry>{*found} : std::vector<PatientListEntry>{};
         }},
    };
    for (const Case& c : cases) {
        QStringList plans;
        db::setPlanObserver(dm.SanvoroDB, [&plans](const QString&, const QString& plan) { plans << plan; });
        const test::TableReads before = test::tableReads(dm.SanvoroDB, "PATIENT");
        const auto rows = c.read();
        const test::TableReads read = test::tableReads(dm.SanvoroDB, "PATIENT") - before;
        db::setPlanObserver(dm.SanvoroDB, {});
        EXPECT_FALSE(rows.empty()) << c.name;
        for (const QString& plan : plans)
            EXPECT_FALSE(plan.contains(QLatin1String("PATIENT NATURAL"))) << c.name << ": " << plan.toStdString();
        EXPECT_EQ(read.sequential, 0) << c.name;
        // Its rows, and at most the three rows without a number that come before them all.
        EXPECT_GE(read.indexed, qint64(rows.size())) << c.name;
        EXPECT_LE(read.indexed, qint64(rows.size()) + 3) << c.name;
    }
}

}  // namespace
