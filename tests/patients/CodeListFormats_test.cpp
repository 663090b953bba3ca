// The program's own code-list files: every shipped list reads, a bad line is named by its file and line and gives no
// rows at all, and a file in Windows-1251 reads as the same file in UTF-8.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "patients/CodeListFormats.h"
#include "patients/ReferenceLists.h"
#include "platform/text/Cp1251.h"

using namespace quorvel;
using codelists::Kind;

namespace {

TEST(CodeListFormats, EveryShippedListReads)
{
    for (const codelists::KindInfo& k : codelists::kinds()) {
        SCOPED_TRACE(k.file);
        QFile f(QDir(ReferenceLists::defaultFolder()).filePath(QLatin1String(k.file)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        codelists::List list;
        QString error;
        ASSERT_TRUE(codelists::read(k.kind, f.readAll(), f.fileName(), &list, &error)) << error.toStdString();
        EXPECT_FALSE(list.rows.empty());
        EXPECT_EQ(list.kind, k.kind);
        EXPECT_EQ(list.groups.empty(), k.kind != Kind::Icd);
    }
}

TEST(CodeListFormats, ABadLineIsNamedAndNothingIsRead)
{
    struct Case {
        Kind kind;
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {Kind::Icd, "# comment\nG\tI\t\tГлава (A00–B99)\nC\tA00\tII\tХолера\n", "list.tsv, ред 3: непозната група II"},
        {Kind::Icd, "G\tI\t\tГлава\nC\tA00\tI\tХолера\nC\tA00\tI\tХолера\n", "list.tsv, ред 3: кодът A00 е повторен"},
        {Kind::Icd, "G\tI\t\tГлава\nC\tA00\tI\n", "list.tsv, ред 2: очакват се четири полета, разделени с табулация"},
        {Kind::Icd, "G\tI\t\tГлава\nX\tA00\tI\tХолера\n", "list.tsv, ред 2: непознат вид на реда: X"},
        {Kind::Specialities, "00\tОПЛ\n\n00\tХирургия\n", "list.tsv, ред 3: кодът 00 е повторен"},
        {Kind::Funds, "011\tБлагоевград\n", "list.tsv, ред 1: кодът 011 е по-дълъг от 2 знака"},
        {Kind::Immunisations, "06\tБЦЖ\textra\n", "list.tsv, ред 1: очакват се код и име, разделени с табулация"},
        {Kind::LabTests, "01\tКлинична\t01\tПКК\tдве\n", "list.tsv, ред 1: неправилна цена две"},
        {Kind::LabTests, "01\tКлинична\t01\tПКК\t2.92\n01\tКлинична\t01\tПКК\t3.00\n",
         "list.tsv, ред 2: изследването 01.01 е повторено"},
        // A code the database cannot hold as it stands (it keeps text in Windows-1251); a name may hold such a letter.
        {Kind::Icd, "G\tI\t\tГлава\nC\tA00\tI\tХолера на Müller\nC\tA0é\tI\tХолера\n",
         "list.tsv, ред 3: кодът A0é съдържа знака „é“, който базата данни не може да съхрани (тя пази текста в "
         "кодиране Windows-1251)"},
        {Kind::Specialities, "00\tОПЛ\n0ü\tХирургия\n",
         "list.tsv, ред 2: кодът 0ü съдържа знака „ü“, който базата данни не може да съхрани (тя пази текста в "
         "кодиране Windows-1251)"},
        {Kind::LabTests, "01\tКлинична\t0✓\tПКК\t2.92\n",
         "list.tsv, ред 1: кодът 0✓ съдържа знака „✓“, който базата данни не може да съхрани (тя пази текста в "
         "кодиране Windows-1251)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        codelists::List list;
        QString error;
        EXPECT_FALSE(codelists::read(c.kind, QByteArray(c.text), QStringLiteral("list.tsv"), &list, &error));
        EXPECT_EQ(error, QString::fromUtf8(c.error));
        EXPECT_TRUE(list.rows.empty());
        EXPECT_TRUE(list.groups.empty());
    }
    // Municipalities repeat their numbers from one province to the next.
    codelists::List municipalities;
    EXPECT_TRUE(codelists::read(Kind::Municipalities, "04\tБургас\n04\tВелико Търново\n", "m.tsv", &municipalities, nullptr));
    EXPECT_EQ(municipalities.rows.size(), 2u);
}

TEST(CodeListFormats, Windows1251ReadsAsUtf8Does)
{
    const QString text = QStringLiteral("G\tX\t\tБолести на дихателната система (J00–J99)\r\nC\tJ20.9\tX\tОстър бронхит, неуточнен\r\n");
    codelists::List fromUtf8, from1251;
    ASSERT_TRUE(codelists::read(Kind::Icd, text.toUtf8(), "u.tsv", &fromUtf8, nullptr));
    // The en dash has no Windows-1251 form; the rest of the text has.
    ASSERT_TRUE(codelists::read(Kind::Icd, text::toCp1251(text), "w.tsv", &from1251, nullptr));
    ASSERT_EQ(from1251.rows.size(), 1u);
    EXPECT_EQ(from1251.rows[0].name, fromUtf8.rows[0].name);
    EXPECT_EQ(from1251.rows[0].name, "Остър бронхит, неуточнен");
    EXPECT_EQ(from1251.rows[0].line, 2);
    EXPECT_TRUE(codelists::isIcdFile(text.toUtf8()));
    EXPECT_FALSE(codelists::isIcdFile("J20.9\tОстър бронхит\n"));
    EXPECT_FALSE(codelists::isIcdFile("# only a comment\n"));
}

}  // namespace
