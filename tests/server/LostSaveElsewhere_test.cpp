// A save whose commit never reached the server, because the server went down first, while another workstation
// then saves the same patient, a sheet for the same patient in the same slot, a referral of the same choices or a
// foreigner under the same substitute number: the server, killed, hands the last keys and numbers out again, so the
// other workstation's row gets the very key (and number, time and values) the lost save had. The first
// workstation's next "Запис" must not take that row for its own: a save knows its row by the mark only it carries.
// It stores its own row and says nothing false; the other workstation's row stays as it was.
//
// Also the other way round: a new document whose commit landed while its answer was lost, which another workstation
// (or another program) then changes, is found by the first mark it was stored with and stored once, the doctor told
// that it was stored and changed since, and what he typed after the loss refused as a change over another's; a lost
// change of a sheet that a program writing no mark wrote over is not taken for the sheet's own latest write; two
// workstations storing one foreigner's identifier at once leave one patient; and a key another program gave a row
// itself is drawn again without a word.
//
// The first workstation works behind a relay on 127.0.0.1, as over the practice's network; the server is killed
// right before its commit, which therefore never reaches it, or right after it, which takes the commit's answer; or
// the answer alone is lost on its way back, the server still there.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QThread>
#include <QTimer>
#include <functional>
#include <ibase.h>
#include <utility>

#include "examination/AmbSheet.h"
#include "examination/PatientLookup.h"
#include "examination/SheetSave.h"
#include "fixtures/SilentProxy.h"
#include "patients/PatientCard.h"
#include "patients/PatientForm.h"
#include "patients/PracticeFixture.h"
#include "platform/db/ConnectionLoss.h"
#include "platform/db/SaveMark.h"
#include "prescriptions/PrescriptionSave.h"
#include "referrals/ReferralRules.h"
#include "server/ServerFixture.h"
#include "shell/DataModule1.h"
#include "shell/LocalCache.h"

using namespace quorvel;

namespace {

const QString kEgn = QStringLiteral("8001010008");

class LostSaveElsewhereTest : public test::ServerTestBase {
protected:
    void TearDown() override
    {
        SheetSaver::beforeCommit = nullptr;
        SheetSaver::afterCommit = nullptr;
        PatientCard::beforeCommit = nullptr;
        PatientCard::afterCommit = nullptr;
        PatientCard::afterChecks = nullptr;
        referrals::ReferralRow::beforeCommit = nullptr;
        referrals::ReferralRow::afterCommit = nullptr;
        test::ServerTestBase::TearDown();
    }

    // The commit has reached the server and its answer is lost on the way back (a network that drops it), the server
    // still there: what the workstation hears is a lost connection.
    static void dropTheAnswer()
    {
        throw db::DbError(db::DbError::Origin::Server, QStringLiteral("Error reading data from the connection."), -902,
                          isc_net_read_err);
    }

    // The practice's database as the first workstation names it, behind the relay.
    QString behind(const test::SilentProxy& relay, const QString& name)
    {
        return QStringLiteral("127.0.0.1/%1:%2").arg(relay.port()).arg(server().dataFile(name));
    }
    // A workstation's text of "the commit reached the database although the answer was lost".
    static bool toldStoredEarlier(const QStringList& texts)
    {
        for (const QString& t : texts)
            if (t.contains(QStringLiteral("записът е стигнал до базата данни"))) return true;
        return false;
    }
    // ... and changed since by another workstation, in the same message.
    static bool toldChangedSince(const QStringList& texts)
    {
        for (const QString& t : texts)
            if (t.contains(QStringLiteral("записът е стигнал до базата данни")) &&
                t.contains(QStringLiteral("След това"))) return true;
        return false;
    }
    // What a user must never be shown: the engine's own English words.
    static void expectOwnWords(const QStringList& texts)
    {
        for (const QString& t : texts) {
            EXPECT_FALSE(t.contains("violation", Qt::CaseInsensitive)) << t.toStdString();
            EXPECT_FALSE(t.contains("Problematic", Qt::CaseInsensitive)) << t.toStdString();
            EXPECT_FALSE(t.contains("Грешка при запис")) << t.toStdString();
        }
    }
};

SheetRecord typedSheet(int patient, int mkb, const QString& anamnesis, const QString& condition)
{
    SheetRecord s = AmbSheet::newSheetDefaults(QDate::currentDate());
    s.insert("PATIENT_ID", patient);
    s.insert("AMB_OBS_SUB", AmbSheet::kPrimaryVisit);
    s.insert("ANAMNEZA", anamnesis);
    s.insert("REAL_CONDIT", condition);
    s.insert("LEAD_MKB", mkb);
    return s;
}

}  // namespace

