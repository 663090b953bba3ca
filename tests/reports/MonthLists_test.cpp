// The monthly lists: referrals received through the record-search window and as a workbook, the patients taken
// under dispensary observation, the programme list, and the menu commands that open the report windows.
#include "examination/RecordSearchWindow.h"
#include "platform/office/WorkbookReader.h"
#include "platform/office/WorkbookWriter.h"
#include "reports/CountsFixture.h"
#include "reports/AmbJournal.h"
#include "reports/MonthLists.h"
#include "reports/MountSprav.h"
#include "reports/AsthmaReport.h"
#include "reports/Duplicates.h"
#include "reports/ImmunRCZ.h"
#include "reports/PatExport.h"
#include "reports/ProgramPatients.h"
#include "reports/Registration.h"
#include "shell/FormRegistry.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QPushButton>
#include <QTableView>

using namespace quorvel;
using namespace quorvel::reports;
using quorvel::test::CountsTest;

namespace {

const QString kFirst = QStringLiteral("първичен");
constexpr int kDoctor = 3;

// Each test works on the database of the base fixture and collects its result in one of two
// places: a TSpravki viewer handed to the window, or the path that the workbook opener stores in
// opened. An empty opened therefore means that no workbook was handed over.
class MonthListsTest : public CountsTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, because the inserts below go into the database it provides.
        CountsTest::SetUp();
        // The opener is replaced for the whole process, not for this object, so that a finished
        // workbook is recorded here and can be read back by the test.
        office::WorkbookWriter::setOpener([this](const QString& p) {
            opened = p;
            return true;
        });
        // The doctor below points at this row through SIMP_ID 1, and its name comes back in the
        // heading of the observation workbook.
        run(QStringLiteral("INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE, DOCTSPEC_NAME) VALUES (1, '00', ?)"),
            {QStringLiteral("Обща медицина")});
        run(QStringLiteral("INSERT INTO DOCTORS (PROFF_ID, FIRST_NAME, FAMILI_NAME, SIMP_ID) VALUES (?, ?, ?, 1)"),
            {kDoctor, QStringLiteral("Мария"), QStringLiteral("Петрова")});
        // DOCT_ID holds the doctor's PROFF_ID here (3), not the CODEDOCTORS key of the same name.
        // The practice name is printed in the same heading.
        run(QStringLiteral("INSERT INTO REPORTDATA (RPDAT_ID, DOCT_ID, MEDZAV_NAME) VALUES (1, ?, ?)"),
            {kDoctor, QStringLiteral("Здраве")});
        // This is the only GP on the list. A referral with OPL_DOC_ID 1 shows Иван, and one with a
        // null id has nobody to match and must show empty GP fields.
        run(QStringLiteral("INSERT INTO OPL (PROFF_ID, FIRST_NAME, FAMILI_NAME, PROFF_EGN, REG_PROFF_NUM)"
                           " VALUES (1, 'Иван', 'Орлов', '6001011234', '2201')"),
            {});
    }
    void TearDown() override
    {
        // The stored lambda captures this, so it has to be dropped before the fixture object is
        // destroyed; otherwise a later workbook would call into a dead object.
        office::WorkbookWriter::setOpener({});
        CountsTest::TearDown();
    }
    // The referral examinations around December 2025.
    void referrals()
    {
        const int p = person("Ана", "Колева");
        // Starts from a complete referral by GP 1 and lets the entries of more replace the
        // defaults key by key. An entry holding QVariant() thus turns a default into null, which
        // is how the cases without a GP, a number or an AMB_OBS_SUB are made.
        const auto ref = [&](const QDate& day, const QVariantMap& more) {
            QVariantMap m{{"AMB_OBS_SUB", kFirst}, {"OPL_NUM", "123"}, {"OPL_DOC_ID", 1}, {"AMBL_FABR_NUM", 55}};
            for (auto it = more.begin(); it != more.end(); ++it) m[it.key()] = it.value();
            return exam(p, day, m);
        };
        // Of the eight examinations three qualify: 1, 11 and 15 December. An examination with no
        // PAY_OBSERV counts as unpaid just like one with 0.
        ref(QDate(2025, 12, 1), {});                                              // listed
        ref(QDate(2025, 12, 15), {{"OPL_DOC_ID", QVariant()}, {"PAY_OBSERV", 0},
                                  {"OPL_NUM", "124"}});                           // listed, no GP
        ref(QDate(2025, 12, 31), {{"PAY_OBSERV", 1}});                            // paid
        // This row and the next sit one day outside either end of December, so a month boundary
        // wrong by a day changes the count.
        ref(QDate(2026, 1, 1), {});                                               // next month's first day
        ref(QDate(2025, 11, 30), {});                                             // month before
        ref(QDate(2025, 12, 10), {{"AMB_OBS_SUB", "вторичен"}});                  // not a first one
        // Listed too: a first examination counts whether the mark stands in AMB_OBS_SUB or in
        // DOM_OBS_SUB.
        ref(QDate(2025, 12, 11), {{"AMB_OBS_SUB", QVariant()}, {"DOM_OBS_SUB", kFirst}});  // a first home visit
        ref(QDate(2025, 12, 12), {{"OPL_NUM", QVariant()}});                      // on no referral
        commit();
    }
    QString opened;
};

