/*
 * Runs an entry window whose boxes hold the form being worked on. Their content leaves as a
 * TelkForm through shown() and comes back through show(const TelkForm&); opening a new form,
 * clearing, printing and the file actions go through that pair, while the patient lookup writes
 * its two boxes directly. The database supplies the next number, the patient row and the doctor
 * row, and its counter is moved only after a file has been written. Database errors raised by
 * these queries are turned into messages here, and the button methods that return bool tell a
 * caller whether the action was completed.
 */
#include "referrals/TTelkForm.h"

#include <QDateTimeEdit>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "patients/FieldFilters.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/ui/LengthLimit.h"
#include "platform/ui/Messages.h"
#include "referrals/TelkNumber.h"
#include "referrals/TelkReport.h"
#include "shell/CommonVar.h"
#include "shell/CommonVarHelpers.h"
#include "shell/DataModule1.h"
#include "shell/FormRegistry.h"

namespace quorvel {

namespace {

const QString kCaution = QStringLiteral("Внимание!");

// Text made only of blanks counts as unset, like a null or invalid value, so such a column adds no
// prefix to the address.
bool isSet(const QVariant& v) { return v.isValid() && !v.isNull() && !v.toString().trimmed().isEmpty(); }

}  // namespace

// Appends the parts in the order of the tables below. TOWN "Варна", STREET "Шипка", STREET_NUM
// "5", a blank BLOK and FLOOR 3 give "Варна ул. Шипка N: 5 ет. 3": a blank column loses its prefix
// along with its value. A column absent from the map counts as blank too.
QString telkAddress(const QVariantMap& p)
{
    const auto s = [&](const char* c) { return p.value(QLatin1String(c)).toString().trimmed(); };
    QString address = s("TOWN");
    const std::pair<const char*, const char*> parts[] = {
        {"HOUSE_COMPLEX", " "}, {"STREET", " ул. "}, {"STREET_NUM", " N: "}, {"BLOK", " бл. "}, {"ENTRANCE", " вх. "}};
    for (const auto& [column, prefix] : parts)
        if (!s(column).isEmpty()) address += QString::fromUtf8(prefix) + s(column);
    // The floor and the apartment are whole numbers; another text stands as it is stored.
    for (const auto& [column, prefix] : {std::pair{"FLOOR", " ет. "}, std::pair{"APARTMENT", " ап. "}}) {
        if (!isSet(p.value(QLatin1String(column)))) continue;
        bool ok = false;
        // The trip through int normalises the digits: "03" is printed as 3, while "партер" fails
        // the conversion and is appended as text.
        const int n = s(column).toInt(&ok);
        address += QString::fromUtf8(prefix) + (ok ? QString::number(n) : s(column));
    }
    return address;
}

// Returns a reference to one function object, built on the first call and shared by every window
// of this class. Assigning to the result therefore replaces the dialog for later saves too.
TTelkForm::FileDialog& TTelkForm::saveDialog()
{
    static FileDialog f = [](QWidget* parent, const QString& folder) {
        return QFileDialog::getSaveFileName(parent, QStringLiteral("Запис"), folder);
    };
    return f;
}

TTelkForm::FileDialog& TTelkForm::openDialog()
{
    static FileDialog f = [](QWidget* parent, const QString& folder) {
        return QFileDialog::getOpenFileName(parent, QStringLiteral("Отвори"), folder);
    };
    return f;
}

// The widgets are created first, because the layout and the connections below use their pointers,
// which have no value until then. A null dm is allowed: dm() then looks the module up when it is
// needed.
TTelkForm::TTelkForm(QWidget* parent, TDataModule1* dm)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), dm_(dm)
{
    setObjectName(QStringLiteral("TelkForm"));
    setWindowTitle(QStringLiteral("Формуляр за ТЕЛК"));
    const auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    const auto memo = [this](const char* name) {
        auto* m = new QPlainTextEdit(this);
        m->setObjectName(QLatin1String(name));
        // Tab moves on to the next field instead of putting a tab character into the text.
        m->setTabChangesFocus(true);
        m->setMinimumHeight(54);
        return m;
    };
    const auto button = [this](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    Edit77 = edit("Edit77");
    Edit12 = edit("Edit12");
    ui::limitLength(Edit12, 10);
    Edit11 = edit("Edit11");
    Edit10 = edit("Edit10");
    Edit9 = edit("Edit9");
    Edit8 = edit("Edit8");
    Edit7 = edit("Edit7");
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("+"));
    SpeedButton2 = new QToolButton(this);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setText(QStringLiteral("-"));
    DateTimePicker1 = new QDateTimeEdit(this);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker1->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    DateTimePicker1->setCalendarPopup(true);
    Memo10 = memo("Memo10");
    Memo9 = memo("Memo9");
    Memo8 = memo("Memo8");
    Memo7 = memo("Memo7");
    Memo6 = memo("Memo6");
    BitBtn3 = button("BitBtn3", QStringLiteral("Намери"));
    BitBtn6 = button("BitBtn6", QStringLiteral("Отвори"));
    BitBtn5 = button("BitBtn5", QStringLiteral("Запис"));
    BitBtn4 = button("BitBtn4", QStringLiteral("Изчисти"));
    BitBtn2 = button("BitBtn2", QStringLiteral("Печат"));
    BitBtn1 = button("BitBtn1", QStringLiteral("Изход"));

    auto* group = new QGroupBox(QStringLiteral("Попълвани данни"), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    auto* grid = new QGridLayout(group);
    auto* numberRow = new QHBoxLayout;
    numberRow->addWidget(Edit77);
    numberRow->addWidget(SpeedButton1);
    numberRow->addWidget(SpeedButton2);
    numberRow->addSpacing(16);
    numberRow->addWidget(new QLabel(QStringLiteral("ЕГН"), group));
    numberRow->addWidget(Edit12);
    numberRow->addWidget(BitBtn3);
    numberRow->addSpacing(16);
    numberRow->addWidget(new QLabel(QStringLiteral("Дата:"), group));
    numberRow->addWidget(DateTimePicker1);
    numberRow->addStretch();
    // The number row takes grid row 0 and the ten captioned fields follow in rows 1 to 10, in the
    // order of the table below.
    int row = 0;
    grid->addWidget(new QLabel(QStringLiteral("Номер"), group), row, 0);
    grid->addLayout(numberRow, row++, 1);
    const std::pair<const char*, QWidget*> fields[] = {
        {"Освидетелствано лице", Edit11}, {"Л. Карта N:", Edit10},       {"Постоянен адрес", Edit9},
        {"Настоящ адрес", Edit8},         {"Месторабота", Edit7},         {"Анамнеза", Memo10},
        {"Обективна находка", Memo9},     {"Изследвания", Memo8},         {"Диагноза", Memo7},
        {"Изпраща се на ТЕЛК за:", Memo6}};
    for (const auto& [caption, w] : fields) {
        grid->addWidget(new QLabel(QString::fromUtf8(caption), group), row, 0, Qt::AlignTop);
        grid->addWidget(w, row++, 1);
    }
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {BitBtn6, BitBtn5, BitBtn4, BitBtn2}) buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    auto* v = new QVBoxLayout(this);
    v->addWidget(group, 1);
    v->addLayout(buttons);
    resize(720, 720);

    // Names, addresses, workplace and the texts are written in Bulgarian.
    for (QWidget* w : std::initializer_list<QWidget*>{Edit11, Edit9, Edit8, Edit7, Memo10, Memo9, Memo8, Memo7, Memo6})
        w->installEventFilter(this);
    // The buttons work on the text of the box alone: "12" becomes 13 or 11, and the database
    // counter does not move until the form is saved.
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { Edit77->setText(telknumber::stepped(Edit77->text(), 1)); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { Edit77->setText(telknumber::stepped(Edit77->text(), -1)); });
    connect(BitBtn3, &QPushButton::clicked, this, &TTelkForm::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TTelkForm::BitBtn4Click);
    // A click drops the bool result of these three methods; it serves direct callers. The methods
    // show their own failure messages.
    connect(BitBtn5, &QPushButton::clicked, this, [this] { BitBtn5Click(); });
    connect(BitBtn6, &QPushButton::clicked, this, [this] { BitBtn6Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    // Hiding keeps the boxes filled. Their old content goes when openNew() next runs.
    connect(BitBtn1, &QPushButton::clicked, this, &QWidget::hide);
}

// A module passed to the constructor wins over the registered one. The lookup is repeated on every
// call, so the module may be registered after this window is built. With neither present a
// logic_error is thrown, which the DbError handlers in this class do not catch.
TDataModule1& TTelkForm::dm() const
{
    TDataModule1* d = dm_ ? dm_ : FormRegistry::instance().get<TDataModule1>(QStringLiteral("DataModule1"));
    if (!d) throw std::logic_error("no data module");
    return *d;
}

// Installed on the nine boxes for Bulgarian text, not on the number, ЕГН or card boxes. The event
// is passed on after the switch, so the box still receives its focus normally.
bool TTelkForm::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::FocusIn) SwitchKeyboard(QStringLiteral("Bg"));
    return QWidget::eventFilter(watched, e);
}