TEST_F(LostSaveElsewhereTest, ASheetIsNotTakenForAnotherWorkstationsSheetOfTheSamePatientInTheSameSlot)
{
    const Practice p = practice("marksheet.fdb", 1);
    test::SilentProxy relay(server().port());
    db::Database first;
    first.connect(behind(relay, "marksheet.fdb"), db::ConnectOptions::fromSettings());
    SheetContext ctx;
    ctx.doctorId = p.doctor;
    ctx.timeField = QTime(9, 30);
    SheetRecord mine = typedSheet(p.firstPatient, p.mkb, QStringLiteral("Температура 38"), QStringLiteral("Хрипове"));
    int lostKey = 0;
    SheetSaver::beforeCommit = [&] {
        SheetSaver::beforeCommit = nullptr;
        lostKey = db::scalar(first, QStringLiteral("SELECT GEN_ID(GEN_AMBULATLIST_ID, 0) FROM RDB$DATABASE")).toInt();
        server().kill();
    };
    SaveOutcome out = SheetSaver(first).save(mine, ctx);
    ASSERT_FALSE(out.saved());
    ASSERT_TRUE(out.unconfirmed.has_value()) << out.error.toStdString();
    ASSERT_NO_FATAL_FAILURE(startAgain());

    // The second workstation's sheet for the same patient and time: the server hands it the key and the number
    // the first one's lost save had.
    SheetRecord theirs =
        typedSheet(p.firstPatient, p.mkb, QStringLiteral("Главоболие"), QStringLiteral("Без оплаквания"));
    {
        db::Database second;
        second.connect(p.path, server().account());
        const SaveOutcome stored = SheetSaver(second).save(theirs, ctx);
        ASSERT_TRUE(stored.saved()) << stored.error.toStdString();
        ASSERT_EQ(stored.sheetId, lostKey) << "the server handed the key out again";
        ASSERT_EQ(theirs.value("OBSERV_TIME").toTime(), QTime(9, 30));
        ASSERT_EQ(theirs.value("AMBULATLIST_NUM").toInt(), 1);
    }

    // The first workstation's "Запис" again: its own sheet, stored now and said as nothing else.
    messages.records.clear();
    ctx.unconfirmed = out.unconfirmed;
    out = SheetSaver(first).save(mine, ctx);
    ASSERT_TRUE(out.saved()) << out.error.toStdString();
    EXPECT_FALSE(out.storedEarlier);
    EXPECT_FALSE(toldStoredEarlier(messages.texts())) << messages.texts().join(" / ").toStdString();
    EXPECT_NE(out.sheetId, lostKey);
    EXPECT_EQ(mine.value("ANAMNEZA").toString(), "Температура 38") << "the window shows its own sheet";
    EXPECT_EQ(peek(p.path, "SELECT COUNT(*) FROM AMBULATLIST").toInt(), 2);
    EXPECT_EQ(peek(p.path, "SELECT REAL_CONDIT FROM AMBULATLIST WHERE AMBULLIST_ID = ?", {out.sheetId}).toString(),
              "Хрипове");
    EXPECT_EQ(peek(p.path, "SELECT AMBULATLIST_NUM FROM AMBULATLIST WHERE AMBULLIST_ID = ?", {out.sheetId}).toInt(), 2);
    // The other workstation's sheet as it stored it.
    EXPECT_EQ(peek(p.path, "SELECT ANAMNEZA FROM AMBULATLIST WHERE AMBULLIST_ID = ?", {lostKey}).toString(),
              "Главоболие");
    EXPECT_EQ(peek(p.path, "SELECT AMBULATLIST_NUM FROM AMBULATLIST WHERE AMBULLIST_ID = ?", {lostKey}).toInt(), 1);
}

