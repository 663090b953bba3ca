#pragma once
// "Поставяне на регистър майчино здравеопазване": replaces the maternal register with the one a workbook holds,
// in the general practitioner's or the specialist's layout. Made once at start, only shown and hidden.

#include <QWidget>
#include <functional>

#include "registers/MaternalImport.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace quorvel {

class TWomRInsert : public QWidget {
    Q_OBJECT
public:
    explicit TWomRInsert(QWidget* parent = nullptr, db::Database* db = nullptr);

    void setDatabase(db::Database* db) { db_ = db; }
    // The file dialog; an empty path is a cancelled dialog. Tests put their own choice here.
    std::function<QString()> chooseFile;

    QLabel *Label1, *Label2;  // "Статус" and the status text
    QPlainTextEdit* Memo1;    // the log
    QPushButton* BitBtn1;     // "Изход"
    QPushButton* BitBtn2;     // "Импорт ОПЛ"
    QPushButton* BitBtn3;     // "Импорт СИМП"

    void runImport(patientregisters::MaternalLayout layout);

private:
    db::Database* database() const;

    db::Database* db_;
};

}  // namespace quorvel
