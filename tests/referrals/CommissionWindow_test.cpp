// The commission talon on the examination window: the marks and member count bound to the record, "П-т ЛКК"
// printing the stored sheet on the commission printer (its refusals, direct print and preview, help mode), and
// the members window ("Членове на ЛКК"): one window, entries into the record, "премахни", the closing checks in
// their order.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>

#include "ReferralFixture.h"
#include "examination/AmbListPrint.h"
#include "platform/core/Folders.h"
#include "platform/report/ReportPainter.h"
#include "referrals/LKKMemberForm.h"
#include "shell/ContextHelp.h"
#include "shell/LocUser.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

// A stored examination sheet is opened in its window, the commission buttons are pressed, and the
// outcome is read from three places: recorded print jobs, recorded messages and the fields of the
// record. Replacement print and preview functions keep a copy of each form, so no printer is
// needed. Tests call reopen() to get a window that matches the database and then change it through
// its controls or fields. The final test checks the closing rules of the members window directly,
// without a window. This text is the refusal expected whenever the window and the stored sheet do
// not agree.
const QString kSave = QStringLiteral("Попълнете данните и след това запишете Амб. листа!");

// Prepares one doctor, one patient and one stored sheet with known values, and catches what would
// be printed. Derived tests own at most one window at a time through the window member.
class CommissionWindowTest : public ReferralTest {
protected:
    void SetUp() override
    {
        ReferralTest::SetUp();
        execute("UPDATE DOCTORS SET FIRST_NAME = ?, FAMILI_NAME = ?, UNIC_DOC_ID = '2300012345' WHERE PROFF_ID = 3",
                {QStringLiteral("Георги"), QStringLiteral("Стоянов")});
        // EGN_ENCH 1 is what later puts the X into QRLabel7 of the printed talon.
        execute("UPDATE PATIENT SET BORN_DATE = ?, EGN_ENCH = 1, TOWN = ? WHERE PATIENT_ID = 40",
                {QDate(1985, 12, 15), QStringLiteral("Перник")});
        // Talon number 37 and sheet number 41 come out in different labels, so mixing them up
        // would show. LKK_SIMP_2 is left out on purpose and its box must stay empty.
        sheetId = execute("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, DOC_ID, CURRENT_ZAM_DOC, AMBULATLIST_NUM, "
                          "OBSERV_DATA, LEAD_MKB, SEC_LEAD_MKB, LEADING_DIAG, LKK_NUM, LKK, LKK_SIMP_1, LKK_SIMP_3, "
                          "ANAMNEZA, REAL_CONDIT, AMBULAT_OBS) "
                          "VALUES (0, 40, 3, 0, 41, ?, 11, 12, ?, 37, 1, '05', '12', ?, ?, 1) RETURNING AMBULLIST_ID",
                          {QDate(2013, 4, 9), QStringLiteral("Остра инфекция"), QStringLiteral("Кашлица"),
                           QStringLiteral("Добро")})
                      .toInt();
        // Unequal offsets, so that a swap of left and top cannot go unnoticed.
        CommonVar.PrintOffsets[LocUser::offsetIndex("LKKLeftMargin")] = 5;
        CommonVar.PrintOffsets[LocUser::offsetIndex("LKKTopMargin")] = 8;
        ASSERT_TRUE(Folders::ensure(Folders::localDir()));
        ASSERT_TRUE(LocUser().create(1));
        ASSERT_TRUE(LocUser().write({{"LKKPrinter", QStringLiteral("Лазерен")}}));
        // The functions are replaced through references that outlive the test, so the originals
        // are kept for TearDown().
        savedPrint = AmbListPrint::printFunction();
        savedPreview = AmbListPrint::previewFunction();
        // Reports success without printing. The state of the button panel is recorded at the
        // moment of the call, because by the time the test can look it has been enabled again.
        AmbListPrint::printFunction() = [this](const report::ReportForm& form, const QString& printer, int) {
            jobs.push_back({true, printer, form, window && window->BtnPanel->isEnabled()});
            return true;
        };
        AmbListPrint::previewFunction() = [this](const report::ReportForm& form, const QString& printer, QWidget*) {
            jobs.push_back({false, printer, form, window && window->BtnPanel->isEnabled()});
        };
    }
    void TearDown() override
    {
        // The replacements capture this fixture, so they must be gone before it is destroyed.
        AmbListPrint::printFunction() = savedPrint;
        AmbListPrint::previewFunction() = savedPreview;
        // A preview may have the window as its parent, so it is closed first. The window in turn
        // goes before the base fixture is torn down, since it works on that fixture's data module.
        report::ReportPainter::closePreview();
        delete window;
        ReferralTest::TearDown();
    }
    void reopen()
    {
        // Deleting a null pointer does nothing, so the first call in a test is fine too.
        delete window;
        window = TMDIChild::OpenSavedSheet(sheetId, nullptr, &dm);
        ASSERT_NE(window, nullptr);
        // Messages from opening the sheet are dropped, and the tests then count only those caused
        // by their own actions.
        messages.records.clear();
    }
    void print() { child<QPushButton>(window, "BitBtn24")->click(); }
    // Gives null when no members window exists, which the tests use to see whether it has closed.
    TLKKMemberForm* members() { return window->findChild<TLKKMemberForm*>("LKKMemb"); }
    QString text(const char* label) const
    {
        const report::Element* e = jobs.back().form.element(QString::fromUtf8(label));
        return e ? e->text : QStringLiteral("<none>");
    }
    static void clickLabel(QLabel* label)
    {
        // Only the release is sent, without a press before it, and sendEvent() delivers it before
        // returning.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), label->mapToGlobal(QPointF(2, 2)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(label, &release);
    }

