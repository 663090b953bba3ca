#pragma once
// "Формуляр за ТЕЛК": the doctor's referral of a person to the expert medical commission, kept in a form file
// rather than the database: "Намери" fills the names and permanent address from the patient with that ЕГН,
// "Запис" writes the form file (and moves the form counter), "Отвори" reads one, "Печат" asks about the empty
// fields and shows the printed form. The window lives for the whole run; "Изход" only hides it.

#include <QWidget>
#include <functional>

#include "referrals/TelkFile.h"

class QDateTimeEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace quorvel {

class TDataModule1;

class TTelkForm : public QWidget {
    Q_OBJECT
public:
    explicit TTelkForm(QWidget* parent = nullptr, TDataModule1* dm = nullptr);

    QLineEdit *Edit77, *Edit12, *Edit11, *Edit10, *Edit9, *Edit8, *Edit7;
    QToolButton *SpeedButton1, *SpeedButton2;
    QDateTimeEdit* DateTimePicker1;
    QPlainTextEdit *Memo10, *Memo9, *Memo8, *Memo7, *Memo6;
    QPushButton *BitBtn3, *BitBtn6, *BitBtn5, *BitBtn4, *BitBtn2, *BitBtn1;

    // What the main menu's "Формуляр за ТЕЛК" does: the next number when the counter has one, the person's boxes
    // and the texts emptied, the date now; then the window shows.
    void openNew();

    void BitBtn3Click();  // "Намери"
    void BitBtn4Click();  // "Изчисти"
    bool BitBtn5Click();  // "Запис": true when the file was written
    bool BitBtn6Click();  // "Отвори": true when a file was read
    bool BitBtn2Click();  // "Печат": true when the form was shown

    TelkForm shown() const;
    using QWidget::show;
    void show(const TelkForm& form);

    // The file dialogs: the chosen path, empty when cancelled. A test puts its own in place.
    using FileDialog = std::function<QString(QWidget* parent, const QString& folder)>;
    static FileDialog& saveDialog();
    static FileDialog& openDialog();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    TDataModule1& dm() const;

    TDataModule1* dm_;
};

// The permanent address of the "Намери" of the form: the town, then each part present with its prefix.
QString telkAddress(const QVariantMap& patient);

}  // namespace quorvel
