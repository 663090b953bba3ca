// A stored prescription keeps its number whatever becomes of the sheet: every save or removal that lets one go
// names it in one message. The lists and the texts, then the window's roads: slots cleared (a stored prescription,
// one of slot 7 whose number stays, one never stored), a slot overwritten after another workstation's save, seen
// from both workstations, and the removal of a sheet.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include "examination/ExamControls.h"
#include "examination/ExamFixture.h"
#include "examination/ExamWindow.h"
#include "examination/IssuedPrescriptions.h"
#include "examination/SheetSave.h"
#include "platform/db/Query.h"

namespace quorvel::test {
namespace {

const QString kIssuingEgn = QStringLiteral("8512151234");

QString keysAndNumbers(const issued::List& list)
{
    QStringList out;
    for (const issued::Prescription& p : list) out << p.key.toString() + ":" + p.number.toString();
    return out.join(' ');
}

TEST(IssuedPrescriptionsRules, ListsAndMessages)
{
    const QVariantMap before{{"FIRSTRC_ID", 11}, {"REP_NUM_1", 41}, {"THIRDRC_ID", 13}, {"REP_NUM_3", QVariant()},
                             {"sevenrc_id", 17}, {"rep_num_7", 47}, {"EITHRC_ID", 11}, {"REP_NUM_8", 48}};
    // Slot order, a key once, any case of the column names, a prescription without a number.
    EXPECT_EQ(keysAndNumbers(issued::namedBy(before)), "11:41 13: 17:47");
    // A prescription moved to another slot is not let go; one overwritten or cleared is.
    const QVariantMap after{{"SECONDRC_ID", 13}, {"REP_NUM_2", 43}, {"SEVENRC_ID", 19}, {"REP_NUM_7", 47}};
    EXPECT_EQ(keysAndNumbers(issued::droppedFrom(before, after)), "11:41 17:47");
    EXPECT_TRUE(issued::droppedFrom(after, after).isEmpty());

    const issued::List one{{17, 1004}};
    const issued::List two{{17, 1004}, {13, QVariant()}};
    const struct {
        issued::Reason reason;
        const issued::List* list;
        const char* text;
    } cases[] = {
        {issued::Reason::NotSaved, &one,
         "Рецепта № 1004 остава издадена и номерът ѝ е използван, но амбулаторният лист не я посочва, защото не е "
         "записан."},
        {issued::Reason::SavedWithout, &two,
         "Рецепти № 1004, (без номер) остават издадени и номерата им са използвани, но записаният амбулаторен лист "
         "вече не ги посочва."},
        {issued::Reason::Removed, &one,
         "Рецепта № 1004 остава издадена и номерът ѝ е използван, но амбулаторният лист, който я посочваше, е "
         "премахнат."},
        {issued::Reason::ChangedElsewhere, &two,
         "Рецепти № 1004, (без номер) остават издадени и номерата им са използвани, но друг потребител е записал "
         "амбулаторния лист без тях."},
    };
    for (const auto& c : cases) EXPECT_EQ(issued::message(*c.list, c.reason), QString::fromUtf8(c.text));
    EXPECT_TRUE(issued::message({}, issued::Reason::Removed).isEmpty());
}

class IssuedPrescriptionsTest : public ExamWindowTestBase {
protected:
    void SetUp() override
    {
        ExamWindowTestBase::SetUp();
        seedPracticeWithPatient(kIssuingEgn);
    }
    // A stored prescription (its rows need not hold drugs here).
    int prescription() { return execute("INSERT INTO RPFORM (RPFORM_ID) VALUES (0) RETURNING RPFORM_ID").toInt(); }
    // A complete sheet typed and saved in a new window; the window then shows the stored sheet.
    TMDIChild* savedSheet(const QVariantMap& held = {})
    {
        TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
        typeInto(child<QLineEdit>(w, "Edit1"), kIssuingEgn);
        child<QPlainTextEdit>(w, "DBMemo1")->setPlainText(QStringLiteral("Кашлица от три дни"));
        child<QPlainTextEdit>(w, "DBMemo2")->setPlainText(QStringLiteral("Добро общо състояние"));
        auto* lead = child<QComboBox>(w, "DBLookupComboBox14");
        lead->setCurrentIndex(lead->findText(QStringLiteral("J06.9")));
        for (auto it = held.begin(); it != held.end(); ++it) w->setFieldValue(it.key(), it.value());
        save(w);
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" / ").toStdString();
        EXPECT_GT(w->sheetId(), 0);
        return w;
    }
    void save(TMDIChild* w)
    {
        messages.records.clear();
        child<QPushButton>(w, "BitBtn1")->click();
    }
    // What the editor's save puts into the window: the slot's link and number.
    static void prescribe(TMDIChild* w, int slot, int key, int number)
    {
        w->setFieldValue(QLatin1String(kLinks[slot - 1]), key);
        w->setFieldValue(QStringLiteral("REP_NUM_%1").arg(slot), number);
    }
    static void clearSlot(TMDIChild* w, const char* label)
    {
        auto* l = child<TClickLabel>(w, label);
        Q_EMIT l->doubleClicked();
    }
    QVariant stored(int sheet, const char* column)
    {
        return peek(QStringLiteral("SELECT %1 FROM AMBULATLIST WHERE AMBULLIST_ID = ?").arg(QLatin1String(column)), {sheet});
    }
    QStringList issuedLines() const
    {
        QStringList out;
        for (const QString& t : messages.texts())
            if (t.contains(QStringLiteral("остава издадена")) || t.contains(QStringLiteral("остават издадени"))) out << t;
        return out;
    }

