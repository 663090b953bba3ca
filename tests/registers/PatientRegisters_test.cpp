// The registers kept in PATIENT columns (maternal, child, adult prophylaxis) on a fresh main database: who each
// window lists, the clearings of struck-off patients, "всички над 18 г.", the removals, grid edits (posted on a row
// change, committed by "Запис" or the close, bad input refused, another workstation's change never overwritten
// unseen), the menu commands, and an examination window that keeps its unsaved sheet through all of it.
#include <gtest/gtest.h>

#include <QDateEdit>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QTableView>

#include "RegisterFixture.h"
#include "fixtures/EdgePatients.h"
#include "fixtures/FormerPatients.h"
#include "fixtures/RecordReads.h"
#include "registers/PatientRegister.h"
#include "registers/RegChild.h"
#include "registers/RegProfilakt.h"
#include "registers/WomReg.h"
#include "shell/CommonVar.h"
#include "shell/MainForm.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Keeps the working year and the fund fixed so that the registers' bounds are known. person()
// writes patients, make() opens windows over the same database, type() edits through the grid's
// model, and stored() checks what has reached the database.
class PatientRegisterTest : public RegisterTest {
protected:
    void SetUp() override
    {
        RegisterTest::SetUp();
        // Year 2008 puts the line between child and adult at 1 January 1990. Fund 22 is what the
        // child register compares a patient's LOC_RZOK with.
        CommonVar.CurrentYear = 2008;
        CommonVar.DoctorRzok = QStringLiteral("22");
    }
    void TearDown() override
    {
        // The windows hold a pointer to the base fixture's database, so they are deleted before
        // the base tears down.
        for (QWidget* w : owned) delete w;
        owned.clear();
        RegisterTest::TearDown();
    }
    // A patient with the given register columns; born and active as given, of fund 22 unless told.
    int person(const QString& egn, const QDate& born, QVariantMap columns = {}, int active = 1)
    {
        // The map arrives by value and is completed here. The number, name, birth date and active
        // flag overwrite whatever the caller put under those keys, while the fund is filled in
        // only when it is absent. An invalid birth date becomes NULL.
        columns.insert(QStringLiteral("EGN"), egn);
        columns.insert(QStringLiteral("NAME"), QStringLiteral("ИМЕ") + egn.right(2));
        columns.insert(QStringLiteral("BORN_DATE"), born.isValid() ? QVariant(born) : QVariant());
        columns.insert(QStringLiteral("PAT_ACTIV"), active);
        if (!columns.contains(QStringLiteral("LOC_RZOK"))) columns.insert(QStringLiteral("LOC_RZOK"), QStringLiteral("22"));
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i) marks << QStringLiteral("?");
        // A QVariantMap gives keys() and values() in the same sorted order, so the question marks
        // and the values pair up whatever order the caller used. The key is read back from the
        // insert, since the 0 sent in is not the one the row gets.
        return execute(QStringLiteral("INSERT INTO PATIENT (PATIENT_ID, %1) VALUES (0, %2) RETURNING PATIENT_ID")
                           .arg(columns.keys().join(u','), marks.join(u',')),
                       columns.values())
            .toInt();
    }
    // The column name is put into the text because a name can't be a bound parameter. The value is
    // what another connection sees: an edit that is posted but not committed does not show here.
    QVariant stored(const char* column, int id)
    {
        return peek(QStringLiteral("SELECT %1 FROM PATIENT WHERE PATIENT_ID = ?").arg(QLatin1String(column)), {id});
    }
    // The window has no parent and is handed to owned, which deletes it at the end. A window made
    // here must therefore not delete itself on closing.
    template <class W>
    W* make()
    {
        auto* w = new W(nullptr, &dm.SanvoroDB);
        owned << w;
        return w;
    }
    static QStringList egns(const TPatientRegisterWindow* w)
    {
        QStringList out;
        for (int r = 0; r < w->rowCount(); ++r) out << w->cell(r, "EGN");
        return out;
    }
    // Types a cell as the grid's editor would hand it over.
    static bool type(TPatientRegisterWindow* w, int row, const char* field, const QString& text)
    {
        // Columns are found by field name, so the tests don't depend on their order in a grid. The
        // result is the model's own answer: false means that the input was refused. A field the
        // grid lacks is reported as a failure of the test.
        for (int c = 0; c < w->model()->columnCount(); ++c)
            if (qstrcmp(w->model()->columns()[size_t(c)].field, field) == 0)
                return w->model()->setData(w->model()->index(row, c), text, Qt::EditRole);
        ADD_FAILURE() << field;
        return false;
    }
    // Gives -1 when the patient is not listed.
    static int rowOf(const TPatientRegisterWindow* w, const QString& egn) { return egns(w).indexOf(egn); }

    QList<QWidget*> owned;
};

QVariantMap cols(std::initializer_list<std::pair<const char*, QVariant>> l)
{
    QVariantMap m;
    for (const auto& [k, v] : l) m.insert(QString::fromLatin1(k), v);
    return m;
}

