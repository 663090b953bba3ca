// The pregnancy record: what a save stores (new and stored rows, grey pickers, date texts, the outcome flags),
// the window opened from the examination window, and a save that another workstation overtook.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "examination/ExamFixture.h"
#include "examination/PregnancyHooks.h"
#include "examination/RegisterHooks.h"
#include "registers/Pregan.h"
#include "registers/PregnancyStore.h"
#include "platform/text/Formats.h"
#include "registers/Registration.h"
#include "shell/MainMenu.h"

namespace quorvel::test {
namespace {

// The practice is seeded with this EGN and sheet() types it, so both must stay the same. The rows
// below name this patient by PATIENT_ID 40.
const QString kEgn = QStringLiteral("8512151234");

class PregnancyTest : public ExamWindowTestBase {
protected:
    void SetUp() override
    {
        ExamWindowTestBase::SetUp();
        seedPracticeWithPatient(kEgn);
        registerRegistersObjects();
    }
    void TearDown() override
    {
        pregnancyhooks::OpenPregnancy = nullptr;
        registerhooks::OfferDispensary = nullptr;
        mainmenu::resetOpeners();
        ExamWindowTestBase::TearDown();
    }
    TMDIChild* sheet()
    {
        TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
        typeInto(child<QLineEdit>(w, "Edit1"), kEgn);
        return w;
    }
    static TPregan* pregun(TMDIChild* w) { return w->findChild<TPregan*>(QStringLiteral("Pregun")); }
    // Qt destroys an object given to deleteLater() only when its deferred delete event is
    // delivered. No event loop runs between the lines of a test, so the events are delivered here;
    // until then pregun() could still find a closed window.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // Reads one column at a time, and the tests index by this order: 1 and 2 are the dates, 3 to 7
    // the five flags, 8 to 10 the register fields. Add a new column at the end.
    QVariantList stored(const QVariant& id)
    {
        QVariantList row;
        for (const char* c : {"PATIENT_ID", "DATE_REG_PREGAN", "DATE_END_PREGAN", "UZD_PREGAN", "MGK", "RESULT",
                              "EARLY_BORN", "ABORT", "INCL_REGISTER_DATE", "EXCL_REGISTER_DATE", "EXCL_RIASON"})
            row << peek(QStringLiteral("SELECT %1 FROM PREGAN WHERE PREG_ID = ?").arg(QLatin1String(c)), {id});
        return row;
    }
};

TEST(PregnancyRules, OutcomesExcludeEachOtherAndDateTextsNameRealDays)
{
    Pregnancy p;
    p.setFlag(Pregnancy::Ultrasound, true);
    p.setFlag(Pregnancy::Birth, true);
    p.setFlag(Pregnancy::Abortion, true);  // abortion after birth leaves only the abortion
    // The array positions are ultrasound, genetic, birth, premature and abortion. Birth set
    // position 2, and abortion then cleared it while setting position 4; the ultrasound at
    // position 0 is outside the exclusion.
    EXPECT_EQ(p.flags, (std::array<int, 5>{1, 0, 0, 0, 1}));
    p.setFlag(Pregnancy::Abortion, false);  // unchecking touches nothing else
    EXPECT_EQ(p.flags, (std::array<int, 5>{1, 0, 0, 0, 0}));
    p.setFlag(Pregnancy::Premature, true);
    p.setFlag(Pregnancy::Genetic, true);  // not an outcome: the premature birth stays
    EXPECT_EQ(p.flags, (std::array<int, 5>{1, 1, 0, 1, 0}));

    const struct {
        const char* text;
        QDate date;
    } texts[] = {{"15.03.2024", QDate(2024, 3, 15)}, {" 01.01.2025 ", QDate(2025, 1, 1)}, {"", QDate()},
                 {"31.02.2024", QDate()}, {"2024-03-15", QDate()}, {"15.3.24", QDate()}, {"5.3.2024", QDate(2024, 3, 5)}};
    // Surrounding blanks and one-digit days or months are accepted, a two-digit year and the ISO
    // order are not. Empty text and a day that does not exist both give an invalid date, so a
    // caller has to look at the text to tell "no date" from a typing error.
    for (const auto& t : texts) EXPECT_EQ(pregnancies::readDateText(QString::fromUtf8(t.text)), t.date) << t.text;

    // The save asks first when the expected delivery is not after the registration.
    Pregnancy q;
    q.registered = QDate(2026, 3, 1);
    // The comparison is strict: a delivery on 1 March equals the registration and asks, 2 March
    // does not. Without a delivery date there is nothing to compare, so no question.
    for (const auto& [delivery, asks] : {std::pair{QDate(2026, 3, 1), true}, std::pair{QDate(2025, 12, 1), true},
                                         std::pair{QDate(2026, 3, 2), false}, std::pair{QDate(), false}}) {
        q.delivery = delivery;
        EXPECT_EQ(pregnancies::deliveryQuestion(q).has_value(), asks) << delivery.toString().toStdString();
    }
}

TEST_F(PregnancyTest, NewPregnancyFromTheExaminationIsStoredOnceAndListed)
{
    const ProgramLocale bulgarian;
    TMDIChild* w = sheet();
    QPushButton* add = child<QPushButton>(w, "BitBtn44");
    ASSERT_TRUE(add->isEnabled());
    add->click();
    TPregan* p = pregun(w);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->isVisible());
    EXPECT_EQ(p->windowTitle(), "Бременна - " + w->windowTitle());
    EXPECT_EQ(p->Label1->text(), "ИВАН ПЕТРОВ ИВАНОВ");
    add->click();  // a second "нова бременност" while it is open does nothing
    EXPECT_EQ(w->findChildren<TPregan*>().size(), 1);

