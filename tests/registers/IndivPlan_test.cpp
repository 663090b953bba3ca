// The asthma treatment plans on real embedded databases, offscreen: opening from the examination window and its
// messages, each kind new, saved, listed, reopened and saved again, new documents selected by their own keys
// while another workstation stores documents, a refused route kept in the window, no save over another
// workstation's change, and the print's patient lines.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "RegisterFixture.h"
#include "platform/db/Database.h"
#include "platform/report/ReportForm.h"
#include "registers/AsthmaPlanStore.h"
#include "registers/IndivPlan.h"
#include "shell/DataModule2.h"

using namespace quorvel;
using namespace quorvel::test;
using asthmaplans::Kind;

namespace {

// Drives the plans window as a doctor would and checks what reached the documents database through
// a second attachment. A test calls open with a request, starts a document with NewClick or loads
// the selected one with EditClick, changes fields and calls SaveClick. Along the way openDocument
// tells the state: -1 when nothing was started, 0 for a new unsaved document, the row's key once
// stored. Message boxes and prints are not shown but gathered in lists that the tests inspect, so
// a test clears the messages before the step it wants to judge.
const QString kEgn = QStringLiteral("7503101234");

// Both program and other are attached to the file at docsPath. The window works through the first,
// the checks read through the second, and so a save counts here only when it was committed.
class IndivPlanTest : public RegisterTest {
protected:
    void SetUp() override
    {
        RegisterTest::SetUp();
        seedPracticeWithPatient(kEgn);
        // The address is for the print test, which expects these three columns joined into one
        // line.
        execute("UPDATE PATIENT SET TOWN = 'Плевен', STREET = 'Васил Левски', STREET_NUM = '12' WHERE PATIENT_ID = 40");
        docsPath = home.file(QStringLiteral("docs.gdb"));
        test::createTestDatabase(docsPath, QStringLiteral("documents"));
        // COMMONDATA names the same file the program attaches next. That match is what lets the
        // window use the program's attachment; the last test breaks it on purpose.
        execute("UPDATE COMMONDATA SET DOCDB = ?", {docsPath});
        program.connectDatabase(docsPath);
        other.connect(docsPath);
        // The window has to be created before it can be fetched by name. If it is not there, the
        // fatal assertion ends SetUp and Google Test skips the test body, so no test works with a
        // null plan.
        FormRegistry::instance().createRow(45);
        plan = FormRegistry::instance().get<TIndivPlan>(QStringLiteral("IndivPlan"));
        ASSERT_NE(plan, nullptr);
        // Both callbacks capture the fixture, so the window must be gone before the fixture is;
        // TearDown sees to that.
        plan->dataModule2 = [this] { return &program; };
        plan->printSink = [this](const report::ReportForm& f) { printed.push_back(f); };
    }
    // The order matters: the window may still point at program.MDocDatabase, so it is freed before
    // either attachment is closed.
    void TearDown() override
    {
        // The hook is global and would otherwise be carried over into the next test.
        registerhooks::OpenAsthmaPlans = nullptr;
        RegisterTest::TearDown();  // frees the window and its attachment
        other.disconnect();
        program.MDocDatabase.disconnect();
    }
    // The defaults describe an examination of the seeded patient 40; a patientId of 0 stands for
    // no patient chosen. The db pointer is the main database, from which the window learns where
    // the documents are.
    AsthmaPlanRequest request(int patientId = 40)
    {
        AsthmaPlanRequest r;
        r.db = &dm.SanvoroDB;
        r.patientId = patientId;
        r.names = QStringLiteral("ИВАН ПЕТРОВ ИВАНОВ");
        r.diagnosis = QStringLiteral("Бронхиална астма");
        r.mkb = QStringLiteral("J45.0");
        r.anamnesis = QStringLiteral("Задух нощем.");
        r.condition = QStringLiteral("Сухи хрипове.");
        return r;
    }
    // SQL cannot bind a table name as a parameter, so it is put into the text; the callers pass
    // fixed names.
    int count(const char* table) { return db::scalar(other, QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toInt(); }
    // The list keeps each document's key as item data behind the date shown. With nothing selected
    // the data is empty and this gives 0, which matches no stored document.
    int selectedId(Kind kind) const { return plan->list(kind)->currentData().toInt(); }

    QString docsPath;
    TDataModule2 program;  // the program's documents module, attached at start
    db::Database other;    // another workstation
    TIndivPlan* plan = nullptr;
    std::vector<report::ReportForm> printed;
};

TEST_F(IndivPlanTest, OpeningSaysWhatIsMissingAndStartsCollapsed)
{
    EXPECT_FALSE(plan->isEnabled());  // as made at start

    struct Case {
        const char* name;
        QVariant docDb;
        QString message;
    };
    // A path of blanks counts as not set, the same as NULL, and is not looked up as a file; only a
    // real but absent path gives the missing file message.
    const Case cases[] = {
        {"not set", QVariant(), QString::fromUtf8(TDataModule2::kNotSetText)},
        {"blank", QStringLiteral("  "), QString::fromUtf8(TDataModule2::kNotSetText)},
        {"no such file", home.file(QStringLiteral("gone.gdb")), QString::fromUtf8(TDataModule2::kMissingFileText)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.records.clear();
        execute("UPDATE COMMONDATA SET DOCDB = ?", {c.docDb});
        EXPECT_FALSE(plan->open(request()));
        EXPECT_EQ(messages.texts(), QStringList{c.message});
        EXPECT_EQ(messages.records[0].caption, QStringLiteral("Внимание!"));
        EXPECT_FALSE(plan->isVisible());
    }

    // Without a patient the window shows all the same, with nothing listed and nothing to start.
    execute("UPDATE COMMONDATA SET DOCDB = ?", {docsPath});
    messages.records.clear();
    // A missing patient is reported but is no failure: open returns true and the window shows,
    // unlike the three cases above.
    EXPECT_TRUE(plan->open(request(0)));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Няма избран пациент!")});
    EXPECT_TRUE(plan->isVisible());
    EXPECT_EQ(plan->documents(), &program.MDocDatabase);  // the program's own attachment, no second one
    plan->NewClick(Kind::Plan);
    // -1 and not 0: without a patient NewClick does not even begin an unsaved document.
    EXPECT_EQ(plan->openDocument(Kind::Plan), -1);

    // Only the patient line and the lists show until a document is opened; closing disables the window.
    messages.records.clear();
    ASSERT_TRUE(plan->open(request()));
    EXPECT_EQ(plan->Label2->text(), QStringLiteral("ИВАН ПЕТРОВ ИВАНОВ"));
    for (Kind k : asthmaplans::kKinds) EXPECT_FALSE(plan->group(k)->isVisible());
    // 362 is the height with the declaration open, the lowest of the four kinds, so the collapsed
    // window must be lower still.
    EXPECT_LT(plan->height(), 362);
    plan->close();
    EXPECT_FALSE(plan->isEnabled());
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join('|').toStdString();
}

TEST_F(IndivPlanTest, EachKindIsSavedListedReopenedAndSavedAgain)
{
    struct Case {
        Kind kind;
        const char* table;
        const char* column;  // a text the doctor types
        int height;
    };
    // One typed column per table, and the height the window takes for the kind: the declaration
    // needs 362, the other three 644.
    const Case cases[] = {{Kind::Plan, "LECHEBPLAN", "MEDECINE1", 644},
                          {Kind::Route, "FARMACMARSH", "REASON3", 644},
                          {Kind::Epicrisis, "EPIKRIZA", "ZAKLIUCH", 644},
                          {Kind::Declaration, "DECLARACIA", "MKB", 362}};
    // Opened once for all four kinds, so each round also runs with the documents of the earlier
    // rounds still in their lists.
    ASSERT_TRUE(plan->open(request()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        const QString column = QString::fromLatin1(c.column);
        plan->NewClick(c.kind);
        EXPECT_TRUE(plan->group(c.kind)->isVisible());
        EXPECT_EQ(plan->height(), c.height);
        EXPECT_EQ(plan->dateBox(c.kind)->date(), QDate::currentDate());
        EXPECT_EQ(plan->fieldText(c.kind, "DIAGNOSE"), QStringLiteral("Бронхиална астма"));
        EXPECT_EQ(plan->fieldText(c.kind, "MKB"), QStringLiteral("J45.0"));
        // Moved away from today, so that the date in the list and in the row can only come from
        // the box and not from a default.
        plan->dateBox(c.kind)->setDate(QDate(2024, 3, 15));
        plan->setFieldText(c.kind, column, QStringLiteral("първо"));
        ASSERT_TRUE(plan->SaveClick(c.kind));

        const int id = plan->openDocument(c.kind);
        ASSERT_GT(id, 0);
        EXPECT_EQ(selectedId(c.kind), id);
        EXPECT_EQ(plan->list(c.kind)->currentText(), QStringLiteral("15.03.2024"));
        // Read through the other attachment, which sees the row only after the window's
        // transaction was committed.
        QVariantMap row = asthmaplans::read(other, c.kind, id);
        EXPECT_EQ(row.value("PATHIENTID").toInt(), 40);
        EXPECT_EQ(row.value("DOCDATE").toDate(), QDate(2024, 3, 15));
        EXPECT_EQ(row.value(column).toString(), QStringLiteral("първо"));

        // Opened again from the list after another kind was shown, changed and saved over the same row.
        plan->setFieldText(c.kind, column, QString());
        // The kind shown in between differs from the one tested. For the plan the height goes 644,
        // 362, 644 and for the declaration 362, 644, 362, so coming back must really resize the
        // window.
        plan->NewClick(c.kind == Kind::Plan ? Kind::Declaration : Kind::Plan);
        // EditClick loads the document selected in the list. The field was emptied without saving
        // just before, so finding "първо" again shows that the text came from the database.
        plan->EditClick(c.kind);
        QApplication::processEvents();  // the layout has settled: no room left asked for the other group
        EXPECT_EQ(plan->height(), c.height);
        EXPECT_EQ(plan->fieldText(c.kind, column), QStringLiteral("първо"));
        EXPECT_EQ(plan->dateBox(c.kind)->date(), QDate(2024, 3, 15));
        plan->setFieldText(c.kind, column, QStringLiteral("второ"));
        ASSERT_TRUE(plan->SaveClick(c.kind));
        // The same key and still one row: saving a reopened document updates it and does not
        // insert another.
        EXPECT_EQ(plan->openDocument(c.kind), id);
        EXPECT_EQ(count(c.table), 1);
        EXPECT_EQ(asthmaplans::read(other, c.kind, id).value(column).toString(), QStringLiteral("второ"));
        // A "Запис" straight after goes over the same row as well.
        ASSERT_TRUE(plan->SaveClick(c.kind));
        EXPECT_EQ(count(c.table), 1);
    }
    // The epicrisis began with the examination's anamnesis and present condition.
    const int epicrisis = selectedId(Kind::Epicrisis);
    // The request's anamnesis and condition were never typed into the window; they were filled in
    // by NewClick and stored with the first save.
    EXPECT_EQ(asthmaplans::read(other, Kind::Epicrisis, epicrisis).value("ANAMNEZA").toString(), QStringLiteral("Задух нощем."));
    EXPECT_EQ(asthmaplans::read(other, Kind::Epicrisis, epicrisis).value("OBECTIVNA").toString(), QStringLiteral("Сухи хрипове."));
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join('|').toStdString();
}

TEST_F(IndivPlanTest, NewPlansAreSelectedByTheirOwnKeysWhileAnotherWorkstationStoresPlans)
{
    ASSERT_TRUE(plan->open(request()));
    std::vector<int> mine;
    // Each round stores one plan of this patient and one of patient 99, the foreign one between
    // NewClick and SaveClick. A window that guessed its key early, or took the newest row for its
    // own, could end up on the wrong document.
    for (const QString& drug : {QStringLiteral("Салбутамол"), QStringLiteral("Будезонид")}) {
        plan->NewClick(Kind::Plan);
        plan->setFieldText(Kind::Plan, "MEDECINE1", drug);
        // Another workstation stores a plan of another patient after this one was started.
        db::executeCommitted(other, "INSERT INTO LECHEBPLAN (PLAN_ID, PATHIENTID, MEDECINE1) VALUES (0, 99, 'чужд')");
        ASSERT_TRUE(plan->SaveClick(Kind::Plan));
        const int id = plan->openDocument(Kind::Plan);
        EXPECT_EQ(selectedId(Kind::Plan), id);
        // The drug name differs in each round, so a mix-up of the two own plans would show here as
        // well.
        EXPECT_EQ(asthmaplans::read(other, Kind::Plan, id).value("MEDECINE1").toString(), drug);
        mine.push_back(id);
    }
    EXPECT_NE(mine[0], mine[1]);
    // Two listed out of four stored: the list is limited to the patient of the request.
    EXPECT_EQ(plan->list(Kind::Plan)->count(), 2);  // the other patient's plans are not listed
    EXPECT_EQ(count("LECHEBPLAN"), 4);
}

TEST_F(IndivPlanTest, ARouteWithARefusedEndDateStaysInTheWindowUnsaved)
{
    ASSERT_TRUE(plan->open(request()));
    plan->NewClick(Kind::Route);
    plan->setFieldText(Kind::Route, "MEDECINE1", QStringLiteral("Флутиказон"));
    // February has no 31st day, so the text looks like a date but is none; the save must refuse it
    // rather than move it into March.
    plan->setFieldText(Kind::Route, "DATEEND1", QStringLiteral("31.02.2024"));
    EXPECT_FALSE(plan->SaveClick(Kind::Route));
    // Fatal on purpose, since the next lines index both records. The first message quotes the text
    // as typed, the second is the window's own.
    ASSERT_EQ(messages.records.size(), 2u);
    EXPECT_TRUE(messages.records[0].text.contains(QStringLiteral("31.02.2024")));  // the refusal's own words
    EXPECT_EQ(messages.records[1].text, QStringLiteral("Некоректна дата за преустановяване на лечението"));
    EXPECT_EQ(count("FARMACMARSH"), 0);
    // 0 means the route is still a new document, so the next save inserts it; the drug stays in
    // its field and need not be typed again.
    EXPECT_EQ(plan->openDocument(Kind::Route), 0);
    EXPECT_EQ(plan->fieldText(Kind::Route, "MEDECINE1"), QStringLiteral("Флутиказон"));

    // Mended (typed the short way), the same route is stored once; an empty end date is no date.
    const ProgramLocale bulgarian;
    plan->setFieldText(Kind::Route, "DATEEND1", QStringLiteral("28.2.2024"));
    ASSERT_TRUE(plan->SaveClick(Kind::Route));
    // Exactly one row: the refused attempt left nothing behind.
    EXPECT_EQ(count("FARMACMARSH"), 1);
    const QVariantMap row = asthmaplans::read(other, Kind::Route, plan->openDocument(Kind::Route));
    EXPECT_EQ(row.value("DATEEND1").toDate(), QDate(2024, 2, 28));
    EXPECT_TRUE(row.value("DATEEND2").isNull());
}

TEST_F(IndivPlanTest, EditingNeedsASelectedDateAndANewRouteKeepsTheStartDatesShown)
{
    ASSERT_TRUE(plan->open(request()));
    // The patient has no documents yet, so no list has a date to select. Each kind must say so and
    // keep its group hidden.
    for (Kind k : asthmaplans::kKinds) {
        messages.records.clear();
        plan->EditClick(k);
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не сте избрали датата на редактирания документ!")});
        EXPECT_FALSE(plan->group(k)->isVisible());
    }

    // Stored past the window through the other attachment, with key 0 for a new row. The lists
    // were filled before it existed, hence the second open below.
    asthmaplans::save(other, Kind::Route, 0, {},
                      {{"PATHIENTID", 40}, {"DOCDATE", QDate(2024, 1, 5)}, {"DATEBIGIN1", QDate(2023, 11, 1)},
                       {"DATEBIGIN2", QDate(2023, 12, 1)}, {"DATEBIGIN3", QDate(2024, 1, 2)}});
    ASSERT_TRUE(plan->open(request()));
    plan->list(Kind::Route)->setCurrentIndex(0);
    plan->EditClick(Kind::Route);
    const QDate starts[] = {QDate(2023, 11, 1), QDate(2023, 12, 1), QDate(2024, 1, 2)};
    // routeStart counts from 1 and the array from 0.
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(plan->routeStart(i)->date(), starts[i - 1]);
    // The new route takes today as its document date but keeps the three start dates of the route
    // shown before. A change that clears all date boxes for a new document would lose them.
    plan->NewClick(Kind::Route);
    EXPECT_EQ(plan->openDocument(Kind::Route), 0);
    EXPECT_EQ(plan->dateBox(Kind::Route)->date(), QDate::currentDate());
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(plan->routeStart(i)->date(), starts[i - 1]);
    ASSERT_TRUE(plan->SaveClick(Kind::Route));
    // The kept dates are not just displayed: the third one, 2 January 2024, is stored in the new
    // row.
    EXPECT_EQ(asthmaplans::read(other, Kind::Route, plan->openDocument(Kind::Route)).value("DATEBIGIN3").toDate(), starts[2]);
}

TEST_F(IndivPlanTest, NoSaveOverWhatAnotherWorkstationChanged)
{
    ASSERT_TRUE(plan->open(request()));
    plan->NewClick(Kind::Epicrisis);
    ASSERT_TRUE(plan->SaveClick(Kind::Epicrisis));
    const int id = plan->openDocument(Kind::Epicrisis);
    // Committed after the window's own save, so the row no longer matches what the window last
    // knew of it.
    db::executeCommitted(other, "UPDATE EPIKRIZA SET ZAKLIUCH = 'от друг лекар' WHERE EPIKRIZA_ID = ?", {id});
    plan->setFieldText(Kind::Epicrisis, "ZAKLIUCH", QStringLiteral("мое"));
    // A refused save loses neither side: the database keeps the colleague's text and the window
    // keeps "мое" for the doctor to deal with.
    EXPECT_FALSE(plan->SaveClick(Kind::Epicrisis));
    EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8(TIndivPlan::kChangedText)});
    EXPECT_EQ(asthmaplans::read(other, Kind::Epicrisis, id).value("ZAKLIUCH").toString(), QStringLiteral("от друг лекар"));
    EXPECT_EQ(plan->fieldText(Kind::Epicrisis, "ZAKLIUCH"), QStringLiteral("мое"));

    // A text longer than its column is refused whole with a message, not cut.
    messages.records.clear();
    // Loads the row again, replacing the unsaved text with the colleague's. That is why "от друг
    // лекар" is the value expected after the refusal below.
    plan->EditClick(Kind::Epicrisis);
    // One character over the 2000 that the field takes, the smallest length that must be refused.
    plan->setFieldText(Kind::Epicrisis, "ZAKLIUCH", QString(2001, QChar(u'а')));
    // Lets pending events run before the field and the messages are examined.
    QCoreApplication::processEvents();
    EXPECT_EQ(plan->fieldText(Kind::Epicrisis, "ZAKLIUCH"), QStringLiteral("от друг лекар"));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Полето „Заключение“ побира най-много 2000 знака. Текст от "
                                                           "2001 знака не е приет: проверете го (например за излишни "
                                                           "интервали) и го въведете отново.")});
    EXPECT_EQ(asthmaplans::read(other, Kind::Epicrisis, id).value("ZAKLIUCH").toString(), QStringLiteral("от друг лекар"));
}

