/*
 * Builds the welcome window, a tree of first-use tasks filled from one table, where choosing a row
 * runs a main-menu command or plays a help video. Each tree item carries its row number, and the
 * click handler uses that number to get back to the table. The check box mirrors a flag in
 * COMMONDATA: it is read while the window is being built and written whenever the user toggles the
 * box. Both database steps are skipped when there is no data module or no connection.
 */
#include "shell/NeuUserInform.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/core/Settings.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Messages.h"
#include "shell/DataModule1.h"
#include "shell/FormRegistry.h"
#include "shell/MainMenu.h"
#include "shell/MovieForm.h"
#include "shell/WizzForm.h"

namespace quorvel {

// A row's number must equal its position, because the click handler uses it as an index. Numbers
// divisible by 3 become headings and the rows after them their children: 12 is a heading with 13
// and 14 below it, while 24 has only 25. Inserting a row therefore means renumbering those after
// it and keeping the groups of three. A heading has neither a menu item nor a video, so choosing
// it does nothing.
const WelcomeNode kWelcomeNodes[kWelcomeNodeCount] = {
    {0, "1. Въвеждане на личните данни на лекаря", nullptr, 0},
    {1, "Извършва се от меню „Създаване“/„Лекар“", "N7", 0},
    {2, "Натиснете тук за видео помощ", nullptr, 1020},
    {3, "2. Въвеждане на данните за спецификацията", nullptr, 0},
    {4, "Извършва се от меню „Служебни данни“/„Данни за отчетите“", "N18", 0},
    {5, "Натиснете тук за видео помощ", nullptr, 1019},
    {6, "3. Настройка на печата на документите", nullptr, 0},
    {7, "Извършва се от меню „Служебни данни“/„Настройка на печата“", "N20", 0},
    {8, "Натиснете тук за видео помощ", nullptr, 1005},
    {9, "4. Настройка на номерата на документите", nullptr, 0},
    {10, "Извършва се от меню „Служебни данни“/„Настройки на броячите“", "N31", 0},
    {11, "Натиснете тук за видео помощ", nullptr, 1004},
    {12, "5. Поставяне на пациентската листа /само ОПЛ/", nullptr, 0},
    {13, "Извършва се от меню „Служебни данни“/„Поставяне на пациентска листа“", "N71", 0},
    {14, "Натиснете тук за видео помощ", nullptr, 1021},
    {15, "6. Поставяне на диспансерния регистър", nullptr, 0},
    {16, "Извършва се от меню „Служебни данни“/„Поставяне на диспанс. рег.“", "N78", 0},
    {17, "Натиснете тук за видео помощ", nullptr, 1023},
    {18, "7. Прехвърляне на прегледи от други програми", nullptr, 0},
    {19, "Извършва се от меню „Служебни данни“/„Прехвърляне на данни от други прогр.“", "N34", 0},
    {20, "Натиснете тук за видео помощ", nullptr, 1022},
    {21, "8. Настройка на клавиатурата", nullptr, 0},
    {22, "Извършва се от меню „Служебни данни“/„Настройки на клавиатурата“", "N87", 0},
    {23, "Натиснете тук за видео помощ", nullptr, 1018},
    // The log-in after the first steps asks for an active contract period; without one the menus stay closed.
    {24, "9. Въвеждане на договорния период с НЗОК /нужен за следващото влизане/", nullptr, 0},
    {25, "Извършва се от меню „Служебни данни“/„Периоди“", "N9", 0},
};

namespace {

const QString kWarn = QStringLiteral("Внимание!");
constexpr int kNumberRole = Qt::UserRole;

const char* const kIntroText =
    "Добре дошли! Преди да започнете работа с програмата, въведете данните за лекаря, за практиката и за "
    "извършените досега прегледи. Задачите са изброени по-долу в реда, в който е добре да ги изпълните. "
    "Щракнете върху задача: ще се отвори прозорецът, в който тя се извършва, или ще видите видео помощ за нея.";

const char* const kBusyText =
    "Настройките на практиката се редактират в момента от друг потребител! Опитайте отново след малко.";

// The video window starts disabled, and LoadPlayer enables it, so that call is made just for the
// first video. It comes before the panel is asked for the topic, so that the window is ready by
// then. A window the registry does not return is passed over.
void playThroughHelpPanel(int topic)
{
    FormRegistry& r = FormRegistry::instance();
    if (auto* movie = r.get<TMovieForm>(QStringLiteral("MovieForm")); movie && !movie->isEnabled()) movie->LoadPlayer();
    if (auto* panel = r.get<TWizzForm>(QStringLiteral("WizzForm"))) panel->TakeMeHelp(topic);
}

}  // namespace

// playVideo starts out as the route through the help panel and can be replaced on the finished
// window. dm may be null: the window still works, but the check box is then neither loaded nor
// stored.
TNeuUserInform::TNeuUserInform(TDataModule1* dm, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), playVideo(playThroughHelpPanel), dm_(dm)
{
    setObjectName(QStringLiteral("NastrInfo"));
    setWindowTitle(QStringLiteral("Добре дошли!"));
    // The window frees itself when closed, so a pointer to it must not be kept past that point.
    setAttribute(Qt::WA_DeleteOnClose);

    Memo1 = new QPlainTextEdit(QString::fromUtf8(kIntroText), this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    // Room for five lines of text plus 16 pixels of margin. The scroll bars are switched off
    // below, so a longer intro needs a larger factor here.
    Memo1->setFixedHeight(Memo1->fontMetrics().lineSpacing() * 5 + 16);

    const QString skype = Settings::text(QString::fromLatin1(kSkypeKey)).trimmed();
    Memo2 = new QPlainTextEdit(this);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setReadOnly(true);
    Memo2->setFrameShape(QFrame::NoFrame);
    Memo2->setFixedHeight(Memo2->fontMetrics().lineSpacing() + 16);
    if (!skype.isEmpty())
        Memo2->setPlainText(QStringLiteral("Ако имате въпроси, потърсете ни по Skype: ") + skype);
    // Without a contact in the settings the memo is hidden, and the layout then gives it no space.
    Memo2->setVisible(!skype.isEmpty());
    for (QPlainTextEdit* memo : {Memo1, Memo2}) {
        memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        QPalette pal = memo->palette();
        // Painting the text background in the window colour makes the read-only memos look like
        // plain labels.
        pal.setColor(QPalette::Base, pal.color(QPalette::Window));
        memo->setPalette(pal);
    }

    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setColumnCount(1);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The latest heading, under which the following rows are hung. Row 0 is a heading, so this is
    // set before the first child needs it.
    QTreeWidgetItem* group = nullptr;
    for (const WelcomeNode& n : kWelcomeNodes) {
        const bool isGroup = n.number % 3 == 0;
        auto* item = isGroup ? new QTreeWidgetItem(TreeView1) : new QTreeWidgetItem(group);
        item->setText(0, QString::fromUtf8(n.text));
        item->setData(0, kNumberRole, n.number);
        if (isGroup) {
            QFont bold = item->font(0);
            bold.setBold(true);
            item->setFont(0, bold);
            group = item;
        } else {
            item->setForeground(0, QColor(0x1a, 0x4f, 0x9c));
        }
    }
    TreeView1->expandAll();

    BitBtn1 = new QPushButton(QStringLiteral("Затвори"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    DBCheckBox1 = new QCheckBox(QStringLiteral("За да не виждате повече този прозорец, щракнете тук"), this);
    DBCheckBox1->setObjectName(QStringLiteral("DBCheckBox1"));

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(DBCheckBox1);
    bottom->addStretch(1);
    bottom->addWidget(BitBtn1);
    auto* box = new QVBoxLayout(this);
    box->addWidget(Memo1);
    box->addWidget(Memo2);
    box->addWidget(TreeView1, 1);
    box->addLayout(bottom);
    resize(620, 600);

    // Read before toggled is connected, so loading the stored choice does not write it back.
    readStopShow();
    connect(TreeView1, &QTreeWidget::itemClicked, this, [this] { TreeView1Click(); });
    ui::openRowsByReturn(TreeView1, ui::OpensBy::Click);
    connect(BitBtn1, &QPushButton::clicked, this, &QWidget::close);
    connect(DBCheckBox1, &QCheckBox::toggled, this, &TNeuUserInform::storeStopShow);
}

// Searches headings and children alike; null when no item has the number.
QTreeWidgetItem* TNeuUserInform::node(int number) const
{
    for (QTreeWidgetItemIterator it(TreeView1); *it; ++it)
        if ((*it)->data(0, kNumberRole).toInt() == number) return *it;
    return nullptr;
}

void TNeuUserInform::TreeView1Click()
{
    QTreeWidgetItem* item = TreeView1->currentItem();
    if (!item) return;
    const int number = item->data(0, kNumberRole).toInt();
    // Guards the array access below, as the number comes from item data.
    if (number < 0 || number >= kWelcomeNodeCount) return;
    const WelcomeNode& n = kWelcomeNodes[number];
    // A menu item takes precedence over a video when a row has both.
    if (n.menuItem) mainmenu::run(QString::fromLatin1(n.menuItem));
    else if (n.video > 0 && playVideo) playVideo(n.video);
}

void TNeuUserInform::readStopShow()
{
    if (!dm_ || !dm_->SanvoroDB.isConnected()) return;
    try {
        // Just the value 1 ticks the box; a NULL converts to 0 and leaves it unticked.
        const bool stop = db::scalar(dm_->SanvoroDB, QStringLiteral("SELECT STOPSHOW_NASTR FROM COMMONDATA")).toInt() == 1;
        const QSignalBlocker quiet(DBCheckBox1);
        DBCheckBox1->setChecked(stop);
    } catch (const db::DbError&) {
        // The box then starts unticked; ticking it still stores the choice.
    }
}

// The choice is stored at once and alone, so it neither waits for nor overwrites the other practice settings.
void TNeuUserInform::storeStopShow(bool stop)
{
    if (!dm_ || !dm_->SanvoroDB.isConnected()) return;
    try {
        db::Transaction tra(dm_->SanvoroDB, db::TransactionParams::writer(
                                                Settings::number(QString::fromLatin1(Settings::DbLockTimeout), 5)));
        db::TransactionGuard guard(tra);
        db::Query q(dm_->SanvoroDB, tra);
        // There is no WHERE clause: the flag belongs to the practice as a whole, not to a single
        // user, so ticking the box affects everyone on this database.
        q.setSql(QStringLiteral("UPDATE COMMONDATA SET STOPSHOW_NASTR = ?"));
        q.setParams({stop ? 1 : 0});
        q.open();
        q.close();
        // The commit is the last step, so an exception from any earlier one skips it.
        guard.commit();
    } catch (const db::DbError& e) {
        // A lock conflict means that someone else holds the settings, which the user can wait out;
        // other database errors go on to the caller.
        if (!e.isLockConflict()) throw;
        // The box returns to its previous state, since nothing was stored. Without the blocker
        // this change would emit toggled and run the update again with the opposite value.
        const QSignalBlocker quiet(DBCheckBox1);
        DBCheckBox1->setChecked(!stop);
        ui::showMessage(kWarn, QString::fromUtf8(kBusyText));
    }
}

void showWelcome(QWidget* owner)
{
    auto* dm = FormRegistry::instance().get<TDataModule1>(QStringLiteral("DataModule1"));
    // The main window's, not the log-in's that asks for it as it closes: a window of a closed one would come up
    // with nothing active under a window manager.
    auto* main = qobject_cast<QWidget*>(FormRegistry::instance().find(QStringLiteral("MainForm")));
    auto* form = new TNeuUserInform(dm, main ? main : owner);
    form->show();
    if (!main) main = owner;
    // Centres the window over the owner, if that is visible. With the owner's centre at (800,
    // 450), a 620 by 600 window has its own centre at (309, 299) and moves to (491, 151).
    if (main && main->isVisible()) form->move(main->frameGeometry().center() - form->rect().center());
}

}  // namespace quorvel
