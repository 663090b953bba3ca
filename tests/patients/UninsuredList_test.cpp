// The insured flag of the whole register and the fund's list of uninsured persons: the header, a short line, a
// line that is no person, the last line with and without its line end, a number without a patient, and a file
// that cannot be read.
#include <gtest/gtest.h>

#include <QFile>

#include "fixtures/MainDatabaseTest.h"
#include "patients/UninsuredList.h"

using namespace quorvel;
using namespace quorvel::patients;

namespace {

class UninsuredListTest : public test::MainDatabaseTest {
protected:
    void SetUp() override
    {
        MainDatabaseTest::SetUp();
        for (const char* egn : {"7501011234", "7502022345", "7503033456", "7504044567"})
            execute("INSERT INTO PATIENT (PATIENT_ID, EGN, ZOSL) VALUES (0, ?, 1)", {QString::fromLatin1(egn)});
    }
    QString write(const QByteArray& text)
    {
        const QString path = home.file("neosig.txt");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        return path;
    }
    int zosl(const char* egn) { return peek("SELECT ZOSL FROM PATIENT WHERE EGN = ?", {QString::fromLatin1(egn)}).toInt(); }
};

TEST_F(UninsuredListTest, EveryDataLineIsAppliedTheLastOneToo)
{
    const struct {
        const char* name;
        QByteArray text;
    } files[] = {
        {"last line with its end",
         "РЗОК Пловдив\r\nСписък на неосигурените\r\nЕГН  Име\r\n7501011234 ИВАН\r\n123456\r\nОбщо: 3\r\n9001011234 "
         "НЯМА\r\n7503033456 ПОСЛЕДЕН\r\n"},
        {"last line without its end",
         "РЗОК Пловдив\nСписък\nЕГН\n7501011234 ИВАН\n123456\nОбщо: 3\n9001011234 НЯМА\n7503033456 ПОСЛЕДЕН"},
    };
    for (const auto& f : files) {
        execute("UPDATE PATIENT SET ZOSL = 1");
        QStringList memo;
        QString error;
        EXPECT_TRUE(UninsuredList::applyFile(dm.SanvoroDB, write(f.text), [&](const QString& l) { memo << l; }, &error))
            << f.name;
        // The short line and the summary are no persons; the header is not read even where it holds a number.
        EXPECT_EQ(memo, QStringList({"Не осигурен пациент - ЕГН: 7501011234", "Липсва пациент с ЕГН: 9001011234",
                                     "Не осигурен пациент - ЕГН: 7503033456"}))
            << f.name;
        EXPECT_EQ(zosl("7501011234"), 0) << f.name;
        EXPECT_EQ(zosl("7502022345"), 1) << f.name;
        EXPECT_EQ(zosl("7503033456"), 0) << f.name;
    }
    // A list of the header only changes nothing.
    execute("UPDATE PATIENT SET ZOSL = 1");
    QStringList memo;
    EXPECT_TRUE(UninsuredList::applyFile(dm.SanvoroDB, write("7501011234\n7502022345\n7503033456\n"),
                                         [&](const QString& l) { memo << l; }, nullptr));
    EXPECT_TRUE(memo.isEmpty());
    EXPECT_EQ(peek("SELECT COUNT(*) FROM PATIENT WHERE ZOSL = 0").toInt(), 0);
}

TEST_F(UninsuredListTest, AllInsuredOrAllUninsured)
{
    EXPECT_EQ(UninsuredList::setAll(dm.SanvoroDB, false), "За всеки пациент е маркирано, че е неосигурен!");
    EXPECT_EQ(peek("SELECT COUNT(*) FROM PATIENT WHERE ZOSL = 0").toInt(), 4);
    EXPECT_EQ(UninsuredList::setAll(dm.SanvoroDB, true), "За всеки пациент е маркирано, че е осигурен!");
    EXPECT_EQ(peek("SELECT COUNT(*) FROM PATIENT WHERE ZOSL = 1").toInt(), 4);
}

TEST_F(UninsuredListTest, AFileThatCannotBeReadIsTold)
{
    QString error;
    EXPECT_FALSE(UninsuredList::applyFile(dm.SanvoroDB, home.file("missing.txt"), [](const QString&) {}, &error));
    EXPECT_TRUE(error.contains("missing.txt"));
    // A folder opens but cannot be read.
    error.clear();
    EXPECT_FALSE(UninsuredList::applyFile(dm.SanvoroDB, home.path(), [](const QString&) {}, &error));
    EXPECT_FALSE(error.isEmpty());
}

}  // namespace
