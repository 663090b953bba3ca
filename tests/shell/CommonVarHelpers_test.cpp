/*
 * Checks the shell's helper functions, from number and text conversion to file copying and window
 * opacity, by their results and by the side effects they leave. The pure conversions run through
 * tables of input and expected output, and SCOPED_TRACE names the row that fails. Helpers that
 * reach the machine or the user are watched through recorders: the list of keyboard activations, a
 * message sink with prepared answers and a service backend. The keyboard tests share CommonVar and
 * the current layout, so their fixture puts both into a known state first, while the copy tests
 * work in a temporary folder of their own.
 */
#include "shell/CommonVarHelpers.h"

#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include "fixtures/TestEnv.h"
#include "platform/os/KeyboardLayout.h"
#include "platform/os/ServiceManager.h"
#include "platform/ui/Messages.h"
#include "shell/CommonVar.h"

using namespace quorvel;

namespace {

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

TEST(IsValidEgn, AcceptsOnlyTheCheckDigit)
{
    // The first nine digits are weighted 2, 4, 8, 5, 10, 9, 7, 3, 6 and the sum is taken modulo
    // 11. For 7501020018 that is 14+20+5+18+6 = 63, remainder 8, which matches the last digit. For
    // 8811223340 the sum is 153, remainder 10, written as 0. The date part is not checked:
    // 0000000000 and 9999999992 pass although neither holds a real month.
    const struct {
        const char* egn;
        bool valid;
    } cases[] = {
        {"7501020018", true},
        {"7501020017", false},
        {"8503151235", true},
        {"0412056783", true},
        {"0000000000", true},
        {"9999999992", true},
        {"9999999990", false},
        // weighted sum leaving remainder 10: the check digit is 0
        {"8811223340", true},
        // not ten ASCII digits
        {"75010200a8", false},
        {"750102001 ", false},
        {" 7501020018", false},
        {"750102001", false},
        {"75010200188", false},
        {"", false},
        {"750102001\xef\xbc\x98", false},  // a full-width 8
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.egn);
        EXPECT_EQ(IsValidEgn(q(c.egn)), c.valid);
    }
    // Remainder 10 must map to 0 and nothing else, so the nine other endings of the same number
    // are all refused.
    for (char last = '1'; last <= '9'; ++last) {
        SCOPED_TRACE(last);
        EXPECT_FALSE(IsValidEgn(QStringLiteral("881122334") + QLatin1Char(last)));
    }
}

