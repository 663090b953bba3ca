#pragma once
// The window "Системни функции": both databases sent to the support team for corrections, report files of other
// programs sent with the doctor's contact data, and the corrected main database fetched and put in place. Each
// transfer runs on a worker with a progress bar; closing the window stops a running transfer and cleans up.

#include <QWidget>

#include <atomic>
#include <functional>

#include "online/SupportExchange.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QThread;

namespace quorvel {

class TDataModule1;
class TDataModule2;

class TSystemFunctions : public QWidget {
    Q_OBJECT
public:
    explicit TSystemFunctions(QWidget* parent = nullptr);
    ~TSystemFunctions() override;

    QLabel* Label1;
    QPlainTextEdit* Memo2;
    QPushButton* BitBtn1;  // "Изпрати базата"
    QLabel* Label2;
    QLabel* Label3;
    QPlainTextEdit* Memo1;
    QListWidget* ListBox1;
    QPushButton* BitBtn3;  // "Избери файл"
    QPushButton* BitBtn4;  // "Изтрий файл"
    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5;
    QPushButton* BitBtn2;  // "Изпрати отчетите"
    QLabel* Label9;
    QLabel* Label13;
    QPlainTextEdit* Memo3;
    QPushButton* BitBtn5;  // "Изтегли базата"
    QLabel* Label14;
    QProgressBar* ProgressBar1;

    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn5Click();

    // Whether a transfer runs now.
    bool busy() const { return worker_ != nullptr; }
    // Ends a running transfer and waits for its clean-up (what closing the window does).
    void stopTransfer();

    // Where the transfer's copies and the contact file are made; the user-data folder's "Support" by default.
    QString workDir;
    // The service stopped and started again around a replacement.
    QString serviceName;

    // The data modules whose databases go and come; the program's own ones when null.
    TDataModule1* dataModule1 = nullptr;
    TDataModule2* dataModule2 = nullptr;

    static const QString kSentText;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Runs work on a worker; done runs on this thread when it has ended (also when the window closes first).
    void runWorker(std::function<void()> work, std::function<void()> done);
    void finishWorker();
    TDataModule1* dm1() const;
    TDataModule2* dm2() const;
    support::Progress progress();
    // The logged-in doctor's practice registration number, which a corrected database must carry.
    QString practiceNumber() const;
    void fetchDone(const support::Outcome& outcome, const support::CorrectedCopy& copy);
    void replaceDone(const support::Outcome& outcome, const QString& liveMain, const QString& liveDocs);

    QThread* worker_ = nullptr;
    std::function<void()> done_;
    std::atomic<bool> cancel_{false};
    std::atomic<int> percent_{0};
    int generation_ = 0;
};

}  // namespace quorvel
