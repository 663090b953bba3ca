// The ICD-10 list as a table the practice has: workbooks and text files in either encoding become the same cells,
// the list is taken from the columns and the first row the user names, and a row that is no entry is named.
#include <gtest/gtest.h>

#include <QHash>
#include <QTemporaryDir>

#include "BuildInfo.h"
#include "fixtures/TestEnv.h"
#include "online/CodeListTable.h"
#include "platform/office/WorkbookWriter.h"
#include "platform/text/Cp1251.h"

using namespace quorvel;
using namespace quorvel::online;

namespace {

const QStringList kHeading{"Международна класификация на болестите", "", ""};

class CodeListTableTest : public ::testing::Test {
protected:
    QString file(const QString& name) const { return dir.filePath(name); }
    CodeTable table(const QString& path)
    {
        CodeTable t;
        QString error;
        EXPECT_TRUE(readCodeTable(path, &t, &error)) << error.toStdString();
        return t;
    }
    QTemporaryDir dir;
};

TEST_F(CodeListTableTest, WorkbookAndTextFilesGiveTheSameCells)
{
    office::WorkbookWriter book;
    office::Worksheet& sheet = book.sheet();
    sheet.setText("A1", "Международна класификация на болестите");
    sheet.setText("A3", "№");
    sheet.setText("B3", "Код");
    sheet.setText("C3", "Наименование");
    sheet.setNumber("A4", 1);
    sheet.setText("B4", "J20.9");
    sheet.setText("C4", "Остър бронхит, неуточнен");
    sheet.setNumber("A5", 2);
    sheet.setText("B5", "M54.5");
    sheet.setText("C5", "Болка в долната част на гърба");
    ASSERT_TRUE(book.save(file("list.xlsx")));

    const QString text = QStringLiteral("Международна класификация на болестите\n\n№;Код;Наименование\n"
                                        "1;J20.9;\"Остър бронхит, неуточнен\"\n2;M54.5;Болка в долната част на гърба\n");
    test::writeFile(file("list-utf8.csv"), text.toUtf8());
    test::writeFile(file("list-1251.csv"), text::toCp1251(QString(text).replace("\n", "\r\n")));
    QString tabbed = text;
    tabbed.replace(';', '\t').replace("\"", "");
    test::writeFile(file("list.txt"), tabbed.toUtf8());

    for (const char* name : {"list.xlsx", "list-utf8.csv", "list-1251.csv", "list.txt"}) {
        SCOPED_TRACE(name);
        const CodeTable t = table(file(name));
        ASSERT_EQ(t.rows.size(), 5u);
        EXPECT_EQ(t.columns, 3);
        EXPECT_EQ(t.workbook, QString(name).endsWith("xlsx"));
        EXPECT_EQ(t.rows[3], (QStringList{"1", "J20.9", "Остър бронхит, неуточнен"}));
        EXPECT_EQ(t.rows[4].value(2), "Болка в долната част на гърба");
        const IcdColumns guess = guessIcdColumns(t);
        EXPECT_EQ(guess.code, 1);
        EXPECT_EQ(guess.name, 2);
        EXPECT_EQ(guess.firstRow, 4);
    }
    // An Excel 97-2003 workbook is told by its first bytes as well.
    const CodeTable xls = table(QStringLiteral(QUORVEL_SOURCE_DIR "/tests/patients/data/patient_list.xls"));
    EXPECT_TRUE(xls.workbook);
    EXPECT_EQ(xls.rows.at(4).value(0), "7501011234");
}

TEST_F(CodeListTableTest, TheListIsTakenFromTheNamedColumnsAndRows)
{
    CodeTable t;
    t.rows = {{"Код", "Наименование"},
              {"", "Глава X Болести на дихателната система"},
              {"J20–J22", "Други остри респираторни инфекции"},
              {" j20.9 ", "Остър  бронхит, неуточнен"},
              {"", ""},
              {"G01*", "Менингит при бактериални болести"},
              {"M54.56", "Болка в кръста"}};
    t.columns = 2;
    codelists::List list;
    QString error;
    ASSERT_TRUE(icdFromTable(t, {0, 1, 2}, "list.xlsx", &list, &error)) << error.toStdString();
    ASSERT_EQ(list.rows.size(), 3u);
    EXPECT_EQ(list.rows[0].code, "J20.9");
    EXPECT_EQ(list.rows[0].name, "Остър бронхит, неуточнен");
    EXPECT_EQ(list.rows[0].line, 4);
    EXPECT_EQ(list.rows[1].code, "G01*");
    // The chapter and its block as the table shows them; the codes past the block go where their range belongs.
    ASSERT_EQ(list.groups.size(), 2u);
    EXPECT_EQ(list.groups[0].name, "Болести на дихателната система (J20–J22)");
    EXPECT_EQ(list.groups[1].name, "Други остри респираторни инфекции (J20–J22)");
    EXPECT_EQ(list.groups[1].parent, list.groups[0].key);
    EXPECT_EQ(list.rows[0].group, list.groups[1].key);
    EXPECT_EQ(list.rows[1].group, "");
    EXPECT_EQ(list.rows[2].group, "");
}

// A list as it is published: chapter rows with the chapter's numeral (or "Глава ..." or the chapter's range) in the
// code column, block rows with their range, the codes under them.
TEST_F(CodeListTableTest, ThePublishedChaptersAndBlocksAreReadAsSuch)
{
    CodeTable t;
    t.rows = {{"МКБ-10", ""},
              {"Код", "Наименование"},
              {"I", "НЯКОИ ИНФЕКЦИОЗНИ И ПАРАЗИТНИ БОЛЕСТИ"},
              {"A00-A09", "Чревни инфекциозни болести"},
              {"A00", "Холера"},
              {"A00.0", "Холера, причинена от Vibrio cholerae 01, биовар cholerae"},
              {"A20–A28", "Някои бактериални зоонози"},
              {"A20.0", "Бубонна чума"},
              {"Глава II", "Новообразувания"},
              {"C81-C96 Злокачествени новообразувания на лимфната тъкан", ""},
              {"C88.0", "Макроглобулинемия на Waldenström"},
              {"", "Глава XX Външни причини за заболеваемост и смъртност"},
              {"Y10-Y34", "Събития с неопределено намерение"},
              {"Y11.2", "Отравяне"},
              {"Z00-Z99", "Фактори, влияещи върху здравното състояние"},
              {"Z00-Z13", "Лица, потърсили медицинска помощ за изследване"},
              {"Z00.0", "Общ медицински преглед"},
              {"U04-U04", "Тежък остър респираторен синдром"},
              {"U04.9", "Тежък остър респираторен синдром, неуточнен"}};
    t.columns = 2;
    // The guess takes the chapter and block rows above the first code with the list.
    const IcdColumns guess = guessIcdColumns(t);
    EXPECT_EQ(guess.code, 0);
    EXPECT_EQ(guess.name, 1);
    EXPECT_EQ(guess.firstRow, 3);

    codelists::List list;
    QString error;
    ASSERT_TRUE(icdFromTable(t, guess, "mkb.xlsx", &list, &error)) << error.toStdString();
    ASSERT_EQ(list.rows.size(), 7u);
    QHash<QString, const codelists::Group*> byKey;
    for (const codelists::Group& g : list.groups) byKey.insert(g.key, &g);
    auto groupOf = [&](const QString& code) -> QString {
        for (const codelists::Row& r : list.rows)
            if (r.code == code) return byKey.contains(r.group) ? byKey[r.group]->name : QString();
        return "no such code";
    };
    auto chapterOf = [&](const QString& code) -> QString {
        for (const codelists::Row& r : list.rows)
            if (r.code == code && byKey.contains(r.group)) {
                const codelists::Group* g = byKey[r.group];
                return byKey.contains(g->parent) ? byKey[g->parent]->name : g->name;
            }
        return {};
    };
    // A chapter's range is the one its blocks span unless the table gives it.
    EXPECT_EQ(groupOf("A00.0"), "Чревни инфекциозни болести (A00–A09)");
    EXPECT_EQ(chapterOf("A00.0"), "НЯКОИ ИНФЕКЦИОЗНИ И ПАРАЗИТНИ БОЛЕСТИ (A00–A28)");
    EXPECT_EQ(groupOf("A20.0"), "Някои бактериални зоонози (A20–A28)");
    EXPECT_EQ(chapterOf("A20.0"), "НЯКОИ ИНФЕКЦИОЗНИ И ПАРАЗИТНИ БОЛЕСТИ (A00–A28)");
    EXPECT_EQ(groupOf("C88.0"), "Злокачествени новообразувания на лимфната тъкан (C81–C96)");
    EXPECT_EQ(chapterOf("C88.0"), "Новообразувания (C81–C96)");
    EXPECT_EQ(groupOf("Y11.2"), "Събития с неопределено намерение (Y10–Y34)");
    EXPECT_EQ(chapterOf("Y11.2"), "Външни причини за заболеваемост и смъртност (Y10–Y34)");
    // A chapter given by its range: the ranges after it lie within it.
    EXPECT_EQ(groupOf("Z00.0"), "Лица, потърсили медицинска помощ за изследване (Z00–Z13)");
    EXPECT_EQ(chapterOf("Z00.0"), "Фактори, влияещи върху здравното състояние (Z00–Z99)");
    // A block without its chapter in the table goes under the sample's chapter of its range.
    EXPECT_EQ(groupOf("U04.9"), "Тежък остър респираторен синдром (U04)");
    EXPECT_EQ(chapterOf("U04.9"), "Кодове за специални цели (U00–U85)");
    // Five chapters (one of them the sample's) and six blocks.
    int chapters = 0;
    for (const codelists::Group& g : list.groups) chapters += g.parent.isEmpty();
    EXPECT_EQ(chapters, 5);
    EXPECT_EQ(list.groups.size(), 11u);
}

// A name as long as the longest of the published list is taken whole; a longer one than the database keeps, or a
// group's name longer than its column, is named with its row.
TEST_F(CodeListTableTest, LongNamesAreTakenWholeUpToTheColumnsWidth)
{
    const QString longest = QStringLiteral("Отравяне и въздействие на ") + QString(240, QChar(u'я'));  // 266 characters
    const int width = codelists::nameWidth(codelists::Kind::Icd);
    auto table = [](std::vector<QStringList> rows) {
        CodeTable t;
        t.rows = std::move(rows);
        t.columns = 2;
        return t;
    };
    codelists::List list;
    QString error;
    ASSERT_TRUE(icdFromTable(table({{"Y10-Y34", "Събития с неопределено намерение"}, {"Y11.2", longest}}), {0, 1, 1},
                             "mkb.txt", &list, &error))
        << error.toStdString();
    ASSERT_EQ(list.rows.size(), 1u);
    EXPECT_EQ(list.rows[0].name, longest);

    EXPECT_FALSE(icdFromTable(table({{"Y11.2", longest}, {"Y11.3", QString(width + 1, QChar(u'а'))}}), {0, 1, 1}, "mkb.txt",
                              &list, &error));
    EXPECT_EQ(error, QStringLiteral("mkb.txt, ред 2: наименованието на Y11.3 в колона B е по-дълго от %1 знака").arg(width));
    // A block's name is kept with its range at its end: the message says what makes it too long.
    const struct {
        QString name;
        const char* error;
    } groups[] = {
        {QString(250, QChar(u'б')),
         "mkb.txt, ред 1: наименованието на главата или блока в колона B е 250 знака, а с обхвата „(Y35–Y36)“, който "
         "програмата добавя в края му, става 260 знака, по-дълго от 255; съкратете го до 245 знака"},
        {QString(250, QChar(u'б')) + " (Y35-Y36)",  // the range already in the name: nothing is added
         "mkb.txt, ред 1: наименованието на главата или блока в колона B е 260 знака, по-дълго от 255 знака"},
    };
    for (const auto& g : groups) {
        EXPECT_FALSE(icdFromTable(table({{"Y35-Y36", g.name}, {"Y35.0", "Законна намеса"}}), {0, 1, 1}, "mkb.txt", &list,
                                  &error));
        EXPECT_EQ(error.toStdString(), g.error);
    }
}

// A text file that is UTF-8 but for a stray byte is read as UTF-8, the line named; nothing is taken from it. Read in
// Windows-1251 on the user's word, the UTF-8 letters that have no Windows-1251 form are named as well.
TEST_F(CodeListTableTest, AStrayByteInAUtf8FileIsNamedWithItsLine)
{
    QByteArray bytes;
    for (int i = 1; i <= 40; ++i)
        bytes += QStringLiteral("J%1.0\tИнфекция на дихателните пътища номер %2\n").arg(i + 10).arg(i).toUtf8();
    bytes.replace(bytes.indexOf("номер 18"), 1, "\xFF");  // the first byte of the letter н
    test::writeFile(file("mkb.txt"), bytes);

    CodeTable t;
    QString error;
    ASSERT_TRUE(readCodeTable(file("mkb.txt"), &t, &error));
    EXPECT_EQ(t.encoding, text::TextEncoding::Utf8);
    EXPECT_EQ(t.badLines, QList<int>{18});
    EXPECT_EQ(t.rows[0].value(1).toStdString(), "Инфекция на дихателните пътища номер 1");
    codelists::List list;
    EXPECT_FALSE(icdFromTable(t, guessIcdColumns(t), "mkb.txt", &list, &error));
    EXPECT_EQ(error.toStdString(), "mkb.txt, ред 18: байтове, които не са текст в кодиране UTF-8");
    EXPECT_TRUE(list.rows.empty());

    ASSERT_TRUE(readCodeTable(file("mkb.txt"), &t, &error, nullptr, text::TextEncoding::Cp1251));
    EXPECT_EQ(t.encoding, text::TextEncoding::Cp1251);
    EXPECT_EQ(t.badLines.size(), 40);  // "И" is D0 98 in UTF-8, and 98 is no Windows-1251 character
    EXPECT_FALSE(icdFromTable(t, guessIcdColumns(t), "mkb.txt", &list, &error));
    EXPECT_EQ(error.toStdString(), "mkb.txt, редове 1, 2, 3, 4, 5 и още 35: байтове, които не са текст в кодиране Windows-1251");
}

TEST_F(CodeListTableTest, ARowThatIsNoEntryIsNamedAndNothingIsTaken)
{
    CodeTable t;
    t.rows = {{"J20.9", "Остър бронхит, неуточнен"}, {"M54.5", "Болка в долната част на гърба"},
              {"J20.9", "Пак бронхит"},              {"N39.0", ""},
              {"Бронхит", "J20.9"}};
    t.columns = 2;
    struct Case {
        const char* what;
        IcdColumns columns;
        const char* error;
    };
    const Case cases[] = {
        {"a code twice", {0, 1, 1}, "list.xlsx, ред 3: кодът J20.9 е повторен (вече е на ред 1)"},
        {"no name", {0, 1, 4}, "list.xlsx, ред 4: кодът N39.0 е без наименование в колона B"},
        {"no code", {0, 1, 5}, "list.xlsx, ред 5: „Бронхит“ в колона A не е код от МКБ-10"},
        {"the columns swapped", {1, 0, 1}, "list.xlsx, ред 1: „Остър бронхит, неуточнен“ в колона B не е код от МКБ-10"},
        {"one column for both", {0, 0, 1}, "list.xlsx, ред 1: кодът и наименованието трябва да са в различни колони"},
        {"an empty column", {2, 1, 1}, "Във файла list.xlsx няма нито един код от МКБ-10 в колона C от ред 1 нататък."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        codelists::List list;
        QString error;
        EXPECT_FALSE(icdFromTable(t, c.columns, "list.xlsx", &list, &error));
        EXPECT_EQ(error, QString::fromUtf8(c.error));
        EXPECT_TRUE(list.rows.empty());
    }
}

TEST(IcdCode, TheFormsOfACode)
{
    for (const char* code : {"A09", "J20.9", "M54.56", "G01*", "A17.0+", "A17.0†"}) EXPECT_TRUE(isIcdCode(code)) << code;
    for (const char* code : {"", "J2", "J20.", "J20.123", "20.9", "J209", "А09" /* Cyrillic А */, "J20-J22"})
        EXPECT_FALSE(isIcdCode(QString::fromUtf8(code))) << code;
    EXPECT_EQ(columnLetters(0), "A");
    EXPECT_EQ(columnLetters(25), "Z");
    EXPECT_EQ(columnLetters(26), "AA");
}

}  // namespace