TEST(NumberToWords, Samples)
{
    // The joining "и" stands before the last word only: 120 is "сто и двадесет", but 121 is "сто
    // двадесет и едно". One is "една" alone or straight after a hundred, and "едно" after a ten.
    // Outside 0..399 the result is empty, not an error.
    const struct {
        int number;
        const char* words;
    } cases[] = {
        {0, "нула"},
        {1, "една"},
        {2, "две"},
        {3, "три"},
        {10, "десет"},
        {11, "единадесет"},
        {14, "четиринадесет"},
        {19, "деветнадесет"},
        {20, "двадесет"},
        {21, "двадесет и едно"},
        {22, "двадесет и две"},
        {40, "четиридесет"},
        {45, "четиридесет и пет"},
        {80, "осемдесет"},
        {82, "осемдесет и две"},
        {99, "деветдесет и девет"},
        {100, "сто"},
        {101, "сто и една"},
        {102, "сто и две"},
        {110, "сто и десет"},
        {120, "сто и двадесет"},
        {121, "сто двадесет и едно"},
        {200, "двеста"},
        {215, "двеста и петнадесет"},
        {300, "триста"},
        {388, "триста осемдесет и осем"},
        {399, "триста деветдесет и девет"},
        {-1, ""},
        {400, ""},
        {1000, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(NumberToWords(c.number), q(c.words));
    }
}

TEST(NumberToWords, EveryNumberInRangeIsDistinctAndCleanlySpaced)
{
    QSet<QString> seen;
    // Covers the whole supported range, where the samples above cover the shapes. A doubled,
    // leading or trailing blank would betray a part that was left empty but still joined in, and
    // the two letter sequences are misspelt tens that must not turn up.
    for (int n = 0; n <= 399; ++n) {
        const QString words = NumberToWords(n);
        SCOPED_TRACE(n);
        ASSERT_FALSE(words.isEmpty());
        EXPECT_EQ(words, words.trimmed());
        EXPECT_FALSE(words.contains(QStringLiteral("  ")));
        EXPECT_FALSE(words.contains(q("осемдест")));
        EXPECT_FALSE(words.contains(q("четиредесет")));
        seen.insert(words);
    }
    // 0..399 is 400 numbers, so a smaller set means that two of them share the same words.
    EXPECT_EQ(seen.size(), 400);
}

TEST(SpaceOut, BlanksAfterEveryCharacter)
{
    // The blanks follow the last character too, so three characters become six, nine or twelve.
    EXPECT_EQ(SpaceOut1(QStringLiteral("123")), QStringLiteral("1 2 3 "));
    EXPECT_EQ(SpaceOut2(QStringLiteral("123")), QStringLiteral("1  2  3  "));
    EXPECT_EQ(SpaceOut3(QStringLiteral("123")), QStringLiteral("1   2   3   "));
    EXPECT_EQ(SpaceOut1(QString()), QString());
    EXPECT_EQ(SpaceOut1(q("Ив")), q("И в "));
    // The literal is split before the 1 because a hex escape takes every hex digit that follows
    // it. The emoji is two UTF-16 units, and a blank between them would break the character.
    EXPECT_EQ(SpaceOut1(q("\xf0\x9f\x98\x80" "1")), q("\xf0\x9f\x98\x80 1 "));  // a pair stays whole
}

TEST(IsCodeInList, ComparesTheFirstCountEntriesExactly)
{
    // The count limits the search to the start of the list: Z35.9 is found in list 1 with 14
    // entries but not with 13. A count past the end is cut to the list's length, as 100 for list 3
    // shows, and zero or a negative count finds nothing. Case and blanks matter, so list 2 answers
    // to "Z39.2" and "Z39.2 " alike only because both are found within its first fifteen entries.
    // List numbers 0, 4 and -1 give false.
    const struct {
        int list;
        int count;
        const char* code;
        bool found;
    } cases[] = {
        {2, 15, "Z39.2 ", true},
        {2, 14, "Z39.2 ", false},
        {1, 14, "Z39.2", true},
        {1, 15, "Z39.2 ", false},  // list 1 has no fifteenth entry
        {2, 15, "Z39.2", true},
        {1, 14, "Z35.9", true},
        {1, 13, "Z35.9", false},
        {1, 1, "Z34.0", true},
        {1, 1, "Z34.8", false},
        {1, 0, "Z34.0", false},
        {1, -3, "Z34.0", false},
        {1, 14, "z34.0", false},
        {1, 14, " Z34.0", false},
        {1, 14, "", false},
        {3, 6, "Z12.3", true},
        {3, 5, "Z12.3", false},
        {3, 100, "Z12.3", true},
        {3, 6, "Z34.0", false},
        {0, 14, "Z34.0", false},
        {4, 6, "Z12.1", false},
        {-1, 6, "Z12.1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.list << " " << c.count << " '" << c.code << "'");
        EXPECT_EQ(IsCodeInList(c.list, c.count, q(c.code)), c.found);
    }
}

TEST(EgnIdentifier, DigitComplement)
{
    // A digit d becomes 9 - d, so 4 gives 5. Anything else gives 9, the same as for 0, and that
    // includes digits of other scripts such as the Arabic-Indic three.
    const struct {
        char16_t in, out;
    } cases[] = {{u'0', u'9'}, {u'4', u'5'}, {u'9', u'0'}, {u'a', u'9'}, {u' ', u'9'}, {u'٣', u'9'}};
    for (const auto& c : cases) EXPECT_EQ(DigitComplement(QChar(c.in)), QChar(c.out)) << char(c.in);
}

TEST(EgnIdentifier, EncodingRoundTripsAndDiffersEachTime)
{
    // The last number fails the check digit (its weighted sum is 179, remainder 3, not 7), so
    // encoding must not depend on a valid EGN.
    for (const char* egn : {"7501020018", "0000000000", "9999999992", "0441234567"}) {
        SCOPED_TRACE(egn);
        const QString first = EncodeEGN(QString::fromLatin1(egn));
        const QString second = EncodeEGN(QString::fromLatin1(egn));
        ASSERT_EQ(first.size(), 20);
        for (QChar c : first) EXPECT_TRUE(c >= QLatin1Char('0') && c <= QLatin1Char('9'));
        // Ten digits are carried in twenty, which leaves room for two encodings of the same number
        // to differ while both decode to it.
        EXPECT_NE(first, second);
        EXPECT_EQ(DecodeEGN(first), QLatin1String(egn));
        EXPECT_EQ(DecodeEGN(second), QLatin1String(egn));
        // the ЕГН itself is never written out in plain
        EXPECT_FALSE(first.contains(QLatin1String(egn)));
    }
}

// Each character of the first argument is its own position modulo 10, so the decoded digits depend
// directly on which positions are read and in what order. A change to the table changes this
// result.
TEST(EgnIdentifier, PositionTableIsFixed)
{
    // The service decodes with the same table; an identifier decoded here must stay decodable there.
    EXPECT_EQ(DecodeEGN(QStringLiteral("01234567890123456789")), QStringLiteral("6721984005"));
    // A wrong length gives an empty string in both directions: 19 or 0 characters to decode, 9
    // digits to encode.
    EXPECT_EQ(DecodeEGN(QStringLiteral("0123456789012345678")), QString());
    EXPECT_EQ(DecodeEGN(QString()), QString());
    EXPECT_EQ(EncodeEGN(QStringLiteral("750102001")), QString());
}

TEST(Utf8TextToAnsi, ConvertsToWindows1251)
{
    // Two kinds of trouble are kept apart. A valid character without a Windows-1251 form costs one
    // '?' and the rest survives, while malformed UTF-8 empties the whole result, even the good
    // "ab" before the bad byte. An empty result can therefore mean empty input or broken input.
    const struct {
        QByteArray utf8;
        QByteArray ansi;
    } cases[] = {
        {"", ""},
        {"abc 123", "abc 123"},
        {"Иван", "\xc8\xe2\xe0\xed"},
        {"ёЁ№€", "\xb8\xa8\xb9\x88"},
        {"a☃b", "a?b"},                          // no Windows-1251 form
        {"a\xf0\x9f\x98\x80" "b", "a?b"},        // outside the basic plane: still one '?'
        {"ab\xff", ""},                          // invalid UTF-8
        {"a\xd0", ""},                           // cut off in the middle of a character
        {"\xed\xa0\x80", ""},                    // an encoded surrogate
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8.toHex().constData());
        // Compared as hex so that a failure prints readable bytes instead of raw Windows-1251.
        EXPECT_EQ(Utf8TextToAnsi(c.utf8).toHex(), c.ansi.toHex());
    }
}

class SwitchKeyboardTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetCommonVar();
        // The activation comes before the clearing because it is recorded as well; the other way
        // round, the list would not start empty.
        os::activateKeyboardLayout(os::UsEnglishKeyboardLayout);
        os::clearKeyboardLayoutActivations();
    }
    void TearDown() override { ResetCommonVar(); }
};

