// The main menu's commands for the lists of the regional health centre, the fund's workbooks and the journal:
// each opens its named window; the other-regions window is one at a time; the journal is the window made at start.
#include "reports/AmbJournal.h"
#include "reports/ImpSheets.h"
#include "reports/ListsFixture.h"
#include "reports/OtherRegions.h"
#include "reports/RczListWindows.h"
#include "reports/Registration.h"
#include "shell/FormRegistry.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

using namespace quorvel;
using namespace quorvel::reports;
using quorvel::test::ListsTest;

namespace {

TEST_F(ListsTest, MenuCommandsOpenTheirWindows)
{
    commit();
    auto main = std::make_unique<TMainForm>();
    main->setDataModules(&dm, nullptr);
    mainmenu::setMainWindow(main.get());
    registerReportsObjects();

    const struct {
        const char* item;
        const char* name;
    } commands[] = {{"N59", "OpisProfPreg"}, {"N60", "OpDispPreg"}, {"N63", "DispRczSIMP"}, {"N65", "SprIMP"},
                    {"N52", "SprDiffOblPath"}};
    for (const auto& c : commands) {
        ASSERT_TRUE(mainmenu::run(QString::fromLatin1(c.item))) << c.item;
        EXPECT_NE(mainmenu::findWindow(QString::fromLatin1(c.name)), nullptr) << c.name;
    }
    EXPECT_NE(dynamic_cast<TOpisProfPreg*>(mainmenu::findWindow("OpisProfPreg")), nullptr);
    EXPECT_NE(dynamic_cast<TSprIMP*>(mainmenu::findWindow("SprIMP")), nullptr);

    // A second "Прегледи на лица от други области" brings the same window to the front.
    QPointer<QWidget> other = mainmenu::findWindow("SprDiffOblPath");
    ASSERT_TRUE(mainmenu::run("N52"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(other.isNull());
    EXPECT_EQ(main->findChildren<TSprDiffOblPath*>("SprDiffOblPath", Qt::FindDirectChildrenOnly).size(), 1);

    // The journal comes from the creation table and the command only shows it.
    FormRegistry::instance().createRows(71, 71);
    auto* journal = dynamic_cast<TJurnalForm*>(FormRegistry::instance().get<QWidget>("JurnalForm"));
    ASSERT_NE(journal, nullptr);
    EXPECT_FALSE(journal->isVisible());
    ASSERT_TRUE(mainmenu::run("N92"));
    EXPECT_TRUE(journal->isVisible());
    journal->hide();

    mainmenu::setMainWindow(nullptr);
    main.reset();
    mainmenu::resetOpeners();
    FormRegistry::instance().reset();
}

}  // namespace
