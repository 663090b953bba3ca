#pragma once
// The specialist's practice-data print: the practice number, speciality code, UIN, name and a chosen date put
// into the boxes of a pre-printed paper form, with no text of its own; printed at once on the workstation's
// printer for this document, moved by its offsets.

#include <QDate>
#include <QObject>
#include <QVariantMap>
#include <QWidget>
#include <functional>

#include "platform/report/ReportForm.h"

class QDateEdit;

namespace quorvel::db {
class Database;
}

namespace quorvel::reports {

class TDocDataRep : public QObject {
    Q_OBJECT
public:
    explicit TDocDataRep(QObject* owner = nullptr);

    report::ReportForm& form() { return form_; }
    const report::ReportForm& form() const { return form_; }

    // The doctor with the speciality (DOCTORS joined with CODEDOCTORS) by PROFF_ID; empty without a row.
    static QVariantMap readDoctor(db::Database& db, int doctorId);
    // Fills the seven labels; a missing value leaves its label empty, the date always prints.
    void fill(const QVariantMap& doctor, const QDate& date);

private:
    report::ReportForm form_;
};

class TTimeSpecPrint : public QWidget {
    Q_OBJECT
public:
    explicit TTimeSpecPrint(QWidget* parent = nullptr);

    // The print itself, replaced in tests: the form and the printer's name (empty: the system's default).
    using PrintFunction = std::function<bool(const report::ReportForm& form, const QString& printerName)>;
    static PrintFunction& printFunction();

    void setDatabase(db::Database* db) { db_ = db; }
    void setLayout(TDocDataRep* layout) { layout_ = layout; }

    void BitBtn1Click();  // "Печат"

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QDateEdit* date_ = nullptr;
    db::Database* db_ = nullptr;
    TDocDataRep* layout_ = nullptr;
    TDocDataRep ownLayout_;
};

}  // namespace quorvel::reports
