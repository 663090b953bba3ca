#include "examination/MkbChoose.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QPointer>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "examination/ExamControls.h"
#include "examination/LocalCodes.h"
#include "platform/localdb/LocalTable.h"
#include "platform/ui/Keyboard.h"
#include "shell/CommonVar.h"
#include "shell/ContextHelp.h"
#include "shell/FormRegistry.h"

namespace quorvel {

namespace {

const QString kGroupsFile = QStringLiteral("LoMKBGr.db");

QTreeWidgetItem* node(const QString& caption, const QVariant& key, TMKBChoose::NodeKind kind)
{
    auto* item = new QTreeWidgetItem({caption});
    item->setData(0, TMKBChoose::KeyRole, key);
    item->setData(0, TMKBChoose::KindRole, int(kind));
    item->setToolTip(0, caption);
    // A group shows that it can be opened before its children are read.
    if (kind == TMKBChoose::GroupNode) item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return item;
}

}  // namespace

TMKBChoose::TMKBChoose(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("MKBChoose"));
    setWindowTitle(QStringLiteral("МКБ - 10"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    TreeView1 = new QTreeWidget;
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setUniformRowHeights(true);
    TreeView1->setExpandsOnDoubleClick(false);
    v->addWidget(TreeView1);
    resize(560, 620);
    connect(TreeView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* n) { TreeView1Click(n); });
    connect(TreeView1, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* n) { loadChildren(n); });
    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* n) { TreeView1DblClick(n); });
    ui::openRowsByReturn(TreeView1);
    FormCreate();
}

TMKBChoose* TMKBChoose::shared()
{
    if (auto* t = FormRegistry::instance().get<TMKBChoose>(QStringLiteral("MKBChoose"))) return t;
    static QPointer<TMKBChoose> own;
    if (!own) own = new TMKBChoose;
    return own;
}

void TMKBChoose::FormCreate()
{
    TreeView1->clear();
    loadedStamp_ = localcodes::stamp(kGroupsFile);
    try {
        for (const MkbGroupRow& g : localcodes::topGroups())
            TreeView1->addTopLevelItem(node(g.name, g.id, GroupNode));
    } catch (const localdb::LocalError&) {
        // no cache yet: an empty tree
    }
}

void TMKBChoose::openFor(QWidget* examinationWindow, const QString& boxName, const QString& defaultGroup)
{
    CommonVar.MkbTargetForm = examinationWindow;
    CommonVar.MkbTargetName = boxName;
    // A refill of the cache since the tree was read (the first log-in of a new practice) brings the groups in.
    if (localcodes::stamp(kGroupsFile) != loadedStamp_) FormCreate();
    for (int i = 0; i < TreeView1->topLevelItemCount(); ++i) TreeView1->topLevelItem(i)->setExpanded(false);
    if (!defaultGroup.isEmpty())
        for (QTreeWidgetItem* n : TreeView1->findItems(defaultGroup, Qt::MatchExactly | Qt::MatchRecursive))
            n->setExpanded(true);
    if (QWidget* main = FormRegistry::instance().get<QWidget>(QStringLiteral("MainForm")); main && main->isVisible()) {
        move(main->geometry().center() - rect().center());
    } else if (QScreen* s = QGuiApplication::primaryScreen()) {
        move(s->availableGeometry().center() - rect().center());
    }
    show();
    raise();
}

void TMKBChoose::loadChildren(QTreeWidgetItem* n)
{
    // A code has no children: its key is no group's, and reading with it could show groups of another key.
    if (!n || n->childCount() > 0 || n->data(0, KindRole).toInt() == CodeNode) return;
    const int key = n->data(0, KeyRole).toInt();
    try {
        for (const MkbGroupRow& g : localcodes::childGroups(key)) n->addChild(node(g.name, g.id, GroupNode));
        for (const MkbRow& c : localcodes::codesOfGroup(key))
            n->addChild(node(c.name + QLatin1Char(' ') + c.code, c.id, CodeNode));
    } catch (const localdb::LocalError&) {
        return;
    }
    if (n->childCount() == 0) n->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

void TMKBChoose::TreeView1Click(QTreeWidgetItem* n)
{
    if (helpClick(204)) return;
    loadChildren(n);
}

void TMKBChoose::TreeView1DblClick(QTreeWidgetItem* n)
{
    // The tree closes before the box takes the code: the box's checks may open message boxes, and those belong
    // above the examination window, not under a tree that stays on top.
    const QVariant key = n && n->data(0, KindRole).toInt() == CodeNode ? n->data(0, KeyRole) : QVariant();
    close();
    if (key.isNull() || !CommonVar.MkbTargetForm) return;
    if (auto* box = CommonVar.MkbTargetForm->findChild<TDBLookupComboBox*>(CommonVar.MkbTargetName)) box->acceptKey(key);
}

}  // namespace quorvel