    struct Job {
        // True when the form came through the print function, false when it came through the
        // preview.
        bool direct;
        QString printer;
        report::ReportForm form;
        // Whether the window's button panel was usable while the form was being handed over.
        bool panelEnabled;
    };
    int sheetId = 0;
    TMDIChild* window = nullptr;
    std::vector<Job> jobs;
    AmbListPrint::PrintFunction savedPrint;
    AmbListPrint::PreviewFunction savedPreview;
};

}  // namespace

TEST_F(CommissionWindowTest, MarksAndMemberCountAreFieldsOfTheRecord)
{
    reopen();
    EXPECT_TRUE(child<QCheckBox>(window, "DBCheckBox27")->isChecked());
    const struct {
        const char *box, *column, *caption;
    } marks[] = {{"DBCheckBox28", "LKK_OSTRO_ZAB", "подготовка за ЛКК"},
                 {"DBCheckBox27", "LKK", "ЛКК"},
                 {"DBCheckBox32", "REQUESTLKK", "по искане на ЛКК"},
                 {"DBCheckBox17", "PREPARELKK", "подготовка за ТЕЛК/НЕЛК"}};
    for (const auto& m : marks) {
        SCOPED_TRACE(m.box);
        auto* box = child<QCheckBox>(window, m.box);
        EXPECT_EQ(box->text(), QString::fromUtf8(m.caption));
        // Read before the click because the boxes start differently: LKK is stored as 1 and must
        // fall to 0, while an unchecked mark must rise to 1.
        const bool was = box->isChecked();
        box->click();
        EXPECT_EQ(window->fieldValue(QLatin1String(m.column)).toInt(), was ? 0 : 1);
    }
    typeInto(child<QLineEdit>(window, "DBEdit23"), QStringLiteral("2"));
    EXPECT_EQ(window->fieldValue("LKK_MEMBERS").toInt(), 2);
    EXPECT_EQ(child<QPushButton>(window, "BitBtn24")->text(), "П-т ЛКК");
    EXPECT_EQ(child<QPushButton>(window, "BitBtn24")->toolTip(), "Печат на направление за ЛКК");
    EXPECT_EQ(child<QPushButton>(window, "BitBtn73")->text(), "Членове на ЛКК");
}

