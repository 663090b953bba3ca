#include "platform/ui/DateEntry.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>

#include "platform/ui/Messages.h"

namespace quorvel::ui {

namespace {

const char* const kTakesTypedDates = "quorvelTakesTypedDates";

bool allDigits(const QString& s)
{
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

const QRegularExpression& separators()
{
    static const QRegularExpression re(QStringLiteral("[./,\\- ]+"));
    return re;
}

// The day, month and year parts of a typed text; empty when its digits cannot be parts of a date.
QStringList dateParts(const QString& t)
{
    if (t.contains(separators())) {
        const QStringList parts = t.split(separators(), Qt::SkipEmptyParts);
        if (parts.isEmpty() || parts.size() > 3) return {};
        for (int i = 0; i < parts.size(); ++i) {
            const int n = int(parts[i].size());
            if (!allDigits(parts[i]) || (i < 2 && n > 2) || (i == 2 && n != 2 && n != 4)) return {};
        }
        return parts;
    }
    if (!allDigits(t)) return {};
    switch (t.size()) {
    case 1:
    case 2:
        return {t};
    case 4:
        return {t.left(2), t.mid(2)};
    case 6:
    case 8:
        return {t.left(2), t.mid(2, 2), t.mid(4)};
    default:
        return {};
    }
}

bool within(const QDate& d, const QDate& first, const QDate& last)
{
    return d.isValid() && (!first.isValid() || d >= first) && (!last.isValid() || d <= last);
}

// A whole date with its four-digit year: nothing more can be typed to it.
bool wholeDate(const QString& typed)
{
    const QStringList parts = dateParts(typed);
    return parts.size() == 3 && parts[2].size() == 4;
}

// Takes what is typed into one date box (see the header).
class DateTyping : public QObject {
public:
    explicit DateTyping(QDateTimeEdit* box)
        : QObject(box), box_(box), field_(box->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly))
    {
        box->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress) return key(static_cast<QKeyEvent*>(e));
        // Leaving the box (or a box hidden while typed into) takes the date as typed.
        if ((e->type() == QEvent::FocusOut || e->type() == QEvent::Hide) && typing_) finish();
        return false;
    }

private:
    bool key(QKeyEvent* k)
    {
        if (!field_) return false;
        const QString text = k->text();
        const bool plain = !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        const bool digit = plain && text.size() == 1 && allDigits(text);
        const bool separator = plain && text.size() == 1 && text.contains(separators());
        if (digit || (separator && typing_)) {
            if (!typing_) {
                typing_ = true;
                typed_.clear();
            }
            typed_ += text;
            showTyped();
            if (wholeDate(typed_)) finish();
            return true;
        }
        if (!typing_) return false;
        switch (k->key()) {
        case Qt::Key_Backspace:
            typed_.chop(1);
            if (typed_.isEmpty()) giveUp();
            else showTyped();
            return true;
        case Qt::Key_Escape:
            giveUp();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // A date taken lets Enter go on (to a window's default button); a text that is no date keeps it.
            return !finish();
        default:
            // Any other key (the arrows, Tab) works on the date as typed.
            finish();
            return false;
        }
    }

    void showTyped()
    {
        field_->setText(typed_);
        field_->setCursorPosition(int(typed_.size()));
    }

    // The box's own text for its date again.
    void showDate()
    {
        if (field_) field_->setText(box_->dateTime().toString(box_->displayFormat()));
    }

    void giveUp()
    {
        typing_ = false;
        typed_.clear();
        showDate();
    }

    bool finish()
    {
        const QString typed = typed_;
        typing_ = false;
        typed_.clear();
        const QDate date =
            typedDate(typed, box_->date(), box_->minimumDate(), box_->maximumDate(), QDate::currentDate());
        if (date.isValid()) box_->setDate(date);
        showDate();
        if (date.isValid()) return true;
        showMessage(QStringLiteral("Внимание!"),
                    QStringLiteral("\"%1\" не е дата. Въведете датата като ден, месец и година, например 01.03.2026, "
                                   "1.3.2026 или 010326.")
                        .arg(typed));
        return false;
    }

    QPointer<QDateTimeEdit> box_;
    QPointer<QLineEdit> field_;
    bool typing_ = false;
    QString typed_;
};

class TypedDatesEverywhere : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Show)
            if (auto* box = qobject_cast<QDateTimeEdit*>(o)) takeTypedDates(box);
        return false;
    }
};

}  // namespace

QDate typedDate(const QString& typed, const QDate& shown, const QDate& first, const QDate& last, const QDate& today)
{
    const QStringList parts = dateParts(typed.trimmed());
    if (parts.isEmpty()) return {};
    const QDate base = shown.isValid() ? shown : today;
    const int day = parts[0].toInt();
    const int month = parts.size() > 1 ? parts[1].toInt() : base.month();
    if (parts.size() < 3 || parts[2].size() == 4) {
        const QDate d(parts.size() < 3 ? base.year() : parts[2].toInt(), month, day);
        return within(d, first, last) ? d : QDate();
    }
    // Two digits: the year within 50 years of today, else the other century when only that one is in range.
    const int windowStart = today.year() - 50;
    int year = windowStart / 100 * 100 + parts[2].toInt();
    if (year < windowStart) year += 100;
    const QDate d(year, month, day);
    if (within(d, first, last)) return d;
    for (int other : {year - 100, year + 100})
        if (const QDate o(other, month, day); within(o, first, last)) return o;
    return {};
}

void takeTypedDates(QDateTimeEdit* box)
{
    if (!box || !(box->displayedSections() & QDateTimeEdit::DateSections_Mask)) return;
    if (!box->displayFormat().contains(QStringLiteral("yyyy")))
        box->setDisplayFormat(box->displayedSections() & QDateTimeEdit::TimeSections_Mask
                                  ? QStringLiteral("dd.MM.yyyy HH:mm")
                                  : QStringLiteral("dd.MM.yyyy"));
    // A box with a time as well keeps Qt's own typing: a typed date stands for the date alone.
    if (box->property(kTakesTypedDates).toBool() || (box->displayedSections() & QDateTimeEdit::TimeSections_Mask))
        return;
    box->setProperty(kTakesTypedDates, true);
    new DateTyping(box);
}

void takeTypedDatesEverywhere(QApplication& app)
{
    static QPointer<TypedDatesEverywhere> filter;
    if (filter) return;
    filter = new TypedDatesEverywhere(&app);
    app.installEventFilter(filter);
}

}  // namespace quorvel::ui