TEST_F(LostSaveElsewhereTest, AReferralIsNotTakenForAnotherWorkstationsReferralOfTheSameChoices)
{
    const Practice p = practice("markreferral.fdb", 0);
    test::SilentProxy relay(server().port());
    db::Database first;
    first.connect(behind(relay, "markreferral.fdb"), db::ConnectOptions::fromSettings());
    const QStringList columns{QStringLiteral("NAP_DATE"), QStringLiteral("MKB_ID"), QStringLiteral("CONSULT_NO_DISP")};
    const QVariantMap choices{{"NAP_DATE", QDate::currentDate()}, {"MKB_ID", p.mkb}, {"CONSULT_NO_DISP", 1}};
    referrals::ReferralRow mine(first, QStringLiteral("NAP_TO_SIMP"), QStringLiteral("SIMP_NAP_ID"), columns);
    mine.startNew(choices);
    int lostKey = 0;
    referrals::ReferralRow::beforeCommit = [&] {
        referrals::ReferralRow::beforeCommit = nullptr;
        lostKey = db::scalar(first, QStringLiteral("SELECT GEN_ID(GEN_NAP_TO_SIMP_ID, 0) FROM RDB$DATABASE")).toInt();
        server().kill();
    };
    try {
        mine.save();
        ADD_FAILURE() << "a commit on a lost connection reported success";
    } catch (const db::DbError& e) {
        EXPECT_TRUE(e.isConnectionLost()) << e.message().toStdString();
    }
    ASSERT_TRUE(mine.hasUnconfirmedSave());
    ASSERT_NO_FATAL_FAILURE(startAgain());

    // The second workstation's referral, for another patient's sheet, of the very same choices.
    {
        db::Database second;
        second.connect(p.path, server().account());
        referrals::ReferralRow theirs(second, QStringLiteral("NAP_TO_SIMP"), QStringLiteral("SIMP_NAP_ID"), columns);
        theirs.startNew(choices);
        ASSERT_EQ(theirs.save(), referrals::ReferralRow::Result::Saved);
        ASSERT_EQ(theirs.key().toInt(), lostKey) << "the server handed the key out again";
    }

    EXPECT_EQ(mine.save(), referrals::ReferralRow::Result::Saved);
    EXPECT_FALSE(mine.storedEarlier());
    EXPECT_NE(mine.key().toInt(), lostKey) << "a referral of its own, which no other sheet names";
    EXPECT_EQ(peek(p.path, "SELECT COUNT(*) FROM NAP_TO_SIMP").toInt(), 2);
}

