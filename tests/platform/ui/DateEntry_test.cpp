// The date boxes under the program's Bulgarian locale: the full year shown, and a date typed the ways people type
// it (its digits, dots, slashes, a two-digit year) taken whole; a text that is no date named, the date kept.
#include "platform/ui/DateEntry.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDateEdit>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QContextMenuEvent>

#include "fixtures/TestEnv.h"
#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"

using namespace quorvel;

namespace {

const QDate kToday(2026, 12, 16);

void press(QWidget* w, int key, const QString& text = {})
{
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &e);
}

void type(QWidget* w, const QString& keys)
{
    for (QChar c : keys) {
        const int key = c.isDigit() ? Qt::Key_0 + c.digitValue() : c == QLatin1Char('.') ? Qt::Key_Period
                                                                   : c == QLatin1Char('/') ? Qt::Key_Slash
                                                                                           : Qt::Key_Minus;
        press(w, key, QString(c));
    }
}

void leave(QWidget* w)
{
    QFocusEvent e(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w, &e);
}

QString field(QDateEdit* box)
{
    return box->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly)->text();
}

}  // namespace

TEST(DateEntry, ATypedTextStandsForTheDatePeopleMeanByIt)
{
    const QDate shown(2026, 12, 16), anyFirst(1752, 9, 14), anyLast(9999, 12, 31);
    struct Case {
        const char* typed;
        QDate first, last;
        QDate date;  // invalid: no date
    };
    const Case cases[] = {
        {"010326", anyFirst, anyLast, {2026, 3, 1}},
        {"01032026", anyFirst, anyLast, {2026, 3, 1}},
        {"01.03.26", anyFirst, anyLast, {2026, 3, 1}},
        {"1.3.2026", anyFirst, anyLast, {2026, 3, 1}},
        {"1/3/26", anyFirst, anyLast, {2026, 3, 1}},
        {"01-03-2026", anyFirst, anyLast, {2026, 3, 1}},
        {" 1.3.2026 ", anyFirst, anyLast, {2026, 3, 1}},
        {"15", anyFirst, anyLast, {2026, 12, 15}},     // the shown month and year
        {"1504", anyFirst, anyLast, {2026, 4, 15}},    // the shown year
        {"15.4", anyFirst, anyLast, {2026, 4, 15}},
        {"010385", anyFirst, anyLast, {1985, 3, 1}},   // within 50 years of today
        {"01.03.75", anyFirst, anyLast, {2075, 3, 1}},
        {"01.03.76", anyFirst, anyLast, {1976, 3, 1}},
        {"01.03.75", anyFirst, kToday, {1975, 3, 1}},  // a box whose range ends today
        {"01.01.1800", {1850, 1, 1}, anyLast, {}},
        {"31.02.2026", anyFirst, anyLast, {}},
        {"310226", anyFirst, anyLast, {}},
        {"123", anyFirst, anyLast, {}},
        {"12345", anyFirst, anyLast, {}},
        {"1.2.3", anyFirst, anyLast, {}},
        {"1.2.2026.5", anyFirst, anyLast, {}},
        {"а.б.в", anyFirst, anyLast, {}},
        {"", anyFirst, anyLast, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(ui::typedDate(QString::fromUtf8(c.typed), shown, c.first, c.last, kToday), c.date);
    }

    // A box for past dates only (a birth date, a register entry): a two-digit year is one of the last hundred
    // years, and a date after today is none it takes.
    const struct {
        const char* typed;
        QDate date;
    } past[] = {
        {"01.03.75", {1975, 3, 1}},
        {"010375", {1975, 3, 1}},
        {"1/3/76", {1976, 3, 1}},
        {"01.03.26", {2026, 3, 1}},
        {"16.12.26", {2026, 12, 16}},   // today
        {"17.12.26", {1926, 12, 17}},   // tomorrow's year a century back
        {"29.02.00", {2000, 2, 29}},
        {"01.03.1975", {1975, 3, 1}},
        {"15", {2026, 12, 15}},
        {"17", {}},
        {"01.03.2075", {}},
        {"31.02.75", {}},
    };
    for (const auto& c : past) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(ui::typedDate(QString::fromUtf8(c.typed), shown, anyFirst, anyLast, kToday, ui::DateSpan::PastOnly),
                  c.date);
    }
}

