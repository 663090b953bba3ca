// A letter taken in its plain form is told beside its box, with the program's own boxes (no recorder): the notice
// comes below the box (above it at the screen's foot), inside the screen and clear of the box, the keyboard stays in
// the box and what is typed after the letter goes on into it; the next notice takes its place, and a click or the
// window hidden takes it away. A refusal is still a message box.
#include "platform/ui/Notice.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "platform/ui/LengthLimit.h"
#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"

using namespace quorvel;

namespace {

// The notices shown now.
QList<QWidget*> shownNotices()
{
    QList<QWidget*> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == QLatin1String(ui::kNoticeName)) shown << w;
    return shown;
}

// Keys as a keyboard layout with the letters on it sends them, each followed by a turn of the event loop (where the
// word about a key is told).
void typeKeys(QWidget* box, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(box, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(box, &release);
        QCoreApplication::processEvents();
    }
}

QRect globalRect(const QWidget* w) { return {w->mapToGlobal(QPoint(0, 0)), w->size()}; }

// Closes a modal box that comes up (the word told in the old way), noting its text.
class ModalWatch {
public:
    ModalWatch()
    {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts << box->text();
                box->reject();
            }
        });
        timer_.start();
    }
    QStringList texts;

private:
    QTimer timer_;
};

}  // namespace

TEST(Notice, GoesBelowItsBoxOrWhereTheScreenHasRoomNeverOverTheBox)
{
    const QRect screen(0, 0, 1366, 738);  // a laptop's screen below a panel
    const QSize size(360, 60);
    const struct {
        const char* what;
        QRect box;
        QRect expected;
    } cases[] = {
        {"below, its left edge with the box's", {100, 200, 300, 24}, {100, 226, 360, 60}},
        {"below, moved left to keep inside the screen", {1200, 200, 150, 24}, {1006, 226, 360, 60}},
        {"above, at the screen's foot", {100, 680, 300, 24}, {100, 618, 360, 60}},
        {"beside, right of a box as tall as the screen", {10, 20, 600, 700}, {612, 20, 360, 60}},
        {"beside, left of it where the right has no room", {800, 60, 560, 670}, {438, 60, 360, 60}},
        {"at the screen's foot over a box that fills it", {0, 0, 1366, 738}, {0, 678, 360, 60}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QRect at = ui::noticePlace(c.box, size, screen);
        EXPECT_EQ(at, c.expected);
        EXPECT_TRUE(screen.contains(at));
        if (c.box != screen) {
            EXPECT_FALSE(at.intersects(c.box));
        }
    }
}

TEST(Notice, APlainFormIsToldBesideTheBoxAndTheKeysTypedAfterItGoOnIntoTheBox)
{
    ModalWatch modal;  // no recorder: the program's own boxes and notices
    QWidget window;
    auto* form = new QFormLayout(&window);
    QLineEdit* name = ui::lineEdit(nullptr, "FIRST_NAME", 15);
    form->addRow(QStringLiteral("Име"), name);
    QLineEdit* family = ui::lineEdit(nullptr, "FAMILI_NAME", 15);
    form->addRow(QStringLiteral("Фамилия"), family);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    window.move(screen.left() + 40, screen.top() + 40);
    window.show();
    QApplication::setActiveWindow(&window);
    name->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    typeKeys(name, QStringLiteral("Jürgen"));
    EXPECT_EQ(name->text(), QStringLiteral("Jurgen"));
    EXPECT_EQ(QApplication::focusWidget(), name);
    EXPECT_TRUE(modal.texts.isEmpty()) << modal.texts.join('\n').toStdString();
    QList<QWidget*> notices = shownNotices();
    ASSERT_EQ(notices.size(), 1);
    QWidget* notice = notices.first();
    EXPECT_EQ(qobject_cast<QLabel*>(notice)->text(),
              ui::plainFormMessage(QStringLiteral("Име"), {QStringLiteral("ü")}, {QStringLiteral("u")}));
    EXPECT_TRUE(notice->isWindow());
    EXPECT_TRUE(screen.contains(notice->geometry()));
    EXPECT_FALSE(notice->geometry().intersects(globalRect(name)));
    EXPECT_GE(notice->geometry().top(), globalRect(name).bottom());
    EXPECT_NE(QApplication::activeWindow(), notice);

    // The next notice takes its place, below its own box.
    typeKeys(family, QStringLiteral("Gómez"));
    EXPECT_EQ(family->text(), QStringLiteral("Gomez"));
    notices = shownNotices();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(qobject_cast<QLabel*>(notices.first())->text().contains(QStringLiteral("„Фамилия“")));
    EXPECT_FALSE(notices.first()->geometry().intersects(globalRect(family)));

    // The keyboard gone on to a box it covers takes it away; to a box it leaves clear, not.
    typeKeys(name, QStringLiteral("é"));
    ASSERT_EQ(shownNotices().size(), 1);
    ASSERT_TRUE(shownNotices().first()->geometry().intersects(globalRect(family)));
    QTest::keyClick(name, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), family);
    EXPECT_TRUE(shownNotices().isEmpty());
    typeKeys(family, QStringLiteral("ö"));
    ASSERT_EQ(shownNotices().size(), 1);
    QTest::keyClick(family, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), name);
    EXPECT_EQ(shownNotices().size(), 1);

    // A click takes it away.
    QTest::mouseClick(family, Qt::LeftButton);
    EXPECT_TRUE(shownNotices().isEmpty());

    // So does its window's hiding.
    typeKeys(name, QStringLiteral("ñ"));
    ASSERT_EQ(shownNotices().size(), 1);
    window.hide();
    EXPECT_TRUE(shownNotices().isEmpty());

    // At the screen's foot it goes above the box.
    window.show();
    window.move(window.x(), screen.bottom() - window.frameGeometry().height() + 1);
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    typeKeys(family, QStringLiteral("ł"));
    notices = shownNotices();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(screen.contains(notices.first()->geometry()));
    EXPECT_LE(notices.first()->geometry().bottom(), globalRect(family).top());
    EXPECT_TRUE(modal.texts.isEmpty()) << modal.texts.join('\n').toStdString();

    // A refusal is still a message the doctor answers.
    typeKeys(family, QStringLiteral("漢"));
    EXPECT_EQ(modal.texts, QStringList{ui::refusedCharactersMessage(QStringLiteral("Фамилия"), {QStringLiteral("漢")})});
}
