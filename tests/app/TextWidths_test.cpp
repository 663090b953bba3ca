// No window cuts a text short unseen: in the doctor's window, "Общи данни за отчетите", the examination sheet, the
// prescription editor, the sick-leave sheet, the referral form to the expert commission and the commission talon's
// register, a text pasted into a box narrower than it is refused whole, the box as it was, with the box's caption
// and its width named; a text exactly as wide is taken whole.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "examination/PrescriptionHooks.h"
#include "patients/DoctForm.h"
#include "patients/OtchetParam.h"
#include "prescriptions/ReceptForm.h"
#include "prescriptions/Registration.h"
#include "referrals/CutTalonForms.h"
#include "referrals/ReferralFixture.h"
#include "referrals/TBolnichenF.h"
#include "referrals/TTelkForm.h"

using namespace quorvel;

namespace {

class TextWidthsTest : public test::ReferralTest {
protected:
    void SetUp() override
    {
        ReferralTest::SetUp();
        registerPrescriptionsObjects();
    }
    void TearDown() override
    {
        prescriptionhooks::openEditor() = nullptr;
        ReferralTest::TearDown();
    }
};

// Pastes as a user does: the clipboard, then Ctrl+V in the box.
void paste(QLineEdit* box, const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    QCoreApplication::processEvents();
}

}  // namespace

TEST_F(TextWidthsTest, EveryWindowRefusesALongerPasteWholeWithTheBoxAndItsWidthNamed)
{
    QWidget mainWindow;
    TMDIChild* sheet = this->sheet();
    TDoctForm* doctor = TDoctForm::open(&mainWindow, dm, 7);
    TOtchetParam* reports = TOtchetParam::open(&mainWindow, dm);
    TRecept* prescription = TRecept::open(*sheet, 1);
    ASSERT_NE(prescription, nullptr);
    prescription->CheckBox1->click();  // the protocol's number is typed once the protocol is ticked
    test::child<QCheckBox>(sheet, "DBCheckBox18")->click();
    test::child<QPushButton>(sheet, "BitBtn62")->click();
    auto* sickLeave = sheet->findChild<TBolnichenF*>(QStringLiteral("BolnichL"));
    ASSERT_NE(sickLeave, nullptr) << messages.texts().join('\n').toStdString();
    TTelkForm telk(nullptr, &dm);
    TCutLKKForm coupon(nullptr, &dm);
    messages.records.clear();

    const struct {
        QWidget* window;
        const char* box;
        const char* caption;  // as the message names it
        int width;
        QString fits;  // a text the box takes, as wide as the box
    } cases[] = {
        {doctor, "FirstNameEdit", "Име", 60, QString(60, u'Я')},
        {doctor, "EgnEdit", "ЕГН", 10, QStringLiteral("7501020018")},
        {doctor, "PracticeNameEdit", "Име на леч. завед.", 100, QString(100, u'Я')},
        {reports, "STREET_NUM", "Ул. N", 9, QString(9, u'5')},
        {reports, "MEDZAV_OWNER", "Представляващ заведението", 50, QString(50, u'Я')},
        {sheet, "DBEdit49", "Клинична пътека", 20, QString(20, u'7')},
        {sheet, "DBEdit26", "Номер", 11, QString(11, u'7')},
        {prescription, "DBEdit5", "Сигнатура", 200, QString(200, u'Я')},
        {prescription, "DBEdit10", "N", 4, QString(4, u'7')},
        {sickLeave, "DBEdit2", "Работно място", 100, QString(100, u'Я')},
        {sickLeave, "DBComboBox1", "Причина за неработоспособността", 200, QString(200, u'Я')},
        {&telk, "Edit12", "ЕГН", 10, QStringLiteral("7501020018")},
        {&coupon, "DBEdit1", "Талон за ЛКК N", 20, QString(20, u'7')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " of " + c.window->windowTitle().toStdString());
        QWidget* found = test::child(c.window, c.box);
        auto* box = qobject_cast<QLineEdit*>(found);
        if (auto* list = qobject_cast<QComboBox*>(found)) box = list->lineEdit();
        ASSERT_NE(box, nullptr);
        const int width = c.width;
        ASSERT_EQ(c.fits.size(), width);
        const QString before = box->text();
        messages.records.clear();
        paste(box, c.fits + c.fits.back());
        EXPECT_EQ(box->text(), before) << "refused whole, the box as it was";
        EXPECT_EQ(messages.texts(),
                  QStringList{QStringLiteral("Полето „%1“ побира най-много %2 знака. Текст от %3 знака не е приет: "
                                             "проверете го (например за излишни интервали) и го въведете отново.")
                                  .arg(QString::fromUtf8(c.caption))
                                  .arg(width)
                                  .arg(before.size() + width + 1)});

        box->clear();
        messages.records.clear();
        paste(box, c.fits);
        EXPECT_EQ(box->text(), c.fits) << "as wide a text is taken whole";
    }
}
