#pragma once
// The search of a diagnosis by a part of its name: a small borderless window beside the lead diagnosis that
// lists the active diagnoses whose name holds what the doctor types (from the second letter on, so that a
// capital first letter does not matter; each space stands for any text). A click on a row closes the window and
// then (once the click has returned) puts the diagnosis into the field the window was opened for and runs that
// field's own close-up. It closes when it loses the focus or on "X", and frees itself.

#include <QPointer>
#include <QWidget>
#include <vector>

#include "examination/LocalCodes.h"

class QLineEdit;
class QTreeWidget;
class QPushButton;

namespace quorvel {

class TMDIChild;

class TMKBSelectForm : public QWidget {
    Q_OBJECT
public:
    // owner: the examination window (the form is found there as "SelMKBByName").
    explicit TMKBSelectForm(TMDIChild* owner);

    QLineEdit* Edit1;
    QTreeWidget* DBLookupListBox1;  // code and name of each row
    QPushButton* BitBtn1;

    // The diagnosis field to fill: 1 LEAD_MKB, 2 SEC_LEAD_MKB, 3 to 6 ATTEND_MKB_1 to ATTEND_MKB_4.
    int TargetKind = 1;
    // Handed to the window's close-up handler.
    QPointer<QObject> TargetSender;

    // The rows the list shows (LikeQuery).
    const std::vector<MkbRow>& rows() const { return rows_; }
    // How many times the search has asked the cache (a one-letter text asks nothing).
    int searches() const { return searches_; }

    void Edit1Change();
    void DBLookupListBox1Click(int row);
    void BitBtn1Click();

protected:
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    QPointer<TMDIChild> owner_;
    std::vector<MkbRow> rows_;
    int searches_ = 0;
    bool wasActive_ = false;
};

}  // namespace quorvel
