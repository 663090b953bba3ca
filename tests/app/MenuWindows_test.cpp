// Every window of the main menu as a doctor first sees it: opened by its command in the whole program, it lies in
// the main window's screen below the menu bar, its buttons that save or end are in sight (a window of the workspace's
// in the workspace), and no label, button, column heading or title of it is cut at the size it opens with. Every
// command a doctor can choose opens a window, shows a message or opens a document, and under a window manager every
// box the commands raised shows its whole title.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QStyleOptionTitleBar>
#include <QTabBar>
#include <QTableView>
#include <QTableWidget>
#include <QScopedValueRollback>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <set>

#include "app/DeskProgram.h"
#include "app/MenuCommands.h"
#include "app/WindowManager.h"
#include "platform/office/DesktopOpen.h"

using namespace quorvel;

namespace {

bool shownIn(const QWidget* w, const QWidget* window) { return w->isVisibleTo(window) && w->isVisible(); }

// Inside a scroll area a control may lie out of view at the opening; only its own size counts there.
bool scrolls(const QWidget* w, const QWidget* window)
{
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(p)) return true;
    return false;
}

// The texts of window that are cut: too narrow for their text, or partly outside what holds them.
QStringList cutTexts(QWidget* window)
{
    QStringList cut;
    const auto clipped = [window](QWidget* w) {
        if (scrolls(w, window)) return false;
        const QRect seen = w->visibleRegion().boundingRect();
        return seen.width() < w->width() - 1 || seen.height() < w->height() - 1;
    };
    for (QLabel* l : window->findChildren<QLabel*>()) {
        if (!shownIn(l, window) || l->text().trimmed().isEmpty() || !l->pixmap().isNull()) continue;
        const bool narrow = l->wordWrap() ? l->heightForWidth(l->width()) > l->height() + 1
                                          : l->sizeHint().width() > l->width() + 1;
        if (narrow || clipped(l)) cut << QStringLiteral("label \"%1\" (%2)").arg(l->text(), l->objectName());
    }
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (!shownIn(b, window) || b->text().isEmpty()) continue;
        int needed = 0;
        if (qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b)) {
            needed = b->sizeHint().width();
        } else if (qobject_cast<QPushButton*>(b)) {
            // The text is drawn centred over the button; it is cut only where it runs into the frame.
            const QString text = QString(b->text()).remove(QLatin1Char('&'));
            const int icon = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
            needed = b->fontMetrics().horizontalAdvance(text) + icon + 4;
        } else {
            continue;
        }
        if (needed > b->width() + 1 || clipped(b))
            cut << QStringLiteral("button \"%1\" (%2) %3<%4").arg(b->text(), b->objectName()).arg(b->width()).arg(needed);
    }
    for (QGroupBox* g : window->findChildren<QGroupBox*>()) {
        if (!shownIn(g, window) || g->title().isEmpty()) continue;
        const int needed = g->fontMetrics().horizontalAdvance(g->title()) + 12;
        if (needed > g->width()) cut << QStringLiteral("group \"%1\" (%2)").arg(g->title(), g->objectName());
    }
    // A grid whose headings and row captions are cells of its own: each cell's text fits its cell.
    for (QTableWidget* t : window->findChildren<QTableWidget*>()) {
        if (!shownIn(t, window)) continue;
        for (int r = 0; r < t->rowCount(); ++r)
            for (int c = 0; c < t->columnCount(); ++c) {
                const QTableWidgetItem* item = t->item(r, c);
                if (!item || item->text().trimmed().isEmpty() || t->isRowHidden(r) || t->isColumnHidden(c)) continue;
                int width = 0;
                for (int k = c; k < c + t->columnSpan(r, c); ++k) width += t->columnWidth(k);
                const QFontMetrics fm(item->font());
                const QRect room(0, 0, width - 6, t->rowHeight(r));
                const QRect wrapped = fm.boundingRect(QRect(0, 0, room.width(), 10000), Qt::TextWordWrap, item->text());
                const bool fits = t->wordWrap() ? wrapped.height() <= room.height() + 2 && wrapped.width() <= room.width()
                                                : fm.horizontalAdvance(item->text()) <= room.width();
                if (!fits) cut << QStringLiteral("cell \"%1\" of %2").arg(item->text(), t->objectName());
            }
    }
    for (QTabBar* t : window->findChildren<QTabBar*>()) {
        if (!shownIn(t, window) || qobject_cast<QMdiArea*>(t->parentWidget())) continue;
        if (t->sizeHint().width() > t->width() + 1) cut << QStringLiteral("tabs of %1").arg(t->parentWidget()->objectName());
    }
    for (QAbstractItemView* v : window->findChildren<QAbstractItemView*>()) {
        if (!shownIn(v, window) || !v->model()) continue;
        QHeaderView* h = nullptr;
        if (auto* t = qobject_cast<QTableView*>(v)) h = t->horizontalHeader();
        else if (auto* t = qobject_cast<QTreeView*>(v)) h = t->header();
        if (!h || h->isHidden()) continue;
        const bool wraps = h->defaultAlignment() & Qt::TextWordWrap;
        const int margin = 2 * h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
        for (int i = 0; i < h->count(); ++i) {
            if (h->isSectionHidden(i)) continue;
            const QString text = v->model()->headerData(i, Qt::Horizontal).toString();
            if (text.isEmpty()) continue;
            bool narrow = false;
            if (!wraps) {
                // As the heading paints itself: its text elided (or clipped) to the label's room.
                QStyleOptionHeader opt;
                opt.initFrom(h);
                opt.rect = QRect(0, 0, h->sectionSize(i), h->height());
                opt.text = text;
                const QRect label = h->style()->subElementRect(QStyle::SE_HeaderLabel, &opt, h);
                narrow = opt.fontMetrics.horizontalAdvance(text) > label.width() - margin;
            } else {
                // A heading that wraps is cut when a word of it is wider than its column or its lines taller
                // than the heading row.
                const QFontMetrics fm(h->font());
                const int inner = h->sectionSize(i) - margin;
                const QStringList words = text.split(QLatin1Char(' '));
                narrow = fm.boundingRect(QRect(0, 0, inner, 10000), Qt::TextWordWrap, text).height() > h->height() ||
                         std::any_of(words.cbegin(), words.cend(),
                                     [&](const QString& word) { return fm.horizontalAdvance(word) > inner; });
            }
            if (narrow)
                cut << QStringLiteral("column \"%1\" of %2 (%3 < %4)")
                           .arg(text, v->objectName())
                           .arg(h->sectionSize(i))
                           .arg(h->sectionSizeHint(i));
        }
    }
    return cut;
}

