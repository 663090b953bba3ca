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
#include <QKeyEvent>
#include <QTest>
#include <QTextCursor>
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

namespace {

// A key as the keyboard sends it, for any letter (QTest knows only the keys of a Latin keyboard).
void typeKey(QWidget* box, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(box, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(box, &release);
    QCoreApplication::processEvents();
}

QString plainTaken(const QString& named, const QString& characters, const QString& forms, bool more = false)
{
    return QStringLiteral("%1 не може да съхрани %2 %3 (базата данни пази текста в кодиране Windows-1251): %4 като %5.")
        .arg(named, more ? QStringLiteral("знаците") : QStringLiteral("знака"), characters,
             more ? QStringLiteral("въведени са") : QStringLiteral("въведен е"), forms);
}

QString charactersRefused(const QString& named, const QString& characters, bool more = false)
{
    return QStringLiteral("%1 не може да съхрани %2 %3 (базата данни пази текста в кодиране Windows-1251). Текстът не "
                          "е приет: въведете го без %4.")
        .arg(named, more ? QStringLiteral("знаците") : QStringLiteral("знака"), characters,
             more ? QStringLiteral("тях") : QStringLiteral("него"));
}

}  // namespace

// A character the database's code page lacks never reaches a box unseen: a key or a paste takes the plain form of every
// such letter and says so (the box's listeners hear the text as taken), or, when one of them has none, is refused whole
// with the characters named; the plain form still keeps to the box's width; the Cyrillic and the code page's own signs
// go in untouched; a password box that is stored sealed takes anything.
TEST(LengthLimit, ACharacterTheDatabaseCannotHoldIsTakenInItsPlainFormOrRefusedWithAWord)
{
    ui::RecordingSink messages;
    QWidget window;
    auto* form = new QFormLayout(&window);
    QLineEdit* family = ui::lineEdit(nullptr, "Family", 12);
    form->addRow(QStringLiteral("Фамилия"), family);
    QLineEdit* password = ui::lineEdit(nullptr, "Password", 20);
    ui::allowAnyCharacter(password);
    form->addRow(QStringLiteral("Парола"), password);
    QStringList edited;
    QObject::connect(family, &QLineEdit::textEdited, family, [&](const QString& t) { edited << t; });
    window.show();
    const QString named = QStringLiteral("Полето „Фамилия“");

    const struct {
        const char* what;
        QString before, pasted, after;
        QStringList messages;
    } cases[] = {
        {"letters with marks", {}, QStringLiteral("Müller Dağ"), QStringLiteral("Muller Dag"),
         {plainTaken(named, QStringLiteral("„ü“, „ğ“"), QStringLiteral("„u“, „g“"), true)}},
        {"letters written without a mark", QStringLiteral("Я"), QStringLiteral("łøđ"), QStringLiteral("Яlod"),
         {plainTaken(named, QStringLiteral("„ł“, „ø“, „đ“"), QStringLiteral("„l“, „o“, „d“"), true)}},
        {"a mark typed apart from its letter", {}, QStringLiteral("Jo\u0301n"), QStringLiteral("Jon"),
         {plainTaken(named, QStringLiteral("„ó“"), QStringLiteral("„o“"))}},
        {"a character without a plain form", QStringLiteral("Иван"), QStringLiteral("é漢"), QStringLiteral("Иван"),
         {charactersRefused(named, QStringLiteral("„漢“"))}},
        {"an emoji and a space that shows nothing", {}, QStringLiteral("a😀\u200Bb"), {},
         {charactersRefused(named, QStringLiteral("„😀“, „U+200B“"), true)}},
        {"a plain form longer than the box", QStringLiteral("Щраусо"), QStringLiteral("Straße"), QStringLiteral("Щраусо"),
         {ui::tooLongMessage(QStringLiteral("Фамилия"), 12, 13)}},
        {"the code page's own letters and signs", {}, QStringLiteral("Ёж №5 «§»"), QStringLiteral("Ёж №5 «§»"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        family->setText(c.before);
        family->end(false);
        messages.records.clear();
        edited.clear();
        paste(family, c.pasted);
        EXPECT_EQ(family->text(), c.after);
        EXPECT_EQ(messages.texts(), c.messages);
        if (c.after != c.before) EXPECT_EQ(edited, QStringList{c.after}) << "the listeners hear the text as taken";
        else EXPECT_TRUE(edited.isEmpty());
    }

    // A key alone, in the middle of the text: the caret stays after it.
    family->setText(QStringLiteral("Mler"));
    family->setCursorPosition(1);
    messages.records.clear();
    typeKey(family, QStringLiteral("ü"));
    EXPECT_EQ(family->text(), QStringLiteral("Muler"));
    EXPECT_EQ(family->cursorPosition(), 2);
    EXPECT_EQ(messages.texts(), QStringList{plainTaken(named, QStringLiteral("„ü“"), QStringLiteral("„u“"))});

    messages.records.clear();
    paste(password, QStringLiteral("Grüße😀"));
    EXPECT_EQ(password->text(), QStringLiteral("Grüße😀"));
    EXPECT_TRUE(messages.records.empty());
}

// A long text keeps the same rule: the plain forms go in where the letters were, the caret after them and the text's
// listener reading the text as taken; a character without one takes the change back whole; a long text without a
// width of its own (a text blob) keeps the characters rule alone.
TEST(LengthLimit, ALongTextKeepsToTheCharactersTheDatabaseHolds)
{
    ui::RecordingSink messages;
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* notes = new QPlainTextEdit;
    column->addWidget(new QLabel(QStringLiteral("Анамнеза")));
    column->addWidget(notes);
    ui::limitLength(notes, 20);
    auto* blob = new QPlainTextEdit;
    column->addWidget(new QLabel(QStringLiteral("Изпраща се за:")));
    column->addWidget(blob);
    ui::keepStorableCharacters(blob);
    QStringList seen;
    QObject::connect(notes, &QPlainTextEdit::textChanged, notes, [&] { seen << notes->toPlainText(); });
    window.show();

    notes->setFocus();
    QTest::keyClicks(notes, QStringLiteral("abc"));
    QTextCursor at = notes->textCursor();
    at.setPosition(1);
    notes->setTextCursor(at);
    paste(notes, QStringLiteral("é\nñ"));
    EXPECT_EQ(notes->toPlainText(), QStringLiteral("ae\nnbc"));
    EXPECT_EQ(notes->textCursor().position(), 4);
    EXPECT_EQ(seen.last(), QStringLiteral("ae\nnbc"));
    EXPECT_EQ(messages.texts(), QStringList{plainTaken(QStringLiteral("Полето „Анамнеза“"), QStringLiteral("„é“, „ñ“"),
                                                       QStringLiteral("„e“, „n“"), true)});

    messages.records.clear();
    paste(notes, QStringLiteral("→"));
    EXPECT_EQ(notes->toPlainText(), QStringLiteral("ae\nnbc"));
    EXPECT_EQ(notes->textCursor().position(), 4);
    EXPECT_EQ(seen.last(), QStringLiteral("ae\nnbc"));
    EXPECT_EQ(messages.texts(), QStringList{charactersRefused(QStringLiteral("Полето „Анамнеза“"), QStringLiteral("„→“"))});

    messages.records.clear();
    const QString longer = QString(500, QChar(u'д')) + QStringLiteral(" Şişli");
    paste(blob, longer);
    EXPECT_EQ(blob->toPlainText(), QString(500, QChar(u'д')) + QStringLiteral(" Sisli"));
    EXPECT_EQ(messages.texts(), QStringList{plainTaken(QStringLiteral("Полето „Изпраща се за“"), QStringLiteral("„Ş“, „ş“"),
                                                       QStringLiteral("„S“, „s“"), true)});
}
