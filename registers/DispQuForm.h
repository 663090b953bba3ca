#pragma once
// "Данни за диспансеризация": the offer of the dispensary register after a primary dispensary examination was
// saved. Made once at start, hidden; the save fills it and shows it without waiting, on top of the examination
// window. "Включване" stores the entry through DispInclusion; "Отказ" writes nothing.

#include <QDialog>
#include <optional>

#include "examination/SheetSave.h"

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quorvel {

namespace db {
class Database;
}

class TDispQuForm : public QDialog {
    Q_OBJECT
public:
    // db: the main database the inclusion writes to; null takes the data module's of the main window.
    explicit TDispQuForm(QWidget* parent = nullptr, db::Database* db = nullptr);

    // Fills the inputs from a saved sheet's offer and shows the dialog without waiting.
    void offer(const DispensaryOffer& offer);

    // The inputs of the last offer.
    int PathId = 0;
    int MkbId = 0;
    std::optional<int> MkbId2;
    QString AmbListNum;

    QLabel *Label1, *Label2;
    QDateEdit* DateTimePicker1;
    QLineEdit* Edit1;
    QPushButton *BitBtn1, *BitBtn2;

    void BitBtn1Click();  // "Включване"
    void BitBtn2Click();  // "Отказ"
    void Edit1Change();

    // Sets the main database the inclusion writes to (tests).
    void setDatabase(db::Database* db) { db_ = db; }

private:
    db::Database* database() const;
    db::Database* db_;
};

// Shows the offer in the program's one dialog (made on first use when the start did not make it).
void offerDispensary(const DispensaryOffer& offer);

}  // namespace quorvel
