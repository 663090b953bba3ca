// "Постави в Амб. лист" of a received electronic referral on a specialist's sheet: the blank kind "3" it writes
// narrows the sheet's kinds of disease to that blank's, and the referral's kind shows among them.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>

#include "examination/ExamFixture.h"
#include "examination/ExamWindow.h"
#include "fixtures/Timing.h"
#include "online/GetSIMPNapThread.h"
#include "online/Registration.h"
#include "online/SimpNapReceiveForm.h"
#include "platform/os/NetworkProbe.h"
#include "shell/FormRegistry.h"
#include "shell/Seams.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

class SimpNapKindsTest : public ExamWindowTestBase {
protected:
    void SetUp() override
    {
        ExamWindowTestBase::SetUp();
        execute("INSERT INTO USERS (USER_ID, USER_NAME) VALUES (7, 'doc')");
        execute("INSERT INTO DOCTORS (PROFF_ID, USER_ID, REG_PROFF_NUM) VALUES (3, 7, '2300000001')");
        CommonVar.UserId = 7;
        CommonVar.DoctorId = 3;
        CommonVar.IsSpecialist = true;
        // The cache is refilled after the inserts and the CommonVar changes, so that code reading
        // it finds user 7 and doctor 3.
        refillLocalCache();
        os::NetworkProbe::setOverride(true);
        registerOnlineObjects();
        FormRegistry::instance().registerFactory("SimpNapReceiveForm", [this] { return new TSimpNapReceiveForm(&dm); });
        // The factory has to be registered before row 63 is created. If the row yields another
        // type, the cast gives null and the assertion below stops the test before the pointer is
        // used.
        form = qobject_cast<TSimpNapReceiveForm*>(FormRegistry::instance().createRow(63));
        ASSERT_NE(form, nullptr);
    }
    void TearDown() override
    {
        // The request thread must be idle before the override and the seams are reset and the base
        // is torn down, or a late request would run against a half-dismantled fixture.
        EXPECT_TRUE(online::GetSIMPNapThread::waitForIdle(test::kSlowMachineMs));
        os::NetworkProbe::setOverride(std::nullopt);
        seams::resetAll();
        ExamWindowTestBase::TearDown();
    }

    TSimpNapReceiveForm* form = nullptr;
    ui::RecordingSink messages;
};

}  // namespace

TEST_F(SimpNapKindsTest, PlacingTheReferralLeavesOnlyTheKindsOfBlankThree)
{
    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
    auto* kinds = child<QComboBox>(w, "DBLookupComboBox36");
    child<QComboBox>(w, "DBComboBox1")->setCurrentText("6");  // the list shows the commission reasons first
    ASSERT_EQ(kinds->count(), 1 + 4);

    // This answer goes straight to the form, without a server. Its SENDTYPE 2 is expected back
    // below as VISIT_TYPE "2".
    const QByteArray answer =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ANSWER><PATID>01234567890123456789</PATID>"
        "<DOCRCZ>2201123456</DOCRCZ><DOCUIN>1000012345</DOCUIN><FNAME>Georgi</FNAME><FAMNAME>Petrov</FAMNAME>"
        "<CODESPEC>05</CODESPEC><NAPNUM>123</NAPNUM><NAPDATE>03.02.2025</NAPDATE><AMBLNUM>456</AMBLNUM>"
        "<SENDTYPE>2</SENDTYPE></ANSWER>";
    form->receive(online::ReceivedReferral::fromAnswer(answer), w);
    form->BitBtn1->click();
    ASSERT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();

    QStringList listed, groupTwo;
    // Index 0 is the extra entry counted apart in 1 + 4 above, so the codes are read from index 1.
    for (int i = 1; i < kinds->count(); ++i) listed << kinds->itemData(i, Qt::UserRole).toString();
    const int n = peek("SELECT COUNT(*) FROM VISIT_TYPE WHERE ACTIVE_CODE = 2").toInt();
    // ROWS 2 TO 2 returns just the second row, which lets the single-value peek walk through the
    // table. The list comparison below depends on order, and trimming keeps padding from counting
    // as a difference.
    for (int i = 1; i <= n; ++i)
        groupTwo << peek(QStringLiteral("SELECT VISIT_CODE FROM VISIT_TYPE WHERE ACTIVE_CODE = 2 ROWS %1 TO %1").arg(i))
                        .toString()
                        .trimmed();
    EXPECT_EQ(listed, groupTwo);
    EXPECT_EQ(child<QComboBox>(w, "DBComboBox1")->currentText(), "3");
    EXPECT_EQ(w->fieldValue("VISIT_TYPE").toString(), "2");
    EXPECT_EQ(kinds->currentText(), "Хронично заболяване");
}
