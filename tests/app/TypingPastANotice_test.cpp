// On an X server under openbox, a foreigner's name typed at a typist's pace through the X server into a box of the
// program, told with the program's own boxes (no recorder): every letter the database cannot hold is taken in its
// plain form and told beside the box, above the window, while the keys typed after it go on into the box and the
// window keeps the keyboard. (A modal box there took the rest of the word, and the blank pressed its button.)
#include <gtest/gtest.h>

#include <QApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QTimer>

#include "app/WindowManager.h"
#include "fixtures/Timing.h"
#include "platform/ui/LengthLimit.h"
#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"
#include "platform/ui/Notice.h"

using namespace quorvel;

namespace {

// Types text through the X server (xdotool) while the event loop turns, so that the program takes each key as it
// comes, as it does a typist's.
class Typist {
public:
    explicit Typist(const QString& text)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("LD_PRELOAD"));  // the test programs' own library is not xdotool's
        p_.setProcessEnvironment(env);
        p_.start(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), text});
        started_ = p_.waitForStarted(test::kSlowMachineMs);
    }
    bool done() const { return !started_ || p_.state() == QProcess::NotRunning; }
    ::testing::AssertionResult typed()
    {
        if (!started_) return ::testing::AssertionFailure() << "xdotool did not start";
        if (!test::waitUntil([this] { return done(); })) return ::testing::AssertionFailure() << "xdotool did not end";
        if (p_.exitStatus() != QProcess::NormalExit || p_.exitCode() != 0)
            return ::testing::AssertionFailure() << "xdotool type failed: " << p_.readAllStandardError().toStdString();
        return ::testing::AssertionSuccess();
    }

private:
    QProcess p_;
    bool started_ = false;
};

QWidget* shownNotice()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == QLatin1String(ui::kNoticeName)) return w;
    return nullptr;
}

}  // namespace

TEST(WindowManager, AForeignNameTypedThroughTheXServerGoesOnIntoItsBoxWhileItsPlainFormsAreToldBesideIt)
{
    ASSERT_TRUE(test::wm::expected()) << "keys typed through the window system need the X server and openbox";
    ASSERT_TRUE(test::wm::running());

    // A window as "Лични данни" is: it keeps itself above the main window.
    QWidget window(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    window.setWindowTitle(QStringLiteral("Лични данни"));
    auto* form = new QFormLayout(&window);
    QLineEdit* name = ui::lineEdit(nullptr, "FIRST_NAME", 30);
    form->addRow(QStringLiteral("Име"), name);
    form->addRow(QStringLiteral("Фамилия"), ui::lineEdit(nullptr, "FAMILI_NAME", 30));
    window.show();
    ASSERT_TRUE(test::wm::settle(&window));
    window.activateWindow();
    name->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return test::wm::active() == window.winId() && QApplication::focusWidget() == name; }));

    Typist typist(QStringLiteral("Jürgen Müller"));
    // A modal box that comes up meanwhile (the old way of telling) is noted, and put away once the typing is done.
    QStringList boxes;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        if (boxes.isEmpty() || boxes.last() != box->text()) boxes << box->text();
        if (typist.done()) box->reject();
    });
    watch.start(10);

    ASSERT_TRUE(typist.typed());
    const QString expected = QStringLiteral("Jurgen Muller");
    test::waitUntil([&] { return name->text() == expected || !boxes.isEmpty(); });
    EXPECT_EQ(name->text(), expected);
    EXPECT_TRUE(boxes.isEmpty()) << "a box came up: " << boxes.join(QLatin1Char('\n')).toStdString();

    // The keyboard stayed in the box, the window active.
    EXPECT_EQ(QApplication::focusWidget(), name);
    EXPECT_EQ(test::wm::active(), window.winId());

    // The notice names the letter and its plain form, below the box, clear of it and inside the screen, above the
    // window.
    QWidget* notice = shownNotice();
    ASSERT_NE(notice, nullptr) << "no notice";
    EXPECT_EQ(qobject_cast<QLabel*>(notice)->text(),
              ui::plainFormMessage(QStringLiteral("Име"), {QStringLiteral("ü")}, {QStringLiteral("u")}));
    const QRect box(name->mapToGlobal(QPoint(0, 0)), name->size());
    EXPECT_FALSE(notice->geometry().intersects(box));
    EXPECT_GE(notice->geometry().top(), box.bottom());
    EXPECT_TRUE(name->screen()->geometry().contains(notice->geometry()));
    EXPECT_TRUE(test::waitUntil([&] { return bool(test::wm::shownAbove(notice, &window)); }))
        << test::wm::shownAbove(notice, &window).message();

    // Closed, the window takes its notice with it.
    window.close();
    EXPECT_EQ(shownNotice(), nullptr);
}