    const QDate today = QDate::currentDate();
    // A new record starts with both pickers on today and not grey, which is why saving it
    // untouched stores two dates instead of NULL.
    for (QDateEdit* d : {p->DateTimePicker1, p->DateTimePicker2}) {
        EXPECT_EQ(d->date(), today);
        EXPECT_FALSE(p->isGrey(d));
    }
    for (QCheckBox* b : p->DBCheckBox) EXPECT_FALSE(b->isChecked());
    // A register date typed that names no day: a message, nothing stored, the window stays.
    p->Edit1->setText("31.02.2024");
    p->Edit2->setText("");
    p->BitBtn1->click();
    EXPECT_EQ(messages.texts(), QStringList{"Некоректна дата на включване в регистър Майчино здравеопазване "
                                            "„31.02.2024“! Въведете я като дд.мм.гггг. Бременността не е записана."});
    EXPECT_EQ(peek("SELECT COUNT(*) FROM PREGAN").toInt(), 0);
    ASSERT_EQ(pregun(w), p);
    // Untouched, the delivery is the day of the registration: the save asks, and a "no" stores nothing.
    p->Edit1->setText("");
    // Earlier records are dropped so that the size check counts this click alone. One "no" is
    // queued; the next click has none queued and goes through as a "yes".
    messages.records.clear();
    messages.answers = {false};
    p->BitBtn1->click();
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_EQ(messages.records[0].kind, ui::MessageRecord::Kind::Question);
    EXPECT_TRUE(messages.records[0].text.startsWith("Предполагаемият термин на раждане " + text::shortDate(today) +
                                                    " не е след датата на регистрация"));
    EXPECT_EQ(peek("SELECT COUNT(*) FROM PREGAN").toInt(), 0);
    ASSERT_EQ(pregun(w), p);
    p->BitBtn1->click();  // "yes"
    flushDeletes();
    EXPECT_EQ(pregun(w), nullptr);

    const QVariant id = peek("SELECT PREG_ID FROM PREGAN WHERE PATIENT_ID = 40");
    ASSERT_TRUE(id.isValid());
    EXPECT_GT(id.toInt(), 0);
    // Untouched boxes are stored as 0, not NULL, while the empty register texts and the reason
    // stay NULL.
    EXPECT_EQ(stored(id), (QVariantList{40, today, today, 0, 0, 0, 0, 0, QVariant(), QVariant(), QVariant()}));
    ASSERT_EQ(w->DBLookupComboBox32->count(), 1);  // the examination's list read anew
    EXPECT_EQ(w->DBLookupComboBox32->itemData(0).toInt(), id.toInt());

