#pragma once
// The findings board "Внимание!": one window for the whole run of the program on which the specialist's monthly
// check and the register exports list what they find wrong, one line a finding. It only shows text; "Изход" hides
// it and the lines stay until the next report empties the board.

#include <QStringList>
#include <QWidget>

class QPlainTextEdit;
class QPushButton;

namespace quorvel {

class TBordMessage : public QWidget {
    Q_OBJECT
public:
    explicit TBordMessage(QWidget* parent = nullptr);

    QPlainTextEdit* Memo1;
    QPushButton* BitBtn1;  // "Изход"

    // Shows the board, not modal, above the window whose report fills it; the caller goes on at once.
    void showBoard();
    // Removes every line.
    void empty();
    // Appends one line at the end.
    void addLine(const QString& line);
    // Appends several lines at once (a run's findings, gathered while it held the window anyway).
    void addLines(const QStringList& lines);
    // The lines as they stand.
    QStringList lines() const;

    // The first step of every report that fills the board: shown, emptied, "Начало на експорта!".
    void beginRun();

    // The program's one board (the creation table's "BordMessage"); null before it is created.
    static TBordMessage* shared();
};

// Gives the creation table's row "BordMessage" its factory.
void registerBordMessage();

inline const QString kBoardStartLine = QStringLiteral("Начало на експорта!");
inline const QString kBoardEndLine = QStringLiteral("Край на експорта!");

}  // namespace quorvel
