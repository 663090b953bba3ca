#include "shell/MainForm.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QDateTimeEdit>
#include <QDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/core/Folders.h"
#include "platform/core/Settings.h"
#include "platform/os/NetworkProbe.h"
#include "platform/ui/CallWait.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Messages.h"
#include "platform/ui/PlainLook.h"
#include "shell/CommonVar.h"
#include "shell/ControlFileReader.h"
#include "shell/DataModule1.h"
#include "shell/DeskStart.h"
#include "shell/ErrorLog.h"
#include "shell/FormRegistry.h"
#include "shell/MainFormIcons.h"
#include "shell/MainMenu.h"
#include "shell/MainMenuCommands.h"
#include "shell/MonthLimit.h"
#include "shell/Seams.h"

// The screen saver is the desktop's business here: there is no system command for the window to answer, and the
// desktop's lock is what keeps a workstation with patient data closed while nobody sits at it.

namespace quorvel {

namespace {

const QString kCaution = QStringLiteral("Внимание!");

QWidget* registryWidget(const char* name) { return FormRegistry::instance().get<QWidget>(QString::fromLatin1(name)); }

bool registryHas(const char* name) { return FormRegistry::instance().hasFactory(QString::fromLatin1(name)); }

void bringUp(QWidget* w)
{
    w->show();
    w->raise();
    w->activateWindow();
}

// The edit box the standard edit actions work on: the one holding the focus, the text part of a drop-down list or
// a date box holding it, and, while a document window itself holds the focus, the box last focused in it.
QWidget* editTarget()
{
    QWidget* w = QApplication::focusWidget();
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w); sub && sub->widget()) w = sub->widget()->focusWidget();
    if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->lineEdit();
    if (qobject_cast<QAbstractSpinBox*>(w)) return w->findChild<QLineEdit*>();
    return w;
}

// A label whose text can be selected with the mouse, made so when the mouse first comes over it: the text control
// that selection needs costs a millisecond or two to build, which the start of the program need not pay.
class SelectableOnHover : public QObject {
public:
    explicit SelectableOnHover(QLabel* label) : QObject(label) { label->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Enter) {
            static_cast<QLabel*>(watched)->setTextInteractionFlags(Qt::TextSelectableByMouse);
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }
};

}  // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent), mdi_(new QMdiArea)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Quorvel"));
    mdi_->setObjectName(QStringLiteral("Workspace"));
    mdi_->setBackground(QApplication::palette().brush(QPalette::Dark));
    mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    auto menu = [this](const char* name, const QString& title) {
        QMenu* m = menuBar()->addMenu(title);
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };
    File1 = menu("File1", QStringLiteral("&Създаване"));
    // Every menu has a letter of its own to open it with Alt.
    Edit1 = menu("Edit1", QStringLiteral("&Редактиране"));
    N2 = menu("N2", QStringLiteral("Служебни &данни"));
    N12 = menu("N12", QStringLiteral("Спр&авки"));
    Window1 = menu("Window1", QStringLiteral("&Прозорци"));
    N17 = menu("N17", QStringLiteral("&Отчети за СИМП"));
    N28 = menu("N28", QStringLiteral("Отчети за ОП&Л"));
    Help1 = menu("Help1", QStringLiteral("По&мощ"));
    Services = menu("N100", QStringLiteral("Предлагани &услуги"));

    buildActions();
    mainmenu::buildMenus(*this);
    auto item = [this](const char* name) { return findChild<QAction*>(QString::fromLatin1(name)); };
    FileNewItem = item("FileNewItem");
    N5 = item("N5");
    N3 = item("N3");
    N4 = item("N4");
    N6 = item("N6");
    N8 = item("N8");
    N10 = item("N10");
    N39 = item("N39");
    N11 = item("N11");
    N47 = item("N47");
    FileExitItem = item("FileExitItem");
    installShellCommands(*this);
    buildToolBar();
    ui::reachMenusByKeyboard(*this);

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("ClientArea"));
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    Panel3 = buildPanel3();
    PanelK = buildPanelK();
    column->addWidget(Panel3);
    column->addWidget(PanelK);
    column->addWidget(mdi_, 1);
    setCentralWidget(central);
    // The start page follows the workspace whenever the space between toolbar and status bar changes.
    mdi_->viewport()->installEventFilter(this);
    // The keyboard never stays on the workspace itself, where typed keys go nowhere (see keyboardHome): not when the
    // window is made active again, not when the last sheet closes, not after a menu command that opened nothing.
    mdi_->installEventFilter(this);
    connect(menuBar(), &QMenuBar::triggered, this, [this] { QTimer::singleShot(0, this, &TMainForm::keyboardHome); });

    // The first panel shows "Текуща година" and gives way to the hints of the controls; the second keeps the
    // working year in view all the time.
    statusBar()->setObjectName(QStringLiteral("StatusBar"));
    statusPanel0_ = new QLabel(QStringLiteral("Текуща година"), this);
    statusPanel0_->setObjectName(QStringLiteral("StatusPanel0"));
    statusPanel1_ = new QLabel(this);
    statusPanel1_->setObjectName(QStringLiteral("StatusPanel1"));
    statusPanel1_->setContentsMargins(8, 0, 8, 0);
    statusBar()->addWidget(statusPanel0_, 1);
    statusBar()->addPermanentWidget(statusPanel1_);

    setMenusEnabled(false);
    updateCommandAvailability();
    resize(1100, 720);
    setWindowState(windowState() | Qt::WindowMaximized);
}

