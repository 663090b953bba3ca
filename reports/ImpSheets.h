#pragma once
// The specialist's monthly data sheet for the fund: a copy of our template with three worksheets (the month's
// consultations, dispensary examinations and examinations with a highly specialised procedure), each with the
// doctor's header and one row per examination sheet that was not paid. Read in one snapshot; the copy in the
// user-data folder is replaced only by a complete workbook.

#include "reports/RczListSheets.h"

#include <QDate>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QPushButton;

namespace quorvel::db {
class Database;
}
namespace quorvel::office {
class WorkbookWriter;
}

namespace quorvel::reports {

struct ImpRow {
    QString egn, sheetNumber, date;  // date as "dd.mm.yyyy"
    std::optional<int> kind;         // 1 for a primary examination, 2 for any other kind; none when not set
};

struct ImpData {
    QString practiceNumber, egn, speciality;  // the speciality's first two characters
    QString uin;
    std::array<std::vector<ImpRow>, 3> sections;  // consultations, dispensary, highly specialised
};

QString impTemplateName();
// "<рег. №>-<УИН>-<специалност>.xlsx"
QString impCopyName(const ImpData& data);

// The month (1 to 12) of the working year.
ImpData readImp(db::Database& db, int year, int month, int userId);
void fillImp(office::WorkbookWriter& book, const ImpData& data, const ListProgress& progress = {});

// The whole run; false with the message for the user in *error (empty when the template is missing: that stops
// without a word). Then the earlier copy, if any, is left as it was.
bool exportImp(db::Database& db, int year, int month, int userId, QString* path, QString* error,
               const ListProgress& progress = {});

class TSprIMP : public QWidget {
public:
    TSprIMP(db::Database& db, std::function<int()> userId, std::function<int()> year, std::function<bool()> excelRun,
            QWidget* parent = nullptr);

    QComboBox* ComboBox1 = nullptr;
    QPushButton* BitBtn1 = nullptr;  // "Справка"
    QPushButton* BitBtn2 = nullptr;  // "Изход", as every other window of the month's lists has

    void BitBtn1Click();
    const QString& lastPath() const { return lastPath_; }

private:
    db::Database& db_;
    std::function<int()> userId_;
    std::function<int()> year_;
    std::function<bool()> excelRun_;
    QString lastPath_;
};

}  // namespace quorvel::reports
