// "Постави" on a fresh register: the reconciliation of the list with the register (listed and registered, listed
// and new, registered and not listed, null), writing only the patients whose registration changes, the questions
// that stop it, the bad rows that are named and not stored, after which nobody is unregistered unless the doctor
// lets it, and a run broken off by a database error or stopped by the exit, which leaves no mark behind and makes
// nobody unregistered.
#include <gtest/gtest.h>

#include "BuildInfo.h"
#include "fixtures/MainDatabaseTest.h"
#include "fixtures/RecordReads.h"
#include "patients/PatientListImport.h"
#include "patients/PatientRules.h"
#include "platform/db/StatementPlans.h"
#include "platform/office/WorkbookReader.h"
#include "platform/office/WorkbookWriter.h"

using namespace quorvel;
using namespace quorvel::patients;

namespace {

class PatientListImportTest : public test::MainDatabaseTest {
protected:
    void SetUp() override
    {
        MainDatabaseTest::SetUp();
        hooks.ask = [this](const QString& t) { return ui::ask("Внимание", t); };
        hooks.message = [this](const QString& t) { ui::showMessage("Внимание", t); };
        hooks.status = [this](const QString& t) { statuses << t; };
        hooks.progressShown = [this](bool on) { shown.push_back(on); };
        hooks.progress = [this](const QString& t) { progress << t; };
    }
    void addPatient(const QString& egn, const QString& name, const QVariant& active, const QString& street = {})
    {
        execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, PAT_ACTIV, STREET, ZOSL) VALUES (0, ?, ?, ?, ?, 0)",
                {egn, name, active, street});
    }
    QVariant column(const QString& egn, const QString& col)
    {
        return peek(QStringLiteral("SELECT %1 FROM PATIENT WHERE EGN = ?").arg(col), {egn});
    }
    static PatientListRow row(const QString& egn, const QString& name, const QString& rzok = "22",
                              const QString& region = "7")
    {
        PatientListRow r;
        r[ListEgn] = egn;
        r[ListFullName] = name;
        r[ListOblast] = "Пловдив";
        r[ListObshtina] = "Марица";
        r[ListTown] = "Труд";
        r[ListStreet] = "ул. Първа 1, вход Б, етаж 3, апартамент 12";  // longer than the column
        r[ListPhone] = "032/123456";
        r[ListRzok] = rzok;
        r[ListRegion] = region;
        return r;
    }
    PatientListOutcome run(const PatientList& rows)
    {
        return PatientListImport::run(dm.SanvoroDB, rows, hooks, QDate(2026, 12, 15));
    }
    // The rows of one of the test workbooks, placed with the doctor's codes.
    PatientListOutcome runWorkbook(const char* file)
    {
        office::Workbook book;
        EXPECT_TRUE(book.open(QStringLiteral(QUORVEL_SOURCE_DIR "/tests/patients/data/") + QLatin1String(file)));
        return run(listFromWorkbook(book, "22", "07"));
    }

    PatientListHooks hooks;
    QStringList statuses, progress;
    std::vector<bool> shown;
};

