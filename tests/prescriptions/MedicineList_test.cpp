// The drug list window and the package choice of the prescription editor, on a fresh practice database with the
// invented drug list.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableView>

#include "examination/ExamControls.h"
#include "examination/ExamFixture.h"
#include "examination/PrescriptionHooks.h"
#include "fixtures/DrugFixture.h"
#include "fixtures/TestEnv.h"
#include "prescriptions/MedForm.h"
#include "prescriptions/MedSubForm.h"
#include "prescriptions/Predpis.h"
#include "prescriptions/ReceptForm.h"
#include "prescriptions/Registration.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"

namespace quorvel::test {
namespace {

// Drives the drug list window and the prescription editor's package choice as a user would,
// against a seeded database. Each window test opens its window through open(), changes it through
// the model, the grid or its labels, and then compares what the window shows with what the
// database holds. Edits stay in the model until the row is left or postPending() is called, so
// many checks come in pairs, before and after that moment. The fixture owns the windows it opens
// and frees them at the end. The package tests reuse the same data and reach the editor through an
// examination window.
class MedicineListTest : public ExamWindowTestBase {
protected:
    void SetUp() override
    {
        ExamWindowTestBase::SetUp();
        seedDrugs([this](const QString& sql, const QVariantList& p) { execute(sql, p); });
        // A second active package of Cardiox, also related to I10.
        execute("INSERT INTO MEDLIST (MED_ID, NZOK_COD, SELL_NAME, QUANT_MED_MAT, PACK, MED_FORM, ACTIVE_MED) "
                "VALUES (113, 'AB113', 'Cardiox', '20 mg', 'x60', 'film-coated tablets', ?)",
                {QStringLiteral("Д")});
        // Key 12 is also the diagnosis that editor() sets on the examination and on the first
        // page, so package 113 belongs to the diagnosis being prescribed for.
        execute("INSERT INTO MKB_MED_RELATION (MKB_ID, MED_ID, MKB, NZOK_COD) VALUES (12, 113, 'I10', 'AB113')");
        seedPracticeWithPatient(QStringLiteral("8001010008"));
        registerPrescriptionsObjects();
    }
    void TearDown() override
    {
        // The windows work on the fixture's database, so they go before the base class takes its
        // turn. Deleting them here is sound only because open() turns off deletion on close.
        for (TMedicine* w : windows) delete w;
        // The hook and the main window pointer are shared by the whole process. Left set, they
        // would carry over into the next test, and the main form of the menu test is a local
        // object that is gone by now.
        prescriptionhooks::openEditor() = nullptr;
        mainmenu::setMainWindow(nullptr);
        ExamWindowTestBase::TearDown();
    }
    TMedicine* open()
    {
        auto* w = new TMedicine(nullptr, &dm.SanvoroDB);
        // The vector keeps plain pointers. If closing also deleted the window, TearDown would
        // delete it a second time.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        windows.push_back(w);
        return w;
    }
    // Gives the first match, so for Cardiox, which has two packages, it finds only the upper row.
    // The -1 for an absent name is itself used as a check that a drug is not listed.
    static int rowOf(TMedicine* w, const QString& name)
    {
        for (int r = 0; r < w->model()->rowCount(); ++r)
            if (w->cell(r, "SELL_NAME") == name) return r;
        return -1;
    }
    // Looks the position up by field name in the window's own column table, so the tests survive a
    // reordering of the columns.
    static int column(const char* field)
    {
        const auto& c = medicinelist::columns();
        for (size_t i = 0; i < c.size(); ++i)
            if (qstrcmp(c[i].field, field) == 0) return int(i);
        return -1;
    }
    // Goes through setData() as a cell editor does, so false means the model refused the text.
    // Success only starts or continues an edit of the row; it writes nothing to the database.
    static bool type(TMedicine* w, int row, const char* field, const QString& text)
    {
        return w->model()->setData(w->model()->index(row, column(field)), text);
    }
    // The row given is the one to go to, not the one being left. It must differ from the current
    // row, since Qt reports no change of row otherwise and the edit would stay pending.
    static void leaveRow(TMedicine* w, int row) { w->DBGrid1->setCurrentIndex(w->model()->index(row, 0)); }
    // Whether a cell shows its whole text as it draws it, between the item's text margins: on one line, or on the
    // lines of its row where the grid wraps its texts.
    static bool wholeIn(TMedicine* w, int row, int c)
    {
        const QString text = w->model()->index(row, c).data().toString();
        // Item views keep the style's focus margin plus one pixel free on both sides of a text.
        // With a margin of 2 that is 2 * (2 + 1) = 6, so a column of 100 leaves 94 for the text.
        const int margins = 2 * (w->DBGrid1->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w->DBGrid1) + 1);
        const int width = w->DBGrid1->columnWidth(c) - margins;
        const QFontMetrics fm = w->DBGrid1->fontMetrics();
        // elidedText() returns its input unchanged when it fits, so equality means nothing was
        // cut.
        if (!w->DBGrid1->wordWrap()) return fm.elidedText(text, Qt::ElideRight, width) == text;
        // The height of 100000 is only there so as not to limit the wrapping; the wrapped text's
        // real height is then held against the row.
        return fm.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, text).height() <= w->DBGrid1->rowHeight(row);
    }
    // Reads the table itself, not the window's model, so it tells a written value from one that is
    // only typed. The column name is put into the statement because a name cannot be bound as a
    // parameter.
    QString stored(const char* field, int id)
    {
        return peek(QStringLiteral("SELECT %1 FROM MEDLIST WHERE MED_ID = ?").arg(QLatin1String(field)), {id}).toString();
    }
    std::vector<TMedicine*> windows;
};

