#include "shell/Password.h"

#include <QAction>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/core/PasswordHash.h"
#include "platform/core/SecretBox.h"
#include "platform/ui/Messages.h"
#include "platform/ui/PlainLook.h"
#include "platform/ui/Windows.h"
#include "shell/Application.h"
#include "shell/CommonVar.h"
#include "shell/CommonVarHelpers.h"
#include "shell/ControlFileReader.h"
#include "shell/DataModule1.h"
#include "shell/FormRegistry.h"
#include "shell/LocUser.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"
#include "shell/Seams.h"

namespace quorvel {

namespace {

const QString kCaption = QStringLiteral("Внимание");
const QString kCaptionBang = QStringLiteral("Внимание!");
// The initial account's name and password are settings (FirstUse/UserName, FirstUse/Password) and are never shown
// to someone who has just failed to log in.
const QString kWrongUserText = QStringLiteral("Грешна парола или потребителско име!");
const QString kNoDoctorText = QStringLiteral("Нямате регистрация като лекар в програмата!");
const QString kNoPeriodText = QStringLiteral("Няма активен период!");

// What to do without an active period, with the menu item that opens the periods window as the main window names it
// (an item that opens nothing is never named).
QString noPeriodHint(const TMainForm* main)
{
    const QAction* item = main ? main->findChild<QAction*>(QStringLiteral("N9")) : nullptr;
    if (!item || !main->N2 || !mainmenu::hasOpener(QStringLiteral("N9")))
        return QStringLiteral(" Въведете договорния период с НЗОК, отбележете го като активен и стартирайте програмата "
                              "отново.");
    return QStringLiteral(" Отворете „%1“ / „%2“, въведете началото и края на договора с НЗОК, отметнете "
                          "„Активен/Неактивен“ и натиснете „Нов“ (период, който вече е в списъка, изберете, отметнете и "
                          "натиснете „Редактиране“). След това стартирайте програмата отново.")
        .arg(QString(main->N2->title()).remove(QLatin1Char('&')), QString(item->text()).remove(QLatin1Char('&')));
}

// USERS.USER_NAME holds at most this many characters; a longer name is no user.
constexpr int kUserNameLength = 60;
const QString kSettingsHeldText = QStringLiteral(
    "Записът с настройките на практиката е зает от друго работно място. Опитайте да влезете отново след малко.");

// OLD_USER counts the log-ins of a new practice up to here; from then on the user is experienced.
constexpr int kExperiencedAfter = 40;

bool hasValue(const QVariant& v) { return v.isValid() && !v.isNull() && !v.toString().trimmed().isEmpty(); }

bool equals(const QVariant& v, int n)
{
    if (!hasValue(v)) return false;
    bool ok = false;
    const int i = v.toString().trimmed().toInt(&ok);
    return ok && i == n;
}

// A statement on CommQu alone, outside the shared routine's commit rules and failure path: its rows, read at once.
std::vector<QVariantList> readOnCommQu(TDataModule1& dm, const QString& sql, const QVariantList& params)
{
    if (dm.CommQuTrans.isActive()) dm.CommQuTrans.commit();
    dm.CommQu.close();
    dm.CommQu.setSql(sql);
    dm.CommQu.setParams(params);
    dm.CommQu.open();
    std::vector<QVariantList> rows = dm.CommQu.fetchAll();
    dm.CommQuTrans.commit();
    return rows;
}

// Replaces a password kept in an older form by its salted hash. A failure leaves the old value, to be replaced at
// a later log-in.
void rehashPassword(TDataModule1& dm, qint32 userId, const QString& plain)
{
    try {
        db::Transaction t(dm.SanvoroDB);
        db::TransactionGuard unit(t);
        db::Query q(dm.SanvoroDB, t);
        q.setSql(QStringLiteral("UPDATE USERS SET U_PASSWORD = ? WHERE USER_ID = ?"));
        q.setParams({hashPassword(plain), userId});
        q.open();
        q.close();
        unit.commit();
    } catch (const db::DbError& e) {
        // Nothing for the user to do: the log-in goes on with the password as it is kept.
        qWarning("The password of user %d keeps its older form: %s", userId, qPrintable(e.message()));
    }
}

// The proxy of the practice settings: a part that is missing makes the proxy unusable, so the parts that go with
// it are cleared; a port that is not a whole number means no proxy at all.
void copyProxy(const QVariant& user, const QVariant& password, const QVariant& server, const QVariant& port)
{
    auto& cv = CommonVar;
    if (hasValue(user)) {
        cv.ProxyUser = user.toString();
    } else {
        cv.ProxyUser.clear();
        cv.ProxyPassword.clear();
    }
    if (hasValue(password)) {
        cv.ProxyPassword = SecretBox::open(password.toString()).value_or(QString());
    } else {
        cv.ProxyUser.clear();
        cv.ProxyPassword.clear();
    }
    if (hasValue(server)) {
        cv.ProxyHost = server.toString().trimmed();
    } else {
        cv.ProxyHost.clear();
        cv.ProxyUser.clear();
        cv.ProxyPassword.clear();
    }
    cv.ProxyPort = -1;
    if (hasValue(port)) {
        bool ok = false;
        const int p = port.toString().trimmed().toInt(&ok, 10);
        if (ok) {
            cv.ProxyPort = p;
        } else {
            cv.ProxyHost.clear();
            cv.ProxyUser.clear();
            cv.ProxyPassword.clear();
        }
    }
}

// True when the COMMONDATA column read through the shared routine holds 1; nullopt when the routine refused.
std::optional<bool> switchOn(TDataModule1& dm, const QString& column)
{
    if (!dm.CommonQuery(QStringLiteral("SELECT %1 FROM COMMONDATA").arg(column))) return std::nullopt;
    return !dm.CommQu.eof() && equals(dm.CommQu.field(column), 1);
}

void enableMenu(QMenu* m, bool on)
{
    if (m) m->menuAction()->setEnabled(on);
}
void enableItem(QAction* a, bool on)
{
    if (a) a->setEnabled(on);
}

// Centres the log-in window on the main window, or on the screen while the main window is not shown.
// The log-in window exists before the main window is shown (maximised) and stays until someone logs in: each
// time the main window appears or changes its size, the log-in window goes back to its middle.
class CentreOnOwner : public QObject {
public:
    CentreOnOwner(QWidget* window, QWidget* owner) : QObject(window), window_(window), owner_(owner)
    {
        if (owner) owner->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == owner_ && window_ && window_->isVisible() &&
            (e->type() == QEvent::Show || e->type() == QEvent::Resize))
            ui::centreOver(window_, owner_);
        return false;
    }

private:
    QPointer<QWidget> window_;
    QPointer<QWidget> owner_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------------------------

namespace {

const QString kUserSql = QStringLiteral("SELECT USER_ID, U_PASSWORD FROM USERS WHERE USER_NAME = ? ORDER BY USER_ID");

std::optional<UserMatch> matchUser(const std::vector<QVariantList>& rows, const QString& password)
{
    for (const QVariantList& r : rows) {
        // A row without a password (NULL) never lets anyone in.
        if (r.at(1).isNull()) continue;
        const QString stored = r.at(1).toString();
        if (verifyPassword(password, stored)) return UserMatch{r.at(0).toInt(), stored};
    }
    return std::nullopt;
}

}  // namespace

std::optional<UserMatch> findUser(TDataModule1& dm, const QString& name, const QString& password)
{
    if (name.size() > kUserNameLength) return std::nullopt;
    return matchUser(readOnCommQu(dm, kUserSql, {name}), password);
}

std::optional<UserMatch> findUser(db::Database& database, const QString& name, const QString& password)
{
    if (name.size() > kUserNameLength) return std::nullopt;
    db::Transaction read(database, db::TransactionParams::report());
    db::Query q(database, read);
    q.setSql(kUserSql);
    q.setParams({name});
    q.open();
    const std::vector<QVariantList> rows = q.fetchAll();
    q.close();
    read.commit();
    return matchUser(rows, password);
}

bool copyPracticeSettings(TDataModule1& dm)
{
    dm.Nastroiki.refresh();
    const bool row = dm.Nastroiki.rowCount() > 0;
    auto col = [&](const char* name) { return row ? dm.Nastroiki.value(0, QString::fromLatin1(name)) : QVariant(); };
    auto& cv = CommonVar;
    cv.DirectPrint = equals(col("PRINT_PREV"), 0);
    cv.RpFullForm = equals(col("BLANK_OR_LIST"), 1);
    cv.MddNameCodeOn = equals(col("MDD_NAME_CODE"), 1);
    cv.TimePostOn = equals(col("TIMEPOST"), 1);
    cv.MedControlOn = equals(col("MED_CONTROL"), 1);
    cv.DocMedControlOn = equals(col("DOC_MED_CONTROL"), 1);
    cv.ReceptCheckOn = equals(col("RECEPT_CHECK"), 1);
    cv.AutoKeyboardOn = equals(col("AUTOKEYBORD"), 1);
    if (hasValue(col("BDLANGUAGE"))) cv.KbLayout = col("BDLANGUAGE").toInt();
    cv.ExpandTreesOn = !equals(col("SMALL_TREE"), 1);
    copyProxy(col("PROXY_USER"), col("PROXY_PASSWORD"), col("PROXY_SERVER"), col("PROXY_PORT"));

    cv.MddAnsOn = cv.DefRcptOn = cv.HideStartWindows = cv.HelpQueryOn = false;
    const auto mddAns = switchOn(dm, QStringLiteral("MDD_ANS"));
    if (!mddAns) return false;
    cv.MddAnsOn = *mddAns;
    const auto defRcpt = switchOn(dm, QStringLiteral("DEF_RCPT"));
    if (!defRcpt) return false;
    cv.DefRcptOn = *defRcpt;
    const auto hide = switchOn(dm, QStringLiteral("StopShowWindow"));
    if (!hide) return false;
    cv.HideStartWindows = *hide;
    const auto help = switchOn(dm, QStringLiteral("HELPQUERY"));
    if (!help) return false;
    cv.HelpQueryOn = *help;
    return true;
}

// ---------------------------------------------------------------------------------------------------------------

TPassword::TPassword(QWidget* parent, TDataModule1* dm)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint), dm_(dm)
{
    setObjectName(QStringLiteral("Password"));
    setWindowTitle(QStringLiteral("Идентификация"));
    setModal(false);

    RadioGroup1 = new QGroupBox(QStringLiteral("Изберете лекар"), this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    RadioGroup1->hide();
    choiceButtons_ = new QButtonGroup(this);
    connect(choiceButtons_, &QButtonGroup::idClicked, this, [this](int id) { RadioGroup1Click(id); });

    Label1 = new QLabel(QStringLiteral("Потребител"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Label2 = new QLabel(QStringLiteral("Парола"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    MaskEdit1 = new QLineEdit(this);
    MaskEdit1->setObjectName(QStringLiteral("MaskEdit1"));
    MaskEdit1->setEchoMode(QLineEdit::Password);
    ui::setPasswordCharacter(MaskEdit1, QLatin1Char('#'));
    BitBtn1 = new QPushButton(QStringLiteral("Вход"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    BitBtn1->setMinimumWidth(90);
    Label1->setBuddy(Edit1);
    Label2->setBuddy(MaskEdit1);
    // An error of the press is shown and the window stays for another try.
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        deliverGuarded([this] {
            BitBtn1Click();
            return true;
        });
    });

    CloseTimer = new QTimer(this);
    CloseTimer->setObjectName(QStringLiteral("CloseTimer"));
    CloseTimer->setInterval(CloseDelayMs);
    connect(CloseTimer, &QTimer::timeout, this, &TPassword::CloseTimerTimer);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(MaskEdit1, 1, 1);
    grid->setColumnStretch(1, 1);
    auto* box = new QVBoxLayout(this);
    box->addWidget(RadioGroup1, 1);
    box->addLayout(grid);
    box->addWidget(BitBtn1, 0, Qt::AlignRight);
    setFixedWidth(340);

    FormCreate();
    show();
    QWidget* owner = parentWidget() ? parentWidget() : mainForm();
    ui::centreOver(this, owner);
    new CentreOnOwner(this, owner);
    Edit1->setFocus();
}

void TPassword::FormCreate()
{
    chosenPath_.clear();
    SetWindowAlpha(this, 150);

    // One doctor named (or none): no choice, the database is the one the program started with.
    const std::optional<nastr::DoctorList> doctors = nastr::readDoctors();
    if (!doctors || doctors->names < 2) return;
    const QStringList names = doctors->offeredNames(nastr::kMaxDatabaseLines);
    for (int i = 0; i < names.size(); ++i) paths_ << doctors->pathOf(i);

    auto* inside = new QVBoxLayout(RadioGroup1);
    inside->setContentsMargins(6, 2, 6, 4);
    RadioGroup1->show();
    if (!doctors->agree()) {
        // Nobody to choose: the group says why, and the window grows to show all of it.
        auto* problem = new QLabel(doctors->disagreement(), RadioGroup1);
        problem->setObjectName(QStringLiteral("DoctorChoiceProblem"));
        problem->setWordWrap(true);
        problem->setStyleSheet(QStringLiteral("color: #b00000;"));
        inside->addWidget(problem);
        setFixedHeight(std::max(ChoiceHeight, heightForWidth(width())));
        return;
    }

    // The doctors in a scrolling column, so that a long list keeps the window at its size.
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(2, 0, 2, 0);
    column->setSpacing(2);
    for (int i = 0; i < names.size(); ++i) {
        auto* item = new QRadioButton(names.at(i), list);
        item->setObjectName(QStringLiteral("RadioGroup1Item%1").arg(i));
        choiceButtons_->addButton(item, i);
        column->addWidget(item);
    }
    column->addStretch(1);
    auto* scroll = new QScrollArea(RadioGroup1);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(list);
    scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes to the doctors' choices in it, not to the area
    inside->addWidget(scroll);

    choiceShown_ = true;
    setFixedHeight(ChoiceHeight);
}

void TPassword::RadioGroup1Click(int index) { chosenPath_ = paths_.value(index); }

TMainForm* TPassword::mainForm() const
{
    if (auto* m = qobject_cast<TMainForm*>(parentWidget())) return m;
    return FormRegistry::instance().get<TMainForm>(QStringLiteral("MainForm"));
}

TDataModule1* TPassword::dataModule() const
{
    if (dm_) return dm_;
    return FormRegistry::instance().get<TDataModule1>(QStringLiteral("DataModule1"));
}

void TPassword::BitBtn1Click()
{
    if (busy_) return;  // the connection's waits keep the window painting; a second press waits its turn
    busy_ = true;
    const auto done = qScopeGuard([this] { busy_ = false; });
    TDataModule1* dm = dataModule();
    if (!dm) return;
    logIn(*dm, mainForm());
}

void TPassword::logIn(TDataModule1& dm, TMainForm* main)
{
    if (choiceShown_ && !chosenPath_.isEmpty()) CommonVar.DbPath = chosenPath_;

    try {
        dm.DataModuleInit();
    } catch (...) {
        // the database is used as far as it got ready; the connection itself is checked below
    }
    // Without a database nothing below can work: the press ends (after the last failed attempt the program is
    // already on its way out).
    if (!dm.SanvoroDB.isConnected() || dm.fatalPathRan()) return;

    // A cache that could not be refilled has been repaired and the program is ending.
    if (!dm.LoadLokalDB()) return;
    seams::call(seams::CheckNewVer);

    if (!LocUser().loadIntoCommonVar()) {
        // A workstation without its identifier may not work on the practice's data: the program ends.
        if (main) main->close();
    } else {
        if (!copyPracticeSettings(dm)) return;

        if (!dm.CommonQuery(QStringLiteral("SELECT OLD_USER FROM COMMONDATA"))) return;
        const QVariant logins = dm.CommQu.eof() ? QVariant() : dm.CommQu.field("OLD_USER");
        if (hasValue(logins) && logins.toInt() < kExperiencedAfter) {
            CommonVar.IsOldUser = false;
            // Another workstation may be saving the practice's settings at this moment: its lock is waited for,
            // and one held on is told as what it is, never as a lost server. The step is taken from the row as it
            // stands when the change runs, not from the value read above: two log-ins at once count two.
            bool locked = false;
            if (!dm.CommonQueryWaitingForLock(
                    QStringLiteral("UPDATE COMMONDATA SET OLD_USER = OLD_USER + 1 WHERE OLD_USER < ?"),
                    {kExperiencedAfter}, &locked)) {
                if (locked) ui::showMessage(kCaptionBang, kSettingsHeldText);
                return;
            }
            if (dm.SanvoroTransaction.isActive()) dm.SanvoroTransaction.commit();
            dm.connectDatabase(CommonVar.DbPath);
        } else {
            CommonVar.IsOldUser = true;
        }
    }

    const std::optional<UserMatch> user = findUser(dm, Edit1->text(), MaskEdit1->text());
    if (!user) {
        ui::showMessage(kCaptionBang, kWrongUserText);
        return;
    }
    if (needsRehash(user->storedPassword)) rehashPassword(dm, user->userId, MaskEdit1->text());

    if (main) main->setMenusEnabled(true);
    CommonVar.UserId = user->userId;
    // The window has done its work: it goes at once, and what is typed from now on goes to the main window (never
    // into its password box). Its closing steps still come after the delay.
    hide();
    setUpDoctor(dm, main);
    CloseTimer->start();
    Q_EMIT loggedIn();
}

void TPassword::setUpDoctor(TDataModule1& dm, TMainForm* main)
{
    auto& cv = CommonVar;
    waitsForPeriod_ = false;
    // A doctor whose speciality is not entered yet still has a doctor record.
    const auto rows = readOnCommQu(
        dm,
        QStringLiteral("SELECT D.UNIC_DOC_ID, D.REG_PROFF_NUM, D.LOC_RZOK, D.PROFF_ID, D.FIRST_NAME, D.SECOND_NAME, "
                       "D.FAMILI_NAME, C.DOCT_CODE, C.DOCTSPEC_NAME FROM DOCTORS D "
                       "LEFT JOIN CODEDOCTORS C ON D.SIMP_ID = C.DOCT_ID WHERE D.USER_ID = ? ORDER BY D.PROFF_ID"),
        {cv.UserId});
    const QVariantList doctor = rows.empty() ? QVariantList(9) : rows.front();
    const QVariant uin = doctor.at(0), rzok = doctor.at(2), proffId = doctor.at(3), code = doctor.at(7),
                   specialty = doctor.at(8);

    cv.DoctorRzok = hasValue(rzok) ? rzok.toString().trimmed() : QString();
    if (hasValue(code)) {
        const QString two = code.toString().trimmed().left(2);
        cv.IsSpecialist = two != QStringLiteral("00");
        bool ok = false;
        const int n = two.toInt(&ok, 10);
        cv.SpecialtyCode = ok && std::all_of(two.begin(), two.end(), [](QChar c) { return c.isDigit(); }) ? n : 0;
    }
    if (hasValue(uin)) cv.DoctorUin = uin.toString().trimmed();

    if (!hasValue(proffId)) {
        if (main) {
            main->setMenusEnabled(false);
            enableMenu(main->File1, true);
            enableItem(main->FileNewItem, false);
            enableItem(main->N5, false);
        }
        ui::showMessage(kCaption, kNoDoctorText);
        return;
    }

    cv.DoctorId = proffId.toInt();
    const QString first = doctor.at(4).toString().trimmed(), second = doctor.at(5).toString().trimmed(),
                  family = doctor.at(6).toString().trimmed();
    if (main && !first.isEmpty() && !second.isEmpty() && !family.isEmpty() && hasValue(specialty))
        main->setWindowTitle(QStringLiteral("Д-р ") + first + QLatin1Char(' ') + second + QLatin1Char(' ') + family +
                             QStringLiteral(" - ") + specialty.toString().trimmed());

    if (!dm.CommonQuery(QStringLiteral("SELECT PERIOD_ID FROM PERIODS WHERE PERIOD_STATUS = ?"), {QStringLiteral("активен")}))
        return;
    if (!dm.CommQu.eof()) {
        cv.ActivePeriodId = dm.CommQu.field("PERIOD_ID").toInt();
        if (cv.UpdateAvailable) seams::call(seams::ShowUpdatesFirstPage, cv.HideStartWindows && cv.IsOldUser);
    } else {
        if (main) {
            main->setMenusEnabled(false);
            enableMenu(main->N2, true);
            for (QAction* a : {main->N3, main->N4, main->N6, main->N8, main->N10, main->N39, main->N11}) enableItem(a, false);
            // The message ends in starting the program again: it is left as always, by "Изход" with its question and
            // its exit copy, the only item of its menu open.
            enableMenu(main->File1, true);
            for (QAction* a : main->File1->actions()) enableItem(a, a == main->FileExitItem || a->isSeparator());
        }
        waitsForPeriod_ = true;
        ui::showMessage(kCaption, kNoPeriodText + noPeriodHint(main));
    }

    if (cv.FlashAvailable && cv.SiteReachable) {
        try {
            seams::call(seams::CreateWebScreen);
        } catch (...) {
        }
    }
    if (!cv.DoctorUin.isEmpty()) seams::call(seams::StartDocEmailCheck);
}

void TPassword::CloseTimerTimer()
{
    CloseTimer->stop();
    close();
}

void TPassword::closeEvent(QCloseEvent* e)
{
    QDialog::closeEvent(e);
    if (e->isAccepted()) FormClose();
}

void TPassword::keyPressEvent(QKeyEvent* e)
{
    // Escape would hide the window and leave the main window without a way to log in.
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TPassword::FormClose()
{
    TMainForm* main = mainForm();
    // A log-in that waits for a contract period leads to no start window of the doctor's work.
    const bool loggedIn = main && main->File1 && main->File1->menuAction()->isEnabled() && !waitsForPeriod_;
    if (!CommonVar.HideStartWindows && loggedIn) {
        seams::call(seams::ShowPersData);
        return;
    }
    try {
        TDataModule1* dm = dataModule();
        if (!dm) return;
        dm->Nastroiki.refresh();
        const QVariant stop = dm->Nastroiki.rowCount() ? dm->Nastroiki.value(0, QStringLiteral("STOPSHOW_NASTR")) : QVariant();
        if (equals(stop, 0) && !CommonVar.IsOldUser) {
            // One welcome at a time: an earlier log-in's goes (it belongs to the main window).
            for (QObject* owner : {static_cast<QObject*>(this), static_cast<QObject*>(main)})
                if (owner) delete owner->findChild<QObject*>(QStringLiteral("NastrInfo"), Qt::FindDirectChildrenOnly);
            seams::call(seams::ShowWelcome, static_cast<QWidget*>(this));
        }
    } catch (...) {
    }
}

}  // namespace quorvel
