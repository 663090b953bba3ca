/*
 * Shows and edits four kinds of documents for one patient, with one list, one group of boxes and
 * one open-document record per kind, all held in arrays indexed by the kind. open() must run
 * first: it finds and attaches the documents database, takes the patient and fills the lists.
 * NewClick() or EditClick() then loads a row into the boxes and shows that group, and SaveClick()
 * collects the boxes and stores them against the row as it was read. Boxes are registered under
 * their column names, so loading, collecting and printing walk the same map. Database errors end
 * in a message to the user.
 */
#include "registers/IndivPlan.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/report/ReportPainter.h"
#include "platform/ui/LengthLimit.h"
#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"
#include "registers/AsthmaPrint.h"
#include "shell/DataModule2.h"
#include "shell/FormRegistry.h"

namespace quorvel {

using asthmaplans::Kind;

namespace {

const QString kAttention = QStringLiteral("Внимание!");
const QString kDateFormat = QStringLiteral("dd.MM.yyyy");

// The part of every control name that says which kind it serves.
QString prefix(Kind kind)
{
    switch (kind) {
    case Kind::Plan: return QStringLiteral("Plan");
    case Kind::Route: return QStringLiteral("Farmac");
    case Kind::Epicrisis: return QStringLiteral("Epikriza");
    case Kind::Declaration: break;
    }
    return QStringLiteral("Declaracia");
}

// Joins the kind's prefix and a role, so Kind::Route with "Edit" gives "FarmacEdit".
QByteArray name(Kind kind, const char* what) { return (prefix(kind) + QLatin1String(what)).toLatin1(); }

// Makes two spellings of one file compare equal: an existing file gives its canonical path, with
// links and relative parts resolved. canonicalFilePath() is empty for a file that does not exist,
// which would make all missing files look the same, so those fall back to the cleaned text.
QString samePathKey(const QString& path)
{
    const QFileInfo f(path);
    return f.exists() ? f.canonicalFilePath() : QDir::cleanPath(path);
}

}  // namespace

TIndivPlan::TIndivPlan(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("IndivPlan"));
    setWindowTitle(QStringLiteral("Индивидуален лечебен план"));
    setEnabled(false);  // until the examination window opens it
    auto* v = new QVBoxLayout(this);

    listsPanel_ = new QWidget(this);
    listsPanel_->setObjectName(QStringLiteral("ListsPanel"));
    auto* grid = new QGridLayout(listsPanel_);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* patientCaption = new QLabel(QStringLiteral("Пациент :"), listsPanel_);
    Label2 = new QLabel(listsPanel_);
    Label2->setObjectName(QStringLiteral("Label2"));
    QFont bold = Label2->font();
    bold.setBold(true);
    Label2->setFont(bold);
    grid->addWidget(patientCaption, 0, 0);
    grid->addWidget(Label2, 0, 1, 1, 3);
    const QString captions[] = {QStringLiteral("Индивидуален лечебен план от дата :"),
                                QStringLiteral("Карта на фармакологичен маршрут от дата :"),
                                QStringLiteral("Етапна епикриза от дата :"), QStringLiteral("Декларация")};
    // Row 0 holds the patient line, so a kind sits one row below its index: Kind::Epicrisis with
    // index 2 goes to row 3 and takes captions[2]. The captions must stay in the order of the
    // enum.
    for (Kind kind : asthmaplans::kKinds) {
        const int row = int(index(kind)) + 1;
        QComboBox* list = ui::comboBox(listsPanel_, name(kind, "List").constData(), 12);
        lists_[index(kind)] = list;
        QPushButton* edit = ui::button(listsPanel_, name(kind, "Edit").constData(), QStringLiteral("Редактиране"));
        QPushButton* make = ui::button(listsPanel_, name(kind, "New").constData(), QStringLiteral("Нов"));
        buttons_[index(kind)].insert(QStringLiteral("Edit"), edit);
        buttons_[index(kind)].insert(QStringLiteral("New"), make);
        grid->addWidget(new QLabel(captions[row - 1], listsPanel_), row, 0);
        grid->addWidget(list, row, 1);
        grid->addWidget(edit, row, 2);
        grid->addWidget(make, row, 3);
        connect(edit, &QPushButton::clicked, this, [this, kind] { EditClick(kind); });
        connect(make, &QPushButton::clicked, this, [this, kind] { NewClick(kind); });
    }
    // Choosing a plan's date opens that plan.
    connect(lists_[index(Kind::Plan)], &QComboBox::activated, this, [this] { EditClick(Kind::Plan); });
    grid->setColumnStretch(1, 1);
    v->addWidget(listsPanel_);

