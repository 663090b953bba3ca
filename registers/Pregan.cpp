/*
 * Shows one pregnancy in a tool window and writes it back when the save button is pressed. open()
 * gets the record, new or loaded, and the constructor builds the widgets and fills them. Ticks
 * then go straight into row_, while dates and texts stay in the widgets until current() gathers
 * them. BitBtn1Click() checks the texts, asks about the date order and calls pregnancies::save
 * with read_, the state the window started from.
 */
#include "registers/Pregan.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QEvent>
#include <QFont>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/db/Database.h"
#include "platform/text/Formats.h"
#include "platform/ui/Messages.h"
#include "platform/ui/DateEntry.h"
#include "platform/ui/NamedWidgets.h"
#include "platform/ui/Windows.h"

namespace quorvel {

namespace {
const QString kAttention = QStringLiteral("Внимание");
}

TPregan::TPregan(QWidget* owner, db::Database& db, const Pregnancy& p, const QString& names,
                 std::function<void()> saved)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint), db_(db), read_(p), row_(p), saved_(std::move(saved))
{
    setAttribute(Qt::WA_DeleteOnClose);
    auto* lay = new QVBoxLayout(this);
    Label1 = new QLabel(names, this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont f = Label1->font();
    f.setPointSizeF(f.pointSizeF() * 1.6);
    f.setItalic(true);
    f.setBold(true);
    Label1->setFont(f);
    lay->addWidget(Label1);

    auto* form = new QFormLayout;
    DateTimePicker1 = ui::datePicker(nullptr, "DateTimePicker1");
    DateTimePicker2 = ui::datePicker(nullptr, "DateTimePicker2");
    ui::takePastDatesOnly(DateTimePicker1);  // the registration; the term lies ahead
    form->addRow(QStringLiteral("Дата на рег. на бременността"), DateTimePicker1);
    form->addRow(QStringLiteral("Предполагаем термин на раждане"), DateTimePicker2);
    lay->addLayout(form);

    auto* boxes = new QGridLayout;
    // Both arrays run in the order of Pregnancy::Flag, so i is the flag as well as its box; a
    // change of order in one place alone would tie a box to the wrong column.
    const char* names5[] = {"DBCheckBox1", "DBCheckBox2", "DBCheckBox3", "DBCheckBox4", "DBCheckBox5"};
    const QString captions[] = {QStringLiteral("УЗД"), QStringLiteral("МГК"), QStringLiteral("раждане"),
                                QStringLiteral("преждевременно ражд."), QStringLiteral("аборт")};
    for (int i = 0; i < Pregnancy::FlagCount; ++i) {
        DBCheckBox[i] = ui::checkBox(nullptr, names5[i], captions[i]);
        // The first two flags fill row 0 and the three outcomes row 1: i = 1 lands at (0, 1), i =
        // 4 at (1, 2).
        boxes->addWidget(DBCheckBox[i], i < 2 ? 0 : 1, i < 2 ? i : i - 2);
    }
    lay->addLayout(boxes);

    auto* reg = new QFormLayout;
    Edit1 = ui::lineEdit(nullptr, "Edit1", 10);
    Edit2 = ui::lineEdit(nullptr, "Edit2", 10);
    Edit1->setPlaceholderText(QStringLiteral("дд.мм.гггг"));
    Edit2->setPlaceholderText(QStringLiteral("дд.мм.гггг"));
    DBEdit1 = ui::lineEdit(nullptr, "DBEdit1", 100);
    DBEdit1->setMinimumWidth(240);
    reg->addRow(QStringLiteral("Дата на вкл. в рег. Майчино"), Edit1);
    reg->addRow(QStringLiteral("Дата на отписване"), Edit2);
    reg->addRow(QStringLiteral("Причина за отписване от рег. Майчино здравеоп."), DBEdit1);
    lay->addLayout(reg);

    BitBtn1 = ui::button(nullptr, "BitBtn1", QStringLiteral("Запис"));
    lay->addWidget(BitBtn1, 0, Qt::AlignRight);

    fill();

    for (QDateEdit* picker : {DateTimePicker1, DateTimePicker2}) {
        picker->installEventFilter(this);
        // A click on the date text goes to the picker's inner line edit, not to the picker itself,
        // so its child widgets are watched too.
        for (QObject* c : picker->children())
            if (c->isWidgetType()) c->installEventFilter(this);
        // A date typed or chosen is a date the user means, as much as a click on the picker.
        connect(picker, &QDateEdit::dateChanged, this, [this, picker] { setGrey(picker, false); });
    }
    for (int i = 0; i < Pregnancy::FlagCount; ++i)
        connect(DBCheckBox[i], &QCheckBox::clicked, this, [this, i](bool on) {
            // setFlag may clear other outcomes, so every box is set again from row_: with birth
            // ticked, a click on abortion gives flags[2] = 0 and flags[4] = 1, and the birth box
            // loses its tick. setChecked does not emit clicked, so the loop cannot call this
            // handler again.
            row_.setFlag(Pregnancy::Flag(i), on);
            for (int j = 0; j < Pregnancy::FlagCount; ++j) DBCheckBox[j]->setChecked(row_.flags[j] == 1);
        });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    adjustSize();
    ui::centreOver(this, nullptr);
}

TPregan* TPregan::open(QWidget* owner, db::Database& db, int patientId, const QVariant& pregId,
                       const QString& names, std::function<void()> saved)
{
    // A new record has both dates set to today, so neither picker starts grey. Saved untouched, it
    // brings up deliveryQuestion, as the delivery is then not after the registration.
    Pregnancy p = pregnancies::fresh(patientId, QDate::currentDate());
    if (!pregId.isNull()) {
        try {
            const auto stored = pregnancies::load(db, pregId.toInt());
            if (!stored) {
                ui::showMessage(kAttention, QStringLiteral("Бременността вече не съществува."));
                return nullptr;
            }
            p = *stored;
        } catch (const db::DbError& e) {
            ui::showMessage(kAttention, e.message());
            return nullptr;
        }
    }
    // The constructor copies p into read_ and row_, but only row_ is given the patient below;
    // read_ must stay equal to the stored row, or save would report Changed.
    auto* w = new TPregan(owner, db, p, names, std::move(saved));
    // The examination's patient owns the pregnancy it saves, as the window was opened from her sheet.
    w->row_.patientId = patientId;
    return w;
}

void TPregan::fill()
{
    const QDateEdit* pickers[] = {DateTimePicker1, DateTimePicker2};
    const QDate dates[] = {row_.registered, row_.delivery};
    for (int i = 0; i < 2; ++i) {
        auto* picker = const_cast<QDateEdit*>(pickers[i]);
        if (dates[i].isValid()) picker->setDate(dates[i]);
        else picker->setDate(QDate::currentDate());
        // A picker cannot show an empty date, so a null one appears as today in grey. This comes
        // after setDate, and the grey mark makes current() return a null date for it.
        setGrey(picker, !dates[i].isValid());
    }
    for (int i = 0; i < Pregnancy::FlagCount; ++i) DBCheckBox[i]->setChecked(row_.flags[i] == 1);
    Edit1->setText(row_.included.isValid() ? text::shortDate(row_.included) : QString());
    Edit2->setText(row_.left.isValid() ? text::shortDate(row_.left) : QString());
    DBEdit1->setText(row_.reason);
}

bool TPregan::isGrey(const QDateEdit* picker) const
{
    return grey_[picker == DateTimePicker1 ? 0 : 1];
}

void TPregan::setGrey(QDateEdit* picker, bool grey)
{
    // grey_ is what current() goes by; the colour only shows it. The palette starts from the
    // window's own, so lifting the grey brings the normal background back.
    grey_[picker == DateTimePicker1 ? 0 : 1] = grey;
    QPalette pal = palette();
    if (grey) pal.setColor(QPalette::Base, Qt::lightGray);
    picker->setPalette(pal);
}

bool TPregan::eventFilter(QObject* watched, QEvent* event)
{
    // Accepting the date already shown changes nothing and so emits no dateChanged; the click is
    // what lifts the grey then. The event is passed on, so the picker still reacts to it.
    if (event->type() == QEvent::MouseButtonPress) {
        for (QDateEdit* picker : {DateTimePicker1, DateTimePicker2})
            if (watched == picker || watched->parent() == picker) setGrey(picker, false);
    }
    return QWidget::eventFilter(watched, event);
}

Pregnancy TPregan::current() const
{
    // The id, the patient and the flags come from row_; all the rest is read from the widgets.
    Pregnancy p = row_;
    p.registered = isGrey(DateTimePicker1) ? QDate() : DateTimePicker1->date();
    p.delivery = isGrey(DateTimePicker2) ? QDate() : DateTimePicker2->date();
    p.included = pregnancies::readDateText(Edit1->text());
    p.left = pregnancies::readDateText(Edit2->text());
    p.reason = DBEdit1->text().trimmed();
    return p;
}

void TPregan::BitBtn1Click()
{
    const std::pair<QLineEdit*, QString> typed[] = {
        {Edit1, QStringLiteral("дата на включване в регистър Майчино здравеопазване")},
        {Edit2, QStringLiteral("дата на отписване")}};
    // This must precede current(), which turns an unreadable date into a null one; the save would
    // then empty the column without a word.
    for (const auto& [edit, what] : typed) {
        if (const auto problem = pregnancies::dateTextProblem(edit->text(), what)) {
            ui::showMessage(kAttention, *problem);
            edit->setFocus();
            return;
        }
    }
    Pregnancy p = current();
    if (const auto question = pregnancies::deliveryQuestion(p); question && !ui::ask(kAttention, *question)) return;
    try {
        switch (pregnancies::save(db_, p, read_)) {
        case pregnancies::SaveResult::Saved:
            break;
        case pregnancies::SaveResult::Changed:
            // read_ is left as it was, so pressing the button again compares with the same old
            // state; reopening the window reads the row afresh.
            ui::showMessage(kAttention, QStringLiteral("Бременността е променена от друго работно място след "
                                                       "отварянето на прозореца. Затворете го и я отворете отново."));
            return;
        case pregnancies::SaveResult::Gone:
            ui::showMessage(kAttention, QStringLiteral("Бременността вече не съществува."));
            return;
        }
    } catch (const db::DbError& e) {
        ui::showMessage(kAttention, e.message());
        return;
    }
    // For a new pregnancy p now carries the key that save put into it.
    row_ = p;
    read_ = p;
    if (saved_) saved_();
    close();
}

}  // namespace quorvel
