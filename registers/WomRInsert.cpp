/*
 * Lets the user pick a workbook and replaces the maternal register with its rows, showing the
 * progress as a status text and a log. Both import buttons lead to runImport and differ only in
 * the layout they pass. It chooses the file, finds the database, opens the workbook, and then
 * hands the parsed rows to replaceMaternalRegister.
 */
#include "registers/WomRInsert.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/db/Database.h"
#include "platform/office/WorkbookReader.h"
#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"
#include "registers/ImportStatus.h"
#include "shell/DataModule1.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"

namespace quorvel {

TWomRInsert::TWomRInsert(QWidget* parent, db::Database* db)
    : QWidget(parent, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint), db_(db)
{
    setWindowTitle(QStringLiteral("Поставяне на регистър майчино здравеопазване"));
    auto* lay = new QVBoxLayout(this);
    auto* status = new QHBoxLayout;
    Label1 = new QLabel(QStringLiteral("Статус"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    status->addWidget(Label1);
    status->addWidget(Label2, 1);
    lay->addLayout(status);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setMinimumSize(560, 280);
    lay->addWidget(Memo1);
    auto* buttons = new QHBoxLayout;
    // These buttons start without a parent; adding their row to the window's layout below gives
    // them one, and with it an owner.
    BitBtn2 = ui::button(nullptr, "BitBtn2", QStringLiteral("Импорт ОПЛ"));
    BitBtn3 = ui::button(nullptr, "BitBtn3", QStringLiteral("Импорт СИМП"));
    BitBtn1 = ui::button(nullptr, "BitBtn1", QStringLiteral("Изход"));
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn3);
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    lay->addLayout(buttons);

    chooseFile = [this] { return QFileDialog::getOpenFileName(this, QString()); };
    connect(BitBtn1, &QPushButton::clicked, this, &QWidget::close);
    connect(BitBtn2, &QPushButton::clicked, this,
            [this] { runImport(patientregisters::MaternalLayout::GeneralPractitioner); });
    connect(BitBtn3, &QPushButton::clicked, this,
            [this] { runImport(patientregisters::MaternalLayout::Specialist); });
}

// A database given to the constructor or setDatabase wins. Otherwise the main window's data module
// is asked at the time of each call, so the window can be built before that module is there. The
// result is null when either is absent.
db::Database* TWomRInsert::database() const
{
    if (db_) return db_;
    TMainForm* main = mainmenu::mainWindow();
    TDataModule1* dm = main ? main->dataModule1() : nullptr;
    return dm ? &dm->SanvoroDB : nullptr;
}

void TWomRInsert::runImport(patientregisters::MaternalLayout layout)
{
    // The file first: a choice given up begins nothing, and the window says so.
    const QString path = chooseFile ? chooseFile() : QString();
    // Leaving here, before the log is cleared, keeps the lines of the previous import on view.
    if (path.isEmpty()) {
        Label2->setText(importstatus::kImportNoFile);
        return;
    }
    Memo1->clear();
    Memo1->appendPlainText(
        QStringLiteral("Обновяване на регистър майчино здравеопазване в програмата и подадени от външен носител!"));
    Memo1->appendPlainText(QStringLiteral(" "));
    Label2->setText(importstatus::kImportRunning);
    // The whole workbook is read and the register replaced in one transaction: a workbook that cannot be read,
    // or a refusal of the database halfway, leaves the register as it was.
    db::Database* db = database();
    office::Workbook book;
    QString error;
    // The database is tested first, so without one the workbook is not opened and the status
    // changes with no message box. A workbook that fails to open shows the reader's own error
    // text.
    if (!db || !book.open(path, &error)) {
        if (db) ui::showMessage(QStringLiteral("Грешка"), error);
        Label2->setText(importstatus::kImportStopped);
        return;
    }
    // Override cursors stack in Qt, so this call needs exactly one restore on either path below.
    // In the error path it comes before the message box, which would otherwise appear under the
    // wait cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        const QStringList log = patientregisters::replaceMaternalRegister(*db, patientregisters::maternalRows(book, layout));
        QApplication::restoreOverrideCursor();
        // The lines are added only after the replacement has succeeded; after a database error the
        // log holds just the heading and the blank line.
        for (const QString& line : log) Memo1->appendPlainText(line);
    } catch (const db::DbError& e) {
        QApplication::restoreOverrideCursor();
        ui::showMessage(QStringLiteral("Грешка"), e.message());
        Label2->setText(importstatus::kImportStopped);
        return;
    }
    Label2->setText(importstatus::kImportDone);
}

}  // namespace quorvel