// A new patient's card (a patient with a personal number, or a foreigner without an identifier under a substitute
// number) whose commit never reached the server; another workstation then stores a patient of the same number. The
// card's next "Запис" does not write what was typed over that patient: a personal number held by another is refused
// as ever, and a foreigner's hidden substitute number, which means nothing to anybody, gives way to a new one.
TEST_F(LostSaveElsewhereTest, ANewPatientIsNotTakenForAnotherWorkstationsPatientOfTheSameNumber)
{
    for (const bool foreigner : {false, true}) {
        SCOPED_TRACE(foreigner ? "a foreigner without an identifier" : "a patient with a personal number");
        const QString name = foreigner ? QStringLiteral("markforeigner.fdb") : QStringLiteral("markpatient.fdb");
        const Practice p = practice(name, 0);
        test::SilentProxy relay(server().port());
        TDataModule1 dm;
        dm.connectDatabase(behind(relay, name));
        CommonVar.UserId = p.user;
        CommonVar.DoctorId = p.doctor;
        ASSERT_TRUE(localcache::prepareWorkstationTables());
        ASSERT_TRUE(dm.LoadLokalDB());
        TPatientForm form(&dm);
        QString storedUnder;
        QObject::connect(&form, &TPatientForm::substituteNumberReplaced, &form,
                         [&](const QString&, const QString& to) { storedUnder = to; });
        const auto save = [&] {
            deliverGuarded([&] {
                test::child<QPushButton>(&form, "SaveButton3")->click();
                return true;
            });
        };
        QString number = kEgn;
        if (foreigner) {
            number = PatientLookup(dm).foreignerNumber();
            form.openForeigner(number);
            test::child<QToolButton>(&form, "SexMaleButton")->click();  // nothing else gives a foreigner's sex
        } else {
            form.openNewPatient();
            test::typeInto(test::child<QLineEdit>(&form, "DBEdit1"), kEgn);
        }
        test::typeInto(test::child<QLineEdit>(&form, "NameEdit"), QStringLiteral("ГЕОРГИ"));
        test::typeInto(test::child<QLineEdit>(&form, "FamilyNameEdit"), QStringLiteral("ИВАНОВ"));
        test::typeInto(test::child<QLineEdit>(&form, "PhoneEdit"), QStringLiteral("0888123456"));
        test::typeInto(test::child<QLineEdit>(&form, "TownEdit"), QStringLiteral("ПЛОВДИВ"));
        int lostKey = 0;
        PatientCard::beforeCommit = [&] {
            PatientCard::beforeCommit = nullptr;
            lostKey = dm.Patient.value(dm.Patient.editRow(), "PATIENT_ID").toInt();
            server().kill();
        };
        messages.records.clear();
        save();
        ASSERT_EQ(messages.records.size(), 1u) << messages.texts().join(" / ").toStdString();
        ASSERT_TRUE(form.isVisible());
        ASSERT_NO_FATAL_FAILURE(startAgain());
        ASSERT_EQ(peek(p.path, "SELECT COUNT(*) FROM PATIENT").toInt(), 0);

        // The second workstation's patient of that number: the server hands it the key the lost save had.
        int theirs = 0;
        {
            db::Database second;
            second.connect(p.path, server().account());
            theirs = test::execute(second,
                                   "INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, FAMILI_NAME, PHONE, PAT_ACTIV, ZOSL) "
                                   "VALUES (0, ?, 'ЕЛЕНА', 'ПЕТРОВА', '029876543', 1, 1) RETURNING PATIENT_ID",
                                   {number})
                         .toInt();
        }
        ASSERT_EQ(theirs, lostKey) << "the server handed the key out again";

        messages.records.clear();
        save();
        EXPECT_FALSE(toldStoredEarlier(messages.texts())) << messages.texts().join(" / ").toStdString();
        // The other workstation's patient as it stored him.
        EXPECT_EQ(peek(p.path, "SELECT NAME FROM PATIENT WHERE PATIENT_ID = ?", {theirs}).toString(), "ЕЛЕНА");
        EXPECT_EQ(peek(p.path, "SELECT PHONE FROM PATIENT WHERE PATIENT_ID = ?", {theirs}).toString(), "029876543");
        EXPECT_EQ(peek(p.path, "SELECT EGN FROM PATIENT WHERE PATIENT_ID = ?", {theirs}).toString(), number);
        if (!foreigner) {
            // A personal number another holds: refused as such, with what was typed kept in the card.
            ASSERT_EQ(messages.records.size(), 1u) << messages.texts().join(" / ").toStdString();
            EXPECT_EQ(messages.records[0].text, QStringLiteral("Вече съществува пациент с това ЕГН!"));
            EXPECT_TRUE(form.isVisible());
            EXPECT_EQ(test::child<QLineEdit>(&form, "PhoneEdit")->text(), "0888123456");
            EXPECT_EQ(peek(p.path, "SELECT COUNT(*) FROM PATIENT").toInt(), 1);
            form.close();
            continue;
        }
        // The foreigner is stored as a patient of his own, under a substitute number of his own.
        EXPECT_TRUE(messages.records.empty()) << messages.texts().join(" / ").toStdString();
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(peek(p.path, "SELECT COUNT(*) FROM PATIENT").toInt(), 2);
        const QVariantMap own =
            db::firstRow(dm.SanvoroDB, "SELECT PATIENT_ID, EGN, PHONE, TOWN FROM PATIENT WHERE NAME = ?",
                         {QStringLiteral("ГЕОРГИ")});
        ASSERT_FALSE(own.isEmpty());
        EXPECT_NE(own.value("PATIENT_ID").toInt(), theirs);
        EXPECT_NE(own.value("EGN").toString(), number);
        EXPECT_EQ(own.value("PHONE").toString(), "0888123456");
        EXPECT_EQ(own.value("TOWN").toString(), "ПЛОВДИВ");
        EXPECT_EQ(storedUnder, own.value("EGN").toString()) << "the examination window learns the number";
    }
}