TEST_F(IndivPlanTest, TheExaminationWindowOpensThePlansOfItsPatientAndThePrintReadsThePatient)
{
    // A real examination window takes the place of the prepared request: the values checked below
    // come from its controls, by way of the button.
    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
    auto* button = w->findChild<QPushButton*>(QStringLiteral("AstmaBtn"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Лечебен план - Астма"));
    typeInto(child<QLineEdit>(w, "Edit1"), kEgn);
    child<QPlainTextEdit>(w, "DBMemo1")->setPlainText(QStringLiteral("Пристъпи от задух."));
    child<QPlainTextEdit>(w, "DBMemo5")->setPlainText(QStringLiteral("Астма"));
    auto* lead = child<QComboBox>(w, "DBLookupComboBox14");
    lead->setCurrentIndex(lead->findText(QStringLiteral("J06.9")));
    // Drops whatever filling in the sheet may have reported, so the check at the end covers the
    // button, the plans window and the print.
    messages.records.clear();
    button->click();
    EXPECT_TRUE(plan->isVisible());
    EXPECT_EQ(plan->Label2->text(), QStringLiteral("ИВАН ПЕТРОВ ИВАНОВ"));
    plan->NewClick(Kind::Epicrisis);
    // Three different controls end up in three fields: DBMemo1 in ANAMNEZA, DBMemo5 in DIAGNOSE
    // and the chosen lead code in MKB.
    EXPECT_EQ(plan->fieldText(Kind::Epicrisis, "ANAMNEZA"), QStringLiteral("Пристъпи от задух."));
    EXPECT_EQ(plan->fieldText(Kind::Epicrisis, "DIAGNOSE"), QStringLiteral("Астма"));
    EXPECT_EQ(plan->fieldText(Kind::Epicrisis, "MKB"), QStringLiteral("J06.9"));

    plan->dateBox(Kind::Epicrisis)->setDate(QDate(2024, 4, 2));
    // The epicrisis was never saved, so the print must take the document's date and texts from the
    // window.
    plan->PrintClick(Kind::Epicrisis);
    ASSERT_EQ(printed.size(), 1u);
    const report::ReportForm& f = printed[0];
    // The first name alone, while Label2 shows all three names: the print reads the patient's row
    // and does not reuse the names of the request.
    EXPECT_EQ(f.element("QRLabel1")->text, QStringLiteral("Име: ИВАН"));
    EXPECT_EQ(f.element("QRLabel4")->text, QStringLiteral(" ЕГН: ") + kEgn);
    EXPECT_EQ(f.element("QRLabel5")->text, QStringLiteral("Плевен, ул.Васил Левски 12"));
    EXPECT_EQ(f.element("QRLabel6")->text, QStringLiteral("Диагноза: Астма   МКБ: J06.9"));
    EXPECT_EQ(f.element("QRLabel11")->text, QStringLiteral("Пристъпи от задух."));
    EXPECT_EQ(f.element("QRLabel30")->text, QStringLiteral("Дата: 02.04.2024"));
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join('|').toStdString();
}

TEST_F(IndivPlanTest, ADocumentsDatabaseOtherThanTheProgramsIsAttachedAndBroughtUpToDate)
{
    // An older documents database named in COMMONDATA, while the program attached the one of AnkNast.txt.
    const QString older = home.file(QStringLiteral("older.gdb"));
    // Created with the full set of tables, then stripped of the four plan tables and their
    // generators to stand for an older file.
    test::createTestDatabase(older, QStringLiteral("documents"));
    {
        db::Database db;
        db.connect(older);
        // The table is dropped before its generator because Firebird refuses to drop a generator
        // that a trigger still uses.
        for (const char* t : {"LECHEBPLAN", "FARMACMARSH", "EPIKRIZA", "DECLARACIA"}) {
            test::executeImmediate(db, QStringLiteral("DROP TABLE %1").arg(QLatin1String(t)));
            test::executeImmediate(db, QStringLiteral("DROP GENERATOR GEN_%1_ID").arg(QLatin1String(t)));
        }
        // Closed before the window opens the file, so that no leftover attachment is in the way
        // when the tables are created.
        db.disconnect();
    }
    // The program stays attached to docsPath while COMMONDATA now names another file, so open has
    // to notice the difference and make an attachment of its own.
    execute("UPDATE COMMONDATA SET DOCDB = ?", {older});
    ASSERT_TRUE(plan->open(request()));
    ASSERT_NE(plan->documents(), nullptr);
    EXPECT_NE(plan->documents(), &program.MDocDatabase);
    plan->NewClick(Kind::Declaration);
    // DECLARACIA was dropped above, so this save can succeed only if opening the window created
    // the table again.
    ASSERT_TRUE(plan->SaveClick(Kind::Declaration));
    EXPECT_EQ(peekAt(older, "SELECT COUNT(*) FROM DECLARACIA WHERE PATHIENTID = 40").toInt(), 1);
    EXPECT_EQ(count("DECLARACIA"), 0);  // nothing went to the program's database
}

}  // namespace