// Working year 2008: children are born on or after 01.01.1990, adults before.
struct Membership {
    const char* what;
    QDate born;
    QVariantMap columns;
    int active;
    bool child, adult, woman;  // listed in the child, the adult prophylaxis and the maternal register
};

// One table of patients is checked against four windows at once. The birth dates come in pairs on
// either side of the bound: 31.12.1989 belongs to the adults and 01.01.1990 to the children.
TEST_F(PatientRegisterTest, EachRegisterListsItsMembersWithinItsBounds)
{
    const QDate reg(2007, 5, 1);
    // The fund matters to the child register alone: a child of fund 23 is left out, an adult of
    // fund 23 is listed. A departure date does not take anybody off a list; an inactive patient is
    // on none.
    const std::vector<Membership> cases = {
        {"child born on the bound", QDate(1990, 1, 1), cols({{"CH_REG_DATE", reg}}), 1, true, false, false},
        {"child born the day before the bound", QDate(1989, 12, 31), cols({{"CH_REG_DATE", reg}}), 1, false, false, false},
        {"child of another fund", QDate(2001, 3, 3), cols({{"CH_REG_DATE", reg}, {"LOC_RZOK", "23"}}), 1, false, false, false},
        {"child of a fund code with a quote", QDate(2001, 3, 4), cols({{"CH_REG_DATE", reg}, {"LOC_RZOK", "2'"}}), 1, false, false, false},
        {"inactive child", QDate(2001, 3, 5), cols({{"CH_REG_DATE", reg}}), 0, false, false, false},
        {"child who left", QDate(2002, 4, 4), cols({{"CH_REG_DATE", reg}, {"CH_UNREG_DATE", QDate(2008, 1, 1)}, {"CH_UNREG_REASON", "Други"}}), 1, true, false, false},
        {"unregistered child", QDate(2003, 4, 4), {}, 1, false, false, false},
        {"adult born the day before the bound", QDate(1989, 12, 31), cols({{"PROFILAK_REG_DATE", reg}}), 1, false, true, false},
        {"adult born on the bound", QDate(1990, 1, 1), cols({{"PROFILAK_REG_DATE", reg}}), 1, false, false, false},
        {"inactive adult", QDate(1960, 1, 1), cols({{"PROFILAK_REG_DATE", reg}}), 0, false, false, false},
        {"struck-off adult", QDate(1961, 1, 1), cols({{"PROFILAK_REG_DATE", reg}, {"PROFILAK_UNREG_DATE", reg}, {"PROFILAK_UNREG_REASON", "Други"}}), 1, false, true, false},
        {"adult of another fund", QDate(1962, 1, 1), cols({{"PROFILAK_REG_DATE", reg}, {"LOC_RZOK", "23"}}), 1, false, true, false},
        {"woman", QDate(1980, 2, 2), cols({{"WOMREG_DATE", reg}}), 1, false, false, true},
        {"inactive woman", QDate(1981, 2, 2), cols({{"WOMREG_DATE", reg}}), 0, false, false, false},
        {"woman who left", QDate(1982, 2, 2), cols({{"WOMREG_DATE", reg}, {"WOM_UNREG_DATE", reg}, {"WOM_UNREG_REASON", "Аборт"}}), 1, false, false, true},
    };
    QStringList child, adult, woman;
    for (size_t i = 0; i < cases.size(); ++i) {
        // Numbers in reverse of the insertion order, so that the order by personal number shows.
        const QString egn = QStringLiteral("99%1").arg(99 - int(i), 8, 10, QLatin1Char('0'));
        person(egn, cases[i].born, cases[i].columns, cases[i].active);
        // Numbers fall as i grows: case 0 is 9900000099 and case 5 is 9900000094. Prepending
        // therefore gives the child and adult lists in rising number order, while the maternal
        // list is appended and keeps the order of insertion, which is key order.
        if (cases[i].child) child.prepend(egn);
        if (cases[i].adult) adult.prepend(egn);
        if (cases[i].woman) woman.append(egn);
    }
    auto* children = make<TRegChild>();
    auto* adults = make<TRegProfilakt>();
    auto* women = make<TWomReg>();
    auto* womenSimp = make<TWomRegSimp>();
    children->show();
    adults->open();
    women->show();
    womenSimp->open();
    EXPECT_EQ(egns(children), child);
    EXPECT_EQ(egns(adults), adult);
    EXPECT_EQ(egns(women), woman);  // in key order
    EXPECT_EQ(egns(womenSimp), woman);
    EXPECT_EQ(women->model()->columnCount(), 11);
    EXPECT_EQ(womenSimp->model()->columnCount(), 9);
    EXPECT_EQ(children->model()->columnCount(), 11);
    EXPECT_EQ(adults->model()->columnCount(), 9);
    EXPECT_EQ(women->model()->objectName(), "WomReg");
    EXPECT_EQ(children->model()->objectName(), "ChildReg");
    // 9900000094 is case 5, the child who left: still listed, with the departure date shown as
    // dd.mm.yyyy.
    EXPECT_EQ(children->cell(child.indexOf(QStringLiteral("9900000094")), "CH_UNREG_DATE"), "01.01.2008");
}