    add->click();
    pregun(w)->close();  // closing without "Запис" leaves nothing
    flushDeletes();
    EXPECT_EQ(peek("SELECT COUNT(*) FROM PREGAN").toInt(), 1);
}

TEST_F(PregnancyTest, StoredPregnancyShowsItsDatesAndGreyPickersStoreNoDate)
{
    const QDate reg(2026, 1, 10), end(2026, 10, 1);
    // One stored row and what the save should leave of it. An empty reg or end is a NULL column,
    // shown as a grey picker; unless clicked, it must write NULL back and not the date it happens
    // to display.
    struct Case {
        const char* name;
        QVariant reg, end;
        bool touchReg, touchEnd;  // a click on the picker: then it stores the date it shows
        QVariant storedReg, storedEnd;
    };
    // The text in shown is a marker for the date the picker displays, known only once the window
    // is open. In the third case the registration stays NULL and the delivery becomes what
    // DateTimePicker2 displayed after the click.
    const QVariant none, shown = QStringLiteral("shown");
    const Case cases[] = {
        {"both set", reg, end, false, false, reg, end},
        {"no delivery date, untouched", reg, none, false, false, reg, none},
        {"no dates, delivery clicked", none, none, false, true, none, shown},
        {"no registration date, clicked", none, end, true, false, shown, end},
    };
    int key = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Keys run from 101 to 104. Rows of earlier cases stay in the table for the same patient,
        // so the wanted one is searched by key and not by position.
        ++key;
        execute("INSERT INTO PREGAN (PREG_ID, PATIENT_ID, DATE_REG_PREGAN, DATE_END_PREGAN, UZD_PREGAN, MGK, RESULT, "
                "EARLY_BORN, ABORT, INCL_REGISTER_DATE, EXCL_RIASON) VALUES (?, 40, ?, ?, 1, 0, 1, 0, 0, ?, 'стар')",
                {key, c.reg, c.end, QDate(2026, 1, 12)});
        TMDIChild* w = sheet();
        QComboBox* list = w->DBLookupComboBox32;
        const int row = list->findData(key);
        ASSERT_GE(row, 0);
        list->setCurrentIndex(row);
        // QComboBox emits activated only when a user picks an item; setCurrentIndex alone does
        // not, so the signal that opens the pregnancy is sent by hand.
        emit list->activated(row);
        TPregan* p = pregun(w);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->isGrey(p->DateTimePicker1), c.reg.isNull());
        EXPECT_EQ(p->isGrey(p->DateTimePicker2), c.end.isNull());
        if (!c.reg.isNull()) {
            EXPECT_EQ(p->DateTimePicker1->date(), c.reg.toDate());
        }
        EXPECT_EQ(p->Edit1->text(), "12.01.2026");
        EXPECT_EQ(p->Edit2->text(), "");
        EXPECT_TRUE(p->DBCheckBox[0]->isChecked());
        EXPECT_TRUE(p->DBCheckBox[2]->isChecked());
        if (c.touchReg) press(p->DateTimePicker1, Qt::LeftButton);
        if (c.touchEnd) press(p->DateTimePicker2, Qt::LeftButton);
        EXPECT_EQ(p->isGrey(p->DateTimePicker1), c.reg.isNull() && !c.touchReg);
        EXPECT_EQ(p->isGrey(p->DateTimePicker2), c.end.isNull() && !c.touchEnd);
        // Read before the save, because the window and its pickers are gone after flushDeletes().
        const QDate shownReg = p->DateTimePicker1->date(), shownEnd = p->DateTimePicker2->date();
        p->BitBtn1->click();
        flushDeletes();
        EXPECT_EQ(pregun(w), nullptr);
        const QVariantList s = stored(key);
        EXPECT_EQ(s[1], c.storedReg == shown ? QVariant(shownReg) : c.storedReg);
        EXPECT_EQ(s[2], c.storedEnd == shown ? QVariant(shownEnd) : c.storedEnd);
        EXPECT_EQ(s[8], QDate(2026, 1, 12));
        EXPECT_EQ(s[10], "стар");
        delete w;
    }
}

