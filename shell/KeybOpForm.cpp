/*
 * Shows the keyboard settings, lets the user change them and writes them back when the window
 * closes; there is no separate save button. open() calls FormShow(), which reads the settings row
 * into the KeyboardOptions held in options_. closing() compares the controls with that snapshot,
 * and save() checks the database against it before updating. Once save() has gone through, the
 * values are copied to CommonVar for the running program. An empty options_ means nothing was
 * read, and closing then writes nothing.
 */
#include "shell/KeybOpForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <memory>

#include "platform/db/Database.h"
#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"
#include "platform/ui/Windows.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"
#include "shell/FormRegistry.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"

namespace quorvel {

namespace {

const QString kCaution = QStringLiteral("Внимание!");
// Index 0 is the switch and index 1 the layout, the same order as both SELECTs and as the arrays
// in save(), whose loop pairs them by position. The names go straight into the SQL text, so they
// must stay fixed identifiers.
const QStringList kColumns = {QStringLiteral("AUTOKEYBORD"), QStringLiteral("BDLANGUAGE")};

// Two NULLs are equal, but NULL and 0 differ. A box left clear over a NULL AUTOKEYBORD therefore
// counts as a change in save(), and 0 is written along with the layout that brought the save
// about.
bool same(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull()) return a.isNull() == b.isNull();
    return a.toInt() == b.toInt();
}


}  // namespace

bool KeyboardOptions::read()
{
    const QVariantList row = db::firstRowValues(db_, QStringLiteral("SELECT AUTOKEYBORD, BDLANGUAGE FROM COMMONDATA"));
    // Without a row both values become null, so the accessors give false and 0, and save() answers
    // NoRow before it touches the database.
    haveRow_ = !row.isEmpty();
    autoStored_ = haveRow_ ? row.at(0) : QVariant();
    layoutStored_ = haveRow_ ? row.at(1) : QVariant();
    return haveRow_;
}

int KeyboardOptions::layout() const
{
    // A stored number outside 1 to 5 is reported as none but stays in layoutStored_. With 9 in the
    // column no button is chosen, and saving with layout 0 puts that 9 into values[1], which
    // equals stored[1], so the column is skipped.
    const int n = layoutStored_.isNull() ? 0 : layoutStored_.toInt();
    return n >= 1 && n <= LayoutCount ? n : 0;
}

KeyboardOptions::Outcome KeyboardOptions::save(bool autoSwitch, int layout)
{
    if (!haveRow_) return Outcome::NoRow;
    const QVariant autoNew = autoSwitch ? 1 : 0;
    const QVariant values[] = {autoNew, layout >= 1 && layout <= LayoutCount ? QVariant(layout) : layoutStored_};
    const QVariant stored[] = {autoStored_, layoutStored_};
    db::Transaction tra(db_);
    db::TransactionGuard unit(tra);
    // Locked while compared, so nothing changes between the comparison and the update.
    const QVariantList now = db::firstRowValues(tra, QStringLiteral("SELECT AUTOKEYBORD, BDLANGUAGE FROM COMMONDATA WITH LOCK"));
    if (now.isEmpty()) return Outcome::NoRow;
    QStringList sets;
    QVariantList params;
    for (int i = 0; i < 2; ++i) {
        if (same(values[i], stored[i])) continue;  // untouched: whatever another workstation stored stays
        // The comparison is with the value as read, not with the new one. If 2 was read, 4 is
        // chosen and another workstation has since stored 3, or even the same 4, the save stops
        // here and neither column is written.
        if (!same(now.at(i), stored[i])) return Outcome::ChangedElsewhere;
        sets << kColumns[i] + QStringLiteral(" = ?");
        params << values[i];
    }
    // What is stored from now on: this window's values, the other workstation's where this one changed nothing.
    const QVariant autoAfter = same(values[0], stored[0]) ? now.at(0) : values[0];
    const QVariant layoutAfter = same(values[1], stored[1]) ? now.at(1) : values[1];
    // With no column to set, the statement below would have an empty SET list.
    if (sets.isEmpty()) return Outcome::Unchanged;
    db::Query q(db_, tra);
    q.setSql(QStringLiteral("UPDATE COMMONDATA SET ") + sets.join(QStringLiteral(", ")));
    q.setParams(params);
    q.open();
    q.close();
    unit.commit();
    // Replaced only after the commit: if a database call throws, the snapshot still holds what was
    // read, and a second attempt compares against the right values.
    autoStored_ = autoAfter;
    layoutStored_ = layoutAfter;
    return Outcome::Saved;
}

// ---------------------------------------------------------------------------------------------------------------

const QStringList& TKeybOpForm::layoutNames()
{
    // The layouts of Windows the choice was made for, named in Bulgarian; the stored choice is the number.
    static const QStringList names = {QStringLiteral("Фонетична"), QStringLiteral("БДС"),
                                      QStringLiteral("Фонетична традиционна (Windows 7)"),
                                      QStringLiteral("Фонетична (Windows 7)"), QStringLiteral("Българска (Windows 7)")};
    return names;
}