void TMainForm::buildActions()
{
    auto action = [this](const char* name, const QString& text, const QString& hint = {}) {
        auto* a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        const QString tip = hint.isEmpty() ? text : hint;
        a->setToolTip(tip);
        a->setStatusTip(tip);
        return a;
    };
    FileNew1 = action("FileNew1", QStringLiteral("Нов преглед"));
    FileNew1->setIcon(toolIcon(ToolIcon::NewExamination));
    connect(FileNew1, &QAction::triggered, this, [] { seams::call(seams::NewExamination); });

    FileExit1 = action("FileExit1", QStringLiteral("Изход"));
    connect(FileExit1, &QAction::triggered, this, &QWidget::close);

    HelpAbout1 = action("HelpAbout1", QStringLiteral("За.."));
    connect(HelpAbout1, &QAction::triggered, this, [] {
        QWidget* about = registryWidget("AboutBox");
        if (auto* dialog = qobject_cast<QDialog*>(about)) dialog->exec();  // modal
        else if (about) bringUp(about);
    });

    // The standard edit actions work on whichever edit box has the focus.
    auto editAction = [&](const char* name, const QString& text, ToolIcon icon, const char* slot) {
        QAction* a = action(name, text);
        a->setIcon(toolIcon(icon));
        connect(a, &QAction::triggered, this, [slot] {
            if (QWidget* w = editTarget()) QMetaObject::invokeMethod(w, slot);
        });
        return a;
    };
    EditCut1 = editAction("EditCut1", QStringLiteral("Изрежи"), ToolIcon::Cut, "cut");
    EditCopy1 = editAction("EditCopy1", QStringLiteral("Копирай"), ToolIcon::Copy, "copy");
    EditPaste1 = editAction("EditPaste1", QStringLiteral("Постави"), ToolIcon::Paste, "paste");

    WindowCascade1 = action("WindowCascade1", QStringLiteral("Каскадно"));
    WindowCascade1->setIcon(toolIcon(ToolIcon::Cascade));
    connect(WindowCascade1, &QAction::triggered, mdi_, &QMdiArea::cascadeSubWindows);
    WindowTileHorizontal1 = action("WindowTileHorizontal1", QStringLiteral("Подреди хоризонтално"));
    WindowTileHorizontal1->setIcon(toolIcon(ToolIcon::TileHorizontal));
    connect(WindowTileHorizontal1, &QAction::triggered, this, [this] { tileSubWindows(Qt::Vertical); });
    WindowTileVertical1 = action("WindowTileVertical1", QStringLiteral("Подреди вертикално"));
    WindowTileVertical1->setIcon(toolIcon(ToolIcon::TileVertical));
    connect(WindowTileVertical1, &QAction::triggered, this, [this] { tileSubWindows(Qt::Horizontal); });
    WindowMinimizeAll1 = action("WindowMinimizeAll1", QStringLiteral("Минимизирай всички"));
    connect(WindowMinimizeAll1, &QAction::triggered, this, [this] {
        for (QMdiSubWindow* w : mdi_->subWindowList()) w->showMinimized();
    });
    WindowArrangeAll1 = action("WindowArrangeAll1", QStringLiteral("Подреди иконите"));
    connect(WindowArrangeAll1, &QAction::triggered, this, &TMainForm::arrangeMinimized);
}

