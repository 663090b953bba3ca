#pragma once
// "Дейности по профилактични програми": what the prophylaxis standard asks for the patient at this age and how
// much of it the records show (examinations, tests assigned by referrals, immunisations). Only reads; the table
// and the statements are in ProfStandard.

#include <QDate>
#include <QWidget>

#include "registers/ProfStandard.h"

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QTabWidget;
class QTreeWidget;

namespace quorvel {

struct SheetDiagnoses;

namespace db {
class Database;
}  // namespace db

class TProfilaktStandart : public QWidget {
    Q_OBJECT
public:
    explicit TProfilaktStandart(QWidget* owner, db::Database* db = nullptr);

    // The day the age and the periods are worked out from; today unless a test sets it.
    QDate Today = QDate::currentDate();
    // Fills the window once, before it is shown.
    void GetDispData(int patientId, int leadMkbId);

    QLabel *Label13, *Label2, *Label12, *Label14;
    QTabWidget* PageControl1;
    QPlainTextEdit* Memo1;
    QListWidget *ListBox1, *ListBox2, *ListBox3, *ListBox4, *ListBox5;
    QTreeWidget *TreeView1, *TreeView2;

protected:
    bool event(QEvent* e) override;

private:
    db::Database* db_;
};

// The examination window's opener: a new check in place of the owner's older one, shown without waiting.
void checkProphylaxis(QWidget* owner, const SheetDiagnoses& sheet);

}  // namespace quorvel
