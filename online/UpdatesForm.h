#pragma once
// The update window: what is new since the last update (after every log-in), the download of an announced file
// into Aktualiz, the worker that applies it (the importers, or the program update), and the version resets.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

#include "online/UpdateCheck.h"
#include "online/UpdateDownload.h"

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QThread;
class QTimer;

namespace quorvel {

namespace online {
class DownloadJob;
}
class CodeListTab;
class TDataModule1;

// What the window says when a download of that kind did not bring its file.
QString downloadFailureText(int kind, const online::DownloadResult& result);
// Tests and measurements: runs the event loop until the worker a window keeps (worker, which the worker's hand-back
// sets to null) has finished; false when ms passed first.
bool waitForThread(QThread* const& worker, int ms);

class TUpdatesForm : public QWidget {
    Q_OBJECT
public:
    explicit TUpdatesForm(TDataModule1* dm = nullptr, QWidget* parent = nullptr);
    ~TUpdatesForm() override;

    // The check of every log-in: labels, panels, remote names, CommonVar.UpdateAvailable and SiteReachable.
    void CheckNewVer();
    // The log-in's use: the first page, and with show the window enabled and shown.
    void showFirstPage(bool show);

    // The download buttons of the kinds' tabs.
    void startUpdate(int kind);
    // "От файл..." of the price lists' and the drug list's tabs: the files the practice chose go the way of a
    // download (kinds 1 to 4 and 6).
    void startLocalUpdate(int kind);
    // The files chosen for "От файл..." (a file-open dialog; a test answers in its place). Empty: cancelled.
    static std::function<QStringList(QWidget* parent, int kind)>& chooseLocalFiles();
    // The code-list tab applied the maker's ICD-10 list of that date to every database.
    void codeListApplied(const QString& versionText);
    // The version resets of the last tab (1 lab, 2 GP, 3 specialist, 4 VSD, 5 drug list).
    void resetVersion(int button);

    // The downloads of one press (or the code-list tab's), off the window's thread: the progress bar and "Отказ"
    // show while they run, the download buttons wait, and done gets the results on the window's thread (one a file
    // tried; the last is the first that was not Ok). A message that done raises comes up on this window.
    // files: each name, with whether its signature must come too (a program).
    void runDownloads(const QList<QPair<QString, bool>>& files,
                      std::function<void(const QList<online::DownloadResult>&)> done);
    bool downloading() const { return download_ != nullptr; }
    // "Отказ": stops the downloads under way; nothing of them is kept and nothing is said.
    void cancelDownload();

    // Tests and measurements: waits for the downloads and the worker of a press, running the event loop; false when
    // ms passed first.
    bool waitForWorker(int ms);
    bool waitForDownload(int ms);
    bool workerRunning() const { return worker_ != nullptr; }
    // The worker's hand-back, run on the user-interface thread.
    void workerDone(int kind, bool applied, const QString& message, const QString& versionText);

    // Where the program's files live (default: beside the running program) and the server (default: the
    // settings, read at each check and download).
    QString programDir;
    std::optional<online::UpdateServer> serverOverride;

    // State shared with the downloads and the worker.
    int UpdateKind = 0;
    int DrugFileStep = 0;
    int ElapsedTicks = 0;
    online::RemoteNames names;

    QTabWidget* PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr, *TabSheet2 = nullptr, *TabSheet3 = nullptr, *TabSheet4 = nullptr, *TabSheet5 = nullptr,
            *TabSheet6 = nullptr, *TabSheet7 = nullptr, *TabSheet8 = nullptr;
    QWidget* TabSheet9 = nullptr;  // the code lists
    CodeListTab* codeListTab = nullptr;
    QPushButton* BitBtn3 = nullptr;  // "Затвори"
    // First tab: panel, status label and switch button per kind (index = kind).
    std::array<QFrame*, online::kKindCount> panels{};
    std::array<QLabel*, online::kKindCount> statusLabels{};
    std::array<QPushButton*, online::kKindCount> panelButtons{};
    // Kinds' tabs (index = kind).
    std::array<QLabel*, online::kKindCount> publishedLabels{};  // MddLabel ... PROLabel, MEDLabel
    std::array<QLabel*, online::kKindCount> versionLabels{};    // DBText1 ... Label23, DBText5
    std::array<QPushButton*, online::kKindCount> downloadButtons{};
    std::array<QLabel*, online::kKindCount> waitLabels{};
    std::array<QPushButton*, online::kKindCount> localFileButtons{};  // "От файл..."
    QLabel* Label22 = nullptr;
    QLabel* RecCountLabel = nullptr;
    std::array<QPushButton*, 6> resetButtons{};  // Button1 .. Button5 at 1..5
    QTimer* WaitMedTimer = nullptr;
    // The downloads under way: which file, its progress and the button that stops them (hidden at rest).
    QLabel* DownloadLabel = nullptr;
    QProgressBar* DownloadProgress = nullptr;
    QPushButton* CancelDownloadButton = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class CodeListTab;
    TDataModule1& dm() const;
    online::UpdateServer server() const;
    QString programVersion() const;
    std::array<std::optional<QString>, online::kKindCount> readVersions();
    void showVersionsInForce();
    void setStatus(int kind, online::KindStatus::State state);
    void setDownloadButtonsEnabled(bool on);
    void downloadDone(int kind, const QList<online::DownloadResult>& results);
    void showDownloadProgress();
    void startWorker(int kind, const QStringList& files, bool fromPractice = false);
    void tick();

    TDataModule1* dm_;
    QThread* worker_ = nullptr;
    online::DownloadJob* download_ = nullptr;
    std::function<void(const QList<online::DownloadResult>&)> downloadDone_;
    QTimer* downloadTicker_ = nullptr;
};

}  // namespace quorvel