// Whether the title of window is shown whole: under a window manager as it draws it, read back from the screen; in a
// window of the workspace as the workspace elides it; offscreen, bold beside a frame's icon and buttons, with the
// program's name that Qt adds to it.
QString titleCut(QWidget* window)
{
    const QString title = window->windowTitle();
    if (title.isEmpty()) return {};
    if (auto* sub = qobject_cast<QMdiSubWindow*>(window)) {
        QStyleOptionTitleBar bar;
        bar.initFrom(sub);
        bar.titleBarFlags = sub->windowFlags();
        bar.titleBarState = int(sub->windowState());
        bar.subControls = QStyle::SC_All;
        bar.text = title;
        const int height = sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, &bar, sub);
        bar.rect = QRect(0, 0, sub->width(), height);
        const QRect label = sub->style()->subControlRect(QStyle::CC_TitleBar, &bar, QStyle::SC_TitleBarLabel, sub);
        const QFontMetrics fm(QApplication::font("QMdiSubWindowTitleBar"));
        return fm.horizontalAdvance(title) > label.width() ? QStringLiteral("title \"%1\" (%2 px for %3)")
                                                                  .arg(title)
                                                                  .arg(label.width())
                                                                  .arg(fm.horizontalAdvance(title))
                                                            : QString();
    }
    if (test::wm::expected()) {
        const ::testing::AssertionResult whole = test::wm::titleWhole(window);
        return whole ? QString() : QString::fromStdString(whole.message());
    }
    QFont bold = window->font();
    bold.setBold(true);
    const QString shown = title + QStringLiteral(" \u2014 ") + QGuiApplication::applicationDisplayName();
    if (QFontMetrics(bold).horizontalAdvance(shown) + 80 > window->width()) return QStringLiteral("title \"%1\"").arg(shown);
    return {};
}

