#include "platform/ui/DateEntry.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QValidator>

#include "platform/ui/Messages.h"

namespace quorvel::ui {

namespace {

const char* const kTakesTypedDates = "quorvelTakesTypedDates";
const char* const kPastDatesOnly = "quorvelPastDatesOnly";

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

// What a typed text gives in a box: the date it takes, or why it takes none (with the date meant, when there is
// one, so that the message can name it).
struct Reading {
    enum class Refusal { None, NoDate, AfterToday, OutOfRange };
    QDate date;
    Refusal refusal = Refusal::NoDate;
    QDate meant;
};

Reading readTyped(const QString& typed, const QDate& shown, const QDate& first, const QDate& last, const QDate& today,
                  DateSpan span)
{
    const QStringList parts = dateParts(typed.trimmed());
    if (parts.isEmpty()) return {};
    const QDate base = shown.isValid() ? shown : today;
    const int day = parts[0].toInt();
    const int month = parts.size() > 1 ? parts[1].toInt() : base.month();
    const bool pastOnly = span == DateSpan::PastOnly;
    QList<int> years;
    if (parts.size() < 3 || parts[2].size() == 4) {
        years = {parts.size() < 3 ? base.year() : parts[2].toInt()};
    } else {
        // Two digits: the year within 50 years of today, else the other century when only that one is in range; in a
        // past-only box the year of the last hundred years.
        const int windowStart = today.year() - 50;
        int year = windowStart / 100 * 100 + parts[2].toInt();
        if (year < windowStart) year += 100;
        if (pastOnly) {
            if (const QDate near(year, month, day); near.isValid() && near > today) year -= 100;
            years = {year, year - 100};
        } else {
            years = {year, year - 100, year + 100};
        }
    }
    Reading r;
    for (int y : years) {
        const QDate d(y, month, day);
        if (!d.isValid()) continue;
        if (!r.meant.isValid()) r.meant = d;
        if (within(d, first, last) && !(pastOnly && d > today)) return {d, Reading::Refusal::None, d};
    }
    if (!r.meant.isValid()) return {};
    r.refusal = pastOnly && r.meant > today ? Reading::Refusal::AfterToday : Reading::Refusal::OutOfRange;
    return r;
}

QString refusalText(const QString& typed, const Reading& r, const QDateTimeEdit* box)
{
    const auto shown = [](const QDate& d) { return d.toString(QStringLiteral("dd.MM.yyyy")); };
    switch (r.refusal) {
    case Reading::Refusal::AfterToday:
        return QStringLiteral("Датата %1 е след днешната, а в това поле се въвежда дата, която вече е минала. Полето "
                              "запазва датата си.")
            .arg(shown(r.meant));
    case Reading::Refusal::OutOfRange:
        return QStringLiteral("Датата %1 е извън датите, които това поле приема (от %2 до %3). Полето запазва датата си.")
            .arg(shown(r.meant), shown(box->minimumDate()), shown(box->maximumDate()));
    default:
        return QStringLiteral("„%1“ не е дата. Въведете датата като ден, месец и година, например 01.03.2026, "
                              "1.3.2026 или 010326.")
            .arg(typed);
    }
}

// Takes what is typed into one date box (see the header). While a text is typed the box's own field shows it as
// it stands: the box neither checks it against its format (which turns a part typed into the date shown) nor reads
// it as a date (which puts 31.02 on the 28th) until the typing is finished.
class DateTyping : public QObject {
public:
    explicit DateTyping(QDateTimeEdit* box)
        : QObject(box), boxObject_(box), box_(box),
          field_(box->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly))
    {
        box->installEventFilter(this);
        if (field_) field_->installEventFilter(this);
    }

