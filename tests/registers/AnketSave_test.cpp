// The questionnaire card against its databases: a new card keyed by RETURNING and linked to the sheet while
// another workstation stores cards, numbers never given twice, no save over what another workstation changed,
// the copy and the transfer, and the age on the examination date.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QThread>
#include <future>

#include "RegisterFixture.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/ui/Messages.h"
#include "registers/AnketList.h"
#include "registers/AnketStore.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

class AnketSaveTest : public RegisterTest {
protected:
    void SetUp() override
    {
        RegisterTest::SetUp();
        docsPath = home.file(QStringLiteral("docs.gdb"));
        test::createTestDatabase(docsPath, QStringLiteral("documents"));
        docs.connect(docsPath);
        other.connect(docsPath);
        execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, SEX, BORN_DATE) VALUES (70, '6002291234', 'ПЕТЪР', ?, ?)",
                {QStringLiteral("M"), QDate(1960, 2, 29)});
    }
    void TearDown() override
    {
        delete card;
        docs.disconnect();
        other.disconnect();
        RegisterTest::TearDown();
    }
    // A card opened as the examination window opens it, with a sheet kept here in a map.
    TAnketList* openCard(const QDate& examDate = QDate(2024, 5, 10), QVariant cardId = {})
    {
        delete card;
        QuestionnaireRequest r;
        r.db = &dm.SanvoroDB;
        r.patientId = 70;
        r.examDate = examDate;
        r.sheetNumber = QStringLiteral("15");
        r.names = QStringLiteral("ПЕТЪР ПЕТРОВ ИВАНОВ");
        r.cardId = cardId;
        r.field = [this](const QString& c) { return sheet.value(c); };
        r.setField = [this](const QString& c, const QVariant& v) {
            sheet.insert(c, v);
            return true;
        };
        r.linkCard = [this](int id) {
            sheet.insert(QStringLiteral("ANKETAID"), id);
            return sheetSaves;
        };
        card = new TAnketList(nullptr, r, &docs);  // under the program's own locale
        card->open();
        return card;
    }
    QLineEdit* box(const char* c) const { return card->boxes.value(QLatin1String(c)); }
    QCheckBox* flag(const char* c) const { return card->flags.value(QLatin1String(c)); }

    const test::ProgramLocale bulgarian;
    QString docsPath;
    db::Database docs, other;
    TAnketList* card = nullptr;
    QVariantMap sheet{{"ANAMNEZA", QStringLiteral("Оплаквания. ")}};
    bool sheetSaves = true;
    ui::RecordingSink messages;
};

TEST_F(AnketSaveTest, ANewCardIsKeyedAndLinkedWhileAnotherWorkstationStoresCards)
{
    openCard();
    EXPECT_EQ(box("KARDNUM")->text(), "1");
    box("PATHEIGHT")->setText("170");
    box("PATWEIGHT")->setText("72");
    // Another workstation stores two cards of the patient after this card was opened, one taking number 1.
    db::executeCommitted(other, "INSERT INTO ANKETA (ANKETA_ID, PATHIENTID, KARDNUM) VALUES (0, 70, 1)");
    db::executeCommitted(other, "INSERT INTO ANKETA (ANKETA_ID, PATHIENTID, KARDNUM) VALUES (0, 99, 7)");
    ASSERT_TRUE(card->BitBtn1Click());
    const int id = card->cardId();
    EXPECT_EQ(sheet.value("ANKETAID").toInt(), id);
    const QVariantMap stored = anketstore::read(other, id);
    EXPECT_EQ(stored.value("PATHIENTID").toInt(), 70);
    EXPECT_EQ(stored.value("KARDNUM").toInt(), 2);  // not the number the other card took
    EXPECT_EQ(box("KARDNUM")->text(), "2");
    EXPECT_EQ(stored.value("BODYMI").toString(), "25,000");
    EXPECT_EQ(stored.value("SEX").toString(), QStringLiteral("М"));  // the Latin letter stored as Cyrillic
    EXPECT_EQ(db::scalar(other, "SELECT COUNT(*) FROM ANKETA").toInt(), 3);

    // A second "Запис" writes over the same row.
    flag("SMOKER")->setChecked(true);
    ASSERT_TRUE(card->BitBtn1Click());
    EXPECT_EQ(db::scalar(other, "SELECT COUNT(*) FROM ANKETA").toInt(), 3);
    EXPECT_EQ(anketstore::read(other, id).value("SMOKER").toInt(), 1);
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join('|').toStdString();
}

TEST_F(AnketSaveTest, ASheetSaveThatStopsKeepsTheLinkForTheNextSave)
{
    sheetSaves = false;
    openCard();
    ASSERT_TRUE(card->BitBtn1Click());
    EXPECT_EQ(sheet.value("ANKETAID").toInt(), card->cardId());
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_TRUE(messages.records[0].text.contains("следващия „Запис“"));
}

