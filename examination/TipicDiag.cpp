/*
 * Edits the four template texts kept for each diagnosis. The user picks a diagnosis directly, or
 * first a group that leads to its diagnoses; the pick loads the template through DiagnosisCloseUp
 * into the memos and into asRead_. edited() lays the memo texts over asRead_, and the save button
 * passes both to the store, which tells whether anything changed or another station was faster.
 * After a save or a conflict the template is read again, so asRead_ matches what is stored. The
 * pickers are filled from local code tables, the templates come from the database.
 */
#include "examination/TipicDiag.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>

#include "examination/ExamControls.h"
#include "examination/LocalCodes.h"
#include "patients/FieldFilters.h"
#include "platform/db/ColumnWidths.h"
#include "platform/db/DbError.h"
#include "platform/ui/LengthLimit.h"
#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"

namespace quorvel {

namespace {
const QString kCaution = QStringLiteral("Внимание");
}

TTipicDiag::TTipicDiag(db::Database& db, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), texts_(db)
{
    // Closing destroys the window, and texts not saved by then go with it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Типизирани прегледи"));
    auto* grid = new QGridLayout(this);
    Label1 = new TClickLabel(QStringLiteral("МКБ"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new TClickLabel(QStringLiteral("Забол."), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    DBLookupComboBox1 = ui::comboBox(this, "DBLookupComboBox1", 40);
    DBLookupComboBox2 = ui::comboBox(this, "DBLookupComboBox2", 40);
    // Both pickers share one grid cell, so one of them must stay hidden; Label1Click and
    // GroupCloseUp swap them.
    DBLookupComboBox2->hide();
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(DBLookupComboBox1, 0, 1);
    grid->addWidget(DBLookupComboBox2, 0, 1);
    grid->addWidget(Label2, 0, 2);
    connect(Label1, &TClickLabel::clicked, this, &TTipicDiag::Label1Click);
    connect(Label2, &TClickLabel::clicked, this, &TTipicDiag::Label2Click);
    connect(DBLookupComboBox1, &QComboBox::activated, this, &TTipicDiag::DiagnosisCloseUp);
    connect(DBLookupComboBox2, &QComboBox::activated, this, &TTipicDiag::GroupCloseUp);

    const QString titles[4] = {QStringLiteral("Анамнеза"), QStringLiteral("Обективно състояние"),
                               QStringLiteral("Терапия"), QStringLiteral("Изследвания")};
    // The index i ties together the title, the memo, the column and the template's text, so the
    // four must keep one order. The buttons are numbered from 2 because BitBtn1 is the save
    // button.
    for (int i = 0; i < 4; ++i) {
        const QByteArray box = "GroupBox" + QByteArray::number(i + 1);
        auto* g = ui::groupBox(this, box.constData(), titles[i]);
        auto* l = new QVBoxLayout(g);
        memos[i] = new QPlainTextEdit(g);
        memos[i]->setObjectName(QStringLiteral("DBMemo%1").arg(i + 1));
        l->addWidget(memos[i]);
        const QByteArray name = "BitBtn" + QByteArray::number(i + 2);
        auto* clear = ui::button(g, name.constData(), QStringLiteral("X"), QStringLiteral("изтрий ->"));
        clear->setFixedWidth(28);
        l->addWidget(clear, 0, Qt::AlignRight);
        // Empties the memo only; the stored text stays until the save.
        connect(clear, &QPushButton::clicked, this, [this, i] { memos[i]->clear(); });
        // Two boxes in a row: i = 2 gives row 2, column 0, two columns wide, and i = 3 gives row
        // 2, column 2, one column wide.
        grid->addWidget(g, 1 + i / 2, (i % 2) * 2, 1, i % 2 ? 1 : 2);
    }
    // Diagnoses are looked up by Latin codes, the texts are written in Cyrillic.
    switchToLatinOnEnter(DBLookupComboBox1);
    switchToLatinOnEnter(DBLookupComboBox2);
    for (QPlainTextEdit* m : memos) switchToCyrillicOnEnter(m);
    // Each text takes at most what its column holds, as the database says; a longer one is refused, never cut.
    try {
        const QHash<QString, int> widths = db::textWidths(db, QStringLiteral("TIPIC_DIAG"));
        // A column missing from the widths gives 0 and leaves its memo without a limit.
        for (int i = 0; i < 4; ++i)
            if (const int width = widths.value(TypicalTexts::columns()[size_t(i)]); width > 0)
                ui::limitLength(memos[i], width, titles[i]);
    } catch (const db::DbError&) {
        // No widths to keep: the save meets the database's own word.
    }
    BitBtn1 = ui::button(this, "BitBtn1", QStringLiteral("Запис"));
    connect(BitBtn1, &QPushButton::clicked, this, &TTipicDiag::BitBtn1Click);
    grid->addWidget(BitBtn1, 3, 2, Qt::AlignRight);
    resize(720, 460);

    fillDiagnoses();
    try {
        const std::vector<QVariantList> groups = localcodes::select(
            QStringLiteral("LoMKBGr.db"), QStringLiteral("SELECT GROUP_ID, GROUP_NAME FROM LoMKBGr ORDER BY GROUP_ID"));
        for (const QVariantList& g : groups) DBLookupComboBox2->addItem(g.value(1).toString().trimmed(), g.value(0));
    } catch (const std::exception&) {
        // Without the local cache the group list stays empty; the diagnosis list says the same.
    }
    // A combo box selects its first entry when it is filled from empty; -1 takes that choice back,
    // so any group can be picked as a new one.
    DBLookupComboBox2->setCurrentIndex(-1);
    // Until a diagnosis is chosen the window shows the table's first template, not bound to any picker.
    if (auto t = texts_.first()) showTemplate(*t);
}

// Fills the diagnosis list with codes or names, as showCodes_ says, and keeps the chosen diagnosis
// by its MKB_ID, because the texts change between the two forms. Setting the index from code does
// not emit activated, so no template is loaded and unsaved memo texts survive the switch.
void TTipicDiag::fillDiagnoses()
{
    const QVariant current = DBLookupComboBox1->currentData();
    const int index = DBLookupComboBox1->currentIndex();
    DBLookupComboBox1->clear();
    try {
        const std::vector<QVariantList> rows = localcodes::select(
            QStringLiteral("LockMkb.db"),
            QStringLiteral("SELECT MKB_ID, MKB_CODE, DESEAS_NAME, GROUP_ID FROM LockMkb WHERE ACTIVE_MKB = ? "
                           "ORDER BY GROUP_ID, MKB_CODE"),
            {kActiveFlag});
        // Each entry carries its MKB_ID as the normal data and its GROUP_ID under Qt::UserRole +
        // 1, where GroupCloseUp looks for it.
        for (const QVariantList& r : rows) {
            DBLookupComboBox1->addItem(r.value(showCodes_ ? 1 : 2).toString().trimmed(), r.value(0));
            DBLookupComboBox1->setItemData(DBLookupComboBox1->count() - 1, r.value(3), Qt::UserRole + 1);
        }
    } catch (const std::exception&) {
        ui::showMessage(kCaution, QStringLiteral("Списъкът на заболяванията не може да бъде прочетен."));
    }
    // No choice before means none afterwards; without the test, the first entry selected by the
    // filling could remain. An id no longer in the list also ends at -1.
    DBLookupComboBox1->setCurrentIndex(index < 0 ? -1 : DBLookupComboBox1->findData(current));
}

void TTipicDiag::Label1Click()
{
    // isVisibleTo asks whether the picker would show along with the window, so the answer is right
    // even while the window itself is hidden.
    const bool toGroups = DBLookupComboBox1->isVisibleTo(this);
    DBLookupComboBox1->setVisible(!toGroups);
    DBLookupComboBox2->setVisible(toGroups);
    Label1->setText(toGroups ? QStringLiteral("Група МКБ") : QStringLiteral("МКБ"));
}

void TTipicDiag::Label2Click()
{
    showCodes_ = !showCodes_;
    Label2->setText(showCodes_ ? QStringLiteral("Код") : QStringLiteral("Забол."));
    fillDiagnoses();
}

// Leads from a group to its diagnoses: the diagnosis picker comes back, set to the group's first
// entry, which is its lowest code because the list is sorted by GROUP_ID and MKB_CODE. A group
// without diagnoses leaves the choice as it was.
void TTipicDiag::GroupCloseUp(int row)
{
    if (row < 0) return;
    const QVariant group = DBLookupComboBox2->itemData(row);
    DBLookupComboBox2->hide();
    DBLookupComboBox1->show();
    Label1->setText(QStringLiteral("МКБ"));
    for (int i = 0; i < DBLookupComboBox1->count(); ++i) {
        if (DBLookupComboBox1->itemData(i, Qt::UserRole + 1) == group) {
            DBLookupComboBox1->setCurrentIndex(i);
            break;
        }
    }
    // The list opens for the user to pick from, as setting the index above loads no template. A
    // popup makes sense only while the window is on screen.
    if (isVisible()) DBLookupComboBox1->showPopup();
}

// Also called after a save, to read the template again. A failed read leaves the memos and asRead_
// as they were.
void TTipicDiag::DiagnosisCloseUp(int row)
{
    if (row < 0) return;
    const QVariant mkb = DBLookupComboBox1->itemData(row);
    try {
        if (auto t = texts_.find(mkb)) {
            showTemplate(*t);
        } else {
            // A diagnosis without a template gets an empty one that carries its id, so that the
            // save knows which diagnosis the texts belong to.
            TypicalTemplate fresh;
            fresh.mkbId = mkb;
            showTemplate(fresh);
        }
    } catch (const db::DbError& e) {
        ui::showMessage(kCaution, QString::fromUtf8(e.what()));
    }
}

void TTipicDiag::showTemplate(const TypicalTemplate& t)
{
    // The texts shown and the state the save compares with are set together; setting only one
    // would make the comparison wrong.
    asRead_ = t;
    for (int i = 0; i < 4; ++i) memos[i]->setPlainText(t.texts[i]);
}

TypicalTemplate TTipicDiag::edited() const
{
    // Starting from a copy of asRead_ keeps the diagnosis id and whatever else the template holds;
    // only the texts come from the memos.
    TypicalTemplate t = asRead_;
    for (int i = 0; i < 4; ++i) t.texts[i] = memos[i]->toPlainText();
    return t;
}

void TTipicDiag::BitBtn1Click()
{
    // Both tests are needed: the template shown at opening may have a diagnosis id while nothing
    // is picked, and asRead_ has none before a template is loaded.
    if (DBLookupComboBox1->currentIndex() < 0 || asRead_.mkbId.isNull()) {
        ui::showMessage(kCaution,
                        QStringLiteral("Не сте избрали за кое заболяване е типизирания преглед! Записа е отхвърлен!"));
        return;
    }
    try {
        const TypicalTemplate mine = edited();
        switch (texts_.save(asRead_, mine)) {
        case SaveResult::Unchanged:
            ui::showMessage(kCaution, QStringLiteral("Няма направени промени! Записа е отхвърлен!"));
            return;
        case SaveResult::Conflict:
            ui::showMessage(kCaution, QStringLiteral("Типизираният преглед е променен от друга работна станция. "
                                                     "Показан е записаният текст; въведете промените отново."));
            break;
        case SaveResult::Saved:
            break;
        }
        // Reached after a save and after a conflict. After a save it renews asRead_, so the next
        // save compares with the new state; after a conflict it replaces the user's texts with the
        // stored ones, as the message says.
        DiagnosisCloseUp(DBLookupComboBox1->currentIndex());
    } catch (const db::DbError& e) {
        // When the save itself fails, the memos keep the user's texts for another try.
        ui::showMessage(kCaution, QString::fromUtf8(e.what()));
    }
}

}  // namespace quorvel