// A new sheet whose commit landed while its answer was lost; another workstation opens the stored sheet and changes
// its objective condition. The sheet is found by the first mark it was stored with (the other's save wrote its own
// mark over the row), whether the program asks at once (the server still there) or at the next "Запис" (the server
// gone with the answer): no second sheet is stored, and the doctor is told that it was stored and changed since. What
// he typed after the loss goes in as a change of a sheet another changed: refused and shown, the other's change kept.
TEST_F(LostSaveElsewhereTest, ANewSheetWhoseAnswerWasLostIsStoredOnceThoughAnotherWorkstationChangedItSince)
{
    const Practice p = practice("changedsheet.fdb", 2);
    const int secondPatient = peek(p.path, "SELECT MAX(PATIENT_ID) FROM PATIENT").toInt();
    db::Database first;
    first.connect(p.path, db::ConnectOptions::fromSettings());
    SheetContext ctx;
    ctx.doctorId = p.doctor;
    // The second workstation opens the sheet of that patient and stores another objective condition.
    const auto changeElsewhere = [&](int patient) {
        db::Database second;
        second.connect(p.path, server().account());
        SheetRecord theirs =
            db::firstRow(second, QStringLiteral("SELECT * FROM AMBULATLIST WHERE PATIENT_ID = ?"), {patient});
        ASSERT_FALSE(theirs.isEmpty());
        SheetContext read = ctx;
        read.asRead = theirs;
        theirs.insert("REAL_CONDIT", QStringLiteral("Хрипове двустранно"));
        ASSERT_TRUE(SheetSaver(second).save(theirs, read).saved());
    };
    const auto stored = [&](int patient, const char* column) {
        return peek(p.path, QStringLiteral("SELECT %1 FROM AMBULATLIST WHERE PATIENT_ID = ?").arg(QLatin1String(column)),
                    {patient});
    };

    // Asked at once: the other workstation changed the sheet before the program asked.
    SheetRecord mine = typedSheet(p.firstPatient, p.mkb, QStringLiteral("Температура 38"), QStringLiteral("Хрипове"));
    bool changing = false;  // the other workstation's save runs the same hook
    SheetSaver::afterCommit = [&] {
        if (std::exchange(changing, true)) return;
        changeElsewhere(p.firstPatient);
        dropTheAnswer();
    };
    SaveOutcome out = SheetSaver(first).save(mine, ctx);
    SheetSaver::afterCommit = nullptr;
    EXPECT_TRUE(out.saved()) << out.error.toStdString();
    EXPECT_TRUE(toldChangedSince(messages.texts())) << messages.texts().join(" / ").toStdString();
    EXPECT_EQ(mine.value("REAL_CONDIT").toString(), "Хрипове двустранно") << "the window shows it as stored";
    EXPECT_EQ(peek(p.path, "SELECT COUNT(*) FROM AMBULATLIST WHERE PATIENT_ID = ?", {p.firstPatient}).toInt(), 1);

    // Asked at the next "Запис", with the anamnesis typed again meanwhile.
    mine = typedSheet(secondPatient, p.mkb, QStringLiteral("Температура 38"), QStringLiteral("Хрипове"));
    SheetSaver::afterCommit = [&] { loseTheAnswer(first); };
    out = SheetSaver(first).save(mine, ctx);
    SheetSaver::afterCommit = nullptr;
    ASSERT_TRUE(out.unconfirmed.has_value()) << out.error.toStdString();
    ASSERT_NO_FATAL_FAILURE(startAgain());
    changeElsewhere(secondPatient);

    mine.insert("ANAMNEZA", QStringLiteral("Температура 39"));
    messages.records.clear();
    messages.answers = {false};  // the stored sheet not shown
    ctx.unconfirmed = out.unconfirmed;
    out = SheetSaver(first).save(mine, ctx);
    EXPECT_EQ(peek(p.path, "SELECT COUNT(*) FROM AMBULATLIST WHERE PATIENT_ID = ?", {secondPatient}).toInt(), 1)
        << "stored once";
    EXPECT_TRUE(out.storedEarlier);
    EXPECT_TRUE(toldChangedSince(messages.texts())) << messages.texts().join(" / ").toStdString();
    EXPECT_EQ(out.result, SaveOutcome::Result::StoppedChangedElsewhere);
    EXPECT_EQ(out.changedElsewhere, QStringList{"REAL_CONDIT"});
    EXPECT_EQ(out.laterChanges.value("ANAMNEZA").toString(), "Температура 39") << "kept for the window";
    EXPECT_EQ(stored(secondPatient, "REAL_CONDIT").toString(), "Хрипове двустранно");
    EXPECT_EQ(stored(secondPatient, "ANAMNEZA").toString(), "Температура 38");
}

