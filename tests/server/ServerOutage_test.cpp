// A database server that goes away under working workstations, proven against a real server the test starts,
// stops and starts again: the workstation works on once the server is back without being started again (the main
// and the documents database), says in its own words which server is away and that the typed work is kept, a
// unit of work cut by the loss is never half kept nor reported as stored, a sheet whose commit landed while its
// answer was lost is found stored and never stored twice (and so are a new patient, a referral and a prescription,
// each recognised by the mark its save left on the row), the patient list reads its pages again once a read of it
// goes through, a patient card whose save meets the server away keeps what was typed and stores it once the server
// is back, and a refused account is told at once as refused.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableView>
#include <QThread>
#include <functional>
#include <ibase.h>

#include "examination/AmbSheet.h"
#include "examination/ExamWindow.h"
#include "examination/SheetSave.h"
#include "fixtures/Timing.h"
#include "platform/db/ConnectionLoss.h"
#include "platform/db/SaveMark.h"
#include "patients/PatientCard.h"
#include "patients/PatientForm.h"
#include "patients/PatientSelect.h"
#include "patients/PracticeFixture.h"
#include "prescriptions/PrescriptionSave.h"
#include "referrals/ReferralEditor.h"
#include "referrals/TSimpNap.h"
#include "server/ServerFixture.h"
#include "shell/Application.h"
#include "shell/DataModule1.h"
#include "shell/DataModule2.h"
#include "shell/ErrorLog.h"
#include "shell/FormRegistry.h"
#include "shell/LocalCache.h"
#include "platform/text/Cp1251.h"

using namespace quorvel;

namespace {

const QString kKnownEgn = QStringLiteral("8512151234");

class ServerOutageTest : public test::ServerTestBase {
protected:
    void TearDown() override
    {
        SheetSaver::afterCommit = nullptr;
        PatientCard::beforeCommit = nullptr;
        PatientCard::afterCommit = nullptr;
        referrals::ReferralRow::afterCommit = nullptr;
        PrescriptionSaver::afterCommit = nullptr;
        FormRegistry::instance().reset();
        test::ServerTestBase::TearDown();
    }

    // The server stops and comes back on the same port, as after a restart of its machine's service.
    void restartServer()
    {
        server().stop();
        QString why;
        ASSERT_TRUE(server().start(&why)) << why.toStdString();
    }

    static QString lanError() { return text::fromCp1251(test::readFile(lanErrorPath())); }

    // A new sheet typed into the examination window for the patient of egn.
    static void typeSheet(TMDIChild* w, const QString& egn)
    {
        test::typeInto(test::child<QLineEdit>(w, "Edit1"), egn);
        test::child<QPlainTextEdit>(w, "DBMemo1")->setPlainText(QStringLiteral("Кашлица от три дни"));
        test::child<QPlainTextEdit>(w, "DBMemo2")->setPlainText(QStringLiteral("Добро общо състояние"));
        auto* lead = test::child<QComboBox>(w, "DBLookupComboBox14");
        lead->setCurrentIndex(lead->findText(QStringLiteral("J06.9")));
    }

    // A practice whose register holds the patient of kKnownEgn.
    Practice practiceWithKnownPatient(const QString& name)
    {
        const Practice p = practice(name, 0);
        db::Database d;
        d.connect(p.path, server().account());
        test::execute(d,
                      "INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, SECOND_NAME, FAMILI_NAME, PAT_ACTIV, ZOSL, DISPANS) "
                      "VALUES (0, ?, 'ИВАН', 'ПЕТРОВ', 'ИВАНОВ', 1, 1, 0)",
                      {kKnownEgn});
        return p;
    }

    // What a user must never be shown: the engine's own English words.
    static void expectOwnWords(const QStringList& texts)
    {
        for (const QString& t : texts) {
            EXPECT_FALSE(t.contains("connection", Qt::CaseInsensitive)) << t.toStdString();
            EXPECT_FALSE(t.contains("Error", Qt::CaseInsensitive)) << t.toStdString();
        }
    }
};

SheetRecord typedSheet(int patient, int mkb, const QString& anamnesis)
{
    SheetRecord s = AmbSheet::newSheetDefaults(QDate::currentDate());
    s.insert("PATIENT_ID", patient);
    s.insert("AMB_OBS_SUB", AmbSheet::kPrimaryVisit);
    s.insert("ANAMNEZA", anamnesis);
    s.insert("REAL_CONDIT", QStringLiteral("Добро общо състояние"));
    s.insert("LEAD_MKB", mkb);
    return s;
}

}  // namespace

TEST_F(ServerOutageTest, AnIdleWorkstationWorksOnWhenTheServerIsBackMainAndDocumentsDatabases)
{
    const Practice p = practice("idle.fdb", 1);
    const QString documents = server().createDatabase("idledocs.fdb", QStringLiteral("documents"));
    TDataModule1 dm;
    TDataModule2 docs;
    int programEnds = 0;
    dm.closeMainWindow = [&] { ++programEnds; };
    dm.connectDatabase(p.path);
    docs.connectDatabase(documents);
    ASSERT_TRUE(dm.CommonQuery("SELECT COUNT(*) FROM PATIENT"));
    docs.CommonDocQuery("SELECT COUNT(*) FROM ANKETA");

    restartServer();

    // The next use attaches again and goes on: nothing to tell, nothing ended.
    ASSERT_TRUE(dm.CommonQuery("SELECT COUNT(*) FROM PATIENT"));
    EXPECT_EQ(dm.CommQu.field(0).toInt(), 1);
    EXPECT_NO_THROW(docs.CommonDocQuery("SELECT COUNT(*) FROM ANKETA"));
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join(" / ").toStdString();
    EXPECT_EQ(programEnds, 0);
    EXPECT_FALSE(dm.fatalPathRan());
    // Written and read again on the new attachment.
    ASSERT_TRUE(dm.CommonQuery("UPDATE PATIENT SET NAME = ? WHERE PATIENT_ID = ?", {QStringLiteral("Елена"), p.firstPatient}));
    EXPECT_EQ(peek(p.path, "SELECT NAME FROM PATIENT WHERE PATIENT_ID = ?", {p.firstPatient}).toString(), "Елена");

    // For whoever looks after the computer: the loss with the engine's words, and the way back.
    const QString log = lanError();
    EXPECT_TRUE(log.contains("No connection to DB : ")) << log.toStdString();
    EXPECT_TRUE(log.contains(p.path)) << log.toStdString();
    EXPECT_TRUE(log.contains("connection", Qt::CaseInsensitive)) << log.toStdString();
    EXPECT_TRUE(log.contains("възстановена")) << log.toStdString();
}

