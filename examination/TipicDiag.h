#pragma once
// "Типизирани прегледи": the practice's typical examination texts, one template per diagnosis. The window edits a
// copy of the template of the chosen diagnosis; "Запис" stores it (TypicalTexts), choosing another diagnosis
// drops it.

#include <QWidget>
#include <array>

#include "examination/TypicalTexts.h"

class QComboBox;
class QPlainTextEdit;
class QPushButton;

namespace quorvel {

class TClickLabel;

class TTipicDiag : public QWidget {
    Q_OBJECT
public:
    explicit TTipicDiag(db::Database& db, QWidget* parent = nullptr);

    TClickLabel* Label1;          // "МКБ" / "Група МКБ"
    TClickLabel* Label2;          // "Забол." / "Код"
    QComboBox* DBLookupComboBox1;  // diagnoses
    QComboBox* DBLookupComboBox2;  // diagnosis groups
    std::array<QPlainTextEdit*, 4> memos;  // DBMemo1 to DBMemo4: ANAMNEZA, REAL_CONDIT, TERAPY, IZSLEDV
    QPushButton* BitBtn1;         // "Запис"

    void Label1Click();
    void Label2Click();
    // The diagnosis of that row of the list was chosen: its template, or a new one.
    void DiagnosisCloseUp(int row);
    // The group of that row was chosen: the diagnosis list comes back on its first diagnosis.
    void GroupCloseUp(int row);
    void BitBtn1Click();

    // The template as the window shows it (memos included).
    TypicalTemplate edited() const;

private:
    void showTemplate(const TypicalTemplate& t);
    void fillDiagnoses();

    TypicalTexts texts_;
    TypicalTemplate asRead_;
    bool showCodes_ = false;
};

}  // namespace quorvel