// Takes the text as typed, without trimming or checking. A new TelkForm field has to be added here
// and in show(), or it is lost between the window and the file.
TelkForm TTelkForm::shown() const
{
    TelkForm f;
    f.number = Edit77->text();
    f.egn = Edit12->text();
    f.patient = Edit11->text();
    f.card = Edit10->text();
    f.address = Edit9->text();
    f.postAddress = Edit8->text();
    f.workPlace = Edit7->text();
    f.anamnesis = Memo10->toPlainText();
    f.findings = Memo9->toPlainText();
    f.investigations = Memo8->toPlainText();
    f.diagnosis = Memo7->toPlainText();
    f.sendFor = Memo6->toPlainText();
    f.date = DateTimePicker1->dateTime();
    return f;
}

void TTelkForm::show(const TelkForm& f)
{
    Edit77->setText(f.number);
    Edit12->setText(f.egn);
    Edit11->setText(f.patient);
    Edit10->setText(f.card);
    Edit9->setText(f.address);
    Edit8->setText(f.postAddress);
    Edit7->setText(f.workPlace);
    Memo10->setPlainText(f.anamnesis);
    Memo9->setPlainText(f.findings);
    Memo8->setPlainText(f.investigations);
    Memo7->setPlainText(f.diagnosis);
    Memo6->setPlainText(f.sendFor);
    // An invalid date, as in a default TelkForm, leaves the picker at the date it already shows.
    if (f.date.isValid()) DateTimePicker1->setDateTime(f.date);
}

