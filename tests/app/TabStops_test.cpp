// Tab in every window of the main menu, as the whole program opens them (the first steps of a new practice too): it
// leaves every text of several lines without typing a tab character into it, and it stops on no scrolling area
// (the area shows nothing of its own; Tab brings each field of it into sight).
#include <gtest/gtest.h>

#include <QDialog>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTest>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimer>

#include "app/DeskProgram.h"
#include "app/MenuCommands.h"
#include "platform/office/DesktopOpen.h"
#include "shell/Seams.h"

using namespace quorvel;

namespace {

// What keeps Tab from going as it should in window: each finding names the widget.
QStringList tabFaults(QWidget* window)
{
    QStringList out;
    const auto name = [window](const QWidget* w) {
        return QStringLiteral("%1 / %2 (%3)").arg(window->windowTitle(), w->objectName(), QLatin1String(w->metaObject()->className()));
    };
    for (QScrollArea* area : window->findChildren<QScrollArea*>())
        if (area->isVisible() && (area->focusPolicy() & Qt::TabFocus)) out << name(area) + QStringLiteral(": a stop of Tab");
    QList<QWidget*> texts;
    for (QPlainTextEdit* t : window->findChildren<QPlainTextEdit*>()) texts << t;
    for (QTextEdit* t : window->findChildren<QTextEdit*>())
        if (!qobject_cast<QTextBrowser*>(t)) texts << t;
    for (QWidget* t : texts) {
        if (!t->isVisible() || !t->isEnabled() || !(t->focusPolicy() & Qt::TabFocus)) continue;
        const auto content = [t] {
            if (auto* p = qobject_cast<QPlainTextEdit*>(t)) return p->toPlainText();
            return qobject_cast<QTextEdit*>(t)->toPlainText();
        };
        const QString before = content();
        t->setFocus(Qt::TabFocusReason);
        QTest::keyClick(t, Qt::Key_Tab);
        if (content() != before) out << name(t) + QStringLiteral(": Tab typed into it");
        if (t->window()->focusWidget() == t) out << name(t) + QStringLiteral(": Tab did not leave it");
    }
    return out;
}

TEST(TabStops, TabLeavesEveryTextAndStopsOnNoScrollingAreaInEveryWindow)
{
    test::DeskProgram desk(test::DeskProgram::Practice::GeneralPractitioner);
    ASSERT_NE(desk.main, nullptr);
    TMainForm& main = *desk.main;
    QStringList faults;
    int texts = 0;
    const auto look = [&](QWidget* w) {
        faults << tabFaults(w);
        texts += int(w->findChildren<QPlainTextEdit*>().size() + w->findChildren<QTextEdit*>().size());
    };
    // A modal window a command runs is looked at and closed while it waits.
    QTimer watch;
    watch.setInterval(30);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            look(d);
            d->reject();
        }
    });
    watch.start();
    office::setDesktopOpener([](const QString&) { return true; });
    test::closeWindows(test::commandWindows(main));
    // The first steps of a new practice: "Лични данни".
    seams::call(seams::ShowPersData);
    QCoreApplication::processEvents();
    for (const QPointer<QWidget>& w : test::commandWindows(main)) look(w);
    test::closeWindows(test::commandWindows(main));
    for (const QString& item : test::menuCommands()) {
        const QList<QPointer<QWidget>> before = test::commandWindows(main);
        mainmenu::run(item);
        QCoreApplication::processEvents();
        QList<QPointer<QWidget>> mine;
        for (const QPointer<QWidget>& w : test::commandWindows(main))
            if (!before.contains(w)) mine << w;
        for (const QPointer<QWidget>& w : mine)
            if (w) look(w);
        test::closeWindows(mine);
    }
    office::setDesktopOpener({});
    EXPECT_GT(texts, 5) << "the walk reached no texts of several lines";
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