TEST_F(PatientListImportTest, BringsTheRegisterInLineWithTheList)
{
    addPatient("7501011234", "СТАР", 0, "ул. Стара 5");  // listed, unregistered so far
    addPatient("6001011236", "ОТПИСВАН", 1);             // registered, not listed
    addPatient("6101011235", "БЕЗ СТАТУС", QVariant());  // null, not listed
    const PatientList rows{row("7501011234", "Иван Петров Иванов"), row("0041011234", "мария  колева"),
                           // A foreigner's number gives no birth date; the run goes on.
                           row("9999999999", "John Smith", "3", "12"), row("8041011234", "Бъдещ Роден")};

    const PatientListOutcome out = run(rows);

    EXPECT_EQ(out.result, PatientListOutcome::Result::Done);
    EXPECT_EQ(out.processed, 4);
    EXPECT_EQ(out.added, 3);
    // The listed and registered keeps every column.
    EXPECT_EQ(column("7501011234", "PAT_ACTIV").toInt(), 1);
    EXPECT_EQ(column("7501011234", "NAME").toString(), "СТАР");
    EXPECT_EQ(column("7501011234", "STREET").toString(), "ул. Стара 5");
    EXPECT_EQ(column("7501011234", "ZOSL").toInt(), 0);
    EXPECT_EQ(column("6001011236", "PAT_ACTIV").toInt(), 0);
    EXPECT_FALSE(column("6101011235", "PAT_ACTIV").isValid());
    EXPECT_FALSE(peek("SELECT FIRST 1 1 FROM PATIENT WHERE PAT_ACTIV = 3").isValid());

    // The new ones, from the list and the rules.
    const QVariantMap m = test::firstRow(dm.SanvoroDB, "SELECT * FROM PATIENT WHERE EGN = ?", {"0041011234"});
    EXPECT_EQ(m["PAT_ACTIV"].toInt(), 1);
    EXPECT_EQ(m["NAME"].toString(), "МАРИЯ");
    EXPECT_FALSE(m["SECOND_NAME"].isValid());
    EXPECT_EQ(m["FAMILI_NAME"].toString(), "КОЛЕВА");
    EXPECT_EQ(m["SEX"].toString(), "Ж");  // ninth digit 3
    EXPECT_EQ(m["BORN_DATE"].toDate(), QDate(2000, 1, 1));
    EXPECT_EQ(m["REG_DATE"].toDate(), QDate(2026, 11, 13));
    EXPECT_EQ(m["LOC_RZOK"].toString(), "22");
    EXPECT_EQ(m["HELT_REGION"].toString(), "07");
    EXPECT_EQ(m["OBLAST"].toString(), "Пловдив");
    EXPECT_EQ(m["OBSHTINA"].toString(), "Марица");
    EXPECT_EQ(m["TOWN"].toString(), "Труд");
    EXPECT_EQ(m["STREET"].toString(), "ул. Първа 1, вход Б, етаж 3, а");
    EXPECT_EQ(m["PHONE"].toString(), "032/123456");
    EXPECT_EQ(m["ZOSL"].toInt(), 1);
    EXPECT_EQ(m["DISPANS"].toInt(), 0);
    EXPECT_EQ(m["EGN_ENCH"].toInt(), 0);
    for (const QString& c : immunisationColumns()) EXPECT_EQ(m[c].toInt(), 0) << c.toStdString();
    EXPECT_GT(m["PATIENT_ID"].toInt(), 0);
    const QVariantMap f = test::firstRow(dm.SanvoroDB, "SELECT * FROM PATIENT WHERE EGN = ?", {"9999999999"});
    EXPECT_FALSE(f["BORN_DATE"].isValid());
    EXPECT_EQ(f["SEX"].toString(), "Ж");
    EXPECT_EQ(f["LOC_RZOK"].toString(), "03");
    EXPECT_EQ(f["HELT_REGION"].toString(), "12");
    EXPECT_EQ(f["NAME"].toString(), "JOHN");
    // Nor does a number whose date lies ahead.
    EXPECT_FALSE(column("8041011234", "BORN_DATE").isValid());

    ASSERT_EQ(messages.records.size(), 3u);
    EXPECT_EQ(messages.records[0].kind, ui::MessageRecord::Kind::Question);
    EXPECT_TRUE(messages.records[0].text.startsWith("След като натиснете бутона за потвърждение"));
    EXPECT_EQ(messages.records[1].text,
              "Има коректно въведени данни за 4 пациента! Желаете ли да продължи въвеждането?");
    EXPECT_TRUE(messages.records[2].text.startsWith("Бяха поставени 4 пациента! Ако този брой е по-малък"));
    EXPECT_EQ(messages.records[2].caption, "Внимание");
    EXPECT_EQ(progress, QStringList({"Иван Петров Иванов - 1", "мария  колева - 2", "John Smith - 3", "Бъдещ Роден - 4"}));
    EXPECT_EQ(shown, std::vector<bool>({true, false}));
    EXPECT_EQ(statuses.last(), "Обработката приключи!");

    // The same list again: nobody is added twice, everyone listed stays registered.
    messages.records.clear();
    EXPECT_EQ(run(rows).added, 0);
    EXPECT_EQ(peek("SELECT COUNT(*) FROM PATIENT").toInt(), 6);
    EXPECT_EQ(peek("SELECT COUNT(*) FROM PATIENT WHERE PAT_ACTIV = 1").toInt(), 4);
}

TEST_F(PatientListImportTest, EitherQuestionCancelledChangesNothing)
{
    addPatient("6001011236", "РЕГИСТРИРАН", 1);
    for (int cancelAt = 0; cancelAt < 2; ++cancelAt) {
        messages.records.clear();
        messages.answers = cancelAt == 0 ? std::deque<bool>{false} : std::deque<bool>{true, false};
        const PatientListOutcome out = run({row("7501011234", "Нов Пациент")});
        EXPECT_EQ(out.result, PatientListOutcome::Result::Cancelled);
        EXPECT_EQ(messages.records.size(), size_t(cancelAt + 1));
        EXPECT_EQ(peek("SELECT COUNT(*) FROM PATIENT").toInt(), 1);
        EXPECT_EQ(column("6001011236", "PAT_ACTIV").toInt(), 1);
        EXPECT_EQ(statuses.last(), "Обработката приключи!");
    }
}

