// The dispensary offer of the examination window's "Запис": a saved primary dispensary examination of a patient
// without an entry for the lead diagnosis opens "Данни за диспансеризация" with the number the save gave the
// sheet; an ended entry, a secondary visit, an open entry, a second save after the inclusion or a save that does
// not go through open nothing. "Включване" then writes the entry, "Отказ" nothing.
#include <gtest/gtest.h>

#include <QDateEdit>
#include <QPlainTextEdit>

#include "RegisterFixture.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

const QString kEgn = QStringLiteral("8512151234");
const QString kEnded =
    QStringLiteral("Извършвате диспансерeн преглед, а пациента е отписан по тази диагноза от диспансерния ви регистър!");
const QString kSecondary = QStringLiteral("Не можете да диспансеризирате при вторичен преглед! Прегледът ви ще отпадне!");

class DispensaryOfferTest : public RegisterTest {
protected:
    void SetUp() override
    {
        RegisterTest::SetUp();
        seedPracticeWithPatient(kEgn);
    }
    // A complete general practitioner's sheet marked "диспансерен", of the given visit kind.
    TMDIChild* dispensarySheet(const QString& kind)
    {
        TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
        typeInto(child<QLineEdit>(w, "Edit1"), kEgn);
        child<QPlainTextEdit>(w, "DBMemo1")->setPlainText(QStringLiteral("Главоболие"));
        child<QPlainTextEdit>(w, "DBMemo2")->setPlainText(QStringLiteral("Добро общо състояние"));
        auto* lead = child<QComboBox>(w, "DBLookupComboBox14");
        lead->setCurrentIndex(lead->findText(QStringLiteral("J06.9")));
        w->setFieldValue(QStringLiteral("DISP_OBS"), 1);
        w->setFieldValue(QStringLiteral("AMB_OBS_SUB"), kind);
        return w;
    }
    void save(TMDIChild* w) { child<QPushButton>(w, "BitBtn1")->click(); }
};

TEST_F(DispensaryOfferTest, TheSaveOffersTheDialogOnlyForAPrimaryVisitWithoutAnEntry)
{
    struct Case {
        const char* name;
        const char* kind;
        int existingEnd;  // -1: no entry, 0: an open entry, 1: an ended entry
        QStringList messages;
        bool dialog;
    };
    const Case cases[] = {
        {"ended entry", "първичен", 1, {kEnded}, false},
        {"secondary without entry", "вторичен", -1, {kSecondary}, false},
        {"primary without entry", "първичен", -1, {}, true},
        {"open entry", "първичен", 0, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        execute("DELETE FROM DISP_PATIENTS");
        if (c.existingEnd >= 0)
            entry(40, 11, 3, QDate(2025, 1, 10), c.existingEnd ? QVariant(QDate(2025, 6, 1)) : QVariant(),
                  c.existingEnd ? QVariant(QStringLiteral("Други")) : QVariant());
        dialog->hide();
        messages.records.clear();
        const int counter = peek("SELECT AMBLIST_NUM FROM COUNTERS").toInt();
        TMDIChild* w = dispensarySheet(QString::fromUtf8(c.kind));
        save(w);
        ASSERT_TRUE(w->sheetId() > 0) << messages.texts().join(" / ").toStdString();
        EXPECT_EQ(messages.texts(), c.messages);
        EXPECT_EQ(dialog->isVisible(), c.dialog);
        if (c.dialog) {
            // The number the save gave the sheet, not a guess at the counter.
            EXPECT_EQ(dialog->Edit1->text(), QString::number(counter + 1));
            EXPECT_EQ(dialog->AmbListNum, QString::number(counter + 1));
            EXPECT_EQ(peek("SELECT AMBULATLIST_NUM FROM AMBULATLIST WHERE AMBULLIST_ID = ?", {w->sheetId()}).toInt(),
                      counter + 1);
            EXPECT_EQ(dialog->DateTimePicker1->date(),
                      peek("SELECT OBSERV_DATA FROM AMBULATLIST WHERE AMBULLIST_ID = ?", {w->sheetId()}).toDate());
            EXPECT_EQ(dialog->PathId, 40);
            EXPECT_EQ(dialog->MkbId, 11);
            EXPECT_FALSE(dialog->MkbId2.has_value());
            EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
            EXPECT_FALSE(dialog->isModal());
        }
        EXPECT_EQ(peek("SELECT COUNT(*) FROM DISP_PATIENTS").toInt(), c.existingEnd >= 0 ? 1 : 0);
        deleteTopLevelWindows<TMDIChild>();
    }
}

TEST_F(DispensaryOfferTest, InclusionFromTheDialogAndASecondSaveOffersNothing)
{
    TMDIChild* w = dispensarySheet(QStringLiteral("първичен"));
    save(w);
    ASSERT_TRUE(dialog->isVisible());

    // A letter in the number: the edit is emptied, nothing written, the dialog stays; empty: nothing happens.
    dialog->Edit1->setText(QStringLiteral("12a"));
    dialog->BitBtn1->click();
    EXPECT_TRUE(dialog->Edit1->text().isEmpty());
    EXPECT_TRUE(dialog->isVisible());
    dialog->BitBtn1->click();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(peek("SELECT COUNT(*) FROM DISP_PATIENTS").toInt(), 0);

    typeInto(dialog->Edit1, QStringLiteral("42"));
    dialog->BitBtn1->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(peek("SELECT COUNT(*) FROM DISP_PATIENTS").toInt(), 1);
    EXPECT_EQ(peek("SELECT DISP_FAIL_NUM FROM DISP_PATIENTS").toInt(), 1);
    EXPECT_EQ(peek("SELECT DISP_AMB_LIST FROM DISP_PATIENTS").toInt(), 42);
    EXPECT_EQ(peek("SELECT DISPANS FROM PATIENT WHERE PATIENT_ID = 40").toInt(), 1);

    // The same sheet saved again: the entry is there now, nothing is offered.
    messages.records.clear();
    child<QPlainTextEdit>(w, "DBMemo1")->setPlainText(QStringLiteral("Главоболие от два дни"));
    save(w);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" / ").toStdString();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(peek("SELECT COUNT(*) FROM DISP_PATIENTS").toInt(), 1);
}

TEST_F(DispensaryOfferTest, RefusingWritesNothingAndAStoppedSaveOffersNothing)
{
    TMDIChild* w = dispensarySheet(QStringLiteral("първичен"));
    save(w);
    ASSERT_TRUE(dialog->isVisible());
    dialog->BitBtn2->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(peek("SELECT COUNT(*) FROM DISP_PATIENTS").toInt(), 0);
    EXPECT_EQ(peek("SELECT DISPANS FROM PATIENT WHERE PATIENT_ID = 40").toInt(), 0);
    deleteTopLevelWindows<TMDIChild>();

    // A save the database refuses takes no number and offers nothing.
    executeImmediate(dm.SanvoroDB, "CREATE EXCEPTION SHEET_REFUSED 'refused'");
    executeImmediate(dm.SanvoroDB, "CREATE TRIGGER AMBULATLIST_REFUSE FOR AMBULATLIST ACTIVE BEFORE INSERT POSITION 5 "
                                   "AS BEGIN EXCEPTION SHEET_REFUSED; END");
    messages.records.clear();
    TMDIChild* refused = dispensarySheet(QStringLiteral("първичен"));
    save(refused);
    EXPECT_EQ(refused->sheetId(), 0);
    EXPECT_FALSE(dialog->isVisible());
}

}  // namespace
