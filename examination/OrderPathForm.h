#pragma once
// "Очакващи за преглед": the patients announced for an examination (RESERVT), owned by one examination window
// under the name "PathOrder". A double click carries an entry's personal number and referral data into that
// window; "Премахни" deletes the entry. The list reads the main database in short transactions of its own.

#include <QWidget>
#include <functional>
#include <vector>

#include "examination/ReceivedReferral.h"

class QPushButton;
class QTableWidget;

namespace quorvel {

class TOrderPathForm : public QWidget {
    Q_OBJECT
public:
    TOrderPathForm(db::Database& db, QWidget* owner);

    // What a double click hands to the owner: the entry's columns (upper case).
    std::function<void(const QVariantMap& entry)> onTake;

    // Reads the list anew; the current entry stays current when it is still there.
    void openList();
    // A double click on the entry of that row.
    void DBGrid1DblClick(int row);
    // "Премахни": the current entry goes from the database and the list.
    void BitBtn1Click();

    QTableWidget* DBGrid1 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    const std::vector<receivedreferral::WaitingEntry>& entries() const { return entries_; }

private:
    db::Database& db_;
    std::vector<receivedreferral::WaitingEntry> entries_;
};

}  // namespace quorvel