TEST_F(PatientRegisterTest, TheMenuCommandsOpenTheWindowsUnderTheirCaptions)
{
    const QDate reg(2007, 5, 1);
    // The first patient is in the child and maternal registers, the second in the adult and
    // maternal ones. A window opened by the wrong command would show the wrong number of rows or
    // the wrong person.
    person("0141010001", QDate(2001, 1, 1), cols({{"CH_REG_DATE", reg}, {"WOMREG_DATE", reg}}));
    person("7001010002", QDate(1970, 1, 1), cols({{"PROFILAK_REG_DATE", reg}, {"WOMREG_DATE", reg}}));
    auto main = std::make_unique<TMainForm>();
    main->setDataModules(&dm, nullptr);
    mainmenu::setMainWindow(main.get());
    auto& r = FormRegistry::instance();
    r.createRow(30);
    r.createRow(41);
    // These two windows exist before their commands run, and the commands must show these same
    // objects. The general maternal and the child window are instead looked up by name under the
    // main window after their commands.
    auto* simp = r.get<TWomRegSimp>(QStringLiteral("WomRegSimp"));
    auto* prof = r.get<TRegProfilakt>(QStringLiteral("RegProfilakt"));
    ASSERT_TRUE(simp && prof);

    // The general practitioner's maternal register: a second command replaces the first window.
    ASSERT_TRUE(mainmenu::run(QStringLiteral("N40")));
    // A QPointer turns null when its object is destroyed, which makes the replacement visible; a
    // plain pointer would be left dangling.
    QPointer<QWidget> first = mainmenu::findWindow(QStringLiteral("WomReg"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->windowTitle(), "Регистър майчино здравеопазване ОПЛ");
    ASSERT_TRUE(mainmenu::run(QStringLiteral("N40")));
    // The replaced window is deleted through the event queue, so the queue has to be emptied
    // before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    auto* gp = qobject_cast<TWomReg*>(mainmenu::findWindow(QStringLiteral("WomReg")));
    ASSERT_TRUE(gp);
    ASSERT_TRUE(mainmenu::run(QStringLiteral("N66")));
    EXPECT_TRUE(simp->isVisible());
    EXPECT_EQ(simp->windowTitle(), "Регистър майчино здравеопазване - СИМП");
    EXPECT_EQ(egns(simp), egns(gp));
    EXPECT_EQ(simp->rowCount(), 2);

    ASSERT_TRUE(mainmenu::run(QStringLiteral("N181")));
    EXPECT_TRUE(prof->isVisible() && prof->isEnabled());
    EXPECT_EQ(egns(prof), QStringList{"7001010002"});
    prof->close();
    // Closing this window disables it but keeps the object, which is why prof can still be read
    // here.
    EXPECT_FALSE(prof->isEnabled());

    // The child register: the question first, Cancel opens nothing.
    messages.answers = {false};
    EXPECT_FALSE(mainmenu::run(QStringLiteral("N41")));
    EXPECT_EQ(mainmenu::findWindow(QStringLiteral("RegChild")), nullptr);
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_EQ(messages.records[0].text, "Внимание! Ако има отворени документи, трябва да ги затворите! Ако няма такива, натиснете „Добре“.");
    struct Step {
        const char* item;
        const char* caption;
    };
    QWidget* childWindow = nullptr;
    // The order matters: the last N75 meets the window left by N41 and has to take it over with
    // the caption changed back, so a caption set just once on creation would fail.
    for (const Step& s : {Step{"N75", "Регистър детско здравеопазване СИМП"}, Step{"N41", "Регистър детско здравеопазване"},
                          Step{"N75", "Регистър детско здравеопазване СИМП"}}) {
        SCOPED_TRACE(s.item);
        // The question comes up at each of the three commands, so an answer is laid ready each
        // time.
        messages.answers = {true};
        ASSERT_TRUE(mainmenu::run(QString::fromLatin1(s.item)));
        auto* w = qobject_cast<TRegChild*>(mainmenu::findWindow(QStringLiteral("RegChild")));
        ASSERT_TRUE(w);
        EXPECT_EQ(w->windowTitle(), QString::fromUtf8(s.caption));
        EXPECT_EQ(egns(w), QStringList{"0141010001"});
        if (qstrcmp(s.item, "N75") == 0 && childWindow) {
            EXPECT_EQ(w, childWindow);  // brought up, not doubled
        }
        childWindow = w;
    }
    // Windows already given up are deleted first; otherwise they could still be counted among the
    // main window's children.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(main->findChildren<TRegChild*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
    mainmenu::setMainWindow(nullptr);
}

// The clearing of struck-off patients, limit 31.03.2008, in both registers that have one.
struct Clearing {
    const char* what;
    QVariant left;
    QVariant reason;
    const char* fund;
    QDate born;
    // The outcome expected in both registers, although fund and born are applied to the child
    // only. The adult of the same case gets his own birth date and the default fund.
    bool cleared;
};

TEST_F(PatientRegisterTest, ClearingsTakeOutThoseWhoLeftUpToTheDateWithAReason)
{
    const QDate limit(2008, 3, 31);
    // The limit day itself counts: a departure on 31.03.2008 is cleared, one on 01.04.2008 is not.
    // A reason made of spaces is no reason. The clearing works on the table and not on the visible
    // list, so patients the window doesn't show are cleared too.
    const std::vector<Clearing> cases = {
        {"left on the limit day with a reason", limit, "Други", "22", QDate(2000, 1, 1), true},
        {"left the day after", limit.addDays(1), "Други", "22", QDate(2000, 1, 2), false},
        {"left without a reason", limit, QVariant(), "22", QDate(2000, 1, 3), false},
        {"left with a blank reason", limit, "  ", "22", QDate(2000, 1, 4), false},
        {"not listed: another fund", QDate(2007, 1, 1), "Смяна на лекар", "23", QDate(2000, 1, 5), true},
        {"not listed: older than the bound", QDate(2007, 1, 1), "Смяна на лекар", "22", QDate(1980, 1, 5), true},
        {"registered, never left", QVariant(), QVariant(), "22", QDate(2000, 1, 6), false},
    };
    const QDate reg(2006, 1, 1), nap(2006, 2, 2);
    std::vector<int> kids, adults;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Clearing& c = cases[i];
        kids.push_back(person(QStringLiteral("01%1").arg(i, 8, 10, QLatin1Char('0')), c.born,
                              cols({{"CH_REG_DATE", reg}, {"CH_UNREG_DATE", c.left}, {"CH_UNREG_REASON", c.reason},
                                    {"CHREG_MKB", "Z00.1"}, {"CHREG_NAP_NUM", "77"}, {"CHREG_NAP_DATE", nap},
                                    {"LOC_RZOK", c.fund}})));
        // Adults are all born in 1960, since the child's age bound does not apply to them. Case 4
        // is made inactive instead, which keeps him off the adult list in the way another fund
        // keeps the child off his.
        adults.push_back(person(QStringLiteral("60%1").arg(i, 8, 10, QLatin1Char('0')), QDate(1960, 1, 1),
                                cols({{"PROFILAK_REG_DATE", reg}, {"PROFILAK_UNREG_DATE", c.left},
                                      {"PROFILAK_UNREG_REASON", c.reason}, {"PROFILAK_REG_MKB", "Z00.0"}}),
                                i == 4 ? 0 : 1));
    }
    auto* children = make<TRegChild>();
    auto* prof = make<TRegProfilakt>();
    children->show();
    prof->open();
    // Both windows name their controls alike, so one loop serves them. BitBtn7 uncovers the group
    // with the date, and BitBtn8 carries out the clearing up to that date.
    for (TPatientRegisterWindow* w : {static_cast<TPatientRegisterWindow*>(children), static_cast<TPatientRegisterWindow*>(prof)}) {
        auto* group = w->findChild<QGroupBox*>(QStringLiteral("GroupBox1"));
        ASSERT_TRUE(group);
        EXPECT_FALSE(group->isVisible());
        w->findChild<QPushButton*>(QStringLiteral("BitBtn7"))->click();
        EXPECT_TRUE(group->isVisible());
        w->findChild<QDateEdit*>(QStringLiteral("DateTimePicker3"))->setDate(limit);
        w->findChild<QPushButton*>(QStringLiteral("BitBtn8"))->click();
    }
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join('\n').toStdString();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(stored("CH_REG_DATE", kids[i]).isNull(), cases[i].cleared);
        // For a patient who was not cleared the column must be as it was, so it is null just when
        // it was null from the start, as with the one who never left.
        EXPECT_EQ(stored("CH_UNREG_DATE", kids[i]).isNull(), cases[i].cleared || cases[i].left.isNull());
        EXPECT_EQ(stored("CH_UNREG_REASON", kids[i]).isNull(), cases[i].cleared || cases[i].reason.isNull());
        // The diagnosis and the referral's number and date stay even for cleared children: the
        // clearing empties the registration and departure columns alone.
        EXPECT_EQ(stored("CHREG_MKB", kids[i]).toString(), "Z00.1");
        EXPECT_EQ(stored("CHREG_NAP_NUM", kids[i]).toString(), "77");
        EXPECT_EQ(stored("CHREG_NAP_DATE", kids[i]).toDate(), nap);
        EXPECT_EQ(stored("PROFILAK_REG_DATE", adults[i]).isNull(), cases[i].cleared);
        EXPECT_EQ(stored("PROFILAK_UNREG_DATE", adults[i]).isNull(), cases[i].cleared || cases[i].left.isNull());
        EXPECT_EQ(stored("PROFILAK_REG_MKB", adults[i]).toString(), "Z00.0");
    }
    // The lists were read again: who is left of the listed ones.
    EXPECT_EQ(egns(children), (QStringList{"0100000001", "0100000002", "0100000003", "0100000006"}));
    // Case 0 has been cleared, case 4 was not listed to begin with, and case 5, an ordinary listed
    // adult here, has gone as well.
    EXPECT_EQ(egns(prof), (QStringList{"6000000001", "6000000002", "6000000003", "6000000006"}));
}