TEST(DateEntry, ADateBoxShowsTheFullYearAndTakesTheDateAsTyped)
{
    const test::ProgramLocale bulgarian;
    ui::RecordingSink messages;
    QDateEdit plain;  // the locale's own short format writes two digits of the year
    ASSERT_FALSE(plain.displayFormat().contains("yyyy"));
    ui::takeTypedDates(&plain);
    EXPECT_EQ(plain.displayFormat(), "dd.MM.yyyy");
    QDateEdit* picker = ui::datePicker(nullptr, "DateTimePicker1");
    std::unique_ptr<QDateEdit> owned(picker);
    EXPECT_EQ(picker->displayFormat(), "dd.MM.yyyy");

    struct Case {
        const char* name;
        const char* keys;
        enum { Nothing, Enter, Leave, Escape } then;
        QDate date;
        bool told;
    };
    const QDate before(2026, 12, 16);
    const Case cases[] = {
        {"digits and Enter", "010326", Case::Enter, {2026, 3, 1}, false},
        {"all eight digits: taken at once", "01032026", Case::Nothing, {2026, 3, 1}, false},
        {"a two-digit year, the box left", "01.03.26", Case::Leave, {2026, 3, 1}, false},
        {"a whole date with dots: at once", "1.3.2026", Case::Nothing, {2026, 3, 1}, false},
        {"the day alone", "5", Case::Enter, {2026, 12, 5}, false},
        {"no such day", "3102", Case::Enter, before, true},
        {"given up", "0103", Case::Escape, before, false},
    };
    for (QDateEdit* box : {&plain, picker}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            box->setDate(before);
            messages.records.clear();
            type(box, QString::fromLatin1(c.keys));
            if (c.then == Case::Enter) press(box, Qt::Key_Return);
            if (c.then == Case::Leave) leave(box);
            if (c.then == Case::Escape) press(box, Qt::Key_Escape);
            EXPECT_EQ(box->date(), c.date);
            EXPECT_EQ(field(box), c.date.toString("dd.MM.yyyy"));
            EXPECT_EQ(messages.records.size(), c.told ? 1u : 0u);
        }
    }

    // A digit too many is taken back.
    plain.setDate(before);
    type(&plain, "0103266");
    press(&plain, Qt::Key_Backspace);
    EXPECT_EQ(field(&plain), "010326");
    press(&plain, Qt::Key_Return);
    EXPECT_EQ(plain.date(), QDate(2026, 3, 1));
}

// What is typed shows in the box character by character, and the box reads none of it as a date before the typing
// ends: a day that does not exist ("31.02.2026") is named and the box keeps its date, never a neighbouring one.
TEST(DateEntry, TheTypedTextShowsAsTypedAndADayThatDoesNotExistKeepsTheDate)
{
    const test::ProgramLocale bulgarian;
    ui::RecordingSink messages;
    std::unique_ptr<QDateEdit> box(ui::datePicker(nullptr, "DateTimePicker1"));
    const QDate before(2026, 12, 16);
    for (const char* keys : {"010326", "1.3.2026", "01/03/26", "1-3-2026"}) {
        SCOPED_TRACE(keys);
        box->setDate(before);
        QString shown;
        for (QChar c : QString::fromLatin1(keys)) {
            type(box.get(), QString(c));
            shown += c;
            if (box->date() != before) break;  // a whole date is taken at its last character
            EXPECT_EQ(field(box.get()), shown);
            EXPECT_EQ(box->date(), before);
        }
        press(box.get(), Qt::Key_Return);
        EXPECT_EQ(box->date(), QDate(2026, 3, 1));
        EXPECT_EQ(field(box.get()), "01.03.2026");
    }
    EXPECT_TRUE(messages.records.empty());

    struct Case {
        const char* keys;
        bool enter;
    };
    for (const Case& c : {Case{"31.02.2026", false}, Case{"31022026", false}, Case{"31.2.2026", false},
                          Case{"310226", true}, Case{"30.02.26", true}, Case{"29.02.2027", false}}) {
        SCOPED_TRACE(c.keys);
        box->setDate(before);
        messages.records.clear();
        type(box.get(), QString::fromLatin1(c.keys));
        if (c.enter) press(box.get(), Qt::Key_Return);
        leave(box.get());
        EXPECT_EQ(box->date(), before);
        EXPECT_EQ(field(box.get()), "16.12.2026");
        ASSERT_EQ(messages.records.size(), 1u);
        EXPECT_TRUE(messages.records[0].text.contains(QString::fromLatin1(c.keys))) << messages.records[0].text.toStdString();
    }
}

