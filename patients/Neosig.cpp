/*
 * Marks patients as insured or uninsured, either the whole register at once or from a chosen text
 * file, and writes the results into a read-only memo. The buttons lead to markAll and applyList,
 * which leave the database work to patients::UninsuredList and handle the question, the messages
 * and the database errors here. Both reach the database through dm() at the moment of use.
 */
#include "patients/Neosig.h"

#include <QFileDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "patients/UninsuredList.h"
#include "platform/db/DbError.h"
#include "platform/ui/Messages.h"
#include "shell/DataModule1.h"
#include "shell/ErrorLog.h"
#include "shell/FormRegistry.h"

namespace quorvel {

namespace {
const QString kCaution = QStringLiteral("Внимание!");
}

TNeosig::TNeosig(TDataModule1* dm, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), dm_(dm)
{
    setObjectName(QStringLiteral("Neosig"));
    setWindowTitle(QStringLiteral("Поставяне на списъка на неосигурените"));
    setEnabled(false);  // the menu command enables it
    InsuredButton = new QPushButton(QStringLiteral("Осигурени / Всички"), this);
    InsuredButton->setObjectName(QStringLiteral("InsuredButton"));
    UninsuredButton = new QPushButton(QStringLiteral("Неосигурени / Всички"), this);
    UninsuredButton->setObjectName(QStringLiteral("UninsuredButton"));
    ListButton = new QPushButton(QStringLiteral("Списък на неосигурените от РЗОК"), this);
    ListButton->setObjectName(QStringLiteral("ListButton"));
    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setReadOnly(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(InsuredButton);
    layout->addWidget(UninsuredButton);
    layout->addWidget(ListButton);
    layout->addWidget(Memo, 1);
    resize(420, 380);
    // The lambdas fix the argument: connected directly, markAll would receive the button's checked
    // state, which is false for a plain push button, as insured.
    connect(InsuredButton, &QPushButton::clicked, this, [this] { markAll(true); });
    connect(UninsuredButton, &QPushButton::clicked, this, [this] { markAll(false); });
    connect(ListButton, &QPushButton::clicked, this, &TNeosig::applyList);
}

// Without a module of its own the window looks DataModule1 up at each call, so it can be built
// before that module exists. Callers get a reference and need no null check: a missing module ends
// in an exception.
TDataModule1& TNeosig::dm() const
{
    TDataModule1* d = dm_ ? dm_ : FormRegistry::instance().get<TDataModule1>(QStringLiteral("DataModule1"));
    if (!d) throw std::runtime_error("DataModule1 is not created");
    return *d;
}

// Hands out the stored function itself, so an assignment to the result replaces the dialog for
// each TNeosig from then on.
std::function<QString(QWidget*)>& TNeosig::chooseFile()
{
    static std::function<QString(QWidget*)> choose = [](QWidget* parent) {
        return QFileDialog::getOpenFileName(parent, QStringLiteral("Списък на неосигурените"), QString(),
                                            QStringLiteral("Текстови файлове (*.txt);;Всички файлове (*)"));
    };
    return choose;
}

void TNeosig::markAll(bool insured)
{
    // The whole register changes at once: the doctor confirms first.
    const QString question =
        insured ? QStringLiteral("Всички пациенти в регистъра ще бъдат маркирани като осигурени! Желаете ли да продължите?")
                : QStringLiteral("Всички пациенти в регистъра ще бъдат маркирани като неосигурени! Желаете ли да "
                                 "продължите?");
    if (!ui::ask(kCaution, question)) return;
    try {
        // The memo line is the return value of setAll, so it appears after the call has gone
        // through; a DbError leaves the memo as it was.
        Memo->appendPlainText(patients::UninsuredList::setAll(dm().SanvoroDB, insured));
    } catch (const db::DbError& e) {
        appendErrorEntry(QStringLiteral("Неосигурени: ") + e.message());
        ui::showMessage(kCaution, QStringLiteral("Промяната не е записана!\n") + e.message());
    }
}

// Two kinds of failure are kept apart: when applyFile returns false, its reason in error is shown
// as it stands; a DbError is also logged, and its message says that patients marked so far stay
// marked.
void TNeosig::applyList()
{
    const QString path = chooseFile()(this);
    // A cancelled dialog ends here, before the database is touched.
    if (path.isEmpty()) return;
    QString error;
    try {
        if (!patients::UninsuredList::applyFile(
                dm().SanvoroDB, path, [this](const QString& line) { Memo->appendPlainText(line); }, &error))
            ui::showMessage(kCaution, error);
    } catch (const db::DbError& e) {
        appendErrorEntry(QStringLiteral("Неосигурени: ") + e.message());
        ui::showMessage(kCaution,
                        QStringLiteral("Обработката на списъка е прекъсната! Отбелязаните дотук пациенти остават "
                                       "отбелязани.\n") + e.message());
    }
}

}  // namespace quorvel