// Seven patients, one for each way of being registered or not. The mass registration may fill an
// empty registration date of a known, active adult and must leave the other patients as they were.
TEST_F(PatientRegisterTest, RegisteringEveryAdultKeepsTheRegisteredAndBringsBackTheRemoved)
{
    const QDate reg(2005, 6, 6);
    const int registered = person("5001010001", QDate(1950, 1, 1), cols({{"PROFILAK_REG_DATE", reg}, {"PROFILAK_REG_MKB", "Z00.0"}}));
    const int struckOff = person("5001010002", QDate(1950, 1, 2),
                                 cols({{"PROFILAK_REG_DATE", reg}, {"PROFILAK_UNREG_DATE", QDate(2007, 1, 1)},
                                       {"PROFILAK_UNREG_REASON", "Смяна на лекар"}}));
    const int removed = person("5001010003", QDate(1950, 1, 3),
                               cols({{"PROFILAK_UNREG_DATE", QDate(2006, 1, 1)}, {"PROFILAK_UNREG_REASON", "Други"}}));
    const int never = person("8912310004", QDate(1989, 12, 31));
    const int tooYoung = person("9001010005", QDate(1990, 1, 1));
    const int inactive = person("5001010006", QDate(1950, 1, 6), {}, 0);
    const int unborn = person("5001010007", QDate(), {});  // no birth date: not known to be an adult
    auto* prof = make<TRegProfilakt>();
    prof->open();
    // Registered and struck off. The removed one has a departure date but no registration date,
    // and it is the registration date that puts a patient on the list.
    EXPECT_EQ(prof->rowCount(), 2);

    // Cancel: every active adult is shown, nothing is written.
    messages.answers = {false};
    prof->BitBtn2->click();
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_EQ(messages.records[0].caption, "Внимание");
    EXPECT_EQ(messages.records[0].text, "Желаете ли на всички да бъде поставена днешна дата на регистрация?");
    // Declining the question still changes the view: the window now lists the active adults
    // whether registered or not. The one born on 1 January 1990, the inactive one and the one
    // without a birth date stay out.
    EXPECT_EQ(prof->view(), TRegProfilakt::View::Adults);
    EXPECT_EQ(egns(prof), (QStringList{"5001010001", "5001010002", "5001010003", "8912310004"}));
    EXPECT_TRUE(stored("PROFILAK_REG_DATE", removed).isNull());

    messages.answers = {true};
    prof->BitBtn2->click();
    EXPECT_EQ(prof->view(), TRegProfilakt::View::Register);
    const QDate today = QDate::currentDate();
    struct Expect {
        int id;
        QVariant date;
    };
    // The two who already had a date keep 2005. An empty value converts to an invalid date, and so
    // does a NULL column, so the last three compare equal when nothing was written.
    for (const Expect& e : {Expect{registered, reg}, Expect{struckOff, reg}, Expect{removed, today}, Expect{never, today},
                            Expect{tooYoung, {}}, Expect{inactive, {}}, Expect{unborn, {}}}) {
        SCOPED_TRACE(e.id);
        EXPECT_EQ(stored("PROFILAK_REG_DATE", e.id).toDate(), e.date.toDate());
    }
    EXPECT_EQ(stored("PROFILAK_REG_MKB", removed).toString(), "Z00.0");
    // Registering again doesn't wipe the old departure, so the returned patient is listed with
    // today's registration beside a departure of 01.01.2006.
    EXPECT_EQ(stored("PROFILAK_UNREG_REASON", removed).toString(), "Други");
    EXPECT_EQ(stored("PROFILAK_UNREG_REASON", struckOff).toString(), "Смяна на лекар");
    EXPECT_EQ(egns(prof), (QStringList{"5001010001", "5001010002", "5001010003", "8912310004"}));
    EXPECT_EQ(prof->cell(rowOf(prof, "5001010003"), "PROFILAK_UNREG_DATE"), "01.01.2006");

    // A later show is the register view again.
    messages.answers = {false};
    prof->BitBtn2->click();
    // The declined question has just left the window in the adults' view; hiding and opening it
    // has to undo that.
    prof->hide();
    prof->open();
    EXPECT_EQ(prof->view(), TRegProfilakt::View::Register);
}