    static constexpr const char* kLinks[] = {"FIRSTRC_ID", "SECONDRC_ID", "THIRDRC_ID", "FORTHRC_ID", "FIFTHRC_ID",
                                             "SIXTRC_ID",  "SEVENRC_ID",  "EITHRC_ID",  "NINERC_ID"};
};

// "изтриване 1" on a stored prescription, "изтриване 7" (whose number stays in the slot) and "изтриване 2" on one
// the editor had just stored: the save names all three once, and an unchanged save names nothing.
TEST_F(IssuedPrescriptionsTest, SlotsClearedAreNamedAtTheSave)
{
    const int r41 = prescription(), r47 = prescription(), r42 = prescription();
    TMDIChild* w = savedSheet({{"FIRSTRC_ID", r41}, {"REP_NUM_1", 41}, {"SEVENRC_ID", r47}, {"REP_NUM_7", 47}});
    const int sheet = w->sheetId();
    prescribe(w, 2, r42, 42);
    clearSlot(w, "Label72");
    clearSlot(w, "Label94");
    clearSlot(w, "Label73");
    save(w);
    EXPECT_EQ(messages.texts(),
              QStringList({"Рецепти № 41, № 47, № 42 остават издадени и номерата им са използвани, но записаният "
                           "амбулаторен лист вече не ги посочва."}));
    EXPECT_TRUE(stored(sheet, "FIRSTRC_ID").isNull());
    EXPECT_TRUE(stored(sheet, "SEVENRC_ID").isNull());
    EXPECT_EQ(stored(sheet, "REP_NUM_7").toInt(), 47);
    EXPECT_TRUE(stored(sheet, "SECONDRC_ID").isNull());

    child<QPlainTextEdit>(w, "DBMemo4")->setPlainText(QStringLiteral("Парацетамол"));
    save(w);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" / ").toStdString();
}

