// The examination window and its patient, driven through the window's controls on a fresh main database: a number
// changed to one the register does not hold, or cut short, leaves no patient behind and the save refuses; a patient
// saved in the card shows at once; the earlier examinations list each other sheet once; a reopened sheet asks at
// close only after a real change; the stored time shows after "Запис"; the window opens wide enough for its rows.
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimeEdit>
#include <QTimer>

#include "examination/ExamFixture.h"
#include "fixtures/RecordReads.h"
#include "fixtures/Timing.h"
#include "examination/ExamWindow.h"
#include "platform/ui/Messages.h"
#include "patients/PatientForm.h"
#include "shell/FormRegistry.h"
#include "shell/Seams.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

const QString kKnownEgn = QStringLiteral("8512151234");
// Not in the register; a right check digit, so that the card stores it without a word.
const QString kNewEgn = QStringLiteral("0541153341");
const QString kNoPatient = QStringLiteral("Данните за пациента не са попълнени!");

class ExamWindowPatientTest : public ExamWindowTestBase {
protected:
    void SetUp() override
    {
        ExamWindowTestBase::SetUp();
        seedPracticeWithPatient(kKnownEgn);
        execute("UPDATE PATIENT SET RP_BOOK_NUM = '1234567' WHERE PATIENT_ID = 40");
        FormRegistry::instance().registerFactory("PatientForm", [this] { return new TPatientForm(&dm); });
        ASSERT_NE(FormRegistry::instance().createRow(3), nullptr);  // the card is made at start, hidden
    }
    void TearDown() override
    {
        seams::CheckHealthStatusNow = nullptr;
        ExamWindowTestBase::TearDown();
    }
    TPatientForm* card() { return FormRegistry::instance().get<TPatientForm>("PatientForm"); }
    int sheets() { return peek("SELECT COUNT(*) FROM AMBULATLIST").toInt(); }
    int insertSheet(const QDate& date, const QTime& time, int number, const QString& book = QStringLiteral("1234567"))
    {
        execute("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, OBSERV_DATA, OBSERV_TIME, AMBULATLIST_NUM, "
                "LEAD_MKB, ANAMNEZA, RCBOOK_NUM) VALUES (0, 40, ?, ?, ?, 11, 'кашлица', ?)",
                {date, time, number, book});
        return peek("SELECT MAX(AMBULLIST_ID) FROM AMBULATLIST").toInt();
    }
    // A new sheet of the known patient, complete enough to be stored.
    TMDIChild* sheetOfKnownPatient()
    {
        TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
        typeInto(child<QLineEdit>(w, "Edit1"), kKnownEgn);
        child<QPlainTextEdit>(w, "DBMemo1")->setPlainText(QStringLiteral("Кашлица от три дни"));
        child<QPlainTextEdit>(w, "DBMemo2")->setPlainText(QStringLiteral("Добро общо състояние"));
        auto* lead = child<QComboBox>(w, "DBLookupComboBox14");
        lead->setCurrentIndex(lead->findText(QStringLiteral("J06.9")));
        return w;
    }
    static void backspace(QWidget* w)
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Backspace, Qt::NoModifier);
        QApplication::sendEvent(w, &release);
    }
    // The patient as the window shows it and as the sheet holds it.
    static void expectNoPatient(TMDIChild* w)
    {
        EXPECT_TRUE(w->fieldValue("PATIENT_ID").isNull());
        EXPECT_TRUE(w->fieldValue("RCBOOK_NUM").isNull());
        for (const char* name : {"Edit2", "Edit3", "Edit4"}) EXPECT_TRUE(child<QLineEdit>(w, name)->text().isEmpty()) << name;
        EXPECT_TRUE(child<QLineEdit>(w, "Edit1")->toolTip().isEmpty());
        EXPECT_LE(child<QComboBox>(w, "DBLookupComboBox29")->count(), 1);  // at most the empty line
    }
    static void expectKnownPatient(TMDIChild* w)
    {
        EXPECT_EQ(w->fieldValue("PATIENT_ID").toInt(), 40);
        EXPECT_EQ(child<QLineEdit>(w, "Edit4")->text(), "ИВАНОВ");
    }
};

