#pragma once
// The examination time ruler: a narrow window beside the examination window that lists the day's examinations by
// time and number and marks where the next one would go ("следващ"). The next time follows the save's own
// spacing rule (SheetSaver::spacedTime): never before the day's latest examination, never past midnight. The
// ruler only shows; it writes nothing. One ruler serves every examination window.

#include <QDate>
#include <QStringList>
#include <QTime>
#include <QVariant>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <vector>

class QPushButton;
class QTreeWidget;

namespace quorvel {

namespace db {
class Database;
}

class TimeRulerPlan {
public:
    struct Examination {
        QTime time;
        QVariant number;  // AMBULATLIST_NUM; null when the sheet has none yet
    };

    // The day's examinations that have a time, in time order, and the next time proposed for a sheet whose time
    // field shows pickerTime.
    QDate date;
    std::vector<Examination> examinations;
    QTime next;

    // Reads the day from the database and proposes the next time.
    static TimeRulerPlan read(db::Database& db, const QDate& date, const QTime& pickerTime, bool isSpecialist,
                              bool timePostOn);

    // The ruler's entries: "Прегледи за деня", the date, a rule, then each examination as its time, four blanks,
    // "N: " and its number, with "<time>  следващ" once, before the first examination later than the next time
    // (or at the end).
    QStringList entries() const;
    // The position of the "следващ" entry in entries().
    int nextEntryIndex() const;
};

// Where the ruler goes: beside the window's right edge (5 pixels off it, 50 below its top), or, where the screen
// has no room there (a maximised window), inside the window against its right edge; always on the screen.
// window is the examination window's frame in screen coordinates, screen the screen's available area.
QPoint timeRulerPlace(const QRect& window, const QSize& ruler, const QRect& screen);

class TTimeRuller : public QWidget {
    Q_OBJECT
public:
    explicit TTimeRuller(QWidget* parent = nullptr);

    // The program's ruler (the one made at start); made here when the program has none (a window opened alone).
    static TTimeRuller* shared();

    QTreeWidget* TreeView1;
    QPushButton* BitBtn1;

    // Fills the list anew from a plan.
    void fill(const TimeRulerPlan& plan);
    QStringList entries() const;

    void BitBtn1Click();
};

}  // namespace quorvel
