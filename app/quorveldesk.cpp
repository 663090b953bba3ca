// quorveldesk: the main program of the practice.
#include <QScreen>

#include "app/DeskParts.h"
#include "platform/os/HeapRetention.h"
#include "platform/os/UpdateAtStart.h"
#include "platform/ui/Messages.h"
#include "shell/Application.h"
#include "shell/FontWarmUp.h"
#include "shell/FormRegistry.h"
#include "shell/MainFormIcons.h"
#include "shell/PageWarmUp.h"
#include "shell/SplashScreen.h"
#include "shell/Startup.h"

namespace {

// The helpers start before the program's own static objects are built (the lowest priority runs first): building
// those touches code all over the program, and the font configuration is the longest thing the splash waits for.
struct HeapSettings {
    HeapSettings()
    {
        quorvel::os::keepFreedHeap();
        quorvel::os::shareOneHeap();
    }
};
HeapSettings heapSettings __attribute__((init_priority(101)));
// About the heap in use when the log-in window is first painted; what the program uses later is faulted in as it
// comes, so that memory the program never touches is not held.
quorvel::PageWarmUp pages __attribute__((init_priority(102)))(3 << 20);
quorvel::FontWarmUp fonts __attribute__((init_priority(103)));  // reads the font configuration meanwhile

}  // namespace

int main(int argc, char** argv)
{
    const long long entered = quorvel::startuptiming::enabled() ? quorvel::startuptiming::nowNs() : 0;
    quorvel::startuptiming::record(QStringLiteral("main"), entered);
    long long mark = quorvel::startuptiming::enabled() ? quorvel::startuptiming::nowNs() : 0;
    const quorvel::os::CommandLine commandLine(argc, argv);  // before the application takes its own arguments out
    quorvel::TApplication app(argc, argv);
    // The splash window's shapes first: the splash waits for them soonest.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        quorvel::TSplashScreen::prepareShapes(screen->devicePixelRatio());
    fonts.applicationReady();
    quorvel::prepareToolIcons();  // the main window's toolbar pictures
    quorvel::prepareApplication(app);
    // A program update that a power cut or a killed program left half done is finished or undone before anything
    // else is read from the program's folder, and the user is told which. When that changed this program's own
    // file, the program on the disk is started in its place; while another program updates the folder, this one
    // says so and ends.
    {
        const quorvel::os::UpdateAtStart update =
            quorvel::os::endUnfinishedUpdate(QCoreApplication::applicationFilePath(), commandLine);
        if (!update.message.isEmpty()) quorvel::ui::showMessage(QStringLiteral("Внимание!"), update.message);
        if (update.mustEnd()) return 1;
    }
    quorvel::registerDeskParts();
    quorvel::startuptiming::record(QStringLiteral("application and registration"), mark);
    const int rc = quorvel::runDesk(app);
    fonts.wait();  // while the application object still exists
    pages.wait();
    return rc;
}