    for (Kind kind : asthmaplans::kKinds) {
        QGroupBox* g = buildGroup(kind);
        groups_[index(kind)] = g;
        g->hide();
        v->addWidget(g);
    }
    v->addStretch(1);
    resize(760, 200);
}

// Defined here because own_ is a unique_ptr to TDataModule2, which the header only declares;
// deleting it needs the full type.
TIndivPlan::~TIndivPlan() = default;

// Builds the boxes of one kind: date, diagnosis and code for every kind, then the part of its own;
// a declaration has nothing more. The local row counter is moved on by each block, so the order of
// the blocks is the order on screen.
QGroupBox* TIndivPlan::buildGroup(Kind kind)
{
    static const char* const groupNames[] = {"GroupBoxPlan", "GroupBoxFarmac", "GroupBoxEpikriza", "GroupBoxDeclaracia"};
    const QString titles[] = {QStringLiteral("Индивидуално лечение"), QStringLiteral("Фармакологичен маршрут"),
                              QStringLiteral("Етапна епикриза"), QStringLiteral("Декларация")};
    QGroupBox* g = ui::groupBox(this, groupNames[index(kind)], titles[index(kind)]);
    auto* grid = new QGridLayout(g);
    auto& fields = fields_[index(kind)];
    // Creates a text box and registers it under its column name. The registration is what makes
    // showDocument(), fromScreen() and PrintClick() include it; a box made without it would be
    // neither loaded nor saved.
    const auto line = [&](const QString& column) {
        QLineEdit* e = ui::lineEdit(g, column.toLatin1().constData(), asthmaplans::textWidth(column));
        fields.insert(column, e);
        return e;
    };
    const auto memo = [&](const QString& column) {
        auto* m = new QPlainTextEdit(g);
        m->setObjectName(column);
        m->setTabChangesFocus(true);
        // A width of 0 or less means the column has no limit to apply.
        if (const int width = asthmaplans::textWidth(column); width > 0) ui::limitLength(m, width);
        fields.insert(column, m);
        return m;
    };
    int row = 0;
    dates_[index(kind)] = ui::datePicker(g, name(kind, "Date").constData());
    grid->addWidget(new QLabel(QStringLiteral("Дата на документа"), g), row, 0);
    dates_[index(kind)]->setMaximumWidth(140);
    grid->addWidget(dates_[index(kind)], row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("Диагноза"), g), row, 0);
    grid->addWidget(line(QStringLiteral("DIAGNOSE")), row++, 1, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("МКБ"), g), row, 0);
    // line() creates and registers the box here; the next line fetches the same box from the map
    // to place it in the grid.
    line(QStringLiteral("MKB"))->setMaximumWidth(140);
    grid->addWidget(fields.value(QStringLiteral("MKB")), row++, 1);

    if (kind == Kind::Plan || kind == Kind::Route) {
        grid->addWidget(new QLabel(QStringLiteral("Начало на заболяването"), g), row, 0);
        grid->addWidget(line(QStringLiteral("BEGIN_ILLNES")), row++, 1, 1, 2);
    }
    if (kind == Kind::Plan) {
        grid->addWidget(new QLabel(QStringLiteral("Дневна доза"), g), row++, 2);
        // The counter i names the columns, MEDECINE1 to MEDECINE4 with their DAYDOSE, while row
        // moves on with it and stands on the first free row afterwards.
        for (int i = 1; i <= 4; ++i, ++row) {
            grid->addWidget(new QLabel(QStringLiteral("Лекарствен продукт   %1").arg(i), g), row, 0);
            grid->addWidget(line(QStringLiteral("MEDECINE%1").arg(i)), row, 1);
            grid->addWidget(line(QStringLiteral("DAYDOSE%1").arg(i)), row, 2);
        }
        auto* attack = new QLabel(QStringLiteral("Индивидуален план за действие при пристъп от задух"), g);
        QFont f = attack->font();
        f.setBold(true);
        attack->setFont(f);
        grid->addWidget(attack, row++, 0, 1, 4);
        grid->addWidget(new QLabel(QStringLiteral("Доза"), g), row++, 2);
        for (int i = 1; i <= 2; ++i, ++row) {
            grid->addWidget(new QLabel(QStringLiteral("Лекарствен продукт   %1").arg(i), g), row, 0);
            grid->addWidget(line(QStringLiteral("MED_ZADUH%1").arg(i)), row, 1);
            grid->addWidget(line(QStringLiteral("DOSE_ZADUH%1").arg(i)), row, 2);
            grid->addWidget(line(QStringLiteral("EMPTYFIELD%1").arg(i)), row, 3);
        }
    } else if (kind == Kind::Route) {
        const QString heads[] = {QStringLiteral("Дневна доза"), QStringLiteral("Дата на започване на лечението"),
                                 QStringLiteral("Дата на преустановяване на лечението"),
                                 QStringLiteral("Причина за преустановяване лечението или промяна на дозата")};
        for (int c = 0; c < 4; ++c) {
            auto* h = new QLabel(heads[c], g);
            h->setWordWrap(true);
            grid->addWidget(h, row, c + 2);
        }
        ++row;
        for (int i = 1; i <= 3; ++i, ++row) {
            grid->addWidget(new QLabel(QStringLiteral("Лекарствен продукт  %1").arg(i), g), row, 0);
            grid->addWidget(line(QStringLiteral("MEDECINE%1").arg(i)), row, 1);
            grid->addWidget(line(QStringLiteral("DAYDOSE%1").arg(i)), row, 2);
            QDateEdit* start = ui::datePicker(g, QStringLiteral("DATEBIGIN%1").arg(i).toLatin1().constData());
            start->setDate(QDate::currentDate());
            // Start dates are kept in routeStarts_ and not in the field map, so the loops over the
            // fields pass them by. EditClick(), fromScreen() and PrintClick() each handle them
            // separately, and a change to one has to be carried to the others.
            routeStarts_[size_t(i - 1)] = start;
            grid->addWidget(start, row, 3);
            // The end date is a text box because it may stay empty, which a date box cannot show.
            // Ten characters fit exactly one date such as 05.03.2024.
            QLineEdit* end = line(QStringLiteral("DATEEND%1").arg(i));
            ui::limitLength(end, 10);
            end->setPlaceholderText(QStringLiteral("дд.мм.гггг"));
            grid->addWidget(end, row, 4);
            grid->addWidget(line(QStringLiteral("REASON%1").arg(i)), row, 5);
        }
    } else if (kind == Kind::Epicrisis) {
        const QString captions[] = {QStringLiteral("Анамнеза : "), QStringLiteral("Обективна находка"),
                                    QStringLiteral("Заключение:")};
        const QString columns[] = {QStringLiteral("ANAMNEZA"), QStringLiteral("OBECTIVNA"), QStringLiteral("ZAKLIUCH")};
        for (int i = 0; i < 3; ++i) {
            grid->addWidget(new QLabel(captions[i], g), row++, 0, 1, 4);
            grid->addWidget(memo(columns[i]), row++, 0, 1, 6);
        }
    }

    auto* buttons = new QHBoxLayout;
    QPushButton* save = ui::button(g, name(kind, "Save").constData(), QStringLiteral("Запис"));
    QPushButton* print = ui::button(g, name(kind, "Print").constData(), QStringLiteral("Печат"));
    buttons_[index(kind)].insert(QStringLiteral("Save"), save);
    buttons_[index(kind)].insert(QStringLiteral("Print"), print);
    buttons->addStretch(1);
    buttons->addWidget(save);
    buttons->addWidget(print);
    grid->addLayout(buttons, row, 0, 1, 6);
    connect(save, &QPushButton::clicked, this, [this, kind] { SaveClick(kind); });
    connect(print, &QPushButton::clicked, this, [this, kind] { PrintClick(kind); });
    return g;
}