TEST_F(SwitchKeyboardTest, NothingWhenAutomaticSwitchingIsOff)
{
    // A layout is chosen here although switching is off, so the setting that is missing is
    // AutoKeyboardOn alone.
    CommonVar.KbLayout = 2;
    SwitchKeyboard(QStringLiteral("En"));
    SwitchKeyboard(QStringLiteral("Bg"));
    EXPECT_TRUE(os::keyboardLayoutActivations().isEmpty());
    EXPECT_EQ(os::currentKeyboardLayout(), os::UsEnglishKeyboardLayout);
}

TEST_F(SwitchKeyboardTest, BulgarianLayoutBySetting)
{
    CommonVar.AutoKeyboardOn = true;
    // Settings 1 to 4 pick their own layout; 5, 0 and 9 share one, so a value outside the known
    // range falls back to the layout of 5. The low word 0402 is the Bulgarian language identifier
    // in all of them.
    const struct {
        qint32 kbLayout;
        quint32 layout;
    } cases[] = {
        {1, 0xFFFE0402}, {2, 0x04020402}, {3, 0xF0AF0402}, {4, 0xF0A30402},
        {5, 0xF0AA0402}, {0, 0xF0AA0402}, {9, 0xF0AA0402},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kbLayout);
        // Back to US English before each row: 5, 0 and 9 lead to the same layout, and a layout
        // that is already current is not activated again, so their lists would stay empty.
        os::activateKeyboardLayout(os::UsEnglishKeyboardLayout);
        os::clearKeyboardLayoutActivations();
        CommonVar.KbLayout = c.kbLayout;
        SwitchKeyboard(QStringLiteral("Bg"));
        EXPECT_EQ(os::keyboardLayoutActivations(), QList<quint32>{c.layout});
        EXPECT_EQ(os::currentKeyboardLayout(), c.layout);
    }
}

