// The settings window offscreen on a fresh database: controls found by their names, edited, and the row checked
// after the window has closed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>

#include "PracticeFixture.h"
#include "patients/CommParamForm.h"
#include "platform/core/SecretBox.h"

using namespace quorvel;
using test::child;

namespace {

// Changes practice settings through the controls of TCommParamForm, most of them looked up by the
// name of the column they edit, and reads the stored values back with SQL. Tests seed COMMONDATA
// before open(), because the window shows what it read then, and check the row after closeAndFree,
// because closing is what writes the edits. The drug-check switches also act on CommonVar at the
// click itself. A close after at least one edit writes more than the edited fields, while a close
// without edits must write nothing.
class CommParamFormTest : public test::PracticeTest {
protected:
    QPointer<TCommParamForm> open()
    {
        // Created with new and never deleted here: the window frees itself after closing, and the
        // QPointer lets the tests see that happen.
        auto* w = new TCommParamForm(dm, &owner);
        w->show();
        return w;
    }
    // Closes the window as the user does and lets it be freed.
    void closeAndFree(QPointer<TCommParamForm>& w)
    {
        child<QPushButton>(w, "ExitButton")->click();
        // The window's deletion is only posted when it closes, and without a running event loop it
        // has to be delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(w.isNull()) << "the window is freed when it closes";
    }

    QWidget owner;
};

}  // namespace

TEST_F(CommParamFormTest, EditsReachTheRowWhenTheWindowCloses)
{
    // The setting holds the group's name and not its id, so the same text is put into MKB_GROUP
    // below for the picker to find.
    ASSERT_TRUE(dm.CommonQuery("UPDATE COMMONDATA SET PRICE_CONSULT = 11.5, DEFAULT_MKB_GROUP = ?", {QStringLiteral("Сърдечни")}));
    ASSERT_TRUE(dm.CommonQuery("INSERT INTO MKB_GROUP (GROUP_ID, GROUP_NAME) VALUES (0, ?)", {QStringLiteral("Сърдечни")}));
    ASSERT_TRUE(dm.CommonQuery("INSERT INTO RZOKCODES (RZOK_ID, RZOK_COD, RZOK_NAME) VALUES (0, '22', ?)", {QStringLiteral("София-град")}));

    QPointer<TCommParamForm> w = open();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Общи параметри"));
    EXPECT_EQ(w->objectName(), "CommParamForm");
    EXPECT_EQ(child<QLineEdit>(w, "PRICE_CONSULT")->text(), "11.50");
    QComboBox* group = child<QComboBox>(w, "DEFAULT_MKB_GROUP");
    EXPECT_EQ(group->currentText(), QStringLiteral("Сърдечни"));

    // Written with a decimal comma, while the capitation price below has a point; both separators
    // have to be understood.
    child<QLineEdit>(w, "MONTHLIMIT")->setText("1234,56");
    child<QLineEdit>(w, "PRICE_CONSULT")->clear();
    child<QLineEdit>(w, "OPL_CAPITAC_0_PRICE")->setText("1.25");
    child<QLineEdit>(w, "SEC_TIME_DEL")->setText("25");
    child<QLineEdit>(w, "STANDBL3_1_2")->setText("120");
    child<QDateEdit>(w, "STANDENDPERIOD")->setDate(QDate(2024, 12, 31));
    child<QLineEdit>(w, "ARX_PATH")->setText("/srv/backup");
    child<QCheckBox>(w, "SMALL_TREE")->click();
    QComboBox* rzok = child<QComboBox>(w, "PATIENT_RZOK");
    // The item is found by the code it carries as data, not by the name on show, and "22" is also
    // what must end up in the column.
    rzok->setCurrentIndex(rzok->findData("22"));

    // A right click on the default-group picker empties it.
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(5, 5), group->mapToGlobal(QPointF(5, 5)), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(group, &right);
    EXPECT_EQ(group->currentIndex(), -1);

    closeAndFree(w);
    EXPECT_TRUE(messages.records.empty());
    // Cast to text so that the stored decimal is compared digit by digit and not as a double.
    EXPECT_EQ(peek("SELECT CAST(MONTHLIMIT AS VARCHAR(20)) FROM COMMONDATA").toString(), "1234.56");
    EXPECT_FALSE(peek("SELECT PRICE_CONSULT FROM COMMONDATA").isValid()) << "a cleared price is cleared";
    EXPECT_DOUBLE_EQ(peek("SELECT OPL_CAPITAC_0_PRICE FROM COMMONDATA").toDouble(), 1.25);
    EXPECT_EQ(peek("SELECT SEC_TIME_DEL FROM COMMONDATA").toInt(), 25);
    EXPECT_EQ(peek("SELECT STANDBL3_1_2 FROM COMMONDATA").toInt(), 120);
    EXPECT_EQ(peek("SELECT STANDENDPERIOD FROM COMMONDATA").toDate(), QDate(2024, 12, 31));
    EXPECT_FALSE(peek("SELECT STANDBEGPERIOD FROM COMMONDATA").isValid()) << "an untouched empty date stays empty";
    EXPECT_EQ(peek("SELECT SMALL_TREE FROM COMMONDATA").toInt(), 1);
    EXPECT_FALSE(peek("SELECT PRINT_PREV FROM COMMONDATA").isValid()) << "an untouched empty switch keeps its meaning";
    EXPECT_EQ(peek("SELECT PATIENT_RZOK FROM COMMONDATA").toString(), "22");
    // A default QString equals an empty one, so this passes whether the column was set to NULL or
    // to an empty text.
    EXPECT_EQ(peek("SELECT DEFAULT_MKB_GROUP FROM COMMONDATA").toString(), QString());
    // Nobody touched this picker, yet its date is stored because other edits made the close write
    // the row.
    EXPECT_EQ(peek("SELECT START_DEI_DATE FROM COMMONDATA").toDate(), QDate::currentDate()) << "the picker's date";
    EXPECT_EQ(peek("SELECT ARX_PATH FROM SECPARAM").toString(), "/srv/backup");
}

