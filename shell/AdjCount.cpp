/*
 * Lets the user correct the numbers of the last issued documents without overwriting a change made
 * on another workstation. Showing the window makes CountersEdit read the counters and keep them as
 * the base for comparison; the fields are filled from that copy. "Запис" parses the fields into
 * wanted values, and save() writes those that differ from the copy in one transaction, then reads
 * again. So read() has to come before save(), and a conflict leaves the window open with the
 * current numbers. Closing the window by any way runs the step that leads the first set-up on to
 * the printers.
 */
#include "shell/AdjCount.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "platform/core/Settings.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/LengthLimit.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Windows.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"
#include "shell/MainMenu.h"

namespace quorvel {

// One table drives the reading, the grid, the tab order and the check on saving, so a row added
// here takes part in all four. ReceptBlock has no field and so no row; it is handled by name where
// it is needed.
const std::vector<CounterField> kCounterFields = {
    {CounterKind::AmbListNum, "Амбулаторни листи", "DBEdit1"},
    {CounterKind::MedNap1Num, "Направления към СИМП", "DBEdit2"},
    {CounterKind::HighSpecNum, "Направления за ВСД", "DBEdit8"},
    {CounterKind::NapForDiag1Num, "Направления за изследване", "DBEdit3"},
    {CounterKind::LkkTalNum, "Талон за ЛКК", "DBEdit4"},
    {CounterKind::MedProtCounter, "Лекарствен протокол", "DBEdit7"},
    {CounterKind::BolnichNum, "Болничен лист - сер.номер", "DBEdit9"},
    {CounterKind::BolnichAlJurnal, "Болничен лист - амб. ж.N:", "DBEdit11"},
    {CounterKind::ReceptCount, "Рецепти", "DBEdit5"},
    {CounterKind::ReceptSer, "Рецепти - серия ", "DBEdit6"},
    {CounterKind::TelkNum, "Формуляр за ТЕЛК", "DBEdit10"},
};

namespace {

const QString kWarn = QStringLiteral("Внимание!");


}  // namespace

// --- CountersEdit ---

CountersEdit::CountersEdit(db::Database& db, int lockTimeoutSeconds) : db_(db), lockTimeoutSeconds_(lockTimeoutSeconds) {}

void CountersEdit::read()
{
    db::Transaction tra(db_, db::TransactionParams::report());
    Values values;
    for (const CounterField& f : kCounterFields) values[f.kind] = DocumentCounters::current(tra, f.kind);
    // Read although no field shows it, because save() needs its old value to compare with.
    values[CounterKind::ReceptBlock] = DocumentCounters::current(tra, CounterKind::ReceptBlock);
    tra.commit();
    // Replaced only after everything was read: if a read throws, the earlier copy stays whole.
    shown_ = std::move(values);
}

QString CountersEdit::text(CounterKind kind) const
{
    const auto it = shown_.find(kind);
    return it != shown_.end() && it->second ? QString::number(*it->second) : QString();
}

// Changes value only when it returns true. " 007 " gives 7 and blank text gives no number; "-1",
// "+5" and "1.5" are refused by the pattern, which is needed because toInt() would take a sign.
// "2147483648" passes the pattern but overflows int and is refused as well.
bool CountersEdit::parse(const QString& text, std::optional<int>& value)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        value.reset();
        return true;
    }
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (!digits.match(t).hasMatch()) return false;
    bool ok = false;
    const int n = t.toInt(&ok);
    if (!ok) return false;  // beyond what the column holds
    value = n;
    return true;
}

