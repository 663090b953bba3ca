#pragma once
// The ICD group tree: a tool window that stays on top and offers the diagnosis code list of the local cache by
// its chapters and blocks. A double click on a code puts it into the diagnosis box the examination window named
// when it opened the tree (CommonVar.MkbTargetForm / MkbTargetName) and runs that box's own close-up. One tree
// serves every examination window; the children of a group are read when the group is first opened.

#include <QDateTime>
#include <QWidget>

class QTreeWidget;
class QTreeWidgetItem;

namespace quorvel {

class TMKBChoose : public QWidget {
    Q_OBJECT
public:
    enum NodeKind { GroupNode = 0, CodeNode = 1 };
    static constexpr int KeyRole = Qt::UserRole;
    static constexpr int KindRole = Qt::UserRole + 1;

    explicit TMKBChoose(QWidget* parent = nullptr);

    // The program's tree (the one made at start); made here when the program has none (a window opened alone).
    static TMKBChoose* shared();

    QTreeWidget* TreeView1;

    void FormCreate();
    // Opens the tree for the diagnosis box named boxName of the examination window: top-level groups
    // collapsed, the practice's default group (COMMONDATA.DEFAULT_MKB_GROUP) opened, the window shown.
    void openFor(QWidget* examinationWindow, const QString& boxName, const QString& defaultGroup);
    void TreeView1Click(QTreeWidgetItem* node);
    void TreeView1DblClick(QTreeWidgetItem* node);

private:
    void loadChildren(QTreeWidgetItem* node);
    QDateTime loadedStamp_;
};

}  // namespace quorvel