TEST_F(SwitchKeyboardTest, EnglishAndNoReactivation)
{
    CommonVar.AutoKeyboardOn = true;
    CommonVar.KbLayout = 2;

    SwitchKeyboard(QStringLiteral("En"));  // already US English
    EXPECT_TRUE(os::keyboardLayoutActivations().isEmpty());

    SwitchKeyboard(QStringLiteral("Bg"));
    SwitchKeyboard(QStringLiteral("anything"));  // the same Bulgarian layout: not activated again
    SwitchKeyboard(QStringLiteral("en"));        // only "En" means English
    SwitchKeyboard(QStringLiteral("En"));
    // Four calls leave two activations. "Bg" brings in the Bulgarian layout, "anything" and "en"
    // ask for that same layout and change nothing, and "En" returns to US English.
    EXPECT_EQ(os::keyboardLayoutActivations(), (QList<quint32>{0x04020402, 0x04090409}));
    EXPECT_EQ(os::currentKeyboardLayout(), 0x04090409u);
}

class CopyFilesTest : public testing::Test {
protected:
    QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }
    // The marker text keeps a file that cannot be opened from looking like an empty one in the
    // comparisons.
    static QByteArray read(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Hidden entries are listed as well, so a temporary file whose name starts with a dot would
    // still be noticed.
    QStringList entries(const QString& folder) const
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir dir;
    ui::RecordingSink sink;
};

TEST_F(CopyFilesTest, ToNewFileAndIntoFolder)
{
    // 204803 bytes, ending in a short tail that differs from the rest, so a lost or repeated last
    // block shows up in the comparison.
    const QByteArray data = QByteArray(200 * 1024, 'x') + "end";  // more than one read buffer
    test::writeFile(path("a.txt"), data);
    // A moment well in the past, in whole seconds: a copy that simply got the current time cannot
    // match it.
    const QDateTime stamp(QDate(2020, 5, 17), QTime(8, 30, 0));
    {
        QFile f(path("a.txt"));
        // Opened for reading and writing because write-only would cut the file to nothing before
        // the time is set.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("out")));

    EXPECT_TRUE(CopyFiles(path("a.txt"), path("b.txt")));
    EXPECT_EQ(read(path("b.txt")), data);
    EXPECT_EQ(QFileInfo(path("b.txt")).lastModified(), stamp);

    // When the target is a folder, the copy goes inside it under the source's own name.
    EXPECT_TRUE(CopyFiles(path("a.txt"), path("out")));
    EXPECT_EQ(read(path("out/a.txt")), data);
    EXPECT_EQ(entries(path("out")), QStringList{QStringLiteral("a.txt")});  // no temporary left behind
    EXPECT_TRUE(sink.records.empty());
}

TEST_F(CopyFilesTest, RefusesFoldersMissingSourcesAndItself)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    test::writeFile(path("a.txt"), "a");
    // These refusals are silent: false is the caller's sole sign of failure, as the empty sink at
    // the end confirms.
    EXPECT_FALSE(CopyFiles(path("folder"), path("copy")));
    EXPECT_FALSE(CopyFiles(path("missing.txt"), path("copy.txt")));
    EXPECT_FALSE(CopyFiles(path("a.txt"), path("no/such/folder/a.txt")));
    EXPECT_FALSE(CopyFiles(path("a.txt"), dir.path()));  // its own folder: the file onto itself
    // The source must keep its content, since a copy onto itself could empty the file before
    // reading it.
    EXPECT_EQ(read(path("a.txt")), QByteArray("a"));
    EXPECT_FALSE(QFileInfo::exists(path("copy")));
    EXPECT_FALSE(QFileInfo::exists(path("copy.txt")));
    EXPECT_TRUE(sink.records.empty());
}