TEST_F(ServerOutageTest, WhileTheServerIsAwayOneMessageNamesItTheProgramGoesOnAndNothingWaitsLong)
{
    const Practice p = practice("away.fdb", 1);
    TDataModule1 dm;
    int programEnds = 0;
    dm.closeMainWindow = [&] { ++programEnds; };
    dm.connectDatabase(p.path);
    ASSERT_TRUE(dm.CommonQuery("SELECT COUNT(*) FROM PATIENT"));
    server().kill();
    test::ConnectionEvents connections;

    // One action that meets the server away in two statements of the shared routine and then in a read of its
    // own, as a window's handler does; the doctor reads the message longer than any quiet time.
    constexpr int kReadingMs = db::kReattachQuietMs + 600;
    messages.onRecord = [](const ui::MessageRecord&) { QThread::msleep(kReadingMs); };
    bool first = true, second = true;
    deliverGuarded([&] {
        first = dm.CommonQuery("SELECT COUNT(*) FROM USERS");
        second = dm.CommonQuery("SELECT COUNT(*) FROM DOCTORS");
        db::scalar(dm.SanvoroDB, "SELECT COUNT(*) FROM PATIENT");
        return true;
    });
    messages.onRecord = nullptr;
    // One attempt to attach again, no second one after the reading (each failed attempt is logged once).
    EXPECT_EQ(lanError().count(QStringLiteral("не може да бъде отворена отново")), 1) << lanError().toStdString();
    EXPECT_EQ(connections.count(test::ConnectionEvents::Kind::ReattachFailed), 1);
    // The attempt ended within its own bound, on the data layer's clock: nothing waits long.
    EXPECT_LE(connections.longest(test::ConnectionEvents::Kind::ReattachFailed), db::kReattachTryMs + test::kSpanMarginMs);
    EXPECT_FALSE(first);
    EXPECT_FALSE(second);
    ASSERT_EQ(messages.records.size(), 1u) << messages.texts().join(" / ").toStdString();
    const QString shown = messages.records[0].text;
    EXPECT_TRUE(shown.contains(QStringLiteral("127.0.0.1/%1").arg(server().port()))) << shown.toStdString();
    EXPECT_TRUE(shown.contains("запазено")) << shown.toStdString();
    expectOwnWords(messages.texts());
    // The program goes on: no fatal path, no end.
    EXPECT_EQ(programEnds, 0);
    EXPECT_FALSE(dm.fatalPathRan());
    EXPECT_TRUE(lanError().contains("Грешка в SQL : SELECT COUNT(*) FROM USERS"));

    // Later, the server back: the same module works on.
    QString why;
    ASSERT_TRUE(server().start(&why)) << why.toStdString();
    QThread::msleep(db::kReattachQuietMs);
    ASSERT_TRUE(dm.CommonQuery("SELECT COUNT(*) FROM PATIENT"));
    EXPECT_EQ(dm.CommQu.field(0).toInt(), 1);
}

TEST_F(ServerOutageTest, AUnitOfWorkCutByTheLossKeepsNothingHalfAndIsNeverReportedAsStored)
{
    const Practice p = practice("cut.fdb", 1);
    db::Database d;
    d.connect(p.path, db::ConnectOptions::fromSettings());
    const QString count = QStringLiteral("SELECT COUNT(*) FROM USERS WHERE USER_NAME = 'nurse'");

    // Cut before its commit: the commit says so in the program's words, and nothing of it is stored.
    {
        db::Transaction unit(d);
        db::scalar(unit, "INSERT INTO USERS (USER_ID, USER_NAME) VALUES (0, 'nurse')");
        restartServer();
        try {
            unit.commit();
            ADD_FAILURE() << "a commit on a lost connection reported success";
        } catch (const db::DbError& e) {
            EXPECT_TRUE(e.isConnectionLost());
            EXPECT_TRUE(e.message().contains("127.0.0.1")) << e.message().toStdString();
            expectOwnWords({e.message()});
        }
    }
    EXPECT_EQ(db::scalar(d, count).toInt(), 0);

    // Another statement finds the loss first: the unit that held changes says so at its next use instead of going
    // on (or committing) as if they were kept; after that it starts afresh.
    db::Transaction unit(d);
    db::scalar(unit, "INSERT INTO USERS (USER_ID, USER_NAME) VALUES (0, 'nurse')");
    restartServer();
    EXPECT_EQ(db::scalar(d, count).toInt(), 0) << "a read attaches again at once";
    EXPECT_THROW(db::scalar(unit, "INSERT INTO USERS (USER_ID, USER_NAME) VALUES (0, 'nurse2')"), db::DbError);
    EXPECT_NO_THROW(unit.commit());
    EXPECT_EQ(db::scalar(d, "SELECT COUNT(*) FROM USERS WHERE USER_NAME STARTING WITH 'nurse'").toInt(), 0);
    db::scalar(unit, "INSERT INTO USERS (USER_ID, USER_NAME) VALUES (0, 'nurse')");
    unit.commit();
    EXPECT_EQ(db::scalar(d, count).toInt(), 1);
}

