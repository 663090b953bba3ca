/*
 * Edits named sets of six package and test pairs, one set at a time. sets_ holds the sets as last
 * read, index_ the one on display, and edit_ the working copy that the boxes write to as the user
 * types or chooses. Moving between sets goes through showSet, which replaces edit_ and refills the
 * boxes from it. save() hands the store both the set as read and edit_, so that a change made
 * elsewhere in the meantime can be noticed, then reads all sets again.
 */
#include "examination/TipObs.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include "platform/db/DbError.h"
#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"

namespace quorvel {

namespace {
const QString kCaution = QStringLiteral("Внимание");
}

TTipObs::TTipObs(db::Database& db, QWidget* parent) : QWidget(parent, Qt::Window), store_(db)
{
    // Closing destroys the window together with edit_, so a pointer to it must not be used
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Типизирано изследване"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Тип"), this), 0, 0);
    DBEdit1 = ui::lineEdit(this, "DBEdit1", 100);
    grid->addWidget(DBEdit1, 0, 1, 1, 3);
    // textEdited comes only from the user's typing, not from the setText in showSet, so showing a
    // set does not write back into edit_. The boxes' activated signal works the same way.
    connect(DBEdit1, &QLineEdit::textEdited, this, [this](const QString& t) { edit_.name = t; });
    for (int i = 0; i < 6; ++i) {
        packets[i] = ui::comboBox(this, QByteArray("DBLookupComboBox" + QByteArray::number(i + 1)).constData(), 30);
        tests[i] = ui::comboBox(this, QByteArray("DBLookupComboBox" + QByteArray::number(i + 7)).constData(), 30);
        grid->addWidget(new QLabel(QStringLiteral("Пакет"), this), 1 + i, 0);
        grid->addWidget(packets[i], 1 + i, 1);
        grid->addWidget(new QLabel(QStringLiteral("Изследване"), this), 1 + i, 2);
        grid->addWidget(tests[i], 1 + i, 3);
        packets[i]->installEventFilter(this);
        tests[i]->installEventFilter(this);
        connect(packets[i], &QComboBox::activated, this, [this, i] { packetCloseUp(i); });
        connect(tests[i], &QComboBox::activated, this, [this, i](int r) {
            if (r >= 0) edit_.tests[i] = tests[i]->itemData(r).toString();
        });
    }
    auto* buttons = new QHBoxLayout;
    BitBtn1 = ui::button(this, "BitBtn1", QStringLiteral("Нов"));
    BitBtn2 = ui::button(this, "BitBtn2", QStringLiteral("Запис"));
    BitBtn4 = ui::button(this, "BitBtn4", QStringLiteral("<<"));
    BitBtn3 = ui::button(this, "BitBtn3", QStringLiteral(">>"));
    BitBtn5 = ui::button(this, "BitBtn5", QStringLiteral("Изход"));
    for (QPushButton* b : {BitBtn1, BitBtn2, BitBtn4, BitBtn3, BitBtn5}) buttons->addWidget(b);
    grid->addLayout(buttons, 7, 0, 1, 4);
    connect(BitBtn1, &QPushButton::clicked, this, &TTipObs::newSet);
    connect(BitBtn2, &QPushButton::clicked, this, &TTipObs::save);
    connect(BitBtn3, &QPushButton::clicked, this, &TTipObs::next);
    connect(BitBtn4, &QPushButton::clicked, this, &TTipObs::prior);
    connect(BitBtn5, &QPushButton::clicked, this, &QWidget::close);

    try {
        packages_ = store_.packages();
        reload();
    } catch (const db::DbError& e) {
        ui::showMessage(kCaution, QString::fromUtf8(e.what()));
    }
    // The package lists must be filled before the first showSet, because showRow looks the
    // packages up in them. Entry 0 is blank and stands for no package.
    for (int i = 0; i < 6; ++i) {
        packets[i]->addItem(QString(), QVariant());
        for (const PackageItem& p : packages_) packets[i]->addItem(p.name, p.id);
    }
    // An empty table starts with a new set.
    if (sets_.empty()) newSet();
    else showSet(0);
}

void TTipObs::reload()
{
    sets_ = store_.all();
}