TEST_F(CommissionWindowTest, TheTalonPrintsTheStoredSheetOnTheCommissionPrinter)
{
    reopen();
    CommonVar.DirectPrint = true;
    print();
    ASSERT_EQ(jobs.size(), 1u) << messages.texts().join('|').toStdString();
    EXPECT_TRUE(jobs[0].direct);
    // The panel is disabled while printing, which blocks a second press, and the next check shows
    // that it is enabled again afterwards.
    EXPECT_FALSE(jobs[0].panelEnabled);
    EXPECT_TRUE(window->BtnPanel->isEnabled());
    EXPECT_EQ(jobs[0].printer, "Лазерен");
    EXPECT_EQ(QPointF(jobs[0].form.offsetLeft(), jobs[0].form.offsetTop()), QPointF(5, 8));
    EXPECT_EQ(text("QRLabel2"), "0 0 0 0 3 7 ");
    EXPECT_EQ(text("QRLabel4"), "0 0 0 0 4 1 ");
    EXPECT_EQ(text("QRLabel7"), "X");
    EXPECT_EQ(text("QRLabel10"), "ИВАН ПЕТРОВ ИВАНОВ");
    EXPECT_EQ(text("QRLabel15"), "Перник");
    EXPECT_EQ(text("QRLabel64"), "1 9 8 5 ");
    EXPECT_EQ(text("QRLabel35"), "Георги Стоянов");
    EXPECT_EQ(text("QRLabel38"), "X");
    EXPECT_EQ(text("QRLabel36"), "");
    // The sheet stores only diagnosis keys, so the print has to look up the code. Key 11 stands
    // for J06.9 here and is split at the dot over two labels.
    EXPECT_EQ(text("QRLabel44"), "J 0 6 ");
    EXPECT_EQ(text("QRLabel67"), "9 ");
    EXPECT_EQ(text("QRLabel45"), "I 1 0     ");
    EXPECT_EQ(text("QRLabel50"), "0 5 ");
    EXPECT_EQ(text("QRLabel51"), "");
    EXPECT_EQ(text("QRLabel52"), "1 2 ");
    EXPECT_EQ(text("QRLabel59"), "09.04.2013");
    // After a direct print the talon form is gone.
    EXPECT_EQ(window->findChild<QObject*>("LKKNapQ"), nullptr);

    // In the preview it stays with the window, one at a time.
    CommonVar.DirectPrint = false;
    print();
    print();
    // One direct print and two previews.
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_FALSE(jobs[2].direct);
    EXPECT_EQ(window->findChildren<QObject*>("LKKNapQ").size(), 1);

    // A click while a preview is open only closes it.
    report::ReportPainter::preview(report::ReportForm(), {}, false, window);
    print();
    // Objects released with deleteLater() die only when their deferred event is handled. Handling
    // it here lets the next check see the final state.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(report::ReportPainter::openPreview(), nullptr);
    // Still three, so the click that closed the preview did not also start a new one.
    EXPECT_EQ(jobs.size(), 3u);

    // Help mode is shared state, so it is switched on for this one click and off again at once.
    setHelpMode(true);
    print();
    setHelpMode(false);
    EXPECT_EQ(jobs.size(), 3u);
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(CommissionWindowTest, AnUnsavedTalonDoesNotPrint)
{
    // A new sheet has no key yet.
    window = sheet();
    print();
    EXPECT_EQ(messages.texts(), QStringList{kSave});
    EXPECT_EQ(messages.records.back().caption, "Внимание!");

    // What the window shows but the database does not hold would print a talon that matches no record.
    const std::pair<const char*, QVariant> unsaved[] = {
        {"LKK_NUM", 38}, {"LKK_OSTRO_ZAB", 1}, {"LKK_SIMP_2", "05"}, {"ATTEND_MKB_1", 13}};
    for (const auto& [column, value] : unsaved) {
        SCOPED_TRACE(column);
        // Reopened for each column, so just one unsaved change stands behind each refusal.
        reopen();
        // Changes the record in the window without saving. The talon number, for example, becomes
        // 38 there while the table still holds 37.
        ASSERT_TRUE(window->setFieldValue(QLatin1String(column), value));
        print();
        EXPECT_EQ(messages.texts(), QStringList{kSave});
    }
    EXPECT_TRUE(jobs.empty());
}

TEST_F(CommissionWindowTest, TheMembersWindowWritesIntoTheRecordAndChecksOnClosing)
{
    reopen();
    // Set before the members window opens, to show that it displays what the record already holds:
    // "05" appears as "Кардиология".
    ASSERT_TRUE(window->setFieldValue("LKK_SECIALNOST2", "05"));
    auto* open = child<QPushButton>(window, "BitBtn73");
    open->click();
    open->click();
    EXPECT_EQ(window->findChildren<TLKKMemberForm*>("LKKMemb").size(), 1);
    TLKKMemberForm* form = members();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), "Членове на ЛКК");
    EXPECT_EQ(form->DBLookupComboBox2->currentText(), "Кардиология");

    // Nine characters, one short. The value reaches the record while typing, before any check; the
    // length is judged only on closing.
    typeInto(form->DBEdit1, QStringLiteral("230001234"));
    EXPECT_EQ(window->fieldValue("LKK_UIN1").toString(), "230001234");
    form->close();
    EXPECT_EQ(messages.texts(), QStringList{"УИН-ът на специалист N:1 е с големина различна от 10 символа!"});
    // The same window is still there, so the failed check stopped it from closing.
    EXPECT_EQ(members(), form);

    form->DBEdit1->clear();
    typeInto(form->DBEdit1, QStringLiteral("2300012345"));
    // The button runs the same checks as closing. The length is now right, so the missing
    // speciality is the next complaint.
    form->BitBtn1->click();
    EXPECT_EQ(messages.texts().last(), "Не сте въвели специалност на специалист N:1!");
    ReferralTest::choose(form->DBLookupComboBox1, QStringLiteral("ОПЛ"));
    EXPECT_EQ(window->fieldValue("LKK_SECIALNOST1").toString(), "00");

    // "премахни" empties the speciality only.
    clickLabel(form->Label8);
    // The field becomes null and not an empty string, and the list returns to its first entry.
    EXPECT_TRUE(window->fieldValue("LKK_SECIALNOST2").isNull());
    EXPECT_EQ(form->DBLookupComboBox2->currentIndex(), 0);
    clickLabel(form->Label7);
    EXPECT_TRUE(window->fieldValue("LKK_SECIALNOST1").isNull());
    EXPECT_EQ(window->fieldValue("LKK_UIN1").toString(), "2300012345");
    // Chosen again because "премахни" has just emptied it, and a UIN without a speciality would
    // keep the window open.
    ReferralTest::choose(form->DBLookupComboBox1, QStringLiteral("ОПЛ"));

    messages.records.clear();
    form->BitBtn1->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(members(), nullptr);

    // The entries are saved with the record.
    window->BitBtn1Click();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    // Read from the table and not from the window, which would show the entries even if the save
    // had not stored them.
    const QVariantMap stored =
        db::firstRow(dm.SanvoroDB, "SELECT LKK_UIN1, LKK_SECIALNOST1, LKK_SECIALNOST2 FROM AMBULATLIST WHERE AMBULLIST_ID = ?", {sheetId});
    EXPECT_EQ(stored.value("LKK_UIN1").toString(), "2300012345");
    EXPECT_EQ(stored.value("LKK_SECIALNOST1").toString(), "00");
    EXPECT_TRUE(stored.value("LKK_SECIALNOST2").isNull());

    // Help mode opens nothing.
    setHelpMode(true);
    open->click();
    setHelpMode(false);
    EXPECT_EQ(members(), nullptr);
}

