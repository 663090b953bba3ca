#include "patients/PatientSelect.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "patients/PatientForm.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Windows.h"
#include "shell/DataModule1.h"
#include "shell/ErrorLog.h"
#include "shell/FormRegistry.h"
#include "shell/MainMenu.h"

namespace quorvel {

namespace {
const char* const kColumns[] = {"NAME", "SECOND_NAME", "FAMILI_NAME", "EGN"};
}

PatientSelectModel::PatientSelectModel(db::Table& table, QObject* parent) : QAbstractTableModel(parent), table_(table) {}

void PatientSelectModel::reset()
{
    beginResetModel();
    endResetModel();
}

int PatientSelectModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !table_.isOpen() ? 0 : table_.rowCount();
}

int PatientSelectModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant PatientSelectModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) return {};
    return table_.value(index.row(), QLatin1String(kColumns[index.column()])).toString().trimmed();
}

QVariant PatientSelectModel::headerData(int section, Qt::Orientation o, int role) const
{
    static const QString headers[] = {QStringLiteral("Име"), QStringLiteral("Презиме"), QStringLiteral("Фамилия"),
                                      QStringLiteral("ЕГН")};
    if (role != Qt::DisplayRole || o != Qt::Horizontal || section < 0 || section > 3) return {};
    return headers[section];
}

// ---------------------------------------------------------------------------------------------------------

TPatientSelect::TPatientSelect(TDataModule1& dm, QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint),
      dm_(dm),
      tra_(std::make_unique<db::Transaction>(dm.SanvoroDB, db::TransactionParams::report())),
      table_(std::make_unique<db::Table>(dm.SanvoroDB, *tra_, QStringLiteral("PATIENT"), QStringLiteral("PATIENT_ID")))
{
    setObjectName(QStringLiteral("PatientSelect"));
    setWindowTitle(QStringLiteral("Пациенти"));
    setAttribute(Qt::WA_DeleteOnClose);
    table_->setOrder(QStringLiteral("EGN"));
    model_ = new PatientSelectModel(*table_, this);

    Grid = new QTableView(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setModel(model_);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->horizontalHeader()->setStretchLastSection(true);

    EgnEdit = new QLineEdit(this);
    EgnEdit->setObjectName(QStringLiteral("EgnEdit"));
    EgnEdit->setMaxLength(10);
    NameEdit = new QLineEdit(this);
    NameEdit->setObjectName(QStringLiteral("NameEdit"));
    FamilyEdit = new QLineEdit(this);
    FamilyEdit->setObjectName(QStringLiteral("FamilyEdit"));
    EgnButton = new QPushButton(QStringLiteral("Да"), this);
    EgnButton->setObjectName(QStringLiteral("EgnButton"));
    NameButton = new QPushButton(QStringLiteral("Да"), this);
    NameButton->setObjectName(QStringLiteral("NameButton"));
    ExitButton = new QPushButton(QStringLiteral("Изход"), this);
    ExitButton->setObjectName(QStringLiteral("ExitButton"));

    auto* layout = new QGridLayout(this);
    layout->addWidget(Grid, 0, 0, 1, 6);
    layout->addWidget(new QLabel(QStringLiteral("ЕГН"), this), 1, 0);
    layout->addWidget(EgnEdit, 1, 1);
    layout->addWidget(EgnButton, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("Име"), this), 2, 0);
    layout->addWidget(NameEdit, 2, 1);
    layout->addWidget(new QLabel(QStringLiteral("Фамилия"), this), 2, 2);
    layout->addWidget(FamilyEdit, 2, 3);
    layout->addWidget(NameButton, 2, 4);
    layout->addWidget(ExitButton, 2, 5);
    layout->setRowStretch(0, 1);
    resize(640, 480);

    connect(EgnButton, &QPushButton::clicked, this, &TPatientSelect::findByEgn);
    connect(NameButton, &QPushButton::clicked, this, &TPatientSelect::findByName);
    connect(ExitButton, &QPushButton::clicked, this, &QWidget::close);
    connect(Grid, &QTableView::doubleClicked, this, &TPatientSelect::openCurrent);
}