// The two removals differ in what they empty. The adult one clears the date and the diagnosis and
// keeps the departure; the maternal one clears the departure and the referral too, and keeps the
// gestation value.
TEST_F(PatientRegisterTest, RemovalsTakeOnePatientOutAndKeepWhatTheRegisterSays)
{
    const QDate reg(2007, 2, 2);
    const int man = person("5505050001", QDate(1955, 5, 5),
                           cols({{"PROFILAK_REG_DATE", reg}, {"PROFILAK_REG_MKB", "Z00.0"},
                                 {"PROFILAK_UNREG_DATE", QDate(2008, 1, 1)}, {"PROFILAK_UNREG_REASON", "Летален изход"}}));
    const int woman = person("8505050002", QDate(1985, 5, 5),
                             cols({{"WOMREG_DATE", reg}, {"WOMREG_MKB", "Z34.0"}, {"WOMREG_GESTAC", "12"},
                                   {"WOMREG_NAP_NUM", "55"}, {"WOMREG_NAP_DATE", reg}, {"WOM_UNREG_DATE", reg},
                                   {"WOM_UNREG_REASON", "Аборт"}}));
    auto* prof = make<TRegProfilakt>();
    auto* women = make<TWomReg>();
    prof->open();
    women->show();
    ASSERT_EQ(prof->rowCount(), 1);
    ASSERT_EQ(women->rowCount(), 1);
    // With a single row listed, that row is the one removed. Neither button asks first, as the
    // empty message list shows.
    prof->BitBtn4->click();
    women->BitBtn3->click();
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join('\n').toStdString();
    EXPECT_EQ(prof->rowCount(), 0);
    EXPECT_EQ(women->rowCount(), 0);
    // Committed: another workstation sees it.
    EXPECT_TRUE(stored("PROFILAK_REG_DATE", man).isNull());
    EXPECT_TRUE(stored("PROFILAK_REG_MKB", man).isNull());
    EXPECT_EQ(stored("PROFILAK_UNREG_DATE", man).toDate(), QDate(2008, 1, 1));
    EXPECT_EQ(stored("PROFILAK_UNREG_REASON", man).toString(), "Летален изход");
    for (const char* c : {"WOMREG_DATE", "WOMREG_MKB", "WOMREG_NAP_NUM", "WOMREG_NAP_DATE", "WOM_UNREG_DATE", "WOM_UNREG_REASON"})
        EXPECT_TRUE(stored(c, woman).isNull()) << c;
    EXPECT_EQ(stored("WOMREG_GESTAC", woman).toString(), "12");
    // With nothing listed both do nothing.
    prof->BitBtn4->click();
    women->BitBtn3->click();
    EXPECT_TRUE(messages.records.empty());
}

