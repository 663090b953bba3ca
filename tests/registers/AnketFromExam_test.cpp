// The card reached from the examination window: "Няма избран пациент!", one card per window, the card's save
// linking it to the stored sheet, and the transfer into the sheet's anamnesis and tests.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "RegisterFixture.h"
#include "platform/db/Database.h"
#include "registers/AnketList.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

// The first six digits, 851215, agree with the birth date 15 December 1985 that SetUp stores for
// this patient.
const QString kEgn = QStringLiteral("8512151234");

// Joins the examination window to a separate documents database: the sheet lives in the main one,
// the card in docs. The window gets docs through the questionnaireDocuments hook, which outlives a
// single test and has to be cleared again.
class AnketFromExamTest : public RegisterTest {
protected:
    void SetUp() override
    {
        RegisterTest::SetUp();
        seedPracticeWithPatient(kEgn);
        // The sex matters to the test below, which expects DBCheckBox3 to be enabled for a woman.
        execute("UPDATE PATIENT SET BORN_DATE = ?, SEX = ? WHERE PATIENT_ID = 40", {QDate(1985, 12, 15), QStringLiteral("Ж")});
        const QString path = home.file(QStringLiteral("docs.gdb"));
        test::createTestDatabase(path, QStringLiteral("documents"));
        docs.connect(path);
        // The lambda captures the fixture and hands out a pointer to its member, so it is valid
        // only while this fixture lives.
        questionnaireDocuments = [this] { return &docs; };
    }
    void TearDown() override
    {
        // Cleared first, so that nothing running during the base tear-down can reach docs through
        // the hook or call into a fixture that is going away.
        questionnaireDocuments = nullptr;
        RegisterTest::TearDown();
        docs.disconnect();
    }
    // Finds the window's card by object name among its direct children. Gives nullptr when there
    // is none, which the test uses to see that no card was opened or that it has gone.
    TAnketList* cardOf(TMDIChild* w) const
    {
        return qobject_cast<TAnketList*>(w->findChild<QWidget*>(QStringLiteral("AnketList1"), Qt::FindDirectChildrenOnly));
    }
    db::Database docs;
};

// Follows one card through its life: refused without a patient, opened once, transferred into the
// sheet, saved, closed and opened again with the same contents.
TEST_F(AnketFromExamTest, OneCardPerWindowLinkedToTheStoredSheet)
{
    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
    w->AnketLabelClick();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Няма избран пациент!")});
    EXPECT_EQ(cardOf(w), nullptr);

    typeInto(child<QLineEdit>(w, "Edit1"), kEgn);
    // The trailing blank is part of the check: the transfer appends straight after the existing
    // text, so the expected anamnesis keeps exactly one blank between the sentences.
    child<QPlainTextEdit>(w, "DBMemo1")->setPlainText(QStringLiteral("Кашлица. "));
    child<QPlainTextEdit>(w, "DBMemo2")->setPlainText(QStringLiteral("Добро общо състояние"));
    auto* lead = child<QComboBox>(w, "DBLookupComboBox14");
    lead->setCurrentIndex(lead->findText(QStringLiteral("J06.9")));
    // Drops the refusal message from above, so the later check for no messages sees only what the
    // transfer and the save produce.
    messages.records.clear();
    ASSERT_NE(w->findChild<QWidget*>(QStringLiteral("AnketLabel")), nullptr);
    w->AnketLabelClick();
    TAnketList* card = cardOf(w);
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->Label2->text(), QStringLiteral("ИВАН ПЕТРОВ ИВАНОВ"));
    EXPECT_TRUE(card->findChild<QWidget*>("DBCheckBox3")->isEnabled());  // a woman
    w->AnketLabelClick();
    // A second click must bring back the open card. The search goes through all descendants, so a
    // second card nested deeper would be counted too.
    EXPECT_EQ(w->findChildren<TAnketList*>().size(), 1);

    card->boxes.value("BLOODPRESURE")->setText("130");
    card->boxes.value("BLPRES_DIAST")->setText("80");
    card->flags.value("BADLIFE")->setChecked(true);
    // The transfer changes only the window's fields: the ticked flag becomes a sentence in the
    // anamnesis, and 130 and 80 become "RR : 130/80. ". The database is looked at only after the
    // save.
    card->TransferClick();
    EXPECT_EQ(w->fieldValue("ANAMNEZA").toString(), QStringLiteral("Кашлица. Заседнал начин на живот."));
    EXPECT_EQ(w->fieldValue("OBSERV_DESCR").toString(), QStringLiteral("RR : 130/80. "));

    // Saving the card also stores the sheet, as the link needs both: the sheet gets an id and its
    // row carries the card's id and the transferred anamnesis.
    ASSERT_TRUE(card->BitBtn1Click());
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" / ").toStdString();
    ASSERT_NE(w->sheetId(), 0);
    EXPECT_EQ(peek("SELECT ANKETAID FROM AMBULATLIST WHERE AMBULLIST_ID = ?", {w->sheetId()}).toInt(), card->cardId());
    EXPECT_EQ(peek("SELECT ANAMNEZA FROM AMBULATLIST WHERE AMBULLIST_ID = ?", {w->sheetId()}).toString(),
              QStringLiteral("Кашлица. Заседнал начин на живот."));

    // Closed and opened again: the same card.
    const int id = card->cardId();
    card->close();
    // Deferred deletion normally waits for the event loop, which does not run between these lines.
    // Without this call the closed card would still be found as a child of the window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(cardOf(w), nullptr);
    w->AnketLabelClick();
    ASSERT_NE(cardOf(w), nullptr);
    EXPECT_EQ(cardOf(w)->cardId(), id);
    EXPECT_TRUE(cardOf(w)->flags.value("BADLIFE")->isChecked());
}

}  // namespace