// Two workstations write a prescription into slot 3 of one sheet. The one that saves second is shown the other's
// sheet and then overwrites the slot: its save names the other's prescription. The other learns at its next save,
// whether or not it looks at the stored sheet, that its prescription is no longer on the sheet.
TEST_F(IssuedPrescriptionsTest, ASlotOverwrittenAfterAnotherWorkstationsSaveIsNamedOnBothSides)
{
    const int r1004 = prescription(), r1005 = prescription();
    TMDIChild* w = savedSheet();
    const int sheet = w->sheetId();

    // The other workstation stores 1004 in slot 3; this one has written 1005 there meanwhile.
    execute("UPDATE AMBULATLIST SET THIRDRC_ID = ?, REP_NUM_3 = 1004 WHERE AMBULLIST_ID = ?", {r1004, sheet});
    prescribe(w, 3, r1005, 1005);
    messages.answers = {true};
    save(w);
    ASSERT_EQ(messages.records.size(), 2u) << messages.texts().join(" / ").toStdString();
    EXPECT_TRUE(messages.records[0].text.startsWith("Амбулаторният лист е променен от друг потребител"));
    EXPECT_TRUE(issuedLines().isEmpty());
    EXPECT_EQ(child<QLineEdit>(w, "DBEdit35")->text(), "1005") << "his own prescription stays in the window";

    save(w);
    EXPECT_EQ(messages.texts(),
              QStringList({"Рецепта № 1004 остава издадена и номерът ѝ е използван, но записаният амбулаторен лист "
                           "вече не я посочва."}));
    EXPECT_EQ(stored(sheet, "THIRDRC_ID").toInt(), r1005);
    EXPECT_EQ(stored(sheet, "REP_NUM_3").toInt(), 1005);

    // The same seen from the workstation whose prescription went: this window stored 1005, another stores 1004
    // over it. Told at the next save, without looking and after looking.
    execute("UPDATE AMBULATLIST SET THIRDRC_ID = ?, REP_NUM_3 = 1004 WHERE AMBULLIST_ID = ?", {r1004, sheet});
    child<QPlainTextEdit>(w, "DBMemo4")->setPlainText(QStringLiteral("Парацетамол"));
    const QString told = "Рецепта № 1005 остава издадена и номерът ѝ е използван, но друг потребител е записал "
                         "амбулаторния лист без нея.";
    for (const bool look : {false, true}) {
        SCOPED_TRACE(look);
        messages.answers = {look};
        save(w);
        EXPECT_EQ(issuedLines(), QStringList({told})) << messages.texts().join(" / ").toStdString();
        EXPECT_EQ(stored(sheet, "THIRDRC_ID").toInt(), r1004);
    }
}