TEST_F(ExamWindowPatientTest, ANumberThatFindsNoPatientLeavesNoneAndTheSaveRefuses)
{
    insertSheet(QDate(2024, 3, 5), QTime(10, 30), 17);
    TMDIChild* w = sheetOfKnownPatient();
    auto* edit1 = child<QLineEdit>(w, "Edit1");
    expectKnownPatient(w);
    EXPECT_EQ(child<QComboBox>(w, "DBLookupComboBox29")->count(), 2);

    // Replaced at once (a paste) by a number the register does not hold; the card that opens is cancelled.
    edit1->setText(kNewEgn);
    ASSERT_TRUE(card()->isVisible());
    child<QPushButton>(card(), "CancelButton")->click();
    QApplication::processEvents();
    EXPECT_EQ(edit1->text(), kNewEgn);
    expectNoPatient(w);
    messages.records.clear();
    child<QPushButton>(w, "BitBtn1")->click();
    EXPECT_TRUE(messages.texts().contains(kNoPatient)) << messages.texts().join(" | ").toStdString();
    EXPECT_EQ(sheets(), 1);
    card()->close();

    // The known number again, then cut to nine digits: the patient goes with the tenth digit.
    edit1->clear();
    typeInto(edit1, kKnownEgn);
    expectKnownPatient(w);
    backspace(edit1);
    EXPECT_EQ(edit1->text(), kKnownEgn.left(9));
    expectNoPatient(w);
    messages.records.clear();
    child<QPushButton>(w, "BitBtn1")->click();
    EXPECT_TRUE(messages.texts().contains(kNoPatient)) << messages.texts().join(" | ").toStdString();
    EXPECT_EQ(sheets(), 1);

    // The tenth digit typed again finds the patient again.
    typeInto(edit1, kKnownEgn.right(1));
    expectKnownPatient(w);
    EXPECT_EQ(w->fieldValue("RCBOOK_NUM").toString(), "1234567");
}

TEST_F(ExamWindowPatientTest, ADigitTypedOverAKnownNumberDropsThePatientUntilTheNumberFindsOne)
{
    TMDIChild* w = sheetOfKnownPatient();
    auto* edit1 = child<QLineEdit>(w, "Edit1");
    // Selected and typed over, digit by digit, with a number the register does not hold; the card is closed.
    edit1->selectAll();
    typeInto(edit1, kNewEgn.left(1));
    expectNoPatient(w);
    typeInto(edit1, kNewEgn.mid(1));
    card()->close();
    QApplication::processEvents();
    expectNoPatient(w);
    EXPECT_EQ(edit1->text(), kNewEgn);
}

TEST_F(ExamWindowPatientTest, APatientSavedInTheCardShowsInTheSheetAtOnce)
{
    seams::CheckHealthStatusNow = [](const seams::HealthStatusRequest&) {
        return QStringList{"МАРИЯ", "ГЕОРГИЕВА", "ДИМОВА"};
    };
    CommonVar.AutoHealthStatusCheck = true;
    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
    typeInto(child<QLineEdit>(w, "Edit1"), kNewEgn);
    ASSERT_TRUE(card()->isVisible());
    EXPECT_TRUE(w->fieldValue("PATIENT_ID").isNull());

    child<QPushButton>(card(), "SaveButton1")->click();
    QApplication::processEvents();
    ASSERT_FALSE(card()->isVisible()) << messages.texts().join(" | ").toStdString();
    const int id = peek("SELECT PATIENT_ID FROM PATIENT WHERE EGN = ?", {kNewEgn}).toInt();
    ASSERT_GT(id, 0);
    // Nothing retyped and the window not activated again.
    EXPECT_EQ(w->fieldValue("PATIENT_ID").toInt(), id);
    EXPECT_EQ(child<QLineEdit>(w, "Edit2")->text(), "МАРИЯ");
    EXPECT_EQ(child<QLineEdit>(w, "Edit4")->text(), "ДИМОВА");
}