TEST_F(ServerOutageTest, ASaveWhoseCommitLandedWhileItsAnswerWasLostIsFoundStoredAndNeverStoredTwice)
{
    struct Case {
        const char* name;
        bool serverStaysAway;  // the server goes with the answer and is back only for the next save
    };
    for (const Case& c : {Case{"answer lost, server still there", false}, Case{"server gone with the answer", true}}) {
        SCOPED_TRACE(c.name);
        const Practice p = practice(QStringLiteral("lost%1.fdb").arg(c.serverStaysAway), 1);
        db::Database d;
        d.connect(p.path, db::ConnectOptions::fromSettings());
        CommonVar.DoctorId = p.doctor;
        SheetContext ctx;
        ctx.doctorId = p.doctor;
        ctx.timeField = QTime(9, 30);
        SheetRecord sheet = typedSheet(p.firstPatient, p.mkb, QStringLiteral("Кашлица от три дни"));
        // The commit has reached the server; the answer does not reach the workstation.
        SheetSaver::afterCommit = [&] {
            SheetSaver::afterCommit = nullptr;
            if (c.serverStaysAway) server().kill();
            throw db::DbError(db::DbError::Origin::Server, QStringLiteral("Error reading data from the connection."),
                              -902, isc_net_read_err);
        };
        messages.records.clear();
        SaveOutcome out = SheetSaver(d).save(sheet, ctx);

        if (c.serverStaysAway) {
            EXPECT_EQ(out.result, SaveOutcome::Result::Failed);
            ASSERT_TRUE(out.unconfirmed.has_value());
            EXPECT_EQ(sheet.value("ANAMNEZA").toString(), "Кашлица от три дни") << "the typed text stays";
            ASSERT_EQ(messages.records.size(), 1u) << messages.texts().join(" / ").toStdString();
            EXPECT_TRUE(messages.records[0].text.contains("няма да го запише втори път")) << messages.records[0].text.toStdString();
            expectOwnWords(messages.texts());

            // The server is back; the doctor presses "Запис" again.
            QString why;
            ASSERT_TRUE(server().start(&why)) << why.toStdString();
            QThread::msleep(db::kReattachQuietMs);
            ctx.unconfirmed = out.unconfirmed;
            messages.records.clear();
            out = SheetSaver(d).save(sheet, ctx);
        }
        ASSERT_TRUE(out.saved()) << out.error.toStdString();
        EXPECT_EQ(out.storedEarlier, c.serverStaysAway);
        EXPECT_EQ(peek(p.path, "SELECT COUNT(*) FROM AMBULATLIST").toInt(), 1) << "stored once";
        EXPECT_EQ(sheet.value("AMBULLIST_ID").toInt(), out.sheetId);
        EXPECT_EQ(peek(p.path, "SELECT AMBULLIST_ID FROM AMBULATLIST").toInt(), out.sheetId);
        EXPECT_EQ(peek(p.path, "SELECT AMBLIST_NUM FROM COUNTERS").toInt(), sheet.value("AMBULATLIST_NUM").toInt());
        ASSERT_FALSE(messages.records.empty());
        EXPECT_TRUE(messages.records[0].text.startsWith("Амбулаторният лист е записан")) << messages.records[0].text.toStdString();
    }
}

TEST_F(ServerOutageTest, AnExaminationWindowSavesOnceAfterTheServerWentAwayAndCameBack)
{
    const Practice p = practiceWithKnownPatient("window.fdb");
    TDataModule1 dm;
    readyWorkstation(dm, p);

    // "Нов преглед" while the server is away: one message in the program's words, whatever the window's reads
    // meet on the way.
    server().kill();
    deliverGuarded([&] {
        delete TMDIChild::CreateExamWindow(nullptr, &dm);
        return true;
    });
    EXPECT_EQ(messages.records.size(), 1u) << messages.texts().join(" / ").toStdString();
    expectOwnWords(messages.texts());
    QString why;
    ASSERT_TRUE(server().start(&why)) << why.toStdString();
    QThread::msleep(db::kReattachQuietMs);

    // A new sheet typed into the window, the server restarted under it, then "Запис".
    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
    typeSheet(w, kKnownEgn);
    messages.records.clear();
    restartServer();
    test::child<QPushButton>(w, "BitBtn1")->click();
    expectOwnWords(messages.texts());
    ASSERT_EQ(peek(p.path, "SELECT COUNT(*) FROM AMBULATLIST").toInt(), 1);
    EXPECT_EQ(peek(p.path, "SELECT ANAMNEZA FROM AMBULATLIST").toString(), "Кашлица от три дни");
    const int id = w->sheetId();
    EXPECT_GT(id, 0);

    // A change while the server is away: not stored, told once in the program's words, kept in the window.
    server().kill();
    test::child<QPlainTextEdit>(w, "DBMemo4")->setPlainText(QStringLiteral("Парацетамол 500 мг"));
    messages.records.clear();
    deliverGuarded([&] {
        test::child<QPushButton>(w, "BitBtn1")->click();
        return true;
    });
    EXPECT_EQ(messages.records.size(), 1u) << messages.texts().join(" / ").toStdString();
    expectOwnWords(messages.texts());
    EXPECT_EQ(test::child<QPlainTextEdit>(w, "DBMemo4")->toPlainText(), "Парацетамол 500 мг");
    EXPECT_EQ(test::child<QPlainTextEdit>(w, "DBMemo1")->toPlainText(), "Кашлица от три дни");

    // The server back, "Запис" again: the same sheet, once.
    ASSERT_TRUE(server().start(&why)) << why.toStdString();
    QThread::msleep(db::kReattachQuietMs);
    messages.records.clear();
    test::child<QPushButton>(w, "BitBtn1")->click();
    expectOwnWords(messages.texts());
    EXPECT_EQ(peek(p.path, "SELECT COUNT(*) FROM AMBULATLIST").toInt(), 1);
    EXPECT_EQ(peek(p.path, "SELECT TERAPY FROM AMBULATLIST WHERE AMBULLIST_ID = ?", {id}).toString(), "Парацетамол 500 мг");
    delete w;
}

TEST_F(ServerOutageTest, AnUnconfirmedSaveStaysWithItsPatientWhenTheDoctorTypesAnotherNumber)
{
    const Practice p = practice("another.fdb", 0);
    const QString otherEgn = QStringLiteral("7503104567");
    int first = 0, second = 0;
    {
        db::Database d;
        d.connect(p.path, server().account());
        const QString insert = QStringLiteral(
            "INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, SECOND_NAME, FAMILI_NAME, PAT_ACTIV, ZOSL, DISPANS) "
            "VALUES (0, ?, ?, 'ПЕТРОВ', 'ИВАНОВ', 1, 1, 0) RETURNING PATIENT_ID");
        first = test::execute(d, insert, {kKnownEgn, QStringLiteral("ИВАН")}).toInt();
        second = test::execute(d, insert, {otherEgn, QStringLiteral("ГЕОРГИ")}).toInt();
    }
    TDataModule1 dm;
    readyWorkstation(dm, p);

    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
    typeSheet(w, kKnownEgn);
    // The commit reaches the server; its answer and the server go.
    SheetSaver::afterCommit = [&] {
        SheetSaver::afterCommit = nullptr;
        server().kill();
        throw db::DbError(db::DbError::Origin::Server, QStringLiteral("Error reading data from the connection."), -902,
                          isc_net_read_err);
    };
    messages.records.clear();
    deliverGuarded([&] {
        test::child<QPushButton>(w, "BitBtn1")->click();
        return true;
    });
    ASSERT_FALSE(messages.records.empty());
    EXPECT_TRUE(messages.records[0].text.contains("няма да го запише втори път")) << messages.records[0].text.toStdString();
    QString why;
    ASSERT_TRUE(server().start(&why)) << why.toStdString();
    QThread::msleep(db::kReattachQuietMs);

    // The doctor types another patient's number in the same window: the earlier save is checked and let go.
    messages.records.clear();
    test::child<QLineEdit>(w, "Edit1")->clear();
    EXPECT_TRUE(messages.records.empty()) << "a number only cleared is no other patient yet";
    test::typeInto(test::child<QLineEdit>(w, "Edit1"), otherEgn);
    ASSERT_EQ(messages.records.size(), 1u) << messages.texts().join(" / ").toStdString();
    EXPECT_TRUE(messages.records[0].text.contains(" е записан")) << messages.records[0].text.toStdString();
    messages.records.clear();
    test::child<QPushButton>(w, "BitBtn1")->click();
    expectOwnWords(messages.texts());

    // The first patient's sheet is as it was stored; the second patient has a sheet of his own.
    ASSERT_EQ(peek(p.path, "SELECT COUNT(*) FROM AMBULATLIST").toInt(), 2);
    EXPECT_EQ(peek(p.path, "SELECT COUNT(*) FROM AMBULATLIST WHERE PATIENT_ID = ?", {first}).toInt(), 1);
    EXPECT_EQ(peek(p.path, "SELECT ANAMNEZA FROM AMBULATLIST WHERE PATIENT_ID = ?", {first}).toString(),
              "Кашлица от три дни");
    EXPECT_EQ(peek(p.path, "SELECT COUNT(*) FROM AMBULATLIST WHERE PATIENT_ID = ?", {second}).toInt(), 1);
    EXPECT_EQ(w->sheetId(), peek(p.path, "SELECT AMBULLIST_ID FROM AMBULATLIST WHERE PATIENT_ID = ?", {second}).toInt());
    delete w;
}

