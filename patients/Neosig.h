#pragma once
// "Поставяне на списъка на неосигурените": the insured flag of every patient at once, or the fund's list of
// uninsured persons; the memo keeps one line per action or list line until the program ends.

#include <QWidget>
#include <functional>

class QPlainTextEdit;
class QPushButton;

namespace quorvel {

class TDataModule1;

class TNeosig : public QWidget {
    Q_OBJECT
public:
    // dm: the data module to work on; the program's own one when null.
    explicit TNeosig(TDataModule1* dm = nullptr, QWidget* parent = nullptr);

    // The list file to read (a file-open dialog; a test answers in its place). Empty: cancelled.
    static std::function<QString(QWidget* parent)>& chooseFile();

    void markAll(bool insured);  // "Осигурени / Всички", "Неосигурени / Всички"
    void applyList();            // "Списък на неосигурените от РЗОК"

    QPushButton *InsuredButton, *UninsuredButton, *ListButton;
    QPlainTextEdit* Memo;

private:
    TDataModule1& dm() const;
    TDataModule1* dm_;
};

}  // namespace quorvel
