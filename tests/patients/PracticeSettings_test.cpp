// The practice settings row on a fresh embedded database: written back whole and read again, cleared fields,
// switches as their boxes show them, the archive folder, and the proxy password kept sealed.
#include <gtest/gtest.h>

#include "PracticeFixture.h"
#include "patients/PracticeSettings.h"
#include "platform/core/SecretBox.h"

using namespace quorvel;

namespace {

// Checks a buffer over the single settings row: load() fills it, setters change it in memory, and
// save() writes only if something differs from what was loaded. Each test then looks at the table
// directly or through a second object, so that what the first object remembers cannot hide a bad
// write. The archive folder is kept in another table, SECPARAM, but is saved by the same call. The
// static functions for the proxy need no load() and read the stored row through the data module.
class PracticeSettingsTest : public test::PracticeTest {};

}  // namespace

TEST_F(PracticeSettingsTest, EditedRowIsWrittenWholeAndReadBack)
{
    // Opened before the save, so that the later check of this table shows that an already open
    // table gets the new values.
    dm.Nastroiki.open();
    PracticeSettings s(dm);
    s.load();
    // column() gives null for a name the table does not have, so this confirms that the row's
    // columns were loaded.
    ASSERT_NE(s.column("PRICE_CONSULT"), nullptr);
    EXPECT_FALSE(s.isModified());

    EXPECT_TRUE(s.setFromText("OBSERV_TIME_DEL", "15"));
    // A comma and a point are both taken as the decimal sign: this becomes 12.35, and "7.5" below
    // is later shown as 7.50, with two decimals.
    EXPECT_TRUE(s.setFromText("PRICE_CONSULT", "12,35"));  // the regional decimal comma
    EXPECT_TRUE(s.setFromText("OPL_NIGHT_PRICE", "7.5"));
    EXPECT_TRUE(s.setFromText("MONTHLIMIT", "1234.56"));
    EXPECT_TRUE(s.setFromText("STANDBL3_1_2", "40"));
    EXPECT_TRUE(s.setFromText("STANDBL4_1_13", "850,25"));
    // setValue() takes a ready date, while the next line gives one as text in the order day,
    // month, year; both must end as dates.
    s.setValue("STANDBEGPERIOD", QDate(2024, 1, 1));
    EXPECT_TRUE(s.setFromText("STANDENDPERIOD", "30.06.2024"));
    EXPECT_TRUE(s.setFromText("RISKGR_PATH", QStringLiteral("/home/лекар/Рискови групи.xls")));
    EXPECT_TRUE(s.setFromText("PROXY_PORT", "3128"));
    s.setSwitch("MED_CONTROL", true);
    s.setSwitch("PRINT_PREV", false);
    // The archive folder has its own changed flag because it belongs to another table than the
    // rest of the row.
    s.setArchivePath(QStringLiteral("/srv/архив"));
    EXPECT_TRUE(s.isModified());
    EXPECT_TRUE(s.isArchivePathModified());

    // The date passed here is not set on the buffer; save() itself puts it into START_DEI_DATE.
    ASSERT_TRUE(s.save(QDate(2023, 9, 15)));
    EXPECT_FALSE(s.isModified());
    EXPECT_TRUE(messages.records.empty());

    EXPECT_EQ(peek("SELECT OBSERV_TIME_DEL FROM COMMONDATA").toInt(), 15);
    EXPECT_DOUBLE_EQ(peek("SELECT PRICE_CONSULT FROM COMMONDATA").toDouble(), 12.35);
    // The cast shows the decimal digits the column holds. 12.35 has no exact form as a double, so
    // the comparison above cannot tell a rounded value from an exact one.
    EXPECT_EQ(peek("SELECT CAST(PRICE_CONSULT AS VARCHAR(20)) FROM COMMONDATA").toString(), "12.35");
    EXPECT_EQ(peek("SELECT CAST(MONTHLIMIT AS VARCHAR(20)) FROM COMMONDATA").toString(), "1234.56");
    EXPECT_EQ(peek("SELECT MED_CONTROL FROM COMMONDATA").toInt(), 1);
    EXPECT_EQ(peek("SELECT PRINT_PREV FROM COMMONDATA").toInt(), 0);
    EXPECT_EQ(peek("SELECT STANDENDPERIOD FROM COMMONDATA").toDate(), QDate(2024, 6, 30));
    EXPECT_EQ(peek("SELECT START_DEI_DATE FROM COMMONDATA").toDate(), QDate(2023, 9, 15)) << "the picker's date goes in";
    EXPECT_EQ(peek("SELECT RISKGR_PATH FROM COMMONDATA").toString(), QStringLiteral("/home/лекар/Рискови групи.xls"));
    EXPECT_EQ(peek("SELECT ARX_PATH FROM SECPARAM").toString(), QStringLiteral("/srv/архив"));
    EXPECT_EQ(peek("SELECT COUNT(*) FROM COMMONDATA").toInt(), 1);
    // Columns nobody edited keep what they held, empty ones stay empty.
    EXPECT_EQ(peek("SELECT STOPSHOW_NASTR FROM COMMONDATA").toInt(), 0);
    // peek() gives an invalid value for NULL, which tells an empty column from one that holds 0.
    EXPECT_FALSE(peek("SELECT SMALL_TREE FROM COMMONDATA").isValid());
    EXPECT_FALSE(peek("SELECT MDD_VER FROM COMMONDATA").isValid());

    // Readers of the data module's table see the saved row.
    EXPECT_EQ(dm.Nastroiki.value(0, "OBSERV_TIME_DEL").toInt(), 15);

    // A new object has nothing left over from the edits, so what it shows comes from the database.
    PracticeSettings again(dm);
    again.load();
    EXPECT_EQ(again.displayText("PRICE_CONSULT"), "12.35");
    EXPECT_EQ(again.displayText("OPL_NIGHT_PRICE"), "7.50");
    EXPECT_EQ(again.displayText("STANDBL4_1_13"), "850.25");
    EXPECT_EQ(again.displayText("STANDBEGPERIOD"), "01.01.2024");
    EXPECT_EQ(again.value("STANDBL3_1_2").toInt(), 40);
    EXPECT_EQ(again.archivePath(), QStringLiteral("/srv/архив"));
    EXPECT_TRUE(again.switchTicked("MED_CONTROL"));
    EXPECT_FALSE(again.switchTicked("PRINT_PREV"));
    EXPECT_FALSE(again.isModified());
}

