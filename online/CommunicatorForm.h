#pragma once
// The window "Техническа поддръжка": the last message of the support team (from the doctor's mailbox) above, and a
// message to the support team below, sent by e-mail with the date and the logged-in doctor's name, UIN and
// regional number. Made at program start and hidden; closing it only hides it.

#include <QDate>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace quorvel {

class TDataModule1;

namespace db {
class Database;
}
namespace ui {
class StaticHtmlView;
}

class TCommunicatorForm : public QWidget {
    Q_OBJECT
public:
    explicit TCommunicatorForm(QWidget* parent = nullptr);

    QLabel* Label1;
    ui::StaticHtmlView* WebBrowser1;
    QLabel* Label2;
    QPlainTextEdit* Memo1;
    QPushButton* BitBtn1;  // send
    QPushButton* BitBtn2;  // "Изтрий"
    QPushButton* BitBtn3;  // "Изход"

    void BitBtn1Click();
    // Shows the saved mailbox page; true once the window shows it.
    bool showMail(const QString& mailbufPath);
    // Enables the window and brings it into sight.
    void open();

    // The message's text: the date, the doctor's lines when the doctor's row holds all four values, the memo.
    static QString messageBody(db::Database* db, int doctorId, const QDate& date, const QString& memo);

    // The data module whose doctor row the message names; the program's own one when null.
    TDataModule1* dataModule = nullptr;

    static const QString kOfflineText;
    static const QString kNoServerText;
    static const QString kSentText;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace quorvel