// The same for a referral: stored once, told as stored and changed since; a change typed after the loss is refused.
TEST_F(LostSaveElsewhereTest, ANewReferralWhoseAnswerWasLostIsStoredOnceThoughAnotherWorkstationChangedItSince)
{
    const Practice p = practice("changedreferral.fdb", 0);
    const QStringList columns{QStringLiteral("NAP_DATE"), QStringLiteral("MKB_ID"), QStringLiteral("CONSULT_NO_DISP")};
    for (const bool typedSince : {false, true}) {
        SCOPED_TRACE(typedSince ? "the type changed after the loss" : "nothing typed since");
        db::Database first;
        first.connect(p.path, db::ConnectOptions::fromSettings());
        referrals::ReferralRow mine(first, QStringLiteral("NAP_TO_SIMP"), QStringLiteral("SIMP_NAP_ID"), columns);
        mine.startNew({{"NAP_DATE", QDate::currentDate()}, {"MKB_ID", p.mkb}, {"CONSULT_NO_DISP", 1}});
        referrals::ReferralRow::afterCommit = dropTheAnswer;
        EXPECT_THROW(mine.save(), db::DbError);
        referrals::ReferralRow::afterCommit = nullptr;
        ASSERT_TRUE(mine.hasUnconfirmedSave());
        const int key = peek(p.path, "SELECT MAX(SIMP_NAP_ID) FROM NAP_TO_SIMP").toInt();
        {
            db::Database second;
            second.connect(p.path, server().account());
            referrals::ReferralRow theirs(second, QStringLiteral("NAP_TO_SIMP"), QStringLiteral("SIMP_NAP_ID"),
                                          columns);
            ASSERT_TRUE(theirs.read(key));
            theirs.setValue("CONSULT_NO_DISP", 2);
            ASSERT_EQ(theirs.save(), referrals::ReferralRow::Result::Saved);
        }

        if (typedSince) mine.setValue("CONSULT_NO_DISP", 3);
        EXPECT_EQ(mine.save(), typedSince ? referrals::ReferralRow::Result::ChangedElsewhere
                                          : referrals::ReferralRow::Result::Saved);
        EXPECT_TRUE(mine.storedEarlier());
        EXPECT_TRUE(mine.changedSinceEarlier());
        EXPECT_EQ(mine.key().toInt(), key);
        EXPECT_EQ(peek(p.path, "SELECT COUNT(*) FROM NAP_TO_SIMP WHERE SIMP_NAP_ID >= ?", {key}).toInt(), 1) << "once";
        EXPECT_EQ(peek(p.path, "SELECT CONSULT_NO_DISP FROM NAP_TO_SIMP WHERE SIMP_NAP_ID = ?", {key}).toInt(), 2);
    }
}

// A new patient's card whose commit landed while its answer was lost; another program then writes his phone (a
// statement that says nothing of marks). The card's next "Запис" finds its own patient, never "Вече съществува пациент
// с това ЕГН!" about him: one patient, the doctor told that he was stored and changed since, the town typed after the
// loss stored beside the other's phone.
TEST_F(LostSaveElsewhereTest, ANewPatientWhoseAnswerWasLostIsStoredOnceThoughAnotherProgramChangedHimSince)
{
    const Practice p = practice("changedcard.fdb", 0);
    TDataModule1 dm;
    ASSERT_NO_FATAL_FAILURE(readyWorkstation(dm, p));
    TPatientForm form(&dm);
    const auto save = [&] {
        deliverGuarded([&] {
            test::child<QPushButton>(&form, "SaveButton3")->click();
            return true;
        });
    };
    form.openNewPatient();
    test::typeInto(test::child<QLineEdit>(&form, "DBEdit1"), kEgn);
    test::typeInto(test::child<QLineEdit>(&form, "NameEdit"), QStringLiteral("ГЕОРГИ"));
    test::typeInto(test::child<QLineEdit>(&form, "FamilyNameEdit"), QStringLiteral("ИВАНОВ"));
    PatientCard::afterCommit = [&] {
        PatientCard::afterCommit = nullptr;
        loseTheAnswer(dm.SanvoroDB);
    };
    save();
    ASSERT_TRUE(form.isVisible());
    ASSERT_NO_FATAL_FAILURE(startAgain());
    ASSERT_EQ(peek(p.path, "SELECT COUNT(*) FROM PATIENT").toInt(), 1);
    db::Database other;
    other.connect(p.path, server().account());
    test::execute(other, "UPDATE PATIENT SET PHONE = '029876543' WHERE EGN = ?", {kEgn});

    test::typeInto(test::child<QLineEdit>(&form, "TownEdit"), QStringLiteral("ПЛОВДИВ"));
    messages.records.clear();
    save();
    EXPECT_FALSE(form.isVisible()) << messages.texts().join(" / ").toStdString();
    EXPECT_FALSE(messages.texts().contains(QStringLiteral("Вече съществува пациент с това ЕГН!")));
    EXPECT_TRUE(toldChangedSince(messages.texts())) << messages.texts().join(" / ").toStdString();
    EXPECT_EQ(peek(p.path, "SELECT COUNT(*) FROM PATIENT").toInt(), 1) << "stored once";
    EXPECT_EQ(peek(p.path, "SELECT PHONE FROM PATIENT").toString(), "029876543");
    EXPECT_EQ(peek(p.path, "SELECT TOWN FROM PATIENT").toString(), "ПЛОВДИВ");
}

