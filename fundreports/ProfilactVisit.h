#pragma once
// "Профилактични прегледи": for one month of the working year, the list of the month's ambulatory sheets of one
// kind (children's or adults' prophylaxis, immunisations, dispensary examinations) as a new workbook with the
// heading "ОПИС КЪМ МЕСЕЧНИЯ ОТЧЕТ НА ПИМП " and the doctor's data, opened for the user to complete, save or print.
// Every list holds every sheet of the database that meets its condition, whoever wrote it.

#include <QDate>
#include <QString>
#include <QWidget>

class QComboBox;
class QPushButton;

namespace quorvel {
namespace db {
class Database;
}
namespace office {
class Worksheet;
}

namespace fundreports {

enum class VisitList { Children, Pregnant, Immunised, Adults, Dispensary };

// The month's window: from the first day of the month to the first day of the next, that one excluded.
struct MonthWindow {
    QDate from;
    QDate until;
    static MonthWindow of(int year, int month);
};

// Fills the sheet as the list's inventory: text columns, the heading in B2 to B5 from the doctor (DOCTORS with its
// practice data and speciality, by PROFF_ID), the column headings of row 6, one row per sheet from row 7, B1
// empty at the end. Reads in one snapshot. Returns the number of rows written. Throws db::DbError.
int writeVisitList(db::Database& db, VisitList list, const MonthWindow& month, int doctorId, office::Worksheet& sheet);

// What the workbook's file is called: the list and the month.
QString visitListFileStem(VisitList list, int year, int month);

class TProfilactVisit : public QWidget {
    Q_OBJECT
public:
    explicit TProfilactVisit(QWidget* parent = nullptr, db::Database* db = nullptr);

    // Frees an older "ProfilactVisit" of the main window, creates a new one owned by it and shows it.
    static TProfilactVisit* open();

    QComboBox* ComboBox1;
    QPushButton *BitBtn1, *BitBtn2, *BitBtn3, *BitBtn4, *BitBtn5, *BitBtn6;

    // A list button: with a month, the list into a new workbook that then opens; the window closes either way.
    void runList(VisitList list);

private:
    db::Database* database() const;
    db::Database* db_;
};

}  // namespace fundreports
}  // namespace quorvel