TKeybOpForm::TKeybOpForm(QWidget* parent, TDataModule1* dm)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), dm_(dm)
{
    setWindowTitle(QStringLiteral("Настройки на клавиатурата"));
    // Disabled until open() enables it; closeEvent() disables it again once closing is allowed.
    setEnabled(false);
    CheckBox1 = ui::checkBox(this, "CheckBox1", QStringLiteral("Автоматично превключване на езика"));
    RadioGroup1 = ui::groupBox(this, "RadioGroup1", QStringLiteral("Използвана кирилизация на клавиатурата"));
    auto* list = new QVBoxLayout(RadioGroup1);
    layouts_ = new QButtonGroup(this);
    // The button id is the number stored in BDLANGUAGE, position in layoutNames() plus one, so
    // reordering the names would change the meaning of stored choices. Id 0 stays free to mean
    // none, and the list must have LayoutCount entries.
    for (int i = 0; i < layoutNames().size(); ++i) {
        auto* b = new QRadioButton(layoutNames().at(i), RadioGroup1);
        b->setObjectName(QStringLiteral("Layout%1").arg(i + 1));
        list->addWidget(b);
        layouts_->addButton(b, i + 1);
    }
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setPlainText(QStringLiteral(
        "Програмата може сама да сменя езика на клавиатурата, когато курсорът премине от поле, което се попълва на "
        "латиница, в поле, което се попълва на кирилица, и обратно. За това отметнете „Автоматично превключване "
        "на езика“ и изберете кирилизацията, която ползвате.\n"
        "Кирилизации на други производители не работят с тази възможност: с тях превключвате езика сами."));
    BitBtn1 = ui::button(this, "BitBtn1", QStringLiteral("Изход"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    auto* all = new QVBoxLayout(this);
    all->addWidget(CheckBox1);
    all->addWidget(RadioGroup1);
    all->addWidget(Memo1, 1);
    all->addLayout(buttons);
    resize(420, 380);

    connect(BitBtn1, &QPushButton::clicked, this, &TKeybOpForm::BitBtn1Click);
}

TKeybOpForm::~TKeybOpForm() = default;

TDataModule1* TKeybOpForm::dataModule() const
{
    // Looked up at each call instead of in the constructor, so the window can be built without
    // asking the registry. The result may be null, which FormShow() checks.
    return dm_ ? dm_ : FormRegistry::instance().get<TDataModule1>(QStringLiteral("DataModule1"));
}

void TKeybOpForm::open()
{
    setEnabled(true);
    FormShow();
    show();
    ui::centreOver(this, mainmenu::mainWindow());
    raise();
    activateWindow();
}

void TKeybOpForm::FormShow()
{
    // Dropped before reading, so a missing connection, a missing row or a failed read leaves
    // options_ empty and the controls at their blank defaults. Closing then cannot store those
    // blanks over real settings.
    options_.reset();
    bool autoSwitch = false;
    int layout = 0;
    if (TDataModule1* dm = dataModule(); dm && dm->SanvoroDB.isConnected()) {
        auto options = std::make_unique<KeyboardOptions>(dm->SanvoroDB);
        try {
            if (options->read()) {
                autoSwitch = options->autoSwitch();
                layout = options->layout();
                options_ = std::move(options);
            }
        } catch (const db::DbError& e) {
            ui::showMessage(kCaution, QStringLiteral("Настройките не могат да бъдат прочетени: ") + e.message());
        }
    }
    CheckBox1->setChecked(autoSwitch);
    chooseLayout(layout);
}

// checkedId() is -1 when no button is checked; this turns it into 0.
int TKeybOpForm::chosenLayout() const { return std::max(0, layouts_->checkedId()); }

void TKeybOpForm::chooseLayout(int layout)
{
    // No button has id 0, so chooseLayout(0) goes on to clear the whole group.
    if (QAbstractButton* b = layouts_->button(layout)) {
        b->setChecked(true);
        return;
    }
    // An exclusive group cannot be emptied while exclusive.
    layouts_->setExclusive(false);
    for (QAbstractButton* b : layouts_->buttons()) b->setChecked(false);
    layouts_->setExclusive(true);
}

void TKeybOpForm::BitBtn1Click() { close(); }

void TKeybOpForm::closeEvent(QCloseEvent* e)
{
    // Ignoring the event keeps the window open, still enabled and with the user's choices in
    // place.
    if (!closing()) {
        e->ignore();
        return;
    }
    setEnabled(false);
    QWidget::closeEvent(e);
}

bool TKeybOpForm::closing()
{
    if (!options_) return true;
    const bool autoSwitch = CheckBox1->isChecked();
    const int layout = chosenLayout();
    // No write, no question and no change to CommonVar. A window opened with no layout stored can
    // thus be closed again without being asked about it.
    if (autoSwitch == options_->autoSwitch() && layout == options_->layout()) return true;  // untouched
    if (layout == 0 && !ui::ask(kCaution, kNoLayoutQuestion)) return false;
    try {
        switch (options_->save(autoSwitch, layout)) {
        case KeyboardOptions::Outcome::ChangedElsewhere:
            ui::showMessage(kCaution, QStringLiteral("Настройките на клавиатурата са променени от друга работна "
                                                     "станция. Прегледайте ги и ги изберете отново."));
            // Reads the row afresh, so the window shows the other workstation's values and the
            // next close compares with those; the user's own choices are discarded.
            FormShow();
            return false;
        case KeyboardOptions::Outcome::NoRow:
            return true;
        default:
            break;
        }
    } catch (const db::DbError& e) {
        ui::showMessage(kCaution, QStringLiteral("Настройките не бяха записани: ") + e.message());
        return false;
    }
    // In effect at once: the switch reads these at every change of field.
    CommonVar.AutoKeyboardOn = options_->autoSwitch();
    // Taken from options_ after the save, so a layout this window left alone but another
    // workstation changed takes effect here too. With no button chosen the running program gets 0,
    // whatever number remains in the column.
    CommonVar.KbLayout = layout == 0 ? 0 : options_->layout();
    options_.reset();
    return true;
}

}  // namespace quorvel
