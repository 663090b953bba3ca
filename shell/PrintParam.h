#pragma once
// The window "Параметри на разпечатваните форми": for each kind of printed document the printer and the left and
// top offsets of the workstation table LocUser.db, and a test print of the kind's empty blank. Created on demand,
// owned by the main window under the name "PrintParam"; opening it again replaces the earlier one.
//
// The window edits a copy of the table's one row. "Запис" (in any group) checks every offset and stores the whole
// row, all ten kinds, and puts the twenty offsets into CommonVar.PrintOffsets at once; a test print uses what is
// stored, never what is typed but not yet saved.

#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "shell/LocUser.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace quorvel {

namespace report {
class ReportForm;
}

class TPrintParam : public QWidget {
    Q_OBJECT
public:
    explicit TPrintParam(QWidget* parent = nullptr);
    ~TPrintParam() override;

    // Frees an older "PrintParam" of the main window, creates the window owned by it, reads the row afresh and
    // shows the window centred on the main window.
    static TPrintParam* open(QWidget* mainWindow);

    // The names of the installed printers in the order of the system's list (tests put a list of their own).
    using PrinterList = std::function<QStringList()>;
    static PrinterList& printerNames();

    // One group of the window: a kind of document with its edits and buttons.
    struct Group {
        DocKind kind;
        QGroupBox* box = nullptr;
        QLineEdit* top = nullptr;       // objectName: the kind's top offset column
        QLineEdit* left = nullptr;      // objectName: the kind's left offset column
        QComboBox* printer = nullptr;   // objectName: the kind's printer column
        QPushButton* save = nullptr;    // "Запис": BitBtn1 in the first group, SaveButton_<kind> in the others
        QPushButton* test = nullptr;    // "Тест печат"; none for the doctor's data sheet
    };
    const std::vector<Group>& groups() const { return groups_; }
    const Group& group(DocKind kind) const;

    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* BitBtn2 = nullptr;  // "Изход"

    // Reads the row of the workstation table into the edits and the printer boxes.
    void FormShow();
    // "Запис": checks the twenty offsets, stores the whole row and copies the offsets into CommonVar.PrintOffsets.
    // False (and nothing stored) when an offset is not a whole number or the table cannot be written; the user
    // is told which.
    bool BitBtn1Click();
    // "Тест печат" of a kind: the kind's empty blank on the stored printer with the offsets in force.
    void testPrint(DocKind kind);

    // The text a printer box shows for a stored printer that is no longer installed.
    static QString missingPrinterText(const QString& name);

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void buildGroup(const DocKindInfo& info, int index);
    void fillPrinterBox(QComboBox* box, const QStringList& installed, const QString& stored);
    QString chosenPrinter(const Group& g) const;

    std::vector<Group> groups_;
    QVariantMap row_;  // the row as read when the window opened or last saved
    std::map<DocKind, std::unique_ptr<report::ReportForm>> testForms_;
};

}  // namespace quorvel