// A change of a stored sheet whose commit landed while its answer was lost; a program that writes no mark (a
// workstation still on the older version, a script) then writes another objective condition over it. The row no longer
// carries that save's mark, so the doctor's next "Запис", with the condition typed again after the loss, is a change
// of a sheet another changed: refused and shown, the other's text kept.
TEST_F(LostSaveElsewhereTest, ALostChangeThatAProgramWritingNoMarkWroteOverIsNotTakenForTheSheetsOwn)
{
    const Practice p = practice("overwritten.fdb", 1);
    db::Database first;
    first.connect(p.path, db::ConnectOptions::fromSettings());
    SheetContext ctx;
    ctx.doctorId = p.doctor;
    ctx.timeField = QTime(9, 30);
    SheetRecord sheet = typedSheet(p.firstPatient, p.mkb, QStringLiteral("Температура 38"), QStringLiteral("Хрипове"));
    ASSERT_TRUE(SheetSaver(first).save(sheet, ctx).saved());

    ctx.asRead = sheet;
    sheet.insert("ANAMNEZA", QStringLiteral("Температура 39"));
    SheetSaver::afterCommit = [&] {
        SheetSaver::afterCommit = nullptr;
        loseTheAnswer(first);
    };
    SaveOutcome out = SheetSaver(first).save(sheet, ctx);
    ASSERT_TRUE(out.unconfirmed.has_value()) << out.error.toStdString();
    ASSERT_NO_FATAL_FAILURE(startAgain());
    ASSERT_EQ(peek(p.path, "SELECT ANAMNEZA FROM AMBULATLIST").toString(), "Температура 39");
    db::Database other;
    other.connect(p.path, server().account());
    test::execute(other, "UPDATE AMBULATLIST SET REAL_CONDIT = 'Везикуларно дишане'");

    sheet.insert("REAL_CONDIT", QStringLiteral("Хрипове вдясно"));
    messages.records.clear();
    messages.answers = {false};
    ctx.unconfirmed = out.unconfirmed;
    out = SheetSaver(first).save(sheet, ctx);
    EXPECT_EQ(out.result, SaveOutcome::Result::StoppedChangedElsewhere) << messages.texts().join(" / ").toStdString();
    EXPECT_FALSE(toldStoredEarlier(messages.texts()));
    EXPECT_EQ(peek(p.path, "SELECT REAL_CONDIT FROM AMBULATLIST").toString(), "Везикуларно дишане");
    EXPECT_EQ(peek(p.path, "SELECT COUNT(*) FROM AMBULATLIST").toInt(), 1);
}

// Two workstations store a new foreigner of one identifier at once: the second's save runs between the first's check
// and its commit. One patient is stored; the other workstation is told, once, in the program's words.
TEST_F(LostSaveElsewhereTest, TwoWorkstationsStoringOneForeignersIdentifierAtOnceStoreOnePatient)
{
    const QString ident = QStringLiteral("DE000000000000000099");
    const Practice p = practice("oneident.fdb", 0);
    TDataModule1 firstDm, secondDm;
    ASSERT_NO_FATAL_FAILURE(readyWorkstation(firstDm, p));
    secondDm.connectDatabase(p.path);
    PatientCard first(firstDm), second(secondDm);
    const auto typeForeigner = [&](PatientCard& card, const QString& name) {
        card.startNew();
        card.setValue("NAME", name);
        card.setValue("IDENT_NUM", ident);
        card.setValue("COUNTRY_NUM", "DE");
        card.setValue("SEX", QStringLiteral("М"));  // nothing else gives a foreigner's sex
    };
    const PatientCard::SaveInput shown{QDate::currentDate(), QDate(1990, 1, 1), {}, {}, true};
    typeForeigner(first, QStringLiteral("JOHN"));
    typeForeigner(second, QStringLiteral("JOHANN"));
    PatientCard::SaveResult theirs = PatientCard::SaveResult::NotEditing;
    bool secondSaved = false;  // the hook runs for the second workstation's save as well: its own checks are let be
    PatientCard::afterChecks = [&] {
        if (std::exchange(secondSaved, true)) return;
        theirs = second.save(shown).result;
        messages.records.clear();
    };
    const PatientCard::SaveOutcome mine = first.save(shown);
    EXPECT_EQ(theirs, PatientCard::SaveResult::Saved);
    EXPECT_NE(mine.result, PatientCard::SaveResult::Saved);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Вече съществува чужденец с този идентификационен номер!")});
    EXPECT_EQ(peek(p.path, "SELECT COUNT(*) FROM PATIENT WHERE IDENT_NUM = ?", {ident}).toInt(), 1);
    EXPECT_EQ(peek(p.path, "SELECT NAME FROM PATIENT WHERE IDENT_NUM = ?", {ident}).toString(), "JOHANN");
    EXPECT_TRUE(first.isInserting()) << "what was typed stays in the card";
}

