// The length rule every box of the program keeps: a text longer than the box's width, typed or pasted, is refused
// whole with the box (its label's caption) and its width named, never cut; a text as wide is taken whole; a rule of
// the box's own (digits) holds beside it; a long text is kept the same way.
#include "platform/ui/LengthLimit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"

using namespace quorvel;

namespace {

QString refusal(const QString& named, int width, int length)
{
    return QStringLiteral("%1 побира най-много %2. Текст от %3 знака не е приет: проверете го (например за излишни "
                          "интервали) и го въведете отново.")
        .arg(named, width == 1 ? QStringLiteral("1 знак") : QStringLiteral("%1 знака").arg(width))
        .arg(length);
}

// Pastes as a user does: the clipboard, then Ctrl+V in the box.
void paste(QWidget* box, const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    QCoreApplication::processEvents();
}

}  // namespace

// Boxes as the windows lay them out: named by the caption the window passes, by the label whose buddy they are, by
// the label before them in a grid, a form, a row of widgets or a column (a label above a box with nothing to its
// left too), as an editable list; and one with no label at all.
TEST(LengthLimit, ALongerPasteIsRefusedWholeWithTheBoxAndItsWidthNamedAndAsWideATextIsTakenWhole)
{
    ui::RecordingSink messages;
    QWidget window;
    auto* grid = new QGridLayout(&window);
    QLineEdit* given = ui::lineEdit(nullptr, "Given", 60);
    ui::limitLength(given, 60, QStringLiteral("Име:"));
    grid->addWidget(new QLabel(QStringLiteral("надпис, който не е неговият")), 0, 0);
    grid->addWidget(given, 0, 1);
    QLineEdit* buddy = ui::lineEdit(nullptr, "Buddy", 20);
    auto* buddyLabel = new QLabel(QStringLiteral("&Телефон:"));
    buddyLabel->setBuddy(buddy);
    grid->addWidget(buddyLabel, 1, 2);
    grid->addWidget(buddy, 1, 1);
    QLineEdit* inGrid = ui::lineEdit(nullptr, "InGrid", 10);
    grid->addWidget(new QLabel(QStringLiteral("Пощ. код")), 2, 0);
    grid->addWidget(inGrid, 2, 1);
    auto* form = new QFormLayout;
    QLineEdit* inForm = ui::lineEdit(nullptr, "InForm", 30);
    form->addRow(QStringLiteral("Отношение"), inForm);
    grid->addLayout(form, 3, 0, 1, 3);
    auto* row = new QHBoxLayout;
    QLineEdit* firstInRow = ui::lineEdit(nullptr, "FirstInRow", 8);
    QLineEdit* inRow = ui::lineEdit(nullptr, "InRow", 10);
    row->addWidget(firstInRow);
    row->addSpacing(16);
    row->addWidget(new QLabel(QStringLiteral("ЕГН")));
    row->addStretch();
    row->addWidget(inRow);
    grid->addWidget(new QLabel(QStringLiteral("Номер")), 4, 0);
    grid->addLayout(row, 4, 1);
    auto* list = ui::comboBox(nullptr, "List", 20);
    list->setEditable(true);
    ui::limitLength(list->lineEdit(), 60);
    grid->addWidget(new QLabel(QStringLiteral("Причина")), 5, 0);
    grid->addWidget(list, 5, 1);
    auto* column = new QVBoxLayout;
    QLineEdit* below = ui::lineEdit(nullptr, "Below", 12);
    column->addWidget(new QLabel(QStringLiteral("Месторабота")));
    column->addWidget(below);
    grid->addLayout(column, 6, 1);
    QLineEdit* across = ui::lineEdit(nullptr, "Across", 15);
    grid->addWidget(new QLabel(QStringLiteral("Бележки:")), 7, 0, 1, 3);
    grid->addWidget(across, 8, 0, 1, 3);
    QLineEdit* alone = ui::lineEdit(nullptr, "Alone", 5);
    grid->addWidget(alone, 9, 1);
    QLineEdit* letter = ui::lineEdit(nullptr, "Letter", 1);
    grid->addWidget(new QLabel(QStringLiteral("Права")), 10, 0);
    grid->addWidget(letter, 10, 1);
    window.show();

    const struct {
        QLineEdit* box;
        QString named;  // as the message names it
        int width;
    } cases[] = {
        {given, QStringLiteral("Полето „Име“"), 60},        {buddy, QStringLiteral("Полето „Телефон“"), 20},
        {inGrid, QStringLiteral("Полето „Пощ. код“"), 10},  {inForm, QStringLiteral("Полето „Отношение“"), 30},
        {firstInRow, QStringLiteral("Полето „Номер“"), 8},  {inRow, QStringLiteral("Полето „ЕГН“"), 10},
        {list->lineEdit(), QStringLiteral("Полето „Причина“"), 60},
        {below, QStringLiteral("Полето „Месторабота“"), 12}, {across, QStringLiteral("Полето „Бележки“"), 15},
        {alone, QStringLiteral("Полето"), 5},               {letter, QStringLiteral("Полето „Права“"), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box->objectName().toStdString());
        c.box->setText(QStringLiteral("x"));
        messages.records.clear();
        const QString longer(c.width + 7, QChar(u'Я'));
        paste(c.box, longer);
        EXPECT_EQ(c.box->text(), QStringLiteral("x")) << "refused whole, the box as it was";
        EXPECT_EQ(messages.texts(), QStringList{refusal(c.named, c.width, c.width + 8)});

        // A key that would make a full box longer is refused the same way.
        c.box->setText(QString(c.width, QChar(u'Б')));
        c.box->end(false);
        messages.records.clear();
        QTest::keyClick(c.box, Qt::Key_A);
        QCoreApplication::processEvents();
        EXPECT_EQ(c.box->text(), QString(c.width, QChar(u'Б')));
        EXPECT_EQ(messages.texts(), QStringList{refusal(c.named, c.width, c.width + 1)});

        // As wide a text is taken whole, without a word.
        c.box->clear();
        messages.records.clear();
        const QString exact(c.width, QChar(u'Ж'));
        paste(c.box, exact);
        EXPECT_EQ(c.box->text(), exact);
        EXPECT_TRUE(messages.records.empty()) << messages.texts().join('|').toStdString();
    }

    // A text the program puts into the box (a value read back) is shown whole, never cut to the box: it answers
    // Return, it can be shortened, and a key that would make it longer still is refused.
    messages.records.clear();
    alone->setText(QStringLiteral("1234567"));
    EXPECT_EQ(alone->text(), QStringLiteral("1234567"));
    EXPECT_TRUE(alone->hasAcceptableInput());
    QTest::keyClick(alone, Qt::Key_8);
    QCoreApplication::processEvents();
    EXPECT_EQ(alone->text(), QStringLiteral("1234567"));
    EXPECT_EQ(messages.texts(), QStringList{refusal(QStringLiteral("Полето"), 5, 8)});
    QTest::keyClick(alone, Qt::Key_Backspace);
    EXPECT_EQ(alone->text(), QStringLiteral("123456"));
}