TEST_F(PracticeSettingsTest, ClearedNumbersAndDatesBecomeEmptyAndClearedTextBecomesEmptyText)
{
    // Each column gets a value first, so that a clearing which was not written would be noticed as
    // the old value.
    execute("UPDATE COMMONDATA SET MONTHLIMIT = 500, PRICE_CONSULT = 10.5, OBSERV_TIME_DEL = 30, "
            "STANDBEGPERIOD = '2024-01-01', RISKGR_PATH = 'X:/risk.xls', PROXY_SERVER = 'proxy.local'");
    PracticeSettings s(dm);
    s.load();
    for (const char* column : {"MONTHLIMIT", "PRICE_CONSULT", "OBSERV_TIME_DEL", "STANDBEGPERIOD", "RISKGR_PATH", "PROXY_SERVER"})
        EXPECT_TRUE(s.setFromText(column, "")) << column;
    s.setFromText("PROXY_SERVER", "   ");  // blanks in a text are kept as typed
    ASSERT_TRUE(s.save());

    // For numbers and dates cleared means NULL, since neither type has an empty value of its own.
    for (const char* column : {"MONTHLIMIT", "PRICE_CONSULT", "OBSERV_TIME_DEL", "STANDBEGPERIOD"})
        EXPECT_FALSE(peek(QStringLiteral("SELECT %1 FROM COMMONDATA").arg(column)).isValid()) << column << " keeps its old value";
    // For text cleared means an empty string: the value is valid, unlike NULL, and has no
    // characters.
    const QVariant path = peek("SELECT RISKGR_PATH FROM COMMONDATA");
    EXPECT_TRUE(path.isValid());
    EXPECT_EQ(path.toString(), QString());
    EXPECT_EQ(peek("SELECT PROXY_SERVER FROM COMMONDATA").toString(), "   ");
}

