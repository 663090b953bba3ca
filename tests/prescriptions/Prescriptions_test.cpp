// The prescription slots of the examination window and the prescription editor, on a fresh practice database with
// the invented drug list refilled into the workstation's cache.
#include <QCheckBox>
#include <QDateEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "examination/ExamControls.h"
#include "examination/ExamFixture.h"
#include "examination/PrescriptionHooks.h"
#include "fixtures/DrugFixture.h"
#include "platform/db/Query.h"
#include "platform/ui/Windows.h"
#include "prescriptions/DrugLists.h"
#include "prescriptions/Predpis.h"
#include "prescriptions/PrescriptionRecords.h"
#include "prescriptions/PrescriptionRules.h"
#include "prescriptions/ReceptForm.h"
#include "prescriptions/Registration.h"

namespace quorvel::test {
namespace {

// The buttons stand in slot order: the tests below reach slots 1, 2, 4 and 7 through entries 0, 1,
// 3 and 6. Keep that order when adding to the list.
const QString kSlotButtons[] = {"BitBtn8", "BitBtn9", "BitBtn33", "BitBtn35", "BitBtn36",
                                "BitBtn37", "BitBtn55", "BitBtn56", "BitBtn57"};

// Each test starts from the same seeded patient, doctor and drugs and from drug control switched
// on. The helpers build a sheet, find its editor and store prescriptions directly, so a test can
// look at the editor without first going through a save.
class PrescriptionTest : public ExamWindowTestBase {
protected:
    // The base runs first because the seeding sends its SQL through execute. The flag in CommonVar
    // is set again for each test, so a test that switches drug control off does not pass that on
    // to the next one.
    void SetUp() override
    {
        ExamWindowTestBase::SetUp();
        seedDrugs([this](const QString& sql, const QVariantList& p) { execute(sql, p); });
        seedPracticeWithPatient(QStringLiteral("8001010008"));
        // The doctor's row is changed before any window is created. An UPDATE that matches no row
        // raises no error, so the row for PROFF_ID 3 has to be seeded already.
        execute("UPDATE DOCTORS SET SIMP_ID = 1 WHERE PROFF_ID = 3");
        registerPrescriptionsObjects();
        CommonVar.MedControlOn = true;
    }
    // The hook is emptied while the base fixture still stands. SetUp registers the prescription
    // objects again for the next test.
    void TearDown() override
    {
        prescriptionhooks::openEditor() = nullptr;
        ExamWindowTestBase::TearDown();
    }
    // A new sheet of patient 40 with I10 as its lead diagnosis, "рецепта" ticked.
    TMDIChild* sheet()
    {
        TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
        w->setFieldValue("PATIENT_ID", 40);
        w->setFieldValue("LEAD_MKB", 12);
        // The slot buttons are disabled until this box is ticked, and click() on a disabled Qt
        // button does nothing. Without this line the tests that open an editor through a button
        // would find none.
        w->DBCheckBox16->setChecked(true);
        return w;
    }
    // The editor is found as a child of the sheet by its object name, and the result is null when
    // there is none. A closed editor keeps that name until its deferred deletion has run, so tests
    // that reopen a slot must deliver that event first.
    static TRecept* editorOf(TMDIChild* w) { return w->findChild<TRecept*>("Recept"); }
    int storedPrescription(const QVariantMap& form, const std::vector<QVariantMap>& lines)
    {
        PrescriptionStore store(dm.SanvoroDB);
        QVariantMap f = form;
        for (size_t i = 0; i < lines.size(); ++i)
            if (!lines[i].isEmpty()) f[drugLineLink(int(i) + 1)] = store.insertDrugLine(lines[i]);
        return store.insertPrescription(f);
    }
    // Only the double-click event itself is sent, without the press and release a real mouse would
    // give. sendEvent delivers it synchronously, so the effect can be checked on the next line.
    static void doubleClick(QWidget* w)
    {
        QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
};

// The checks of a slot button, in their order: help first, then the guard, the patient, the diagnoses and an
// editor already open.
TEST_F(PrescriptionTest, SlotButtonChecksRunInOrder)
{
    struct Case {
        const char* what;
        bool help, guard, patient, diagnosis, editorOpen;
        QString message;
        bool opens;
    };
    const QString noPatient = "Първо въведете данните за пациента!";
    const QString noDiagnosis = "Няма въведен МКБ код на нито едно заболяване!";
    // A row that stops at one check also fails later ones, and this is what proves the order. "no
    // patient" lacks a diagnosis too yet expects only the patient message, and "guard false" lacks
    // both yet expects silence.
    const Case cases[] = {
        {"help beats everything", true, false, false, false, true, {}, false},
        {"guard false is silent", false, false, false, false, false, {}, false},
        {"no patient", false, true, false, false, false, noPatient, false},
        {"no diagnosis", false, true, true, false, false, noDiagnosis, false},
        {"editor open is silent", false, true, true, true, true, {}, false},
        {"all passes", false, true, true, true, false, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
        w->DBCheckBox16->setChecked(true);
        if (c.patient) w->setFieldValue("PATIENT_ID", 40);
        if (c.diagnosis) w->setFieldValue("ATTEND_MKB_3", 12);  // any one of the five will do
        // Opened directly on slot 1, past the button and its checks, so that the click on slot 4
        // below meets an editor with a different slot number.
        if (c.editorOpen) TRecept::open(*w, 1);
        // Both flags move together, so these rows do not tell which of them stops the button.
        CommonVar.RpReady1 = CommonVar.RpReady4 = c.guard;
        setHelpMode(c.help);
        // Anything reported while the row was being set up is dropped, so the counts below belong
        // to the click alone.
        messages.records.clear();
        w->BitBtn35->click();  // slot 4
        // Help mode is switched off before the checks so that it does not carry over into the next
        // row.
        setHelpMode(false);
        // value(0) gives an empty string for an empty list, so one comparison serves the silent
        // rows as well. The size check then tells silence from a message with no text.
        EXPECT_EQ(messages.texts().value(0), c.message);
        EXPECT_EQ(messages.texts().size(), c.message.isEmpty() ? 0 : 1);
        TRecept* r = editorOf(w);
        if (c.opens) {
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->slot(), 4);
        } else if (c.editorOpen) {
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->slot(), 1) << "the open editor keeps its slot";
        } else {
            EXPECT_EQ(r, nullptr);
        }
        // The editor is a child of the sheet, so Qt deletes it along with the sheet and the next
        // row starts without one.
        delete w;
    }
}

// The tick drives the buttons in both directions and is written to the record as RECEPT_VISIT.
// Unticking disables the buttons but must not touch the slot links, so a link is set before the
// box is cleared.
TEST_F(PrescriptionTest, ReceptaTicksTheNineButtons)
{
    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
    for (const QString& n : kSlotButtons) EXPECT_FALSE(w->findChild<QPushButton*>(n)->isEnabled()) << n.toStdString();
    w->DBCheckBox16->setChecked(true);
    for (const QString& n : kSlotButtons) EXPECT_TRUE(w->findChild<QPushButton*>(n)->isEnabled()) << n.toStdString();
    EXPECT_EQ(w->fieldValue("RECEPT_VISIT").toInt(), 1);
    w->setFieldValue("FIRSTRC_ID", 5);
    w->DBCheckBox16->setChecked(false);
    for (const QString& n : kSlotButtons) EXPECT_FALSE(w->findChild<QPushButton*>(n)->isEnabled());
    EXPECT_EQ(w->fieldValue("FIRSTRC_ID").toInt(), 5) << "links stay";
}

TEST_F(PrescriptionTest, EditorCaptionPlacementAndNewDefaults)
{
    // This setting picks the kind a new prescription starts with: three-month while it is on,
    // one-month once it is switched off further down.
    CommonVar.DefRcptOn = true;
    TMDIChild* w = sheet();
    w->move(100, 100);
    // The position is read back after the move and not assumed to be (100, 100), so the checks
    // hold even if the platform places the window elsewhere.
    const QPoint before = w->pos();
    w->BitBtn9->click();  // slot 2 opens beside the window
    TRecept* r = editorOf(w);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->windowTitle(), "Рецепта 2 - " + w->windowTitle());
    EXPECT_TRUE(w->windowTitle().startsWith("Преглед"));
    EXPECT_EQ(w->pos(), before);
    EXPECT_EQ(r->pos(), before + QPoint(15, 15));
    // Key 0 stands for a prescription that has no row yet. toInt() also gives 0 for a null value,
    // so this check accepts either.
    EXPECT_EQ(r->copy().form.value("RPFORM_ID").toInt(), 0);
    EXPECT_TRUE(r->threeMonth->isChecked());
    EXPECT_EQ(r->copy().form.value("MONTH_RECEPT").toInt(), 1);
    for (const QVariantMap& l : r->copy().lines) EXPECT_EQ(l.value("GENZAM").toInt(), 0);
    EXPECT_EQ(r->DateTimePicker1->date(), QDate::currentDate());
    EXPECT_FALSE(r->CheckBox1->isChecked());
    EXPECT_FALSE(r->DBEdit10->isEnabled());
    // The diagnosis box offers the sheet's own diagnosis only.
    EXPECT_EQ(r->pages[0].diagnosis->count(), 2);
    // One diagnosis gives two entries, with I10 at index 1 and not at 0.
    EXPECT_EQ(r->pages[0].diagnosis->itemText(1), "I10");
    r->close();
    // Closing leaves the deletion as a posted event, and no event loop runs here to deliver it.
    // Without this call the closed editor would still be found under its name, and the next slot
    // button would stay silent as if one were open.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(editorOf(w), nullptr) << "closing frees the name";