// The proposed number goes into the box first and is then read back through shown(), so with an
// empty or unreadable counter the number already in the box survives the clearing. A counter at 41
// gives 42. A database error is reported, but the window still opens.
void TTelkForm::openNew()
{
    try {
        if (const std::optional<int> next = telknumber::proposed(dm().SanvoroDB)) Edit77->setText(QString::number(*next));
    } catch (const db::DbError& e) {
        ui::showMessage(kCaution, QStringLiteral("Номерът на формуляра не може да бъде прочетен!\n%1").arg(e.message()));
    }
    TelkForm f = shown();
    const QString number = f.number;
    f = TelkForm{};
    f.number = number;
    f.date = QDateTime::currentDateTime();
    show(f);
    centreOnMainWindow(this);
    QWidget::show();
    raise();
    activateWindow();
}

// Overwrites the name and permanent address boxes and leaves the others alone. A blank ЕГН or a
// failed query returns before either box is changed. An empty result clears both, so the previous
// person's data does not stay beside the new ЕГН.
void TTelkForm::BitBtn3Click()
{
    const QString egn = Edit12->text().trimmed();
    if (egn.isEmpty()) return;
    QVariantMap p;
    try {
        p = db::firstRow(dm().SanvoroDB,
                         QStringLiteral("SELECT NAME, SECOND_NAME, FAMILI_NAME, TOWN, HOUSE_COMPLEX, STREET, STREET_NUM, "
                                        "BLOK, ENTRANCE, FLOOR, APARTMENT FROM PATIENT WHERE EGN = ?"),
                         {egn});
    } catch (const db::DbError& e) {
        ui::showMessage(kCaution, QStringLiteral("Пациентът не може да бъде прочетен!\n%1").arg(e.message()));
        return;
    }
    QStringList names;
    for (const char* c : {"NAME", "SECOND_NAME", "FAMILI_NAME"}) {
        const QString part = p.value(QLatin1String(c)).toString().trimmed();
        // Blank name parts are skipped so that join() leaves no double space when, for example,
        // SECOND_NAME is empty.
        if (!part.isEmpty()) names << part;
    }
    Edit11->setText(names.join(QLatin1Char(' ')));
    Edit9->setText(p.isEmpty() ? QString() : telkAddress(p));
}

