// A save whose commit never reached the server, because the server went down first, while another workstation
// then saves the same patient, a sheet for the same patient in the same slot, a referral of the same choices or a
// foreigner under the same substitute number: the server, killed, hands the last keys and numbers out again, so the
// other workstation's row gets the very key (and number, time and values) the lost save had. The first
// workstation's next "Запис" must not take that row for its own: a save knows its row by the mark only it carries.
// It stores its own row and says nothing false; the other workstation's row stays as it was.
//
// The first workstation works behind a relay on 127.0.0.1, as over the practice's network; the server is killed
// right before its commit, which therefore never reaches it.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QThread>
#include <QTimer>
#include <functional>

#include "examination/AmbSheet.h"
#include "examination/PatientLookup.h"
#include "examination/SheetSave.h"
#include "fixtures/SilentProxy.h"
#include "patients/PatientCard.h"
#include "patients/PatientForm.h"
#include "patients/PracticeFixture.h"
#include "platform/db/ConnectionLoss.h"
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
        PatientCard::beforeCommit = nullptr;
        referrals::ReferralRow::beforeCommit = nullptr;
        test::ServerTestBase::TearDown();
    }

    // The practice's database as the first workstation names it, behind the relay.
    QString behind(const test::SilentProxy& relay, const QString& name)
    {
        return QStringLiteral("127.0.0.1/%1:%2").arg(relay.port()).arg(server().dataFile(name));
    }
    void startAgain()
    {
        QString why;
        ASSERT_TRUE(server().start(&why)) << why.toStdString();
        QThread::msleep(db::kReattachQuietMs);
    }
    // A workstation's text of "the commit reached the database although the answer was lost".
    static bool toldStoredEarlier(const QStringList& texts)
    {
        for (const QString& t : texts)
            if (t.contains(QStringLiteral("записът е стигнал до базата данни"))) return true;
        return false;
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
