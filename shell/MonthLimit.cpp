/*
 * Works out what is left of a monthly limit and shows it on a label for a minute. A click makes
 * the label red, reads both amounts in one transaction and starts a timer, whose time-out brings
 * the grey text back. The database is requested through a function at every click, so the label
 * can be built before there is a connection.
 */
#include "shell/MonthLimit.h"

#include <QEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QTimer>
#include <cmath>

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/ui/Messages.h"
#include "platform/ui/PlainLook.h"

namespace quorvel::monthlimit {

namespace {

// Each referral of the period once, when at least one examination links to it in any of its six places.
const QString kSpentSql = QStringLiteral(
    "SELECT SUM(N.PRICE) AS ANS1 FROM MEDNAPRAVL N "
    "WHERE N.NAP_DATE BETWEEN ? AND ? AND EXISTS (SELECT 1 FROM AMBULATLIST A WHERE "
    "A.OBS_MED_NAP1_ID = N.NAP_ID OR A.OBS_MED_NAP2_ID = N.NAP_ID OR A.OBS_MED_NAP3_ID = N.NAP_ID OR "
    "A.OBS_MED_NAP4_ID = N.NAP_ID OR A.OBS_MED_NAP5_ID = N.NAP_ID OR A.OBS_MED_NAP6_ID = N.NAP_ID)");

double money(const QVariant& v) { return v.isValid() && !v.isNull() ? v.toDouble() : 0.0; }

}  // namespace

Remaining read(db::Database& database, const QDate& today)
{
    db::Transaction tra(database, db::TransactionParams::report());
    Remaining r;
    r.limit = money(db::scalar(tra, QStringLiteral("SELECT FIRST 1 MONTHLIMIT FROM COMMONDATA")));
    const QDate from(today.year(), today.month(), 1);
    const QVariant sum = db::scalar(tra, kSpentSql, {from, today});
    // SUM over no rows gives NULL, so spent stays empty and left() returns the whole limit.
    if (sum.isValid() && !sum.isNull()) r.spent = sum.toDouble();
    tra.commit();
    return r;
}

QString caption(const Remaining& r)
{
    // Money in cents: a difference of two amounts must not show a binary remainder.
    const double left = std::round(r.left() * 100.0) / 100.0;
    QLocale locale;  // the program's own (Bulgarian), whatever the system's
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // Rounding a tiny overdraft such as -0.001 gives a negative zero, which compares equal to 0
    // and is replaced by a plain one. Seven significant digits show 379.60 as 379,6 and 123456.78
    // as 123456,8.
    return QStringLiteral("  Оставащ лимит: ") + locale.toString(left == 0 ? 0.0 : left, 'g', 7);
}

LimitLabel::LimitLabel(QLabel* label, std::function<db::Database*()> database, QObject* parent)
    : QObject(parent ? parent : label), label_(label), timer_(new QTimer(label->window())), database_(std::move(database))
{
    timer_->setObjectName(QStringLiteral("Timer2"));
    timer_->setInterval(kShowMs);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &LimitLabel::Timer2Timer);
    label_->setCursor(Qt::PointingHandCursor);
    label_->installEventFilter(this);
}

void LimitLabel::setColour(const char* colour)
{
    ui::setTextColour(label_, QColor(QLatin1String(colour)));
}

void LimitLabel::Label1Click()
{
    setColour("red");
    db::Database* database = database_ ? database_() : nullptr;
    if (!database || !database->isConnected()) return;
    try {
        label_->setText(caption(read(*database, today())));
    } catch (const db::DbError& e) {
        // The label stays red with its old text and the minute is not started.
        ui::showMessage(QStringLiteral("Грешка"), e.message());
        return;
    }
    // Starting a running timer begins the minute again: a second click after 40 seconds keeps the
    // amount up until second 100.
    timer_->start(kShowMs);
}

void LimitLabel::Timer2Timer()
{
    setColour("grey");
    label_->setText(kNeutralCaption);
    timer_->stop();
}

bool LimitLabel::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == label_ && e->type() == QEvent::MouseButtonRelease && label_->isEnabled()) {
        auto* me = static_cast<QMouseEvent*>(e);
        // The release must fall inside the label, so pressing on it and dragging away cancels the
        // click. A handled release goes no further.
        if (me->button() == Qt::LeftButton && label_->rect().contains(me->position().toPoint())) {
            Label1Click();
            return true;
        }
    }
    return QObject::eventFilter(watched, e);
}

}  // namespace quorvel::monthlimit