// Removing a sheet names every prescription it held: as stored (also one another workstation put in), and one the
// window holds unsaved.
TEST_F(IssuedPrescriptionsTest, RemovalNamesEveryPrescriptionTheSheetHeld)
{
    const int r41 = prescription(), r45 = prescription(), r42 = prescription();
    TMDIChild* w = savedSheet({{"FIRSTRC_ID", r41}, {"REP_NUM_1", 41}});
    const int sheet = w->sheetId();
    execute("UPDATE AMBULATLIST SET FIFTHRC_ID = ?, REP_NUM_5 = 45 WHERE AMBULLIST_ID = ?", {r45, sheet});
    prescribe(w, 2, r42, 42);
    QPointer<TMDIChild> guard(w);
    messages.records.clear();
    messages.answers = {true};
    child<QPushButton>(w, "BitBtn30")->click();
    EXPECT_EQ(peek("SELECT COUNT(*) FROM AMBULATLIST").toInt(), 0);
    EXPECT_EQ(issuedLines(),
              QStringList({"Рецепти № 41, № 45, № 42 остават издадени и номерата им са използвани, но амбулаторният "
                           "лист, който ги посочваше, е премахнат."}));
    EXPECT_EQ(peek("SELECT COUNT(*) FROM RPFORM").toInt(), 3);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

// Removing a sheet names its sick-leave sheet with its prescriptions, in one message, and each keeps in its own row
// what the sheet said of it (patient, number, days), so that the listings still find it.
TEST_F(IssuedPrescriptionsTest, RemovalNamesTheSickLeaveSheetAndEachDocumentKeepsWhatTheSheetSaidOfIt)
{
    const int r41 = prescription(), r42 = prescription();
    TMDIChild* w = savedSheet({{"FIRSTRC_ID", r41}, {"REP_NUM_1", 41}});
    const int sheet = w->sheetId();
    const QDate day(2026, 3, 2);
    const int sickLeave =
        execute("INSERT INTO BOLNICH_LIST (BOLNICHEN_ID, B_LIST_N, BOLNICH_DATA) VALUES (0, 12, ?) RETURNING BOLNICHEN_ID",
                {day})
            .toInt();
    execute("UPDATE AMBULATLIST SET REP_SER_1 = 'A', BOL_LIST_ID = ?, HOSPLIST_NUM = 555, BOLLNICH_OT = ?, "
            "BOLLNICH_DO = ? WHERE AMBULLIST_ID = ?",
            {sickLeave, day, day.addDays(4), sheet});
    prescribe(w, 2, r42, 42);  // written after the save, never stored on the sheet
    messages.records.clear();
    messages.answers = {true};
    child<QPushButton>(w, "BitBtn30")->click();
    EXPECT_EQ(peek("SELECT COUNT(*) FROM AMBULATLIST").toInt(), 0);
    EXPECT_EQ(issuedLines(),
              QStringList({"Рецепти № 41, № 42 остават издадени и номерата им са използвани, но амбулаторният лист, "
                           "който ги посочваше, е премахнат.\nБолничен лист № 555 (№ 12 в амбулаторния журнал) остава "
                           "издаден и номерът му е използван, но амбулаторният лист, който го посочваше, е премахнат."}));
    const auto kept = [&](const char* sql, int key) { return peek(QString::fromUtf8(sql), {key}).toString().toStdString(); };
    EXPECT_EQ(kept("SELECT PATIENT_ID || ' ' || REP_SER || REP_NUM FROM RPFORM WHERE RPFORM_ID = ?", r41), "40 A41");
    EXPECT_EQ(kept("SELECT PATIENT_ID || ' ' || REP_NUM FROM RPFORM WHERE RPFORM_ID = ?", r42), "40 42");
    EXPECT_EQ(kept("SELECT PATIENT_ID || ' ' || HOSPLIST_NUM || ' ' || BOLLNICH_OT || ' ' || BOLLNICH_DO || ' ' || "
                   "B_LIST_N FROM BOLNICH_LIST WHERE BOLNICHEN_ID = ?",
                   sickLeave),
              "40 555 2026-03-02 2026-03-06 12");
}

// A save that lets a prescription go, this workstation's or another's, leaves it its patient and number.
TEST_F(IssuedPrescriptionsTest, APrescriptionASaveLetsGoKeepsItsPatientAndNumber)
{
    const int r41 = prescription(), r43 = prescription();
    TMDIChild* w = savedSheet({{"FIRSTRC_ID", r41}, {"REP_NUM_1", 41}, {"THIRDRC_ID", r43}, {"REP_NUM_3", 43}});
    const int sheet = w->sheetId();
    clearSlot(w, "Label72");
    save(w);
    EXPECT_EQ(peek("SELECT PATIENT_ID || ' ' || REP_NUM FROM RPFORM WHERE RPFORM_ID = ?", {r41}).toString(), "40 41");
    EXPECT_TRUE(peek("SELECT REP_NUM FROM RPFORM WHERE RPFORM_ID = ?", {r43}).isNull());  // still on the sheet

    // The other workstation's save, through the same saver, over the sheet as it read it.
    SheetRecord read = db::firstRow(dm.SanvoroDB, "SELECT * FROM AMBULATLIST WHERE AMBULLIST_ID = ?", {sheet});
    SheetRecord changed = read;
    changed.insert("THIRDRC_ID", QVariant(QMetaType(QMetaType::Int)));
    SheetContext c;
    c.doctorId = 3;
    c.asRead = read;
    c.timeField = read.value("OBSERV_TIME").toTime();
    messages.records.clear();
    ASSERT_TRUE(SheetSaver(dm.SanvoroDB, 5).save(changed, c).saved()) << messages.texts().join(" / ").toStdString();
    EXPECT_EQ(peek("SELECT PATIENT_ID || ' ' || REP_NUM FROM RPFORM WHERE RPFORM_ID = ?", {r43}).toString(), "40 43");
}

}  // namespace
}  // namespace quorvel::test