// Works in three steps: collect the differences, write each one against its old value, read again.
// If 120 was read, 150 is wanted and another workstation has issued 121 meanwhile, compareAndSet()
// still expects 120 and fails, so the whole save is undone and 121 is shown.
CountersEdit::Outcome CountersEdit::save(const Values& wanted)
{
    Values changes;
    for (const auto& [kind, value] : wanted) {
        const auto it = shown_.find(kind);
        const std::optional<int> was = it != shown_.end() ? it->second : std::nullopt;
        // No number and 0 are different values here, so emptying a field that held 0 is a change.
        if (value != was) changes[kind] = value;
    }
    if (changes.empty()) return Outcome::NothingChanged;

    bool stored = false;
    try {
        db::Transaction tra(db_, db::TransactionParams::writer(lockTimeoutSeconds_));
        db::TransactionGuard guard(tra);
        stored = true;
        for (const auto& [kind, value] : changes) {
            const auto it = shown_.find(kind);
            const std::optional<int> was = it != shown_.end() ? it->second : std::nullopt;
            if (!DocumentCounters::compareAndSet(tra, kind, was, value)) {
                stored = false;  // the guard rolls back what this save changed so far
                break;
            }
        }
        // The commit is inside the try block, so a lock conflict raised by it also ends as
        // Conflict.
        if (stored) guard.commit();
    } catch (const db::DbError& e) {
        // Other database errors go on to the caller; read() is then skipped and the copy keeps the
        // old numbers.
        if (!e.isLockConflict()) throw;
        // Needed because stored was already true when the exception left the loop.
        stored = false;
    }
    // Runs after the guard's scope has ended, so it sees the finished state. After a conflict the
    // next save compares with these newer numbers.
    read();
    return stored ? Outcome::Saved : Outcome::Conflict;
}

// --- TAdjCount ---