// A date pasted into a box (Ctrl+V, Shift+Insert) is taken as if typed, in every form people type it.
TEST(DateEntry, APastedDateIsTakenAsTyped)
{
    const test::ProgramLocale bulgarian;
    ui::RecordingSink messages;
    std::unique_ptr<QDateEdit> box(ui::datePicker(nullptr, "DateTimePicker1"));
    const QDate before(2026, 12, 16);
    struct Case {
        const char* pasted;
        int key;
        Qt::KeyboardModifiers modifiers;
        QDate date;  // invalid: refused, the date kept
    };
    const Case cases[] = {
        {"010326", Qt::Key_V, Qt::ControlModifier, {2026, 3, 1}},
        {"01032026", Qt::Key_V, Qt::ControlModifier, {2026, 3, 1}},
        {" 1.3.2026\n", Qt::Key_V, Qt::ControlModifier, {2026, 3, 1}},
        {"01/03/26", Qt::Key_Insert, Qt::ShiftModifier, {2026, 3, 1}},
        {"1-3-2026", Qt::Key_V, Qt::ControlModifier, {2026, 3, 1}},
        {"31.02.2026", Qt::Key_V, Qt::ControlModifier, {}},
        {"вчера", Qt::Key_V, Qt::ControlModifier, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pasted);
        box->setDate(before);
        messages.records.clear();
        QGuiApplication::clipboard()->setText(QString::fromUtf8(c.pasted));
        QKeyEvent e(QEvent::KeyPress, c.key, c.modifiers);
        ASSERT_TRUE(e.matches(QKeySequence::Paste));
        QApplication::sendEvent(box.get(), &e);
        EXPECT_EQ(box->date(), c.date.isValid() ? c.date : before);
        EXPECT_EQ(field(box.get()), (c.date.isValid() ? c.date : before).toString("dd.MM.yyyy"));
        EXPECT_EQ(messages.records.size(), c.date.isValid() ? 0u : 1u);
    }
}

// The box's context menu pastes the same way.
TEST(DateEntry, TheContextMenusPasteTakesTheDateAsTyped)
{
    const test::ProgramLocale bulgarian;
    ui::RecordingSink messages;
    std::unique_ptr<QDateEdit> box(ui::datePicker(nullptr, "DateTimePicker1"));
    box->setDate(QDate(2026, 12, 16));
    box->show();
    QGuiApplication::clipboard()->setText(QStringLiteral("010326"));
    bool pasted = false;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions())
            if (a->text().section('\t', 0, 0) == QCoreApplication::translate("QLineEdit", "&Paste")) {
                a->trigger();
                pasted = true;
            }
        menu->close();
    });
    QContextMenuEvent e(QContextMenuEvent::Keyboard, QPoint(4, 4), box->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(box.get(), &e);
    EXPECT_TRUE(pasted);
    EXPECT_EQ(box->date(), QDate(2026, 3, 1));
    EXPECT_EQ(field(box.get()).toStdString(), "01.03.2026");
    EXPECT_TRUE(messages.records.empty());
}

// A date the box cannot take is named, with the reason, and the box keeps its date.
TEST(DateEntry, ADateTheBoxCannotTakeIsNamedWithTheReason)
{
    const test::ProgramLocale bulgarian;
    ui::RecordingSink messages;
    QDateEdit born;
    born.setMinimumDate(QDate(1850, 1, 1));
    ui::takePastDatesOnly(&born);
    EXPECT_EQ(ui::dateSpan(&born), ui::DateSpan::PastOnly);
    const QDate before(1980, 5, 6);
    struct Case {
        const char* keys;
        const char* said;
    };
    for (const Case& c : {Case{"01.03.2075", "Датата 01.03.2075 е след днешната"},
                          Case{"01.01.1800", "Датата 01.01.1800 е извън датите, които това поле приема (от 01.01.1850 до "
                                             "31.12.9999)"},
                          Case{"31.02.1975", "„31.02.1975“ не е дата."}}) {
        SCOPED_TRACE(c.keys);
        born.setDate(before);
        messages.records.clear();
        type(&born, QString::fromLatin1(c.keys));
        EXPECT_EQ(born.date(), before);
        ASSERT_EQ(messages.records.size(), 1u);
        EXPECT_TRUE(messages.records[0].text.startsWith(QString::fromUtf8(c.said))) << messages.records[0].text.toStdString();
    }
    born.setDate(before);
    type(&born, "01.03.75");
    press(&born, Qt::Key_Return);
    EXPECT_EQ(born.date(), QDate(1975, 3, 1));

    // A two-digit year that lies ahead stands, in a past-only box, for the one a hundred years earlier: when that
    // one is before the box's first date, the message names it and says why, not the year ahead.
    const int thisYear = QDate::currentDate().year();
    born.setMinimumDate(QDate(thisYear - 80, 1, 1));
    const QDate shown(thisYear - 1, 5, 6);
    born.setDate(shown);
    messages.records.clear();
    type(&born, QStringLiteral("01.03.%1").arg((thisYear + 10) % 100, 2, 10, QLatin1Char('0')));
    press(&born, Qt::Key_Return);
    EXPECT_EQ(born.date(), shown);
    ASSERT_EQ(messages.records.size(), 1u);
    const QString said = messages.records[0].text;
    EXPECT_TRUE(said.startsWith(QStringLiteral("Датата 01.03.%1 е извън датите, които това поле приема (от 01.01.%2 до")
                                    .arg(thisYear - 90)
                                    .arg(thisYear - 80)))
        << said.toStdString();
}
