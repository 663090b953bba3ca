// The save of an ambulatory sheet on a fresh main database: the warnings and their exact texts, the three stops,
// the register offers, the numbering of the sheet and its documents, the time spacing, the post of a new and of a
// reopened sheet, and what a save that fails at the database leaves behind (nothing); with a second workstation on
// the same sheet or counter, what the save refuses to overwrite and which numbers it passes over; texts longer than
// their columns.
#include <gtest/gtest.h>

#include <QDate>
#include <QSet>
#include <QTime>
#include <chrono>
#include <functional>
#include <future>

#include "examination/AmbSheet.h"
#include "examination/SheetSave.h"
#include "fixtures/TestEnv.h"
#include "platform/db/Query.h"
#include "platform/db/StatementPlans.h"
#include "platform/ui/Messages.h"

using namespace quorvel;

namespace {

// The fixed day serves both as the sheet's date and as the "today" of the context, so the date
// checks give the same result whenever the tests run.
const QDate kDay(2024, 3, 5);
// The two captions differ by the exclamation mark alone. Messages are compared whole, so picking
// the wrong one makes a case fail even when the text is right.
const QString kWarn = QStringLiteral("Внимание!");
const QString kNote = QStringLiteral("Внимание");

// A message reduced to what the user reads. The defaulted comparison lets a whole vector be
// checked with one EXPECT_EQ, which covers the number and the order of the messages too.
struct Shown {
    QString caption;
    QString text;
    bool operator==(const Shown&) const = default;
};
// GoogleTest prints a failed comparison through this operator. It must stay in the namespace of
// Shown to be found by argument-dependent lookup.
std::ostream& operator<<(std::ostream& os, const Shown& s)
{
    return os << "[" << s.caption.toStdString() << "] " << s.text.toStdString();
}
// The one question of what the whole sheet lacks, asked before anything is stored.
Shown lacking(const QStringList& findings)
{
    // Several findings make one question: two of them give "first\nsecond", a blank line, and then
    // the question. A sheet lacking three things therefore expects one record, not three.
    return {kWarn, findings.join('\n') + QStringLiteral("\n\nДа се запише ли листът въпреки това?")};
}

// Gives each test its own temporary home, database and message recorder, since GoogleTest builds a
// new fixture object per test. The home is declared before the database, so it is constructed
// first and destroyed last. Questions take their answers from the front of sink.answers; with the
// queue empty they count as agreed to, which many tests here rely on.
class SheetSaveTest : public ::testing::Test {
protected:
    // Inserts the rows a sheet points to: a patient, a doctor tied to a user, an active contract
    // period, a diagnosis and a referring doctor. The inserts pass key 0 and take the real key
    // from RETURNING, so no test depends on a fixed key value.
    void SetUp() override
    {
        patient = exec("INSERT INTO PATIENT (PATIENT_ID, EGN) VALUES (0, '8001011234') RETURNING PATIENT_ID").toInt();
        const int user = exec("INSERT INTO USERS (USER_ID, USER_NAME) VALUES (0, 'lekar') RETURNING USER_ID").toInt();
        doctor = exec("INSERT INTO DOCTORS (PROFF_ID, USER_ID) VALUES (0, ?) RETURNING PROFF_ID", {user}).toInt();
        period = exec("INSERT INTO PERIODS (PERIOD_ID, PERIOD_STATUS) VALUES (0, ?) RETURNING PERIOD_ID",
                      {QStringLiteral("активен")})
                     .toInt();
        mkb = exec("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE) VALUES (0, 'Z34.0') RETURNING MKB_ID").toInt();
        opl = exec("INSERT INTO OPL (PROFF_ID, UNIC_PROFF_NUM, REG_PROFF_NUM, PROFF_EGN, CODE_SIMP) "
                   "VALUES (0, '1234567890', '2201131234', '0000000000', '00') RETURNING PROFF_ID")
                  .toInt();
    }

    QVariant exec(const QString& sql, const QVariantList& params = {}) { return base.exec(sql, params); }
    QVariantMap row(const QString& sql, const QVariantList& params = {})
    {
        return test::firstRow(base.db(), sql, params);
    }
    // Reads the whole counters row, so comparing it before and after a save reveals a number taken
    // from any counter, not just from the sheet's own.
    QVariantMap counters() { return row("SELECT * FROM COUNTERS"); }
    int sheetCount() { return exec("SELECT COUNT(*) FROM AMBULATLIST").toInt(); }

    // A general practitioner's complete primary sheet: nothing to warn about.
    SheetRecord cleanSheet()
    {
        // The defaults are completed with what the checks look for: without ANAMNEZA, REAL_CONDIT
        // or LEAD_MKB the save asks whether to store an incomplete sheet. AMBULATLIST_NUM is left
        // out, so the save takes the next number from the counter.
        SheetRecord s = AmbSheet::newSheetDefaults(kDay);
        s.insert("PATIENT_ID", patient);
        s.insert("AMB_OBS_SUB", AmbSheet::kPrimaryVisit);
        s.insert("ANAMNEZA", QStringLiteral("Кашлица от три дни"));
        s.insert("REAL_CONDIT", QStringLiteral("Добро общо състояние"));
        s.insert("LEAD_MKB", mkb);
        return s;
    }
    // A specialist's primary sheet with the received referral filled in.
    SheetRecord specialistSheet()
    {
        // The six fields added here are the ones the referral checks ask for, and the cases on
        // missing referral data remove exactly these. The checks also depend on officeVisitKind in
        // the context, which a test has to set separately.
        SheetRecord s = cleanSheet();
        s.insert("OPL_NUM", "123");
        s.insert("OPLAMBLIST", 45);
        s.insert("OPL_DOC_ID", opl);
        s.insert("NAPOPLDATA", kDay);
        s.insert("DOC_TYPE", "3");
        s.insert("VISIT_TYPE", "1");
        return s;
    }
    // The referral date equals the examination day, so neither the warning about an old referral
    // nor the one about a referral issued after the examination appears unless a test moves it.
    // officeVisitKind, asRead and the sick-leave dates keep their defaults.
    SheetContext context(bool specialist = false)
    {
        SheetContext c;
        c.isSpecialist = specialist;
        c.doctorId = doctor;
        c.timeField = QTime(10, 0);
        c.referralDate = kDay;
        c.today = kDay;
        return c;
    }
    // Leaves out whether a record was a note or a question. Tests for which that matters read the
    // kind from sink.records.
    std::vector<Shown> shown() const
    {
        std::vector<Shown> v;
        for (const auto& r : sink.records) v.push_back({r.caption, r.text});
        return v;
    }

    test::TempHome home;
    test::TestDatabase base;
    ui::RecordingSink sink;
    int patient = 0, doctor = 0, period = 0, mkb = 0, opl = 0;
};

}  // namespace