TEST_F(PracticeSettingsTest, NothingIsWrittenWhenNothingChanged)
{
    PracticeSettings s(dm);
    s.load();
    // Another writer (the log-in's counter) changes the row meanwhile; an unchanged buffer must not undo it.
    execute("UPDATE COMMONDATA SET OLD_USER = 7");
    // Typing 100 and clearing it again returns the column to the empty value that was loaded. The
    // changed state compares values and does not count edits.
    s.setFromText("MONTHLIMIT", "100");
    s.setFromText("MONTHLIMIT", "");  // changed and changed back
    s.setSwitch("MED_CONTROL", false);
    s.setSwitch("MED_CONTROL", true);
    // The switch alone cannot return to the loaded state: ticked is stored as 1, while the loaded
    // value is empty. Setting an empty value brings it back.
    s.setValue("MED_CONTROL", QVariant());
    EXPECT_FALSE(s.isModified());
    // Having nothing to write counts as success. OLD_USER stays 7 because the older copy in the
    // buffer is not written over it.
    ASSERT_TRUE(s.save(QDate(2024, 2, 2)));
    EXPECT_EQ(peek("SELECT OLD_USER FROM COMMONDATA").toInt(), 7);
    EXPECT_FALSE(peek("SELECT START_DEI_DATE FROM COMMONDATA").isValid()) << "the picker's date is written only with a save";
}

TEST_F(PracticeSettingsTest, TextThatIsNoValueOfTheColumnIsRefusedAndChangesNothing)
{
    PracticeSettings s(dm);
    s.load();
    // Puts an accepted value in first, so the end of the test can show that four refused texts for
    // the same column left 250 in place.
    ASSERT_TRUE(s.setFromText("MONTHLIMIT", "250"));
    struct Case {
        const char* column;
        QString text;
    };
    // "1,2,3" has more than one decimal sign, "12.5" is no whole number, February has no 31st, and
    // 3000000000 is above 2147483647, the largest INTEGER. An unknown column is refused in the
    // same way as a bad text.
    const Case cases[] = {
        {"MONTHLIMIT", "abc"},
        {"MONTHLIMIT", "1,2,3"},
        {"MONTHLIMIT", "inf"},
        {"MONTHLIMIT", "99999999999999"},  // more than the column holds
        {"OBSERV_TIME_DEL", "12.5"},
        {"OBSERV_TIME_DEL", "3000000000"},  // beyond INTEGER
        {"STANDENDPERIOD", "31.02.2024"},
        {"PATIENT_RZOK", "123"},  // a fund code has two characters
        {"NO_SUCH_COLUMN", "1"},
    };
    for (const Case& c : cases) EXPECT_FALSE(s.setFromText(c.column, c.text)) << c.column << " " << c.text.toStdString();
    EXPECT_EQ(s.value("MONTHLIMIT").toDouble(), 250.0);
    // These two were empty before the refused texts and must stay empty, not turn into 0 or a
    // nearby date.
    EXPECT_FALSE(s.value("OBSERV_TIME_DEL").isValid());
    EXPECT_FALSE(s.value("STANDENDPERIOD").isValid());
}