TEST_F(ExamWindowPatientTest, EarlierExaminationsListEachOtherSheetOnceWithNumberAndTime)
{
    // Two sheets of one day with one lead diagnosis, and one without a lead diagnosis (not listed).
    const int morning = insertSheet(QDate(2024, 3, 5), QTime(9, 15), 17);
    const int noon = insertSheet(QDate(2024, 3, 5), QTime(12, 40), 18);
    execute("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, OBSERV_DATA, AMBULATLIST_NUM) VALUES (0, 40, ?, 19)",
            {QDate(2024, 3, 6)});

    TMDIChild* fresh = TMDIChild::CreateExamWindow(nullptr, &dm);
    typeInto(child<QLineEdit>(fresh, "Edit1"), kKnownEgn);
    auto* list = child<QComboBox>(fresh, "DBLookupComboBox29");
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->itemText(1), "05.03.2024 12:40  № 18  J06.9");
    EXPECT_EQ(list->itemData(1).toInt(), noon);
    EXPECT_EQ(list->itemText(2), "05.03.2024 09:15  № 17  J06.9");
    EXPECT_EQ(list->itemData(2).toInt(), morning);

    // The sheet being edited is no earlier examination of its own.
    TMDIChild* edited = TMDIChild::OpenSavedSheet(noon, nullptr, &dm);
    auto* editedList = child<QComboBox>(edited, "DBLookupComboBox29");
    ASSERT_EQ(editedList->count(), 2);
    EXPECT_EQ(editedList->itemData(1).toInt(), morning);
}

TEST_F(ExamWindowPatientTest, AReopenedSheetAsksAtCloseOnlyAfterARealChange)
{
    // The patient's book has changed since the visit: reading the sheet keeps the visit's book.
    const int id = insertSheet(QDate(2024, 3, 5), QTime(10, 30), 17, QStringLiteral("7654321"));
    const QString question =
        QStringLiteral("Последните корекции в амбулаторния лист не са записани. Желаете ли да ги запишете?");

    struct Case {
        const char* what;
        std::function<void(TMDIChild*)> act;
        bool asks;
    } cases[] = {
        {"only read, the window activated again",
         [](TMDIChild* w) {
             QEvent activate(QEvent::WindowActivate);
             QApplication::sendEvent(w, &activate);
         },
         false},
        {"a change typed and taken back",
         [](TMDIChild* w) {
             auto* memo = child<QPlainTextEdit>(w, "DBMemo1");
             memo->setPlainText(QStringLiteral("кашлица и хрема"));
             memo->setPlainText(QStringLiteral("кашлица"));
         },
         false},
        {"the anamnesis changed",
         [](TMDIChild* w) { child<QPlainTextEdit>(w, "DBMemo1")->setPlainText(QStringLiteral("кашлица и хрема")); },
         true},
    };
    for (const Case& c : cases) {
        messages.records.clear();
        TMDIChild* w = TMDIChild::OpenSavedSheet(id, nullptr, &dm);
        QPointer<TMDIChild> guard(w);
        c.act(w);
        messages.answers = {false};  // Cancel: close without saving
        child<QPushButton>(w, "BitBtn5")->click();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(guard.isNull()) << c.what;
        EXPECT_EQ(messages.texts().contains(question), c.asks) << c.what;
        EXPECT_EQ(peek("SELECT RCBOOK_NUM FROM AMBULATLIST WHERE AMBULLIST_ID = ?", {id}).toString(), "7654321");
        EXPECT_EQ(peek("SELECT ANAMNEZA FROM AMBULATLIST WHERE AMBULLIST_ID = ?", {id}).toString(), "кашлица");
    }
}

