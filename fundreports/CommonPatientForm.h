#pragma once
// The persons behind a capitation figure of the GP's statement: a press on the caption of one of the six age-band
// rows lists the active insured persons of that band (ЕГН, date of birth, names) by date of birth, with their
// number, so that the doctor can check the count. While the pointer is over the caption column the grid shows
// which rows react.

#include <QDate>
#include <QObject>
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QStandardItemModel;
class QTableView;
class QTableWidget;

namespace quorvel::db {
class Database;
}

namespace quorvel::fundreports {

class TStandReg;

struct AgeBand {
    QString title;
    std::optional<int> youngerThan;  // born on or after B(n): younger than n years
    std::optional<int> olderThan;    // born before B(n)
};
// The band of a row caption ("Лица от 0 до 1г." ... "ЗЗОЛ над 65г."); none for any other caption.
std::optional<AgeBand> ageBandOf(const QString& caption);

class TCommonPatientForm : public QWidget {
    Q_OBJECT
public:
    explicit TCommonPatientForm(QWidget* owner);

    // Lists the active insured persons of the band for a period ending in periodEnd's month, in a read-only
    // transaction of its own. Throws db::DbError.
    void fill(db::Database& db, const AgeBand& band, const QDate& periodEnd);

    QLabel* TitleLabel;
    QTableView* DBGrid1;
    QStandardItemModel* CurrentIBQuery;
    QLabel* PatCountLabel;
};

// Watches the statement grid: the caption column's colour, the cursor and the hint line while the pointer moves
// over it, and the list on a press of any button on a reacting caption.
class FigurePersons : public QObject {
    Q_OBJECT
public:
    FigurePersons(TStandReg& window, db::Database& db);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void hover(const QPoint& pos);
    void press(const QPoint& pos);
    std::optional<AgeBand> bandAt(const QPoint& pos) const;

    TStandReg& window_;
    db::Database& db_;
    QTableWidget* grid_;
    // Kept apart from the grid: the filter still sees the viewport's last events while the grid is being destroyed,
    // when the grid may no longer be asked for anything.
    QObject* viewport_;
};

}  // namespace quorvel::fundreports