    bool eventFilter(QObject* o, QEvent* e) override
    {
        // Compared as a plain object: the filter also sees the events of a box half destroyed (its field's, its
        // hiding), when it is no date box any more.
        if (o == boxObject_) {
            if (!qobject_cast<QDateTimeEdit*>(o)) return false;
            if (e->type() == QEvent::KeyPress) return key(static_cast<QKeyEvent*>(e));
            // Leaving the box (or a box hidden while typed into) takes the date as typed; so does the wheel or a
            // click on the arrows, which then step from it.
            if ((e->type() == QEvent::FocusOut || e->type() == QEvent::Hide || e->type() == QEvent::Wheel ||
                 e->type() == QEvent::MouseButtonPress) &&
                typing_)
                finish();
        } else if (e->type() == QEvent::ChildPolished) {
            // The field's context menu, made whole and about to show: its "Paste" takes the text as a typed date.
            if (auto* menu = qobject_cast<QMenu*>(static_cast<QChildEvent*>(e)->child())) takeMenuPaste(menu);
        }
        return false;
    }

private:
    bool key(QKeyEvent* k)
    {
        if (!field_) return false;
        if (k->matches(QKeySequence::Paste)) {
            paste();
            return true;
        }
        const QString text = k->text();
        const bool plain = !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        const bool digit = plain && text.size() == 1 && allDigits(text);
        const bool separator = plain && text.size() == 1 && text.contains(separators());
        if (digit || (separator && typing_)) {
            begin();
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

    // A pasted text is a whole: it is taken at once, in place of anything typed before it.
    void paste()
    {
        const QString text = QGuiApplication::clipboard()->text().simplified();
        if (text.isEmpty() || !field_) return;
        begin();
        typed_ = text;
        showTyped();
        finish();
    }

    void takeMenuPaste(QMenu* menu)
    {
        // The field's own "Paste", known by its text (the menu gives its actions no names).
        const QString pasteText = QCoreApplication::translate("QLineEdit", "&Paste");
        for (QAction* a : menu->actions()) {
            if (a->text().section(QLatin1Char('\t'), 0, 0) != pasteText) continue;
            disconnect(a, &QAction::triggered, field_, nullptr);
            a->setEnabled(!QGuiApplication::clipboard()->text().isEmpty());
            connect(a, &QAction::triggered, this, [this] { paste(); });
        }
    }

    void begin()
    {
        if (typing_) return;
        typing_ = true;
        typed_.clear();
        validator_ = field_->validator();
        field_->setValidator(nullptr);
    }

    void end()
    {
        typing_ = false;
        typed_.clear();
        if (field_) field_->setValidator(validator_);
    }

    void showTyped()
    {
        const QSignalBlocker quiet(field_);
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
        end();
        showDate();
    }

    bool finish()
    {
        const QString typed = typed_;
        end();
        const Reading r = readTyped(typed, box_->date(), box_->minimumDate(), box_->maximumDate(),
                                    QDate::currentDate(), dateSpan(box_));
        if (r.date.isValid()) box_->setDate(r.date);
        showDate();
        if (r.date.isValid()) return true;
        showMessage(QStringLiteral("Внимание!"), refusalText(typed, r, box_));
        return false;
    }

    QObject* const boxObject_;
    QPointer<QDateTimeEdit> box_;
    QPointer<QLineEdit> field_;
    QPointer<const QValidator> validator_;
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

QDate typedDate(const QString& typed, const QDate& shown, const QDate& first, const QDate& last, const QDate& today,
                DateSpan span)
{
    return readTyped(typed, shown, first, last, today, span).date;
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

void takePastDatesOnly(QDateTimeEdit* box)
{
    if (!box) return;
    box->setProperty(kPastDatesOnly, true);
    takeTypedDates(box);
}

DateSpan dateSpan(const QDateTimeEdit* box)
{
    return box && box->property(kPastDatesOnly).toBool() ? DateSpan::PastOnly : DateSpan::Any;
}

void takeTypedDatesEverywhere(QApplication& app)
{
    static QPointer<TypedDatesEverywhere> filter;
    if (filter) return;
    filter = new TypedDatesEverywhere(&app);
    app.installEventFilter(filter);
}

}  // namespace quorvel::ui