// A box of digits keeps both rules: a letter is refused without a word, as before, and a number longer than the box
// is refused whole with its message; the rule given after the limit and the limit given after the rule both hold.
TEST(LengthLimit, ABoxOfDigitsKeepsItsOwnRuleBesideItsWidth)
{
    ui::RecordingSink messages;
    QWidget window;
    auto* grid = new QGridLayout(&window);
    QLineEdit* ruleAfter = ui::lineEdit(nullptr, "RuleAfter", 4);
    ui::setValidator(ruleAfter, new QIntValidator(0, 9999));
    auto* ruleBefore = new QLineEdit;
    ruleBefore->setValidator(new QIntValidator(0, 99999999, ruleBefore));
    ui::limitLength(ruleBefore, 8);
    grid->addWidget(new QLabel(QStringLiteral("Протокол N:")), 0, 0);
    grid->addWidget(ruleAfter, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Болничен N:")), 1, 0);
    grid->addWidget(ruleBefore, 1, 1);
    window.show();

    for (auto [box, named, width] : {std::tuple{ruleAfter, "Протокол N", 4}, std::tuple{ruleBefore, "Болничен N", 8}}) {
        SCOPED_TRACE(named);
        box->clear();
        messages.records.clear();
        paste(box, QStringLiteral("12а"));
        QTest::keyClick(box, Qt::Key_B);
        QCoreApplication::processEvents();
        EXPECT_TRUE(box->text().isEmpty());
        EXPECT_TRUE(messages.records.empty()) << messages.texts().join('|').toStdString();

        paste(box, QString(width + 1, QLatin1Char('1')));
        EXPECT_TRUE(box->text().isEmpty());
        EXPECT_EQ(messages.texts(),
                  QStringList{refusal(QStringLiteral("Полето „%1“").arg(QString::fromUtf8(named)), width, width + 1)});
        messages.records.clear();
        paste(box, QString(width, QLatin1Char('7')));
        EXPECT_EQ(box->text(), QString(width, QLatin1Char('7')));
        EXPECT_TRUE(messages.records.empty());
    }
    EXPECT_EQ(ui::lengthLimit(ruleAfter), 4);
    ui::limitLength(ruleAfter, 6);  // a second call takes the new width and keeps the rule
    EXPECT_EQ(ui::lengthLimit(ruleAfter), 6);
    ruleAfter->clear();
    paste(ruleAfter, QStringLiteral("123456"));
    EXPECT_TRUE(ruleAfter->text().isEmpty()) << "the number rule of four digits still holds";
}

// A long text: a paste or a key that would make it longer than its width is taken back, the text and the caret
// as they were, with the same message; a listener reads the text as it stands after; as wide a text is taken.
TEST(LengthLimit, ALongTextTakesBackAChangeThatMakesItTooLong)
{
    ui::RecordingSink messages;
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* notes = new QPlainTextEdit;
    column->addWidget(new QLabel(QStringLiteral("Наимен. на стоките")));
    column->addWidget(notes);
    // Lines are stored with CR LF: each line break counts two.
    ui::limitLength(notes, 12, {}, [](const QString& t) { return t.size() + t.count(QLatin1Char('\n')); });
    QStringList seen;
    QObject::connect(notes, &QPlainTextEdit::textChanged, notes, [&] { seen << notes->toPlainText(); });
    window.show();

    notes->setFocus();
    QTest::keyClicks(notes, QStringLiteral("abc"));
    QTest::keyClick(notes, Qt::Key_Return);
    QTest::keyClicks(notes, QStringLiteral("def"));
    ASSERT_EQ(notes->toPlainText(), QStringLiteral("abc\ndef"));
    QTextCursor at = notes->textCursor();
    at.setPosition(3);
    notes->setTextCursor(at);
    paste(notes, QStringLiteral("123456"));
    EXPECT_EQ(notes->toPlainText(), QStringLiteral("abc\ndef"));
    EXPECT_EQ(notes->textCursor().position(), 3);
    EXPECT_EQ(seen.last(), QStringLiteral("abc\ndef"));
    EXPECT_EQ(messages.texts(), QStringList{refusal(QStringLiteral("Полето „Наимен. на стоките“"), 12, 14)});

    messages.records.clear();
    paste(notes, QStringLiteral("1234"));
    EXPECT_EQ(notes->toPlainText(), QStringLiteral("abc1234\ndef"));
    EXPECT_TRUE(messages.records.empty());
    QTest::keyClick(notes, Qt::Key_Return);
    EXPECT_EQ(notes->toPlainText(), QStringLiteral("abc1234\ndef"));
    QCoreApplication::processEvents();
    EXPECT_EQ(messages.texts(), QStringList{refusal(QStringLiteral("Полето „Наимен. на стоките“"), 12, 14)});
}
