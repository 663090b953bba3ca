#pragma once
// The remaining monthly limit for laboratory-test referrals on the main window's toolbar: a click on the label
// shows in red what is left of the practice's monthly limit this month; a minute after the last click the label
// goes back to its neutral grey text.

#include <QDate>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QLabel;
class QTimer;

namespace quorvel {

namespace db {
class Database;
}

namespace monthlimit {

struct Remaining {
    double limit = 0;              // COMMONDATA.MONTHLIMIT, 0 when not set
    std::optional<double> spent;   // the prices of this month's test referrals; none when there is none
    double left() const { return spent ? limit - *spent : limit; }
};

// The limit and the prices of the test referrals dated from the first of today's month to today, each referral
// counted once however many examination links point to it. Throws db::DbError.
Remaining read(db::Database& db, const QDate& today);

// "  Оставащ лимит : " with the amount left, in general format with up to 7 significant digits and the
// workstation's decimal separator.
QString caption(const Remaining& r);

inline const QString kNeutralCaption = QStringLiteral("  Оставащ лимит ");
inline const QString kDesignCaption = QStringLiteral("   Оставащ лимит за месеца      ");
inline constexpr int kShowMs = 60000;

// The label's behaviour: click -> red and the amount, Timer2 (a child of the label's window) restarted; its
// time-out -> grey and the neutral text.
class LimitLabel : public QObject {
    Q_OBJECT
public:
    LimitLabel(QLabel* label, std::function<db::Database*()> database, QObject* parent = nullptr);

    void Label1Click();
    void Timer2Timer();
    QTimer* timer() const { return timer_; }
    // The day the month is counted to (today unless a test sets a clock).
    std::function<QDate()> today = [] { return QDate::currentDate(); };

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void setColour(const char* colour);

    QLabel* label_;
    QTimer* timer_;
    std::function<db::Database*()> database_;
};

}  // namespace monthlimit
}  // namespace quorvel
