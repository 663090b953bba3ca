// The maternal register's import: the two layouts read from one workbook, the rows skipped and why, empty cells,
// a workbook that cannot be read or is not chosen, and a failure halfway that must leave the register as it was.

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "examination/ExamFixture.h"
#include "examination/RegisterHooks.h"
#include "platform/office/WorkbookWriter.h"
#include "registers/MaternalImport.h"
#include "registers/Registration.h"
#include "registers/WomRInsert.h"
#include "shell/MainMenu.h"

namespace quorvel::test {
namespace {

using patientregisters::MaternalLayout;

const QString kHeader =
    QStringLiteral("Обновяване на регистър майчино здравеопазване в програмата и подадени от външен носител!");

class MaternalImportTest : public ExamWindowTestBase {
protected:
    void SetUp() override
    {
        ExamWindowTestBase::SetUp();
        // 1 and 3 are in the register with an export number; 2's number starts with a zero.
        const struct {
            int id;
            const char* egn;
        } people[] = {{1, "8001010001"}, {2, "0541010002"}, {3, "9001010003"}};
        for (const auto& p : people)
            execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, SECOND_NAME, FAMILI_NAME, PAT_ACTIV, ZOSL, DISPANS, "
                    "WOMREG_DATE, WOM_UNREG_DATE, WOMREG_MKB, WOMREG_GESTAC, WOM_UNREG_REASON, WOMREG_NAP_NUM, "
                    "WOMREG_NAP_DATE) VALUES (?, ?, 'А', 'Б', 'В', 1, 1, 0, ?, ?, 'Z34', '8', 'стара', '17', ?)",
                    {p.id, QString::fromLatin1(p.egn), QDate(2025, 5, 1), QDate(2025, 6, 1), QDate(2025, 7, 1)});
        registerRegistersObjects();
        FormRegistry::instance().createRow(35);
        window = FormRegistry::instance().get<TWomRInsert>(QStringLiteral("WomRInsert"));
        ASSERT_NE(window, nullptr);
        window->setDatabase(&dm.SanvoroDB);
    }
    void TearDown() override
    {
        registerhooks::OfferDispensary = nullptr;
        mainmenu::resetOpeners();
        ExamWindowTestBase::TearDown();
    }

    // Two registered women in one workbook, whose columns mean other things in the two layouts, then an unknown
    // number, a number that lost its leading zero and a row with nothing but the number and the inclusion date
    // (column G for the practitioner, F for the specialist).
    QString workbook()
    {
        office::WorkbookWriter book;
        office::Worksheet& s = book.sheet(0);
        s.setText("A6", "№");
        s.setText("B7", "8001010001");
        s.setText("E7", "O26.8");
        s.setText("F7", "9");
        s.setText("G7", "10.01.2026");
        s.setText("I7", "12");
        s.setText("B8", "9001010003");
        s.setText("E8", "Z34.0");
        s.setDate("F8", QDate(2026, 1, 5));
        s.setDate("G8", QDate(2026, 2, 1));
        s.setText("H8", "раждане");
        s.setText("I8", "20");
        s.setText("B9", "7001019999");
        s.setText("G9", "10.01.2026");
        s.setNumber("B10", 541010002);
        s.setText("G10", "10.01.2026");
        const QString path = home.file(QStringLiteral("register.xlsx"));
        EXPECT_TRUE(book.save(path));
        return path;
    }
    // The register columns of a patient as another workstation sees them.
    QVariantList reg(int id)
    {
        QVariantList v;
        for (const char* c : {"WOMREG_MKB", "WOMREG_GESTAC", "WOMREG_DATE", "WOM_UNREG_DATE", "WOM_UNREG_REASON",
                              "WOMREG_NAP_NUM", "WOMREG_NAP_DATE"})
            v << peek(QStringLiteral("SELECT %1 FROM PATIENT WHERE PATIENT_ID = ?").arg(QLatin1String(c)), {id});
        return v;
    }
    void run(const QString& path, QPushButton* button)
    {
        window->chooseFile = [path] { return path; };
        button->click();
    }
    QStringList log() const { return window->Memo1->toPlainText().split(QLatin1Char('\n')); }