// Runs a table of cases, each changing a clean sheet or its context and listing the exact messages
// that must follow. The numbers in the case names identify the checks, and some names refer to
// others by them. None of these findings may block the save, so every case must end as saved. All
// cases share one database, so their sheets and any changed patient data accumulate.
TEST_F(SheetSaveTest, EachCheckWarnsWithItsOwnTextAndTheSaveGoesOnWhenTheDoctorSaysSo)
{
    using Edit = std::function<void(SheetRecord&, SheetContext&)>;
    struct Case {
        const char* name;
        bool specialist;
        Edit edit;
        std::vector<Shown> expected;
    };
    // The two procedures differ in the VSD flag, which decides whether a 3A blank is answered
    // (check 10) and whether a procedure calls for such a blank (check 11).
    const int vsdProc = exec("INSERT INTO CODEPROCEDURE (PROCEDURE_ID, PROCEDURE_CODE, VSD) VALUES (0, '89.07', 1) "
                             "RETURNING PROCEDURE_ID")
                            .toInt();
    const int plainProc = exec("INSERT INTO CODEPROCEDURE (PROCEDURE_ID, PROCEDURE_CODE, VSD) VALUES (0, '89.03', 0) "
                               "RETURNING PROCEDURE_ID")
                              .toInt();
    // A 3A blank without a matching procedure brings two messages in a row, this one and the hint
    // below, so the cases list both in this order.
    const Shown blank3A{kNote, "Пациентът е изпратен с бланка 3А, а нямате извършена нито една ВСД процедура! Изберете я от "
                               "/Извършени процедури за СИМП/."};
    const Shown blank3AHelp{kNote, "В случай че в падащия списък с процедурите липсва извършваната от вас процедура, може да я "
                                   "добавите от меню Служебни данни/Кодове. След това рестартирайте програмата!"};
    const Shown uinSize{kNote, "УИН на заместващия не е с размер 10 знака!"};

    // The first case shows that the unchanged sheet brings no message, so whatever a later case
    // shows comes from its edit. Among the rules held here: a text of spaces counts as missing,
    // findings on one sheet are joined in a fixed order, a VSD procedure in the fourth slot does
    // not answer a 3A blank while one in the third does, and a referral dated one day after the
    // examination is tolerated while two days are not.
    const std::vector<Case> cases = {
        {"clean sheet", false, [](SheetRecord&, SheetContext&) {}, {}},
        {"1 maternal without week", false,
         [](SheetRecord& s, SheetContext&) { s["COMMPROG_NUM"] = "01"; s["PROFILAKT_OBS"] = 1; },
         {lacking({"Маркирано е майчино здравеопазване, но не е маркирана гестационната седмица!"})}},
        {"2 one member", false, [](SheetRecord& s, SheetContext&) { s["LKK_MEMBERS"] = 1; },
         {lacking({"Не са попълнени данните за членът на ЛКК!"})}},
        {"3 two members", false,
         [](SheetRecord& s, SheetContext&) { s["LKK_MEMBERS"] = 2; s["LKK_UIN1"] = "1234567890"; },
         {lacking({"Не са попълнени данните за членовете на ЛКК!"})}},
        {"4 hospitalisation", false, [](SheetRecord& s, SheetContext&) { s["HOSPITALIZ"] = 1; },
         {lacking({"Не е попълнен номер на клинична пътека, а е маркирано, че пациента се хоспитализира!"})}},
        {"5 6 8 empty texts and diagnosis", false,
         [](SheetRecord& s, SheetContext&) { s["ANAMNEZA"] = QString("  "); s.remove("REAL_CONDIT"); s.remove("LEAD_MKB"); },
         {lacking({"Липсва анамнеза!", "Липсва обективно състояние!", "Липсва водещо заболяване!"})}},
        {"7 sick leave without kind", false, [](SheetRecord& s, SheetContext&) { s["ILL_LIST"] = 1; },
         {lacking({"Маркиран е болничен, но не е отбелязан видът му!"})}},
        {"9 24 substitute", true, [](SheetRecord& s, SheetContext&) { s["ZAM_UIN"] = "12345"; },
         {{kNote, "Маркиран е УИН на замаестващ, но не е отбелязано дали е заместващ или нает!"}, uinSize}},
        {"10 blank 3A without a VSD procedure", true, [](SheetRecord& s, SheetContext&) { s["DOC_TYPE"] = "3A"; },
         {blank3A, blank3AHelp}},
        {"10 the fourth slot does not count", true,
         [&](SheetRecord& s, SheetContext&) { s["DOC_TYPE"] = "3A"; s["C_SIMP_4_ID"] = vsdProc; s["C_SIMP_1_ID"] = plainProc; },
         {blank3A, blank3AHelp}},
        {"10 a VSD procedure answers a 3A blank", true,
         [&](SheetRecord& s, SheetContext&) { s["DOC_TYPE"] = "3A"; s["C_SIMP_3_ID"] = vsdProc; }, {}},
        {"11 VSD procedure without 3A", true, [&](SheetRecord& s, SheetContext&) { s["C_SIMP_2_ID"] = vsdProc; },
         {{kNote, "Пациентът не е изпратен с бланка 3А, а има извършена ВСД процедура!"}}},
        {"12 13 referral dates, paid sheet without referral data", true,
         [](SheetRecord& s, SheetContext& c) {
             // Marked as paid, the sheet may lack all six referral fields without a message. What
             // remains is the date check: 30 days before 5 March 2024 is 4 February, and that
             // distance is already enough for the warning.
             for (const char* k : {"OPL_NUM", "OPLAMBLIST", "OPL_DOC_ID", "NAPOPLDATA", "DOC_TYPE", "VISIT_TYPE"}) s.remove(k);
             s["PAY_OBSERV"] = 1;
             c.referralDate = kDay.addDays(-30);
         },
         {{kNote, "Повече от 30 дни между дата на издаване на направлението и прегледа!"}}},
        {"13 referral after the examination", true, [](SheetRecord&, SheetContext& c) { c.referralDate = kDay.addDays(2); },
         {{kNote, "Датата на прегледа предхожда дата на издаване на направлението!"}}},
        {"13 tolerates one day, 12 needs 30", true,
         [](SheetRecord&, SheetContext& c) { c.referralDate = kDay.addDays(1); }, {}},
        {"14 to 19 unpaid without referral data", true,
         [](SheetRecord& s, SheetContext& c) {
             // Removing the fields is not enough for the message about the missing date: a
             // referral date in the context is stored as NAPOPLDATA when the sheet has none, so it
             // has to be cleared as well.
             for (const char* k : {"OPL_NUM", "OPLAMBLIST", "OPL_DOC_ID", "NAPOPLDATA", "DOC_TYPE", "VISIT_TYPE"}) s.remove(k);
             c.referralDate = QDate();  // nor a date shown for it
         },
         {{kNote, "Не е попълнен номера на направлението от ОПЛ!"},
          {kNote, "Не е попълнен номера на амбулаторния лист от ОПЛ!"},
          {kNote, "Не е попълненo кой е изпращащия лекар в направлението от ОПЛ!"},
          {kNote, "Не е попълнена дата на направлението от ОПЛ!"},
          {kNote, "Не е попълнен вида на бланката (3/3А/6) от ОПЛ!"},
          {kNote, "Не е попълнен типа на заболяването (остро,хронично..) от бланката на изпращашия лекар! Можете да го "
                  "попълните в текущия амб. лист в часта Направление от ОПЛ/СИМП."}}},
        {"20 to 23 secondary without first-visit data", true,
         [](SheetRecord& s, SheetContext& c) {
             // The kind is changed both in the sheet and in the context, replacing the primary
             // kind the loop sets beforehand. On a secondary visit the missing doctor and number
             // are told with texts about the first visit instead of those used for a primary one.
             s["AMB_OBS_SUB"] = AmbSheet::kSecondaryVisit;
             c.officeVisitKind = AmbSheet::kSecondaryVisit;
             s.remove("OPL_DOC_ID");
             s.remove("OPL_NUM");
         },
         {{kNote, "Не е попълнен номера на листа от първичното посещение!"},
          {kNote, "Не е попълнена датата на първичното посещение!"},
          {kNote, "В програмата липсват данни за първичното посещение! Моля, въведете кой е изпращащият лекар, издал "
                  "направлението за СИМП към вас! Това можете да направите в текущия лист, в частта „Направление от ОПЛ/СИМП“."},
          {kNote, "В програмата липсват данни за първичното посещение! Моля, въведете номера на направлението, с което "
                  "пациентът е дошъл при вас! Това можете да направите в текущия лист, в частта „Направление от ОПЛ/СИМП“."}}},
        {"empty sub-kind: none of 10 to 23, still 24", true,
         [](SheetRecord& s, SheetContext& c) {
             // Without a visit kind in the context the missing referral number goes unreported.
             // NAET answers the question of what kind of substitute it is, so the 3-character UIN
             // is left as the single finding.
             c.officeVisitKind = QString();
             s.remove("OPL_NUM");
             s["ZAM_UIN"] = "123";
             s["NAET"] = 1;
         },
         {uinSize}},
        {"25 procedures by a general practitioner", false,
         [&](SheetRecord& s, SheetContext&) { s["C_SIMP_1_ID"] = plainProc; },
         {{kNote, "ОПЛ не може да извършва процедури за симп!"}}},
        {"26 two commission reasons", false,
         [](SheetRecord& s, SheetContext&) { s["LKK"] = 1; s["PREPARELKK"] = 1; },
         {{kNote, "Mаркирана е повече от една причина за издаване на талон за ЛКК!"}}},
        {"26 one reason is fine", false, [](SheetRecord& s, SheetContext&) { s["REQUESTLKK"] = 1; }, {}},
        {"28 prophylactic, not specified", false, [](SheetRecord& s, SheetContext&) { s["PROFILAKT_OBS"] = 1; },
         {{kNote, "Маркиран е профилактичен преглед, но не е доуточнено дали е на лице над 18 г., или е по програма "
                  "„Майчино/Детско здравеопазване“!"}}},
        {"29 programme without prophylaxis", false, [](SheetRecord& s, SheetContext&) { s["COMMPROG_NUM"] = "02"; },
         {{kNote, "Маркирана е програма за профилактичен преглед („Майчино/Детско здравеопазване“), но не е маркирано, "
                  "че прегледът е профилактичен!"}}},
        {"30 adult without prophylaxis (register already holds the patient)", false,
         [this](SheetRecord& s, SheetContext&) {
             // A patient already in the adults' register is not offered for it, so the offer does
             // not mix with the warning under test. The date stays on the shared patient for the
             // cases that follow.
             s["NOT_DISPANS_18"] = 1;
             exec("UPDATE PATIENT SET PROFILAK_REG_DATE = ? WHERE PATIENT_ID = ?", {kDay, patient});
         },
         {{kNote, "Маркиран е преглед на лице над 18 г., но не е маркирано, че е профилактичен!"}}},
        {"34 two visit reasons", false, [](SheetRecord& s, SheetContext&) { s["KONSULT_OBS"] = 1; s["WORK_EKSPERT"] = 1; },
         {{kNote, "Маркирани са повече от една причина за посещение- консултация/профилактичен/диспансерен/ВСД/рецепта на "
                  "хоспит. лице..!"}}},
        {"36 not insured", false, [](SheetRecord&, SheetContext& c) { c.patientInsured = false; },
         {{kNote, "Пациента не е здравноосигурен!"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Messages of the previous case would otherwise be counted with this one's.
        sink.records.clear();
        SheetRecord s = c.specialist ? specialistSheet() : cleanSheet();
        SheetContext ctx = context(c.specialist);
        // Set before the edit runs, so that a case can replace it with the secondary kind or with
        // an empty one.
        if (c.specialist) ctx.officeVisitKind = AmbSheet::kPrimaryVisit;
        c.edit(s, ctx);
        const SaveOutcome out = SheetSaver(base.db()).save(s, ctx);
        // Messages and outcome are checked separately: a case that shows the right text but stops
        // the save fails here.
        EXPECT_EQ(out.result, SaveOutcome::Result::Saved) << out.error.toStdString();
        EXPECT_EQ(shown(), c.expected);
    }
}

TEST_F(SheetSaveTest, MissingReferralDataTurnsTheFieldsRed)
{
    SheetRecord s = specialistSheet();
    s.remove("OPL_DOC_ID");
    s.remove("VISIT_TYPE");
    SheetContext ctx = context(true);
    ctx.officeVisitKind = AmbSheet::kPrimaryVisit;
    const SaveOutcome out = SheetSaver(base.db()).save(s, ctx);
    // The two marks come back in the outcome, since the saver is given a database and a record but
    // no window. The caller has to read them to colour its fields.
    EXPECT_TRUE(out.markReferringDoctor);
    EXPECT_TRUE(out.markReferralDate);
}

// For each way a save can stop, checks that the record, all counters, the number of sheets and a
// waiting test referral are exactly as before. The cases run in order on one database, and one of
// them closes the contract period for those after it.
TEST_F(SheetSaveTest, AStopTakesNoNumberAndWritesNothing)
{
    const int nap = exec("INSERT INTO MEDNAPRAVL (NAP_ID, DOC_TYPE) VALUES (0, '1') RETURNING NAP_ID").toInt();
    // Known starting values, so that a number taken and not given back would show in the
    // comparison of the counters row.
    exec("UPDATE COUNTERS SET AMBLIST_NUM = 7, NAPFORDIAG1_NUM = 3");
    struct Case {
        const char* name;
        std::function<void(SheetRecord&)> edit;
        // Answers handed to the recorder in order, one per question. An empty list is for the
        // stops that ask nothing.
        std::deque<bool> answers;
        SaveOutcome::Result result;
        std::vector<Shown> expected;
    };
    // Here agreeing stops the save, because the doctor wants to choose the kind first, and
    // declining stores the sheet as it is. That is the reverse of the question about an incomplete
    // sheet, where declining stops it.
    const QString kindQuestion =
        "Внимание! Вида на прегледа (първичен/вторичен )не е указан .Желаете ли да го посочите сега?";
    const std::vector<Case> cases = {
        {"visit kind unset, OK",
         [](SheetRecord& s) { s["AMBULAT_OBS"] = 0; s.remove("AMB_OBS_SUB"); },
         {true}, SaveOutcome::Result::StoppedForVisitKind, {{kNote, kindQuestion}}},
        {"no patient", [](SheetRecord& s) { s.remove("PATIENT_ID"); }, {}, SaveOutcome::Result::StoppedNoPatient,
         {{kNote, "Данните за пациента не са попълнени!"}}},
        {"no active period", [this](SheetRecord&) { exec("UPDATE PERIODS SET PERIOD_STATUS = 'приключен'"); }, {},
         SaveOutcome::Result::StoppedNoPeriod, {{kNote, "Няма активен договорен период с НЗОК!"}}},
        // Only the number typed: the doctor says "Не" to storing it without its texts and diagnosis.
        {"texts and diagnosis missing, Не",
         [this](SheetRecord& s) {
             // The case before this one closed the period in the shared database. It is made
             // active again so that this case is about the missing texts and not about the period.
             exec("UPDATE PERIODS SET PERIOD_STATUS = ?", {QStringLiteral("активен")});
             s.remove("ANAMNEZA");
             s.remove("REAL_CONDIT");
             s.remove("LEAD_MKB");
         },
         {false}, SaveOutcome::Result::StoppedIncomplete,
         {lacking({"Липсва анамнеза!", "Липсва обективно състояние!", "Липсва водещо заболяване!"})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sink.records.clear();
        sink.answers = c.answers;
        SheetRecord s = cleanSheet();
        s["OBSERV_YN"] = 1;
        s["OBS_MED_NAP1_ID"] = nap;  // a test referral waiting for its number
        // The save fills this field with 0 itself. Setting it beforehand keeps the record
        // comparable with its copy after a stop.
        s["CURRENT_ZAM_DOC"] = 0;
        c.edit(s);
        // Copied after the edit, so the comparison shows what the save changed and not what the
        // case did.
        const SheetRecord before = s;
        const QVariantMap countersBefore = counters();
        const SaveOutcome out = SheetSaver(base.db()).save(s, context());
        EXPECT_EQ(out.result, c.result);
        EXPECT_EQ(shown(), c.expected);
        EXPECT_EQ(s, before);
        EXPECT_EQ(counters(), countersBefore);
        EXPECT_EQ(sheetCount(), 0);
        // The referral's own row is checked as well, because a save writes its number there in
        // addition to the sheet.
        EXPECT_TRUE(row("SELECT NAP_NUM FROM MEDNAPRAVL WHERE NAP_ID = ?", {nap}).value("NAP_NUM").isNull());
        // The window puts the cursor into the first text told missing.
        EXPECT_EQ(out.missingText, c.result == SaveOutcome::Result::StoppedIncomplete ? "ANAMNEZA" : "");
    }

    // Cancel to the visit-kind question saves the sheet as it is.
    exec("UPDATE PERIODS SET PERIOD_STATUS = ?", {QStringLiteral("активен")});
    sink.records.clear();
    sink.answers = {false};
    SheetRecord s = cleanSheet();
    // With AMBULAT_OBS at 0 and no sub-kind the sheet has no visit kind, which is what brings the
    // question.
    s["AMBULAT_OBS"] = 0;
    s.remove("AMB_OBS_SUB");
    EXPECT_TRUE(SheetSaver(base.db()).save(s, context()).saved());
    EXPECT_EQ(shown(), (std::vector<Shown>{{kNote, kindQuestion}}));
}

// Goes through the registers one after another on the same patient: maternal care, adults'
// prophylaxis and the dispensary. An accepted offer must reach the patient's row together with a
// stored sheet and not without one, so the first part accepts the offer and then lets the save
// stop.
TEST_F(SheetSaveTest, RegisterOffersApplyOnlyWhenTheSheetIsSaved)
{
    const auto maternal = [this] {
        SheetRecord s = cleanSheet();
        s["COMMPROG_NUM"] = "01";
        s["PROFILAKT_OBS"] = 1;
        // The week keeps the warning about a missing gestational week away and is also the value
        // later expected in the register.
        s["GESTAC_WEEK"] = 12;
        return s;
    };
    const QString offer = "Желаете ли пациентката да бъде включен в регистър Майчино здравеопазване?";

    // Accepted, but the save stops: the patient is not entered.
    exec("UPDATE PERIODS SET PERIOD_STATUS = 'приключен'");
    // The offer is agreed to, but the closed period stops the save afterwards. The patient's row
    // must still have no register date.
    SheetRecord s = maternal();
    sink.answers = {true};
    EXPECT_EQ(SheetSaver(base.db()).save(s, context()).result, SaveOutcome::Result::StoppedNoPeriod);
    EXPECT_TRUE(row("SELECT WOMREG_DATE FROM PATIENT WHERE PATIENT_ID = ?", {patient}).value("WOMREG_DATE").isNull());

    // A secondary visit: told, the sheet is saved, the patient is not entered.
    exec("UPDATE PERIODS SET PERIOD_STATUS = ?", {QStringLiteral("активен")});
    sink.records.clear();
    s = maternal();
    // A secondary visit is told that the entry is not possible instead of being offered it, so no
    // answer is queued here.
    s["AMB_OBS_SUB"] = AmbSheet::kSecondaryVisit;
    EXPECT_TRUE(SheetSaver(base.db()).save(s, context()).saved());
    EXPECT_EQ(shown(), (std::vector<Shown>{{kWarn, "Не можете да включите в регистър Майчино здравеопазване пациентка при "
                                                   "вторичен преглед! Прегледът ви ще отпадне!"}}));
    EXPECT_TRUE(row("SELECT WOMREG_DATE FROM PATIENT WHERE PATIENT_ID = ?", {patient}).value("WOMREG_DATE").isNull());

    // Accepted and saved.
    sink.records.clear();
    sink.answers = {true};
    s = maternal();
    SheetContext ctx = context();
    // The register stores the diagnosis as a code, while the sheet holds a key in LEAD_MKB. The
    // code expected in WOMREG_MKB is the one handed over in the context; the register date is the
    // sheet's day.
    ctx.leadDiagnosisCode = "Z34.0";
    EXPECT_TRUE(SheetSaver(base.db()).save(s, ctx).saved());
    EXPECT_EQ(shown(), (std::vector<Shown>{{kNote, offer}}));
    const QVariantMap p = row("SELECT WOMREG_DATE, WOMREG_MKB, WOMREG_GESTAC FROM PATIENT WHERE PATIENT_ID = ?", {patient});
    EXPECT_EQ(p.value("WOMREG_DATE").toDate(), kDay);
    EXPECT_EQ(p.value("WOMREG_MKB").toString(), "Z34.0");
    EXPECT_EQ(p.value("WOMREG_GESTAC").toString(), "12");

    // The adults' prophylaxis register, general practitioner.
    sink.records.clear();
    sink.answers = {true};
    s = cleanSheet();
    s["PROFILAKT_OBS"] = 1;
    s["NOT_DISPANS_18"] = 1;
    EXPECT_TRUE(SheetSaver(base.db()).save(s, context()).saved());
    EXPECT_EQ(shown(), (std::vector<Shown>{
                           {kNote, "Желаете ли пациента да бъде включен в регистър „Профилактични прегледи на лица над 18 г.“?"}}));
    const QVariantMap q = row("SELECT PROFILAK_REG_DATE, PROFILAK_REG_MKB FROM PATIENT WHERE PATIENT_ID = ?", {patient});
    EXPECT_EQ(q.value("PROFILAK_REG_DATE").toDate(), kDay);
    // The sheet's lead diagnosis in this fixture is Z34.0, yet this register receives Z00.0: the
    // code written here is not copied from the sheet.
    EXPECT_EQ(q.value("PROFILAK_REG_MKB").toString(), "Z00.0");

    // The dispensary register: offered with the saved sheet's number; a patient struck off is only told.
    sink.records.clear();
    s = cleanSheet();
    s["DISP_OBS"] = 1;
    SaveOutcome out = SheetSaver(base.db()).save(s, context());
    // Unlike the other registers, this one is not asked about by the save. The outcome carries the
    // patient, the diagnoses and the sheet number, and the offer itself is left to the caller,
    // which is why no message may have been shown.
    ASSERT_TRUE(out.dispensaryOffer.has_value());
    EXPECT_EQ(out.dispensaryOffer->patientId, patient);
    EXPECT_EQ(out.dispensaryOffer->leadMkbId, mkb);
    EXPECT_FALSE(out.dispensaryOffer->secondMkbId.has_value());
    // The number exists only once the sheet is stored, so the offer must be built after numbering.
    // Comparing it with the updated record catches an offer that was filled in too early.
    EXPECT_EQ(out.dispensaryOffer->sheetNumber, s.value("AMBULATLIST_NUM").toInt());
    EXPECT_GT(out.dispensaryOffer->sheetNumber, 0);
    EXPECT_TRUE(shown().empty());

    // An entry with an end date for the same patient and diagnosis means struck off. The next save
    // then gives a message and no offer.
    exec("INSERT INTO DISP_PATIENTS (DISP_ID, PATH_ID, MKB_ID, ENDDATE) VALUES (0, ?, ?, ?)", {patient, mkb, kDay});
    s = cleanSheet();
    s["DISP_OBS"] = 1;
    out = SheetSaver(base.db()).save(s, context());
    EXPECT_FALSE(out.dispensaryOffer.has_value());
    EXPECT_EQ(shown(), (std::vector<Shown>{{kWarn, "Извършвате диспансерeн преглед, а пациента е отписан по тази диагноза "
                                                   "от диспансерния ви регистър!"}}));
}

// Saves one sheet that needs a number of nearly every kind and compares it with prepared counters.
// The same database then serves to check typed numbers, first one already used in the same year
// and then the same one in the next year.
TEST_F(SheetSaveTest, TheSheetAndItsDocumentsAreNumberedFromTheCounters)
{
    const int nap = exec("INSERT INTO MEDNAPRAVL (NAP_ID, DOC_TYPE) VALUES (0, '1') RETURNING NAP_ID").toInt();
    const int rp = exec("INSERT INTO RPFORM (RPFORM_ID, MONTH_RECEPT) VALUES (0, 0) RETURNING RPFORM_ID").toInt();
    // Started counters step by one: 41 gives sheet 42, 9 gives test referral 10, 4 gives
    // commission number 5. Three others begin as NULL, and they are not treated alike: the
    // consultation referral and the prescription still get 1, while the sick-leave number stays
    // empty.
    exec("UPDATE COUNTERS SET AMBLIST_NUM = 41, NAPFORDIAG1_NUM = 9, LKK_TAL_NUM = 4, MEDNAP1_NUM = NULL, "
         "BOLNICH_NUM = NULL, RECEPT_COUNT = NULL");

    SheetRecord s = cleanSheet();
    s["OBSERV_YN"] = 1;
    s["OBS_MED_NAP1_ID"] = nap;
    s["CONSULT_SIMP"] = 1;
    s["SIMP_NUM_1"] = "05";  // speciality chosen, referral row not made yet
    s["ILL_LIST"] = 1;
    s["FIRSTLIST"] = 1;
    s["FIRSTRC_ID"] = rp;
    s["RECEPT_VISIT"] = 1;
    SheetContext ctx = context();
    // One step of the commission counter serves both LKK_NUM and LKK_TALON_NUM, so both must read
    // 5 and not 5 and 6.
    ctx.commissionTalon = true;
    const SaveOutcome out = SheetSaver(base.db()).save(s, ctx);
    ASSERT_TRUE(out.saved()) << out.error.toStdString();
    EXPECT_TRUE(shown().empty());

    const QVariantMap stored = row("SELECT * FROM AMBULATLIST WHERE AMBULLIST_ID = ?", {out.sheetId});
    EXPECT_EQ(stored.value("AMBULATLIST_NUM").toInt(), 42);
    EXPECT_EQ(stored.value("NAP_OBSERV_1").toInt(), 10);
    EXPECT_EQ(stored.value("LKK_NUM").toInt(), 5);
    EXPECT_EQ(stored.value("LKK_TALON_NUM").toInt(), 5);
    EXPECT_EQ(stored.value("MED_NAP_1").toInt(), 1);
    EXPECT_TRUE(stored.value("HOSPLIST_NUM").isNull());  // the sick-leave counter was never started
    EXPECT_EQ(stored.value("REP_NUM_1").toInt(), 1);
    EXPECT_EQ(stored.value("RECEPTTYPE").toString(), "О");
    EXPECT_EQ(stored.value("PERIOD_ID").toInt(), period);
    EXPECT_EQ(stored.value("DOC_ID").toInt(), doctor);
    EXPECT_EQ(stored.value("CURRENT_ZAM_DOC").toInt(), 0);
    EXPECT_EQ(s.value("AMBULLIST_ID").toInt(), out.sheetId);  // the record shows the stored row
    EXPECT_EQ(s.value("AMBULATLIST_NUM").toInt(), 42);

    const QVariantMap c = counters();
    EXPECT_EQ(c.value("AMBLIST_NUM").toInt(), 42);
    EXPECT_EQ(c.value("NAPFORDIAG1_NUM").toInt(), 10);
    // An unstarted sick-leave counter stays NULL. Turning it into 0 or 1 would begin a numbering
    // that the practice has not set up.
    EXPECT_TRUE(c.value("BOLNICH_NUM").isNull());

    // The test referral's row carries the sheet.
    const QVariantMap n = row("SELECT * FROM MEDNAPRAVL WHERE NAP_ID = ?", {nap});
    // Sheet and referral point at each other: the sheet holds number 10 in NAP_OBSERV_1, and the
    // referral's row holds the same number with the key and number of the sheet. Both sides have
    // to be written by the same save.
    EXPECT_EQ(n.value("NAP_NUM").toInt(), 10);
    EXPECT_EQ(n.value("AMBLIST_ID").toInt(), out.sheetId);
    EXPECT_EQ(n.value("AMBLIST_NUM").toInt(), 42);
    EXPECT_EQ(n.value("PATIENT_ID").toInt(), patient);
    EXPECT_EQ(n.value("DOC_ID").toInt(), doctor);

    // A typed number that a sheet of the same year holds is only a warning; one of another year is not.
    sink.records.clear();
    SheetRecord typed = cleanSheet();
    typed["AMBULATLIST_NUM"] = 42;
    ASSERT_TRUE(SheetSaver(base.db()).save(typed, context()).saved());
    EXPECT_EQ(shown(), (std::vector<Shown>{{kNote, "Дублиран номер на амбулаторен лист!"}}));
    EXPECT_EQ(typed.value("AMBULATLIST_NUM").toInt(), 42);
    EXPECT_EQ(counters().value("AMBLIST_NUM").toInt(), 42);  // a typed number takes nothing

    sink.records.clear();
    SheetRecord nextYear = cleanSheet();
    nextYear["OBSERV_DATA"] = QDate(2025, 1, 2);
    nextYear["AMBULATLIST_NUM"] = 42;
    SheetContext inTheNewYear = context();
    // Today moves along with the sheet. Left at 5 March 2024, a sheet of 2 January 2025 would
    // bring the question about a future date, and the check for no messages would fail.
    inTheNewYear.today = QDate(2025, 1, 2);
    ASSERT_TRUE(SheetSaver(base.db()).save(nextYear, inTheNewYear).saved());
    EXPECT_TRUE(shown().empty());
}

TEST_F(SheetSaveTest, AReopenedSheetIsUpdatedInPlace)
{
    SheetRecord s = cleanSheet();
    // The save writes the new key, number and time back into the record. That key is what makes
    // the second save update the row instead of adding another.
    ASSERT_TRUE(SheetSaver(base.db()).save(s, context()).saved());
    const int id = s.value("AMBULLIST_ID").toInt();
    const int number = s.value("AMBULATLIST_NUM").toInt();
    const QTime time = s.value("OBSERV_TIME").toTime();

    s["TERAPY"] = QStringLiteral("Парацетамол 500 мг");
    SheetContext later = context();
    later.timeField = QTime(15, 0);  // the time of a saved sheet is not spaced again
    const SaveOutcome out = SheetSaver(base.db()).save(s, later);
    ASSERT_TRUE(out.saved()) << out.error.toStdString();
    EXPECT_EQ(out.sheetId, id);
    EXPECT_EQ(sheetCount(), 1);
    const QVariantMap stored = row("SELECT * FROM AMBULATLIST WHERE AMBULLIST_ID = ?", {id});
    EXPECT_EQ(stored.value("TERAPY").toString(), QStringLiteral("Парацетамол 500 мг"));
    EXPECT_EQ(stored.value("AMBULATLIST_NUM").toInt(), number);
    EXPECT_EQ(stored.value("OBSERV_TIME").toTime(), time);
    // The update must not take another number, so the counter still equals the number given by the
    // first save.
    EXPECT_EQ(counters().value("AMBLIST_NUM").toInt(), number);

    // A sheet another user deleted meanwhile is not silently lost: the save fails and says so.
    exec("DELETE FROM AMBULATLIST WHERE AMBULLIST_ID = ?", {id});
    const SheetRecord before = s;
    sink.records.clear();
    // The update finds no row to change. This has to count as a failure, since the record still
    // carries the old key and the doctor would otherwise believe the text stored; the record keeps
    // what was typed.
    EXPECT_EQ(SheetSaver(base.db()).save(s, later).result, SaveOutcome::Result::Failed);
    EXPECT_EQ(s, before);
    ASSERT_EQ(sink.records.size(), 1u);
}

// Makes the save fail in two ways, by a lock held too long and by an error raised for the row. In
// both, the numbers taken on the way must be undone and the record left untouched, so that the
// same record can be saved again.
TEST_F(SheetSaveTest, AFailedSaveLeavesCountersAndRecordAsTheyWere)
{
    const int nap = exec("INSERT INTO MEDNAPRAVL (NAP_ID, DOC_TYPE) VALUES (0, '1') RETURNING NAP_ID").toInt();
    exec("UPDATE COUNTERS SET AMBLIST_NUM = 5, NAPFORDIAG1_NUM = 5");
    const auto sheet = [&] {
        SheetRecord s = cleanSheet();
        s["OBSERV_YN"] = 1;
        s["OBS_MED_NAP1_ID"] = nap;
        // The save fills this in itself; present from the start, it does not disturb the
        // comparison of the record with its copy.
        s["CURRENT_ZAM_DOC"] = 0;
        return s;
    };

    // Another workstation holds the counters past the lock time-out.
    {
        // Runs the update on a connection of its own and leaves it uncommitted. Setting the
        // counter to its own value changes no number but locks the row, which is all the save
        // needs to run into.
        test::PendingChange holder(base.path(), "UPDATE COUNTERS SET AMBLIST_NUM = AMBLIST_NUM");

        SheetRecord s = sheet();
        const SheetRecord before = s;
        const QVariantMap countersBefore = counters();
        // The second argument limits how long the save waits for a lock. The value 1 makes it give
        // up soon; the tests that expect the wait to succeed pass 30.
        const SaveOutcome out = SheetSaver(base.db(), 1).save(s, context());
        EXPECT_EQ(out.result, SaveOutcome::Result::Failed);
        EXPECT_TRUE(out.lockConflict) << out.error.toStdString();
        EXPECT_EQ(shown(), (std::vector<Shown>{
                               {kWarn, "Амбулаторния лист или данни свързани с преглеждания пациент се редактират в момента "
                                       "от друг потребител на програмата! Не е възможно да редактирате същия документ! "
                                       "Записа е невъзможен!"}}));
        EXPECT_EQ(s, before);
        // Released before the last comparison and before the second half, which has to fail on the
        // trigger and not on this lock.
        holder.rollback();
        EXPECT_EQ(counters(), countersBefore);
    }

    // The database refuses the row itself.
    test::executeImmediate(base.db(), "CREATE EXCEPTION SHEET_REFUSED 'refused'");
    // Refuses the row only when NOTES is "x". The failure therefore comes from the insert itself,
    // and changing the note is enough to make the same record acceptable later on.
    test::executeImmediate(base.db(), "CREATE TRIGGER AMBULATLIST_REFUSE FOR AMBULATLIST ACTIVE BEFORE INSERT "
                                      "POSITION 5 AS BEGIN IF (NEW.NOTES = 'x') THEN EXCEPTION SHEET_REFUSED; END");
    sink.records.clear();
    SheetRecord s = sheet();
    s["NOTES"] = "x";
    const SheetRecord before = s;
    const QVariantMap countersBefore = counters();
    const SaveOutcome out = SheetSaver(base.db()).save(s, context());
    EXPECT_EQ(out.result, SaveOutcome::Result::Failed);
    // An error raised by the database must not be presented as another user editing the sheet,
    // because the doctor would then wait for a lock that does not exist.
    EXPECT_FALSE(out.lockConflict);
    ASSERT_EQ(sink.records.size(), 1u);
    EXPECT_EQ(sink.records[0].caption, kWarn);
    EXPECT_TRUE(sink.records[0].text.startsWith("Амбулаторният лист не е записан")) << sink.records[0].text.toStdString();
    EXPECT_EQ(s, before);
    EXPECT_EQ(counters(), countersBefore);
    EXPECT_EQ(sheetCount(), 0);
    EXPECT_TRUE(row("SELECT NAP_NUM FROM MEDNAPRAVL WHERE NAP_ID = ?", {nap}).value("NAP_NUM").isNull());

    // The same record saves once the cause is gone.
    s["NOTES"] = "y";
    EXPECT_TRUE(SheetSaver(base.db()).save(s, context()).saved());
    // The counter stood at 5 and the refused save took nothing, so the next sheet gets 6. A 7 here
    // would mean that the failure left a gap.
    EXPECT_EQ(s.value("AMBULATLIST_NUM").toInt(), 6);
}

// First holds the counter in an open transaction and lets a save run against it, then starts two
// complete saves on separate attachments. The counter's row lock puts the savers in line, so each
// reads the value the other has committed.
TEST_F(SheetSaveTest, TwoWorkstationsSavingAtOnceGetDifferentNumbers)
{
    exec("UPDATE COUNTERS SET AMBLIST_NUM = 100");
    // The first workstation is in the middle of its save, holding the sheet counter.
    test::PendingChange first(base.path(), "UPDATE COUNTERS SET AMBLIST_NUM = AMBLIST_NUM + 1 RETURNING AMBLIST_NUM");
    ASSERT_EQ(first.result().toInt(), 101);
    SheetRecord s = cleanSheet();
    // Runs on its own thread, because the save blocks until the counter is free. Until get()
    // returns, this thread must leave the record and the fixture's database alone; it touches the
    // other connection instead.
    auto saving = std::async(std::launch::async, [&] { return SheetSaver(base.db(), 30).save(s, context()); });
    EXPECT_EQ(saving.wait_for(std::chrono::milliseconds(400)), std::future_status::timeout);  // it waits
    first.commit();
    const SaveOutcome out = saving.get();
    ASSERT_TRUE(out.saved()) << out.error.toStdString();
    EXPECT_EQ(s.value("AMBULATLIST_NUM").toInt(), 102);

    // Two full saves on two attachments at the same moment.
    db::Database second;
    // A second attachment, so that the two saves compete in the database and do not share one
    // connection.
    second.connect(base.path());
    SheetRecord a = cleanSheet(), b = cleanSheet();
    auto fa = std::async(std::launch::async, [&] { return SheetSaver(base.db(), 30).save(a, context()); });
    auto fb = std::async(std::launch::async, [&] { return SheetSaver(second, 30).save(b, context()); });
    ASSERT_TRUE(fa.get().saved());
    ASSERT_TRUE(fb.get().saved());
    const int na = a.value("AMBULATLIST_NUM").toInt(), nb = b.value("AMBULATLIST_NUM").toInt();
    EXPECT_NE(na, nb);
    // Either save may come first, so the pair is checked by its smaller and larger number. With
    // 102 already given, they must be 103 and 104, without a gap.
    EXPECT_EQ(std::min(na, nb), 103);
    EXPECT_EQ(std::max(na, nb), 104);
}

// Checks the spacing rule first as a plain calculation on given times and then through real saves.
// In the calculation a new sheet lands one interval after the latest examination when it would be
// too close to it or before it, and the kind of that latest examination picks the interval.
TEST_F(SheetSaveTest, TheTimeOfANewSheetFollowsTheDaysLatestExamination)
{
    // Describes the latest examination of the day. The defaults make it a primary visit, so a case
    // names just what differs.
    const auto L = [](QTime t, QString kind = AmbSheet::kPrimaryVisit, bool disp = false, QString prog = {}, bool vsd = false) {
        return std::optional<LatestExamination>(LatestExamination{t, kind, disp, prog, vsd});
    };
    // With no settings the interval is 20 minutes, as the cases using it show: 10:50 becomes
    // 11:10.
    const SpacingIntervals none;
    // The cases show what each value is for: 15 follows a primary visit, 25 a secondary one, 30 a
    // dispensary one, and 40 a maternal one for a specialist. For a general practitioner a
    // maternal visit uses the 25.
    const SpacingIntervals set{15, 25, 30, 40};
    struct Case {
        const char* name;
        QTime field;
        std::optional<LatestExamination> latest;
        SpacingIntervals intervals;
        bool specialist;
        bool timePost;
        QTime expected;
    };
    // Odd seconds and milliseconds make it visible that the new time is the latest one plus whole
    // minutes: they reappear in each computed result and are absent where the typed time is kept.
    const QTime l1050(10, 50, 17, 250);
    // Some traces: 11:30 is 40 minutes after 10:50 and is kept, but with timePost set it is pulled
    // back to 11:10. 23:50 plus 20 would pass midnight and becomes 23:59. 10:30 plus 95 is 12:05,
    // and 10:45:05 plus 150 is 13:15:05, so intervals of an hour and more carry into the hours. A
    // setting of -10 gives the latest time itself and not an earlier one.
    const std::vector<Case> cases = {
        {"first of the day", QTime(9, 3), std::nullopt, set, false, true, QTime(9, 3)},
        {"too close after a primary", QTime(10, 55), L(l1050), set, false, false, QTime(11, 5, 17, 250)},
        {"far enough", QTime(11, 30), L(l1050), none, false, false, QTime(11, 30)},
        {"far enough, but always spaced", QTime(11, 30), L(l1050), none, false, true, QTime(11, 10, 17, 250)},
        {"typed before the latest", QTime(9, 0), L(l1050), none, false, false, QTime(11, 10, 17, 250)},
        {"secondary", QTime(10, 51), L(l1050, AmbSheet::kSecondaryVisit), set, false, false, QTime(11, 15, 17, 250)},
        {"dispensary", QTime(10, 51), L(l1050, "", true), set, false, false, QTime(11, 20, 17, 250)},
        {"maternal, general practitioner: secondary interval", QTime(10, 51), L(l1050, "", false, "01"), set, false,
         false, QTime(11, 15, 17, 250)},
        {"maternal, specialist", QTime(10, 51), L(l1050, "", false, "01"), set, true, false, QTime(11, 30, 17, 250)},
        {"VSD, specialist: always 20", QTime(10, 51), L(l1050, "", true, "01", true), set, true, false,
         QTime(11, 10, 17, 250)},
        {"23:50 + 20 stays on the day", QTime(23, 55), L(QTime(23, 50)), none, false, false, QTime(23, 59)},
        {"interval of 60", QTime(10, 0), L(QTime(10, 30)), SpacingIntervals{60, {}, {}, {}}, false, false, QTime(11, 30)},
        {"interval of 95", QTime(10, 0), L(QTime(10, 30)), SpacingIntervals{95, {}, {}, {}}, false, false, QTime(12, 5)},
        {"interval of 150", QTime(10, 0), L(QTime(10, 45, 5)), SpacingIntervals{150, {}, {}, {}}, false, false,
         QTime(13, 15, 5)},
        {"negative setting", QTime(10, 0), L(QTime(10, 30)), SpacingIntervals{-10, {}, {}, {}}, false, false,
         QTime(10, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QTime t = SheetSaver::spacedTime(c.field, c.latest, c.intervals, c.specialist, c.timePost);
        EXPECT_EQ(t, c.expected) << t.toString("HH:mm:ss.zzz").toStdString();
        if (c.latest) {
            // Holds for every case with a latest examination, whatever the setting: a new sheet is
            // not placed before it. It backs up the exact values above when cases are added.
            EXPECT_GE(t, c.latest->time);
        }
    }

    // On the database: the latest examination of the day, whatever its doctor, with the practice's settings.
    exec("UPDATE COMMONDATA SET OBSERV_TIME_DEL = 15");
    SheetRecord earlier = cleanSheet();
    // This time is replaced: a new sheet takes its time from the context's field, 10:50, as the
    // check after the save shows.
    earlier["OBSERV_TIME"] = QTime(8, 0);
    SheetContext ctx = context();
    ctx.timeField = QTime(10, 50);
    ASSERT_TRUE(SheetSaver(base.db()).save(earlier, ctx).saved());
    EXPECT_EQ(earlier.value("OBSERV_TIME").toTime(), QTime(10, 50));

    SheetRecord next = cleanSheet();
    // 10:55 is five minutes after the stored 10:50, less than the practice's 15, so the sheet
    // moves to 11:05.
    ctx.timeField = QTime(10, 55);
    ASSERT_TRUE(SheetSaver(base.db()).save(next, ctx).saved());
    EXPECT_EQ(next.value("OBSERV_TIME").toTime(), QTime(11, 5));

    SheetRecord otherDay = cleanSheet();
    // The next day has no examination yet, so 10:55 stays although the day before is occupied. The
    // date is after the context's today, and the question this brings is agreed to because no
    // answer is queued.
    otherDay["OBSERV_DATA"] = kDay.addDays(1);
    ASSERT_TRUE(SheetSaver(base.db()).save(otherDay, ctx).saved());
    EXPECT_EQ(otherDay.value("OBSERV_TIME").toTime(), QTime(10, 55));
}

// Adds up the days of one patient step by step around the limit: 20, then 35, then exactly 40,
// then 45. The message belongs to the last step, as 40 itself does not exceed the limit.
TEST_F(SheetSaveTest, MoreThanFortySickLeaveDaysInAYearAreReported)
{
    const QString warning = "Общия брой болнични дни на този пациент надхвърля 40 дни за тази година!";
    SheetRecord earlier = cleanSheet();
    earlier["NUMHOSP_DAY"] = 20;
    ASSERT_TRUE(SheetSaver(base.db()).save(earlier, context()).saved());
    SheetRecord lastYear = cleanSheet();
    // Falls in the previous calendar year. Counted in, its 30 days would bring the sum to 50 and
    // make the warning appear long before it is due.
    lastYear["OBSERV_DATA"] = QDate(2023, 12, 20);
    lastYear["NUMHOSP_DAY"] = 30;
    ASSERT_TRUE(SheetSaver(base.db()).save(lastYear, context()).saved());
    EXPECT_TRUE(shown().empty());

    SheetRecord fifteen = cleanSheet();
    fifteen["NUMHOSP_DAY"] = 15;
    ASSERT_TRUE(SheetSaver(base.db()).save(fifteen, context()).saved());
    EXPECT_TRUE(shown().empty());  // 35 this year

    // Saving the same sheet again counts it once.
    fifteen["NUMHOSP_DAY"] = 20;
    ASSERT_TRUE(SheetSaver(base.db()).save(fifteen, context()).saved());
    EXPECT_TRUE(shown().empty());  // 40

    fifteen["NUMHOSP_DAY"] = 25;
    ASSERT_TRUE(SheetSaver(base.db()).save(fifteen, context()).saved());
    EXPECT_EQ(shown(), (std::vector<Shown>{{kWarn, warning}}));  // 45
}

// Follows one sheet edited at two workstations. The context's asRead says what this window read;
// the save compares it with the stored row and stops when somebody else has changed it. The steps
// cover an untouched row, a change to another field, and a change to the same field.
TEST_F(SheetSaveTest, ASavedSheetAnotherWorkstationChangedIsNeverOverwrittenUnseen)
{
    SheetRecord s = cleanSheet();
    ASSERT_TRUE(SheetSaver(base.db()).save(s, context()).saved());
    const int id = s.value("AMBULLIST_ID").toInt();
    // Has to be copied before the record is edited. Taken later, it would contain this window's
    // own changes and differ from the stored row without anybody else having touched it.
    const SheetRecord asRead = s;  // what this workstation's window read
    const auto stored = [&](const char* column) {
        return row("SELECT * FROM AMBULATLIST WHERE AMBULLIST_ID = ?", {id}).value(column).toString();
    };

    // Nobody else has touched it: the save compares and goes through.
    s["NOTES"] = QStringLiteral("контрола след седмица");
    SheetContext ctx = context();
    ctx.asRead = asRead;
    ASSERT_TRUE(SheetSaver(base.db()).save(s, ctx).saved());
    // After a successful save the record matches the stored row again, so it becomes the base for
    // the next comparison.
    const SheetRecord asReadNow = s;

    // Another workstation stores a new anamnesis; this one changed the therapy meanwhile.
    const auto elsewhere = [&](const QString& sql, const QVariantList& params) {
        // Makes the change on another connection and commits it at once, as a finished save
        // elsewhere would.
        test::PendingChange other(base.path(), sql, params);
        other.commit();
    };
    elsewhere("UPDATE AMBULATLIST SET ANAMNEZA = ? WHERE AMBULLIST_ID = ?",
              {QStringLiteral("Кашлица и хрема от пет дни"), id});
    const QVariantMap countersBefore = counters();
    s["TERAPY"] = QStringLiteral("Парацетамол 500 мг");
    // The base is the row as last saved here, before the other workstation's anamnesis and without
    // this window's new therapy.
    ctx.asRead = asReadNow;
    sink.records.clear();
    sink.answers = {false};
    const SheetRecord typed = s;
    SaveOutcome out = SheetSaver(base.db()).save(s, ctx);
    EXPECT_EQ(out.result, SaveOutcome::Result::StoppedChangedElsewhere);
    // Lists what changed in the database since it was read. The therapy edited in this window does
    // not belong here, although it differs from the stored row as well.
    EXPECT_EQ(out.changedElsewhere, QStringList{"ANAMNEZA"});
    // Declining to look means the stored row is not handed back, so the caller has nothing to
    // replace its base with and the next save stops again.
    EXPECT_FALSE(out.storedRow.has_value());
    ASSERT_EQ(sink.records.size(), 1u);
    EXPECT_EQ(sink.records[0].kind, ui::MessageRecord::Kind::Question);
    EXPECT_EQ(sink.records[0].caption, kWarn);
    EXPECT_TRUE(sink.records[0].text.startsWith("Амбулаторният лист е променен от друг потребител"))
        << sink.records[0].text.toStdString();
    EXPECT_EQ(s, typed);
    EXPECT_EQ(stored("ANAMNEZA"), "Кашлица и хрема от пет дни");
    // A new sheet starts with this template as its therapy. Finding it still stored shows that not
    // even the field without a conflict was written.
    EXPECT_EQ(stored("TERAPY"), AmbSheet::kTherapyTemplate);
    EXPECT_EQ(counters(), countersBefore);

    // The doctor asks to see it: the stored row comes back and the message lists what differs, by the field's name.
    sink.records.clear();
    sink.answers = {true};
    out = SheetSaver(base.db()).save(s, ctx);
    EXPECT_EQ(out.result, SaveOutcome::Result::StoppedChangedElsewhere);
    ASSERT_TRUE(out.storedRow.has_value());
    EXPECT_EQ(out.storedRow->value("ANAMNEZA").toString(), "Кашлица и хрема от пет дни");
    ASSERT_EQ(sink.records.size(), 2u);
    // Preceded by a line break and no mark: the mark is for fields changed on both sides, and here
    // the anamnesis was changed by the other workstation alone.
    EXPECT_TRUE(sink.records[1].text.contains("\nАнамнеза: Кашлица и хрема от пет дни\n")) << sink.records[1].text.toStdString();
    EXPECT_FALSE(sink.records[1].text.contains("*"));
    EXPECT_EQ(stored("TERAPY"), AmbSheet::kTherapyTemplate);

    // Compared with the row the doctor was shown (his change on top of it), the save goes through: both changes kept.
    s["ANAMNEZA"] = out.storedRow->value("ANAMNEZA");
    ctx.asRead = *out.storedRow;
    ASSERT_TRUE(SheetSaver(base.db()).save(s, ctx).saved());
    EXPECT_EQ(stored("ANAMNEZA"), "Кашлица и хрема от пет дни");
    EXPECT_EQ(stored("TERAPY"), "Парацетамол 500 мг");

    // Both wrote the same field: the message marks it, and the stored text is the other one's until this doctor,
    // having seen it, saves again.
    ctx.asRead = s;
    // Changes one field that this window will edit too and empties one that it leaves alone, so a
    // single message shows both a marked line and an unmarked one.
    elsewhere("UPDATE AMBULATLIST SET TERAPY = ?, LEAD_MKB = NULL WHERE AMBULLIST_ID = ?",
              {QStringLiteral("Ибупрофен 400 мг"), id});
    s["TERAPY"] = QStringLiteral("Аспирин 500 мг");
    sink.records.clear();
    out = SheetSaver(base.db()).save(s, ctx);
    EXPECT_EQ(out.result, SaveOutcome::Result::StoppedChangedElsewhere);
    // Compared as sets, so the test does not depend on the order in which the columns are listed.
    EXPECT_EQ(QSet<QString>(out.changedElsewhere.begin(), out.changedElsewhere.end()),
              (QSet<QString>{"TERAPY", "LEAD_MKB"}));
    ASSERT_EQ(sink.records.size(), 2u);
    EXPECT_TRUE(sink.records[1].text.contains("* Терапия: Ибупрофен 400 мг")) << sink.records[1].text.toStdString();
    // An emptied field is shown as a word in brackets, because a blank after the colon would not
    // tell the doctor that the value was removed.
    EXPECT_TRUE(sink.records[1].text.contains("Основна диагноза (МКБ): (празно)")) << sink.records[1].text.toStdString();
    EXPECT_EQ(stored("TERAPY"), "Ибупрофен 400 мг");
    ctx.asRead = *out.storedRow;
    // Accepts the other workstation's removal. The therapy is kept as typed here, so this save
    // knowingly replaces the other's text.
    s["LEAD_MKB"] = QVariant();
    ASSERT_TRUE(SheetSaver(base.db()).save(s, ctx).saved());
    EXPECT_EQ(stored("TERAPY"), "Аспирин 500 мг");
}

// The comparison with the stored row is of use only if the row cannot change between the check and
// the write. The two halves hold the row open from another connection, first until it commits and
// then beyond the time the save is willing to wait.
TEST_F(SheetSaveTest, AWorkstationInTheMiddleOfSavingTheSameSheetIsWaitedFor)
{
    SheetRecord s = cleanSheet();
    ASSERT_TRUE(SheetSaver(base.db()).save(s, context()).saved());
    const int id = s.value("AMBULLIST_ID").toInt();
    SheetContext ctx = context();
    // Set before the therapy is edited, so it holds what was read and not what was typed.
    ctx.asRead = s;
    s["TERAPY"] = QStringLiteral("Парацетамол 500 мг");

    // The other one commits while this save waits for the row: the save sees its change and writes nothing.
    {
        test::PendingChange other(base.path(), "UPDATE AMBULATLIST SET ANAMNEZA = ? WHERE AMBULLIST_ID = ?",
                                  {QStringLiteral("друга"), id});
        // Works on a copy, so the record stays as it is for the later attempts.
        SheetRecord mine = s;
        auto saving = std::async(std::launch::async, [&] { return SheetSaver(base.db(), 30).save(mine, ctx); });
        // Still running after 400 ms means that the save is waiting for the row. Had it compared
        // without waiting, it would have found the old anamnesis and gone on.
        EXPECT_EQ(saving.wait_for(std::chrono::milliseconds(400)), std::future_status::timeout);
        other.commit();
        const SaveOutcome out = saving.get();
        EXPECT_EQ(out.result, SaveOutcome::Result::StoppedChangedElsewhere) << out.error.toStdString();
        EXPECT_EQ(row("SELECT ANAMNEZA FROM AMBULATLIST WHERE AMBULLIST_ID = ?", {id}).value("ANAMNEZA").toString(),
                  "друга");
    }

    // The other one holds the row past the lock time-out: the save fails as a lock conflict and writes nothing.
    ctx.asRead = row("SELECT * FROM AMBULATLIST WHERE AMBULLIST_ID = ?", {id});
    {
        test::PendingChange other(base.path(), "UPDATE AMBULATLIST SET NOTES = ? WHERE AMBULLIST_ID = ?",
                                  {QStringLiteral("x"), id});
        // The short wait of 1 runs out while the other change is pending. The base already matches
        // the committed row, so the failure is due to the lock alone.
        sink.records.clear();
        SheetRecord mine = s;
        const SaveOutcome out = SheetSaver(base.db(), 1).save(mine, ctx);
        EXPECT_EQ(out.result, SaveOutcome::Result::Failed);
        EXPECT_TRUE(out.lockConflict) << out.error.toStdString();
        other.rollback();
    }

    // Once it rolled back, the same save goes through.
    s["ANAMNEZA"] = QStringLiteral("друга");
    ASSERT_TRUE(SheetSaver(base.db()).save(s, ctx).saved());
    EXPECT_EQ(row("SELECT TERAPY FROM AMBULATLIST WHERE AMBULLIST_ID = ?", {id}).value("TERAPY").toString(),
              "Парацетамол 500 мг");
}

// Numbers typed by hand can lie ahead of the counter. The test checks that automatic numbers skip
// those used in the sheet's year, and that typed and automatic saves queue on the same counter
// row, so neither overlooks the other's uncommitted sheet.
TEST_F(SheetSaveTest, AnAutomaticNumberPassesOverNumbersTheYearAlreadyHolds)
{
    exec("UPDATE COUNTERS SET AMBLIST_NUM = 41");
    // Typed by hand: 42 and 43 this year, 44 only last year.
    for (const auto& [n, day] : {std::pair{42, kDay}, std::pair{43, kDay.addDays(20)}, std::pair{44, QDate(2023, 6, 1)}}) {
        SheetRecord typed = cleanSheet();
        typed["AMBULATLIST_NUM"] = n;
        // The date decides which year a number belongs to. The one 20 days ahead also brings the
        // future-date question, which is agreed to as no answer is queued.
        typed["OBSERV_DATA"] = day;
        ASSERT_TRUE(SheetSaver(base.db()).save(typed, context()).saved());
    }
    EXPECT_EQ(counters().value("AMBLIST_NUM").toInt(), 41);  // typed numbers take nothing

    SheetRecord a = cleanSheet();
    ASSERT_TRUE(SheetSaver(base.db()).save(a, context()).saved());
    // From 41 the next candidates are 42 and 43, both used in 2024. 44 is used in 2023 only, so it
    // is free, and the counter moves straight to it.
    EXPECT_EQ(a.value("AMBULATLIST_NUM").toInt(), 44);
    EXPECT_EQ(counters().value("AMBLIST_NUM").toInt(), 44);
    SheetRecord b = cleanSheet();
    ASSERT_TRUE(SheetSaver(base.db()).save(b, context()).saved());
    EXPECT_EQ(b.value("AMBULATLIST_NUM").toInt(), 45);

    // Another workstation is storing a sheet under the typed number 46: a save taking the next number waits for it
    // and then passes over its number.
    db::Database other;
    other.connect(base.path());
    // Imitates a typed save in progress: it locks the counter and inserts number 46 without
    // committing. Others cannot see an uncommitted row, so without the lock on the counter a
    // waiting save would find 46 free and use it too.
    db::Transaction typedElsewhere(other);
    for (const auto& [sql, params] :
         {std::pair<QString, QVariantList>{"UPDATE COUNTERS SET AMBLIST_NUM = AMBLIST_NUM", {}},
          std::pair<QString, QVariantList>{"INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, AMBULATLIST_NUM, "
                                           "OBSERV_DATA) VALUES (0, ?, 46, ?)",
                                           {patient, kDay}}}) {
        db::Query q(other, typedElsewhere);
        q.setSql(sql);
        q.setParams(params);
        q.open();
    }
    SheetRecord c = cleanSheet();
    auto saving = std::async(std::launch::async, [&] { return SheetSaver(base.db(), 30).save(c, context()); });
    EXPECT_EQ(saving.wait_for(std::chrono::milliseconds(400)), std::future_status::timeout);
    typedElsewhere.commit();
    ASSERT_TRUE(saving.get().saved());
    // The counter stood at 45. After the wait 46 has become visible and is passed over, which
    // gives 47.
    EXPECT_EQ(c.value("AMBULATLIST_NUM").toInt(), 47);
    EXPECT_EQ(exec("SELECT COUNT(*) FROM AMBULATLIST WHERE AMBULATLIST_NUM = 46").toInt(), 1);

    // And a typed number is stored holding the counter, so that the other direction waits the same way.
    test::PendingChange taking(base.path(), "UPDATE COUNTERS SET AMBLIST_NUM = AMBLIST_NUM + 1");
    SheetRecord d = cleanSheet();
    d["AMBULATLIST_NUM"] = 60;
    sink.records.clear();
    // The typed 60 needs no number from the counter, yet the save has to lock it and so runs into
    // the held row. With a wait of 1 it ends as a lock conflict.
    const SaveOutcome out = SheetSaver(base.db(), 1).save(d, context());
    EXPECT_EQ(out.result, SaveOutcome::Result::Failed);
    EXPECT_TRUE(out.lockConflict);
    taking.rollback();
}

// Tries each column one character over its length, exactly at its length, and over it again on the
// sheet just saved. An overlong text must stop the save with the field's caption and both lengths,
// and a text that fits must come back unchanged.
TEST_F(SheetSaveTest, ATextLongerThanItsColumnIsRefusedByNameAndNothingIsCut)
{
    struct Case {
        const char* column;
        // The number of characters the column holds. It appears in the expected message and sets
        // the sizes of the texts on both sides of the limit.
        int length;
        const char* caption;
    };
    const std::vector<Case> cases = {
        {"ANAMNEZA", 348, "Анамнеза"},     {"REAL_CONDIT", 348, "Обективно състояние"},
        {"OBSERV_DESCR", 348, "Изследвания"}, {"TERAPY", 348, "Терапия"},
        {"LEADING_DIAG", 264, "Основна диагноза"}, {"ATTEND_ILL_3", 44, "Придружаващо заболяване 3"},
        {"NOTES", 50, "Бележки"},
    };
    const QString sentence = QStringLiteral("Пациентът съобщава за болка в гърлото. ");
    // Repeats the sentence once more than the division gives and cuts it to size. For 349
    // characters and a sentence of 39, 349 / 39 is 8, so 9 copies make 351, shortened to 349.
    const auto textOf = [&](int n) { return sentence.repeated(n / sentence.size() + 1).left(n); };
    exec("UPDATE COUNTERS SET AMBLIST_NUM = 9");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        // One character over: refused before any question, naming the field; nothing written, no number taken.
        sink.records.clear();
        SheetRecord s = cleanSheet();
        s["NOT_DISPANS_18"] = 1;  // would ask about the prophylaxis register
        s[c.column] = textOf(c.length + 1);
        const SheetRecord before = s;
        const int sheetsBefore = sheetCount();
        const SaveOutcome out = SheetSaver(base.db()).save(s, context());
        EXPECT_EQ(out.result, SaveOutcome::Result::StoppedTooLong);
        EXPECT_EQ(out.tooLongColumn, c.column);
        EXPECT_EQ(shown(), (std::vector<Shown>{
                               {kWarn, QStringLiteral("Текстът в поле „%1“ е дълъг %2 знака, а полето побира най-много "
                                                      "%3. Съкратете го и натиснете „Запис“ отново. Амбулаторният лист "
                                                      "не е записан.")
                                           .arg(QString::fromUtf8(c.caption))
                                           .arg(c.length + 1)
                                           .arg(c.length)}}));
        // CURRENT_ZAM_DOC is not preset here as in the tests of later stops: the length is checked
        // before anything fills in the record, so even that field must be untouched.
        EXPECT_EQ(s, before);
        EXPECT_EQ(sheetCount(), sheetsBefore);

        // At the column's length: stored whole.
        s[c.column] = textOf(c.length);
        // Taken back for the save that should succeed, so that it neither offers the register nor
        // warns about the missing prophylaxis mark.
        s["NOT_DISPANS_18"] = 0;
        sink.records.clear();
        ASSERT_TRUE(SheetSaver(base.db()).save(s, context()).saved());
        EXPECT_EQ(row("SELECT * FROM AMBULATLIST WHERE AMBULLIST_ID = ?", {s.value("AMBULLIST_ID")}).value(c.column),
                  textOf(c.length));

        // A saved sheet is refused the same way and keeps its stored text.
        SheetContext ctx = context();
        // Taken while the record still equals the stored row, before the extra letter is added, so
        // the refusal comes from the length and not from a difference with the database.
        ctx.asRead = s;
        s[c.column] = textOf(c.length) + QStringLiteral("я");
        EXPECT_EQ(SheetSaver(base.db()).save(s, ctx).result, SaveOutcome::Result::StoppedTooLong);
        EXPECT_EQ(row("SELECT * FROM AMBULATLIST WHERE AMBULLIST_ID = ?", {s.value("AMBULLIST_ID")}).value(c.column),
                  textOf(c.length));
    }
    // One number for each of the seven sheets stored: 9 + 7 = 16. The refused attempts, two per
    // column, took none.
    EXPECT_EQ(counters().value("AMBLIST_NUM").toInt(), 9 + int(cases.size()));
}

// Checks the result of the look-up and how the database reaches it. The expected answer is 11:40:
// not the row inserted last, not the one without a time, and not those of the neighbouring days.
TEST_F(SheetSaveTest, TheDaysLatestExaminationIsOneIndexedRead)
{
    // Written out of order, with one sheet of the day without a time and a later one on the next day.
    for (const auto& [day, time] : std::vector<std::pair<QDate, QVariant>>{{kDay, QTime(9, 15)},
                                                                           {kDay, QTime(11, 40)},
                                                                           {kDay, QVariant()},
                                                                           {kDay, QTime(10, 5)},
                                                                           {kDay.addDays(1), QTime(7, 0)},
                                                                           {kDay.addDays(-1), QTime(23, 0)}})
        exec("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, OBSERV_DATA, OBSERV_TIME, AMB_OBS_SUB) VALUES (0, ?, ?, ?, ?)",
             {patient, day, time, AmbSheet::kSecondaryVisit});

    // The observer sees every statement on this database, so it keeps only the plan of the one
    // that looks for sheets with a time.
    std::vector<QString> plans;
    db::setPlanObserver(base.db(), [&plans](const QString& sql, const QString& plan) {
        if (sql.contains(QLatin1String("OBSERV_TIME IS NOT NULL"))) plans.push_back(plan);
    });
    db::Transaction tra(base.db(), db::TransactionParams::report());
    const auto latest = SheetSaver::readLatest(tra, kDay);
    // Removed before any assertion can leave the test, because the observer refers to a local
    // vector. It also keeps the second look-up below out of the count, so one plan is expected.
    db::setPlanObserver(base.db(), {});
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->time, QTime(11, 40));
    EXPECT_EQ(latest->officeVisitKind, AmbSheet::kSecondaryVisit);
    // A day without sheets gives an empty result and not a time of midnight, which would be taken
    // for an examination.
    EXPECT_FALSE(SheetSaver::readLatest(tra, kDay.addDays(5)));
    // However busy the day, the engine walks the day-and-time index to its first entry instead of sorting the day.
    ASSERT_EQ(plans.size(), 1u);
    // The word ORDER followed by an index name in a Firebird plan means that rows are read in
    // index order. A SORT in its place would read the whole day first.
    EXPECT_TRUE(plans.front().contains(QLatin1String("ORDER IX_AMBULATLIST_DAY_TIME"))) << plans.front().toStdString();
}

TEST_F(SheetSaveTest, TheColumnsKeptBetweenSavesFollowAStructureChange)
{
    // The first save reads AMBULATLIST's columns; a longer NOTES column made through the same attachment is known
    // to the next save without a new attachment.
    SheetRecord first = cleanSheet();
    ASSERT_TRUE(SheetSaver(base.db()).save(first, context()).saved());
    // Seventy characters lie between the old length of 50 and the new one of 80, so the same note
    // must first be refused and then accepted.
    const QString note = QStringLiteral("б").repeated(70);
    SheetRecord tooLong = cleanSheet();
    tooLong["NOTES"] = note;
    EXPECT_EQ(SheetSaver(base.db()).save(tooLong, context()).result, SaveOutcome::Result::StoppedTooLong);

    // Sent through the same attachment the saver uses. If the column lengths remembered from the
    // first save stayed in use, the next save would still refuse the note.
    test::executeImmediate(base.db(), "ALTER TABLE AMBULATLIST ALTER NOTES TYPE VARCHAR(80)");
    SheetRecord longer = cleanSheet();
    longer["NOTES"] = note;
    ASSERT_TRUE(SheetSaver(base.db()).save(longer, context()).saved());
    EXPECT_EQ(row("SELECT NOTES FROM AMBULATLIST WHERE AMBULLIST_ID = ?", {longer.value("AMBULLIST_ID")}).value("NOTES"),
              note);
}

TEST_F(SheetSaveTest, ASavesLookUpsOfOneNumberOrPatientKeepOffTheDateIndexes)
{
    // A typed number's check and the year's hospital days read a handful of sheets by the number's or the patient's
    // index; the date index would add every sheet of the year to each look-up, whatever the day's load.
    std::vector<QString> plans;
    // Picks out the two look-ups by the beginning of their condition. If those statements are
    // reworded, nothing is collected and the check on the number of plans fails, which is the sign
    // to adapt these texts.
    db::setPlanObserver(base.db(), [&plans](const QString& sql, const QString& plan) {
        if (sql.contains(QLatin1String("FROM AMBULATLIST WHERE AMBULATLIST_NUM = ?")) ||
            sql.contains(QLatin1String("FROM AMBULATLIST WHERE PATIENT_ID = ?")))
            plans.push_back(plan);
    });
    SheetRecord s = cleanSheet();
    // The typed number brings the duplicate check and the sick-leave days bring the yearly sum.
    // Without these two fields the statements under test might not run.
    s["AMBULATLIST_NUM"] = 77;
    s["NUMHOSP_DAY"] = 3;
    // Kept in a variable so that the observer is removed before an assertion can end the test; it
    // refers to the local vector.
    const bool saved = SheetSaver(base.db()).save(s, context()).saved();
    db::setPlanObserver(base.db(), {});
    ASSERT_TRUE(saved);
    // Guards the loop below, which would pass without checking anything if no plan had been
    // collected.
    ASSERT_GE(plans.size(), 2u);
    for (const QString& plan : plans)
        EXPECT_FALSE(plan.contains(QLatin1String("OBSERV_DATA")) || plan.contains(QLatin1String("DAY_TIME")))
            << plan.toStdString();
}

// Uses a second attachment in two roles: it commits changes the saver must notice although its own
// attachment has been reading before, and it probes whether the counter is free while a message is
// on screen. A lock held during a message would block the other workstations for as long as the
// doctor leaves it open.
TEST_F(SheetSaveTest, TheSavesOwnReadsSeeAnotherWorkstationsCommitsAndHoldNothingWhileItsNotesAreShown)
{
    db::Database other;
    other.connect(base.path());
    // Each call runs in a transaction of its own and is committed before it returns, so the next
    // save can already see it.
    const auto elsewhere = [&other](const QString& sql, const QVariantList& params = {}) {
        db::Transaction t(other);
        db::TransactionGuard guard(t);
        db::Query q(other, t);
        q.setSql(sql);
        q.setParams(params);
        q.open();
        q.close();
        guard.commit();
    };
    // While a note is shown, another workstation can take the sheet counter at once: the save holds no row then.
    QStringList counterFreeAtNote;
    // Runs at the moment a message is recorded. It tries to lock the counter from the other
    // attachment with a short wait and notes the message's text on success. An error from the
    // database means that the counter was held, and the text is then missing from the list
    // compared below.
    sink.onRecord = [&](const ui::MessageRecord& r) {
        try {
            db::Transaction t(other, db::TransactionParams::writer(1));
            db::TransactionGuard guard(t);
            db::Query q(other, t);
            q.setSql("UPDATE COUNTERS SET AMBLIST_NUM = AMBLIST_NUM");
            q.open();
            q.close();
            guard.commit();
            counterFreeAtNote << r.text;
        } catch (const db::DbError&) {
        }
    };
    exec("UPDATE COUNTERS SET AMBLIST_NUM = 20");

    // The other workstation's sheet under number 50, committed after this attachment's last read.
    SheetRecord first = cleanSheet();
    ASSERT_TRUE(SheetSaver(base.db()).save(first, context()).saved());
    elsewhere("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, AMBULATLIST_NUM, OBSERV_DATA) VALUES (0, ?, 50, ?)",
              {patient, kDay});
    sink.records.clear();
    // The first save may have recorded something here, and the comparison is meant for the typed
    // sheet alone.
    counterFreeAtNote.clear();
    SheetRecord typed = cleanSheet();
    typed["AMBULATLIST_NUM"] = 50;
    ASSERT_TRUE(SheetSaver(base.db()).save(typed, context()).saved());
    EXPECT_EQ(shown(), (std::vector<Shown>{{kNote, "Дублиран номер на амбулаторен лист!"}}));
    // Holds two facts at once: the note was shown, and the counter could be locked from outside
    // while it was.
    EXPECT_EQ(counterFreeAtNote, QStringList{"Дублиран номер на амбулаторен лист!"});

    // The same note comes first when the post then fails: another workstation holds the counter past the wait.
    {
        test::PendingChange taking(base.path(), "UPDATE COUNTERS SET AMBLIST_NUM = AMBLIST_NUM + 1");
        sink.records.clear();
        // Switched off because the counter is now held on purpose, so the probe could not succeed
        // and would only wait.
        sink.onRecord = {};
        SheetRecord blocked = cleanSheet();
        blocked["AMBULATLIST_NUM"] = 50;
        blocked["CURRENT_ZAM_DOC"] = 0;  // filled in by the checks
        const SheetRecord before = blocked;
        const SaveOutcome out = SheetSaver(base.db(), 1).save(blocked, context());
        EXPECT_EQ(out.result, SaveOutcome::Result::Failed);
        EXPECT_TRUE(out.lockConflict);
        // The note about the number comes from the checks before the post, the second message from
        // the failed post. Finding both in this order shows that the checks do not wait for the
        // counter.
        ASSERT_EQ(shown().size(), 2u);
        EXPECT_EQ(shown().front(), (Shown{kNote, "Дублиран номер на амбулаторен лист!"}));
        EXPECT_EQ(shown().back().caption, kWarn);
        EXPECT_EQ(blocked, before);
        taking.rollback();
    }

    // The other workstation closes the contract period: the next save stops before any number; reopened, it goes on.
    elsewhere("UPDATE PERIODS SET PERIOD_STATUS = 'приключен'");
    const int sheets = sheetCount();
    const QVariantMap countersBefore = counters();
    sink.records.clear();
    SheetRecord stopped = cleanSheet();
    EXPECT_EQ(SheetSaver(base.db()).save(stopped, context()).result, SaveOutcome::Result::StoppedNoPeriod);
    EXPECT_EQ(shown(), (std::vector<Shown>{{kNote, "Няма активен договорен период с НЗОК!"}}));
    EXPECT_EQ(sheetCount(), sheets);
    EXPECT_EQ(counters(), countersBefore);
    elsewhere("UPDATE PERIODS SET PERIOD_STATUS = ?", {QStringLiteral("активен")});
    // The record that was stopped is saved again unchanged, which works because a stop leaves
    // nothing behind in it.
    ASSERT_TRUE(SheetSaver(base.db()).save(stopped, context()).saved());
    EXPECT_EQ(stopped.value("PERIOD_ID").toInt(), period);
    // From 20 the first sheet took 21. The typed 50, the blocked save and the stopped one took
    // nothing, so 22 follows.
    EXPECT_EQ(stopped.value("AMBULATLIST_NUM").toInt(), 22);
}

// Declines the question first and agrees to it afterwards with the same record, then checks that a
// sheet already stored with that date and a sheet of today ask nothing.
TEST_F(SheetSaveTest, ASheetDatedAfterTodayIsStoredOnlyWhenTheDoctorConfirmsIt)
{
    const QVariantMap countersBefore = counters();
    SheetRecord ahead = cleanSheet();
    ahead["OBSERV_DATA"] = kDay.addYears(1);
    const SheetRecord before = ahead;
    // One answer for one question. The queue is empty again for the second attempt, where the
    // question therefore counts as agreed to.
    sink.answers = {false};
    EXPECT_EQ(SheetSaver(base.db()).save(ahead, context()).result, SaveOutcome::Result::StoppedFutureDate);
    ASSERT_EQ(sink.records.size(), 1u);
    EXPECT_EQ(sink.records[0].kind, ui::MessageRecord::Kind::Question);
    EXPECT_EQ(sink.records[0].text, "Датата на прегледа 05.03.2025 е след днешната дата! Желаете ли прегледът да бъде "
                                    "записан с тази дата?");
    EXPECT_EQ(sheetCount(), 0);
    EXPECT_EQ(counters(), countersBefore);
    // The question comes before the save fills in anything, so the record must equal its copy with
    // no field preset.
    EXPECT_EQ(ahead, before);

    // Confirmed, it is stored; a later save of the same date asks no more, nor does a sheet of today.
    sink.records.clear();
    const SaveOutcome out = SheetSaver(base.db()).save(ahead, context());
    ASSERT_TRUE(out.saved());
    EXPECT_EQ(sink.records.size(), 1u);
    SheetContext again = context();
    // Tells the save what is stored. The date is the same as in the stored row, so it has been
    // confirmed once and is not asked about again.
    again.asRead = ahead;
    sink.records.clear();
    ASSERT_TRUE(SheetSaver(base.db()).save(ahead, again).saved());
    SheetRecord today = cleanSheet();
    ASSERT_TRUE(SheetSaver(base.db()).save(today, context()).saved());
    EXPECT_TRUE(sink.records.empty()) << sink.records.front().text.toStdString();
}

TEST_F(SheetSaveTest, TheDatesTheWindowShowsReachTheSheet)
{
    // The received referral's date picker shows a date the doctor never touched: that date is the sheet's.
    SheetRecord referred = specialistSheet();
    // With the field absent, the date stored can come only from the context, three days before the
    // examination: 2 March 2024.
    referred.remove("NAPOPLDATA");
    SheetContext c = context(true);
    c.referralDate = kDay.addDays(-3);
    ASSERT_TRUE(SheetSaver(base.db()).save(referred, c).saved());
    EXPECT_TRUE(shown().empty()) << shown().front();
    EXPECT_EQ(row("SELECT NAPOPLDATA FROM AMBULATLIST WHERE AMBULLIST_ID = ?", {referred.value("AMBULLIST_ID")})
                  .value("NAPOPLDATA")
                  .toDate(),
              kDay.addDays(-3));

    // The sick-leave dates bring their day count when none was typed; a typed one stays.
    for (const auto& [typed, stored] : {std::pair{QVariant(), 5}, std::pair{QVariant(3), 3}}) {
        // From 5 to 9 March both ends count, which makes 5 days although the dates are 4 apart. In
        // the second round the typed 3 stays, even though the dates would give 5.
        SheetRecord s = cleanSheet();
        s["ILL_LIST"] = 1;
        // Names the kind of sick leave; without it the save would ask about the missing kind.
        s["FIRSTLIST"] = 1;
        if (typed.isValid()) s["NUMHOSP_DAY"] = typed;
        SheetContext sick = context();
        sick.sickLeaveFrom = kDay;
        sick.sickLeaveTo = kDay.addDays(4);
        ASSERT_TRUE(SheetSaver(base.db()).save(s, sick).saved());
        EXPECT_EQ(row("SELECT NUMHOSP_DAY FROM AMBULATLIST WHERE AMBULLIST_ID = ?", {s.value("AMBULLIST_ID")})
                      .value("NUMHOSP_DAY")
                      .toInt(),
                  stored);
    }
}