TEST_F(PatientListImportTest, AListWithoutAValidRowUnregistersNobody)
{
    addPatient("6001011236", "РЕГИСТРИРАН", 1);
    for (const PatientList& rows : {PatientList{}, PatientList{row("", "")}, PatientList{row("750101123", "Кратко")}}) {
        messages.records.clear();
        EXPECT_EQ(run(rows).result, PatientListOutcome::Result::Cancelled);
        ASSERT_EQ(messages.records.size(), 2u);  // the first question, then why nothing is done
        EXPECT_TRUE(messages.records[1].text.endsWith("Обработката е прекъсната.")) << messages.records[1].text.toStdString();
        EXPECT_EQ(column("6001011236", "PAT_ACTIV").toInt(), 1);
        EXPECT_EQ(statuses.last(), "Обработката приключи!");
    }
}

TEST_F(PatientListImportTest, WithBadRowsNobodyIsUnregisteredUnlessTheDoctorLetsIt)
{
    // Four registered persons on the list; row 3 has no fund code, row 4 a number pasted with a letter O (its
    // person is registered as 7505055678), and the person of row 5 comes after both.
    const PatientList rows{row("7501011234", "Първи"), row("7502022345", "Втори"), row("7503033456", "Трети", ""),
                           row("75O5055678", "Четвърти с буква"), row("7504044567", "Пети"),
                           row("8501011238", "Отново в листата"), row("8001011234", "Нов Пациент")};
    for (const bool letIt : {false, true}) {
        SCOPED_TRACE(letIt ? "the doctor lets it" : "the doctor declines");
        execute("DELETE FROM PATIENT");
        for (const char* egn : {"7501011234", "7502022345", "7503033456", "7504044567"}) addPatient(egn, "ЛИСТВАН", 1);
        addPatient("7505055678", "С ДРУГО ЕГН", 1);
        addPatient("6001011236", "НЕЛИСТВАН", 1);
        addPatient("8501011238", "ОТПИСАН ОТ ПРЕДИ", 0);
        addPatient("6101011235", "БЕЗ СТАТУС", QVariant());
        messages.records.clear();
        messages.answers = {true, true, letIt};

        const PatientListOutcome out = run(rows);

        EXPECT_EQ(out.result, PatientListOutcome::Result::Done);
        EXPECT_EQ(out.processed, 5);
        EXPECT_EQ(out.added, 1);
        EXPECT_EQ(out.unregistered, letIt ? 2 : 0);
        for (const char* egn : {"7501011234", "7502022345", "7503033456", "7504044567", "8501011238", "8001011234"})
            EXPECT_EQ(column(egn, "PAT_ACTIV").toInt(), 1) << egn;
        // Not on the list under any number the list holds: unregistered only when the doctor let it.
        EXPECT_EQ(column("7505055678", "PAT_ACTIV").toInt(), letIt ? 0 : 1);
        EXPECT_EQ(column("6001011236", "PAT_ACTIV").toInt(), letIt ? 0 : 1);
        EXPECT_FALSE(column("6101011235", "PAT_ACTIV").isValid());
        EXPECT_FALSE(peek("SELECT FIRST 1 1 FROM PATIENT WHERE PAT_ACTIV = 3").isValid());

        ASSERT_EQ(messages.records.size(), 5u) << messages.texts().join("\n").toStdString();
        EXPECT_EQ(messages.records[1].kind, ui::MessageRecord::Kind::Message);
        EXPECT_EQ(messages.records[1].text,
                  "Следните редове на таблицата не могат да бъдат поставени:\n"
                  "ред 3: Грешен код на РЗОК!\n"
                  "ред 4: Грешно ЕГН „75O5055678“! ЕГН трябва да съдържа точно 10 цифри.\n"
                  "Тези редове няма да бъдат поставени.");
        EXPECT_EQ(messages.records[2].text,
                  "Има коректно въведени данни за 5 пациента! Желаете ли да продължи въвеждането?");
        // How many would go and who, before anybody does.
        EXPECT_EQ(messages.records[3].kind, ui::MessageRecord::Kind::Question);
        EXPECT_EQ(messages.records[3].text,
                  "В листата има 2 реда с грешки, които не са поставени. 2 пациента от регистъра ги няма в "
                  "поставените редове и ще бъдат отписани, ако продължите:\n"
                  "6001011236 НЕЛИСТВАН\n7505055678 С ДРУГО ЕГН\n"
                  "Да бъдат ли отписани? Ако откажете, никой пациент няма да бъде отписан; коригирайте редовете с "
                  "грешки и повторете операцията.");
        // The last message says what the run did.
        EXPECT_TRUE(messages.records[4].text.startsWith("Бяха поставени 5 пациента!"));
        EXPECT_TRUE(messages.records[4].text.contains(letIt ? "Отписани са 2 пациента, които ги няма в листата."
                                                            : "Никой пациент не е отписан."))
            << messages.records[4].text.toStdString();
        EXPECT_EQ(progress.last(), "Нов Пациент - 7");  // the grid's own row number
    }
}

