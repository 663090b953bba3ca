#include "examination/MkbSelectForm.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QHeaderView>
#include <QTreeWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "examination/DiagnosisEntry.h"
#include "examination/ExamWindow.h"
#include "platform/localdb/LocalTable.h"
#include "platform/ui/CallWait.h"
#include "platform/ui/Keyboard.h"
#include "shell/CommonVarHelpers.h"

namespace quorvel {

TMKBSelectForm::TMKBSelectForm(TMDIChild* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), owner_(owner)
{
    setObjectName(QStringLiteral("SelMKBByName"));
    setWindowTitle(QString());
    setAttribute(Qt::WA_DeleteOnClose);
    setStyleSheet(QStringLiteral("TMKBSelectForm { background: #fdfdf5; border: 1px solid #8a9bb0; }"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(3);
    auto* top = new QHBoxLayout;
    Edit1 = new QLineEdit;
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setPlaceholderText(QStringLiteral("част от името на заболяването"));
    BitBtn1 = new QPushButton(QStringLiteral("X"));
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setFixedWidth(26);
    top->addWidget(Edit1, 1);
    top->addWidget(BitBtn1);
    DBLookupListBox1 = new QTreeWidget;
    DBLookupListBox1->setObjectName(QStringLiteral("DBLookupListBox1"));
    DBLookupListBox1->setColumnCount(2);
    DBLookupListBox1->setHeaderHidden(true);
    DBLookupListBox1->setRootIsDecorated(false);
    DBLookupListBox1->setUniformRowHeights(true);
    DBLookupListBox1->setColumnWidth(0, 62);
    v->addLayout(top);
    v->addWidget(DBLookupListBox1, 1);
    resize(520, 300);
    connect(Edit1, &QLineEdit::textChanged, this, [this] { Edit1Change(); });
    connect(DBLookupListBox1, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { DBLookupListBox1Click(DBLookupListBox1->indexOfTopLevelItem(item)); });
    ui::openRowsByReturn(DBLookupListBox1, ui::OpensBy::Click);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    SetWindowAlpha(this, 230, AlphaVariant::Opacity);
}

void TMKBSelectForm::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    activateWindow();
    Edit1->setFocus();
}

void TMKBSelectForm::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() != QEvent::ActivationChange) return;
    // It closes when the doctor turns to something else.
    if (isActiveWindow()) wasActive_ = true;
    else if (wasActive_ && isVisible()) close();
}

void TMKBSelectForm::Edit1Change()
{
    const std::optional<QString> pattern = DiagnosisRules::nameSearchPattern(Edit1->text());
    if (!pattern) return;  // a single letter searches nothing; the list stays as it was
    ++searches_;
    try {
        rows_ = localcodes::searchByName(*pattern);
    } catch (const localdb::LocalError&) {
        rows_.clear();
    }
    DBLookupListBox1->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<int>(rows_.size()));
    for (const MkbRow& r : rows_) {
        auto* item = new QTreeWidgetItem({r.code, r.name});
        item->setToolTip(1, r.name);
        items << item;
    }
    DBLookupListBox1->addTopLevelItems(items);
}

void TMKBSelectForm::DBLookupListBox1Click(int row)
{
    if (row < 0 || row >= static_cast<int>(rows_.size()) || rows_[static_cast<size_t>(row)].id.isNull()) return;
    // The window's checks of the chosen diagnosis may open message boxes. Run inside this click they would take
    // the activation from the form, which then closes and frees itself while the list is still in its click
    // handler. So the form closes first and the window takes the code once the click has returned; the hand-off
    // carries only values and the window's own pointers, nothing of the form.
    const int kind = TargetKind;
    const QVariant id = rows_[static_cast<size_t>(row)].id;
    const QPointer<QObject> sender = TargetSender;
    if (QPointer<TMDIChild> owner = owner_.data()) {
        ui::afterCalls(owner.data(), [owner, kind, id, sender] {
            if (owner) owner->takeDiagnosisByName(kind, id, sender.data());
        });
    }
    close();
}

void TMKBSelectForm::BitBtn1Click() { close(); }

}  // namespace quorvel