TEST_F(MonthListsTest, ReferralsOfTheMonthGoToTheRecordSearchWindow)
{
    // The period is half-open: the first day belongs to it and the second value is the first day
    // after it. December has to carry into January of the next year.
    EXPECT_EQ(monthPeriod(2025, 12), std::make_pair(QDate(2025, 12, 1), QDate(2026, 1, 1)));
    referrals();
    TSpravki viewer(&dm);
    // The callback supplies the window that receives the rows. The workbook button works without
    // it, as the next test shows by passing an empty one.
    TMountSprav w(dm.SanvoroDB, 2025, kDoctor, [&viewer] { return &viewer; });
    w.show();
    // Panel 3 is the one shown when nobody has called showPanel.
    EXPECT_TRUE(w.Panel3->isVisible());
    EXPECT_FALSE(w.Panel1->isVisible());

    // A typed month that names none does nothing.
    w.ComboBox4->setEditText("Декемв");
    w.BitBtn5->click();
    EXPECT_TRUE(viewer.result().rows.empty());
    EXPECT_TRUE(w.isVisible());

    // The month boxes count from zero, so 11 is December.
    w.ComboBox4->setCurrentIndex(11);
    w.BitBtn5->click();
    const auto& list = viewer.result();
    ASSERT_EQ(list.rows.size(), 3u);
    EXPECT_EQ(CommonVar.GenReportCount, 3);
    EXPECT_EQ(CommonVar.GenReportTitle, "Медицински направления за месец");
    EXPECT_EQ(viewer.ConditionsText, "Декември");
    const int name = list.fieldIndex("FIRST_NAME"), number = list.fieldIndex("OPL_NUM");
    QStringList got;
    for (const auto& r : list.rows) got << r.value(name).toString() + "/" + r.value(number).toString();
    // Sorting takes the row order out of the comparison. The referral without a GP becomes "/124"
    // and comes first, because the slash sorts before the Cyrillic letters.
    got.sort();
    EXPECT_EQ(got, (QStringList{"/124", "Иван/123", "Иван/123"}));
    auto* grid = viewer.findChild<QTableView*>("DBGrid1");
    QStringList titles;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        titles << grid->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles, (QStringList{"Име", "Фамилия", "ЕГН", "Рег. Номер", "Направление от ОПЛ",
                                   "Направление фабр. N:"}));
    // A successful run fills the viewer, disables this group in it and hides the request window,
    // whereas the refused month above left the window open.
    EXPECT_FALSE(viewer.findChild<QGroupBox*>("GroupBox1")->isEnabled());
    EXPECT_FALSE(w.isVisible());
}

TEST_F(MonthListsTest, ReferralsOfTheMonthAsAWorkbook)
{
    referrals();
    TMountSprav w(dm.SanvoroDB, 2025, kDoctor, {});
    w.ComboBox4->setCurrentIndex(11);
    w.BitBtn7->click();
    ASSERT_FALSE(opened.isEmpty());
    office::Workbook book;
    QString error;
    ASSERT_TRUE(book.open(opened, &error)) << error.toStdString();
    EXPECT_EQ(book.cell("A1"), "");
    EXPECT_EQ(book.cell("B2"), "Медицински направления за месец Декември");
    EXPECT_EQ(book.cell("G5"), "Направление фабр. N:");
    // In cell(r, c) the row counts from one and the column from zero, so cell(6, 0) is A6 and
    // cell(6, 6) is G6. The data begin under the headings of row 5 and fill rows 6 to 8. Column C
    // is left out of the comparison.
    QStringList rows;
    for (int r = 6; r <= 8; ++r)
        rows << QStringList{book.cell(r, 0), book.cell(r, 1), book.cell(r, 3), book.cell(r, 4), book.cell(r, 5),
                            book.cell(r, 6)}
                    .join("|");
    EXPECT_EQ(rows.at(0), "1||||124|55");  // the GP missing from the list of GPs sorts first
    EXPECT_EQ(rows.at(1), "2|Иван|6001011234|2201|123|55");
    EXPECT_EQ(book.cell("A9"), "");
}