// The window is closed while its save is unconfirmed (the commit landed, its answer went with the server): the
// doctor is first told what the check found, and asked about unsaved changes only when there are any.
TEST_F(ServerOutageTest, AWindowClosedWhileItsSaveIsUnconfirmedTellsWhatTheCheckFoundBeforeItAsks)
{
    for (const bool typedSince : {false, true}) {
        SCOPED_TRACE(typedSince ? "typed after the save" : "nothing typed after the save");
        const Practice p = practice(typedSince ? "closetyped.fdb" : "closeplain.fdb", 0);
        {
            db::Database d;
            d.connect(p.path, server().account());
            test::execute(d, "INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, SECOND_NAME, FAMILI_NAME, PAT_ACTIV, ZOSL, "
                             "DISPANS) VALUES (0, ?, 'ИВАН', 'ПЕТРОВ', 'ИВАНОВ', 1, 1, 0)",
                          {kKnownEgn});
        }
        TDataModule1 dm;
        readyWorkstation(dm, p);
        TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        typeSheet(w, kKnownEgn);
        SheetSaver::afterCommit = [&] {
            SheetSaver::afterCommit = nullptr;
            server().kill();
            throw db::DbError(db::DbError::Origin::Server, QStringLiteral("Error reading data from the connection."),
                              -902, isc_net_read_err);
        };
        deliverGuarded([&] {
            test::child<QPushButton>(w, "BitBtn1")->click();
            return true;
        });
        QString why;
        ASSERT_TRUE(server().start(&why)) << why.toStdString();
        QThread::msleep(db::kReattachQuietMs);
        if (typedSince) test::child<QPlainTextEdit>(w, "DBMemo1")->setPlainText(QStringLiteral("Кашлица и хрема"));

        messages.records.clear();
        bool closed = false;
        deliverGuarded([&] {
            closed = w->close();
            return true;
        });
        ASSERT_FALSE(messages.records.empty());
        EXPECT_EQ(messages.records[0].kind, ui::MessageRecord::Kind::Message);
        EXPECT_TRUE(messages.records[0].text.contains(" е записан")) << messages.records[0].text.toStdString();
        if (typedSince) {
            // What was typed after the save is not stored: asked about it; OK goes back to the sheet.
            ASSERT_EQ(messages.records.size(), 2u) << messages.texts().join(" / ").toStdString();
            EXPECT_EQ(messages.records[1].kind, ui::MessageRecord::Kind::Question);
            EXPECT_TRUE(messages.records[1].text.contains("не са записани")) << messages.records[1].text.toStdString();
            EXPECT_FALSE(closed);
        } else {
            EXPECT_EQ(messages.records.size(), 1u) << messages.texts().join(" / ").toStdString();
            EXPECT_TRUE(closed);
        }
        EXPECT_EQ(peek(p.path, "SELECT COUNT(*) FROM AMBULATLIST").toInt(), 1);
        delete w;
    }
}