    TWomRInsert* window = nullptr;
};

TEST(MaternalImportRules, SheetDatesAsTheWorkbooksWriteThem)
{
    const struct {
        const char* text;
        QDate date;
    } cases[] = {{"10.01.2026", QDate(2026, 1, 10)}, {"5.1.2026", QDate(2026, 1, 5)},
                 {"2026-01-10", QDate(2026, 1, 10)}, {"2026-01-10 00:00:00", QDate(2026, 1, 10)},
                 {"46032", QDate(2026, 1, 10)},      {"", QDate()},
                 {"31.02.2026", QDate()},            {"9", QDate()},
                 {"раждане", QDate()},               {"10/01/2026", QDate()}};
    for (const auto& c : cases)
        EXPECT_EQ(patientregisters::readSheetDate(QString::fromUtf8(c.text)), c.date) << c.text;
}

TEST_F(MaternalImportTest, TheTwoLayoutsReadOneWorkbookTheirOwnWay)
{
    const QString path = workbook();
    const QVariant none;
    const QVariant napDate = QDate(2025, 7, 1);
    const QString unknown = "В програмата няма пациент с ЕГН: 7001019999 въвеждането му се пропуска!";
    const QString lostZero = "В програмата няма пациент с ЕГН: 541010002 въвеждането му се пропуска!";
    const struct {
        const char* name;
        QPushButton* button;
        QVariantList first, third;
        QStringList log;
    } cases[] = {
        {"practitioner", window->BitBtn2,
         {"O26.8", "9", QDate(2026, 1, 10), none, "12", "17", napDate},
         {none, none, none, none, none, "17", napDate},
         {kHeader, " ", "Невалиден формат на дата: раждане!", " ", unknown, " ", lostZero, " "}},
        {"specialist", window->BitBtn3,
         {none, none, none, none, none, "17", napDate},
         {"Z34.0", "20", QDate(2026, 1, 5), QDate(2026, 2, 1), "раждане", "17", napDate},
         {kHeader, " ", "Невалиден формат на дата: 9!", " ", unknown, " ", lostZero, " "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        run(path, c.button);
        EXPECT_EQ(reg(1), c.first);
        EXPECT_EQ(reg(3), c.third);
        EXPECT_EQ(reg(2), (QVariantList{none, none, none, none, none, "17", napDate}));  // left out: cleared
        EXPECT_EQ(log(), c.log);
        EXPECT_EQ(window->Label2->text(), "Обработката приключи!");
        EXPECT_TRUE(messages.texts().isEmpty());
    }
}

TEST_F(MaternalImportTest, EmptyCellsStoreEmptyTextsAndAnEmptySheetClearsTheRegister)
{
    office::WorkbookWriter book;
    book.sheet(0).setText("B7", "0541010002");
    book.sheet(0).setText("G7", "03.03.2026");
    book.sheet(0).setText("B9", "8001010001");  // after the empty B8: never read
    book.sheet(0).setText("G9", "03.03.2026");
    const QString path = home.file(QStringLiteral("one.xlsx"));
    ASSERT_TRUE(book.save(path));
    run(path, window->BitBtn2);
    EXPECT_EQ(reg(2), (QVariantList{"", "", QDate(2026, 3, 3), QVariant(), "", "17", QDate(2025, 7, 1)}));
    EXPECT_FALSE(reg(1)[2].isValid());

    office::WorkbookWriter empty;
    empty.sheet(0).setText("A1", "Регистър");
    const QString emptyPath = home.file(QStringLiteral("empty.xlsx"));
    ASSERT_TRUE(empty.save(emptyPath));
    run(emptyPath, window->BitBtn3);
    EXPECT_EQ(peek("SELECT COUNT(*) FROM PATIENT WHERE WOMREG_DATE IS NOT NULL OR WOMREG_MKB IS NOT NULL").toInt(), 0);
    EXPECT_EQ(peek("SELECT COUNT(*) FROM PATIENT WHERE WOMREG_NAP_NUM = '17'").toInt(), 3);
    EXPECT_EQ(log(), (QStringList{kHeader, " "}));
}

TEST_F(MaternalImportTest, NothingChangesWithoutAWorkbookOrWhenTheDatabaseRefusesARowAndTheStatusSaysSo)
{
    const QVariantList before = reg(1);
    // The dialog cancelled: nothing begun, and the status says so (the log stays as it was).
    window->Memo1->setPlainText(QStringLiteral("по-рано"));
    run(QString(), window->BitBtn2);
    EXPECT_EQ(log(), QStringList{QStringLiteral("по-рано")});
    EXPECT_EQ(window->Label2->text(), "Не е избран файл. Нищо не е обработено.");
    EXPECT_EQ(reg(1), before);

    // A file that is no workbook: a message, the register as it was, the work not finished.
    const QString junk = home.file(QStringLiteral("junk.xls"));
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a workbook");
    f.close();
    run(junk, window->BitBtn2);
    EXPECT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(window->Label2->text(), "Обработката е прекъсната. Нищо не е променено.");
    EXPECT_EQ(reg(1), before);

    // The database refuses the second woman's row, after the clearing and the first row.
    execute("CREATE EXCEPTION E_REFUSED 'refused'");
    execute("CREATE TRIGGER PATIENT_REFUSE FOR PATIENT ACTIVE BEFORE UPDATE POSITION 9 AS BEGIN "
            "IF (NEW.WOMREG_MKB = 'Z34.0') THEN EXCEPTION E_REFUSED; END");
    messages.records.clear();
    run(workbook(), window->BitBtn3);
    EXPECT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(window->Label2->text(), "Обработката е прекъсната. Нищо не е променено.");
    EXPECT_EQ(reg(1), before);
    EXPECT_EQ(reg(3)[0], "Z34");
    EXPECT_EQ(reg(2)[4], "стара");
}

// A character the database cannot hold (it keeps text in Windows-1251) never stops the import nor goes in as "?": a
// number with one names nobody, a code or week with one, or a reason with one that has no plain form, leaves its row
// out with the character named, and a reason's letter is stored in its plain form, which the log says. Before, the
// database refused the text and the whole register stayed as it was.
TEST_F(MaternalImportTest, ACharacterTheDatabaseCannotHoldLeavesOutItsRowOrIsStoredInItsPlainForm)
{
    const QVariant none;
    const QVariant napDate = QDate(2025, 7, 1);
    const struct {
        const char* egn;
        const char* mkb;
        const char* reason;
        int patient;              // whose register the row is, 0 for nobody
        QVariantList registered;  // that patient's register after the import
        const char* log;
    } cases[] = {
        {"8001010001", "O26.8", "Müller-Klinik", 1,
         {"O26.8", "9", QDate(2026, 1, 10), none, "Muller-Klinik", "17", napDate},
         "Ред 7: причината „Müller-Klinik“ е записана като „Muller-Klinik“: базата данни не може да съхрани знака „ü“ "
         "(ЕГН: 8001010001)."},
        {"9001010003 ✓", "Z34.0", "", 0, {}, "В програмата няма пациент с ЕГН: 9001010003 ✓ въвеждането му се пропуска!"},
        {"0541010002", "O26.8é", "", 2, {none, none, none, none, none, "17", napDate},
         "Ред 9: МКБ, гестационната седмица или причината съдържа знака „é“, който базата данни не може да съхрани "
         "(ЕГН: 0541010002), въвеждането му се пропуска!"},
        {"9001010003", "Z34.0", "след ≥ 37 седмици", 3, {none, none, none, none, none, "17", napDate},
         "Ред 10: МКБ, гестационната седмица или причината съдържа знака „≥“, който базата данни не може да съхрани "
         "(ЕГН: 9001010003), въвеждането му се пропуска!"},
    };
    office::WorkbookWriter book;
    office::Worksheet& s = book.sheet(0);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const int r = 7 + i;
        s.setText(QStringLiteral("B%1").arg(r), QString::fromUtf8(cases[i].egn));
        s.setText(QStringLiteral("E%1").arg(r), QString::fromUtf8(cases[i].mkb));
        s.setText(QStringLiteral("F%1").arg(r), QStringLiteral("9"));
        s.setText(QStringLiteral("G%1").arg(r), QStringLiteral("10.01.2026"));
        s.setText(QStringLiteral("I%1").arg(r), QString::fromUtf8(cases[i].reason));
    }
    const QString path = home.file(QStringLiteral("letters.xlsx"));
    ASSERT_TRUE(book.save(path));

    run(path, window->BitBtn2);

    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('\n').toStdString();
    EXPECT_EQ(window->Label2->text(), "Обработката приключи!");
    QStringList expectedLog{kHeader, " "};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.egn);
        if (c.patient) {
            EXPECT_EQ(reg(c.patient), c.registered);
        }
        expectedLog << QString::fromUtf8(c.log) << " ";
    }
    EXPECT_EQ(log(), expectedLog);
}

TEST_F(MaternalImportTest, TheMenuCommandShowsTheOneWindow)
{
    ASSERT_TRUE(mainmenu::run(QStringLiteral("N74")));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Поставяне на регистър майчино здравеопазване");
    window->BitBtn1->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(FormRegistry::instance().get<TWomRInsert>(QStringLiteral("WomRInsert")), window);  // hidden, not freed
}

}  // namespace
}  // namespace quorvel::test