// Grid edits of every register: posted when the row is left, committed by "Запис"; bad input never stored.
TEST_F(PatientRegisterTest, GridEditsArePostedOnARowChangeAndCommittedBySave)
{
    // Both patients are in the child and the maternal register, so the three grids show the same
    // two people and one loop can check the same steps in each.
    const QDate reg(2007, 2, 2);
    const int a = person("0101010001", QDate(2001, 1, 1), cols({{"CH_REG_DATE", reg}, {"WOMREG_DATE", reg}}));
    person("0202020002", QDate(2002, 2, 2), cols({{"CH_REG_DATE", reg}, {"WOMREG_DATE", reg}}));
    struct Grid {
        const char* what;
        TPatientRegisterWindow* w;
        QPushButton* save;
        const char* field;
    };
    auto* children = make<TRegChild>();
    auto* women = make<TWomReg>();
    auto* simp = make<TWomRegSimp>();
    const Grid grids[] = {{"child", children, children->BitBtn1, "CHREG_NAP_NUM"},
                          {"maternal", women, women->BitBtn1, "WOMREG_NAP_NUM"},
                          {"maternal СИМП", simp, simp->BitBtn1, "WOMREG_GESTAC"}};
    for (const Grid& g : grids) {
        SCOPED_TRACE(g.what);
        // Done before the window is shown, so that the list it reads starts with empty cells and
        // what is checked later was typed in this round.
        execute("UPDATE PATIENT SET CHREG_NAP_NUM = NULL, WOMREG_NAP_NUM = NULL, WOMREG_GESTAC = NULL");
        g.w->show();
        ASSERT_EQ(g.w->rowCount(), 2);
        g.w->DBGrid1->setCurrentIndex(g.w->model()->index(0, 0));
        messages.records.clear();
        // Bad input: a date that is none, a text longer than the column.
        EXPECT_FALSE(type(g.w, 0, g.w == children ? "CH_UNREG_DATE" : "WOM_UNREG_DATE", "31.02.2008"));
        EXPECT_FALSE(type(g.w, 0, g.field, "123456789"));
        EXPECT_EQ(messages.records.size(), 2u);
        // A refused value must not open an edit; otherwise moving to another row would post a row
        // the user did not change.
        EXPECT_FALSE(g.w->model()->editing());

        ASSERT_TRUE(type(g.w, 0, g.field, "42"));
        EXPECT_EQ(g.w->cell(0, g.field), "42");
        // Leaving the row ends the edit, but the value stays inside the window's open transaction:
        // the grid shows 42 while stored() still finds NULL. The save button below is what makes
        // it visible outside.
        g.w->DBGrid1->setCurrentIndex(g.w->model()->index(1, 0));  // posted, not yet committed
        EXPECT_FALSE(g.w->model()->editing());
        EXPECT_TRUE(stored(g.field, a).isNull());
        g.save->click();
        EXPECT_EQ(stored(g.field, a).toString(), "42");
        EXPECT_EQ(g.w->cell(0, g.field), "42");
        EXPECT_FALSE(g.w->hasUncommittedWork());

        // A typed edit left in the grid is committed when the window closes.
        ASSERT_TRUE(type(g.w, 1, g.field, "7"));
        // The window is deleted by TearDown(), and the child one is shown again after the loop, so
        // closing must not destroy it.
        g.w->setAttribute(Qt::WA_DeleteOnClose, false);
        EXPECT_TRUE(g.w->close());
        // Neither the row change nor the save button was used for this value; the close alone had
        // to post and commit it. The count below shows that it did so without a message.
        EXPECT_EQ(peek(QStringLiteral("SELECT %1 FROM PATIENT WHERE EGN = '0202020002'").arg(QLatin1String(g.field))).toString(), "7");
        EXPECT_EQ(messages.records.size(), 2u);
    }
    // Dates are typed as dd.mm.yyyy; an emptied cell stores no value.
    children->show();
    // A day and month without leading zeros are accepted. The emptied number held 42 from the loop
    // above, so the NULL found below is a real change.
    ASSERT_TRUE(type(children, 0, "CH_UNREG_DATE", "5.3.2008"));
    ASSERT_TRUE(type(children, 0, "CH_UNREG_REASON", "Смяна на лекар"));
    ASSERT_TRUE(type(children, 0, "CHREG_NAP_NUM", ""));
    children->BitBtn1->click();
    EXPECT_EQ(stored("CH_UNREG_DATE", a).toDate(), QDate(2008, 3, 5));
    EXPECT_EQ(stored("CH_UNREG_REASON", a).toString(), "Смяна на лекар");
    EXPECT_TRUE(stored("CHREG_NAP_NUM", a).isNull());
    // The child register's "Запис" reads the list again even with nothing to save.
    execute("UPDATE PATIENT SET CH_REG_DATE = NULL WHERE PATIENT_ID = ?", {a});
    // The registration was taken away from outside, so the drop from two rows to one can come only
    // from reading the list again.
    children->BitBtn1->click();
    EXPECT_EQ(children->rowCount(), 1);
}