// An examination window whose specialist referral and then whose sheet each lost the answer to its commit, the server
// going with it: the doctor is told that it is not known yet; with the server back, "Запис" in the referral and then
// in the window finds each stored, says so, and stores nothing twice; the sheet names its referral.
TEST_F(ServerOutageTest, AReferralAndASheetWhoseCommitAnswersWereLostAreEachFoundStoredByTheNextSave)
{
    const Practice p = practiceWithKnownPatient("lostwindow.fdb");
    TDataModule1 dm;
    readyWorkstation(dm, p);
    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    typeSheet(w, kKnownEgn);
    const auto press = [](QPushButton* b) {
        deliverGuarded([&] {
            b->click();
            return true;
        });
    };

    // The specialist referral of slot 1: a type and the lead diagnosis.
    const referrals::SlotInfo slot = *referrals::slotInfo(referralhooks::Group::Specialist, 1);
    QPointer<TSimpNap> referral = qobject_cast<TSimpNap*>(openReferralEditor(*w, referralhooks::Group::Specialist, 1));
    ASSERT_TRUE(referral);
    referral->typeItem(1)->click();
    referral->DBLookupComboBox2->setCurrentIndex(1);
    emit referral->DBLookupComboBox2->activated(1);
    referrals::ReferralRow::afterCommit = [&] {
        referrals::ReferralRow::afterCommit = nullptr;
        loseTheAnswer(w->referralDatabase());
    };
    messages.records.clear();
    press(referral->BitBtn1);
    ASSERT_EQ(messages.records.size(), 1u) << messages.texts().join(" / ").toStdString();
    EXPECT_TRUE(messages.records[0].text.contains("няма да го запише втори път")) << messages.records[0].text.toStdString();
    expectOwnWords(messages.texts());
    ASSERT_TRUE(referral && referral->isVisible()) << "the referral stays open with what was typed";
    ASSERT_NO_FATAL_FAILURE(startAgain());
    messages.records.clear();
    press(referral->BitBtn1);
    ASSERT_EQ(messages.records.size(), 1u) << messages.texts().join(" / ").toStdString();
    EXPECT_TRUE(messages.records[0].text.startsWith("Направлението е записано")) << messages.records[0].text.toStdString();
    EXPECT_TRUE(!referral || !referral->isVisible());
    ASSERT_EQ(peek(p.path, "SELECT COUNT(*) FROM NAP_TO_SIMP").toInt(), 1) << "stored once";
    const int referralId = peek(p.path, "SELECT SIMP_NAP_ID FROM NAP_TO_SIMP").toInt();
    EXPECT_EQ(w->fieldValue(slot.link).toInt(), referralId) << "the record names the stored referral";

    // The sheet's commit loses its answer; the server back, "Запис" again in the same window.
    SheetSaver::afterCommit = [&] {
        SheetSaver::afterCommit = nullptr;
        loseTheAnswer(dm.SanvoroDB);
    };
    messages.records.clear();
    press(test::child<QPushButton>(w, "BitBtn1"));
    ASSERT_FALSE(messages.records.empty());
    EXPECT_TRUE(messages.records[0].text.contains("няма да го запише втори път")) << messages.records[0].text.toStdString();
    expectOwnWords(messages.texts());
    EXPECT_EQ(test::child<QPlainTextEdit>(w, "DBMemo1")->toPlainText(), "Кашлица от три дни");
    ASSERT_NO_FATAL_FAILURE(startAgain());
    messages.records.clear();
    press(test::child<QPushButton>(w, "BitBtn1"));
    ASSERT_FALSE(messages.records.empty());
    EXPECT_TRUE(messages.records[0].text.startsWith("Амбулаторният лист е записан")) << messages.records[0].text.toStdString();
    ASSERT_EQ(peek(p.path, "SELECT COUNT(*) FROM AMBULATLIST").toInt(), 1) << "stored once";
    const int sheetId = peek(p.path, "SELECT AMBULLIST_ID FROM AMBULATLIST").toInt();
    EXPECT_EQ(w->sheetId(), sheetId);
    EXPECT_EQ(peek(p.path, QStringLiteral("SELECT %1 FROM AMBULATLIST").arg(slot.link)).toInt(), referralId);
    EXPECT_EQ(peek(p.path, "SELECT COUNT(*) FROM NAP_TO_SIMP").toInt(), 1);
    delete w;
}