void TMainForm::buildToolBar()
{
    ToolBar2 = addToolBar(QStringLiteral("Основни"));
    ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    ToolBar2->setMovable(false);
    ToolBar2->setFloatable(false);
    ToolBar2->setIconSize(QSize(22, 22));
    ToolBar2->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ToolBar2->toggleViewAction()->setVisible(false);
    setContextMenuPolicy(Qt::NoContextMenu);

    auto place = [this](QAction* a, const char* buttonName) {
        ToolBar2->addAction(a);
        ToolBar2->widgetForAction(a)->setObjectName(QString::fromLatin1(buttonName));
        return a;
    };
    auto button = [&](const char* buttonName, ToolIcon icon, const QString& hint) {
        auto* a = new QAction(toolIcon(icon), hint, this);
        a->setToolTip(hint);
        a->setStatusTip(hint);
        return place(a, buttonName);
    };

    place(FileNew1, "ToolButton9");
    ToolBar2->addSeparator();
    place(EditCut1, "ToolButton4");
    place(EditCopy1, "ToolButton5");
    place(EditPaste1, "ToolButton6");
    ToolBar2->addSeparator();
    place(WindowCascade1, "ToolButton8");
    place(WindowTileHorizontal1, "ToolButton10");
    place(WindowTileVertical1, "ToolButton11");
    toolButton1_ = button("ToolButton1", ToolIcon::SpentLimit, QStringLiteral("Изразходван лимит за МДД"));
    connect(toolButton1_, &QAction::triggered, this, &TMainForm::ToolButton1Click);
    toolButton12_ = button("ToolButton12", ToolIcon::PrintPersonalData, QStringLiteral("Печат лични данни СИМП"));
    connect(toolButton12_, &QAction::triggered, this, &TMainForm::ToolButton12Click);
    QAction* status = button("ToolButton2", ToolIcon::HealthStatusCheck,
                             QStringLiteral("Активиране/Блокиране на проверка за осигурителен статус"));
    connect(status, &QAction::triggered, this, &TMainForm::ToolButton2Click);

    Label1 = new QLabel(QStringLiteral("   Оставащ лимит за месеца      "), ToolBar2);
    Label1->setObjectName(QStringLiteral("Label1"));
    ui::setTextColour(Label1, QColor(0x80, 0x80, 0x80));  // grey
    ToolBar2->addWidget(Label1);
    new monthlimit::LimitLabel(Label1, [this]() -> db::Database* {
        TDataModule1* dm = dataModule1();
        return dm ? &dm->SanvoroDB : nullptr;
    }, this);
    ToolBar2->addSeparator();

    // The sections of the examination window, each brought into view in the active child window.
    const struct {
        const char* button;
        ToolIcon icon;
        const char* hint;
        const char* section;
    } sections[] = {
        {"ToolButton19", ToolIcon::Patient, "Пациент", "GroupBox2"},
        {"ToolButton14", ToolIcon::Anamnesis, "Анамнеза, Обективно състояние", "GroupBox12"},
        {"ToolButton15", ToolIcon::VisitKind, "Вид преглед", "GroupBox5"},
        {"ToolButton16", ToolIcon::Referrals, "МДД, СИМП", "GroupBox16"},
        {"ToolButton17", ToolIcon::Procedures, "Процедури за СИМП", "GroupBox15"},
        {"ToolButton18", ToolIcon::SavePrint, "Запис / Печат", "BtnPanel"},
    };
    for (const auto& s : sections) {
        QAction* a = button(s.button, s.icon, QString::fromUtf8(s.hint));
        const QString section = QString::fromLatin1(s.section);
        connect(a, &QAction::triggered, this, [this, section] { scrollActiveChildTo(section); });
    }
    ToolBar2->addSeparator();

    CheckBox1 = new QCheckBox(QStringLiteral("Преглежда заместващ лекар"), ToolBar2);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setStatusTip(CheckBox1->text());
    connect(CheckBox1, &QCheckBox::toggled, this, [](bool on) { CommonVar.SubstituteDoctor = on; });
    CheckBox1->installEventFilter(this);
    ToolBar2->addWidget(CheckBox1);
}