// The screen's free area below the main window's menu bar.
QRect roomBelowMenu(TMainForm& main)
{
    QRect room = main.screen()->availableGeometry();
    room.setTop(main.menuBar()->mapToGlobal(QPoint(0, main.menuBar()->height())).y());
    return room;
}

QString describe(const QWidget* w)
{
    const QRect frame = w->isWindow() ? test::wm::frameOf(w) : w->frameGeometry();
    return QStringLiteral("%1 \"%2\" %3,%4 %5x%6")
        .arg(w->objectName(), w->windowTitle())
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height());
}

struct Finding {
    QString item;
    QString window;
    QString what;
};

// The buttons that save or end what the window is for; the doctor must reach them without moving the window.
bool savesOrEnds(const QAbstractButton* b)
{
    static const QStringList words{QStringLiteral("Запис"), QStringLiteral("Изход"), QStringLiteral("Затвори"),
                                   QStringLiteral("Отказ"), QStringLiteral("Край"), QStringLiteral("Добре")};
    return qobject_cast<const QPushButton*>(b) && words.contains(QString(b->text()).remove(QLatin1Char('&')).trimmed());
}

// The buttons of window that save or end and lie out of sight: outside the room, or outside the part of a scroll
// area in view where no button of the same text is in sight.
QStringList buttonsOutOfSight(QWidget* window, const QRect& room)
{
    const auto inSight = [&](QAbstractButton* b) {
        const QRect seen = b->visibleRegion().boundingRect();
        const QRect global(b->mapToGlobal(seen.topLeft()), seen.size());
        return seen.width() >= b->width() - 1 && seen.height() >= b->height() - 1 && room.contains(global);
    };
    QStringList seenTexts, out;
    QList<QAbstractButton*> hidden;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (!shownIn(b, window) || !savesOrEnds(b)) continue;
        if (inSight(b)) seenTexts << b->text();
        else hidden << b;
    }
    for (QAbstractButton* b : hidden)
        if (!scrolls(b, window) || !seenTexts.contains(b->text()))
            out << QStringLiteral("button \"%1\" (%2) out of sight").arg(b->text(), b->objectName());
    return out;
}

// Looks at one window as it opened; the findings go to out.
void lookAt(const QString& item, QWidget* w, TMainForm& main, std::vector<Finding>& out)
{
    // Under a window manager the window is looked at once it is framed and put where it stays.
    if (test::wm::expected() && w->isWindow() && !test::wm::settle(w))
        out.push_back({item, describe(w), QStringLiteral("not framed by the window manager")});
    // For a person to look at: the screen as it is now (with QUORVEL_SHOT_DIR set).
    if (const QString shots = qEnvironmentVariable("QUORVEL_SHOT_DIR"); !shots.isEmpty())
        main.screen()->grabWindow(0).save(QDir(shots).filePath(QStringLiteral("%1-%2.png").arg(item, w->objectName())));
    if (!w->isWindow()) {
        // A window of the main window's workspace: its buttons in sight in the part of the workspace on the screen.
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w); sub && sub->mdiArea()) {
            const QWidget* view = sub->mdiArea()->viewport();
            const QRect shown = QRect(view->mapToGlobal(QPoint(0, 0)), view->size()) & roomBelowMenu(main);
            for (const QString& b : buttonsOutOfSight(w, shown)) out.push_back({item, describe(w), b});
        }
        for (const QString& c : cutTexts(w)) out.push_back({item, describe(w), c});
        if (const QString t = titleCut(w); !t.isEmpty()) out.push_back({item, describe(w), t});
        return;
    }
    const QRect room = roomBelowMenu(main);
    for (const QString& b : buttonsOutOfSight(w, room)) out.push_back({item, describe(w), b});
    if (!room.contains(test::wm::frameOf(w)))
        out.push_back({item, describe(w),
                       QStringLiteral("outside the room %1,%2 %3x%4")
                           .arg(room.x())
                           .arg(room.y())
                           .arg(room.width())
                           .arg(room.height())});
    for (const QString& c : cutTexts(w)) out.push_back({item, describe(w), c});
    // Last: under a window manager the look at the title makes the window active.
    if (const QString t = titleCut(w); !t.isEmpty()) out.push_back({item, describe(w), t});
}