TEST_F(PracticeSettingsTest, SwitchesShowWhatAnEmptyValueMeans)
{
    struct Case {
        const char* column;
        QVariant stored;
        bool ticked;
    };
    // The same stored 2 gives different results: PRINT_PREV counts as ticked, while SMALL_TREE
    // does not. An empty value also goes both ways, so each column's own rule has to be kept.
    const Case cases[] = {
        {"PRINT_PREV", QVariant(), true},  // empty: every printout opens in the preview
        {"PRINT_PREV", 0, false},           {"PRINT_PREV", 1, true},  {"PRINT_PREV", 2, true},
        {"SMALL_TREE", QVariant(), false},  // empty: trees fully expanded
        {"SMALL_TREE", 1, true},            {"SMALL_TREE", 2, false}, {"MED_CONTROL", 0, false},
    };
    for (const Case& c : cases) {
        // The column name has to be part of the text, while the value is bound, which also lets an
        // empty QVariant be stored as NULL.
        execute(QStringLiteral("UPDATE COMMONDATA SET %1 = ?").arg(c.column), {c.stored});
        PracticeSettings s(dm);
        s.load();
        EXPECT_EQ(s.switchTicked(c.column), c.ticked) << c.column << " = " << c.stored.toString().toStdString();
    }
}

TEST_F(PracticeSettingsTest, EmptyValuesOfTheReadersRules)
{
    // Only an empty value means 20 minutes; a stored 0 is a real setting and stays 0.
    EXPECT_EQ(PracticeSettings::spacingMinutes(QVariant()), 20);
    EXPECT_EQ(PracticeSettings::spacingMinutes(0), 0);
    EXPECT_EQ(PracticeSettings::spacingMinutes(15), 15);

    struct Case {
        const char* server;
        QVariant port;
        bool inUse;
        int expectedPort;
    };
    // Blanks around a port are ignored, so " 3128 " gives 3128. Letters, a fraction, NULL and
    // 70000, which is above the highest port 65535, all give 0 and no proxy. With an empty server
    // the port is still read as 8080, but the proxy is not in use.
    const Case cases[] = {
        {"proxy.local", "8080", true, 8080}, {"proxy.local", " 3128 ", true, 3128},
        {"proxy.local", "80a", false, 0},    {"proxy.local", "8.5", false, 0},
        {"proxy.local", QVariant(), false, 0}, {"proxy.local", "70000", false, 0},
        {"", "8080", false, 8080},
    };
    for (const Case& c : cases) {
        execute("UPDATE COMMONDATA SET PROXY_SERVER = ?, PROXY_PORT = ?, PROXY_USER = ?",
                {QString::fromLatin1(c.server), c.port, QStringLiteral("user")});
        const PracticeSettings::Proxy p = PracticeSettings::readProxy(dm);
        EXPECT_EQ(p.inUse(), c.inUse) << c.server << ":" << c.port.toString().toStdString();
        EXPECT_EQ(p.port, c.expectedPort) << c.port.toString().toStdString();
    }
}

TEST_F(PracticeSettingsTest, ProxyPasswordIsStoredSealedAndReadBack)
{
    // Mixes Cyrillic and Latin letters. The Latin part is also searched for on its own below, as
    // it would stay readable even if only the Cyrillic letters were changed.
    const QString password = QStringLiteral("Пр0кси-secret");
    PracticeSettings s(dm);
    s.load();
    s.setFromText("PROXY_SERVER", "proxy.local");
    s.setFromText("PROXY_PORT", "8080");
    ASSERT_TRUE(s.setProxyPassword(password));
    ASSERT_TRUE(s.save());

    const QString raw = peek("SELECT PROXY_PASSWORD FROM COMMONDATA").toString();
    EXPECT_TRUE(raw.startsWith(SecretBox::Prefix));
    EXPECT_FALSE(raw.contains(password));
    EXPECT_FALSE(raw.contains("secret"));

    // The static function opens the stored text again, so it has to give back the plain password
    // although the column holds the sealed one.
    EXPECT_EQ(PracticeSettings::proxyPassword(dm), password);
    const PracticeSettings::Proxy p = PracticeSettings::readProxy(dm);
    EXPECT_TRUE(p.inUse());
    EXPECT_EQ(p.password, password);

    PracticeSettings again(dm);
    again.load();
    EXPECT_EQ(again.proxyPassword(), password);
    // The new password is compared with the opened one, so entering the same again changes nothing
    // and causes no write.
    ASSERT_TRUE(again.setProxyPassword(password));
    EXPECT_FALSE(again.isModified()) << "the same password is not sealed anew";
    // An empty password is stored as an empty text and not as a sealed empty one, so that the
    // column shows that there is none.
    ASSERT_TRUE(again.setProxyPassword(QString()));
    ASSERT_TRUE(again.save());
    EXPECT_EQ(peek("SELECT PROXY_PASSWORD FROM COMMONDATA").toString(), QString());
    EXPECT_EQ(PracticeSettings::proxyPassword(dm), QString());
}

