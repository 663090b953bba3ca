// Where the program's windows open: centred at the size they open with, inside the screen and below the main
// window's menu bar, smaller when the screen is too small for them; a window nobody places is centred on the main
// window, one placed over the menu bar is moved below it. A turn of the wheel over scrolling content scrolls it.
#include "platform/ui/Windows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "fixtures/Wheel.h"

using namespace quorvel;

namespace {

class WindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        main.menuBar()->addMenu(QStringLiteral("Създаване"));
        main.setGeometry(screen());
        main.show();
        QCoreApplication::processEvents();
        ui::setPlacementAnchor([this]() -> QWidget* { return &main; });
    }
    void TearDown() override { ui::setPlacementAnchor({}); }

    static QRect screen() { return QGuiApplication::primaryScreen()->availableGeometry(); }
    QRect room() const
    {
        QRect r = screen();
        r.setTop(main.menuBar()->mapToGlobal(QPoint(0, main.menuBar()->height())).y());
        return r;
    }
    QMainWindow main;
};

}  // namespace

TEST_F(WindowsTest, AWindowIsCentredAtTheSizeItOpensWith)
{
    // Centred before it was ever shown: its opening size is the one its contents ask for, not the default.
    QWidget w(nullptr, Qt::Window);
    auto* box = new QVBoxLayout(&w);
    auto* body = new QWidget;
    body->setMinimumSize(360, 260);
    box->addWidget(body);
    ui::centreOver(&w, &main);
    w.show();
    QCoreApplication::processEvents();
    EXPECT_GE(w.width(), 360);
    EXPECT_TRUE(room().contains(w.frameGeometry())) << w.frameGeometry().top();
    const QPoint centre = room().intersected(main.frameGeometry()).center();
    EXPECT_LE(std::abs(w.frameGeometry().center().x() - centre.x()), 1);
    EXPECT_LE(std::abs(w.frameGeometry().center().y() - centre.y()), 1);
}

TEST_F(WindowsTest, AWindowTallerThanTheScreenIsMadeToFitBelowTheMenuBar)
{
    QWidget w(nullptr, Qt::Window);
    auto* box = new QVBoxLayout(&w);
    auto* body = new QWidget;
    body->setMinimumSize(200, 100);
    body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    box->addWidget(body);
    w.resize(300, screen().height() + 200);
    ui::centreOver(&w, &main);
    w.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(room().contains(w.frameGeometry()))
        << w.frameGeometry().top() << " " << w.frameGeometry().bottom() << " room " << room().bottom();
}

TEST_F(WindowsTest, AWindowShownUnplacedIsCentredOnTheMainWindowAndNoneOpensOverTheMenuBar)
{
    ui::placeWindowsOnShow(*qobject_cast<QApplication*>(QCoreApplication::instance()));
    struct Case {
        const char* name;
        bool placedAtTheCorner;
    };
    for (const Case c : {Case{"nobody places it", false}, Case{"placed at the top-left corner", true}}) {
        SCOPED_TRACE(c.name);
        QWidget w(&main, Qt::Window);
        w.setWindowTitle(QStringLiteral("Амбулаторен журнал на практиката за месеца"));  // wider than its contents
        auto* box = new QVBoxLayout(&w);
        box->addWidget(new QLabel(QStringLiteral("Месец")));
        if (c.placedAtTheCorner) w.move(screen().topLeft());
        w.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(room().contains(w.frameGeometry())) << w.frameGeometry().top() << " room " << room().top();
        if (!c.placedAtTheCorner) {
            const QPoint centre = room().intersected(main.frameGeometry()).center();
            EXPECT_LE(std::abs(w.frameGeometry().center().x() - centre.x()), 1);
        }
        EXPECT_GE(w.width(), ui::widthForTitle(&w));
    }
}

TEST_F(WindowsTest, TheWheelOverScrollingContentScrollsItAndStepsOnlyABoxThatHasTheKeyboard)
{
    // The program's own scrolling content, and any other scroll area's (the program makes the wheel work alike in
    // both at its start).
    ui::scrollContentByWheel(*qobject_cast<QApplication*>(QCoreApplication::instance()));
    for (const bool shared : {true, false}) {
        SCOPED_TRACE(shared ? "ScrollingContent" : "QScrollArea");
        QWidget w(nullptr, Qt::Window);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        auto* choice = new QComboBox;
        choice->addItems({QStringLiteral("първичен"), QStringLiteral("вторичен"), QStringLiteral("диспансерен")});
        auto* date = new QDateEdit(QDate(2026, 3, 15));
        auto* time = new QTimeEdit(QTime(10, 30));
        auto* number = new QSpinBox;
        number->setValue(5);
        const QList<QWidget*> boxes{choice, date, time, number};
        for (QWidget* b : boxes) {
            auto* gap = new QLabel(QStringLiteral("Анамнеза"));
            gap->setFixedHeight(300);
            column->addWidget(gap);
            column->addWidget(b);
        }
        column->addSpacing(600);
        QScrollArea* area = nullptr;
        if (shared) {
            area = new ui::ScrollingContent(content);
        } else {
            area = new QScrollArea;
            area->setWidgetResizable(true);
            area->setWidget(content);
        }
        // The window's first field, which takes the keyboard as the window opens, lies outside the content.
        auto* column0 = new QVBoxLayout(&w);
        column0->addWidget(new QLineEdit);
        column0->addWidget(area);
        w.resize(300, 250);
        w.show();
        w.activateWindow();
        QApplication::setActiveWindow(&w);
        QCoreApplication::processEvents();
        const auto shown = [&](QWidget* b) {
            if (auto* c = qobject_cast<QComboBox*>(b)) return c->currentText();
            return static_cast<QAbstractSpinBox*>(b)->text();
        };
        for (QWidget* b : boxes) {
            SCOPED_TRACE(b->metaObject()->className());
            area->ensureWidgetVisible(b);
            const QString value = shown(b);
            const int scrolled = area->verticalScrollBar()->value();
            test::turnWheelOver(b, -1);
            EXPECT_EQ(shown(b), value);
            EXPECT_GT(area->verticalScrollBar()->value(), scrolled);
            EXPECT_FALSE(b->hasFocus());
            // Clicked into (or reached by Tab), the box takes the wheel as before.
            area->ensureWidgetVisible(b);
            b->setFocus(Qt::MouseFocusReason);
            ASSERT_TRUE(b->hasFocus());
            test::turnWheelOver(b, -1);
            EXPECT_NE(shown(b), value);
        }
    }
}