TEST_F(AnketSaveTest, NoSaveOverWhatAnotherWorkstationChanged)
{
    openCard();
    ASSERT_TRUE(card->BitBtn1Click());
    const int id = card->cardId();
    db::executeCommitted(other, "UPDATE ANKETA SET HDL = '1.9' WHERE ANKETA_ID = ?", {id});
    box("HDL")->setText("1,1");
    EXPECT_FALSE(card->BitBtn1Click());
    EXPECT_EQ(messages.texts().last(),
              "Друг потребител работи със същата карта! Не е възможно да редактирате един и същ документ!");
    EXPECT_EQ(anketstore::read(other, id).value("HDL").toString(), "1.9");
    EXPECT_EQ(box("HDL")->text(), "1,1");  // what was typed stays on the card

    // A lock held by another workstation is the same conflict, said at once.
    db::Transaction t(other, db::TransactionParams::writer(0));
    t.start();
    db::Query lock(other, t);
    lock.setSql("UPDATE ANKETA SET HDL = HDL WHERE ANKETA_ID = ?");
    lock.setParams({id});
    lock.open();
    QVariantMap row = anketstore::read(docs, id);
    row.insert("HDL", "2.0");
    QVariantMap asRead = anketstore::read(docs, id);
    EXPECT_THROW(
        {
            try {
                anketstore::updateCard(docs, id, asRead, row, 0);
            } catch (const db::DbError& e) {
                EXPECT_TRUE(e.isLockConflict());
                throw;
            }
        },
        db::DbError);
    t.rollback();
}

// The race the lock on the patient's cards cannot stop: a patient without cards, and another workstation storing
// his first card while this one numbers its own. This one waits on the unique key until the other ends, then
// either takes the next number (the other committed) or keeps its own (the other rolled back).
TEST_F(AnketSaveTest, TwoWorkstationsStoringAPatientsFirstCardAtOnceGetTwoNumbers)
{
    struct Case {
        const char* name;
        bool otherCommits;
        int expected;
    };
    for (const Case& c : {Case{"the other commits", true, 2}, Case{"the other rolls back", false, 1}}) {
        SCOPED_TRACE(c.name);
        db::executeCommitted(other, "DELETE FROM ANKETA");
        db::Transaction t(other, db::TransactionParams::writer(5));
        t.start();
        {
            db::Query first(other, t);
            first.setSql("INSERT INTO ANKETA (ANKETA_ID, PATHIENTID, KARDNUM) VALUES (0, 70, 1)");
            first.open();
        }
        QVariantMap row{{"PATHIENTID", 70}, {"SEX", QStringLiteral("М")}};
        auto stored = std::async(std::launch::async, [&] { return anketstore::insertCard(docs, row, 20); });

        // Held until this workstation's insert is seen waiting on the other's uncommitted card.
        EXPECT_TRUE(test::waitForStatementUnderWay(other.path(), QStringLiteral("INSERT INTO ANKETA")));
        if (c.otherCommits) t.commit();
        else t.rollback();

        const anketstore::Stored s = stored.get();
        EXPECT_EQ(s.cardNumber, c.expected);
        EXPECT_EQ(anketstore::read(other, s.cardId).value("KARDNUM").toInt(), c.expected);
        EXPECT_EQ(db::scalar(other, "SELECT COUNT(DISTINCT KARDNUM) - COUNT(*) FROM ANKETA WHERE PATHIENTID = 70").toInt(), 0);
    }
}

TEST_F(AnketSaveTest, CopyOnlyIntoANewCard)
{
    openCard();
    card->CopyPreviousClick();
    EXPECT_EQ(messages.texts().last(), "Не е намерена предходна карта!");

    db::executeCommitted(other,
                         "INSERT INTO ANKETA (ANKETA_ID, PATHIENTID, KARDNUM, YEARS_OLD, HDL, HOLESTEROL, TRIGLICERIDI, "
                         "SMOKER, TALIA, PRIVATEANAMNEZIS) VALUES (0, 70, 1, 40, '1.3', '5.2', '1.5', 1, 101.5, 'бележка')");
    openCard();
    EXPECT_EQ(box("KARDNUM")->text(), "2");
    card->CopyPreviousClick();
    EXPECT_EQ(box("HDL")->text(), "1,3");
    EXPECT_TRUE(flag("SMOKER")->isChecked());
    EXPECT_EQ(box("TALIA")->text(), "101,5");
    EXPECT_EQ(box("LDL")->text(), "3");  // the copied values ran through the rules: 3.218...
    EXPECT_EQ(box("VLDL")->text(), "1");  // 5.2 - 1.3 - 3 = 0.9
    EXPECT_EQ(box("KARDNUM")->text(), "2");
    EXPECT_EQ(box("YEARS_OLD")->text(), "64");
    ASSERT_TRUE(card->BitBtn1Click());
    EXPECT_EQ(anketstore::read(other, card->cardId()).value("PRIVATEANAMNEZIS").toString(), QStringLiteral("бележка"));
    card->CopyPreviousClick();
    EXPECT_EQ(messages.texts().last(), "Можете да копирате само в празна не записвана карта!");
}