// Another program stored rows under the keys the generators would draw next, keys it gave them itself. A new card,
// sheet, referral and prescription go in under the next free keys, and nobody is told anything of it.
TEST_F(LostSaveElsewhereTest, AKeyAnotherProgramGaveARowItselfIsDrawnAgainWithoutAWord)
{
    const Practice p = practice("takenkeys.fdb", 1);
    TDataModule1 dm;
    ASSERT_NO_FATAL_FAILURE(readyWorkstation(dm, p));
    db::Database other;
    other.connect(p.path, server().account());
    // The next two keys of a table, stored by the other program.
    const auto takeNextKeys = [&](const char* table, const char* key, const char* generator) {
        const int next =
            db::scalar(other, QStringLiteral("SELECT GEN_ID(%1, 0) FROM RDB$DATABASE").arg(QLatin1String(generator)))
                .toInt() + 1;
        for (int k = next; k < next + 2; ++k)
            test::execute(other,
                          QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(QLatin1String(table), QLatin1String(key)),
                          {k});
        return next + 2;
    };
    messages.records.clear();

    const int patientKey = takeNextKeys("PATIENT", "PATIENT_ID", "GEN_PATIENT_ID");
    PatientCard card(dm);
    card.startNew();
    card.setValue("EGN", kEgn);
    card.setValue("NAME", QStringLiteral("ГЕОРГИ"));
    EXPECT_EQ(card.save({QDate::currentDate(), QDate(1980, 1, 1), {}, {}, true}).result,
              PatientCard::SaveResult::Saved);
    EXPECT_EQ(peek(p.path, "SELECT PATIENT_ID FROM PATIENT WHERE EGN = ?", {kEgn}).toInt(), patientKey);

    const int sheetKey = takeNextKeys("AMBULATLIST", "AMBULLIST_ID", "GEN_AMBULATLIST_ID");
    SheetContext ctx;
    ctx.doctorId = p.doctor;
    SheetRecord sheet = typedSheet(p.firstPatient, p.mkb, QStringLiteral("Кашлица"), QStringLiteral("Хрипове"));
    const SaveOutcome stored = SheetSaver(dm.SanvoroDB).save(sheet, ctx);
    EXPECT_TRUE(stored.saved()) << stored.error.toStdString();
    EXPECT_EQ(stored.sheetId, sheetKey);

    const int referralKey = takeNextKeys("NAP_TO_SIMP", "SIMP_NAP_ID", "GEN_NAP_TO_SIMP_ID");
    referrals::ReferralRow referral(dm.SanvoroDB, QStringLiteral("NAP_TO_SIMP"), QStringLiteral("SIMP_NAP_ID"),
                                    {QStringLiteral("MKB_ID")});
    referral.startNew({{"MKB_ID", p.mkb}});
    EXPECT_EQ(referral.save(), referrals::ReferralRow::Result::Saved);
    EXPECT_EQ(referral.key().toInt(), referralKey);

    const int blankKey = takeNextKeys("RPFORM", "RPFORM_ID", "GEN_RPFORM_ID");
    const int lineKey = takeNextKeys("RPMED", "RPMED_ID", "GEN_RPMED_ID");
    PrescriptionDraft draft;
    draft.copy = PrescriptionCopy::fresh(false);
    draft.copy.lines[0] = {{"RPMED_ID", 0}, {"MED_ID", 101}, {"MKB_ID", p.mkb}, {"PACK_NUM", 1},
                           {"SIGNATURE", QStringLiteral("1x1")}, {"DAYS", 30}, {"GENZAM", 0}};
    draft.shown[0] = {"AB101", "J06.9", "1", "1x1", "30"};
    draft.fillDate = QDate::currentDate();
    draft.patientId = p.firstPatient;
    const PrescriptionSaveOutcome recipe = PrescriptionSaver(dm.SanvoroDB).store(draft);
    EXPECT_TRUE(recipe.saved()) << recipe.error.toStdString();
    EXPECT_EQ(recipe.rpformId, blankKey);
    EXPECT_EQ(recipe.stored.lines[0].value("RPMED_ID").toInt(), lineKey);

    EXPECT_TRUE(messages.records.empty()) << messages.texts().join(" / ").toStdString();
}