QFrame* TMainForm::buildPanel3()
{
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("Panel3"));
    panel->setFrameShape(QFrame::NoFrame);
    panel->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(8, 3, 8, 3);
    row->setSpacing(6);

    auto label = [panel](const char* name, const QString& text) {
        auto* l = new QLabel(text, panel);
        l->setObjectName(QString::fromLatin1(name));
        new SelectableOnHover(l);
        return l;
    };
    auto* ver = label("Label2", QStringLiteral("Версия"));
    const QColor captionColour = QApplication::palette().color(QPalette::Dark);
    ui::setTextColour(ver, captionColour);
    Label3 = label("Label3", QString::fromLatin1(kProgramVersion));
    ui::setBold(Label3);
    row->addWidget(ver);
    row->addWidget(Label3);

    // The maker's support contacts; an installation without one simply leaves it out.
    const struct {
        const char* name;
        const char* caption;
        const char* key;
    } contacts[] = {
        {"SkypeLabel", "Skype:", SupportSkypeKey},
        {"EmailLabel", "Имейл:", SupportEmailKey},
        {"PhoneLabel", "Тел.:", SupportPhoneKey},
    };
    for (const auto& c : contacts) {
        const QString value = Settings::text(QString::fromLatin1(c.key)).trimmed();
        if (value.isEmpty()) continue;
        auto* sep = new QFrame(panel);
        sep->setFrameShape(QFrame::VLine);
        sep->setFrameShadow(QFrame::Sunken);
        row->addSpacing(6);
        row->addWidget(sep);
        row->addSpacing(6);
        auto* caption = new QLabel(QString::fromUtf8(c.caption), panel);
        ui::setTextColour(caption, captionColour);
        row->addWidget(caption);
        row->addWidget(label(c.name, value));
    }
    row->addStretch(1);

    Label9 = new QLabel(QStringLiteral("Изпрати съобщ."), panel);
    Label9->setObjectName(QStringLiteral("Label9"));
    Label9->setCursor(Qt::PointingHandCursor);
    // Drawn as a link; greyed while it cannot be followed.
    ui::setTextColours(Label9, QColor(0x1a, 0x5a, 0x9e), QApplication::palette().color(QPalette::Mid));
    QFont link = Label9->font();
    link.setUnderline(true);
    Label9->setFont(link);
    Label9->setStatusTip(QStringLiteral("Свързване с центъра за техническа подръжка"));
    Label9->installEventFilter(this);
    row->addWidget(Label9);
    return panel;
}

QFrame* TMainForm::buildPanelK()
{
    auto* panel = new ui::RuledPanel(QColor(0xe6, 0xa5, 0xa0));
    panel->setObjectName(QStringLiteral("PanelK"));
    panel->setBackground(QColor(0xfd, 0xec, 0xea));
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(8, 3, 8, 3);
    auto* image = new QLabel(panel);
    image->setObjectName(QStringLiteral("Image1"));
    image->setPixmap(toolIcon(ToolIcon::Warning).pixmap(QSize(20, 20)));
    auto* text = new QLabel(QStringLiteral("Превишен рег. стандарт"), panel);
    text->setObjectName(QStringLiteral("Label10"));
    ui::setTextColour(text, QColor(0xc8, 0x32, 0x2d));
    ui::setBold(text);
    row->addWidget(image);
    row->addWidget(text);
    row->addStretch(1);
    panel->hide();
    return panel;
}