    CommonVar.DefRcptOn = false;
    // The sheet's title as the insurance check leaves it: its note stays the sheet's, out of the prescription's title.
    const QString sheetTitle = w->windowTitle();
    // The slot is invoked by name with a direct connection, so the title has changed by the time
    // the call returns.
    QMetaObject::invokeMethod(w, "HealthStatusReply", Qt::DirectConnection,
                              Q_ARG(QString, "Проверката за осигурителен статус не е настроена!"), Q_ARG(bool, false),
                              Q_ARG(QString, ""), Q_ARG(QString, ""), Q_ARG(QString, ""));
    // If the note had not altered the sheet's title, the caption check below would pass without
    // proving anything, so the test stops here in that case.
    ASSERT_NE(w->windowTitle(), sheetTitle);
    w->BitBtn55->click();  // slot 7, as every slot: the sheet stays where it is
    r = editorOf(w);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(w->pos(), before) << "the sheet moved";
    EXPECT_EQ(r->pos(), before + QPoint(15, 15));
    EXPECT_TRUE(r->oneMonth->isChecked());
    EXPECT_EQ(r->windowTitle(), "Рецепта 7 - " + sheetTitle);
    EXPECT_GE(r->width(), ui::widthForTitle(r)) << "the title is cut";
    r->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w->BitBtn8->click();  // slot 1, opened again
    EXPECT_EQ(w->pos(), before) << "the sheet moved";
}

// A prescription closed by its frame's button or Alt+F4 (the window manager's close) with something typed that is not
// stored asks first, as the sheet asks: "Да" (and Escape) keeps it open with what was typed, only "Не, затвори без
// запис" gives it up. One closed as it was opened, or by "Отказ", closes without a question.
TEST_F(PrescriptionTest, AnEditorClosedWithTypedDataAsksFirst)
{
    // This is the one prescription in the database, with two packages on its one drug line. The
    // last checks of the test count and read these rows to show that no closing path stored
    // anything.
    const int key = storedPrescription({{"FILL_DATE", QDate(2024, 3, 5)}, {"MONTH_RECEPT", 0}},
                                       {{{"MED_ID", 103}, {"MKB_ID", 12}, {"PACK_NUM", 2}, {"SIGNATURE", "1x1"},
                                         {"DAYS", 30}, {"GENZAM", 0}}});
    TMDIChild* w = sheet();
    // The third slot's column gets the key, so BitBtn33 opens the stored prescription while
    // BitBtn8 opens an empty one.
    w->setFieldValue("THIRDRC_ID", key);
    const struct {
        const char* what;
        QPushButton* slot;
        // Each function makes the change a user would make after opening. The two unasked rows do
        // nothing, which shows that defaults and values read from the database do not count as
        // typed data.
        std::function<void(TRecept*)> type;
        bool asked;
    } cases[] = {
        {"a new prescription with a typed signature", w->BitBtn8,
         [](TRecept* r) { typeInto(r->pages[0].signature, QStringLiteral("1-0-1")); }, true},
        {"a new prescription with its fill date changed", w->BitBtn8,
         [](TRecept* r) { r->DateTimePicker1->setDate(QDate::currentDate().addDays(-1)); }, true},
        {"a stored prescription with its packages changed", w->BitBtn33,
         [](TRecept* r) {
             // The stored "2" is selected first so that the typed "3" replaces it and is not added
             // beside it.
             r->pages[0].packs->selectAll();
             typeInto(r->pages[0].packs, "3");
         },
         true},
        {"a new prescription as opened", w->BitBtn8, [](TRecept*) {}, false},
        {"a stored prescription as read", w->BitBtn33, [](TRecept*) {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.slot->click();
        TRecept* r = editorOf(w);
        ASSERT_NE(r, nullptr);
        c.type(r);
        // The copy is taken before the first attempt to close, so the comparison after "Да" shows
        // whether the refused close lost or reset anything.
        const PrescriptionCopy typed = r->copy();
        if (c.asked) {
            // "Да": the prescription stays with what was typed.
            messages.records.clear();
            // The answer is queued before close() because the question is asked inside that call.
            // close() returns false when the window refuses to go.
            messages.answers = {true};
            EXPECT_FALSE(r->close());
            EXPECT_EQ(messages.texts(),
                      QStringList{QStringLiteral("Данните в рецептата не са записани. Желаете ли да ги запишете?")});
            // Pending deletions are delivered on purpose: an editor that refused to close but had
            // still scheduled its own deletion would vanish here, and the check below would catch
            // it.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            ASSERT_EQ(editorOf(w), r);
            EXPECT_EQ(r->copy().lines[0], typed.lines[0]);
            EXPECT_EQ(r->copy().form, typed.form);
            // "Не, затвори без запис": closed, nothing stored.
            messages.records.clear();
            messages.answers = {false};
            EXPECT_TRUE(r->close());
            EXPECT_EQ(messages.texts().size(), 1);
        } else {
            messages.records.clear();
            EXPECT_TRUE(r->close());
            EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" / ").toStdString();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(editorOf(w), nullptr);
    }
    // "Отказ" gives up what was typed as it says, without a question.
    w->BitBtn8->click();
    TRecept* r = editorOf(w);
    ASSERT_NE(r, nullptr);
    typeInto(r->pages[0].signature, QStringLiteral("1-0-1"));
    messages.records.clear();
    // The signature typed above would bring up the question on an ordinary close, so the empty
    // message list shows that this button takes a different path.
    r->BitBtn2->click();
    EXPECT_TRUE(messages.texts().isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(editorOf(w), nullptr);
    EXPECT_EQ(peek("SELECT COUNT(*) FROM RPFORM").toInt(), 1) << "nothing stored";
    EXPECT_EQ(peek("SELECT PACK_NUM FROM RPMED").toInt(), 2);
}

// Gaps must survive reading: the empty second line stays an unstored page and the third line lands
// on page III, not II. The null kind and the protocol number without a date cover the fallbacks
// for incomplete rows.
TEST_F(PrescriptionTest, StoredSlotOpensOnItsRows)
{
    const int key = storedPrescription(
        {{"FILL_DATE", QDate(2024, 3, 5)}, {"MONTH_RECEPT", QVariant()}, {"PROTOK_NUM", 12}},
        {{{"MED_ID", 103}, {"MKB_ID", 12}, {"PACK_NUM", 2}, {"SIGNATURE", "1x1"}, {"DAYS", 30}, {"GENZAM", 1}},
         {},
         {{"MED_ID", 101}, {"MKB_ID", 12}, {"PACK_NUM", 1}, {"SIGNATURE", "2x1"}, {"DAYS", 15}, {"GENZAM", 0}}});
    TMDIChild* w = sheet();
    w->setFieldValue("THIRDRC_ID", key);
    w->BitBtn33->click();
    TRecept* r = editorOf(w);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->copy().formStored);
    EXPECT_EQ(r->DateTimePicker1->date(), QDate(2024, 3, 5));
    EXPECT_TRUE(r->oneMonth->isChecked()) << "a null kind is one-month";
    EXPECT_TRUE(r->CheckBox1->isChecked()) << "a protocol number alone ticks the box";
    EXPECT_TRUE(r->DBEdit10->isEnabled());
    EXPECT_EQ(r->DBEdit10->text(), "12");
    EXPECT_EQ(r->DateTimePicker2->date(), QDate::currentDate()) << "no protocol date: the picker keeps its own";
    EXPECT_TRUE(r->copy().lineStored[0]);
    EXPECT_FALSE(r->copy().lineStored[1]);
    EXPECT_TRUE(r->copy().lineStored[2]);
    EXPECT_EQ(r->pages[0].signature->text(), "1x1");
    EXPECT_TRUE(r->pages[0].generic->isChecked());
    EXPECT_EQ(r->pages[0].diagnosis->currentText(), "I10");
    // A newly opened page shows the drug by its code, not by its trade name.
    EXPECT_EQ(r->pages[0].drug->currentText(), "AB103");
    EXPECT_EQ(r->pages[1].drug->currentText(), "");
    EXPECT_EQ(r->pages[2].days->text(), "15");
}

// No prescription is stored in this test, so key 999 leads nowhere. The editor opens as for an
// empty slot, without an error, and the dead key is not taken over as its RPFORM_ID.
TEST_F(PrescriptionTest, SlotKeyNamingNoRowOpensAsNew)
{
    TMDIChild* w = sheet();
    w->setFieldValue("EITHRC_ID", 999);
    w->BitBtn56->click();
    TRecept* r = editorOf(w);
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(r->copy().formStored);
    EXPECT_EQ(r->copy().form.value("RPFORM_ID").toInt(), 0);
}

// Under drug control a page offers the active drugs of its own diagnosis, by trade name; other pages stay.
TEST_F(PrescriptionTest, DrugListFollowsThePageDiagnosis)
{
    // The query is tried on its own first, so a wrong list can be told from a fault in the page
    // that shows it. The expected names are also in alphabetical order, and the comparison checks
    // that order.
    MkbMedQuery q;
    q.setMkbPId(12);
    q.reopen();
    QStringList names;
    for (const DrugRow& d : q.rows()) names << d.sellName;
    EXPECT_EQ(names, QStringList({"Betapress", "Cardiox", "Solitar", "Zetamol"}));
    // The argument false lifts the limit to active drugs. Diagnosis 12 then gives five rows where
    // the default gives four.
    MkbMedQuery all(false);
    all.setMkbPId(12);
    all.reopen();
    EXPECT_EQ(all.rows().size(), 5u) << "the protocol editor's list keeps inactive drugs";

    TMDIChild* w = sheet();
    // The diagnosis box offers the sheet's own diagnoses, so 13 has to be on the sheet before page
    // II can choose it.
    w->setFieldValue("ATTEND_MKB_1", 13);
    w->BitBtn8->click();
    TRecept* r = editorOf(w);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->pages[1].drug->count(), 1) << "no diagnosis yet: empty list";
    r->pages[1].diagnosis->acceptKey(13);
    QCoreApplication::processEvents();
    EXPECT_EQ(r->pages[1].drug->count(), 3);  // the empty row, Alfaglin and Glucorin
    EXPECT_EQ(r->pages[0].drug->count(), 1) << "page I untouched";

    // The list is filled again when a diagnosis is chosen, hence the new choice after the switch.
    // Without drug control the diagnosis no longer narrows it: 11 entries are the empty row and
    // ten drugs.
    CommonVar.MedControlOn = false;
    r->pages[0].diagnosis->acceptKey(12);
    QCoreApplication::processEvents();
    EXPECT_EQ(r->pages[0].drug->count(), 11) << "every active drug";
}

TEST_F(PrescriptionTest, ModesByLabelAndMouseHalf)
{
    TMDIChild* w = sheet();
    w->BitBtn8->click();
    TRecept* r = editorOf(w);
    r->pages[0].diagnosis->acceptKey(12);
    QCoreApplication::processEvents();
    TRecept::Page& p = r->pages[0];
    // Row 1 is drug 104 in both modes, first as its code and then as its trade name Betapress.
    // Switching changes the text shown, not which drug stands there.
    EXPECT_EQ(p.drug->itemText(1), "AB104");
    p.nameLabel->clicked();
    EXPECT_TRUE(p.nameMode);
    EXPECT_EQ(p.drug->itemText(1), "Betapress");
    // The horizontal position picks the mode: the right edge gives the code, the left edge the
    // name. The page argument counts from 1 while pages[] counts from 0, so 1 here is pages[0].
    r->drugMouseMove(1, p.drug->width() - 2);
    EXPECT_FALSE(p.nameMode);
    EXPECT_EQ(p.hint->text(), "код");
    EXPECT_TRUE(r->FlashMedTimer->isActive());
    r->drugMouseMove(1, 1);
    EXPECT_TRUE(p.nameMode);
    EXPECT_EQ(p.hint->text(), "наименование");
    // Moving over the group around the box ends the hint: its timer stops and it is hidden.
    r->groupMouseMove(1);
    EXPECT_FALSE(r->FlashMedTimer->isActive());
    EXPECT_FALSE(p.hint->isVisible());
}

TEST(PrescriptionRules, GeneralPractitionerFirstGroup)
{
    struct Case {
        QVariant group;
        bool protocol;
        QVariant code;
        bool warns;
    };
    // The first three rows warn; each later one changes a single condition and falls silent. A
    // protocol, a code other than "00", a null code, a group outside 1A to 1C, a null group and a
    // lower-case "1a" all prevent the warning.
    const Case cases[] = {
        {"1A", false, "00", true},  {"1B", false, "00", true},   {"1C", false, "00", true},
        {"1B", true, "00", false},  {"1B", false, "05", false},  {"1B", false, QVariant(), false},
        {"2", false, "00", false},  {QVariant(), false, "00", false}, {"1a", false, "00", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rxrules::gpFirstGroupWarning(c.code, c.group, c.protocol), c.warns)
            << c.group.toString().toStdString() << c.protocol << c.code.toString().toStdString();
}

TEST_F(PrescriptionTest, DrugChoiceWarnsAndEmptiesDays)
{
    TMDIChild* w = sheet();
    w->BitBtn8->click();
    TRecept* r = editorOf(w);
    TRecept::Page& p = r->pages[0];
    p.diagnosis->acceptKey(12);
    QCoreApplication::processEvents();
    // The days are filled in before the drug so that the check below can see the choice empty
    // them.
    p.days->setText("30");
    messages.records.clear();
    p.drug->acceptKey(104);  // group 1B, general practitioner, no protocol
    QCoreApplication::processEvents();
    EXPECT_EQ(messages.texts(), QStringList({rxrules::kGpFirstGroupMessage}));
    EXPECT_EQ(r->copy().lines[0].value("MED_ID").toInt(), 104) << "the choice stands";
    EXPECT_TRUE(p.days->text().isEmpty());
    // The information window is a child of the editor with a fixed object name, which lets the end
    // of the test count how many there are.
    auto* info = r->findChild<TPredpisForm*>("Information");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->windowTitle(), "Betapress");
    EXPECT_EQ(info->Memo1->toPlainText().split('\n').value(0), "") << "page I starts with an empty line";
    // Beside the prescription: its title and its date stay in sight.
    const QRect titleAndDate(r->frameGeometry().topLeft(),
                             r->DateTimePicker1->mapToGlobal(QPoint(r->DateTimePicker1->width(), r->DateTimePicker1->height())));
    EXPECT_FALSE(info->frameGeometry().intersects(titleAndDate))
        << info->frameGeometry().x() << "," << info->frameGeometry().y() << " over " << titleAndDate.x() << ","
        << titleAndDate.y() << " " << titleAndDate.width() << "x" << titleAndDate.height();

    messages.records.clear();
    // Ticking the protocol box lifts the first-group warning, so the choices that follow are
    // expected to bring no message.
    r->CheckBox1->setChecked(true);
    p.drug->acceptKey(107);  // on a blank of its own
    QCoreApplication::processEvents();
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(r->Label27->text(), "Лекарство : AB107 се изписва на отделна рецепта!");
    p.drug->acceptKey(101);
    QCoreApplication::processEvents();
    EXPECT_TRUE(r->Label27->text().contains("AB107")) << "the warning stays";
    // Three drugs have been chosen by now, and there is still one information window, not one for
    // each choice.
    EXPECT_EQ(r->findChildren<TPredpisForm*>("Information").size(), 1);
}

TEST(PrescriptionRules, InformationLines)
{
    const QVariantMap drug = {{"SELL_NAME", "X"}, {"NZOK_COD", "C1"}, {"QUANT_MED_MAT", "5 mg"}, {"PACK", "x10"},
                              {"MAX_PRICE", "3.20"}, {"PAY_NZOK_LEVEL", "100"}, {"PREDPIS", "Текст"}};
    EXPECT_EQ(rxrules::drugInformation(drug, 2).size(), 7);
    const QStringList first = rxrules::drugInformation(drug, 1);
    EXPECT_EQ(first.size(), 7);  // an empty line, five lines without the price, the text
    EXPECT_EQ(first.front(), "");
    EXPECT_FALSE(first.join('|').contains("ЦЕНА"));
    // A row with nothing but a trade name gives no lines at all, not a window text holding just
    // the name.
    EXPECT_TRUE(rxrules::drugInformation({{"SELL_NAME", "X"}}, 2).isEmpty());
}

TEST_F(PrescriptionTest, RightClickAndProtocolBoxClear)
{
    const int key = storedPrescription({{"FILL_DATE", QDate::currentDate()}, {"PROTOK_NUM", 7}, {"PROTOK_DUR", 6},
                                        {"PROTOK_DATE", QDate(2024, 1, 2)}},
                                       {{}, {{"MED_ID", 101}, {"MKB_ID", 12}, {"DAYS", 10}}});
    TMDIChild* w = sheet();
    w->setFieldValue("FIRSTRC_ID", key);
    w->BitBtn8->click();
    TRecept* r = editorOf(w);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->DateTimePicker2->date(), QDate(2024, 1, 2));
    // A right click on the drug empties the page's MED_ID and also the form's link to that line.
    // The diagnosis stays until it gets a right click of its own.
    press(r->pages[1].drug, Qt::RightButton);
    EXPECT_TRUE(r->copy().lines[1].value("MED_ID").isNull());
    EXPECT_TRUE(r->copy().form.value("MED2_ID").isNull());
    press(r->pages[1].diagnosis, Qt::RightButton);
    EXPECT_TRUE(r->copy().lines[1].value("MKB_ID").isNull());
    r->CheckBox1->setChecked(false);
    for (const char* c : {"PROTOK_NUM", "PROTOK_DATE", "PROTOK_DUR"}) EXPECT_TRUE(r->copy().form.value(c).isNull()) << c;
    EXPECT_FALSE(r->DBEdit10->isEnabled());
    // Ticking the box again makes the field editable but does not bring back the old number:
    // unticking has already emptied the editor's copy.
    r->CheckBox1->setChecked(true);
    EXPECT_TRUE(r->DBEdit10->isEnabled());
    EXPECT_TRUE(r->DBEdit10->text().isEmpty());
    EXPECT_EQ(peek("SELECT PROTOK_NUM FROM RPFORM WHERE RPFORM_ID = ?", {key}).toInt(), 7) << "the editor stores nothing";
}

// "изтриване": a double click clears the slot's columns (slots 7 to 9 keep their number); a single click nothing.
TEST_F(PrescriptionTest, ClearingLabels)
{
    struct Case {
        const char* label;
        QStringList cleared;
        QStringList kept;
    };
    const Case cases[] = {
        {"Label72", {"FIRSTRC_ID", "REP_SER_1", "REP_NUM_1"}, {}},
        {"Label77", {"SIXTRC_ID", "REP_SER_6", "REP_NUM_6"}, {}},
        {"Label94", {"SEVENRC_ID"}, {"REP_NUM_7"}},
        {"Label96", {"NINERC_ID"}, {"REP_NUM_9"}},
        {"Label78", {"MED_PROTOK"}, {"MED_PROTOK2"}},
        {"Label60", {"MED_PROTOK2"}, {"MED_PROTOK"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TMDIChild* w = sheet();
        // The columns start out filled, otherwise a label that clears nothing would pass. Series
        // columns get text and the rest a number.
        for (const QString& col : c.cleared + c.kept) w->setFieldValue(col, col.startsWith("REP_SER") ? QVariant("A") : QVariant(8));
        auto* label = w->findChild<TClickLabel*>(c.label);
        ASSERT_NE(label, nullptr);
        // The signal is raised directly to stand for a single click, and the values must survive
        // it before the double click is sent.
        label->clicked();
        for (const QString& col : c.cleared) EXPECT_FALSE(w->fieldValue(col).isNull()) << "single click";
        doubleClick(label);
        for (const QString& col : c.cleared) EXPECT_TRUE(w->fieldValue(col).isNull()) << col.toStdString();
        for (const QString& col : c.kept) EXPECT_FALSE(w->fieldValue(col).isNull()) << col.toStdString();
        delete w;
    }
    TMDIChild* w = sheet();
    w->setFieldValue("REP_NUM_7", 55);
    // The number is put into both the record and the edit box, so the last check covers what the
    // user sees as well as the stored column.
    w->findChild<QLineEdit*>("DBEdit45")->setText("55");
    doubleClick(w->findChild<TClickLabel*>("Label94"));
    EXPECT_EQ(w->findChild<QLineEdit*>("DBEdit45")->text(), "55");
}

TEST_F(PrescriptionTest, GreenNumberCheck)
{
    const QString big = "Недопустимо голям номер!", notNumber = "Може да въвеждате само числа!";
    // The limits are tested from both sides: 1999999999 passes and 2000000000 is too large.
    // 2147483647 is the largest 32-bit integer and still counts as a number, while 2147483648 no
    // longer fits and is reported as not being one.
    const std::pair<QString, QString> cases[] = {
        {"", ""}, {"1999999999", ""}, {"0", ""}, {"2000000000", big}, {"2147483647", big},
        {"2147483648", notNumber}, {"-", notNumber}, {"-5", notNumber}, {"12a", notNumber},
    };
    TMDIChild* w = sheet();
    auto* green = w->findChild<QLineEdit*>("DBEdit26");
    ASSERT_NE(green, nullptr);
    for (const auto& [text, message] : cases) {
        // The field is emptied before the messages are, so nothing raised by clearing is counted.
        // It also makes each non-empty text a real change, since QLineEdit does not signal when
        // the same text is set again.
        green->clear();
        messages.records.clear();
        green->setText(text);
        EXPECT_EQ(messages.texts().value(0), message) << text.toStdString();
        EXPECT_EQ(green->text(), text);
    }
    green->clear();
    typeInto(green, "123");
    EXPECT_EQ(w->fieldValue("GREENREP_NUM").toInt(), 123);
    // The record already holds 123 at this point. The bad text must empty the column, not leave
    // the last good number behind.
    typeInto(green, "a");
    EXPECT_TRUE(w->fieldValue("GREENREP_NUM").isNull()) << "a bad number reaches no record";
}

TEST_F(PrescriptionTest, ShownSheetWithNumberIsMarked)
{
    // Both sheets are stored with RECEPT_VISIT 0, so a tick after opening can come only from the
    // number. Slot 2's number sets it, slot 8's does not.
    execute("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, OBSERV_DATA, REP_NUM_2, RECEPT_VISIT) VALUES (500, 40, CURRENT_DATE, 17, 0)");
    execute("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, OBSERV_DATA, REP_NUM_8, RECEPT_VISIT) VALUES (501, 40, CURRENT_DATE, 18, 0)");
    TMDIChild* w = TMDIChild::OpenSavedSheet(500, nullptr, &dm);
    EXPECT_TRUE(w->DBCheckBox16->isChecked());
    EXPECT_TRUE(w->BitBtn57->isEnabled());
    TMDIChild* other = TMDIChild::OpenSavedSheet(501, nullptr, &dm);
    EXPECT_FALSE(other->DBCheckBox16->isChecked()) << "slots 7 to 9 do not mark the visit";
}

// Two connections to one database insert in turn. The values 1000 + i and 2000 + i tell their rows
// apart, so a key that named the other connection's row would read back the wrong DAYS.
TEST_F(PrescriptionTest, TwoConnectionsGetTheirOwnKeys)
{
    db::Database other;
    other.connect(dbPath);
    PrescriptionStore mine(dm.SanvoroDB), theirs(other);
    for (int i = 0; i < 10; ++i) {
        const int a = mine.insertDrugLine({{"MED_ID", 101}, {"DAYS", 1000 + i}});
        const int b = theirs.insertDrugLine({{"MED_ID", 102}, {"DAYS", 2000 + i}});
        EXPECT_NE(a, b);
        EXPECT_EQ(peek("SELECT DAYS FROM RPMED WHERE RPMED_ID = ?", {a}).toInt(), 1000 + i);
        EXPECT_EQ(peek("SELECT DAYS FROM RPMED WHERE RPMED_ID = ?", {b}).toInt(), 2000 + i);
        const int fa = mine.insertPrescription({{"PROTOK_NUM", i}});
        const int fb = theirs.insertPrescription({{"PROTOK_NUM", 100 + i}});
        EXPECT_EQ(peek("SELECT PROTOK_NUM FROM RPFORM WHERE RPFORM_ID = ?", {fa}).toInt(), i);
        EXPECT_EQ(peek("SELECT PROTOK_NUM FROM RPFORM WHERE RPFORM_ID = ?", {fb}).toInt(), 100 + i);
    }
}

// "За последно?": never prescribed, prescribed today, and a three-month prescription on each page.
TEST_F(PrescriptionTest, LastPrescribed)
{
    PrescriptionStore store(dm.SanvoroDB);
    EXPECT_FALSE(store.lastPrescribed(40, 101).has_value());

    const QDate today = QDate::currentDate();
    // This prescription also holds drug 101, but 40 days back. The newer one from 10 days ago must
    // win, although it was stored later and has the drug on its second line.
    const int older = storedPrescription({{"FILL_DATE", today.addDays(-40)}, {"MONTH_RECEPT", 0}},
                                         {{{"MED_ID", 101}, {"MKB_ID", 12}, {"DAYS", 60}}});
    const int three = storedPrescription({{"FILL_DATE", today.addDays(-10)}, {"MONTH_RECEPT", 1}},
                                         {{{"MED_ID", 102}, {"MKB_ID", 12}, {"DAYS", 5}},
                                          {{"MED_ID", 101}, {"MKB_ID", 12}, {"DAYS", 30}}});
    const int todays = storedPrescription({{"FILL_DATE", today}, {"MONTH_RECEPT", 0}},
                                          {{{"MED_ID", 108}, {"MKB_ID", 12}, {"DAYS", 20}}});
    // The same drug, filled today but linked to patient 41. If the search ignored the patient, the
    // answer for patient 40 would be 0 days and not 10.
    const int elsewhere = storedPrescription({{"FILL_DATE", today}}, {{{"MED_ID", 101}, {"DAYS", 1}}});
    execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME) VALUES (41, '7001010001', 'ДРУГ')");
    // A prescription belongs to a patient through the sheet that links to it. The first, seventh
    // and ninth slot columns are used here, so a search that stopped at the first slots would miss
    // some of the rows.
    execute("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, FIRSTRC_ID, NINERC_ID) VALUES (600, 40, ?, ?)", {older, three});
    execute("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, SEVENRC_ID) VALUES (601, 40, ?)", {todays});
    execute("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, FIRSTRC_ID) VALUES (602, 41, ?)", {elsewhere});

    const auto last = store.lastPrescribed(40, 101);
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->daysAgo, 10);
    EXPECT_EQ(last->days, "90") << "three months of 30 days";
    // The five days on the line are multiplied by the three months: 5 x 3 = 15. The one-month
    // prescription for drug 108 keeps its 20 as it is.
    EXPECT_EQ(store.lastPrescribed(40, 102)->days, "15");
    EXPECT_EQ(store.lastPrescribed(40, 108)->daysAgo, 0);
    EXPECT_EQ(store.lastPrescribed(40, 108)->days, "20");

    // The same answer from each page's button.
    TMDIChild* w = sheet();
    w->BitBtn8->click();
    TRecept* r = editorOf(w);
    for (int p = 0; p < 3; ++p) {
        r->pages[p].diagnosis->acceptKey(12);
        QCoreApplication::processEvents();
        r->pages[p].drug->acceptKey(101);
        QCoreApplication::processEvents();
        // Choosing a drug can raise messages of its own, so they are dropped before the button is
        // pressed.
        messages.records.clear();
        r->pages[p].last->click();
        EXPECT_EQ(messages.texts(), QStringList({"Лекарството е изписано за последно преди 10 за 90 дни!"})) << p;
    }
    messages.records.clear();
    r->pages[0].drug->acceptKey(109);  // never given to this patient
    QCoreApplication::processEvents();
    messages.records.clear();
    r->pages[0].last->click();
    EXPECT_TRUE(messages.texts().isEmpty());
}

}  // namespace
}  // namespace quorvel::test
