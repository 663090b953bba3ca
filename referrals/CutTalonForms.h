#pragma once
// "Отрязък от талон ЛКК" enters or edits one kept coupon; "Справка отрязъци талон ЛКК / член на комисия" lists
// the coupons of a date range and opens one on a double click. Both live for the whole run above the main window;
// closing them only hides them.

#include <QDate>
#include <QPointer>
#include <QWidget>

#include "referrals/CutTalons.h"

class QDateEdit;
class QLineEdit;
class QPushButton;
class QTableView;

namespace quorvel {

class TDataModule1;
class CutTalonModel;

class TCutLKKForm : public QWidget {
    Q_OBJECT
public:
    // dm: the data module to work on; the program's own one when null.
    explicit TCutLKKForm(QWidget* parent = nullptr, TDataModule1* dm = nullptr);

    QLineEdit* DBEdit1;
    QDateEdit* DateTimePicker1;
    QPushButton* BitBtn1;

    // What "Запис" may do: nothing (a saved or no coupon), store a new coupon, or store the shown one's change.
    enum class State { Browse, Insert, Edit };
    State state() const { return state_; }
    const CutTalon& talon() const { return talon_; }

    // "Нов преглед с  'Отрязък талон за ЛКК'": a new coupon dated today, shown.
    void startNew();
    // A listed coupon, shown with its stored number and date. False when it is gone (the user was told).
    bool openTalon(const QVariant& id);
    // "Запис". True when the coupon was stored.
    bool BitBtn1Click();

private:
    TDataModule1& dm() const;
    void showTalon();

    TDataModule1* dm_;
    CutTalon talon_, asRead_;
    State state_ = State::Browse;
    bool showing_ = false;
};

class TSprTalLKK : public QWidget {
    Q_OBJECT
public:
    explicit TSprTalLKK(QWidget* parent = nullptr, TDataModule1* dm = nullptr);

    QDateEdit *DateTimePicker1, *DateTimePicker2;
    QPushButton *BitBtn2, *BitBtn1;
    QTableView* DBGrid1;

    // "Справка": the coupons of the range.
    void BitBtn2Click();
    // A double click: the current row's coupon in the entry window (the program's, or `entry` in tests).
    void DBGrid1DblClick();
    void setEntryWindow(TCutLKKForm* entry) { entry_ = entry; }

    int rowCount() const;
    CutTalon row(int i) const;

private:
    TDataModule1& dm() const;

    TDataModule1* dm_;
    CutTalonModel* model_;
    std::vector<CutTalon> rows_;
    QPointer<TCutLKKForm> entry_;
};

}  // namespace quorvel