TEST_F(CommParamFormTest, ClosingWithoutAChangeWritesNothing)
{
    QPointer<TCommParamForm> w = open();
    // Changed behind the open window: if closing wrote the row back from what the window had read,
    // the 9 would be lost.
    ASSERT_TRUE(dm.CommonQuery("UPDATE COMMONDATA SET OLD_USER = 9"));  // the log-in's counter, meanwhile
    closeAndFree(w);
    EXPECT_EQ(peek("SELECT OLD_USER FROM COMMONDATA").toInt(), 9);
    // Closing after an edit stores today's date here, so a column still empty is further proof
    // that no write took place.
    EXPECT_FALSE(peek("SELECT START_DEI_DATE FROM COMMONDATA").isValid());
}

TEST_F(CommParamFormTest, DrugCheckSwitchesTakeEffectAtOnce)
{
    QPointer<TCommParamForm> w = open();
    ASSERT_FALSE(CommonVar.MedControlOn);
    child<QCheckBox>(w, "DOC_MED_CONTROL")->click();
    EXPECT_TRUE(CommonVar.DocMedControlOn);
    EXPECT_FALSE(CommonVar.MedControlOn) << "the drug check stays off";
    child<QCheckBox>(w, "MED_CONTROL")->click();
    EXPECT_TRUE(CommonVar.MedControlOn);
    child<QCheckBox>(w, "MED_CONTROL")->click();
    EXPECT_FALSE(CommonVar.MedControlOn);
    closeAndFree(w);
    EXPECT_EQ(peek("SELECT DOC_MED_CONTROL FROM COMMONDATA").toInt(), 1);
    // Switched on and off again, the box is stored as 0 and does not return to the NULL of an
    // untouched switch.
    EXPECT_EQ(peek("SELECT MED_CONTROL FROM COMMONDATA").toInt(), 0);
}

TEST_F(CommParamFormTest, ProxyPasswordIsMaskedAndStoredSealed)
{
    ASSERT_TRUE(dm.CommonQuery("UPDATE COMMONDATA SET PROXY_PASSWORD = ?", {SecretBox::seal("stored-secret")}));
    QPointer<TCommParamForm> w = open();
    QLineEdit* password = child<QLineEdit>(w, "PROXY_PASSWORD");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(password->displayText().contains("stored-secret"));

    password->setText("new-secret-42");
    closeAndFree(w);
    // Reads the column as it is stored, without the unsealing done by proxyPassword, so the checks
    // see what the database really holds.
    const QString raw = peek("SELECT PROXY_PASSWORD FROM COMMONDATA").toString();
    EXPECT_TRUE(SecretBox::isSealed(raw));
    EXPECT_FALSE(raw.contains("new-secret-42"));
    EXPECT_EQ(PracticeSettings::proxyPassword(dm), "new-secret-42");
}

TEST_F(CommParamFormTest, TypedPricesAreRoundedAsExactDecimals)
{
    // Switches the decimal separator for this test: the window reopened at the end shows "0,29",
    // where the first test sees "11.50" with a point.
    const test::ProgramLocale bulgarian;
    QPointer<TCommParamForm> w = open();
    // The fund's prices with a third decimal, typed with the decimal comma: rounded half up, as the price-list import
    // stores the same texts, not as their nearest binary numbers would round.
    const struct {
        const char* column;
        const char* typed;
        const char* stored;
    } cases[] = {{"PRICE_CONSULT", "0,285", "0.29"},
                 {"PRICE_CHILDREN", "1,005", "1.01"},
                 {"PRICE_SURGERY", "0,145", "0.15"},
                 {"PRICE_DISPANS", "2,5", "2.50"},
                 {"MONTHLIMIT", "1234,565", "1234.57"}};
    // The nearest double to 1.005 lies slightly below it, so rounding it to two places would give
    // 1.00; the expected 1.01 comes out only if the typed digits themselves are rounded. The same
    // holds for 0,285, which would turn into 0.28.
    for (const auto& c : cases) {
        child<QLineEdit>(w, c.column)->clear();
        test::typeInto(child<QLineEdit>(w, c.column), QString::fromLatin1(c.typed));
        // The field keeps all the typed decimals; the rounding shows only in the stored value.
        EXPECT_EQ(child<QLineEdit>(w, c.column)->text(), QString::fromLatin1(c.typed));
    }
    closeAndFree(w);
    EXPECT_TRUE(messages.records.empty());
    for (const auto& c : cases)
        EXPECT_EQ(peek(QStringLiteral("SELECT CAST(%1 AS VARCHAR(20)) FROM COMMONDATA").arg(QLatin1String(c.column))).toString(),
                  QLatin1String(c.stored))
            << c.column;
    w = open();
    EXPECT_EQ(child<QLineEdit>(w, "PRICE_CONSULT")->text(), "0,29");
}