TEST_F(ExamWindowPatientTest, ANewSheetAsksAtCloseOnlyAfterARealChange)
{
    const QString question =
        QStringLiteral("Последните корекции в амбулаторния лист не са записани. Желаете ли да ги запишете?");
    struct Case {
        const char* what;
        std::function<void(TMDIChild*)> act;
        bool asks;
    } cases[] = {
        {"nothing typed", [](TMDIChild*) {}, false},
        {"nothing typed, the window activated again",
         [](TMDIChild* w) {
             QEvent activate(QEvent::WindowActivate);
             QApplication::sendEvent(w, &activate);
         },
         false},
        {"the anamnesis typed and taken back",
         [](TMDIChild* w) {
             auto* memo = child<QPlainTextEdit>(w, "DBMemo1");
             memo->setPlainText(QStringLiteral("кашлица"));
             memo->setPlainText(QString());
         },
         false},
        {"the anamnesis typed",
         [](TMDIChild* w) { child<QPlainTextEdit>(w, "DBMemo1")->setPlainText(QStringLiteral("кашлица")); }, true},
        {"the patient's number typed", [](TMDIChild* w) { typeInto(child<QLineEdit>(w, "Edit1"), kKnownEgn); }, true},
    };
    for (const Case& c : cases) {
        for (const char* button : {"BitBtn5", "BitBtn2"}) {
            SCOPED_TRACE(std::string(c.what) + ", " + button);
            messages.records.clear();
            TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
            QPointer<TMDIChild> guard(w);
            c.act(w);
            messages.answers = {false};  // Cancel: close without saving
            child<QPushButton>(w, button)->click();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(guard.isNull());
            EXPECT_EQ(messages.texts().contains(question), c.asks) << messages.texts().join(" | ").toStdString();
            EXPECT_EQ(sheets(), 0);
        }
    }
}

// The walk with the program's own boxes: an unknown number, the card cancelled, "Запис" opens the card again and
// the refusal comes up while the card (a window that stays on top) is shown. The box stays on top as well and
// holds the whole program, so it is above the card and answers.
TEST_F(ExamWindowPatientTest, ANewPatientsCardComesOnceAfterTheCheckAndStaysClosedOnceCancelled)
{
    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
    auto* edit1 = child<QLineEdit>(w, "Edit1");
    // The check for a person not yet registered answers in a box, which takes the focus while it waits.
    int checks = 0;
    bool cardDuringTheCheck = false;
    seams::CheckHealthStatusNow = [&](const seams::HealthStatusRequest&) {
        if (++checks == 1) {
            QFocusEvent toTheBox(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
            QApplication::sendEvent(edit1, &toTheBox);
        }
        cardDuringTheCheck = cardDuringTheCheck || card()->isVisible();
        return QStringList{};
    };
    CommonVar.AutoHealthStatusCheck = true;
    typeInto(edit1, kNewEgn);
    EXPECT_EQ(checks, 1);
    EXPECT_FALSE(cardDuringTheCheck) << "the card came over the box";
    ASSERT_TRUE(card()->isVisible());

    // Cancelled, the card stays closed while the window only looks the number up again (the doctor goes on to the
    // next field) ...
    child<QPushButton>(card(), "CancelButton")->click();
    QApplication::processEvents();
    QFocusEvent nextField(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(edit1, &nextField);
    EXPECT_FALSE(card()->isVisible());
    // ... until the doctor types the number again; the number is not checked a second time.
    backspace(edit1);
    typeInto(edit1, kNewEgn.right(1));
    EXPECT_TRUE(card()->isVisible());
    EXPECT_EQ(checks, 1);
    card()->close();
}

TEST_F(ExamWindowPatientTest, TheRefusalOpensAboveThePatientCardThatStaysOnTop)
{
    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
    w->show();
    typeInto(child<QLineEdit>(w, "Edit1"), kNewEgn);
    ASSERT_TRUE(card()->isVisible());
    ASSERT_TRUE(card()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    child<QPushButton>(card(), "CancelButton")->click();
    QApplication::processEvents();

    struct Seen {
        QString text;
        bool onTop, appModal, cardShown;
    };
    std::vector<Seen> seen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(top);
            if (!box || !box->isVisible()) continue;
            seen.push_back({box->text(), box->windowFlags().testFlag(Qt::WindowStaysOnTopHint),
                            box->windowModality() == Qt::ApplicationModal, card()->isVisible()});
            box->done(QMessageBox::Ok);
        }
    });
    poll.start(10);
    ui::setMessageSink(nullptr);  // the real boxes
    child<QPushButton>(w, "BitBtn1")->click();
    ui::setMessageSink(&messages);
    poll.stop();

    ASSERT_FALSE(seen.empty());
    const auto refusal = std::find_if(seen.begin(), seen.end(), [&](const Seen& s) { return s.text == kNoPatient; });
    ASSERT_NE(refusal, seen.end());
    EXPECT_TRUE(refusal->cardShown) << "the card came up again first";
    for (const Seen& s : seen) {
        SCOPED_TRACE(s.text.toStdString());
        EXPECT_TRUE(s.onTop);
        EXPECT_TRUE(s.appModal);
    }
    EXPECT_EQ(sheets(), 0);
    card()->close();
}