void TMainForm::FormCreate()
{
    CommonVarState& cv = CommonVar;
    cv.ConnectTries = 0;
    cv.IntroHelpPending = true;
    cv.FirstSetup = false;

    deskstart::swapVersionLibrary(Folders::programDir());

    cv.AppDataDir = Folders::appDataDir();
    if (cv.AppDataDir.isEmpty() ||
        !Folders::ensure(Folders::join(Folders::userDataDir(), QStringLiteral("Osigurovki"))))
        deferMessage(kCaution, QStringLiteral("Липсва директорията за потребителски данни!"));

    StartPageWindow = nullptr;
    cv.AutoHealthStatusCheck = true;
    cv.CloseArmed = true;
    cv.CloseCount = 0;

    // The program's own image under its installed name, whatever this process is called.
    deskstart::addFirewallRules(Folders::join(QCoreApplication::applicationDirPath(), QStringLiteral("quorveldesk")));

    deskstart::writePowerMarker(QStringLiteral("BegOk"), true);  // start-up does not wait for the disk
    deskstart::appendMedLog(QStringLiteral("Begin Program: "));

    cv.SecondDbPath.clear();
    cv.ExamCounter = 0;
    const deskstart::DatabasePaths paths = deskstart::readDatabasePaths();
    if (paths.nastrRead) {
        cv.DbPath = paths.dbPath;
        cv.SecondDbPath = paths.secondDbPath;
        // Without a main database there is nothing to work on: the program ends once start-up is through.
        if (cv.DbPath.isEmpty()) endRequested_ = true;
    } else {
        // Start-up goes on to the log-in window; the working year below is still fixed.
        const QString path = ControlFileReader::path(QStringLiteral("nastr.txt"));
        deferMessage(QStringLiteral("Грешка"), QFileInfo::exists(path)
                                                   ? QStringLiteral("Файлът %1 не може да бъде прочетен!").arg(path)
                                                   : QStringLiteral("Липсва файлът %1!").arg(path));
    }
    cv.ReservDbPath = paths.reservDbPath;

    cv.GenReportTitle = QStringLiteral("Справка за извършени прегледи");
    cv.CurrentYear = static_cast<quint16>(QDate::currentDate().year());
    showWorkingYear(cv.CurrentYear);
    CheckBox1->setChecked(false);
    cv.SubstituteDoctor = false;

    updateCommandAvailability();
}

void TMainForm::deferMessage(const QString& caption, const QString& text)
{
    pendingMessages_.emplace_back(caption, text);
    if (pendingMessages_.size() > 1) return;
    ui::afterCalls(this, [this] {
        const auto messages = std::exchange(pendingMessages_, {});
        for (const auto& [caption, text] : messages) ui::showMessage(caption, text);
    });
}

void TMainForm::showWorkingYear(int year) { statusPanel1_->setText(QStringLiteral("Текуща година: %1").arg(year)); }

void TMainForm::setMenusEnabled(bool enabled)
{
    for (QMenu* m : {File1, Edit1, N2, N12, Window1, N17, N28, Help1}) m->menuAction()->setEnabled(enabled);
    ToolBar2->setEnabled(enabled);
    updateCommandAvailability();
}

void TMainForm::updateCommandAvailability()
{
    const bool newExam = static_cast<bool>(seams::NewExamination);
    FileNew1->setEnabled(newExam);
    toolButton1_->setEnabled(registryHas("PriceNap"));
    toolButton12_->setEnabled(registryHas("TimeSpecPrint"));
    HelpAbout1->setEnabled(registryHas("AboutBox"));
    Label9->setEnabled(registryHas("CommunicatorForm"));
    mainmenu::updateItems(*this);
    // The items of the window's own actions follow their actions.
    if (FileNewItem) FileNewItem->setEnabled(FileNew1->isEnabled());
    if (auto* about = findChild<QAction*>(QStringLiteral("HelpAboutItem"))) about->setEnabled(HelpAbout1->isEnabled());
}

void TMainForm::LanError() { appendLanErrorLine(); }

bool TMainForm::FuncAvail() const { return os::NetworkProbe::isOnline(); }

