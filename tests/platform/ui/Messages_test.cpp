// A message box keeps to the screen: a text taller than the screen scrolls inside the box, whose button stays in
// reach; a short text is shown as it is.
#include "platform/ui/Messages.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

using namespace quorvel;

// Shows message boxes of growing length and measures them while they are open. showMessage blocks
// until its box is closed, so a timer started before it inspects the box from inside that wait and
// then clicks the button, which lets the loop go on to the next length.
TEST(Messages, ABoxKeepsToTheScreenAndATextTallerThanItScrollsInTheBox)
{
    // The available area leaves out task bars and the like, so it can be smaller than the screen.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        int lines;
        bool scrolls;
    } cases[] = {{3, false}, {200, true}, {2000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        QStringList lines;
        for (int i = 1; i <= c.lines; ++i) lines << QStringLiteral("База данни %1: не може да бъде отворена.").arg(i);
        const QString text = lines.join(QLatin1Char('\n'));
        bool seen = false;
        QTimer watch;
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Only the first tick that finds the box inspects it; the flag also proves afterwards
            // that one appeared.
            if (!box || seen) return;
            seen = true;
            EXPECT_TRUE(screen.contains(box->frameGeometry()))
                << box->frameGeometry().height() << " px high on a screen of " << screen.height();
            QAbstractButton* ok = box->buttons().value(0);
            ASSERT_NE(ok, nullptr);
            // The button's corner is turned into screen coordinates to compare with the screen's
            // rectangle.
            EXPECT_TRUE(screen.contains(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size())));
            auto* area = box->findChild<QScrollArea*>();
            // The scroll area exists only for a text too tall: none at 3 lines, one at 200 and
            // 2000.
            EXPECT_EQ(area != nullptr, c.scrolls);
            if (area) {
                EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
                auto* label = qobject_cast<QLabel*>(area->widget());
                ASSERT_NE(label, nullptr);
                EXPECT_EQ(label->text(), text);  // every line is there to scroll to
            }
            ok->click();
        });
        watch.start();
        ui::showMessage(QStringLiteral("Внимание!"), text);
        EXPECT_TRUE(seen) << "no box came up";
    }
}