// The actions are "Edit", "New", "Save" and "Print"; another word gives null.
QPushButton* TIndivPlan::button(Kind kind, const char* action) const
{
    return buttons_[index(kind)].value(QString::fromLatin1(action));
}

// qobject_cast gives null for a null pointer, so a column the kind does not have yields an empty
// text, and setFieldText() on it does nothing.
QString TIndivPlan::fieldText(Kind kind, const QString& column) const
{
    QWidget* w = field(kind, column);
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* m = qobject_cast<QPlainTextEdit*>(w)) return m->toPlainText();
    return {};
}

void TIndivPlan::setFieldText(Kind kind, const QString& column, const QString& text)
{
    QWidget* w = field(kind, column);
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(text);
    else if (auto* m = qobject_cast<QPlainTextEdit*>(w)) m->setPlainText(text);
}

int TIndivPlan::openDocument(Kind kind) const
{
    const Document& d = documents_[index(kind)];
    return d.open ? d.id : -1;
}

void TIndivPlan::collapse()
{
    for (QGroupBox* g : groups_) g->hide();
    // The layout is applied at once so that the panel's position read for the new height is
    // current, not the one from before the groups were hidden.
    layout()->activate();
    // Only the patient line and the four lists show until a document is opened.
    resize(width(), listsPanel_->geometry().top() + listsPanel_->sizeHint().height() + 20);
}