// A patient is listed once for each disease first observed in the month, with the earliest sheet.
// Of the seven examinations only two survive: Ана with I10 on 5 March and with E11 on 6 March.
TEST_F(MonthListsTest, PatientsTakenUnderObservationInTheMonth)
{
    const int ana = person("Ана", "Колева", QDate(1950, 1, 1), {{"DISPANS", 1}, {"EGN", "5001011234"}});
    const int bor = person("Борис", "Попов", QDate(1950, 1, 1), {{"DISPANS", 1}});
    const int vel = person("Веса", "Ру", QDate(1950, 1, 1), {{"DISPANS", 0}});
    const QVariant i10 = codeId("I10"), e11 = codeId("E11");
    run("UPDATE MKB_CODE SET DESEAS_NAME = 'Хипертония' WHERE MKB_CODE = 'I10'", {});
    // The later sheet is stored first on purpose for the check: taking the first stored row would
    // give number 12, while the earliest date gives 11.
    exam(ana, QDate(2026, 3, 20), {{"DISP_OBS", 1}, {"LEAD_MKB", i10}, {"AMBULATLIST_NUM", 12}});
    exam(ana, QDate(2026, 3, 5), {{"DISP_OBS", 1}, {"LEAD_MKB", i10}, {"AMBULATLIST_NUM", 11}});  // the earliest
    exam(ana, QDate(2026, 3, 6), {{"DISP_OBS", 1}, {"LEAD_MKB", e11}, {"AMBULATLIST_NUM", 13}});  // a second disease
    // This February observation of I10 is what keeps the March one below off the list, since the
    // disease was already under observation.
    exam(bor, QDate(2026, 2, 28), {{"DISP_OBS", 1}, {"LEAD_MKB", i10}});  // observed before the month
    exam(bor, QDate(2026, 3, 2), {{"DISP_OBS", 1}, {"LEAD_MKB", i10}});
    exam(bor, QDate(2026, 4, 1), {{"DISP_OBS", 1}, {"LEAD_MKB", e11}});  // after the month
    exam(vel, QDate(2026, 3, 2), {{"DISP_OBS", 1}, {"LEAD_MKB", i10}});  // not a dispensary patient
    commit();
    // The end date is excluded, so the sheet of 1 April does not count as March.
    const auto rows = readDispensaryTaken(dm.SanvoroDB, QDate(2026, 3, 1), QDate(2026, 4, 1));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].sheetNumber.toInt(), 11);
    EXPECT_EQ(rows[0].names, "Ана Колева");
    EXPECT_EQ(rows[0].diagnosis, "Хипертония");
    EXPECT_EQ(rows[1].code, "E11");

    CommonVar.CurrentYear = 2026;
    TMountSprav w(dm.SanvoroDB, 2026, kDoctor, {});
    // The observation list has its own panel, month box and button; index 2 is March.
    w.showPanel(1);
    w.ComboBox1->setCurrentIndex(2);
    w.BitBtn1->click();
    ASSERT_FALSE(opened.isEmpty());
    office::Workbook book;
    ASSERT_TRUE(book.open(opened));
    EXPECT_EQ(book.cell("B4"), "Пациенти взети на учет от Д-р   Мария  Петрова  специалност Обща медицина, работещ в "
                               "Здраве , за отчетния месец  Март");
    EXPECT_EQ(book.cell("B2"), "");
    EXPECT_EQ(book.cell("G6"), "MKB");
    // The date is read back as the spreadsheet's day number, so it is compared with test::serial
    // and not with a formatted date. Rows 7 and 8 hold the two patients, and A9 is empty.
    EXPECT_EQ(QStringList({book.cell("A7"), book.cell("B7"), book.cell("C7"), book.cell("D7"), book.cell("E7")}),
              (QStringList{"1", "5001011234", "Ана Колева", "11", test::serial(QDate(2026, 3, 5))}));
    EXPECT_EQ(book.cell("A9"), "");
}