// The window compares what it read with what is stored at the moment of saving. The steps run
// through a conflict on the edited column, a change in a different column, and a row that is gone.
TEST_F(PatientRegisterTest, AnotherWorkstationsChangeIsNeverOverwrittenUnseen)
{
    const int a = person("6001010001", QDate(1960, 1, 1), cols({{"PROFILAK_REG_DATE", QDate(2007, 1, 1)}}));
    auto* prof = make<TRegProfilakt>();
    prof->open();
    // Written after the window has read its list, so the grid still believes the reason is empty
    // when the user types over it.
    execute("UPDATE PATIENT SET PROFILAK_UNREG_REASON = 'Други' WHERE PATIENT_ID = ?", {a});
    ASSERT_TRUE(type(prof, 0, "PROFILAK_UNREG_REASON", "Смяна на лекар"));
    prof->BitBtn1->click();
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_TRUE(messages.records[0].text.contains("друга работна станция"));
    EXPECT_EQ(stored("PROFILAK_UNREG_REASON", a).toString(), "Други");
    EXPECT_EQ(prof->cell(0, "PROFILAK_UNREG_REASON"), "Смяна на лекар");  // the doctor's change stays in front of him
    // A change of another column of the row is no conflict; pressed again, knowingly, his change goes in.
    execute("UPDATE PATIENT SET NAME = 'ДРУГО' WHERE PATIENT_ID = ?", {a});
    // The refusal has already told the user of the other value, so this press writes his own and
    // gives no second message. The name changed outside survives, because the save doesn't write
    // back the stale one, and the row then shows the new name.
    prof->BitBtn1->click();
    EXPECT_EQ(messages.records.size(), 1u);
    EXPECT_EQ(stored("PROFILAK_UNREG_REASON", a).toString(), "Смяна на лекар");
    EXPECT_EQ(stored("NAME", a).toString(), "ДРУГО");
    EXPECT_EQ(prof->cell(0, "NAME"), "ДРУГО");

    // A patient deleted meanwhile: told, nothing written, the list read again.
    ASSERT_TRUE(type(prof, 0, "PROFILAK_UNREG_REASON", "Други"));
    execute("DELETE FROM PATIENT WHERE PATIENT_ID = ?", {a});
    prof->BitBtn1->click();
    ASSERT_EQ(messages.records.size(), 2u);
    EXPECT_TRUE(messages.records[1].text.contains("вече не е"));
}

