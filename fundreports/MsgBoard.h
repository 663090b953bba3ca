#pragma once
// The error board "Грешки при съставяне на отчета": the findings of a report run in three lists (critical
// errors, warnings, paid examinations). Made once at start, hidden when closed; a run resets it, fills it and
// shows it at its end. Whether a run found something critical is the run's own (ReportFindings), not the board's.

#include <QStringList>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace quorvel::fundreports {

class TMsgBoard : public QWidget {
    Q_OBJECT
public:
    explicit TMsgBoard(QWidget* parent = nullptr);

    QPlainTextEdit* Memo1;  // critical errors
    QPushButton* BitBtn1;
    QLabel *Label1, *Label2;
    QPlainTextEdit* Memo2;  // warnings
    QLabel* Label3;
    QPlainTextEdit* Memo3;  // paid examinations

    // The electronic report's reset: lists 1 and 2 get the heading "Текущ статус" and an empty line, list 3 is
    // emptied. resetKeepingPaid leaves list 3 alone (the questionnaire-card report).
    void reset();
    void resetKeepingPaid();

    void appendCritical(const QString& line);
    void appendWarning(const QString& line);
    void appendPaid(const QString& line);

    // The lines of a list as they stand (tests, the report's own checks).
    static QStringList lines(const QPlainTextEdit* memo);

    // Shows the board modeless, on top.
    void showBoard();
};

// The findings of one run: each line goes to the board (when there is one) and is kept here; a critical line
// sets the run's flag unless its check says otherwise. A month can give thousands of lines while the board is
// hidden, so they reach the board's lists together at flush() (or when the findings end), in their order.
class ReportFindings {
public:
    explicit ReportFindings(TMsgBoard* board = nullptr) : board_(board) {}
    ~ReportFindings() { flush(); }
    ReportFindings(const ReportFindings&) = delete;
    ReportFindings& operator=(const ReportFindings&) = delete;
    ReportFindings(ReportFindings&&) = default;
    ReportFindings& operator=(ReportFindings&& other) noexcept;

    // Puts the lines not yet on the board at the end of its lists.
    void flush();

    void critical(const QString& line);
    void criticalWithoutFlag(const QString& line);
    void warning(const QString& line);
    void paid(const QString& line);

    bool criticalFound() const { return critical_; }
    const QStringList& criticalLines() const { return criticalLines_; }
    const QStringList& warnings() const { return warnings_; }
    const QStringList& paidLines() const { return paid_; }

private:
    TMsgBoard* board_;
    bool critical_ = false;
    QStringList criticalLines_, warnings_, paid_;
    qsizetype shownCritical_ = 0, shownWarnings_ = 0, shownPaid_ = 0;  // how many of each list the board has
};

}  // namespace quorvel::fundreports