// An index equal to sets_.size() shows an empty set, the new one. edit_ is replaced first, since
// the filling of the lists and rows below reads from it.
void TTipObs::showSet(int index)
{
    index_ = index;
    edit_ = index < static_cast<int>(sets_.size()) ? sets_[index] : TestSet{};
    showing_ = true;
    DBEdit1->setText(edit_.name);
    // Rows 1 to 5; row 6 shares the list of row 5.
    for (int i = 0; i < 5; ++i) fillTests(i, edit_.packages[i]);
    for (int i = 0; i < 6; ++i) showRow(i);
    showing_ = false;
}

// Rows count from 0 here, so a call for row 4 or 5 refills both of the last two boxes. When the
// read fails, the lists keep just their blank entry.
void TTipObs::fillTests(int row, const QVariant& packageId)
{
    std::vector<int> rows{row};
    if (row >= 4) rows = {4, 5};  // one list for rows 5 and 6
    std::vector<TestItem> items;
    try {
        items = store_.tests(packageId);
    } catch (const db::DbError& e) {
        ui::showMessage(kCaution, QString::fromUtf8(e.what()));
    }
    for (int r : rows) {
        tests[r]->clear();
        tests[r]->addItem(QString(), QString());
        for (const TestItem& t : items) tests[r]->addItem(t.name, t.code);
        // Clearing the list lost the box's choice; it is set again from edit_.
        showRow(r);
    }
}

// Nothing chosen selects the blank entry 0. A value the list does not hold makes findData return
// -1, which leaves the box without a choice; edit_ is not changed here.
void TTipObs::showRow(int row)
{
    const int p = edit_.packages[row].isNull() ? 0 : packets[row]->findData(edit_.packages[row]);
    packets[row]->setCurrentIndex(p);
    tests[row]->setCurrentIndex(edit_.tests[row].isEmpty() ? 0 : tests[row]->findData(edit_.tests[row]));
}

void TTipObs::packetCloseUp(int row)
{
    const QVariant id = packets[row]->currentData();
    edit_.packages[row] = id;
    if (!id.isNull()) fillTests(row, id);
}

// The test goes with the package, since it was chosen from that package's list.
void TTipObs::clearPacket(int row)
{
    edit_.packages[row] = QVariant();
    edit_.tests[row].clear();
    showRow(row);
}

void TTipObs::clearTest(int row)
{
    edit_.tests[row].clear();
    showRow(row);
}

// A right press on one of the twelve boxes empties it. Returning true keeps the press from the box
// itself; other events go on as usual.
bool TTipObs::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::RightButton) {
        for (int i = 0; i < 6; ++i) {
            if (watched == packets[i]) {
                clearPacket(i);
                return true;
            }
            if (watched == tests[i]) {
                clearTest(i);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, e);
}

void TTipObs::newSet()
{
    // With three stored sets index_ becomes 3, which save() takes as the sign of a new set.
    // Nothing is stored until then.
    showSet(static_cast<int>(sets_.size()));
}

void TTipObs::save()
{
    const bool isNew = index_ >= static_cast<int>(sets_.size());
    const TestSet asRead = isNew ? TestSet{} : sets_[index_];
    try {
        QVariant id;
        // The store compares against the set as last read, or against an empty one for a new set.
        const SaveResult r = store_.save(asRead, edit_, &id);
        if (r == SaveResult::Unchanged) return;
        if (r == SaveResult::Conflict)
            ui::showMessage(kCaution, QStringLiteral("Комплектът е променен от друга работна станция. "
                                                     "Показан е записаният; въведете промените отново."));
        reload();
        // The set is found by its id, as the fresh read may place it elsewhere: the stored one
        // after a conflict, otherwise the id the save gave back. When no set has that id, the
        // first is shown.
        int at = 0;
        for (int i = 0; i < static_cast<int>(sets_.size()); ++i)
            if (sets_[i].id == (r == SaveResult::Conflict ? asRead.id : id)) at = i;
        if (sets_.empty()) newSet();
        else showSet(at);
    } catch (const db::DbError& e) {
        // An error in the save or the reload skips showSet, so what the user entered stays in the
        // window.
        ui::showMessage(kCaution, QString::fromUtf8(e.what()));
    }
}

void TTipObs::next()
{
    // Stops at the last stored set; a new set has no next one.
    if (index_ + 1 < static_cast<int>(sets_.size())) showSet(index_ + 1);
}

void TTipObs::prior()
{
    // From a new set after three stored ones, index_ is 3 and this shows index 2, the last stored.
    if (index_ > 0) showSet(std::min(index_, static_cast<int>(sets_.size())) - 1);
}

}  // namespace quorvel