void TIndivPlan::showGroup(Kind kind)
{
    // Hidden first, so that the layout never asks room for two groups at once.
    for (Kind k : asthmaplans::kKinds)
        if (k != kind) groups_[index(k)]->hide();
    // After the group is visible the layout is recalculated, and only then is the height set, so
    // the resize works with this group's size limits. A declaration has just the common boxes and
    // gets the lower height.
    groups_[index(kind)]->show();
    layout()->activate();
    resize(width(), kind == Kind::Declaration ? 362 : 644);
}

// Points docs_ at the database for path: the program's own when it is connected to that same file,
// otherwise one held in own_, reused while it is still connected to that file. Failures leave as
// exceptions, which open() catches.
bool TIndivPlan::attach(const QString& path)
{
    TDataModule2* shared = dataModule2 ? dataModule2() : nullptr;
    if (shared && shared->MDocDatabase.isConnected() &&
        samePathKey(shared->MDocDatabase.path()) == samePathKey(path)) {
        // A separately attached database is no longer needed and is released; docs_ may have
        // pointed into it and is set anew on the next line.
        own_.reset();
        docs_ = &shared->MDocDatabase;
        return true;
    }
    // Another database than the program's: attached as the data module attaches its own, with the settings'
    // account, and brought up to date the same way.
    if (!own_ || samePathKey(own_->MDocDatabase.path()) != samePathKey(path) || !own_->MDocDatabase.isConnected()) {
        // docs_ may point into the module that the next line destroys. If connecting then throws,
        // it stays null, and reloadList(), NewClick() and SaveClick() all stop on that.
        docs_ = nullptr;
        own_ = std::make_unique<TDataModule2>();
        own_->connectDatabase(path);
        own_->UpdateDocSanvoro();
    }
    docs_ = &own_->MDocDatabase;
    return true;
}

// Checks go from cheap to costly: the path in COMMONDATA, the file on disk, then the attach. The
// window is shown only when all of them pass, but a request without a patient still shows it, with
// empty lists and a message.
bool TIndivPlan::open(const AsthmaPlanRequest& request)
{
    setEnabled(true);
    collapse();
    QString path;
    try {
        // Without a main database the path stays empty and ends in the "not set" message below.
        if (request.db) path = db::scalar(*request.db, QStringLiteral("SELECT DOCDB FROM COMMONDATA")).toString().trimmed();
    } catch (const db::DbError& e) {
        ui::showMessage(kAttention, e.message());
        return false;
    }
    if (path.isEmpty()) {
        ui::showMessage(kAttention, QString::fromUtf8(TDataModule2::kNotSetText));
        return false;
    }
    if (!QFileInfo(path).isFile()) {
        ui::showMessage(kAttention, QString::fromUtf8(TDataModule2::kMissingFileText));
        return false;
    }
    // Each opening starts clean: a document of the previous patient left unsaved is dropped.
    documents_ = {};
    // Only the main database is taken over at first. The patient follows after the attach has
    // succeeded, so a failed attach cannot leave the new patient's key beside a database that is
    // not there.
    request_ = AsthmaPlanRequest();
    request_.db = request.db;
    Label2->clear();
    for (QComboBox* l : lists_) l->clear();
    try {
        attach(path);
        if (request.patientId > 0) {
            request_ = request;
            Label2->setText(request.names);
            for (Kind kind : asthmaplans::kKinds) reloadList(kind);
        } else {
            ui::showMessage(kAttention, QString::fromUtf8(kNoPatientText));
        }
    } catch (const db::DbError& e) {
        // The Part's window gives up without a word here; the doctor is told why nothing shows.
        ui::showMessage(kAttention, e.message());
        return false;
    }
    show();
    raise();
    activateWindow();
    return true;
}

