#pragma once
// "Помощна информация": the patient summary beside the examination window. It lives for the whole run; the
// examination window hands it a patient, fills it (CalcForm) and lets it fade out, unless the doctor clicks
// into it, which holds it at full opacity until "Затвори".

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;
class QTreeWidget;

namespace quorvel {

namespace db {
class Database;
}
struct PatientSummaryData;

class TInformationForm : public QWidget {
    Q_OBJECT
public:
    // db: the main database; without one the program's data module serves.
    explicit TInformationForm(QWidget* parent = nullptr, db::Database* db = nullptr);

    static constexpr int kFullFade = 200;
    static constexpr int kFadeStep = 2;
    static constexpr int kCloseBelow = 30;

    QLabel* Label1;            // the patient's names
    QTabWidget* PageControl1;  // the five sections
    QPlainTextEdit* Memo1;     // "Диспансерни диагнози :"
    QTreeWidget* TreeView1;    // "Диспансерни прегледи :"
    QTreeWidget* TreeView2;    // "Консултативни прегледи :"
    QPlainTextEdit* Memo2;     // "Профилактични прегледи:"
    QPlainTextEdit* Memo3;     // "Издадени направления МДД  "
    QPlainTextEdit* Memo4;     // "Издадени направления СИМП  "
    QPushButton* BitBtn1;      // "Затвори"
    QTimer* Timer1;            // the fading, every 100 ms once started

    // The database the next CalcForm reads.
    void setDatabase(db::Database* db) { db_ = db; }

    QString PatientKeyText;
    int FadeLevel = kFullFade;

    // Empties every section and fills it again for PatientKeyText.
    void CalcForm();
    // One step of the fading; below the threshold the summary closes.
    void fadeTick();
    // Full opacity again and no more fading.
    void hold();
    void applyFade();

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void fill(const PatientSummaryData& data);
    void setPeriod(int year);

    db::Database* db_;
    QList<QLabel*> fromLabels_, toLabels_;
};

}  // namespace quorvel