TEST_F(PregnancyTest, OutcomeBoxesAndTheSecondOfTwoPregnancies)
{
    execute("INSERT INTO PREGAN (PREG_ID, PATIENT_ID, DATE_REG_PREGAN, RESULT, EARLY_BORN, ABORT) "
            "VALUES (5, 40, ?, 1, 0, 0)", {QDate(2024, 2, 1)});
    execute("INSERT INTO PREGAN (PREG_ID, PATIENT_ID, DATE_REG_PREGAN, RESULT, EARLY_BORN, ABORT) "
            "VALUES (6, 40, ?, 0, 0, 0)", {QDate(2026, 1, 10)});
    TMDIChild* w = sheet();
    QComboBox* list = w->DBLookupComboBox32;
    ASSERT_EQ(list->count(), 2);
    EXPECT_GE(list->findText("01.02.2024"), 0);
    const int row = list->findText("10.01.2026");
    ASSERT_GE(row, 0);
    list->setCurrentIndex(row);
    emit list->activated(row);
    TPregan* p = pregun(w);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->DateTimePicker1->date(), QDate(2026, 1, 10));  // the second pregnancy, not the first

    // Clicked one after another: each outcome clears the other two; unchecking clears only itself.
    const struct {
        int box;
        std::array<int, 3> outcomes;
    } steps[] = {{2, {1, 0, 0}}, {4, {0, 0, 1}}, {3, {0, 1, 0}}, {3, {0, 0, 0}}, {4, {0, 0, 1}}, {4, {0, 0, 0}},
                 {2, {1, 0, 0}}};
    // Boxes 2, 3 and 4 are birth, premature birth and abortion. After box 2 and then box 4 only
    // the last is checked; clicking box 3 twice leaves none. The final step checks box 2 again,
    // and that is the outcome the save below stores.
    for (const auto& s : steps) {
        p->DBCheckBox[s.box]->click();
        for (int i = 0; i < 3; ++i) EXPECT_EQ(p->DBCheckBox[2 + i]->isChecked(), s.outcomes[i] == 1) << s.box;
    }
    p->DBCheckBox[1]->click();
    p->BitBtn1->click();
    flushDeletes();
    // Box 1 is the genetic flag and leaves the birth checked. The slice covers UZD_PREGAN to
    // ABORT; UZD_PREGAN was not given in the insert and comes back as 0.
    EXPECT_EQ(stored(6).mid(3, 5), (QVariantList{0, 1, 1, 0, 0}));
    EXPECT_EQ(stored(5).mid(5, 1), (QVariantList{1}));  // the first stays as it was
}

TEST_F(PregnancyTest, ASaveOvertakenByAnotherWorkstationWritesNothing)
{
    execute("INSERT INTO PREGAN (PREG_ID, PATIENT_ID, DATE_REG_PREGAN, RESULT, EARLY_BORN, ABORT, UZD_PREGAN, MGK) "
            "VALUES (7, 40, ?, 0, 0, 0, 0, 0)", {QDate(2026, 1, 10)});
    TMDIChild* w = sheet();
    QComboBox* list = w->DBLookupComboBox32;
    list->setCurrentIndex(0);
    emit list->activated(0);
    TPregan* p = pregun(w);
    ASSERT_NE(p, nullptr);
    p->DBCheckBox[4]->click();
    // Changes the row behind the open window, after it was loaded and the abortion box clicked.
    // The save has to notice that the stored row no longer matches what the window read.
    execute("UPDATE PREGAN SET RESULT = 1, EXCL_RIASON = 'раждане' WHERE PREG_ID = 7");  // the other workstation
    messages.records.clear();
    p->BitBtn1->click();
    flushDeletes();
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].contains("друго работно място"));
    EXPECT_EQ(pregun(w), p);  // stays open
    // The birth from the other side stays and the abortion checked here is not written: RESULT 1,
    // EARLY_BORN 0, ABORT 0.
    EXPECT_EQ(stored(7).mid(5, 3), (QVariantList{1, 0, 0}));
    EXPECT_EQ(stored(7)[10], "раждане");

    execute("DELETE FROM PREGAN WHERE PREG_ID = 7");
    messages.records.clear();
    p->BitBtn1->click();
    // A deleted row gets its own message, and the save must not insert it again, which the count
    // of 0 confirms.
    EXPECT_EQ(messages.texts(), QStringList{"Бременността вече не съществува."});
    EXPECT_EQ(peek("SELECT COUNT(*) FROM PREGAN").toInt(), 0);
}

TEST_F(PregnancyTest, TheStoreGivesNewKeysFromTheDatabase)
{
    Pregnancy a = pregnancies::fresh(40, QDate(2026, 3, 1));
    // Copied before the first save, so b carries no key given to a. A copy taken afterwards would
    // hold the id of a and stand for the same row.
    Pregnancy b = a;
    ASSERT_EQ(pregnancies::save(dm.SanvoroDB, a, a), pregnancies::SaveResult::Saved);
    ASSERT_EQ(pregnancies::save(dm.SanvoroDB, b, b), pregnancies::SaveResult::Saved);
    EXPECT_NE(a.id.toInt(), b.id.toInt());
    const auto back = pregnancies::load(dm.SanvoroDB, b.id.toInt());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, b);
    EXPECT_FALSE(pregnancies::load(dm.SanvoroDB, 999).has_value());
}

}  // namespace
}  // namespace quorvel::test