TEST_F(CopyFilesTest, ExistingTargetReplacedOnlyWhenTheUserAgrees)
{
    test::writeFile(path("a.txt"), "new");
    test::writeFile(path("b.txt"), "old");
    const QString expectedText = QStringLiteral("Файлът ") + path("b.txt") +
                                 QStringLiteral(" вече съществува. Да бъде ли заменен?");

    // The answer has to be in place before the call, because the question is asked inside
    // CopyFiles. A refusal counts as failure and leaves the old content.
    sink.answers = {false};
    EXPECT_FALSE(CopyFiles(path("a.txt"), path("b.txt")));
    EXPECT_EQ(read(path("b.txt")), QByteArray("old"));
    ASSERT_EQ(sink.records.size(), 1u);
    EXPECT_EQ(sink.records[0].kind, ui::MessageRecord::Kind::Question);
    EXPECT_EQ(sink.records[0].caption, QStringLiteral("Внимание"));
    EXPECT_EQ(sink.records[0].text, expectedText);

    sink.answers = {true};
    EXPECT_TRUE(CopyFiles(path("a.txt"), path("b.txt")));
    EXPECT_EQ(read(path("b.txt")), QByteArray("new"));
    // Records add up over the test, so the second question is at index 1.
    ASSERT_EQ(sink.records.size(), 2u);
    EXPECT_EQ(sink.records[1].text, expectedText);
    // Nothing but the two files remains after a refusal and a replacement, neither a temporary nor
    // a backup.
    EXPECT_EQ(entries(dir.path()), (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
}

TEST(StopService, OnlyInstalledServicesOfThisComputer)
{
    // Created before the first call and not passed to StopService, it must already exist for the
    // calls to be recorded.
    os::RecordingServiceBackend backend;
    EXPECT_FALSE(StopService(QString(), QStringLiteral("QuorvelSvc")));
    // An empty computer name means this one. The installed check comes first, and no stop is sent
    // for a service that fails it.
    EXPECT_EQ(backend.calls, QStringList{QStringLiteral("isInstalled QuorvelSvc")});

    backend.calls.clear();
    backend.states[QStringLiteral("QuorvelSvc")] = os::ServiceState::Running;
    // Another computer's name is turned down before the backend is asked anything, even though the
    // service is now listed as running.
    EXPECT_FALSE(StopService(QStringLiteral("otherpc"), QStringLiteral("QuorvelSvc")));
    EXPECT_TRUE(backend.calls.isEmpty());

    EXPECT_TRUE(StopService(QString(), QStringLiteral("QuorvelSvc")));
    EXPECT_EQ(backend.calls,
              (QStringList{QStringLiteral("isInstalled QuorvelSvc"), QStringLiteral("stop QuorvelSvc")}));

    backend.refuseStop << QStringLiteral("QuorvelSvc");
    EXPECT_FALSE(StopService(QSysInfo::machineHostName().toUpper(), QStringLiteral("QuorvelSvc")));
}

TEST(SetWindowAlpha, OpacityAndKeyColour)
{
    QWidget window;
    // Reads the property afresh at each use; an invalid value means that no key colour is set.
    const auto key = [&] { return window.property(os::ColorKeyProperty); };

    SetWindowAlpha(&window, 128);
    // A tolerance of one step in 255 allows for the opacity being rounded to a whole step.
    EXPECT_NEAR(window.windowOpacity(), 128 / 255.0, 1 / 255.0);
    EXPECT_FALSE(key().isValid());

    // Alpha is clamped to 0..255, so 300 gives full opacity and -5 gives none.
    SetWindowAlpha(&window, 300);
    EXPECT_DOUBLE_EQ(window.windowOpacity(), 1.0);
    SetWindowAlpha(&window, -5);
    EXPECT_DOUBLE_EQ(window.windowOpacity(), 0.0);

    SetWindowAlpha(&window, 200, AlphaVariant::OpacityBlackTransparent);
    EXPECT_NEAR(window.windowOpacity(), 200 / 255.0, 1 / 255.0);
    EXPECT_EQ(key().value<QColor>(), QColor(0, 0, 0));

    // This variant ignores the alpha: 10 would be almost invisible, yet the window is fully opaque
    // and just the key colour is set.
    SetWindowAlpha(&window, 10, AlphaVariant::GreyTransparent);
    EXPECT_DOUBLE_EQ(window.windowOpacity(), 1.0);
    EXPECT_EQ(key().value<QColor>(), QColor(128, 128, 128));

    SetWindowAlpha(&window, 10, AlphaVariant::SilverTransparent);
    EXPECT_EQ(key().value<QColor>(), QColor(192, 192, 192));

    SetWindowAlpha(&window, 255);  // a plain opacity clears the key colour
    EXPECT_FALSE(key().isValid());

    // A null window must be tolerated; returning without a crash is the whole check.
    SetWindowAlpha(nullptr, 100);
}