TEST_F(AnketSaveTest, TransferTextsIntoTheSheet)
{
    openCard();
    flag("SMOKER")->setChecked(true);
    box("NUMCIGAR")->setText("20");
    flag("KRON")->setChecked(true);
    box("BLOODPRESURE")->setText("130");
    box("BLPRES_DIAST")->setText("85");
    box("HDL")->setText("1,2");
    card->TransferClick();
    EXPECT_EQ(sheet.value("ANAMNEZA").toString(), "Оплаквания. Пушач. 20 цигари за ден.Болест на Крон.");
    EXPECT_EQ(sheet.value("OBSERV_DESCR").toString(), "RR : 130/85. HDL : 1,2. ");
}

TEST_F(AnketSaveTest, TheAgeOnTheExaminationDateAroundBirthdays)
{
    // Born 29 February 1960: in a common year the birthday is 1 March.
    const std::pair<QDate, const char*> days[] = {{QDate(2023, 2, 28), "62"}, {QDate(2023, 3, 1), "63"},
                                                  {QDate(2024, 2, 28), "63"}, {QDate(2024, 2, 29), "64"}};
    for (auto [day, age] : days) {
        openCard(day);
        EXPECT_EQ(box("YEARS_OLD")->text(), age) << day.toString(Qt::ISODate).toStdString();
    }
    // A reopened card takes the age on its own examination date, and the card's values.
    openCard(QDate(2024, 5, 10));
    box("HDL")->setText("1,4");
    ASSERT_TRUE(card->BitBtn1Click());
    const int id = card->cardId();
    openCard(QDate(2024, 5, 10), id);
    EXPECT_EQ(box("HDL")->text(), "1,4");
    EXPECT_EQ(box("YEARS_OLD")->text(), "64");
    EXPECT_EQ(card->cardId(), id);

    // No birth date: the message, and the age stays empty.
    execute("UPDATE PATIENT SET BORN_DATE = NULL, SEX = NULL WHERE PATIENT_ID = 70");
    messages.records.clear();
    openCard();
    EXPECT_EQ(box("YEARS_OLD")->text(), "");
    EXPECT_EQ(messages.texts(), (QStringList{"В личните данни на пациента не е попълнена датата на раждане!",
                                             "В личните данни на пациента не е маркиран полът!"}));
    EXPECT_FALSE(card->findChild<QCheckBox*>("DBCheckBox3")->isEnabled());
}

TEST_F(AnketSaveTest, DerivedValuesWhileTyping)
{
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::Bulgarian, QLocale::Bulgaria)}) {
        openCard();
        card->Locale = locale;
        const QString sep = locale.decimalPoint();
        box("HOLESTEROL")->setText("5" + QString(sep == "." ? "," : ".") + "2");
        EXPECT_EQ(box("HOLESTEROL")->text(), "5" + sep + "2");
        box("HOLESTEROL")->setText("5" + sep + "2a");
        EXPECT_EQ(box("HOLESTEROL")->text(), "5" + sep + "2");
        box("HDL")->setText("1" + sep + "3");
        box("TRIGLICERIDI")->setText("1" + sep + "5");
        EXPECT_EQ(box("LDL")->text(), "3");
        EXPECT_EQ(box("VLDL")->text(), "1");
        box("PATHEIGHT")->setText("170");
        box("PATWEIGHT")->setText("72");
        EXPECT_EQ(box("BODYMI")->text(), "25" + sep + "000");
        // Waist for a man: 102 is not above the limit, 103 is; a lower waist does not clear it.
        box("TALIA")->setText("102");
        EXPECT_FALSE(flag("CENTRAL_FAT")->isChecked());
        box("TALIA")->setText("103");
        EXPECT_TRUE(flag("CENTRAL_FAT")->isChecked());
        box("TALIA")->setText("90");
        EXPECT_TRUE(flag("CENTRAL_FAT")->isChecked());
    }
}

TEST_F(AnketSaveTest, ResultsTabShowsTheFindingsOfTheScreen)
{
    openCard();
    box("HOLESTEROL")->setText("5,5");
    box("HDL")->setText("1,1");
    box("BLOODPRESURE")->setText("135");
    flag("SMOKER")->setChecked(true);
    // A man of 64: 10 + 1 + 1 + 1 + 1 points.
    card->PageControl1->setCurrentIndex(1);
    EXPECT_TRUE(card->Memo1->toPlainText().contains("(ТОЧКУВАНЕ ПО ФРАМИНГАМ) : 16 %"));
}

}  // namespace