// A text of a new person longer than the register keeps: the row is stored with what fits, and the last message
// names each such row, the field, the text and what was stored, for the doctor to mend on the card.
TEST_F(PatientListImportTest, ATextLongerThanTheRegisterKeepsIsNamedWithWhatWasStored)
{
    PatientListRow mary = row("7501011234", "Мария Иванова Стефанова-Константинова");
    mary[ListTown] = "Горна Козница Долна Махала";
    mary[ListStreet] = "ул. Първа 1";
    PatientListRow ivan = row("7502022345", "Иван Петров Иванов");
    ivan[ListStreet] = "ул. Втора 2";

    const PatientListOutcome out = run({ivan, mary});

    EXPECT_EQ(out.added, 2);
    EXPECT_EQ(column("7501011234", "FAMILI_NAME").toString(), "СТЕФАНОВА-КОНСТАНТИН");
    EXPECT_EQ(column("7501011234", "TOWN").toString(), "Горна Козница Долна ");
    EXPECT_EQ(out.altered,
              QStringList({"ред 2, нас. място: „Горна Козница Долна Махала“, записано „Горна Козница Долна “ (полето "
                           "побира 20 знака)",
                           "ред 2, фамилия: „СТЕФАНОВА-КОНСТАНТИНОВА“, записано „СТЕФАНОВА-КОНСТАНТИН“ (полето побира "
                           "20 знака)"}))
        << out.altered.join('\n').toStdString();
    ASSERT_FALSE(messages.records.empty());
    const QString last = messages.records.back().text;
    EXPECT_TRUE(last.startsWith("Бяха поставени 2 пациента!")) << last.toStdString();
    for (const QString& line : out.altered) EXPECT_TRUE(last.contains(line)) << last.toStdString();
    EXPECT_FALSE(last.contains("ред 1")) << "a row that fits is not named";
}

// A foreigner of the fund's workbook whose name has letters the database cannot hold (it keeps text in Windows-1251)
// is placed with their plain forms, and the last message names each such text with what was stored, beside a text cut
// to its column; before, the database refused the text and the run stopped at his row.
TEST_F(PatientListImportTest, AForeignersLettersAreStoredInTheirPlainFormsAndNamed)
{
    office::WorkbookWriter writer;
    office::Worksheet& sheet = writer.sheet(0);
    const struct {
        const char* egn;
        const char* name;
        const char* town;
    } people[] = {{"7501011234", "Иван Петров Иванов", "Труд"},
                  {"9999999999", "Jürgen Hans Müller", "Düsseldorf"},
                  // A letter and its mark written apart, as some systems write them, is the one letter.
                  {"9999999998", "Anna Maria Mu\u0308ller-Lüdenscheidt-Schön", "Łódź"}};
    for (int i = 0; i < 3; ++i) {
        const int r = 5 + i;
        sheet.setText(QStringLiteral("A%1").arg(r), QString::fromUtf8(people[i].egn));
        sheet.setText(QStringLiteral("B%1").arg(r), QString::fromUtf8(people[i].name));
        sheet.setText(QStringLiteral("F%1").arg(r), QString::fromUtf8(people[i].town));
    }
    const QString path = home.file(QStringLiteral("patient_list_foreigners.xlsx"));
    ASSERT_TRUE(writer.save(path));
    office::Workbook book;
    ASSERT_TRUE(book.open(path));

    const PatientListOutcome out = run(listFromWorkbook(book, "22", "07"));

    EXPECT_EQ(out.result, PatientListOutcome::Result::Done);
    EXPECT_EQ(out.added, 3);
    const QVariantMap jurgen = test::firstRow(dm.SanvoroDB, "SELECT * FROM PATIENT WHERE EGN = ?", {"9999999999"});
    EXPECT_EQ(jurgen["NAME"].toString(), "JURGEN");
    EXPECT_EQ(jurgen["SECOND_NAME"].toString(), "HANS");
    EXPECT_EQ(jurgen["FAMILI_NAME"].toString(), "MULLER");
    EXPECT_EQ(jurgen["TOWN"].toString(), "Dusseldorf");
    EXPECT_EQ(column("9999999998", "FAMILI_NAME").toString(), "MULLER-LUDENSCHEIDT-");
    EXPECT_EQ(column("9999999998", "TOWN").toString(), "Lodz");
    EXPECT_EQ(out.altered,
              QStringList({"ред 2, нас. място: „Düsseldorf“, записано „Dusseldorf“ (знакът „ü“ е записан като „u“)",
                           "ред 2, име: „JÜRGEN“, записано „JURGEN“ (знакът „Ü“ е записан като „U“)",
                           "ред 2, фамилия: „MÜLLER“, записано „MULLER“ (знакът „Ü“ е записан като „U“)",
                           "ред 3, нас. място: „Łódź“, записано „Lodz“ (знаците „Ł“, „ó“, „ź“ са записани като „L“, "
                           "„o“, „z“)",
                           QString::fromUtf8("ред 3, фамилия: „MU\u0308LLER-LÜDENSCHEIDT-SCHÖN“, записано "
                                             "„MULLER-LUDENSCHEIDT-“ (знаците „Ü“, „Ö“ са записани като „U“, „O“; "
                                             "полето побира 20 знака)")}))
        << out.altered.join('\n').toStdString();
    ASSERT_FALSE(messages.records.empty());
    const QString last = messages.records.back().text;
    EXPECT_TRUE(last.startsWith("Бяха поставени 3 пациента!")) << last.toStdString();
    EXPECT_TRUE(last.contains("не може да съхрани някои букви")) << last.toStdString();
    for (const QString& line : out.altered) EXPECT_TRUE(last.contains(line)) << last.toStdString();
    EXPECT_FALSE(last.contains("ред 1")) << "a row stored as the list has it is not named";
}