TEST_F(PracticeSettingsTest, PlainOlderPasswordStaysUsableAndIsSealedAtTheNextSave)
{
    execute("UPDATE COMMONDATA SET PROXY_PASSWORD = 'old-plain-pass'");
    // A value that is not sealed is used as it stands, so a password stored in plain form works
    // before any save.
    EXPECT_EQ(PracticeSettings::proxyPassword(dm), "old-plain-pass");

    PracticeSettings s(dm);
    s.load();
    EXPECT_EQ(s.proxyPassword(), "old-plain-pass");
    s.setFromText("MONTHLIMIT", "300");  // any change saves the row
    ASSERT_TRUE(s.save());

    // The password itself was never set here; saving another column is enough to replace the plain
    // text with a sealed one.
    const QString raw = peek("SELECT PROXY_PASSWORD FROM COMMONDATA").toString();
    EXPECT_TRUE(SecretBox::isSealed(raw));
    EXPECT_FALSE(raw.contains("old-plain-pass"));
    EXPECT_EQ(PracticeSettings::proxyPassword(dm), "old-plain-pass");
}

TEST_F(PracticeSettingsTest, PasswordSealedElsewhereIsNotOpenedAndNotLost)
{
    // Declared outside the block because the other installation must be gone before the text is
    // stored and read with this one's key.
    QString sealedElsewhere;
    {
        test::TempHome other;  // another installation, with its own key
        sealedElsewhere = SecretBox::seal("foreign");
    }
    execute("UPDATE COMMONDATA SET PROXY_PASSWORD = ?", {sealedElsewhere});
    // A text that cannot be opened reads as no password; the sealed text itself is never handed
    // out as if it were one.
    EXPECT_EQ(PracticeSettings::proxyPassword(dm), QString());

    PracticeSettings s(dm);
    s.load();
    EXPECT_EQ(s.proxyPassword(), QString());
    // Changes another column so that the row really is saved. The password read as empty must not
    // be written back: the column has to keep the sealed text exactly as it was.
    s.setFromText("MONTHLIMIT", "1");
    ASSERT_TRUE(s.save());
    EXPECT_EQ(peek("SELECT PROXY_PASSWORD FROM COMMONDATA").toString(), sealedElsewhere);
}

TEST_F(PracticeSettingsTest, MissingRowsAreWrittenAnewRatherThanLost)
{
    execute("DELETE FROM COMMONDATA");
    execute("DELETE FROM SECPARAM");
    PracticeSettings s(dm);
    // With no row to read, load() still leaves a buffer that can be edited.
    s.load();
    s.setFromText("MONTHLIMIT", "99.9");
    s.setArchivePath("/backup");
    ASSERT_TRUE(s.save());
    // The save has to insert here, since an UPDATE would match no row and the edits would be lost
    // without an error. The same holds for SECPARAM below.
    EXPECT_EQ(peek("SELECT COUNT(*) FROM COMMONDATA").toInt(), 1);
    EXPECT_DOUBLE_EQ(peek("SELECT MONTHLIMIT FROM COMMONDATA").toDouble(), 99.9);
    EXPECT_EQ(peek("SELECT COUNT(*) FROM SECPARAM").toInt(), 1);
    EXPECT_EQ(peek("SELECT ARX_PATH FROM SECPARAM").toString(), "/backup");
}