// A prescription whose commit reached the server while its answer was lost, the server going with it: the doctor is
// told that it is not known yet; with the server back, the next "Запис" finds it stored, says so, and stores no second
// prescription and takes no second number. What was changed on the blank after that save waits, as a change of the
// stored prescription, for the "Запис" after. A blank of that key holding other lines (another workstation's, once the
// key was handed out again) is not taken for it.
TEST_F(ServerOutageTest, APrescriptionWhoseCommitAnswerWasLostIsFoundStoredByTheNextSave)
{
    const struct {
        const char* what;
        bool changedSince = false;       // the packages of line 1 changed after the loss
        bool keyTakenByAnother = false;  // the stored blank went and another workstation's has its key
        bool writtenOver = false;        // another workstation changed the stored blank since
    } cases[] = {
        {"nothing changed since"},
        {"the blank changed since", true},
        {"the key handed out again to another workstation's prescription", false, true},
        {"another workstation changed the stored blank since", false, false, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Practice p = practice(QStringLiteral("lostrecipe%1.fdb").arg(++n), 1);
        db::Database d;
        d.connect(p.path, db::ConnectOptions::fromSettings());
        const auto count = [&](const char* table) {
            return peek(p.path, QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toInt();
        };
        PrescriptionDraft draft;
        draft.copy = PrescriptionCopy::fresh(false);
        draft.copy.lines[0] = {{"RPMED_ID", 0}, {"MED_ID", 101}, {"MKB_ID", p.mkb}, {"PACK_NUM", 1},
                               {"SIGNATURE", QStringLiteral("1x1")}, {"DAYS", 30}, {"GENZAM", 0}};
        draft.shown[0] = {"AB101", "J06.9", "1", "1x1", "30"};
        draft.fillDate = QDate::currentDate();
        draft.patientId = p.firstPatient;

        PrescriptionSaver::afterCommit = [&] {
            PrescriptionSaver::afterCommit = nullptr;
            loseTheAnswer(d);
        };
        messages.records.clear();
        PrescriptionSaveOutcome out = PrescriptionSaver(d).store(draft);
        EXPECT_EQ(out.result, PrescriptionSaveOutcome::Result::Failed);
        ASSERT_TRUE(out.unconfirmed.has_value());
        ASSERT_EQ(messages.records.size(), 1u) << messages.texts().join(" / ").toStdString();
        EXPECT_TRUE(messages.records[0].text.contains("няма да я запише втори път")) << messages.records[0].text.toStdString();
        expectOwnWords(messages.texts());
        ASSERT_NO_FATAL_FAILURE(startAgain());
        ASSERT_EQ(count("RPFORM"), 1);
        const int key = peek(p.path, "SELECT RPFORM_ID FROM RPFORM").toInt();
        if (c.keyTakenByAnother) {
            // The blank gone, and another workstation's of other lines stored under its key.
            db::Database other;
            other.connect(p.path, server().account());
            test::execute(other, "UPDATE RPMED SET MED_ID = 105, DAYS = 10");
            const QVariant line = peek(p.path, "SELECT RPMED_ID FROM RPMED");
            test::execute(other, "DELETE FROM RPFORM");
            test::execute(other, "INSERT INTO RPFORM (RPFORM_ID, MED1_ID, FILL_DATE, SAVE_MARK) VALUES (?, ?, ?, ?)",
                          {key, line, QDate::currentDate(), db::newSaveMark()});
        }
        if (c.writtenOver) {
            db::Database other;
            other.connect(p.path, server().account());
            test::execute(other, "UPDATE RPFORM SET MONTH_RECEPT = 1");
        }
        if (c.changedSince) draft.copy.lines[0]["PACK_NUM"] = 2;

        messages.records.clear();
        out = PrescriptionSaver(d).store(draft, out.unconfirmed);
        ASSERT_TRUE(out.saved()) << out.error.toStdString();
        EXPECT_FALSE(out.unconfirmed.has_value());
        EXPECT_TRUE(out.newPrescription) << "the examination record learns of it";
        if (c.keyTakenByAnother) {
            // Not its own: stored as a new one, with a number of its own.
            EXPECT_FALSE(out.storedEarlier);
            EXPECT_TRUE(messages.records.empty()) << messages.texts().join(" / ").toStdString();
            EXPECT_EQ(count("RPFORM"), 2);
            EXPECT_NE(out.rpformId, key);
            EXPECT_EQ(out.number.toInt(), 2);
            continue;
        }
        ASSERT_FALSE(messages.records.empty());
        EXPECT_TRUE(messages.records[0].text.startsWith("Рецептата е записана")) << messages.records[0].text.toStdString();
        EXPECT_EQ(messages.records[0].text.contains("След това е променена от друга работна станция"), c.writtenOver)
            << messages.records[0].text.toStdString();
        EXPECT_TRUE(out.storedEarlier);
        EXPECT_EQ(out.rpformId, key);
        EXPECT_EQ(out.number.toInt(), 1);
        EXPECT_TRUE(out.numberTaken);
        EXPECT_EQ(count("RPFORM"), 1) << "stored once";
        EXPECT_EQ(count("RPMED"), 1);
        EXPECT_EQ(peek(p.path, "SELECT RECEPT_COUNT FROM COUNTERS").toInt(), 1) << "no second number";
        EXPECT_EQ(out.laterChanges.has_value(), c.changedSince);
        if (!c.changedSince) continue;
        // The "Запис" after: the change goes over the stored prescription.
        EXPECT_EQ(messages.records.size(), 2u) << messages.texts().join(" / ").toStdString();
        PrescriptionDraft later = draft;
        later.copy = *out.laterChanges;
        later.asRead = out.stored;
        later.slotNumber = out.number;
        out = PrescriptionSaver(d).store(later);
        ASSERT_TRUE(out.saved()) << out.error.toStdString();
        EXPECT_EQ(out.rpformId, key);
        EXPECT_EQ(count("RPFORM"), 1);
        EXPECT_EQ(count("RPMED"), 1);
        EXPECT_EQ(peek(p.path, "SELECT PACK_NUM FROM RPMED").toInt(), 2);
    }
}

// The patient list met the server away in one read. Once the server is back, a search or Ctrl+Home/Ctrl+End that
// reads the list's rows again also lets the grid read its further pages as it is scrolled, instead of leaving it
// on the rows it has.
// A patient's card (a stored one open for editing, or a new one) with a name typed, and the server away at
// "Запис" (stopped, or restarted under the open card; before the save's first statement or at its commit): the
// loss is told once in the program's words, the card stays open with what was typed and nothing is stored; with
// the server back "Запис" stores the card once. A restart that is over before "Запис" is met by attaching again: the save goes through.
TEST_F(ServerOutageTest, APatientCardSavedWhileTheServerIsAwayKeepsWhatWasTypedAndStoresItOnceItIsBack)
{
    const struct {
        const char* what;
        bool restarted;   // the server restarted (else killed and still away)
        bool atCommit;    // at the save's commit (else before "Запис")
        bool storedAtOnce;
        bool newPatient = false;  // "Нов пациент" (else a stored patient's card)
    } cases[] = {
        {"killed before \"Запис\"", false, false, false},
        {"restarted before \"Запис\"", true, false, true},
        {"killed at the commit", false, true, false},
        {"restarted at the commit", true, true, false},
        {"a new patient, killed at the commit", false, true, false, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Practice p = practice(QStringLiteral("card%1.fdb").arg(++n), 0);
        int id = 0;
        if (!c.newPatient) {
            db::Database d;
            d.connect(p.path, server().account());
            id = test::execute(d,
                               "INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, SECOND_NAME, FAMILI_NAME, SEX, PAT_ACTIV, "
                               "ZOSL, DISPANS) VALUES (0, '8001010008', 'ИВАН', 'ПЕТРОВ', 'ИВАНОВ', 'М', 1, 1, 0) "
                               "RETURNING PATIENT_ID")
                     .toInt();
        }
        const auto storedName = [&] { return peek(p.path, "SELECT LIST(NAME) FROM PATIENT").toString(); };
        const auto save = [&](TPatientForm& form) {
            deliverGuarded([&] {
                test::child<QPushButton>(&form, "SaveButton3")->click();
                return true;
            });
        };
        TDataModule1 dm;
        readyWorkstation(dm, p);
        TPatientForm form(&dm);
        if (c.newPatient) {
            form.openNewPatient();
            test::typeInto(test::child<QLineEdit>(&form, "DBEdit1"), QStringLiteral("8001010008"));
            test::typeInto(test::child<QLineEdit>(&form, "FamilyNameEdit"), QStringLiteral("ИВАНОВ"));
        } else {
            ASSERT_TRUE(form.openPatient(id));
        }
        QLineEdit* name = test::child<QLineEdit>(&form, "NameEdit");
        name->clear();
        test::typeInto(name, QStringLiteral("ГЕОРГИ"));
        ASSERT_EQ(name->text(), QStringLiteral("ГЕОРГИ"));

        const auto away = [&] {
            if (c.restarted) restartServer();
            else server().kill();
        };
        if (c.atCommit) {
            PatientCard::beforeCommit = [&] {
                PatientCard::beforeCommit = nullptr;
                away();
            };
        } else {
            away();
        }
        messages.records.clear();
        save(form);
        PatientCard::beforeCommit = nullptr;
        if (!c.restarted) {
            QString why;
            ASSERT_TRUE(server().start(&why)) << why.toStdString();
        }
        if (c.storedAtOnce) {
            EXPECT_TRUE(messages.records.empty()) << messages.texts().join(" / ").toStdString();
            EXPECT_FALSE(form.isVisible());
            EXPECT_EQ(storedName(), QStringLiteral("ГЕОРГИ"));
            continue;
        }
        ASSERT_EQ(messages.records.size(), 1u) << messages.texts().join(" / ").toStdString();
        EXPECT_EQ(messages.records[0].text, db::connectionLostText(p.path)) << messages.records[0].text.toStdString();
        expectOwnWords(messages.texts());
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(name->text(), QStringLiteral("ГЕОРГИ"));
        EXPECT_EQ(dm.Patient.state(), c.newPatient ? db::Table::State::Insert : db::Table::State::Edit);
        EXPECT_EQ(dm.Patient.bufferValue("NAME").toString(), QStringLiteral("ГЕОРГИ"));
        EXPECT_EQ(storedName(), c.newPatient ? QString() : QStringLiteral("ИВАН"));

        // The server back: "Запис" again stores the card once and closes it.
        QThread::msleep(db::kReattachQuietMs);
        messages.records.clear();
        save(form);
        EXPECT_TRUE(messages.records.empty()) << messages.texts().join(" / ").toStdString();
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(storedName(), QStringLiteral("ГЕОРГИ"));
        EXPECT_EQ(peek(p.path, "SELECT COUNT(*) FROM PATIENT").toInt(), 1);
    }
}

// A new patient's "Запис" whose commit reached the server while its answer was lost, the server going with it. Once
// the server is back, "Запис" finds the card's own row and says that it is stored: nothing emptied, one row, and what
// was typed after the loss goes onto it. Not taken for the card's own: a row of that key holding another number (the
// key handed out again to another workstation's patient), nor another workstation's patient of the same number when
// the commit never landed.
TEST_F(ServerOutageTest, ANewPatientWhoseCommitAnswerWasLostIsFoundStoredByTheNextSave)
{
    const QString egn = QStringLiteral("8001010008");
    const QString ident = QStringLiteral("DE123456789012345678");
    const struct {
        const char* what;
        bool landed = true;           // the commit reached the server (else the server went before it)
        bool foreigner = false;       // "чужденци": a substitute number, the identifier typed
        bool typedSince = false;      // the first name changed after the loss
        bool keyTakenByAnother = false;  // the stored row went and another workstation's patient has its key
        bool numberTakenByAnother = false;  // another workstation stored a patient of the same number meanwhile
    } cases[] = {
        {"a new patient"},
        {"a new foreigner", true, true},
        {"a new patient, the name changed after the loss", true, false, true},
        {"the key handed out again to another workstation's patient", true, false, false, true},
        {"the commit never landed, another workstation stored the number", false, false, false, false, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Practice p = practice(QStringLiteral("lostcard%1.fdb").arg(++n), 0);
        const auto count = [&] { return peek(p.path, "SELECT COUNT(*) FROM PATIENT").toInt(); };
        TDataModule1 dm;
        readyWorkstation(dm, p);
        TPatientForm form(&dm);
        const auto save = [&] {
            deliverGuarded([&] {
                test::child<QPushButton>(&form, "SaveButton3")->click();
                return true;
            });
        };
        QLineEdit* name = test::child<QLineEdit>(&form, "NameEdit");
        QLineEdit* number = test::child<QLineEdit>(&form, "DBEdit1");
        const QString ownNumber = c.foreigner ? QStringLiteral("0000000003") : egn;
        if (c.foreigner) {
            form.openForeigner(ownNumber);
            test::typeInto(test::child<QLineEdit>(&form, "IdentNumEdit"), ident);
            test::child<QComboBox>(&form, "CountryCombo")->setEditText("DE");
            test::child<QToolButton>(&form, "SexMaleButton")->click();  // nothing else gives a foreigner's sex
        } else {
            form.openNewPatient();
            test::typeInto(number, egn);
            test::typeInto(test::child<QLineEdit>(&form, "FamilyNameEdit"), QStringLiteral("ИВАНОВ"));
        }
        test::typeInto(name, QStringLiteral("ГЕОРГИ"));

        if (c.landed) {
            PatientCard::afterCommit = [&] {
                PatientCard::afterCommit = nullptr;
                loseTheAnswer(dm.SanvoroDB);
            };
        } else {
            PatientCard::beforeCommit = [&] {
                PatientCard::beforeCommit = nullptr;
                server().kill();
            };
        }
        messages.records.clear();
        save();
        ASSERT_EQ(messages.records.size(), 1u) << messages.texts().join(" / ").toStdString();
        EXPECT_EQ(messages.records[0].text, db::connectionLostText(p.path)) << messages.records[0].text.toStdString();
        ASSERT_TRUE(form.isVisible());
        ASSERT_NO_FATAL_FAILURE(startAgain());
        ASSERT_EQ(count(), c.landed ? 1 : 0);
        const int key = peek(p.path, "SELECT MAX(PATIENT_ID) FROM PATIENT").toInt();
        if (c.keyTakenByAnother) {
            db::Database d;
            d.connect(p.path, server().account());
            test::execute(d, "DELETE FROM PATIENT WHERE PATIENT_ID = ?", {key});
            test::execute(d, "INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, FAMILI_NAME, PAT_ACTIV, ZOSL) "
                             "VALUES (?, '7501020023', 'ПЕТЪР', 'ПЕТРОВ', 1, 1)",
                          {key});
        }
        if (c.numberTakenByAnother) {
            db::Database d;
            d.connect(p.path, server().account());
            test::execute(d, "INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, FAMILI_NAME, PAT_ACTIV, ZOSL) "
                             "VALUES (9999, ?, 'ИВАН', 'ПЕТРОВ', 1, 1)",
                          {egn});
        }
        if (c.typedSince) {
            name->clear();
            test::typeInto(name, QStringLiteral("ГЕОРГИЙ"));
        }

        // The server back: "Запис" again.
        messages.records.clear();
        save();
        const QVariant storedName = peek(p.path, "SELECT NAME FROM PATIENT WHERE EGN = ?", {ownNumber});
        if (c.numberTakenByAnother) {
            // Someone else's patient: told as a repeated number, as any other.
            ASSERT_EQ(messages.records.size(), 1u) << messages.texts().join(" / ").toStdString();
            EXPECT_EQ(messages.records[0].text, QStringLiteral("Вече съществува пациент с това ЕГН!"));
            EXPECT_TRUE(form.isVisible());
            EXPECT_EQ(count(), 1);
            EXPECT_EQ(storedName.toString(), QStringLiteral("ИВАН"));
            form.close();
            continue;
        }
        EXPECT_FALSE(form.isVisible()) << messages.texts().join(" / ").toStdString();
        EXPECT_EQ(number->text(), ownNumber) << "the number stays";
        EXPECT_EQ(storedName.toString(), c.typedSince ? QStringLiteral("ГЕОРГИЙ") : QStringLiteral("ГЕОРГИ"));
        if (c.keyTakenByAnother) {
            // Not its own row: the card stores its patient, and the other one stays as it was.
            EXPECT_TRUE(messages.records.empty()) << messages.texts().join(" / ").toStdString();
            EXPECT_EQ(count(), 2);
            EXPECT_EQ(peek(p.path, "SELECT NAME FROM PATIENT WHERE PATIENT_ID = ?", {key}).toString(),
                      QStringLiteral("ПЕТЪР"));
            continue;
        }
        ASSERT_EQ(messages.records.size(), 1u) << messages.texts().join(" / ").toStdString();
        EXPECT_TRUE(messages.records[0].text.startsWith(QStringLiteral("Пациентът е записан")))
            << messages.records[0].text.toStdString();
        EXPECT_EQ(count(), 1) << "stored once";
        EXPECT_EQ(peek(p.path, "SELECT PATIENT_ID FROM PATIENT").toInt(), key);
        if (c.foreigner) {
            EXPECT_EQ(peek(p.path, "SELECT IDENT_NUM FROM PATIENT").toString(), ident);
        }
    }
}

TEST_F(ServerOutageTest, ThePatientListReadsItsPagesAgainAfterAReadThatMetTheServerAway)
{
    constexpr int kPatients = 400;
    const Practice p = practice("list.fdb", 0);
    {
        db::Database d;
        d.connect(p.path, server().account());
        test::executeImmediate(d, QStringLiteral(
            "EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN WHILE (i <= %1) DO BEGIN "
            "INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, FAMILI_NAME, PAT_ACTIV) VALUES (0, 7000000000 + 7 * :i, "
            "IIF(:i = 120, 'РЯДКО', 'ИМЕ'), 'ФАМИЛИЯ' || :i, 1); i = i + 1; END END").arg(kPatients));
    }
    // Patient i (1 ... kPatients) has the personal number 7000000000 + 7i, so the list's order is i's.
    const auto egnOf = [](int i) { return QString::number(7000000000LL + 7LL * i); };
    TDataModule1 dm;
    dm.closeMainWindow = [] {};
    dm.connectDatabase(p.path);
    TPatientSelect list(dm);
    list.resize(640, 480);
    list.show();
    const auto settle = [] {
        for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    };
    const auto rows = [&] { return list.Grid->model()->rowCount(); };
    const auto egnAt = [&](int row) { return list.Grid->model()->index(row, 3).data().toString(); };
    const auto unbroken = [&] {
        for (int r = 1; r < rows(); ++r)
            if (egnAt(r).toLongLong() != egnAt(r - 1).toLongLong() + 7) return false;
        return true;
    };
    const auto ctrl = [&](int key) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::ControlModifier);
        QApplication::sendEvent(list.Grid, &e);
    };
    settle();
    ASSERT_EQ(rows(), TPatientSelect::kPageRows);

    const struct {
        const char* what;
        std::function<void()> readAgain;
        QString current;  // the patient it makes current
        bool scrollDown;  // further pages are read below the rows (else above them)
    } cases[] = {
        {"\"Да\" on a personal number",
         [&] {
             list.EgnEdit->setText(egnOf(250));
             list.EgnButton->click();
         },
         egnOf(250), true},
        {"\"Да\" on a name",
         [&] {
             list.NameEdit->setText(QStringLiteral("рядко"));
             list.NameButton->click();
         },
         egnOf(120), true},
        {"Ctrl+End", [&] { ctrl(Qt::Key_End); }, egnOf(kPatients), false},
        {"Ctrl+Home", [&] { ctrl(Qt::Key_Home); }, egnOf(1), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // One read meets the server away: told, and the grid keeps its rows.
        const int before = rows();
        messages.records.clear();
        server().kill();
        deliverGuarded([&] {
            list.EgnEdit->setText(egnOf(5));
            list.EgnButton->click();
            return true;
        });
        ASSERT_EQ(messages.records.size(), 1u) << messages.texts().join(" / ").toStdString();
        EXPECT_TRUE(messages.records[0].text.contains(QStringLiteral("127.0.0.1/%1").arg(server().port())))
            << messages.records[0].text.toStdString();
        EXPECT_EQ(rows(), before);

        // The server back: the read goes through, and scrolling reads the next page.
        QString why;
        ASSERT_TRUE(server().start(&why)) << why.toStdString();
        QThread::msleep(db::kReattachQuietMs);
        messages.records.clear();
        deliverGuarded([&] {
            c.readAgain();
            return true;
        });
        settle();
        ASSERT_TRUE(list.Grid->currentIndex().isValid());
        EXPECT_EQ(egnAt(list.Grid->currentIndex().row()), c.current);
        const int read = rows();
        const QString first = egnAt(0), last = egnAt(read - 1);
        QScrollBar* bar = list.Grid->verticalScrollBar();
        bar->setValue(c.scrollDown ? bar->maximum() : bar->minimum());
        settle();
        EXPECT_GT(rows(), read);
        if (c.scrollDown) EXPECT_GT(egnAt(rows() - 1).toLongLong(), last.toLongLong());
        else EXPECT_LT(egnAt(0).toLongLong(), first.toLongLong());
        EXPECT_TRUE(unbroken());
        EXPECT_TRUE(messages.records.empty()) << messages.texts().join(" / ").toStdString();
    }
}

TEST_F(ServerOutageTest, ARefusedAccountIsToldAtOnceAsRefusedWithTheServersReasonInTheLog)
{
    const Practice p = practice("refused.fdb", 0);
    Settings::setValue(QString::fromLatin1(Settings::DbUser), QStringLiteral("SYSDBA"));
    Settings::setValue(QString::fromLatin1(Settings::DbPassword), QStringLiteral("not-the-password"));
    TDataModule1 dm;
    dm.connectRetryPauseMs = 400;
    int programEnds = 0;
    dm.closeMainWindow = [&] { ++programEnds; };
    CommonVar.DbPath = p.path;
    dm.DataModuleInit();
    EXPECT_EQ(CommonVar.ConnectTries, 1) << "no round of attempts";
    // At once, as the program logged how long the press tried: the server's answer, not the end of the attempt's
    // connect time-out.
    const QRegularExpressionMatch tried = QRegularExpression("не може да бъде отворена за (\\d+) ms").match(lanError());
    ASSERT_TRUE(tried.hasMatch()) << lanError().toStdString();
    EXPECT_LT(tried.captured(1).toInt(), db::kServerConnectTimeoutSeconds * 1000) << lanError().toStdString();
    ASSERT_EQ(messages.records.size(), 1u) << messages.texts().join(" / ").toStdString();
    const QString shown = messages.records[0].text;
    EXPECT_TRUE(shown.contains("отказа достъп")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("„SYSDBA“")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("127.0.0.1/%1").arg(server().port()))) << shown.toStdString();
    EXPECT_FALSE(shown.contains("Не е стартирана програмата Firebird")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("not-the-password"));
    EXPECT_EQ(programEnds, 1);
    EXPECT_FALSE(dm.SanvoroDB.isConnected());
    const QString log = lanError();
    EXPECT_TRUE(log.contains("Your user name and password are not defined")) << log.toStdString();
    EXPECT_FALSE(log.contains("not-the-password"));
}
