#pragma once
// "Анкетен лист - профилактичен преглед": the questionnaire card of one examination, with the findings it gives
// ("Резултати") and the patient's risk-group register ("Рискови групи"). The rules, statements and texts are in
// AnketRules, AnketCard, AnketStore, AnketRisk and RiskRegister; the window holds the card as the doctor types it.

#include <QHash>
#include <QLocale>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <vector>

#include "examination/RegisterHooks.h"
#include "registers/RiskRegister.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace quorvel {

namespace report {
class ReportForm;
}  // namespace report

class TAnketList : public QWidget {
    Q_OBJECT
public:
    TAnketList(QWidget* owner, const QuestionnaireRequest& request, db::Database* documents);

    // Reads the patient, then the sheet's card or a new preset one. The messages of a missing birth date or sex
    // are shown; the card opens all the same.
    void open();
    // The day the age is reckoned on: the examination date.
    QLocale Locale = QLocale();

    // "Запис": stores the card; a new one is then linked to the sheet, which is saved. False when nothing was stored.
    bool BitBtn1Click();
    void BitBtn2Click();  // "Изход"
    void CopyPreviousClick();
    void TransferClick();
    void BitBtn3Click();  // "Печат"
    void RebuildResults();
    void RefreshRegister();
    void IncludeClick();
    void CorrectClick();
    void RemoveClick();

    // The card as the screen shows it: box texts and flags under their column names, with YEARS_OLD and SEX.
    QVariantMap screenValues() const;
    int cardId() const { return cardId_; }
    QString age() const { return age_; }
    QString sex() const { return sex_; }
    // The print goes here instead of the printer when set (tests, the PDF of a card).
    std::function<void(const report::ReportForm&)> printSink;

    QTabWidget* PageControl1;
    QLabel* Label2;
    QLineEdit *Edit1, *Edit2;
    QPlainTextEdit* Memo1;
    QComboBox *ComboBox1, *GroupBox3Groups;
    QTableWidget* RiskGrid;
    QPushButton *BitBtn1, *BitBtn2, *BitBtn3, *BitBtn4, *BitBtn5, *BitBtn6, *BitBtn7, *BitBtn8;
    QHash<QString, QLineEdit*> boxes;
    QHash<QString, QCheckBox*> flags;

private:
    QWidget* buildDataTab();
    QWidget* buildResultsTab();
    QWidget* buildRegisterTab();
    void showCard(const QVariantMap& card);
    // The card for the database from the screen; false (after a message) when a box holds no number.
    bool cardFromScreen(QVariantMap& card);
    void labChanged(const QString& column);
    void runVldl();
    void runLdl();
    void runBmi();
    void runWaist();
    void applySex();

    QuestionnaireRequest request_;
    db::Database* docs_;
    int cardId_ = 0;
    QVariantMap asRead_;
    QString age_, sex_;
    std::vector<riskreg::Entry> entries_;
};

// The examination window's opener: a card "AnketList1" owned by the window, shown without waiting.
void openQuestionnaire(QWidget* owner, const QuestionnaireRequest& request);
// Where the opener finds the documents database; the main window's data module unless set (tests).
inline std::function<db::Database*()> questionnaireDocuments;

}  // namespace quorvel