// A row with a character that has no form in the database and no plain form either, in a text that is stored or in a
// code, is named and left out with the other bad rows, its person staying registered; so is a number typed with such
// a character, which names nobody. The run goes on with the other rows: before, the database refused the text or the
// number and the run stopped there.
TEST_F(PatientListImportTest, ACharacterWithoutAPlainFormLeavesItsRowOutNotTheRun)
{
    const struct {
        const char* what;
        PatientListRow row;
        const char* named;
    } cases[] = {
        {"a sign in the name", row("7502022345", "Иван ☺ Петров"),
         "ред 2: В колона „Име, презиме и фамилия“ има знак „☺“, който базата данни не може да съхрани"},
        {"Greek letters in the address", [] {
             PatientListRow r = row("7502022345", "Елени Пападу");
             r[ListStreet] = "Οδός 5";
             return r;
         }(), "ред 2: В колона „Адрес“ има знаци „Ο“, „δ“, „ό“, „ς“, които базата данни не може да съхрани"},
        {"a letter with a mark in the fund's code", row("7502022345", "Иван Петров", "2ü"),
         "ред 2: В колона „РЗОК N:“ има знак „ü“, който базата данни не може да съхрани"},
        {"a letter with a mark in the number", row("75ü2022345", "Иван Петров"),
         "ред 2: Грешно ЕГН „75ü2022345“! ЕГН трябва да съдържа точно 10 цифри."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        execute("DELETE FROM PATIENT");
        addPatient("7502022345", "В ЛОШИЯ РЕД", 1);
        addPatient("6001011236", "НЕЛИСТВАН", 1);
        messages.records.clear();
        messages.answers = {true, true, false};

        const PatientListOutcome out = run({row("7501011234", "Първи"), c.row, row("7503033456", "Трети")});

        EXPECT_EQ(out.result, PatientListOutcome::Result::Done);
        EXPECT_EQ(out.processed, 2);
        EXPECT_EQ(out.added, 2);
        EXPECT_EQ(column("7502022345", "NAME").toString(), "В ЛОШИЯ РЕД");
        EXPECT_EQ(column("7502022345", "PAT_ACTIV").toInt(), 1);
        EXPECT_EQ(column("6001011236", "PAT_ACTIV").toInt(), 1) << "nobody unregistered: the doctor declined";
        ASSERT_GE(messages.records.size(), 2u) << messages.texts().join("\n").toStdString();
        EXPECT_TRUE(messages.records[1].text.contains(QString::fromUtf8(c.named))) << messages.records[1].text.toStdString();
        EXPECT_TRUE(messages.records.back().text.startsWith("Бяха поставени 2 пациента!"))
            << messages.records.back().text.toStdString();
    }
    // A row of the file past its blank row is read only for its number: such a number names nobody there either.
    execute("DELETE FROM PATIENT");
    messages.records.clear();
    messages.answers = {true, true};
    const PatientListOutcome out = PatientListImport::run(dm.SanvoroDB, {row("7501011234", "Първи")}, hooks,
                                                          QDate(2026, 12, 15), {row("75ü2022345", "Непрочетен")});
    EXPECT_EQ(out.result, PatientListOutcome::Result::Done);
    EXPECT_EQ(out.added, 1);
}

// The rows of the fund's file after the blank row that ended its list are not placed, and nobody who stands in them
// is unregistered: the doctor is asked, as with rows that have a fault, and a person of such a row stays registered
// whatever he answers.
TEST_F(PatientListImportTest, NobodyWhoStandsInTheUnreadRowsIsUnregistered)
{
    for (const bool letIt : {true, false}) {
        SCOPED_TRACE(letIt ? "the doctor lets the others go" : "the doctor declines");
        execute("DELETE FROM PATIENT");
        addPatient("7501011234", "ЛИСТВАН", 1);
        addPatient("7502022345", "В НЕПРОЧЕТЕН РЕД", 1);
        addPatient("6001011236", "НЕЛИСТВАН", 1);
        messages.records.clear();
        messages.answers = {true, true, letIt};

        const PatientListOutcome out = PatientListImport::run(dm.SanvoroDB, {row("7501011234", "Иван Петров")}, hooks,
                                                              QDate(2026, 12, 15),
                                                              {row("7502022345", "Петър Иванов"), row("", "Без ЕГН")});

        EXPECT_EQ(out.result, PatientListOutcome::Result::Done);
        EXPECT_EQ(out.processed, 1);
        EXPECT_EQ(out.added, 0) << "an unread row is placed nowhere";
        EXPECT_EQ(column("7502022345", "PAT_ACTIV").toInt(), 1);
        EXPECT_EQ(column("6001011236", "PAT_ACTIV").toInt(), letIt ? 0 : 1);
        EXPECT_EQ(out.unregistered, letIt ? 1 : 0);
        ASSERT_EQ(messages.records.size(), 4u) << messages.texts().join("\n").toStdString();
        EXPECT_EQ(messages.records[2].kind, ui::MessageRecord::Kind::Question);
        EXPECT_TRUE(messages.records[2].text.startsWith("В листата има 2 непрочетени реда, които не са поставени. 1 "
                                                        "пациент от регистъра го няма в поставените редове"))
            << messages.records[2].text.toStdString();
        EXPECT_TRUE(messages.records[2].text.contains("6001011236 НЕЛИСТВАН"));
        EXPECT_FALSE(messages.records[2].text.contains("7502022345"));
    }
}

TEST_F(PatientListImportTest, AWorkbookRowWithALetterInItsNumberIsNamedAndItsPersonStaysRegistered)
{
    for (const char* egn : {"7501011234", "7502022345", "8001011234"}) addPatient(egn, "ЛИСТВАН", 1);
    addPatient("7503033457", "С БУКВА В ЛИСТАТА", 1);
    messages.answers = {true, true, false};

    const PatientListOutcome out = runWorkbook("patient_list.xlsx");

    EXPECT_EQ(out.result, PatientListOutcome::Result::Done);
    EXPECT_EQ(out.processed, 6);
    EXPECT_EQ(column("7503033457", "PAT_ACTIV").toInt(), 1);
    // The persons after the row without a personal number are placed, those born 2000-2009 under their ten digits.
    for (const char* egn : {"9001011234", "0541010016", "0041010018"}) EXPECT_EQ(column(egn, "PAT_ACTIV").toInt(), 1) << egn;
    const QStringList texts = messages.texts();
    ASSERT_GE(texts.size(), 5);
    EXPECT_TRUE(texts[1].contains("ред 3: Грешно ЕГН „75O3033457“! ЕГН трябва да съдържа точно 10 цифри."))
        << texts[1].toStdString();
    EXPECT_TRUE(texts[3].contains("\n7503033457 С БУКВА В ЛИСТАТА\n")) << texts[3].toStdString();
    EXPECT_TRUE(texts.last().endsWith("Никой пациент не е отписан.")) << texts.last().toStdString();
}

// A row holding only a formula without its result does not end the list: the persons after it are placed, the row
// and one whose name is such a formula are named, and only a person the list does not hold is unregistered.
TEST_F(PatientListImportTest, AFormulaRowWithoutItsResultEndsNothing)
{
    for (const char* egn : {"8001011234", "9001011234", "6001011236"}) addPatient(egn, "ЛИСТВАН", 1);
    addPatient("5001011234", "НЕЛИСТВАН", 1);
    messages.answers = {true, true, true};

    const PatientListOutcome out = runWorkbook("patient_list_formulas.xlsx");

    EXPECT_EQ(out.result, PatientListOutcome::Result::Done);
    EXPECT_EQ(out.processed, 3);
    for (const char* egn : {"7501011234", "8001011234", "9001011234", "6001011236"})
        EXPECT_EQ(column(egn, "PAT_ACTIV").toInt(), 1) << egn;
    EXPECT_EQ(column("5001011234", "PAT_ACTIV").toInt(), 0);
    const QStringList texts = messages.texts();
    ASSERT_GE(texts.size(), 4);
    EXPECT_TRUE(texts[1].contains("ред 2: В колона „ЕГН/ЛНЧ“ има формула без изчислена стойност")) << texts[1].toStdString();
    EXPECT_TRUE(texts[1].contains("ред 4: В колона „Име, презиме и фамилия“")) << texts[1].toStdString();
    EXPECT_TRUE(texts[3].contains("\n5001011234 НЕЛИСТВАН\n")) << texts[3].toStdString();
    for (const char* listed : {"8001011234", "9001011234", "6001011236"})
        EXPECT_FALSE(texts[3].contains(QLatin1String(listed))) << texts[3].toStdString();
}

TEST_F(PatientListImportTest, AWholeListWritesOnlyThePatientsWhoseRegistrationChanges)
{
    addPatient("7501011234", "ЛИСТВАН", 1);
    addPatient("7502022345", "ЛИСТВАН, ОТПИСАН", 0);
    addPatient("6001011236", "НЕЛИСТВАН", 1);
    addPatient("6101011235", "ОТПИСАН ОТ ПРЕДИ", 0);
    addPatient("6201011234", "МАРКИРАН ПО-РАНО", PatActivImporting);
    const auto version = [this](const char* egn) { return column(egn, "RDB$RECORD_VERSION"); };
    const QVariant listedBefore = version("7501011234"), goneBefore = version("6101011235");

    const PatientListOutcome out = run({row("7501011234", "Листван"), row("7502022345", "Листван Отново")});

    EXPECT_EQ(out.unregistered, 2);
    EXPECT_EQ(column("7502022345", "PAT_ACTIV").toInt(), 1);
    EXPECT_EQ(column("6001011236", "PAT_ACTIV").toInt(), 0);
    EXPECT_EQ(column("6201011234", "PAT_ACTIV").toInt(), 0);
    // Registered before and after, unregistered before and after: not written.
    EXPECT_EQ(version("7501011234"), listedBefore);
    EXPECT_EQ(version("6101011235"), goneBefore);
    EXPECT_TRUE(messages.texts().last().endsWith("Отписани са 2 пациента, които ги няма в листата."));
}

TEST_F(PatientListImportTest, PlacingAgainAListThatChangesNothingWritesNothingPerRow)
{
    PatientList rows;
    for (int i = 0; i < 150; ++i) rows.push_back(row(QString::number(7000000000LL + 7 * i), QStringLiteral("Пациент Номер %1").arg(i)));
    ASSERT_EQ(run(rows).added, 150);

    struct Case {
        const char* what;
        const char* elsewhere;  // what another workstation changed since; null: nothing
        int registeredAgain;
    };
    const Case cases[] = {
        {"nothing changed since", nullptr, 0},
        {"one listed person unregistered meanwhile", "UPDATE PATIENT SET PAT_ACTIV = 0 WHERE EGN = '7000000700'", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.elsewhere) execute(QLatin1String(c.elsewhere));
        // What the run asks of the engine: every statement it prepares afresh.
        dm.SanvoroDB.clearStatementCache();
        QStringList updates;
        db::setPlanObserver(dm.SanvoroDB, [&updates](const QString& sql, const QString&) {
            if (sql.startsWith(QLatin1String("UPDATE PATIENT"))) updates << sql;
        });
        const qint64 writes = test::pageWrites(dm.SanvoroDB);
        const PatientListOutcome out = run(rows);
        const qint64 written = test::pageWrites(dm.SanvoroDB) - writes;
        db::setPlanObserver(dm.SanvoroDB, {});
        // A patient registered already gets no statement at all, not even one that changes nothing.
        EXPECT_EQ(updates.isEmpty(), c.registeredAgain == 0) << updates.join('\n').toStdString();
        EXPECT_EQ(out.result, PatientListOutcome::Result::Done);
        EXPECT_EQ(out.processed, 150);
        EXPECT_EQ(out.added, 0);
        EXPECT_EQ(out.unregistered, 0);
        EXPECT_EQ(peek("SELECT COUNT(*) FROM PATIENT WHERE PAT_ACTIV = 1").toInt(), 150);
        // The closing transaction's pages, and the row registered again; not a write for every row of the list.
        EXPECT_LT(written, 20) << "registered again: " << c.registeredAgain;
    }
}

TEST_F(PatientListImportTest, ABadRowKeepsTheRegisteredPersonOfItsDigits)
{
    addPatient("7501011234", "ПАСТНАТ С ТИРЕТА", 1);
    addPatient("7502022345", "СЪС ЗНАК В КРАЯ", 1);
    addPatient("6001011236", "НЕЛИСТВАН", 1);
    EXPECT_EQ(run({row("75-01-01-1234", "С тирета"), row(" 7502022345 ", "С интервали"), row("8001011234", "Нов")}).result,
              PatientListOutcome::Result::Done) << messages.texts().join("\n").toStdString();
    EXPECT_EQ(column("7501011234", "PAT_ACTIV").toInt(), 1);
    EXPECT_EQ(column("7502022345", "PAT_ACTIV").toInt(), 1);
    EXPECT_EQ(column("6001011236", "PAT_ACTIV").toInt(), 0);
}

TEST_F(PatientListImportTest, AStoppedRunLeavesNoMarkAndUnregistersNobody)
{
    addPatient("7501011234", "ЛИСТВАН", 0);
    addPatient("6001011236", "НЕЛИСТВАН", 1);
    // The program asks the run to stop while it is on its third row, and again just before the register is
    // brought in line.
    for (const int stopAt : {3, 4}) {
        int asked = 0;
        hooks.stopRequested = [&] { return ++asked >= stopAt; };
        messages.records.clear();
        const PatientListOutcome out =
            run({row("7501011234", "Листван"), row("7502022345", "Нов Пациент"), row("7503033456", "След Спирането")});
        EXPECT_EQ(out.result, PatientListOutcome::Result::Stopped);
        EXPECT_EQ(out.processed, stopAt - 1);
        EXPECT_FALSE(peek("SELECT FIRST 1 1 FROM PATIENT WHERE PAT_ACTIV = 3").isValid());
        EXPECT_EQ(column("6001011236", "PAT_ACTIV").toInt(), 1);
        EXPECT_EQ(column("7502022345", "PAT_ACTIV").toInt(), 1);  // added before the stop, on the list
        EXPECT_EQ(column("7503033456", "PATIENT_ID").isValid(), stopAt == 4);
        EXPECT_EQ(messages.records.size(), 2u);  // the two questions; the one who stopped it tells the doctor
        EXPECT_EQ(statuses.last(), "Обработката приключи!");
    }
}

TEST_F(PatientListImportTest, MarksLeftByAKilledRunAreRegisteredAgain)
{
    addPatient("7501011234", "МАРКИРАН", PatActivImporting);
    addPatient("7502022345", "МАРКИРАН", PatActivImporting);
    addPatient("6001011236", "ОТПИСАН", 0);
    EXPECT_EQ(PatientListImport::repairLeftMarks(dm.SanvoroDB), 2);
    EXPECT_EQ(column("7501011234", "PAT_ACTIV").toInt(), 1);
    EXPECT_EQ(column("7502022345", "PAT_ACTIV").toInt(), 1);
    EXPECT_EQ(column("6001011236", "PAT_ACTIV").toInt(), 0);
    EXPECT_EQ(PatientListImport::repairLeftMarks(dm.SanvoroDB), 0);
}

TEST_F(PatientListImportTest, ADatabaseErrorLeavesNoMarkAndMakesNobodyUnregistered)
{
    addPatient("7501011234", "ЛИСТВАН", 1);
    addPatient("6001011236", "НЕЛИСТВАН", 1);
    addPatient("6101011235", "ОТПИСАН", 0);
    // The database refuses one person, as a constraint or a lost connection would.
    test::executeImmediate(dm.SanvoroDB, "CREATE EXCEPTION E_TEST_REFUSED 'refused'");
    test::executeImmediate(dm.SanvoroDB, "CREATE TRIGGER T_TEST_REFUSE FOR PATIENT BEFORE INSERT AS BEGIN IF (NEW.EGN = '8041011234') THEN "
            "EXCEPTION E_TEST_REFUSED; END");

    const PatientListOutcome out =
        run({row("7501011234", "Листван"), row("7502022345", "Нов Пациент"), row("8041011234", "Отказан"),
             row("7504044567", "След Грешката")});

    EXPECT_EQ(out.result, PatientListOutcome::Result::Failed);
    EXPECT_EQ(out.processed, 2);
    EXPECT_FALSE(peek("SELECT FIRST 1 1 FROM PATIENT WHERE PAT_ACTIV = 3").isValid());
    EXPECT_EQ(column("7501011234", "PAT_ACTIV").toInt(), 1);
    EXPECT_EQ(column("6001011236", "PAT_ACTIV").toInt(), 1);
    EXPECT_EQ(column("6101011235", "PAT_ACTIV").toInt(), 0);
    EXPECT_EQ(column("7502022345", "PAT_ACTIV").toInt(), 1);  // added before the error, stays
    EXPECT_FALSE(column("8041011234", "PATIENT_ID").isValid());
    EXPECT_FALSE(column("7504044567", "PATIENT_ID").isValid());
    ASSERT_FALSE(messages.records.empty());
    EXPECT_TRUE(messages.records.back().text.startsWith(
        "Обработката е прекъсната на ред 3 поради грешка в базата данни! Поставени пациенти: 2; никой пациент "
        "не е отписан."))
        << messages.records.back().text.toStdString();
    EXPECT_EQ(shown, std::vector<bool>({true, false}));
    EXPECT_EQ(statuses.last(), "Обработката приключи!");
}

}  // namespace
