/*
 * Edits the green prescription of an examination in a tool window and stores it as one GREENRECEPT
 * row. The row named by the sheet's GREENRP_ID is read first and kept as asRead_; the controls are
 * filled from it and turned back into columns on "Запис". GreenSaver inserts when there is no
 * asRead_ and otherwise updates only if the row, locked and read again, still matches it. Only
 * after a committed insert do the new key and a line of therapy go into the owner's fields, so the
 * sheet is not linked to a row that failed to store.
 */
#include "prescriptions/GreenRecept.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "examination/ExamControls.h"
#include "examination/ExamWindow.h"
#include "platform/core/Settings.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/ui/LengthLimit.h"
#include "platform/ui/Messages.h"
#include "prescriptions/DrugLists.h"
#include "shell/CommonVarHelpers.h"
#include "shell/ContextHelp.h"
#include "shell/DataModule1.h"

namespace quorvel {

namespace {

// Blank text counts as empty just like null, but a number 0 does not: its text is "0". GENER_ZAM
// relies on this, since 0 there is the stored answer "Не".
bool isEmpty(const QVariant& v) { return !v.isValid() || v.isNull() || v.toString().trimmed().isEmpty(); }

// Compares a column as read with the same column now. Null and blanks are the same value here,
// because store writes blanks as null.
bool sameStored(const QVariant& a, const QVariant& b)
{
    if (isEmpty(a) || isEmpty(b)) return isEmpty(a) == isEmpty(b);
    // The comparison by text lets 30 match "30", and blanks at either end do not count as somebody
    // else's change.
    return a == b || a.toString().trimmed() == b.toString().trimmed();
}

// Text that is no whole number gives null and not 0, so an empty days field stays distinct from a
// typed 0. Blanks around the number are dropped: " 30 " gives 30.
QVariant intOrNull(const QString& t)
{
    bool ok = false;
    const int n = t.trimmed().toInt(&ok);
    return ok ? QVariant(n) : QVariant();
}

// Only text without a single character becomes null here; text of blanks passes through and is
// made null in GreenSaver::store.
QVariant textOrNull(const QString& t) { return t.isEmpty() ? QVariant() : QVariant(t); }

QString shown(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

}  // namespace

namespace greenrx {

// The insert, the update and the check for foreign changes all run over this list, and values are
// bound in its order. TReceptGreen::row must fill each of these names: a name missing there is
// written as null. GRREP_ID is left out because it is the key and is handled apart.
const char* const kColumns[16] = {"MEDECINE1",  "MEDECINE2",  "MEDECINE3",  "PACK1",      "PACK2",    "PACK3",
                                  "SIGNATURE1", "SIGNATURE2", "SIGNATURE3", "GENER_ZAM1", "GENER_ZAM2", "GENER_ZAM3",
                                  "NUMDAYS1",   "NUMDAYS2",   "NUMDAYS3",   "MKB_ID"};

const QString kNoFirstDrug = QStringLiteral("Липсва първо лекарство!");
const QString kNoDiagnosis = QStringLiteral("Липсва код на заболяване!");

const QStringList& drugNames()
{
    // Split once, on the first call. The comma is the only separator and has no blank after it, so
    // a name of two words such as "ETHYL LOFLAZEPATE" stays one entry.
    static const QStringList names = QStringLiteral(
        "ALLOBARBITAL,ALPRAZOLAM,AMINOREX,AMOBARBITAL,AMFEPRAMONE,BARBITAL,BENZFETAMINE,BROMAZEPAM,BROTIZOLAM,"
        "BUPRENORPHINE,BUTALBITAL,BUTOBARBITAL,VINYLBITAL,GAMMA-HYDROXYBUTYRIC,DELORAZEPAM,DIAZEPAM,DIHYDROCODEINE,"
        "ESTAZOLAM,ETHYL LOFLAZEPATE,ETHINAMATE,ETHCHLORVYNOL,ZOLPIDEM,CAMAZEPAM,CATHINE,KETAZOLAM,CLOBAZAM,"
        "CLOXAZOLAM,CLONAZEPAM,CLORAZEPATE,CLOTIAZEPAM,LEFETAMIN,LOPRAZOLAM,LORAZEPAM,LORMETAZEPAM,MAZINDOL,"
        "MEDAZEPAM,MEPROBAMATE,METHYLPHENOBARBITAL,METHYPRYLON,MEFENOREX,MIDAZOLAM,NIMETAZEPAM,NITRAZEPAM,NORDAZEPAM,"
        "OXAZEPAM,OXAZOLAM,PEMOLINE,PENTAZOCINE,PENTOBARBITAL,PINAZEPAM,PIPRADROL,PYROVALERONE,PRAZEPAM,"
        "SECBUTABARBITAL,TEMAZEPAM,TETRAZEPAM,TRAMADOL,TRIAZOLAM,TRIHEXYPHENIDYL,FENDIMETRAZIN,FENCAMFAMIN,"
        "PHENOBARBITAL,FENPROPOREX,PHENTERMINE,FLUDIAZEPAM,FLURAZEPAM,HALAZEPAM,HALOXAZOLAM,CHLORDIAZEPOXIDE,"
        "CYCLOBARBITAL").split(QLatin1Char(','));
    return names;
}

// Nothing comes back both for an empty key and for a key without a row. A database error is not
// caught here, so the caller can tell a failed read from a missing row.
std::optional<QVariantMap> load(db::Database& db, const QVariant& key)
{
    if (isEmpty(key)) return std::nullopt;
    const QVariantMap row = db::firstRow(db, QStringLiteral("SELECT * FROM GREENRECEPT WHERE GRREP_ID = ?"), {key});
    if (row.isEmpty()) return std::nullopt;
    return row;
}

// Works only for the first digit typed into an empty field: 6 gives " (шест) опаковки". The digit
// itself is missing on purpose, as the key press still reaches the field and puts it in front.
std::optional<QString> packagesWords(const QString& fieldText, const QString& typed)
{
    // isDigit also accepts digits of other scripts; the bound at '9' keeps to 0 to 9, so that
    // subtracting '0' below gives the digit's value. Keys that type no character fail the size
    // test.
    if (!fieldText.isEmpty() || typed.size() != 1 || !typed.at(0).isDigit() || typed.at(0).unicode() > '9') return std::nullopt;
    return QStringLiteral(" (") + NumberToWords(typed.at(0).unicode() - '0') + QStringLiteral(") опаковки");
}

// Adds one drug to the end of the therapy text and keeps what was there: "Диета" with DIAZEPAM,
// "1" and "2x1" becomes "Диета DIAZEPAM, опак. 1, сиг.2x1".
QString appendTherapy(const QVariant& terapy, const QString& drug, const QString& packages, const QString& signature)
{
    QString now = terapy.isNull() ? QString() : terapy.toString();
    // A blank or line end already there serves as the separator. An empty therapy gets a blank
    // too, so its first line starts with one.
    if (now.isEmpty() || !(now.endsWith(QLatin1Char(' ')) || now.endsWith(QLatin1Char('\n')) || now.endsWith(QLatin1Char('\r'))))
        now += QLatin1Char(' ');
    return now + drug + QStringLiteral(", опак. ") + packages + QStringLiteral(", сиг.") + signature;
}

}  // namespace greenrx

GreenSaver::GreenSaver(db::Database& db, int lockTimeoutSeconds) : db_(db), lockTimeoutSeconds_(lockTimeoutSeconds) {}

// Writes the whole row in one transaction. Database errors come back as Failed with their message
// instead of being thrown, while a changed or removed row is reported as ChangedElsewhere before
// any write.
GreenSaveOutcome GreenSaver::store(const QVariantMap& row, const std::optional<QVariantMap>& asRead)
{
    GreenSaveOutcome out;
    out.newRow = !asRead.has_value();
    QStringList columns;
    QVariantList values;
    for (const char* c : greenrx::kColumns) {
        columns << QLatin1String(c);
        const QVariant v = row.value(QLatin1String(c));
        values << (isEmpty(v) ? QVariant() : v);
    }
    try {
        db::Transaction tra(db_, db::TransactionParams::writer(lockTimeoutSeconds_));
        db::TransactionGuard unit(tra);
        db::Query q(db_, tra);
        if (out.newRow) {
            QStringList marks;
            for (int i = 0; i < columns.size(); ++i) marks << QStringLiteral("?");
            // The key is sent as 0, and the one the row really got is read back through RETURNING.
            // It must be taken before the query is closed.
            q.setSql(QStringLiteral("INSERT INTO GREENRECEPT (GRREP_ID, %1) VALUES (0, %2) RETURNING GRREP_ID")
                         .arg(columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
            q.setParams(values);
            q.open();
            out.key = q.field(0).toInt();
            q.close();
        } else {
            const QVariant key = asRead->value(QStringLiteral("GRREP_ID"));
            // The lock holds until the transaction ends, so nobody can change the row between this
            // comparison and the update below.
            const QVariantMap now =
                db::firstRow(tra, QStringLiteral("SELECT * FROM GREENRECEPT WHERE GRREP_ID = ? WITH LOCK"), {key});
            // A removed row must be flagged by itself: its columns all read as null and would
            // match an asRead whose columns are empty too.
            bool changed = now.isEmpty();
            for (const char* c : greenrx::kColumns)
                changed = changed || !sameStored(now.value(QLatin1String(c)), asRead->value(QLatin1String(c)));
            if (changed) {
                out.result = GreenSaveOutcome::Result::ChangedElsewhere;
                return out;
            }
            // The separator carries " = ?" for each column but the last, whose own comes from the
            // template: A and B give "SET A = ?, B = ? WHERE GRREP_ID = ?". The key is therefore
            // the last parameter.
            q.setSql(QStringLiteral("UPDATE GREENRECEPT SET %1 = ? WHERE GRREP_ID = ?").arg(columns.join(QStringLiteral(" = ?, "))));
            q.setParams(values + QVariantList{key});
            q.open();
            q.close();
            out.key = key.toInt();
        }
        // The commit stays inside the try, so a refusal at this point is also reported as Failed.
        unit.commit();
    } catch (const db::DbError& e) {
        out.result = GreenSaveOutcome::Result::Failed;
        out.error = e.message();
        // The insert may already have set the key before the commit failed; a key that names no
        // stored row must not get out.
        out.key = 0;
        return out;
    }
    out.result = GreenSaveOutcome::Result::Saved;
    return out;
}

// ----- the editor -----

TReceptGreen* TReceptGreen::open(TMDIChild& owner)
{
    // A link naming no stored row opens a new green prescription: the editor never stores into another row. A
    // stored one that cannot be read opens nothing: a new one would append its therapy and take the sheet's link.
    std::optional<QVariantMap> stored;
    try {
        stored = greenrx::load(owner.dataModule().SanvoroDB, owner.fieldValue(QStringLiteral("GREENRP_ID")));
    } catch (const db::DbError& err) {
        ui::showMessage(QStringLiteral("Внимание"),
                        QStringLiteral("Зелената рецепта не може да бъде прочетена от базата данни и не е отворена.\n%1")
                            .arg(err.message()));
        return nullptr;
    }
    auto* g = new TReceptGreen(owner);
    // This copy decides how the save works: empty means insert, otherwise it is the state the
    // stored row must still have.
    g->asRead_ = stored;
    QVariantList keys;
    for (const char* c : {"LEAD_MKB", "ATTEND_MKB_1", "ATTEND_MKB_2", "ATTEND_MKB_3", "ATTEND_MKB_4"})
        keys << owner.fieldValue(QLatin1String(c));
    // The cast holds because the constructor gives this box a QStandardItemModel.
    auto* model = static_cast<QStandardItemModel*>(g->DBLookupComboBox4->model());
    // The blank first entry lets the box show that no diagnosis is chosen; "Запис" refuses that
    // state.
    model->appendRow(new QStandardItem);
    for (const DiagnosisRow& d : druglists::diagnosesOf(keys)) {
        auto* it = new QStandardItem(d.code);
        it->setData(d.mkbId, Qt::UserRole);
        it->setToolTip(d.name);
        model->appendRow(it);
    }
    g->load(g->asRead_ ? *g->asRead_ : QVariantMap{{QStringLiteral("GRREP_ID"), 0}});
    if (QWidget* main = owner.window()) g->move(main->geometry().center() - QPoint(g->width() / 2, g->height() / 2));
    g->show();
    return g;
}

TReceptGreen::TReceptGreen(TMDIChild& owner) : QWidget(&owner, Qt::Tool | Qt::WindowStaysOnTopHint), owner_(&owner)
{
    setObjectName(QStringLiteral("GreenRecept"));
    setWindowTitle(QStringLiteral("Зелена рецепта"));
    // Closing destroys the window, so a pointer from open must not be used after either button has
    // closed it.
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("TReceptGreen { background: rgb(170,255,102); }"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(6, 6, 6, 6);
    auto* band = new QWidget;
    band->setObjectName(QStringLiteral("Panel1"));
    band->setStyleSheet(QStringLiteral("#Panel1 { background: rgb(0,255,102); }"));
    band->setAutoFillBackground(true);
    auto* bh = new QHBoxLayout(band);
    auto* caption = new QLabel(QStringLiteral("Заболяване"));
    caption->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    DBLookupComboBox4 = new TDBLookupComboBox;
    DBLookupComboBox4->setObjectName(QStringLiteral("DBLookupComboBox4"));
    DBLookupComboBox4->setModel(new QStandardItemModel(DBLookupComboBox4));
    bh->addWidget(caption);
    bh->addWidget(DBLookupComboBox4, 1);
    v->addWidget(band);
    const char* titles[] = {"Лекарство I", "Лекарство II", "Лекарство III"};
    const char* shades[] = {"rgb(119,255,102)", "rgb(136,255,102)", "rgb(153,255,102)"};
    for (int k = 0; k < 3; ++k) {
        auto* box = new QGroupBox(QString::fromUtf8(titles[k]));
        box->setObjectName(QStringLiteral("GroupBox%1").arg(k + 1));
        box->setStyleSheet(QStringLiteral("#GroupBox%1 { background: %2; } #GroupBox%1::title { color: red; font-weight: bold; }")
                               .arg(k + 1)
                               .arg(QLatin1String(shades[k])));
        auto* g = new QGridLayout(box);
        g->setVerticalSpacing(2);
        names[k] = new QComboBox;
        names[k]->setObjectName(QStringLiteral("DBComboBox%1").arg(k + 1));
        names[k]->setEditable(true);
        names[k]->addItems(greenrx::drugNames());
        // Filling an empty combo box selects its first entry; without this reset each drug would
        // start as ALLOBARBITAL.
        names[k]->setCurrentIndex(-1);
        ui::limitLength(names[k]->lineEdit(), 100);
        packs[k] = new QLineEdit;
        // Packages and signatures alternate as DBEdit1 to DBEdit6, and the days follow as DBEdit7
        // to DBEdit9. For drug II (k = 1) these are DBEdit3, DBEdit4 and DBEdit8.
        packs[k]->setObjectName(QStringLiteral("DBEdit%1").arg(2 * k + 1));
        ui::limitLength(packs[k], 50);
        packs[k]->installEventFilter(this);
        signatures[k] = new QLineEdit;
        signatures[k]->setObjectName(QStringLiteral("DBEdit%1").arg(2 * k + 2));
        ui::limitLength(signatures[k], 200);
        days[k] = new QLineEdit;
        days[k]->setObjectName(QStringLiteral("DBEdit%1").arg(7 + k));
        days[k]->setValidator(new QIntValidator(0, 9999, days[k]));
        auto* choice = new QWidget;
        choice->setObjectName(QStringLiteral("DBRadioGroup%1").arg(k + 1));
        auto* ch = new QHBoxLayout(choice);
        ch->setContentsMargins(0, 0, 0, 0);
        generic[k] = new QButtonGroup(choice);
        auto* yes = new QRadioButton(QStringLiteral("Да"));
        auto* no = new QRadioButton(QStringLiteral("Не"));
        // The button ids are the very values stored in GENER_ZAM, which load and row use directly.
        // With neither button chosen the group's id is -1.
        generic[k]->addButton(yes, 1);
        generic[k]->addButton(no, 0);
        ch->addWidget(yes);
        ch->addWidget(no);
        ch->addStretch();
        g->addWidget(new QLabel(QStringLiteral("Наименование")), 0, 0);
        g->addWidget(names[k], 0, 1, 1, 3);
        g->addWidget(new QLabel(QStringLiteral("Брой опаковки")), 1, 0);
        g->addWidget(packs[k], 1, 1, 1, 3);
        g->addWidget(new QLabel(QStringLiteral("Сигнатура")), 2, 0);
        g->addWidget(signatures[k], 2, 1, 1, 3);
        g->addWidget(new QLabel(QStringLiteral("Брой дни")), 3, 0);
        g->addWidget(days[k], 3, 1);
        g->addWidget(new QLabel(QStringLiteral("Генерично замест.")), 3, 2);
        g->addWidget(choice, 3, 3);
        g->setColumnStretch(1, 1);
        v->addWidget(box);
    }
    auto* buttons = new QHBoxLayout;
    BitBtn1 = new QPushButton(QStringLiteral("Запис"));
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("Отказ"));
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    v->addLayout(buttons);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    resize(std::max(393, sizeHint().width()), std::max(446, sizeHint().height()));
}

// Expects a window just built: an empty GENER_ZAM leaves the buttons as they are and does not
// clear an earlier choice. For a new prescription the columns are absent and the fields come out
// empty.
void TReceptGreen::load(const QVariantMap& r)
{
    DBLookupComboBox4->setKeyValue(r.value(QStringLiteral("MKB_ID")));
    for (int k = 0; k < 3; ++k) {
        const QString n = QString::number(k + 1);
        names[k]->setEditText(shown(r.value(QStringLiteral("MEDECINE") + n)));
        packs[k]->setText(shown(r.value(QStringLiteral("PACK") + n)));
        signatures[k]->setText(shown(r.value(QStringLiteral("SIGNATURE") + n)));
        days[k]->setText(shown(r.value(QStringLiteral("NUMDAYS") + n)));
        const QVariant g = r.value(QStringLiteral("GENER_ZAM") + n);
        if (!isEmpty(g))
            if (QAbstractButton* b = generic[k]->button(g.toInt() == 1 ? 1 : 0)) b->setChecked(true);
    }
}

// Holds no GRREP_ID; store takes the key from asRead_.
QVariantMap TReceptGreen::row() const
{
    QVariantMap r;
    r[QStringLiteral("MKB_ID")] = DBLookupComboBox4->keyValue();
    for (int k = 0; k < 3; ++k) {
        const QString n = QString::number(k + 1);
        r[QStringLiteral("MEDECINE") + n] = textOrNull(names[k]->currentText());
        r[QStringLiteral("PACK") + n] = textOrNull(packs[k]->text());
        r[QStringLiteral("SIGNATURE") + n] = textOrNull(signatures[k]->text());
        r[QStringLiteral("NUMDAYS") + n] = intOrNull(days[k]->text());
        const int chosen = generic[k]->checkedId();
        r[QStringLiteral("GENER_ZAM") + n] = chosen < 0 ? QVariant() : QVariant(chosen);
    }
    return r;
}

void TReceptGreen::BitBtn1Click()
{
    if (helpClick(222) || !owner_) return;
    const QString caption = QStringLiteral("Внимание!");
    if (names[0]->currentText().isEmpty()) {
        ui::showMessage(caption, greenrx::kNoFirstDrug);
        return;
    }
    if (DBLookupComboBox4->currentText().isEmpty()) {
        ui::showMessage(caption, greenrx::kNoDiagnosis);
        return;
    }
    GreenSaver saver(owner_->dataModule().SanvoroDB, Settings::number(QString::fromLatin1(Settings::DbLockTimeout), 5));
    const GreenSaveOutcome out = saver.store(row(), asRead_);
    // The window stays open with its old asRead_, so another press is refused again as long as the
    // stored row differs.
    if (out.result == GreenSaveOutcome::Result::ChangedElsewhere) {
        ui::showMessage(caption, QStringLiteral("Зелената рецепта е променена от друг потребител, след като я отворихте. "
                                                "Рецептата не е записана. Затворете прозореца и го отворете отново, за да "
                                                "видите промените."));
        return;
    }
    if (out.result == GreenSaveOutcome::Result::Failed) {
        // The window stays open with what was typed; nothing reached the examination record.
        ui::showMessage(caption, QStringLiteral("Зелената рецепта не е записана: ") + out.error);
        return;
    }
    if (out.newRow) {
        owner_->setFieldValue(QStringLiteral("GREENRP_ID"), out.key);
        owner_->setFieldValue(QStringLiteral("TERAPY"),
                              greenrx::appendTherapy(owner_->fieldValue(QStringLiteral("TERAPY")), names[0]->currentText(),
                                                     packs[0]->text(), signatures[0]->text()));
    }
    close();
}

void TReceptGreen::BitBtn2Click()
{
    close();  // the copy goes with the window; nothing was stored
}

// Watches the three package fields and puts in the words before the field handles the key.
bool TReceptGreen::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress)
        for (QLineEdit* p : packs)
            if (watched == p)
                if (const auto words = greenrx::packagesWords(p->text(), static_cast<QKeyEvent*>(e)->text())) {
                    p->setText(*words);
                    p->setCursorPosition(0);  // the digit itself is typed in front of its words
                }
    // The key press is not swallowed: the base class returns false, the field then inserts the
    // digit at the cursor, and 6 ends up as "6 (шест) опаковки".
    return QWidget::eventFilter(watched, e);
}

}  // namespace quorvel
