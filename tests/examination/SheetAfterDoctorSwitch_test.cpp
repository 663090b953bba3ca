// A sheet saved after the workstation moved to another doctor's database carries that database's doctor and
// active contract period, not the keys the log-in read from the first one.
#include <gtest/gtest.h>

#include <QDate>
#include <QTime>

#include "examination/AmbSheet.h"
#include "examination/SheetSave.h"
#include "fixtures/TestEnv.h"
#include "platform/core/PasswordHash.h"
#include "platform/os/NetworkProbe.h"
#include "platform/ui/Messages.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"
#include "shell/DoctorSwitch.h"
#include "shell/LocalCache.h"

using namespace quorvel;

namespace {

// Builds two practice databases with the same log-in but different keys, fills the shared
// variables as a log-in to the first would, switches to the second, and saves a sheet there. The
// stored row's doctor and period are then compared with the second database's keys, and the first
// database must hold no sheet.
TEST(SheetAfterDoctorSwitch, TheSheetCarriesTheNewDatabasesDoctorAndPeriod)
{
    ResetCommonVar();
    os::NetworkProbe::setOverride(false);
    test::TempHome home;
    test::EnvVar units{"QUORVEL_SYSTEMD_USER_DIR", home.file("systemd-user")};
    test::installServiceUnit();
    ASSERT_TRUE(localcache::prepareWorkstationTables());
    ui::RecordingSink sink;
    const QString password = hashPassword(QStringLiteral("2859"));

    const QString a = home.file("a.fdb"), b = home.file("b.fdb");
    struct Keys {
        int doctor = 0, period = 0;
    };
    // Creates a practice and returns the keys it generated for the doctor tied to the user and for
    // the active period. With 0 spare rows for one database and 2 for the other, the generated
    // keys drift apart, so a key carried over from the first cannot pass for one of the second.
    auto practice = [&](const QString& path, int spare) {
        test::createTestDatabase(path);
        // Spare rows first, so the two databases' keys differ.
        for (int i = 0; i < spare; ++i) {
            test::executeAt(path, "INSERT INTO DOCTORS (PROFF_ID, FIRST_NAME) VALUES (0, 'Друг')");
            // The spare periods are inactive, which leaves each database with a single active one
            // to find.
            test::executeAt(path, "INSERT INTO PERIODS (PERIOD_ID, PERIOD_STATUS) VALUES (0, 'неактивен')");
        }
        const QVariant user = test::executeAt(
            path, "INSERT INTO USERS (USER_ID, USER_NAME, U_PASSWORD) VALUES (0, 'lekar', ?) RETURNING USER_ID", {password});
        Keys k;
        k.doctor = test::executeAt(path, "INSERT INTO DOCTORS (PROFF_ID, USER_ID, FIRST_NAME) VALUES (0, ?, 'Лекар') "
                                         "RETURNING PROFF_ID", {user})
                       .toInt();
        k.period = test::executeAt(path, "INSERT INTO PERIODS (PERIOD_ID, PERIOD_STATUS) VALUES (0, ?) RETURNING PERIOD_ID",
                                   {QStringLiteral("активен")})
                       .toInt();
        return k;
    };
    const Keys ka = practice(a, 0), kb = practice(b, 2);
    // If the keys were equal, the final comparison would hold even for a sheet carrying the old
    // doctor and period.
    ASSERT_NE(ka.doctor, kb.doctor);
    ASSERT_NE(ka.period, kb.period);
    // Patient and diagnosis are made in the second database, because the sheet saved there refers
    // to their keys.
    const QVariant patient = test::executeAt(b, "INSERT INTO PATIENT (PATIENT_ID, EGN) VALUES (0, '8001011234') RETURNING PATIENT_ID");
    const QVariant mkb = test::executeAt(b, "INSERT INTO MKB_CODE (MKB_ID, MKB_CODE) VALUES (0, 'J06.9') RETURNING MKB_ID");

    TDataModule1 dm;
    dm.connectDatabase(a);
    CommonVar.DbPath = a;
    CommonVar.DoctorId = ka.doctor;
    CommonVar.ActivePeriodId = ka.period;
    DoctorSwitch change(dm, nullptr);
    // Answers that the documents are closed, so the switch goes ahead without any window.
    change.documentsClosed = [] { return true; };
    ASSERT_EQ(change.run(b, "lekar", "2859").result, DoctorSwitch::Result::Switched);

    const QDate day(2024, 3, 5);
    SheetRecord sheet = AmbSheet::newSheetDefaults(day);
    sheet.insert("PATIENT_ID", patient);
    sheet.insert("AMB_OBS_SUB", AmbSheet::kPrimaryVisit);
    sheet.insert("ANAMNEZA", QStringLiteral("Хрема"));
    sheet.insert("REAL_CONDIT", QStringLiteral("Добро"));
    sheet.insert("LEAD_MKB", mkb);
    SheetContext context;
    // Taken from the shared variables as the switch left them. Using the known key of the second
    // database here would hide a switch that failed to update them.
    context.doctorId = CommonVar.DoctorId;
    context.timeField = QTime(10, 0);
    context.today = day;
    const SaveOutcome out = SheetSaver(dm.SanvoroDB).save(sheet, context);
    ASSERT_TRUE(out.saved()) << out.error.toStdString();
    const QVariantList row = {test::peekAt(b, "SELECT DOC_ID FROM AMBULATLIST WHERE AMBULLIST_ID = ?", {out.sheetId}),
                              test::peekAt(b, "SELECT PERIOD_ID FROM AMBULATLIST WHERE AMBULLIST_ID = ?", {out.sheetId})};
    EXPECT_EQ(row, (QVariantList{kb.doctor, kb.period}));
    EXPECT_EQ(test::peekAt(a, "SELECT COUNT(*) FROM AMBULATLIST").toInt(), 0);

    // The network override and the shared variables outlive this test, so both are put back for
    // the tests that run after it.
    os::NetworkProbe::setOverride(std::nullopt);
    ResetCommonVar();
}

}  // namespace