TPatientSelect::~TPatientSelect()
{
    table_->close();
    if (tra_->isActive()) tra_->commit();
}

TPatientSelect* TPatientSelect::open(QWidget* mainWindow, TDataModule1& dm)
{
    return qobject_cast<TPatientSelect*>(mainmenu::openKeep(
        QStringLiteral("PatientSelect"), [&dm](QWidget* owner) -> QWidget* { return new TPatientSelect(dm, owner); }));
}

TPatientForm* TPatientSelect::card() const
{
    return card_ ? card_ : FormRegistry::instance().get<TPatientForm>(QStringLiteral("PatientForm"));
}

int TPatientSelect::currentPatientId() const
{
    const QModelIndex i = Grid->currentIndex();
    if (!i.isValid() || !table_->isOpen() || i.row() >= table_->rowCount()) return 0;
    return table_->value(i.row(), QStringLiteral("PATIENT_ID")).toInt();
}

void TPatientSelect::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    reload();
}

void TPatientSelect::reload()
{
    const int current = currentPatientId();
    try {
        table_->close();
        // A fresh read: what other workstations and the card committed since.
        if (tra_->isActive()) tra_->commit();
        tra_->start();
        table_->open();
    } catch (const db::DbError& e) {
        appendErrorEntry(QStringLiteral("Пациенти: ") + e.message());
        ui::showMessage(QStringLiteral("Внимание!"), QStringLiteral("Списъкът с пациенти не може да бъде прочетен!\n") +
                                                         e.message());
    }
    model_->reset();
    if (current) moveTo(current);
}

void TPatientSelect::moveTo(const QVariant& patientId)
{
    const int row = table_->findKey(patientId);
    if (row < 0) return;
    Grid->setCurrentIndex(model_->index(row, 0));
    Grid->scrollTo(model_->index(row, 0));
}

void TPatientSelect::findByEgn()
{
    const QString egn = EgnEdit->text();
    if (egn.size() != 10) return;
    reload();
    try {
        const QVariant id = db::scalar(*tra_, QStringLiteral("SELECT PATIENT_ID FROM PATIENT WHERE EGN = ?"), {egn});
        if (id.isValid()) moveTo(id);
    } catch (const db::DbError& e) {
        appendErrorEntry(QStringLiteral("Пациенти: ") + e.message());
    }
}

void TPatientSelect::findByName()
{
    // Names are stored in capitals, so what is typed is looked up in capitals.
    const QString name = NameEdit->text().trimmed().toUpper();
    const QString family = FamilyEdit->text().trimmed().toUpper();
    if (name.isEmpty() && family.isEmpty()) return;
    QStringList where;
    QVariantList params;
    if (!name.isEmpty()) {
        where << QStringLiteral("NAME STARTING WITH ?");
        params << name;
    }
    if (!family.isEmpty()) {
        where << QStringLiteral("FAMILI_NAME STARTING WITH ?");
        params << family;
    }
    try {
        const QVariant id = db::scalar(
            *tra_, QStringLiteral("SELECT FIRST 1 PATIENT_ID FROM PATIENT WHERE %1 ORDER BY EGN").arg(where.join(" AND ")),
            params);
        if (id.isValid()) moveTo(id);
    } catch (const db::DbError& e) {
        appendErrorEntry(QStringLiteral("Пациенти: ") + e.message());
    }
}

void TPatientSelect::openCurrent()
{
    const int id = currentPatientId();
    TPatientForm* form = card();
    if (!id || !form) return;
    // The list follows what the card stores.
    connect(form, &TPatientForm::patientStored, this, &TPatientSelect::reload, Qt::UniqueConnection);
    form->setEnabled(true);
    form->openPatient(id);
}

}  // namespace quorvel
