/*
 * Shows the stored list of referring doctors in an editable grid and lets the user pick or
 * register the one who referred the patient. A search fills the new-doctor fields from that list
 * or, failing that, from the UIN list, and unlocks saving; a save stores the doctor, hands his key
 * to onChosen and closes the window. Grid, searches and saving share the transaction OplTran: cell
 * edits are posted to OplTab as they are made, and commitList commits what is still open when the
 * window goes.
 */
#include "examination/OPLName.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "examination/ReferringDoctors.h"
#include "patients/FieldFilters.h"
#include "platform/db/DbError.h"
#include "platform/ui/CallWait.h"
#include "platform/ui/LengthLimit.h"
#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"
#include "shell/ContextHelp.h"
#include "shell/DocUinList.h"

namespace quorvel {

namespace {

// The grid's columns: caption, OPL column, the column's width in the database.
struct GridColumn {
    // Cyrillic text in UTF-8, so it has to go through QString::fromUtf8; the column name below is
    // plain ASCII and is read as Latin-1.
    const char* caption;
    const char* column;
    // Compared with QString::size() of the trimmed text, so it counts UTF-16 units, not bytes.
    int width;
};
// The position here is the grid's column number: fillGrid and gridEdited both index this array
// with it, so a new entry becomes a new column without further changes.
constexpr GridColumn kGrid[] = {
    {"Име", "FIRST_NAME", 20},
    {"Фамилия", "FAMILI_NAME", 20},
    {"ЕГН", "PROFF_EGN", 10},
    {"рег. номер", "REG_PROFF_NUM", 10},
    {"Уникален номер", "UNIC_PROFF_NUM", 10},
};

}  // namespace

// OplTab works on OplTran, which is why the header declares the transaction first: members are
// built in that order and destroyed in reverse. The widgets must exist before fillGrid and
// lockNewDoctor touch them.
TOPLName::TOPLName(db::Database& db, QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint),
      OplTran(db),
      OplTab(db, OplTran, QStringLiteral("OPL"), QStringLiteral("PROFF_ID")),
      db_(db)
{
    setObjectName(QStringLiteral("OPLName"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Captures nothing of the window, so it can still run when commitList posts from the
    // destructor.
    OplTab.onPostError = [](db::Table&, const db::DbError&) {
        ui::showMessage(QStringLiteral("Внимание"), QStringLiteral("Промяната на лекаря не може да бъде записана!"));
    };
    build();
    try {
        // A failed read does not stop the window: fillGrid shows no rows for a closed table, and
        // the search asks ReferringDoctors instead of this table.
        OplTab.open();
    } catch (const db::DbError&) {
        ui::showMessage(QStringLiteral("Внимание"), QStringLiteral("Списъкът на изпращащите лекари не може да бъде прочетен!"));
    }
    fillGrid();
    lockNewDoctor();
    resize(620, 470);
    centreOnMainWindow(this);
    // Clicks arrive only through the event loop, so the creator can still set onChosen and call
    // prefill once the constructor has returned.
    show();
}

// The members are still alive while this body runs, so the table and its transaction can be used.
// After an ordinary close, closeEvent has done the work already and the second call returns at its
// first check if nothing is pending.
TOPLName::~TOPLName()
{
    // Closing the examination window takes this one with it: the grid's changes are kept all the same.
    commitList();
}

// The group boxes and fields get their parents from the layouts they are added to. helpFor relies
// on that parent chain when it climbs from a clicked widget.
void TOPLName::build()
{
    auto* v = new QVBoxLayout(this);

    auto* search = new QGroupBox(QStringLiteral("Търсене по УИН/РЦЗ"));
    auto* sh = new QHBoxLayout(search);
    Edit2 = ui::lineEdit(nullptr, "Edit2", 10);
    Edit5 = ui::lineEdit(nullptr, "Edit5", 10);
    keepOnly(Edit2, isPlainDigit);
    keepOnly(Edit5, isPlainDigit);
    BitBtn1 = ui::button(nullptr, "BitBtn1", QStringLiteral(">>"), QStringLiteral("Търсене по УИН и РЦЗ"));
    sh->addWidget(new QLabel(QStringLiteral("УИН")));
    sh->addWidget(Edit2);
    sh->addWidget(new QLabel(QStringLiteral("РЦЗ")));
    sh->addWidget(Edit5);
    sh->addWidget(BitBtn1);
    v->addWidget(search);

    DBGrid1 = new QTableWidget(0, int(std::size(kGrid)));
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    QStringList headers;
    for (const GridColumn& c : kGrid) headers << QString::fromUtf8(c.caption);
    DBGrid1->setHorizontalHeaderLabels(headers);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->verticalHeader()->setVisible(false);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->addWidget(DBGrid1, 1);

    auto* fresh = new QGroupBox(QStringLiteral("Нов лекар"));
    fresh->setObjectName(QStringLiteral("GroupBox1"));
    auto* g = new QGridLayout(fresh);
    Edit6 = ui::lineEdit(nullptr, "Edit6", 10);
    Edit1 = ui::lineEdit(nullptr, "Edit1", 10);
    keepOnly(Edit1, isPlainDigit);
    Edit3 = ui::lineEdit(nullptr, "Edit3", 20);
    Edit4 = ui::lineEdit(nullptr, "Edit4", 20);
    ComboBox1 = new QComboBox;
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // The empty first entry stands for no speciality. Index 0 is therefore the fallback wherever
    // findText returns -1 for a speciality the list lacks.
    ComboBox1->addItem(QString());
    ComboBox1->addItems(ReferringDoctors::specialities());
    for (QWidget* w : {static_cast<QWidget*>(Edit3), static_cast<QWidget*>(Edit4), static_cast<QWidget*>(ComboBox1)})
        switchToCyrillicOnEnter(w);
    g->addWidget(new QLabel(QStringLiteral("Уникален идентификационен номер")), 0, 0);
    g->addWidget(Edit6, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Регистрационен номер на леч. завед.")), 1, 0);
    g->addWidget(Edit1, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("Име")), 2, 0);
    g->addWidget(Edit3, 2, 1);
    g->addWidget(new QLabel(QStringLiteral("Фамилия")), 3, 0);
    g->addWidget(Edit4, 3, 1);
    g->addWidget(new QLabel(QStringLiteral("Специалност")), 4, 0);
    g->addWidget(ComboBox1, 4, 1);
    v->addWidget(fresh);

    auto* bh = new QHBoxLayout;
    BitBtn2 = ui::button(nullptr, "BitBtn2", QStringLiteral("Запис"));
    BitBtn3 = ui::button(nullptr, "BitBtn3", QStringLiteral("Изход"));
    bh->addStretch();
    bh->addWidget(BitBtn2);
    bh->addWidget(BitBtn3);
    v->addLayout(bh);

    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    // cellChanged also fires when code sets an item or its text, not only when the user types;
    // filling_ tells the two apart.
    connect(DBGrid1, &QTableWidget::cellChanged, this, [this](int row, int column) { gridEdited(row, column); });

    // One map serves both ways to a help topic: the event filter for enabled fields and
    // mousePressEvent for disabled ones.
    helpTopics_ = {{Edit2, 193}, {Edit5, 194}, {Edit6, 196}, {Edit1, 198}, {Edit3, 199}, {Edit4, 200}, {ComboBox1, 201}};
    for (auto it = helpTopics_.cbegin(); it != helpTopics_.cend(); ++it) it.key()->installEventFilter(this);
}

// Grid row r is table row r, and gridEdited writes back by the same number. Sorting or filtering
// the grid alone would send edits to the wrong doctor.
void TOPLName::fillGrid()
{
    filling_ = true;
    DBGrid1->setRowCount(OplTab.isOpen() ? OplTab.rowCount() : 0);
    for (int r = 0; r < DBGrid1->rowCount(); ++r)
        for (int c = 0; c < int(std::size(kGrid)); ++c)
            DBGrid1->setItem(r, c, new QTableWidgetItem(OplTab.value(r, QLatin1String(kGrid[c].column)).toString().trimmed()));
    filling_ = false;
}

// A change typed into the grid is posted at once and committed when the window closes.
void TOPLName::gridEdited(int row, int column)
{
    if (filling_ || !OplTab.isOpen() || row < 0 || row >= OplTab.rowCount()) return;
    const GridColumn& c = kGrid[column];
    const QString text = DBGrid1->item(row, column)->text().trimmed();
    // With a width of 20, a first name of 21 characters is turned away before the table is
    // touched; blanks at either end do not count, as the text is already trimmed.
    if (text.size() > c.width) {
        // Refused whole, never cut: the cell shows what the row holds.
        filling_ = true;
        DBGrid1->item(row, column)->setText(OplTab.value(row, QLatin1String(c.column)).toString().trimmed());
        filling_ = false;
        const QString told = ui::tooLongMessage(QString::fromUtf8(c.caption), c.width, text.size());
        // After the grid has closed its editor.
        ui::afterCalls(this, [told] { ui::showMessage(QStringLiteral("Внимание"), told); });
        return;
    }
    OplTab.edit(row);
    // An emptied cell is stored as NULL, not as an empty string.
    OplTab.setValue(QLatin1String(c.column), text.isEmpty() ? QVariant() : QVariant(text));
    // A refused post is cancelled so that the row does not stay in edit state. The cell is then
    // read back from the table, so it shows the held value whether the post succeeded or not.
    if (!OplTab.post()) OplTab.cancel();
    filling_ = true;
    DBGrid1->item(row, column)->setText(OplTab.value(row, QLatin1String(c.column)).toString().trimmed());
    filling_ = false;
}

// Only disables; the texts stay. Edit6 and Edit1 are not enabled again anywhere in this class, so
// the user cannot type into them.
void TOPLName::lockNewDoctor()
{
    for (QWidget* w : {static_cast<QWidget*>(Edit6), static_cast<QWidget*>(Edit1), static_cast<QWidget*>(Edit3),
                       static_cast<QWidget*>(Edit4), static_cast<QWidget*>(ComboBox1), static_cast<QWidget*>(BitBtn2)})
        w->setEnabled(false);
}

void TOPLName::prefill(const QVariant& oplDocId)
{
    // Stays empty for a null key, a key of 0 or less, an unknown doctor and a failed read alike;
    // the one branch below handles them all.
    std::optional<OplDoctor> doctor;
    if (!oplDocId.isNull() && oplDocId.toInt() > 0) {
        try {
            doctor = ReferringDoctors(db_, OplTran).byId(oplDocId.toInt());
        } catch (const db::DbError&) {
        }
    }
    if (!doctor) {
        Edit1->clear();
        Edit3->clear();
        Edit4->clear();
        return;
    }
    // An empty value in the list leaves the field as it was. Nothing is unlocked here, so a
    // prefilled doctor cannot be saved without a search.
    if (!doctor->regNum.isEmpty()) Edit1->setText(doctor->regNum);
    if (!doctor->uin.isEmpty()) Edit6->setText(doctor->uin);
    if (!doctor->firstName.isEmpty()) Edit3->setText(doctor->firstName);
    if (!doctor->familyName.isEmpty()) Edit4->setText(doctor->familyName);
    ComboBox1->setCurrentIndex(std::max(0, ComboBox1->findText(doctor->speciality)));
}

void TOPLName::BitBtn1Click()
{
    if (helpClick(195)) return;
    const QString uin = Edit2->text(), regNum = Edit5->text();
    if (const QString problem = ReferringDoctors::searchProblem(uin, regNum); !problem.isEmpty()) {
        ui::showMessage(QStringLiteral("Внимание!"), problem);
        return;
    }
    std::optional<OplDoctor> known;
    if (regNum.isEmpty()) {
        // The UIN alone finds the doctor the list knows with one registration number; the number of his practice
        // is asked for otherwise, since "Запис" needs it.
        std::vector<OplDoctor> found;
        try {
            found = ReferringDoctors(db_, OplTran).withUin(uin);
        } catch (const db::DbError&) {
        }
        // Exactly one match is accepted: with two practices under one UIN the right registration
        // number would be a guess, so the user is sent to the РЦЗ field.
        if (found.size() != 1) {
            ui::showMessage(QStringLiteral("Внимание!"),
                            (found.empty() ? QStringLiteral("Лекар с УИН %1 няма в списъка на изпращащите лекари.")
                                           : QStringLiteral("Лекарят с УИН %1 е в списъка с повече от един "
                                                            "регистрационен номер на лечебно заведение."))
                                    .arg(uin) +
                                QStringLiteral(" Въведете и РЦЗ номера на лечебното заведение и натиснете „>>“."));
            Edit5->setFocus();
            return;
        }
        known = found.front();
    } else {
        try {
            known = ReferringDoctors(db_, OplTran).find(uin, regNum);
        } catch (const db::DbError&) {
        }
    }
    if (known) {
        Edit6->setText(known->uin);
        Edit1->setText(known->regNum);
        Edit3->setText(known->firstName);
        Edit4->setText(known->familyName);
        ComboBox1->setCurrentIndex(std::max(0, ComboBox1->findText(known->speciality)));
    } else {
        // The UIN list supplies names only; the numbers further down come from what was typed in
        // the search.
        if (const auto names = DocUinList::find(uin)) {
            Edit3->setText(names->firstName);
            Edit4->setText(names->familyName);
        } else {
            Edit3->clear();
            Edit4->clear();
            ComboBox1->setCurrentIndex(0);
        }
        Edit6->setText(uin);
        Edit1->setText(regNum);
    }
    // The UIN and registration number are left out, so the pair that was searched for is the pair
    // that gets saved.
    for (QWidget* w : {static_cast<QWidget*>(Edit3), static_cast<QWidget*>(Edit4), static_cast<QWidget*>(ComboBox1),
                       static_cast<QWidget*>(BitBtn2)})
        w->setEnabled(true);
}

void TOPLName::BitBtn2Click()
{
    if (helpClick(202)) return;
    OplDoctor d;
    d.uin = Edit6->text().trimmed();
    d.regNum = Edit1->text().trimmed();
    d.firstName = Edit3->text().trimmed();
    d.familyName = Edit4->text().trimmed();
    d.speciality = ComboBox1->currentText();
    if (const QString problem = ReferringDoctors::saveProblem(d); !problem.isEmpty()) {
        ui::showMessage(QStringLiteral("Внимание"), problem);
        return;
    }
    // Declared outside the try block because its key is needed after the commit.
    OplDoctor stored;
    try {
        db::TransactionGuard unit(OplTran);
        stored = ReferringDoctors(db_, OplTran).store(d);
        unit.commit();
    } catch (const db::DbError& e) {
        ui::showMessage(QStringLiteral("Внимание"),
                        QStringLiteral("Лекарят не може да бъде записан!\n%1").arg(e.message()));
        // The table is read again after the failed unit, so that the grid shows what the database
        // holds.
        try {
            OplTab.open();
        } catch (const db::DbError&) {
        }
        fillGrid();
        return;
    }
    // Runs after the commit, so the examination record receives the key of a doctor already
    // stored. The key comes from what store returned, since the fields hold none.
    if (onChosen) onChosen(stored.id, stored.speciality.isEmpty() ? QVariant() : QVariant(stored.speciality));
    close();
}

void TOPLName::BitBtn3Click()
{
    // Unsaved new-doctor fields are dropped, but grid edits are kept, because close() passes
    // through closeEvent.
    helpClick(203);
    close();
}

// Posts an unfinished row, or cancels it if refused, then commits. DbError is caught here because
// the destructor calls this too, and an exception leaving a destructor ends the program.
void TOPLName::commitList()
{
    const bool editing = OplTab.state() == db::Table::State::Edit || OplTab.state() == db::Table::State::Insert;
    if (!editing && !OplTran.isActive()) return;
    try {
        db::TransactionGuard unit(OplTran);
        if (editing && !OplTab.post()) OplTab.cancel();
        unit.commit();
    } catch (const db::DbError& e) {
        ui::showMessage(QStringLiteral("Внимание"),
                        QStringLiteral("Промените в списъка на изпращащите лекари не могат да бъдат записани!\n%1")
                            .arg(e.message()));
    }
}

void TOPLName::closeEvent(QCloseEvent* e)
{
    // The close is accepted even if the commit fails; the user has then seen the message.
    commitList();
    e->accept();
}

bool TOPLName::event(QEvent* e)
{
    // Every return to the window asks for a search before a doctor can be written.
    if (e->type() == QEvent::WindowActivate) lockNewDoctor();
    return QWidget::event(e);
}

bool TOPLName::helpFor(QWidget* w)
{
    // Climbs from the clicked widget to the nearest ancestor with a topic, so a click on an inner
    // part of a field counts for the field. A null widget gives false.
    for (; w && w != this; w = w->parentWidget())
        if (helpTopics_.contains(w)) return helpClick(helpTopics_.value(w));
    return false;
}

bool TOPLName::eventFilter(QObject* watched, QEvent* e)
{
    // Returning true swallows the press, so a click answered by help does not also act on the
    // field.
    if (e->type() == QEvent::MouseButtonPress && helpFor(qobject_cast<QWidget*>(watched))) return true;
    return QWidget::eventFilter(watched, e);
}

void TOPLName::mousePressEvent(QMouseEvent* e)
{
    // A disabled field passes its clicks on to the window: its help topic still plays.
    if (helpFor(childAt(e->position().toPoint()))) return;
    QWidget::mousePressEvent(e);
}

}  // namespace quorvel
