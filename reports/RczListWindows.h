#pragma once
// The windows that write the lists for the regional health centre for a period: the prophylactic
// examinations (all, children, the health programme "01") and the dispensary examinations of the general
// practitioner and of the specialist.

#include "reports/RczListSheets.h"

#include <QDate>
#include <QWidget>
#include <functional>

class QDateEdit;
class QLabel;
class QProgressBar;
class QPushButton;

namespace quorvel::db {
class Database;
}

namespace quorvel::reports {

// What the list windows share: the two date pickers (today at creation), "Изход", a progress bar and the run of
// one list (refused while a workbook export is being written; saved, then opened in the spreadsheet program).
class RczPeriodWindow : public QWidget {
public:
    // userId: the logged-in user at the moment of the list; excelRun: the data module's question whether a
    // workbook export runs (true: it has said so, stop).
    RczPeriodWindow(db::Database& db, std::function<int()> userId, std::function<bool()> excelRun, QWidget* parent,
                    const QDate& today, Qt::WindowFlags flags);

    QLabel* Label1 = nullptr;
    QDateEdit* DateTimePicker1 = nullptr;
    QLabel* Label2 = nullptr;
    QDateEdit* DateTimePicker2 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QProgressBar* progressBar = nullptr;

    const QString& lastPath() const { return lastPath_; }

    using Exporter = std::function<bool(db::Database&, const QDate& from, const QDate& to, int userId, QString* path,
                                        QString* error, const ListProgress& progress)>;

protected:
    QPushButton* addListButton(const char* name, const QString& caption, Exporter exporter);
    void finishLayout();

private:
    void runList(const Exporter& exporter);

    db::Database& db_;
    std::function<int()> userId_;
    std::function<bool()> excelRun_;
    QList<QPushButton*> listButtons_;
    QString lastPath_;
};

class TOpisProfPreg : public RczPeriodWindow {
public:
    TOpisProfPreg(db::Database& db, std::function<int()> userId, std::function<bool()> excelRun,
                  QWidget* parent = nullptr, const QDate& today = QDate::currentDate());

    QPushButton* BitBtn2 = nullptr;  // "Проф. общо"
    QPushButton* BitBtn3 = nullptr;  // "Проф. деца"
    QPushButton* BitBtn4 = nullptr;  // "Бременни"
};

// The general practitioner's list (TOpDispPreg) and the specialist's (TDispRczSIMP) differ in their columns only.
class TOpDispPreg : public RczPeriodWindow {
public:
    TOpDispPreg(db::Database& db, std::function<int()> userId, std::function<bool()> excelRun,
                QWidget* parent = nullptr, const QDate& today = QDate::currentDate());
    QPushButton* BitBtn2 = nullptr;  // "Справка"
};

class TDispRczSIMP : public RczPeriodWindow {
public:
    TDispRczSIMP(db::Database& db, std::function<int()> userId, std::function<bool()> excelRun,
                 QWidget* parent = nullptr, const QDate& today = QDate::currentDate());
    QPushButton* BitBtn2 = nullptr;  // "Справка"
};

}  // namespace quorvel::reports
