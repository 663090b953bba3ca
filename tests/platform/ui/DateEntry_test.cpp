// The date boxes under the program's Bulgarian locale: the full year shown, and a date typed the ways people type
// it (its digits, dots, slashes, a two-digit year) taken whole; a text that is no date named, the date kept.
#include "platform/ui/DateEntry.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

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
        {"01.03.75", anyFirst, kToday, {1975, 3, 1}},  // a birth date: only the past is in range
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