// Every box the commands raised, as a real box under the window manager: its whole title in sight.
void lookAtBoxes(const std::set<std::pair<int, QString>>& boxes, std::vector<Finding>& findings)
{
    ui::setMessageSink(nullptr);
    for (const auto& [kind, caption] : boxes) {
        QString cut;
        bool seen = false;
        QTimer watch;
        watch.setInterval(30);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || seen) return;
            seen = true;
            if (!test::wm::settle(box)) cut = QStringLiteral("not framed by the window manager");
            else if (const QString t = titleCut(box); !t.isEmpty()) cut = t;
            if (QAbstractButton* b = box->escapeButton() ? box->escapeButton() : box->buttons().value(0)) b->click();
        });
        watch.start();
        const QString text = QStringLiteral("Готово.");  // short: the title decides the box's width
        if (kind == int(ui::MessageRecord::Kind::Question)) ui::ask(caption, text);
        else ui::showMessage(caption, text);
        if (!seen) cut = QStringLiteral("no box came up");
        if (!cut.isEmpty()) findings.push_back({QStringLiteral("a box"), caption, cut});
    }
}

void sweep(test::DeskProgram& desk)
{
    ASSERT_NE(desk.main, nullptr);
    if (test::wm::expected()) {
        ASSERT_TRUE(test::wm::running());
        ASSERT_TRUE(test::wm::settle(desk.main));
    }
    TMainForm& main = *desk.main;
    // What the log-in itself brought up (the first steps of a new practice) is put aside.
    test::closeWindows(test::commandWindows(main));
    std::vector<Finding> findings;
    QString current;
    bool modalSeen = false;
    // A modal window a command runs is looked at and closed while it waits, as a doctor would cancel it.
    QTimer watch;
    watch.setInterval(30);
    bool looking = false;  // looking waits for the window manager, and the timer fires meanwhile
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (looking) return;
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            const QScopedValueRollback busy(looking, true);
            modalSeen = true;
            lookAt(current, d, main, findings);
            d->reject();
        }
    });
    watch.start();
    // A document a command writes is opened by the desktop; here it is only noted.
    QStringList documents;
    office::setDesktopOpener([&documents](const QString& path) {
        documents << path;
        return true;
    });
    std::set<std::pair<int, QString>> boxes;
    for (const QString& item : test::menuCommands()) {
        SCOPED_TRACE(item.toStdString());
        current = item;
        const QList<QPointer<QWidget>> before = test::commandWindows(main);
        desk.messages.records.clear();
        documents.clear();
        modalSeen = false;
        mainmenu::run(item);
        QCoreApplication::processEvents();
        for (const ui::MessageRecord& r : desk.messages.records) boxes.insert({int(r.kind), r.caption});
        bool opened = modalSeen || !documents.isEmpty();
        QList<QPointer<QWidget>> now = test::commandWindows(main);
        for (const QPointer<QWidget>& w : now) {
            if (before.contains(w)) continue;
            opened = true;
            lookAt(item, w, main, findings);
        }
        if (!opened && desk.messages.records.empty())
            findings.push_back({item, QString(), QStringLiteral("opened nothing and said nothing")});
        QList<QPointer<QWidget>> mine;
        for (const QPointer<QWidget>& w : now)
            if (!before.contains(w)) mine << w;
        test::closeWindows(mine);
    }
    office::setDesktopOpener({});
    if (test::wm::expected()) {
        watch.stop();
        lookAtBoxes(boxes, findings);
        ui::setMessageSink(&desk.messages);
    }
    for (const Finding& f : findings)
        ADD_FAILURE() << f.item.toStdString() << ": " << f.window.toStdString() << ": " << f.what.toStdString();
}

TEST(MenuWindows, EveryWindowOpensBelowTheMenuBarWithNothingCutForAGeneralPractitioner)
{
    test::DeskProgram desk(test::DeskProgram::Practice::GeneralPractitioner);
    sweep(desk);
}

TEST(MenuWindows, EveryWindowOpensBelowTheMenuBarWithNothingCutForASpecialist)
{
    test::DeskProgram desk(test::DeskProgram::Practice::Specialist);
    sweep(desk);
}

}  // namespace
