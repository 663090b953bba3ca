#pragma once
// "Индивидуален лечебен план": the asthma programme's documents of the patient of an examination window (treatment
// plans, route cards, staged epicrises, declarations), listed by date, edited one at a time, stored and printed.
// The window lives for the run and starts disabled; the examination window's button opens it for its patient.
// Statements are in AsthmaPlanStore, the printed forms in AsthmaPrint.

#include <QHash>
#include <QVariantMap>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "examination/RegisterHooks.h"
#include "registers/AsthmaPlanStore.h"

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace quorvel {

class TDataModule2;

namespace report {
class ReportForm;
}  // namespace report

class TIndivPlan : public QWidget {
    Q_OBJECT
public:
    explicit TIndivPlan(QWidget* parent = nullptr);
    ~TIndivPlan() override;

    static constexpr const char* kNoPatientText = "Няма избран пациент!";
    static constexpr const char* kNoSelectionText = "Не сте избрали датата на редактирания документ!";
    static constexpr const char* kBadEndDateText = "Некоректна дата за преустановяване на лечението";
    static constexpr const char* kChangedText =
        "Друг потребител работи със същия документ! Не е възможно да редактирате един и същ документ!";

    // The documents data module of the program (the database the program attached at start), or null.
    std::function<TDataModule2*()> dataModule2;
    // The print goes here instead of the preview when set (tests).
    std::function<void(const report::ReportForm&)> printSink;

    // Enables the window, finds the documents database named in COMMONDATA, attaches to it, takes the patient
    // and lists the patient's documents; then shows the window (also without a patient). False when the
    // database is not set, missing or cannot be opened (after the message).
    bool open(const AsthmaPlanRequest& request);

    void NewClick(asthmaplans::Kind kind);
    // "Редактиране": the document selected in the kind's list.
    void EditClick(asthmaplans::Kind kind);
    // "Запис": true when the document was stored; it stays open and is selected in its list.
    bool SaveClick(asthmaplans::Kind kind);
    void PrintClick(asthmaplans::Kind kind);

    // The controls of a kind, found by the names they carry.
    QComboBox* list(asthmaplans::Kind kind) const { return lists_[index(kind)]; }
    QGroupBox* group(asthmaplans::Kind kind) const { return groups_[index(kind)]; }
    QDateEdit* dateBox(asthmaplans::Kind kind) const { return dates_[index(kind)]; }
    QPushButton* button(asthmaplans::Kind kind, const char* action) const;
    // A box of a kind's group by its column name (QLineEdit or QPlainTextEdit); null when the kind has none.
    QWidget* field(asthmaplans::Kind kind, const QString& column) const { return fields_[index(kind)].value(column); }
    QString fieldText(asthmaplans::Kind kind, const QString& column) const;
    void setFieldText(asthmaplans::Kind kind, const QString& column, const QString& text);
    // The route's start-date boxes 1 to 3.
    QDateEdit* routeStart(int number) const { return routeStarts_[size_t(number - 1)]; }

    // The document being edited: its key (0 for a new one), or -1 when none of the kind is open.
    int openDocument(asthmaplans::Kind kind) const;
    db::Database* documents() const { return docs_; }

    QLabel* Label2;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    static size_t index(asthmaplans::Kind kind) { return size_t(kind); }
    QGroupBox* buildGroup(asthmaplans::Kind kind);
    void showGroup(asthmaplans::Kind kind);
    void collapse();
    void reloadList(asthmaplans::Kind kind, int select = 0);
    void showDocument(asthmaplans::Kind kind, const QVariantMap& row);
    QVariantMap fromScreen(asthmaplans::Kind kind) const;
    bool attach(const QString& path);

    struct Document {
        bool open = false;
        int id = 0;
        QVariantMap asRead;
    };

    QWidget* listsPanel_ = nullptr;
    std::array<QComboBox*, 4> lists_{};
    std::array<QGroupBox*, 4> groups_{};
    std::array<QDateEdit*, 4> dates_{};
    std::array<QHash<QString, QWidget*>, 4> fields_;
    std::array<QHash<QString, QPushButton*>, 4> buttons_;
    std::array<QDateEdit*, 3> routeStarts_{};
    std::array<Document, 4> documents_;

    AsthmaPlanRequest request_;
    db::Database* docs_ = nullptr;
    std::unique_ptr<TDataModule2> own_;  // the database named in COMMONDATA when the program attached another
};

// The window of the run (made at start), opened for the request; the examination window's way here.
void openAsthmaPlans(const AsthmaPlanRequest& request);

}  // namespace quorvel