TEST(CommissionMembers, TheClosingChecksRunInOrder)
{
    const QString uin1 = QStringLiteral("УИН-ът на специалист N:1 е с големина различна от 10 символа!");
    const QString uin2 = QStringLiteral("УИН-ът на специалист N:2 е с големина различна от 10 символа!");
    const QString noSpeciality1 = QStringLiteral("Не сте въвели специалност на специалист N:1!");
    const QString noSpeciality2 = QStringLiteral("Не сте въвели специалност на специалист N:2!");
    const QString ten = QStringLiteral("2300012345");
    const struct {
        // The members are, in order, both UINs and then both specialities.
        CommissionMembers members;
        QString expected;
    } cases[] = {
        {{}, {}},
        {{"", "", "05", QVariant()}, {}},  // a speciality without UIN is allowed
        {{"230001234", "", "05", QVariant()}, uin1},
        {{"23000123456", "", "05", QVariant()}, uin1},
        {{ten, "123", QVariant(), QVariant()}, uin2},  // both lengths come before the specialities
        {{"12", "123", QVariant(), QVariant()}, uin1},
        {{ten, ten, QVariant(), QVariant()}, noSpeciality1},
        {{ten, ten, " ", "05"}, noSpeciality1},
        {{ten, ten, "05", QVariant()}, noSpeciality2},
        {{ten, ten, "05", "00"}, {}},
        {{"", ten, QVariant(), "05"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.members.uin1 + "|" + c.members.uin2).toStdString());
        // Returns the text of the first broken rule, or an empty string when the window may close.
        // A UIN that is filled in needs exactly ten characters, so nine and eleven both fail, and
        // an empty one is not checked. A speciality of one blank counts as missing, while "00" is
        // a valid choice.
        EXPECT_EQ(commissionMembersProblem(c.members), c.expected);
    }
}