// Empties the number box as well, unlike openNew(); only the date is carried over.
void TTelkForm::BitBtn4Click()
{
    TelkForm empty;
    empty.date = DateTimePicker1->dateTime();
    show(empty);
}

// The folder is created before the dialog, which starts in it. A cancelled dialog returns false
// without a message, and a failed write returns before the counter is touched.
bool TTelkForm::BitBtn5Click()
{
    const QString folder = telkfile::folder();
    if (!QDir().mkpath(folder)) {
        ui::showMessage(kCaution, QStringLiteral("Папката %1 не може да бъде създадена!").arg(QDir::toNativeSeparators(folder)));
        return false;
    }
    const QString path = saveDialog()(this, folder);
    if (path.isEmpty()) return false;
    QString error;
    if (!telkfile::save(path, shown(), &error)) {
        ui::showMessage(kCaution, QStringLiteral("Формулярът не може да бъде записан!\n%1").arg(error));
        return false;
    }
    // Runs only once the file is written, so an abandoned save uses up no number. A failure here
    // still ends in true, because the file exists.
    try {
        telknumber::formSaved(dm().SanvoroDB, Edit77->text());
    } catch (const db::DbError& e) {
        ui::showMessage(kCaution,
                        QStringLiteral("Формулярът е записан, но номерът му не може да бъде отбелязан!\n%1").arg(e.message()));
    }
    return true;
}

bool TTelkForm::BitBtn6Click()
{
    const QString path = openDialog()(this, telkfile::folder());
    if (path.isEmpty()) return false;
    // Starting from the boxes' present content means that a block missing from the file leaves its
    // box as it was. On failure show() is not reached and the window stays unchanged.
    TelkForm f = shown();
    QString error;
    if (!telkfile::open(path, f, &error)) {
        ui::showMessage(kCaution, QStringLiteral("Формулярът не може да бъде прочетен!\n%1").arg(error));
        return false;
    }
    show(f);
    return true;
}

// Asks about empty boxes one at a time and stops at the first refusal; agreeing moves on to the
// next. Investigations, the purpose of the referral and the number are not asked about. The test
// does not trim, so a box holding one space counts as filled.
bool TTelkForm::BitBtn2Click()
{
    const std::pair<QLineEdit*, const char*> lines[] = {
        {Edit12, "Липсва ЕГН!"},          {Edit11, "Липсва освидетелствано лице!"}, {Edit10, "Липсва номер на лична карта!"},
        {Edit9, "Липсва постоянен адрес!"}, {Edit8, "Липсва настоящ адрес!"},         {Edit7, "Липсва месторабота!"}};
    for (const auto& [box, message] : lines)
        if (box->text().isEmpty() && !ui::ask(kCaution, QString::fromUtf8(message))) return false;
    const std::pair<QPlainTextEdit*, const char*> texts[] = {
        {Memo10, "Липсва анамнеза!"}, {Memo9, "Липсва обективна находка!"}, {Memo7, "Липсва диагноза!"}};
    for (const auto& [memo, message] : texts)
        if (memo->toPlainText().isEmpty() && !ui::ask(kCaution, QString::fromUtf8(message))) return false;
    QVariantMap doctor;
    try {
        doctor = db::firstRow(dm().SanvoroDB, TTelkQuRep::doctorSql(), {CommonVar.DoctorId});
    } catch (const db::DbError& e) {
        ui::showMessage(kCaution, QStringLiteral("Данните на лекаря не могат да бъдат прочетени!\n%1").arg(e.message()));
        return false;
    }
    TTelkQuRep* report = FormRegistry::instance().get<TTelkQuRep>(QStringLiteral("TelkQuRep"));
    TTelkQuRep own;
    if (!report) report = &own;
    report->fill(shown(), doctor);
    TTelkQuRep::previewFunction()(report->form(), this);
    return true;
}

}  // namespace quorvel