TAdjCount::TAdjCount(TDataModule1& dm, QWidget* parent, int lockTimeoutSeconds)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint),
      edit_(dm.SanvoroDB,
            lockTimeoutSeconds >= 0 ? lockTimeoutSeconds : Settings::number(QString::fromLatin1(Settings::DbLockTimeout), 5))
{
    setObjectName(QStringLiteral("AdjCount"));
    setWindowTitle(QStringLiteral("Настройка на броячите"));
    // The object is deleted after closing, so a pointer returned by open() must not be used past
    // that point.
    setAttribute(Qt::WA_DeleteOnClose);

    Label1 = new QLabel(QStringLiteral("Номера на последните създадени документи"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont heading = Label1->font();
    heading.setBold(true);
    heading.setPointSizeF(heading.pointSizeF() * 1.2);
    Label1->setFont(heading);

    Label2 = new QLabel(QStringLiteral(
                            "Въведете номерата на последните издадени документи от всеки вид и натиснете "
                            "„Запис“. Програмата ще продължи номерацията от тях: следващият документ получава "
                            "следващия номер."),
                        this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setWordWrap(true);
    Label2->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    Label2->setFrameShape(QFrame::StyledPanel);
    Label2->setMargin(8);
    Label2->setMinimumWidth(220);

    BitBtn1 = new QPushButton(QStringLiteral("Запис"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("Изход"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn3 = new QPushButton(QStringLiteral("Брой"), this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    BitBtn3->setToolTip(QStringLiteral("Рецептите се броят на кочани (при следващия „Запис“)"));

    auto* grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    int row = 0;
    for (const CounterField& f : kCounterFields) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(f.edit));
        // The largest int, 2147483647, has ten digits. Ten digits can still be too large, which
        // parse() catches.
        ui::limitLength(edit, 10);
        edit->setAlignment(Qt::AlignRight);
        edit->setMinimumWidth(110);
        auto* label = new QLabel(QString::fromUtf8(f.label).trimmed(), this);
        label->setBuddy(edit);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        if (f.kind == CounterKind::ReceptCount) grid->addWidget(BitBtn3, row, 2);
        fields[f.kind] = edit;
        ++row;
    }
    // The keyboard starts in the first number and goes down the numbers to "Запис", which Return presses.
    std::vector<QWidget*> order;
    // Goes through the table and not the fields map, since the map is sorted by the enum's values
    // and not by the rows on screen.
    for (const CounterField& f : kCounterFields) {
        order.push_back(fields[f.kind]);
        if (f.kind == CounterKind::ReceptCount) order.push_back(BitBtn3);
    }
    order.push_back(BitBtn1);
    order.push_back(BitBtn2);
    ui::tabInOrder(order);
    BitBtn1->setDefault(true);

    auto* middle = new QHBoxLayout;
    middle->addLayout(grid, 3);
    middle->addSpacing(12);
    middle->addWidget(Label2, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* box = new QVBoxLayout(this);
    box->addWidget(Label1);
    box->addSpacing(4);
    box->addLayout(middle);
    box->addSpacing(8);
    box->addLayout(buttons);
    resize(sizeHint().expandedTo(QSize(600, 0)));

    connect(BitBtn1, &QPushButton::clicked, this, &TAdjCount::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TAdjCount::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TAdjCount::BitBtn3Click);
}

TAdjCount* TAdjCount::open(QWidget* mainWindow, TDataModule1& dm)
{
    ui::freeChildrenNamed(mainWindow, QStringLiteral("AdjCount"));
    auto* form = new TAdjCount(dm, mainWindow);
    form->show();
    ui::centreOver(form, mainWindow);
    return form;
}

void TAdjCount::showEvent(QShowEvent* e)
{
    FormShow();
    QWidget::showEvent(e);
}

void TAdjCount::FormShow()
{
    edit_.read();
    // A press of "Брой" left from an earlier showing does not carry over.
    receptBlock_ = false;
    fill();
}

void TAdjCount::fill()
{
    for (const auto& [kind, edit] : fields) edit->setText(edit_.text(kind));
}

// Checks every field before anything is saved. The first bad one, in table order, gets the focus
// and ends the attempt with the window open; a pending "Брой" then still waits for the next try.
void TAdjCount::BitBtn1Click()
{
    CountersEdit::Values wanted;
    for (const CounterField& f : kCounterFields) {
        QLineEdit* edit = fields.at(f.kind);
        std::optional<int> value;
        if (!CountersEdit::parse(edit->text(), value)) {
            ui::showMessage(kWarn, QStringLiteral("Невалиден номер в полето „%1“! Въведете цяло число, не по-малко "
                                                  "от 0, или оставете полето празно, ако още няма издаден документ. "
                                                  "Нищо не е записано.")
                                       .arg(QString::fromUtf8(f.label).trimmed()));
            edit->setFocus();
            edit->selectAll();
            return;
        }
        wanted[f.kind] = value;
    }
    // Without a press the kind is left out of wanted, and save() does not touch it. If the counter
    // is already 1, this adds no change.
    if (receptBlock_) wanted[CounterKind::ReceptBlock] = 1;

    const CountersEdit::Outcome outcome = edit_.save(wanted);
    // Cleared whatever the outcome, so after a conflict "Брой" has to be pressed again.
    receptBlock_ = false;
    switch (outcome) {
    case CountersEdit::Outcome::Conflict:
        // The window shows the row as it is now; the doctor types his change again.
        ui::showMessage(kWarn, QString::fromUtf8(kConflictText));
        fill();
        return;
    case CountersEdit::Outcome::Saved: ui::showMessage(kWarn, QString::fromUtf8(kSavedText)); break;
    case CountersEdit::Outcome::NothingChanged: ui::showMessage(kWarn, QString::fromUtf8(kNothingChangedText)); break;
    }
    // Done with the numbers: the window closes (in the first-run set-up the print settings come next).
    close();
}

void TAdjCount::BitBtn2Click() { close(); }

// Only raises a flag; leaving with "Изход" drops it and nothing is written.
void TAdjCount::BitBtn3Click() { receptBlock_ = true; }

// Both buttons and the window's own close box come through here, so the set-up step does not
// depend on how the window was closed.
void TAdjCount::closeEvent(QCloseEvent* e)
{
    FormClose();
    QWidget::closeEvent(e);
}

void TAdjCount::FormClose()
{
    // The first-run set-up goes on with the printers once the counters are set.
    if (CommonVar.FirstSetup) {
        ui::showMessage(kWarn, QString::fromUtf8(kPrintSetupText));
        mainmenu::run(QStringLiteral("N20"));
    }
}

}  // namespace quorvel