TEST_F(ExamWindowPatientTest, AfterTheSaveTheTimeFieldShowsTheStoredTime)
{
    // Another examination of today at 10:00; the doctor types 10:05 and the practice spaces examinations.
    execute("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, OBSERV_DATA, OBSERV_TIME, AMBULATLIST_NUM) "
            "VALUES (0, 40, CURRENT_DATE, '10:00:00', 5)");
    CommonVar.TimePostOn = true;
    TMDIChild* w = sheetOfKnownPatient();
    auto* time = child<QTimeEdit>(w, "DateTimePicker2");
    time->setTime(QTime(10, 5));
    messages.answers = {false, false, false, false};
    child<QPushButton>(w, "BitBtn1")->click();
    ASSERT_GT(w->sheetId(), 0) << messages.texts().join(" | ").toStdString();
    const QTime stored = peek("SELECT OBSERV_TIME FROM AMBULATLIST WHERE AMBULLIST_ID = ?", {w->sheetId()}).toTime();
    EXPECT_NE(stored, QTime(10, 5));
    EXPECT_EQ(time->time().toString("HH:mm"), stored.toString("HH:mm"));
    // Nothing was changed after the save: closing asks nothing.
    messages.records.clear();
    QPointer<TMDIChild> guard(w);
    child<QPushButton>(w, "BitBtn5")->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join(" | ").toStdString();
}

TEST_F(ExamWindowPatientTest, ANewWindowOpensWideEnoughForItsRows)
{
    for (const QSize workspaceSize : {QSize(1600, 900), QSize(700, 600)}) {
        QMdiArea area;
        area.resize(workspaceSize);
        area.show();
        TMDIChild* w = TMDIChild::CreateExamWindow(&area, &dm);
        QApplication::processEvents();
        auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget());
        ASSERT_NE(sub, nullptr);
        const QSize room = area.viewport()->size();
        EXPECT_GE(sub->height(), room.height() - 2) << workspaceSize.width();
        auto* scroll = w->findChild<QScrollArea*>();
        if (workspaceSize.width() >= 1600) {
            // Every row shows whole: nothing to scroll sideways.
            EXPECT_FALSE(sub->isMaximized());
            EXPECT_GT(sub->width(), 900);
            EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
            if (!qEnvironmentVariableIsEmpty("QUORVEL_SHOTS"))
                area.grab().save(QDir(qEnvironmentVariable("QUORVEL_SHOTS")).filePath("exam-in-workspace.png"));
        } else {
            // Too narrow a workspace: the window takes all of it.
            EXPECT_TRUE(sub->isMaximized());
        }
        delete sub;
    }
}

}  // namespace

// A sheet deleted with the cursor still in its personal number's box (the main window torn down with its sheets)
// reads nothing as the box goes: the patient is not looked up again on a window half gone (which ended the program).
TEST_F(ExamWindowPatientTest, AWindowDeletedWithTheCursorInTheNumberReadsNothing)
{
    QMdiArea area;
    area.show();
    area.activateWindow();
    ASSERT_TRUE(test::waitUntil([&area] { return area.isActiveWindow(); }, test::kSlowMachineMs));
    TMDIChild* w = TMDIChild::CreateExamWindow(&area, &dm);
    QApplication::processEvents();
    auto* edit1 = child<QLineEdit>(w, "Edit1");
    edit1->setFocus();
    typeInto(edit1, kKnownEgn);
    expectKnownPatient(w);
    ASSERT_TRUE(edit1->hasFocus());
    QApplication::processEvents();  // what the number's typing queued reads now
    const test::TableReads before = test::tableReads(dm.SanvoroDB, QStringLiteral("PATIENT"));
    delete w;
    QApplication::processEvents();
    EXPECT_EQ((test::tableReads(dm.SanvoroDB, QStringLiteral("PATIENT")) - before).total(), 0)
        << "the number was looked up again as its box was deleted";
}