// Refills the list with dates as text and document keys as item data. Without a database or a
// patient it is left empty.
void TIndivPlan::reloadList(Kind kind, int select)
{
    QComboBox* l = lists_[index(kind)];
    l->clear();
    if (!docs_ || request_.patientId <= 0) return;
    for (const asthmaplans::Listed& d : asthmaplans::list(*docs_, kind, request_.patientId))
        l->addItem(d.date.isValid() ? d.date.toString(kDateFormat) : QString(), d.id);
    // Adding the first item makes the combo box select it, so -1 is set explicitly to leave
    // nothing chosen. A key that is no longer listed gives -1 from findData() as well. Setting the
    // index in code does not emit activated, so selecting a saved plan does not open it again.
    l->setCurrentIndex(select > 0 ? l->findData(select) : -1);
}

// Starts an unsaved document from the examination's data. An earlier open document of the same
// kind is replaced without a question.
void TIndivPlan::NewClick(Kind kind)
{
    if (!docs_ || request_.patientId <= 0) {
        ui::showMessage(kAttention, QString::fromUtf8(kNoPatientText));
        return;
    }
    Document& d = documents_[index(kind)];
    // Open with key 0 and nothing read: SaveClick() passes both on, and the key becomes real only
    // after a successful save.
    d = Document{true, 0, {}};
    QVariantMap row{{QStringLiteral("DIAGNOSE"), request_.diagnosis}, {QStringLiteral("MKB"), request_.mkb}};
    if (kind == Kind::Epicrisis) {
        row.insert(QStringLiteral("ANAMNEZA"), request_.anamnesis);
        row.insert(QStringLiteral("OBECTIVNA"), request_.condition);
    }
    // The row holds just the prefilled columns. showDocument() walks all boxes of the kind, so
    // those without a value are emptied and no text of an earlier document remains.
    showDocument(kind, row);
    dates_[index(kind)]->setDate(QDate::currentDate());
    showGroup(kind);
}

void TIndivPlan::EditClick(Kind kind)
{
    QComboBox* l = lists_[index(kind)];
    if (l->currentIndex() < 0) {
        ui::showMessage(kAttention, QString::fromUtf8(kNoSelectionText));
        return;
    }
    // The document is found by the key stored with the item, not by its date, so two documents of
    // the same day stay distinct.
    const int id = l->currentData().toInt();
    QVariantMap row;
    try {
        // The row is read fresh from the database, because the list carries only the date and the
        // key and may be out of date.
        row = asthmaplans::read(*docs_, kind, id);
    } catch (const db::DbError& e) {
        ui::showMessage(kAttention, e.message());
        return;
    }
    if (row.isEmpty()) {
        // Removed by another workstation since the list was read.
        reloadList(kind);
        ui::showMessage(kAttention, QString::fromUtf8(kNoSelectionText));
        return;
    }
    // The row is kept as read, since save() needs it to notice a change made elsewhere in the
    // meantime. It is recorded only after a successful read, so a failed one leaves the document
    // open before untouched.
    documents_[index(kind)] = Document{true, id, row};
    showDocument(kind, row);
    // The document date has its own box outside the field map, so showDocument() does not set it.
    const QDate date = row.value(QStringLiteral("DOCDATE")).toDate();
    if (date.isValid()) dates_[index(kind)]->setDate(date);
    if (kind == Kind::Route) {
        for (int i = 1; i <= 3; ++i) {
            const QDate start = row.value(QStringLiteral("DATEBIGIN%1").arg(i)).toDate();
            if (start.isValid()) routeStarts_[size_t(i - 1)]->setDate(start);
        }
    }
    showGroup(kind);
}

// A date column shown in a text box is written in the form the user types: a DATEEND1 of 5 March
// 2024 becomes 05.03.2024. A column missing from the row gives an empty box.
void TIndivPlan::showDocument(Kind kind, const QVariantMap& row)
{
    for (auto it = fields_[index(kind)].cbegin(); it != fields_[index(kind)].cend(); ++it) {
        const QVariant v = row.value(it.key());
        const QString text = v.typeId() == QMetaType::QDate ? v.toDate().toString(kDateFormat) : v.toString();
        setFieldText(kind, it.key(), text);
    }
}

// Collects the document under its column names: trimmed texts from the field map, then the patient
// key and the dates that live outside it. End dates of a route go along as the text typed, while
// start dates go as real dates.
QVariantMap TIndivPlan::fromScreen(Kind kind) const
{
    QVariantMap doc;
    for (auto it = fields_[index(kind)].cbegin(); it != fields_[index(kind)].cend(); ++it)
        doc.insert(it.key(), fieldText(kind, it.key()).trimmed());
    doc.insert(QStringLiteral("PATHIENTID"), request_.patientId);
    doc.insert(QStringLiteral("DOCDATE"), dates_[index(kind)]->date());
    if (kind == Kind::Route)
        for (int i = 1; i <= 3; ++i) doc.insert(QStringLiteral("DATEBIGIN%1").arg(i), routeStarts_[size_t(i - 1)]->date());
    return doc;
}

