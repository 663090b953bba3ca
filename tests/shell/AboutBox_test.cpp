// The about box: the product and its version, and only the maker's contacts the installation has set.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "fixtures/TestEnv.h"
#include "platform/core/Settings.h"
#include "shell/AboutBox.h"

using namespace quorvel;

TEST(AboutBox, ShowsTheContactsThatAreSetAndOkCloses)
{
    // The home is declared before the first setting is written.
    test::TempHome home;
    Settings::setValue(QStringLiteral("Product/MakerName"), QStringLiteral("Кворвел ООД"));
    Settings::setValue(QStringLiteral("Support/ContactEmail"), QStringLiteral("support@example.org"));
    Settings::setValue(QStringLiteral("Support/Telephone"), QStringLiteral("   "));  // blank counts as not set
    Settings::setValue(QStringLiteral("Support/SkypeContact"), QStringLiteral("quorvel.support"));
    // The whole list is compared, so the order is checked too: maker, e-mail, Skype. A telephone
    // of three blanks must leave no line at all, not a label with nothing after it.
    EXPECT_EQ(TAboutBox::contactLines(),
              QStringList({QStringLiteral("Автор: Кворвел ООД"), QStringLiteral("Имейл: support@example.org"),
                           QStringLiteral("Skype: quorvel.support")}));

    TAboutBox box;
    EXPECT_EQ(box.objectName(), QStringLiteral("AboutBox"));
    EXPECT_EQ(box.findChild<QLabel*>(QStringLiteral("ProductName"))->text(), QStringLiteral("Quorvel"));
    EXPECT_TRUE(box.findChild<QLabel*>(QStringLiteral("Version"))->text().contains(QStringLiteral("8.003 -2012")));

    // The settings are read again whenever the box is shown.
    Settings::setValue(QStringLiteral("Maker/DownloadBaseUrl"), QStringLiteral("https://downloads.example.org/"));
    // The box was built before the download address was stored, so a text filled in by the
    // constructor alone would miss it. The address has to be set before show().
    box.show();
    EXPECT_TRUE(box.Contacts->text().contains(QStringLiteral("https://downloads.example.org/")));
    EXPECT_FALSE(box.Contacts->text().contains(QStringLiteral("Телефон")));
    box.findChild<QPushButton*>(QStringLiteral("OKButton"))->click();
    // click() runs the connected slot before it returns, so the closed window and its result can
    // be read without an event loop.
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.result(), QDialog::Accepted);
}
