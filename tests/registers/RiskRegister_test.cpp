// The risk-group register: one entry per patient and group, also after a removal date; corrections and removals
// only over the row the list read; the rows as another workstation sees them; the register tab of the card.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>

#include "RegisterFixture.h"
#include "platform/db/Database.h"
#include "platform/ui/Messages.h"
#include "registers/AnketList.h"
#include "registers/RiskRegister.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

class RiskRegisterTest : public RegisterTest {
protected:
    void SetUp() override
    {
        RegisterTest::SetUp();
        other.connect(dbPath);
    }
    void TearDown() override
    {
        other.disconnect();
        RegisterTest::TearDown();
    }
    db::Database other;
};

TEST_F(RiskRegisterTest, OneEntryPerGroupSeenFromAnotherConnection)
{
    EXPECT_EQ(riskreg::include(dm.SanvoroDB, 70, 15, QDate(2024, 5, 10), 1), riskreg::Inclusion::Added);
    EXPECT_EQ(riskreg::include(dm.SanvoroDB, 70, 16, QDate(2024, 5, 11), 3), riskreg::Inclusion::Added);
    EXPECT_EQ(riskreg::include(dm.SanvoroDB, 71, 16, QDate(2024, 5, 11), 1), riskreg::Inclusion::Added);
    EXPECT_EQ(riskreg::include(dm.SanvoroDB, 70, 17, QDate(2024, 6, 1), 1), riskreg::Inclusion::AlreadyIncluded);

    std::vector<riskreg::Entry> seen = riskreg::forPatient(other, 70);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].registered, QDate(2024, 5, 10));
    EXPECT_EQ(seen[0].sheetNumber.toInt(), 15);
    EXPECT_EQ(seen[1].group, 3);

    // A removal date does not free the group.
    riskreg::Entry removed = seen[0];
    removed.removed = QDate(2024, 7, 1);
    removed.reason = QStringLiteral("Оздравяване");
    riskreg::correct(other, seen[0], removed);
    EXPECT_EQ(riskreg::include(dm.SanvoroDB, 70, 18, QDate(2024, 8, 1), 1), riskreg::Inclusion::AlreadyIncluded);
    const riskreg::Entry now = riskreg::forPatient(dm.SanvoroDB, 70)[0];
    EXPECT_EQ(now.removed, QDate(2024, 7, 1));
    EXPECT_EQ(now.reason, QStringLiteral("Оздравяване"));

    // A correction or removal over a row that changed since it was read goes nowhere.
    EXPECT_THROW(riskreg::correct(dm.SanvoroDB, seen[0], removed), riskreg::ChangedElsewhere);
    EXPECT_THROW(riskreg::remove(dm.SanvoroDB, seen[0]), riskreg::ChangedElsewhere);
    riskreg::remove(dm.SanvoroDB, now);
    EXPECT_EQ(riskreg::forPatient(other, 70).size(), 1u);

    // Two entries of one group cannot come about by a correction either.
    riskreg::Entry moved = riskreg::forPatient(dm.SanvoroDB, 70)[0];
    EXPECT_EQ(riskreg::include(dm.SanvoroDB, 70, 19, QDate(2024, 8, 1), 1), riskreg::Inclusion::Added);
    riskreg::Entry toDiabetes = moved;
    toDiabetes.group = 1;
    EXPECT_THROW(riskreg::correct(dm.SanvoroDB, moved, toDiabetes), db::DbError);
}

TEST_F(RiskRegisterTest, InclusionChecksInOrder)
{
    const test::ProgramLocale bulgarian;
    EXPECT_EQ(riskreg::inclusionError("32/13/24", "x", 0), "Некоректна дата на включване в регистъра!");
    // The locale's own short form has a two-digit year: no date whose century the register could trust.
    EXPECT_EQ(riskreg::inclusionError(QLocale().toString(QDate(2024, 5, 10), QLocale::ShortFormat), "12", 5),
              "Некоректна дата на включване в регистъра!");
    EXPECT_EQ(riskreg::inclusionError("10.05.2024", "1a", 0), "Некоректен номер на амбулаторен лист!");
    EXPECT_EQ(riskreg::inclusionError("10.5.2024", "12", 0), "Не сте избрали заболяване!");
    EXPECT_FALSE(riskreg::inclusionError("10.05.2024", "12", 5).has_value());
}

TEST_F(RiskRegisterTest, TheCardsRegisterTab)
{
    execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, SEX) VALUES (70, '6001011234', 'ПЕТЪР', 'Ж')");
    ui::RecordingSink messages;
    QuestionnaireRequest r;
    r.db = &dm.SanvoroDB;
    r.patientId = 70;
    r.examDate = QDate(2024, 5, 10);
    r.sheetNumber = QStringLiteral("15");
    questionnaireDocuments = [] { return nullptr; };
    const test::ProgramLocale bulgarian;
    TAnketList card(nullptr, r, nullptr);
    card.open();
    EXPECT_EQ(card.Edit1->text(), "10.05.2024");  // the full year, as it is stored
    EXPECT_EQ(card.Edit2->text(), "15");
    card.ComboBox1->setCurrentIndex(1);
    card.IncludeClick();
    card.IncludeClick();
    EXPECT_EQ(messages.texts().last(), "Пациента вече е включен по това заболяване");
    ASSERT_EQ(card.RiskGrid->rowCount(), 1);
    EXPECT_EQ(card.RiskGrid->item(0, 0)->text(), "10.05.2024");
    EXPECT_EQ(peek("SELECT DATE_REG FROM RISKREG").toDate(), QDate(2024, 5, 10));
    EXPECT_EQ(card.GroupBox3Groups->currentText(), "Инфаркт.Инсулт");

    card.RiskGrid->item(0, 2)->setText("1.6.2024");
    qobject_cast<QComboBox*>(card.RiskGrid->cellWidget(0, 3))->setCurrentText("Смяна на лекар");
    card.CorrectClick();
    EXPECT_EQ(peek("SELECT UNREG_REASON FROM RISKREG").toString(), "Смяна на лекар");
    EXPECT_EQ(peek("SELECT DATE_UNREG FROM RISKREG").toDate(), QDate(2024, 6, 1));

    messages.answers = {false};
    card.RemoveClick();
    EXPECT_EQ(peek("SELECT COUNT(*) FROM RISKREG").toInt(), 1);
    card.RemoveClick();
    EXPECT_EQ(peek("SELECT COUNT(*) FROM RISKREG").toInt(), 0);
    EXPECT_EQ(card.RiskGrid->rowCount(), 0);
    questionnaireDocuments = nullptr;
}

}  // namespace