void TMainForm::ShowNapFromOPL()
{
    if (QWidget* w = registryWidget("SimpNapReceiveForm")) bringUp(w);
}

void TMainForm::ToolButton1Click()
{
    if (QWidget* w = registryWidget("PriceNap")) w->setVisible(true);
}

void TMainForm::ToolButton12Click()
{
    QWidget* w = registryWidget("TimeSpecPrint");
    if (!w) return;
    w->setEnabled(true);
    if (auto* picker = w->findChild<QDateTimeEdit*>(QStringLiteral("DateTimePicker1")))
        picker->setDate(QDate::currentDate());
    bringUp(w);
}

void TMainForm::ToolButton2Click()
{
    if (CommonVar.AutoHealthStatusCheck) {
        if (ui::ask(kCaution, QStringLiteral("Ако желаете да спрете автоматичната проверка за здравно-осигурителен "
                                             "статус, натиснете „Добре“!")))
            CommonVar.AutoHealthStatusCheck = false;
    } else {
        CommonVar.AutoHealthStatusCheck = true;
        Settings::setValue(QString::fromLatin1(seams::kStatusNotSetUpDeclinedKey), false);
        ui::showMessage(kCaution, QStringLiteral("Автоматичната проверка за здравно-осигурителен статус е стартирана!"));
    }
}

void TMainForm::Label9Click()
{
    if (QWidget* w = registryWidget("CommunicatorForm")) {
        w->setEnabled(true);
        bringUp(w);
    }
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == mdi_->viewport() && event->type() == QEvent::Resize) fitStartPage();
    // The tick box has the keyboard only when Tab or a click takes it there. The main window made active again (a
    // window or box of its own closed) gives it to the sheet in use, else to its menus (keyboardHome): a Space ticks
    // nothing unseen.
    if (watched == CheckBox1 && event->type() == QEvent::FocusIn &&
        static_cast<QFocusEvent*>(event)->reason() == Qt::ActiveWindowFocusReason) {
        mdi_->setFocus(Qt::OtherFocusReason);  // off the box at once; keyboardHome goes on from there
        QTimer::singleShot(0, this, &TMainForm::keyboardHome);
        return false;
    }
    // The workspace itself takes the keyboard (the window made active with nothing else to focus, the last sheet
    // closed). Not after Escape left the menus: that is where the user chose to leave them.
    if (watched == mdi_ && event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::MenuBarFocusReason && reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason)
            QTimer::singleShot(0, this, &TMainForm::keyboardHome);
        return false;
    }
    if (watched == Label9 && event->type() == QEvent::MouseButtonRelease && Label9->isEnabled()) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton && Label9->rect().contains(me->position().toPoint())) {
            Label9Click();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::keyboardHome()
{
    // Only the main window's own keyboard: a window or box shown meanwhile takes it itself.
    if (QApplication::activeWindow() != this || QApplication::activePopupWidget() || QApplication::activeModalWidget() ||
        ui::windowTakingKeyboard())
        return;
    QWidget* focus = QApplication::focusWidget();
    // The menu bar with nothing marked on it takes no keys either (left so when the window lost the keyboard).
    const bool idleBar = focus == menuBar() && !menuBar()->activeAction();
    if (focus && focus != this && focus != mdi_ && focus != CheckBox1 && !idleBar) return;  // a place the user chose
    // The sheet in use, in the field it had, else its first.
    if (QMdiSubWindow* sub = mdi_->activeSubWindow(); sub && sub->isVisible() && sub->widget() &&
                                                      sub->widget() != StartPageWindow) {
        QWidget* field = sub->widget()->focusWidget();
        if (!field || !field->isVisible() || !field->isEnabled()) field = ui::firstField(sub->widget());
        if (field) {
            field->setFocus(Qt::ActiveWindowFocusReason);
            return;
        }
    }
    if (focus == CheckBox1) mdi_->setFocus(Qt::OtherFocusReason);
    ui::keyboardToMenuBar(*this);
}

void TMainForm::scrollActiveChildTo(const QString& controlName)
{
    QMdiSubWindow* sub = mdi_->currentSubWindow();
    QWidget* child = sub ? sub->widget() : nullptr;
    if (!child) return;
    // The sections are the child window's own controls; the nearest is taken when one is nested in another.
    QWidget* target = child->findChild<QWidget*>(controlName);
    if (!target) return;
    for (QWidget* w = target->parentWidget(); w && w != sub; w = w->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(w);
        if (!area || !area->widget() || !area->widget()->isAncestorOf(target)) continue;
        // The least scrolling that brings the section in; one larger than the window shows its top (left) edge.
        const QRect r(target->mapTo(area->widget(), QPoint(0, 0)), target->size());
        const QSize view = area->viewport()->size();
        auto scroll = [](QScrollBar* bar, int start, int length, int visible) {
            const int pos = bar->value();
            if (start < pos || length > visible) bar->setValue(start);
            else if (start + length > pos + visible) bar->setValue(start + length - visible);
        };
        scroll(area->verticalScrollBar(), r.top(), r.height(), view.height());
        scroll(area->horizontalScrollBar(), r.left(), r.width(), view.width());
        return;
    }
}

void TMainForm::tileSubWindows(Qt::Orientation stacking)
{
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* w : mdi_->subWindowList())
        if (w->isVisible() && !w->isMinimized()) windows << w;
    if (windows.isEmpty()) return;
    const QRect area = mdi_->viewport()->rect();
    const int n = static_cast<int>(windows.size());
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow* w = windows[i];
        if (w->isMaximized()) w->showNormal();
        if (stacking == Qt::Vertical) {
            const int top = area.height() * i / n, bottom = area.height() * (i + 1) / n;
            w->setGeometry(0, top, area.width(), bottom - top);
        } else {
            const int left = area.width() * i / n, right = area.width() * (i + 1) / n;
            w->setGeometry(left, 0, right - left, area.height());
        }
    }
}

