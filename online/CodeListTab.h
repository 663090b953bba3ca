#pragma once
// The update window's tab of the code lists ("Кодови списъци"): a list the practice has as a file (the ICD-10 list
// as a workbook or a text table with the code and name columns the user names, or any list in the program's own
// format of data/codelists), or the ICD-10 list the maker's server announces, brought into every database of
// nastr.txt. A text file is read in the encoding its bytes show, which the tab names and the user may change; lines
// that are not text in it are named and nothing is taken from the file. "Преглед" shows per database how many rows
// will be added, changed and made inactive, names the characters the database cannot keep and how they are stored,
// and warns in words of a list that would retire or rename much of a database's list; "Приложи" asks with those
// figures, writes the same, one transaction a database, with a progress bar over the databases, and shows what was
// done. The workstation's local code lists are refilled at once; every other workstation refills them at its next
// log-in.
//
// The databases are read and written on a worker thread with attachments of its own; what it finds comes back to
// the window's thread, which alone touches the tab.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "online/CodeListTable.h"
#include "online/CodeListUpdate.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QThread;

namespace quorvel {

class TUpdatesForm;

class CodeListTab : public QWidget {
    Q_OBJECT
public:
    explicit CodeListTab(TUpdatesForm& form);
    ~CodeListTab() override;

    // The file chosen with "Избери файл..." (a file-open dialog; a test answers in its place). Empty: cancelled.
    static std::function<QString(QWidget* parent)>& chooseFile();

    // The buttons' work.
    void chooseAndLoad();  // "Избери файл..."
    // Reads the file as a list of the chosen kind, a text file in the encoding given (Guess: the one its bytes
    // show); false (and the reason shown) when it cannot be.
    bool loadFile(const QString& path, const QString& version = {}, text::TextEncoding encoding = text::TextEncoding::Guess);
    void startPreview();      // "Преглед"
    void startApply();        // "Приложи"
    void downloadAnnounced();  // "Обнови": the ICD-10 list the maker's server announced

    void setKind(codelists::Kind kind);
    codelists::Kind kind() const;
    bool running() const { return worker_ != nullptr; }
    // Tests: waits for a running worker, running the event loop; false when ms passed first.
    bool waitForWorker(int ms);
    // The worker's hand-backs, on the window's thread.
    void showProgress(int done, int total);
    void workerDone(bool write, const std::vector<online::DatabaseOutcome>& outcomes);

    QComboBox* KindBox;
    QPushButton* FileButton;
    QLabel* FileLabel;
    QTableWidget* SheetView;
    QComboBox *CodeColumnBox, *NameColumnBox;
    QComboBox* EncodingBox;  // the encoding a text file is read in
    QSpinBox* FirstRowBox;
    QPushButton *PreviewButton, *ApplyButton;
    QProgressBar* Progress;
    QTableWidget* CountsView;
    QLabel* StatusLabel;
    // The maker's announced list.
    QLabel *CodesLabel, *DBText6, *WaitCodesLabel;
    QPushButton* BitBtn14;

private:
    void forgetPreview();
    void showTable();
    void showOutcomes(const std::vector<online::DatabaseOutcome>& outcomes);
    // The preview's warnings of a list that would change much, database by database; empty when there is none.
    QString massChangeText() const;
    void fail(const QString& text);
    void setBusy(bool busy);
    void startWorker(bool write);

    TUpdatesForm& form_;
    QString path_;
    QString version_;  // the announced list's date; empty for a file of the practice
    online::CodeTable table_;
    std::optional<codelists::List> ownList_;  // a file in the program's own format
    std::shared_ptr<const online::CodeListUpdate> previewed_;
    QStringList databases_;
    int linesBeyond_ = 0;  // lines of nastr.txt past its database lines
    std::vector<online::DatabaseOutcome> previewOutcomes_;
    QStringList leftOut_;  // the databases the preview could not open, left out of the run that applies (path: why)
    QThread* worker_ = nullptr;
};

}  // namespace quorvel