// Checks the lengths, stores, then reads the document back. Every refusal before the store returns
// false and leaves the boxes and the open record as they were, so the user can correct the text
// and save again.
bool TIndivPlan::SaveClick(Kind kind)
{
    Document& d = documents_[index(kind)];
    if (!d.open || !docs_) return false;
    const QVariantMap doc = fromScreen(kind);
    for (const QString& column : asthmaplans::info(kind).fields) {
        const int width = asthmaplans::textWidth(column);
        // Lengths are checked before the database is touched, and the message names the limit.
        // Columns with a width of 0 or less are not checked.
        if (width > 0 && doc.value(column).toString().size() > width) {
            ui::showMessage(kAttention, QStringLiteral("Текстът в полето е по-дълъг от %1 знака! Съкратете го и "
                                                       "запишете отново.")
                                            .arg(width));
            return false;
        }
    }
    int id = 0;
    try {
        // The key and the row as read go in together with the new values; a document changed in
        // between comes back as ChangedElsewhere.
        id = asthmaplans::save(*docs_, kind, d.id, d.asRead, doc);
    } catch (const asthmaplans::ChangedElsewhere&) {
        ui::showMessage(kAttention, QString::fromUtf8(kChangedText));
        return false;
    } catch (const db::DbError& e) {
        // A lock conflict means another transaction holds the row at this moment, so the user gets
        // the same message as for a change already made.
        if (e.isLockConflict()) {
            ui::showMessage(kAttention, QString::fromUtf8(kChangedText));
            return false;
        }
        // Nothing was stored; the document stays as typed.
        ui::showMessage(kAttention, e.message());
        if (kind == Kind::Route) ui::showMessage(kAttention, QString::fromUtf8(kBadEndDateText));
        return false;
    }
    // Set before the read below, which may fail: the document is already stored, and with its key
    // kept, a second save goes to it and not to a new document.
    d.id = id;
    try {
        // The stored row becomes the new basis for comparison. With the old one kept, the next
        // save would take the user's own change for somebody else's.
        d.asRead = asthmaplans::read(*docs_, kind, id);
        reloadList(kind, id);
    } catch (const db::DbError& e) {
        // Only the refresh failed, so the result is still true.
        ui::showMessage(kAttention, e.message());
    }
    return true;
}

// Prints what the boxes hold now, saved or not. Patient data is read afresh from the main
// database; without a patient the form gets an empty Patient, and a failed read stops the print.
void TIndivPlan::PrintClick(Kind kind)
{
    asthmaprint::Patient patient;
    try {
        if (request_.db && request_.patientId > 0) patient = asthmaprint::readPatient(*request_.db, request_.patientId);
    } catch (const db::DbError& e) {
        ui::showMessage(kAttention, e.message());
        return;
    }
    QMap<QString, QString> texts;
    for (auto it = fields_[index(kind)].cbegin(); it != fields_[index(kind)].cend(); ++it)
        texts.insert(it.key(), fieldText(kind, it.key()));
    // Dates outside the field map are added as text under their column names, so the form finds
    // them in the same way as the other values.
    texts.insert(QStringLiteral("DOCDATE"), dates_[index(kind)]->date().toString(kDateFormat));
    if (kind == Kind::Route)
        for (int i = 1; i <= 3; ++i)
            texts.insert(QStringLiteral("DATEBIGIN%1").arg(i), routeStarts_[size_t(i - 1)]->date().toString(kDateFormat));
    const report::ReportForm form = asthmaprint::form(kind, patient, texts);
    if (printSink) printSink(form);
    else report::ReportPainter::preview(form, QString(), false, this);
}

// The open() call enables the window again. Text not yet saved stays in the boxes until then, when
// the open records are dropped.
void TIndivPlan::closeEvent(QCloseEvent* e)
{
    // The window stays for the run; closed, it waits disabled for the next examination window.
    setEnabled(false);
    QWidget::closeEvent(e);
}

// When the registry has no such window, the request is ignored without a message. The result of
// open() is not needed, because it has already told the user about a failure.
void openAsthmaPlans(const AsthmaPlanRequest& request)
{
    if (auto* w = FormRegistry::instance().get<TIndivPlan>(QStringLiteral("IndivPlan"))) w->open(request);
}

}  // namespace quorvel