TEST_F(PatientRegisterTest, AnExaminationWindowKeepsItsUnsavedSheetThroughEveryRegister)
{
    // This practice's patient has key 40, which the check on the examination window's PATIENT_ID
    // relies on further down.
    seedPracticeWithPatient(QStringLiteral("8909091234"));
    const QDate reg(2007, 2, 2);
    const int kid = person("0505050001", QDate(2005, 5, 5), cols({{"CH_REG_DATE", reg}}));
    const int adult = person("6505050002", QDate(1965, 5, 5), cols({{"PROFILAK_REG_DATE", reg}, {"WOMREG_DATE", reg}}));
    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
    typeInto(child<QLineEdit>(w, "Edit1"), QStringLiteral("8909091234"));
    child<QPlainTextEdit>(w, "DBMemo1")->setPlainText(QStringLiteral("Недовършена анамнеза"));
    // Recorded before any register opens. The registers commit their own work several times, and
    // none of that may commit, roll back or close what the examination window has under way.
    const bool patientTranActive = dm.PatientTran.isActive();
    const db::Table::State state = w->AmbList.state();

    auto* children = make<TRegChild>();
    auto* prof = make<TRegProfilakt>();
    auto* women = make<TWomReg>();
    auto* simp = make<TWomRegSimp>();
    children->show();
    ASSERT_TRUE(type(children, 0, "CHREG_MKB", "Z00.1"));
    children->BitBtn1->click();
    prof->open();
    ASSERT_TRUE(type(prof, 0, "PROFILAK_UNREG_REASON", "Други"));
    prof->BitBtn1->click();
    // The answer lets the mass registration really run, so a writing statement over many patients
    // is among the things the unsaved sheet has to outlive.
    messages.answers = {true};
    prof->BitBtn2->click();
    women->show();
    ASSERT_TRUE(type(women, 0, "WOMREG_GESTAC", "20"));
    women->BitBtn1->click();
    simp->open();
    // The kid has no departure date, so the clearing finds nobody to take out here; what counts is
    // that it runs beside the open sheet.
    children->BitBtn8->click();

    EXPECT_TRUE(dm.SanvoroDB.isConnected());
    EXPECT_EQ(dm.PatientTran.isActive(), patientTranActive);
    EXPECT_EQ(w->AmbList.state(), state);
    EXPECT_EQ(child<QPlainTextEdit>(w, "DBMemo1")->toPlainText(), "Недовършена анамнеза");
    EXPECT_EQ(w->fieldValue("PATIENT_ID").toInt(), 40);
    // What the registers committed is there for another connection.
    EXPECT_EQ(stored("CHREG_MKB", kid).toString(), "Z00.1");
    EXPECT_EQ(stored("PROFILAK_UNREG_REASON", adult).toString(), "Други");
    EXPECT_EQ(stored("WOMREG_GESTAC", adult).toString(), "20");
    // The sheet is still there to be saved.
    child<QPlainTextEdit>(w, "DBMemo2")->setPlainText(QStringLiteral("Добро"));
    auto* lead = child<QComboBox>(w, "DBLookupComboBox14");
    lead->setCurrentIndex(lead->findText(QStringLiteral("J06.9")));
    // Unchanged text on the screen would not prove enough: the sheet must still save, and a key
    // above zero shows that it did.
    child<QPushButton>(w, "BitBtn1")->click();
    EXPECT_GT(w->sheetId(), 0);
}

}  // namespace

namespace {

// "всички >18г" gives today's date to the patients its earlier statement gave it to, on the edge patients and those
// born around the adults' bound, finding them along an index and none of the practice's history.
TEST_F(PatientRegisterTest, RegisteringEveryAdultTakesThePatientsOfTheEarlierStatementAlongAnIndex)
{
    // The bound comes from the registers' own function, so the edge patients are placed around the
    // very date the statement uses.
    const QDate bound = patientregisters::adultBound(2008);
    addEdgePatients(dm.SanvoroDB, 1, {{bound}, {}, {}});
    addFormerPatients(dm.SanvoroDB, 300, 5000, QDate(1950, 1, 1));
    // Gives the keys of the patients meeting a condition. The rows come as text with the columns
    // parted by "|", and the part before the first one is the key.
    const auto keys = [this](const QString& condition, const QVariantList& params) {
        QStringList out;
        for (const QString& row : shownRows(dm.SanvoroDB, "SELECT PATIENT_ID, 0 FROM PATIENT WHERE " + condition, params))
            out << row.section(QLatin1Char('|'), 0, 0);
        return out;
    };
    // Taken before the registration runs, because afterwards these patients have a date and no
    // longer meet the condition. The check that it isn't empty keeps the later comparison from
    // passing on two empty lists.
    const QStringList earlier = keys("PAT_ACTIV = ? AND BORN_DATE < ? AND PROFILAK_REG_DATE IS NULL", {1, bound});
    ASSERT_FALSE(earlier.isEmpty());
    const QDate today(2008, 3, 3);
    const TableReads before = tableReads(dm.SanvoroDB, "PATIENT");
    patientregisters::registerAllAdults(dm.SanvoroDB, today, 2008);
    const TableReads read = tableReads(dm.SanvoroDB, "PATIENT") - before;
    EXPECT_EQ(keys("PROFILAK_REG_DATE = ? AND PROFILAK_REG_MKB = ?", {today, "Z00.0"}), earlier);
    EXPECT_EQ(read.sequential, 0);
    // The 300 former patients are not active, so reading them along with the others would push the
    // count above this limit. The limit is an upper one, since active patients who are too young
    // need not be read.
    EXPECT_LE(read.indexed, peek("SELECT COUNT(*) FROM PATIENT WHERE PAT_ACTIV = 1").toInt());
}

}  // namespace