TEST_F(MonthListsTest, ProgrammeListOfTheDoctorsFirstExaminations)
{
    const int ana = person("Ана", "Колева");
    const QVariant i10 = codeId("I10");
    doctor(kDoctor + 1);
    // The three examinations differ in one respect at a time: the second in the doctor, the third
    // in the programme column. Ignoring the programme would return both 2 March and 4 March for
    // this doctor.
    exam(ana, QDate(2026, 3, 2), {{"AMB_OBS_SUB", kFirst}, {"HEART_ILLNES", "Д"}, {"DOC_ID", kDoctor}, {"LEAD_MKB", i10}});
    exam(ana, QDate(2026, 3, 3), {{"AMB_OBS_SUB", kFirst}, {"HEART_ILLNES", "Д"}, {"DOC_ID", kDoctor + 1},
                                  {"LEAD_MKB", i10}});  // another doctor's
    exam(ana, QDate(2026, 3, 4), {{"AMB_OBS_SUB", kFirst}, {"LUNG_ILLNES", "Д"}, {"DOC_ID", kDoctor}, {"LEAD_MKB", i10}});
    commit();
    TSpravki viewer(&dm);
    TMountSprav w(dm.SanvoroDB, 2026, kDoctor, [&viewer] { return &viewer; });
    w.showPanel(2);
    w.ComboBox2->setCurrentIndex(2);
    // A month without a programme is refused with a message. The choice made at this point is
    // kept, so the second click needs only the programme.
    w.BitBtn3->click();
    EXPECT_EQ(messages.texts(), QStringList{"Данните не са попълнени!"});
    w.ComboBox3->setCurrentIndex(0);
    w.BitBtn3->click();
    ASSERT_EQ(viewer.result().rows.size(), 1u);
    EXPECT_TRUE(CommonVar.GenReportTitle.startsWith("Включени в специализирани програми от Д-р   Мария  Петрова\n"));
    EXPECT_EQ(viewer.ConditionsText, "Март");
}

TEST_F(MonthListsTest, TheReportCommandsOpenTheirWindows)
{
    TMainForm main;
    main.setDataModules(&dm, nullptr);
    // The menu commands reach the main window through this global pointer. It points at a local
    // object, so it must be cleared before the test ends.
    mainmenu::setMainWindow(&main);
    registerReportsObjects();
    FormRegistry::instance().createRows(9, 9);
    // In panel, 0 means that the window has no panels to check. The three MountSprav entries open
    // the same window on a different panel.
    struct Case {
        const char* item;
        const char* component;
        int panel;
    } cases[] = {{"N51", "RCZImmun", 0},          {"N49", "PatExport", 0},      {"N72", "DublazeForm", 0},
                 {"N15", "MountSprav", 3},        {"MountDispItem", "MountSprav", 1},
                 {"MountProgItem", "MountSprav", 2}, {"XLSFormItem", "XLSForm", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        ASSERT_TRUE(mainmenu::run(QString::fromLatin1(c.item)));
        auto* w = main.findChild<QWidget*>(QString::fromLatin1(c.component), Qt::FindDirectChildrenOnly);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isVisible());
        // Pictures of the windows are saved only when this variable names a folder; an ordinary
        // run writes none.
        const QString dir = qEnvironmentVariable("QUORVEL_SHOT_DIR");
        if (!dir.isEmpty()) w->grab().save(QDir(dir).filePath(QStringLiteral("%1.png").arg(c.item)));
        if (c.panel) {
            // Exactly the requested panel may be visible, also when the window was left on another
            // panel by the command before.
            for (int p = 1; p <= 3; ++p)
                EXPECT_EQ(w->findChild<QWidget*>(QStringLiteral("Panel%1").arg(p))->isVisible(), p == c.panel);
        }
    }
    // Three commands have asked for this window by now, and they must have shared one instance.
    EXPECT_EQ(main.findChildren<QWidget*>("MountSprav", Qt::FindDirectChildrenOnly).size(), 1);
    // This window already exists before its command runs, but hidden; the command only has to show
    // it.
    auto* asthma = FormRegistry::instance().get<TMontOtch>("MontOtch");
    ASSERT_NE(asthma, nullptr);
    EXPECT_FALSE(asthma->isVisible());
    ASSERT_TRUE(mainmenu::run("MontOtchItem"));
    EXPECT_TRUE(asthma->isVisible());
    if (!qEnvironmentVariable("QUORVEL_SHOT_DIR").isEmpty())
        asthma->grab().save(QDir(qEnvironmentVariable("QUORVEL_SHOT_DIR")).filePath(QStringLiteral("MontOtch.png")));
    for (QWidget* w : main.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w->isWindow()) w->close();
    // No event loop runs here, so windows that asked to be deleted later would stay alive. Sending
    // the pending deletions by hand finishes them before the registry is reset and the main window
    // goes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    mainmenu::setMainWindow(nullptr);
    mainmenu::resetOpeners();
    FormRegistry::instance().reset();
}

}  // namespace
