// How the bytes of a text file decide its encoding: UTF-8 when they are UTF-8, or UTF-8 but for stray bytes fewer
// than its UTF-8 sequences (whose lines are named, the others read right); Windows-1251 otherwise; and either on the
// user's word, with the lines that are not text in it named.
#include <gtest/gtest.h>

#include "platform/text/Cp1251.h"
#include "platform/text/TextDecoding.h"

using namespace quorvel::text;

TEST(TextDecoding, TheBytesDecideTheEncodingAndNameTheLinesThatAreNotTextInIt)
{
    QStringList cyrillic;
    for (int i = 1; i <= 12; ++i) cyrillic << QStringLiteral("/home/лекар/База %1/MAIN.GDB").arg(i);
    const auto strayIn = [](const QStringList& lines, const char* before) {
        QByteArray bytes = lines.join('\n').toUtf8();
        bytes.insert(bytes.indexOf(before), '\xFF');
        return bytes;
    };
    const QByteArray utf8 = cyrillic.join('\n').toUtf8();
    const QByteArray stray = strayIn(cyrillic, "База 7");
    const QByteArray cp1251 = toCp1251(cyrillic.join("\r\n"));
    // Paths with a handful of Cyrillic letters among them: far fewer than ten for the stray byte.
    const QStringList fewLetters = {"/srv/quorvel/Sanvoro.gdb", "/srv/quorvel/Sanvoro_Втори.gdb", "/srv/quorvel/Third.gdb"};
    const QStringList oneLetter = {"/srv/quorvel/Я.gdb", "/srv/quorvel/Third.gdb"};
    // Windows-1251 in which a capital and a dash happen to form a UTF-8 sequence ("Д–" is C4 96).
    const QStringList dashed = {"/home/лекар/Д–р Иванов/MAIN.GDB"};
    struct Case {
        const char* what;
        QByteArray bytes;
        TextEncoding asked, used;
        QList<int> badLines;
        QStringList written;  // the lines as written, when the guess is checked line by line
    };
    const Case cases[] = {
        {"UTF-8", utf8, TextEncoding::Guess, TextEncoding::Utf8, {}, cyrillic},
        {"UTF-8 with a stray byte", stray, TextEncoding::Guess, TextEncoding::Utf8, {7}, cyrillic},
        {"UTF-8 with a byte-order mark and a stray byte", "\xEF\xBB\xBF" + stray, TextEncoding::Guess,
         TextEncoding::Utf8, {7}, cyrillic},
        {"UTF-8 with few Cyrillic letters and a stray byte in another line", strayIn(fewLetters, "Third"),
         TextEncoding::Guess, TextEncoding::Utf8, {3}, fewLetters},
        {"UTF-8 with one Cyrillic letter and one stray byte", strayIn(oneLetter, "Third"), TextEncoding::Guess,
         TextEncoding::Utf8, {2}, oneLetter},
        {"Windows-1251", cp1251, TextEncoding::Guess, TextEncoding::Cp1251, {}, cyrillic},
        {"Windows-1251 with a letter and a dash that look like UTF-8", toCp1251(dashed.join("\r\n")),
         TextEncoding::Guess, TextEncoding::Cp1251, {}, dashed},
        {"Windows-1251 read as UTF-8", cp1251, TextEncoding::Utf8, TextEncoding::Utf8,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {}},
        {"UTF-8 read as Windows-1251", QStringLiteral("ИИ\nаа\nИ").toUtf8(), TextEncoding::Cp1251, TextEncoding::Cp1251,
         {1, 3}, {}},
        {"plain ASCII", "C:\\Data\\MAIN.GDB\r\n", TextEncoding::Guess, TextEncoding::Utf8, {}, {"C:\\Data\\MAIN.GDB"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DecodedText d = decodeText(c.bytes, c.asked);
        EXPECT_EQ(d.encoding, c.used);
        EXPECT_EQ(d.badLines, c.badLines);
        if (c.written.isEmpty()) continue;
        // The lines that read right are the ones written.
        const QStringList lines = splitText(d.text);
        ASSERT_EQ(lines.size(), c.written.size());
        for (int i = 0; i < lines.size(); ++i) {
            if (!c.badLines.contains(i + 1)) {
                EXPECT_EQ(lines[i].toStdString(), c.written[i].toStdString()) << i + 1;
            }
        }
    }
}

TEST(TextDecoding, LinesEndInCrLfOrLfAndBadLinesAreNamedAFewAtATime)
{
    EXPECT_EQ(splitLines("a\r\nб\nc"), (QStringList{"a", "б", "c"}));
    EXPECT_EQ(splitLines("a\r\n\r\nb\r\n"), (QStringList{"a", "", "b"}));
    EXPECT_EQ(splitLines("a\nb\nc", 2), (QStringList{"a", "b"}));
    EXPECT_TRUE(splitLines("").isEmpty());

    EXPECT_EQ(badLinesText("mkb.txt", {{}, TextEncoding::Utf8, {}}), QString());
    EXPECT_EQ(badLinesText("mkb.txt", {{}, TextEncoding::Utf8, {18}}).toStdString(),
              "mkb.txt, ред 18: байтове, които не са текст в кодиране UTF-8");
    EXPECT_EQ(badLinesText("mkb.txt", {{}, TextEncoding::Cp1251, {1, 2, 3, 4, 5, 6, 7}}).toStdString(),
              "mkb.txt, редове 1, 2, 3, 4, 5 и още 2: байтове, които не са текст в кодиране Windows-1251");
}
