// A field of digits takes the digits a key or a paste brings and nothing else, and never loses what it held to a key
// it does not take.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

#include "patients/FieldFilters.h"

using namespace quorvel;

namespace {

struct Edit {
    const char* name;
    const char* before;    // the text, with the part selected when the edit comes between [ and ]
    const char* typed;     // typed key by key, or pasted whole when paste is set
    bool paste;
    const char* after;     // the text it leaves, with the caret as |
};

// Puts "12[34]56" into the field: text 123456 with 34 selected.
void prepare(QLineEdit& field, const QString& marked)
{
    const qsizetype open = marked.indexOf(QLatin1Char('['));
    const qsizetype close = marked.indexOf(QLatin1Char(']'));
    QString text = marked;
    text.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    field.setText(text);
    if (open < 0) field.setCursorPosition(int(text.size()));
    else field.setSelection(int(open), int(close - open - 1));
}

QString withCaret(const QLineEdit& field)
{
    return field.text().insert(field.cursorPosition(), QLatin1Char('|'));
}

}  // namespace

TEST(FieldFilters, AFieldOfDigitsTakesTheDigitsAnEditBringsAndLosesNothingToAKeyItRefuses)
{
    const Edit cases[] = {
        {"a digit after the number", "750101001", "0", false, "7501010010|"},
        {"a letter after the number", "7501010010", "И", false, "7501010010|"},
        {"a letter over the whole number selected (Tab into the field)", "[7501010010]", "И", false, "7501010010"},
        {"a letter over a part selected", "75[0101]0010", "x", false, "7501010010"},
        {"a digit over a part selected", "75[0101]0010", "9", false, "759|0010"},
        {"a paste with separators in the middle", "75|", "01-01 00", true, "75010100|"},
        {"a paste of letters only over the number", "[7501010010]", "ЕГН", true, "7501010010"},
        {"a paste with separators over the number", "[1111111111]", "750101-0010", true, "7501010010|"},
    };
    for (const Edit& c : cases) {
        QLineEdit field;
        keepOnly(&field, isPlainDigit);
        field.show();
        field.setFocus();
        QString before = QString::fromUtf8(c.before);
        const qsizetype bar = before.indexOf(QLatin1Char('|'));
        if (bar >= 0) before.remove(bar, 1);
        prepare(field, before);
        if (bar >= 0) field.setCursorPosition(int(bar));
        if (c.paste) {
            QApplication::clipboard()->setText(QString::fromUtf8(c.typed));
            field.paste();
        } else {
            for (QChar key : QString::fromUtf8(c.typed))  // as the keyboard sends them, Cyrillic letters too
                QTest::sendKeyEvent(QTest::Click, &field, Qt::Key(key.toUpper().unicode()), QString(key), Qt::NoModifier);
        }
        QString expected = QString::fromUtf8(c.after);
        if (!expected.contains(QLatin1Char('|'))) {
            // The caret is not the point: only the text.
            EXPECT_EQ(field.text(), expected) << c.name;
        } else {
            EXPECT_EQ(withCaret(field), expected) << c.name;
        }
    }
}