void TMainForm::arrangeMinimized()
{
    const QRect area = mdi_->viewport()->rect();
    int x = 0, y = area.bottom() + 1;
    for (QMdiSubWindow* w : mdi_->subWindowList()) {
        if (!w->isMinimized()) continue;
        const QSize s = w->size();
        if (x > 0 && x + s.width() > area.width()) {
            x = 0;
            y -= s.height();
        }
        w->move(x, y - s.height());
        x += s.width();
    }
}

void TMainForm::DockHelpPanel()
{
    QWidget* help = registryWidget("WizzForm");
    if (!help) return;
    int movieHeight = help->height();
    if (auto* movie = help->findChild<QWidget*>(QStringLiteral("ShockwaveFlash1"))) movieHeight = movie->height();
    const QRect frame = frameGeometry();
    help->move(frame.left() + width() - help->width() - 18, frame.top() + frame.height() / 2 - movieHeight / 2);
}

void TMainForm::fitStartPage()
{
    if (!StartPageWindow) return;
    QWidget* page = StartPageWindow;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(page->parentWidget())) page = sub;
    const QSize room = mdi_->viewport()->size();
    page->setGeometry(0, 0, qMax(0, room.width() - 4), qMax(0, room.height() - 4));
}

void TMainForm::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    if (HelpPanelDocked) DockHelpPanel();
}

void TMainForm::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    if (HelpPanelDocked) DockHelpPanel();
}

void TMainForm::changeEvent(QEvent* e)
{
    QMainWindow::changeEvent(e);
    // Made active again (a window or box closed, the user came back): the keyboard goes where it can be used.
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) QTimer::singleShot(0, this, &TMainForm::keyboardHome);
}

void TMainForm::moveEvent(QMoveEvent* e)
{
    QMainWindow::moveEvent(e);
    if (HelpPanelDocked) DockHelpPanel();
}

void TMainForm::closeEvent(QCloseEvent* e)
{
    // The exit sequence waits for its tools with the event loop turning; a request that comes meanwhile is not
    // a second exit.
    if (exitRunning_) {
        e->ignore();
        return;
    }
    e->setAccepted(FormClose());
    if (e->isAccepted() && programEnds) programEnds();
}

}  // namespace quorvel