// A long trade name (the fund's list has them) is shown whole, not cut with "…" in a column of a set width.
TEST_F(MedicineListTest, ALongTradeNameIsShownWhole)
{
    const QString name = QStringLiteral("ИНДАПАМИД ОБРАЗЕЦ 1,5 mg таблетки с удължено освобождаване, по 30 в блистер");
    execute("INSERT INTO MEDLIST (MED_ID, NZOK_COD, SELL_NAME, QUANT_MED_MAT, PACK, MED_FORM, ACTIVE_MED) "
            "VALUES (114, 'AB114', ?, '1.5 mg', 'x30', 'таблетка с удължено освобождаване', ?)",
            {name, QStringLiteral("Д")});
    TMedicine* w = open();
    // Needed before the next check: for row -1 the cell text would be empty, and an empty text
    // always fits.
    ASSERT_GE(rowOf(w, name), 0);
    EXPECT_TRUE(wholeIn(w, rowOf(w, name), column("SELL_NAME")));
}

TEST_F(MedicineListTest, ListsTheActiveDrugsAndFindsByNameThenByCode)
{
    TMedicine* w = open();
    EXPECT_EQ(w->windowTitle(), "Лекарствени средства");
    EXPECT_EQ(w->Label1->text(), "Лекарствени средства реимбурсирани от НЗОК");
    EXPECT_TRUE(w->Label1->font().bold() && w->Label1->font().italic());
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    ASSERT_EQ(w->model()->columnCount(), 12);
    EXPECT_EQ(w->model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Межд. Наимен.");
    EXPECT_EQ(w->model()->headerData(11, Qt::Horizontal, Qt::DisplayRole).toString(), "ATC - Код");
    // Every text shown whole, on its row's lines where the grid wraps to keep its columns on the screen; the
    // prescribing rules, up to 400 characters, whole in the cell's tip.
    for (int c = 0; c < w->model()->columnCount(); ++c)
        for (int r = 0; r < w->model()->rowCount(); ++r) {
            const QModelIndex cell = w->model()->index(r, c);
            if (c == column("PREDPIS")) EXPECT_EQ(cell.data(Qt::ToolTipRole).toString(), cell.data().toString());
            else EXPECT_TRUE(wholeIn(w, r, c)) << cell.data().toString().toStdString();
        }
    // Thirteen drugs are stored, and the two looked up next are not listed, which leaves 11. A
    // change to the seeded drugs must change this number and the 14 in the editing test.
    EXPECT_EQ(w->model()->rowCount(), 11);
    EXPECT_EQ(rowOf(w, "Oldpril"), -1);
    EXPECT_EQ(rowOf(w, "Retrodiab"), -1);

    EXPECT_EQ(w->findField(), "SELL_NAME");
    w->DBLookupComboBox1->lineEdit()->setText("om");
    // The search matches the beginning of the name and ignores case: "om" finds Omegax, as "bet"
    // finds Betapress further on.
    w->findTyped("om");
    EXPECT_EQ(w->cell(w->currentRow(), "SELL_NAME"), "Omegax");
    w->findTyped("Zzz");  // nothing begins so: the grid stays
    EXPECT_EQ(w->cell(w->currentRow(), "SELL_NAME"), "Omegax");

    w->Label3->clicked();
    EXPECT_EQ(w->findField(), "NZOK_COD");
    // The colours show which field is searched: #1a3fd0 marks the label in use and #d01a1a the
    // other one. They swap whenever the field does.
    EXPECT_TRUE(w->Label3->styleSheet().contains("#1a3fd0"));
    EXPECT_TRUE(w->Label2->styleSheet().contains("#d01a1a"));
    EXPECT_TRUE(w->DBLookupComboBox1->isEnabled());
    w->findTyped("AB105");
    EXPECT_EQ(w->cell(w->currentRow(), "SELL_NAME"), "Glucorin");
    // Choosing from the list moves the grid too.
    const int mentix = rowOf(w, "Mentix");
    // The box lists the field being searched, in the order of the grid rows. That is why a grid
    // row can be passed to activated() as the item index.
    EXPECT_EQ(w->DBLookupComboBox1->itemText(mentix), "AB108");
    emit w->DBLookupComboBox1->activated(mentix);
    EXPECT_EQ(w->currentRow(), mentix);

    w->Label3->clicked();  // either label switches back
    EXPECT_EQ(w->findField(), "SELL_NAME");
    EXPECT_TRUE(w->Label2->styleSheet().contains("#1a3fd0"));
    w->findTyped("bet");
    EXPECT_EQ(w->cell(w->currentRow(), "SELL_NAME"), "Betapress");
    EXPECT_TRUE(messages.records.empty());
}

// Each pair is the width a column wants and the least it accepts. In the second case the columns
// want 600 and have 475, so 125 must go. They can spare 0, 150 and 100, so they give up 0, 75 and
// 50, which leaves 100, 225 and 150.
TEST(MedicineColumns, TheColumnsThatWrapGiveUpWhatTheScreenLacks)
{
    using medicinelist::ColumnFit;
    struct Case {
        const char* what;
        std::vector<ColumnFit> columns;
        int room;
        std::vector<int> widths;
    } cases[] = {
        {"room for all", {{100, 100}, {300, 150}, {200, 100}}, 700, {100, 300, 200}},
        {"shared by what each can spare", {{100, 100}, {300, 150}, {200, 100}}, 475, {100, 225, 150}},
        {"no column below its least", {{100, 100}, {300, 150}, {200, 100}}, 100, {100, 150, 100}},
        {"what rounding leaves", {{100, 90}, {100, 90}, {100, 90}}, 290, {96, 97, 97}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Spare room is not handed out: 700 still gives 600 in all. With room for 100 the columns
        // stop at their least widths and take 350. In the last case 10 is shared by three equal
        // columns, 3 each, and the remaining pixel comes off the first.
        EXPECT_EQ(medicinelist::fitWidths(c.columns, c.room), c.widths);
    }
}

TEST_F(MedicineListTest, TheMenuCommandReplacesAnOpenWindow)
{
    auto main = std::make_unique<TMainForm>();
    main->setDataModules(&dm, nullptr);
    mainmenu::setMainWindow(main.get());
    ASSERT_TRUE(mainmenu::hasOpener("N4"));
    ASSERT_TRUE(mainmenu::run("N4"));
    // A QPointer turns null when its widget is destroyed, so it can tell a window that was freed
    // from one that was merely hidden.
    QPointer<QWidget> first = mainmenu::findWindow("Medicine");
    ASSERT_TRUE(first && first->isVisible());
    ASSERT_TRUE(mainmenu::run("N4"));
    // No events are processed in between, so the old window has to be destroyed within the second
    // run of the command itself.
    EXPECT_TRUE(first.isNull());
    auto* second = qobject_cast<TMedicine*>(mainmenu::findWindow("Medicine"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->model()->rowCount(), 11);
    QPointer<QWidget> guard(second);
    second->BitBtn3->click();
    // Deletion on close may be put off to the event loop, so pending events are run before the
    // pointer is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(guard.isNull()) << "closing frees the window";
    main.reset();
}

// The grid is 8 narrower and 119 lower than the outer window, and the exit button starts 81 from
// its right edge: 617 x 368 gives 609 x 249 and 536. At 100 x 100 the height would be -19 and is
// held at 0.
TEST_F(MedicineListTest, GridAndExitFollowTheWindowSize)
{
    struct Case {
        QSize outer;
        QSize grid;
        int exit;
    };
    const Case cases[] = {{{617, 368}, {609, 249}, 536}, {{800, 500}, {792, 381}, 719}, {{1024, 768}, {1016, 649}, 943},
                          {{100, 100}, {92, 0}, 19}};
    for (const Case& c : cases) {
        const medicinelist::Layout l = medicinelist::layoutFor(c.outer);
        EXPECT_EQ(l.grid, c.grid) << c.outer.width();
        EXPECT_EQ(l.exitLeft, c.exit) << c.outer.width();
    }
    TMedicine* w = open();
    // Where the platform draws no frame, both sizes are equal and a frame of 8 x 31 is assumed.
    // The window is then resized to 792 x 469 inside, which stands for 800 x 500 outside.
    const QSize frame = w->frameGeometry().size() == w->size() ? QSize(8, 31) : w->frameGeometry().size() - w->size();
    w->resize(QSize(800, 500) - frame);
    EXPECT_EQ(w->DBGrid1->size(), QSize(792, 381));
    EXPECT_EQ(w->BitBtn3->x(), 719);
    // QRect::bottom() is the last row of pixels inside the rectangle, hence the minus one for a
    // grid that reaches the window's lower edge.
    EXPECT_EQ(w->DBGrid1->geometry().bottom(), w->height() - 1);
}

TEST_F(MedicineListTest, AnEditIsCommittedWhenItsRowIsLeftAndAnotherWorkstationSeesIt)
{
    TMedicine* w = open();
    const int row = rowOf(w, "Zetamol");
    ASSERT_TRUE(type(w, row, "PACK", "x100"));
    EXPECT_EQ(stored("PACK", 101), "x30") << "nothing is written while the row is edited";
    leaveRow(w, row + 1);
    EXPECT_EQ(stored("PACK", 101), "x100");
    EXPECT_FALSE(w->model()->editing());

    // Too long a text is refused with a message, nothing edited.
    EXPECT_FALSE(type(w, row, "NZOK_COD", "ABCDEFGH"));
    EXPECT_EQ(messages.records.size(), 1u);
    EXPECT_FALSE(w->model()->editing());

    // A new row: its key comes from the database, and it is there for everyone once left.
    const int before = w->model()->rowCount();
    w->model()->insertDrug();
    ASSERT_EQ(w->model()->rowCount(), before + 1);
    // The new row is appended, so its index equals the row count taken before the insertion.
    ASSERT_TRUE(type(w, before, "SELL_NAME", "Novamed"));
    ASSERT_TRUE(type(w, before, "ACTIVE_MED", "Д"));
    leaveRow(w, 0);
    const QVariant id = peek("SELECT MED_ID FROM MEDLIST WHERE SELL_NAME = 'Novamed'");
    ASSERT_TRUE(id.isValid());
    EXPECT_GT(id.toInt(), 0);
    // The model must take over the key the database gave, or later edits of this row could not be
    // matched to its record.
    EXPECT_EQ(w->model()->medId(before), id);
    // An appended row nobody typed into goes away unwritten.
    w->model()->insertDrug();
    leaveRow(w, 1);
    EXPECT_EQ(w->model()->rowCount(), before + 1);
    EXPECT_EQ(peek("SELECT COUNT(*) FROM MEDLIST").toInt(), 14);
}

TEST_F(MedicineListTest, AChangeHeldOrMadeByAnotherWorkstationKeepsTheTypedValue)
{
    TMedicine* w = open();
    const int row = rowOf(w, "Omegax");
    {
        // Holds an uncommitted change to the same record from a second session until rollback(),
        // which is what makes the post below fail.
        PendingChange other(dbPath, "UPDATE MEDLIST SET PACK = 'x60' WHERE MED_ID = 110");
        ASSERT_TRUE(type(w, row, "PACK", "x90"));
        EXPECT_FALSE(w->model()->postPending());
        ASSERT_EQ(messages.records.size(), 1u);
        EXPECT_TRUE(messages.records[0].text.contains("друга работна станция"));
        EXPECT_EQ(w->cell(row, "PACK"), "x90") << "the typed change stays in the grid";
        // Closing meanwhile asks; "No" keeps the window with the change.
        messages.answers = {false};
        EXPECT_FALSE(w->close());
        EXPECT_EQ(w->cell(row, "PACK"), "x90");
        // Drops whatever the attempt to close recorded, so that the next message is again at index
        // 1.
        messages.records.resize(1);
        other.rollback();
    }
    // The same pending edit is posted again without retyping, now that the other session has let
    // go of the record.
    EXPECT_TRUE(w->model()->postPending());
    EXPECT_EQ(stored("PACK", 110), "x90");

    // Changed and committed elsewhere after the read: told, not written; leaving again writes it knowingly.
    execute("UPDATE MEDLIST SET PREDPIS = 'Друго' WHERE MED_ID = 110");
    ASSERT_TRUE(type(w, row, "PREDPIS", "Мое"));
    EXPECT_FALSE(w->model()->postPending());
    ASSERT_EQ(messages.records.size(), 2u);
    EXPECT_TRUE(messages.records[1].text.contains("Друго"));
    EXPECT_EQ(stored("PREDPIS", 110), "Друго");
    EXPECT_EQ(w->cell(row, "PREDPIS"), "Мое");
    EXPECT_TRUE(w->model()->postPending());
    EXPECT_EQ(stored("PREDPIS", 110), "Мое");
}

TEST_F(MedicineListTest, ADeleteAsksAndIsRefusedForADrugInUse)
{
    // Mentix is in use through a prescription's drug line and Dolorex through a protocol's second
    // drug. Zetamol gets no row here, so its refusal rests on the seeded data.
    execute("INSERT INTO RPMED (RPMED_ID, MED_ID, PACK_NUM) VALUES (1, 108, 1)");
    execute("INSERT INTO MED_PROT (PROT_ID, MED2_ID) VALUES (1, 106)");
    TMedicine* w = open();
    struct Case {
        const char* name;
        int id;
        bool deleted;
    };
    const Case cases[] = {{"Mentix", 108, false}, {"Dolorex", 106, false}, {"Zetamol", 101, false}, {"Nervalin", 109, true}};
    for (const Case& c : cases) {
        messages.records.clear();
        messages.answers = {true};
        // Taken anew for each case, because a successful deletion shortens the list for those
        // after it.
        const int before = w->model()->rowCount();
        EXPECT_EQ(w->model()->removeDrug(rowOf(w, c.name)), c.deleted) << c.name;
        EXPECT_EQ(peek("SELECT COUNT(*) FROM MEDLIST WHERE MED_ID = ?", {c.id}).toInt(), c.deleted ? 0 : 1) << c.name;
        EXPECT_EQ(w->model()->rowCount(), before - (c.deleted ? 1 : 0)) << c.name;
        if (!c.deleted) {
            ASSERT_EQ(messages.records.size(), 2u) << c.name;  // the question, then the refusal
            EXPECT_EQ(messages.records[1].text, medicinelist::kInUseMessage);
            EXPECT_EQ(messages.records[1].caption, "Внимание");
        }
    }
    // "No" to the question deletes nothing.
    messages.answers = {false};
    EXPECT_FALSE(w->model()->removeDrug(rowOf(w, "Omegax")));
    EXPECT_EQ(peek("SELECT COUNT(*) FROM MEDLIST WHERE MED_ID = 110").toInt(), 1);
}

class PackageChoiceTest : public MedicineListTest {
protected:
    // Opens the editor the way a user does. The patient and the leading diagnosis are set before
    // the button is pressed, and the button relies on the hook that SetUp registers. The editor is
    // a child of the examination window, so the caller must not delete it.
    TRecept* editor()
    {
        CommonVar.MedControlOn = true;
        TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
        w->setFieldValue("PATIENT_ID", 40);
        w->setFieldValue("LEAD_MKB", 12);
        w->DBCheckBox16->setChecked(true);
        w->BitBtn8->click();
        TRecept* r = w->findChild<TRecept*>("Recept");
        r->pages[0].diagnosis->acceptKey(12);
        QCoreApplication::processEvents();
        return r;
    }
};

TEST_F(PackageChoiceTest, ANameWithSeveralPackagesOffersThemAndAClickSetsTheDrug)
{
    TRecept* r = editor();
    TRecept::Page& p = r->pages[0];
    // Packages are offered only while drugs are looked up by name, so the page is switched to that
    // mode first.
    p.nameLabel->clicked();
    ASSERT_TRUE(p.nameMode);
    p.drug->acceptKey(103);
    QCoreApplication::processEvents();
    auto* choice = r->findChild<TSubMedForm*>("MedLHelp");
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->windowTitle(), "Cardiox");
    EXPECT_EQ(choice->size(), QSize(330, 121));
    EXPECT_TRUE(choice->windowFlags() & Qt::WindowStaysOnTopHint);
    ASSERT_EQ(choice->rows().size(), 2u);
    EXPECT_EQ(choice->DBGrid1->model()->headerData(2, Qt::Horizontal).toString(), "Колич. в-во");
    EXPECT_EQ(choice->DBGrid1->model()->index(1, 0).data().toString(), "x60");
    // With several packages the choice takes the place of the information window, which appears
    // only for the single package further down.
    EXPECT_EQ(r->findChild<TPredpisForm*>("Information"), nullptr);
    choice->choose(1);
    EXPECT_EQ(r->copy().lines[0].value("MED_ID").toInt(), 113);
    EXPECT_EQ(p.drug->keyValue().toInt(), 113);
    EXPECT_TRUE(choice->isVisible()) << "the window stays";
    choice->choose(0);
    EXPECT_EQ(r->copy().lines[0].value("MED_ID").toInt(), 103);

    // One package: the information window, as before.
    p.drug->acceptKey(104);
    QCoreApplication::processEvents();
    EXPECT_NE(r->findChild<TPredpisForm*>("Information"), nullptr);

    // By code, never.
    delete r->findChild<TSubMedForm*>("MedLHelp");
    p.codeLabel->clicked();
    ASSERT_FALSE(p.nameMode);
    // 113 is one of the two Cardiox packages, so by name it would bring up the choice. A code
    // already names one package, and the drug is set directly.
    p.drug->acceptKey(113);
    QCoreApplication::processEvents();
    EXPECT_EQ(r->findChild<TSubMedForm*>("MedLHelp"), nullptr);
    EXPECT_EQ(r->copy().lines[0].value("MED_ID").toInt(), 113);
}

}  // namespace
}  // namespace quorvel::test
