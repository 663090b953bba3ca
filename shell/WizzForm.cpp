/*
 * Shows the help panel and finds and plays the help videos. Clicks on the strip and the two
 * shortcut buttons all go through ShockwaveFlash1FSCommand(), which resizes the panel or triggers
 * a main window command. A topic click or TakeMeHelp() ends in playWithFallback(), which tries the
 * wanted video, then "SorryA", then shows a message. Whether the panel is open is not stored:
 * expanded() reads it from the width, so the width should change only through setPanelWidth().
 */
#include "shell/WizzForm.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <algorithm>

#include "platform/core/Folders.h"
#include "platform/core/Settings.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Messages.h"
#include "platform/ui/PlainLook.h"
#include "shell/CommonVar.h"
#include "shell/CommonVarHelpers.h"
#include "shell/ContextHelp.h"
#include "shell/FormRegistry.h"
#include "shell/MovieForm.h"

namespace quorvel {

const char* const kNoHelpVideoMessage =
    "Видео записът за тази тема не е намерен. Проверете дали видео записите за помощ са инсталирани.";

// Order matters: a level 1 row becomes a child of the nearest level 0 row above it. A top row may
// have a video of its own, as "1004" does, and then plays like any topic. Adding a row means
// changing the array size here and in the header; a size larger than the list would leave rows
// with a null caption.
const HelpTopic kHelpTopics[25] = {
    {"Как да работим с програмата", 0, nullptr, nullptr},
    {"Как да попълваме медицински документи", 0, nullptr, nullptr},
    {"Амбулаторен лист", 1, "1000", "1001"},
    {"Направление към СИМП", 1, "84", nullptr},
    {"Направление за ВСД", 1, "92", nullptr},
    {"Направление за МДД", 1, "88", nullptr},
    {"Направление за медицинска експертиза", 1, "1002", nullptr},
    {"Рецепта", 1, "76", nullptr},
    {"Лекарствен протокол", 1, "1003", nullptr},
    {"Настройване номерата на документите", 0, "1004", nullptr},
    {"Медицински отчети", 0, nullptr, nullptr},
    {"Електронен отчет", 1, "1011", nullptr},
    {"Спецификация", 1, "1009", "1010"},
    {"Отчет Анкетни карти", 1, "1012", nullptr},
    {"Отчет Новозаписани пациенти", 1, "1013", nullptr},
    {"Диспансерен регистър", 1, "1014", nullptr},
    {"Регистър Майчино здравеопазване", 1, "1015", nullptr},
    {"Регистър Детско здравеопазване", 1, "1016", nullptr},
    {"Регистър Рискови групи", 1, "t16", nullptr},
    {"Регистър Профилактични прегледи на лица над 18 г.", 1, "1017", nullptr},
    {"Отчет РЦЗ", 1, "t18", nullptr},
    {"Настройване на принтерите", 0, "1005", nullptr},
    {"Обновяване на програмата", 0, "1006", nullptr},
    {"Как да преинсталираме програмата", 0, "t21", nullptr},
    {"Свързване с екипа за подръжка", 0, "1007", nullptr},
};

namespace {

// The video names are kept on the tree items under these roles, so a click needs no way back to
// kHelpTopics.
constexpr int kVideoRole = Qt::UserRole;
constexpr int kGpVideoRole = Qt::UserRole + 1;
const QColor kPanelGreen(0, 128, 0);

// The strip that stays visible when the panel is closed; a click opens or closes the panel.
class HelpTab : public QWidget {
public:
    HelpTab(QWidget* parent, std::function<void()> onClick) : QWidget(parent), onClick_(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Помощ"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), kPanelGreen.darker(130));
        p.setPen(QColor(255, 255, 255, 90));
        p.drawLine(width() - 1, 0, width() - 1, height());
        QFont f = font();
        f.setBold(true);
        f.setPointSize(f.pointSize() + 1);
        p.setFont(f);
        p.setPen(Qt::white);
        // The origin moves to the centre and the axes turn by -90 degrees, so the text reads from
        // bottom to top. Width and height change places in the box: a strip of 25 by 400 gives a
        // box from (-200, -12), 400 wide and 25 high.
        p.translate(width() / 2.0, height() / 2.0);
        p.rotate(-90);
        const QString text = QStringLiteral("?  Помощ  ?");
        const QRect box(-height() / 2, -width() / 2, height(), width());
        p.drawText(box, Qt::AlignCenter, text);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // Acts on release, and only inside the strip, so a press can be taken back by dragging the
        // pointer away before letting go.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onClick_) onClick_();
    }

private:
    std::function<void()> onClick_;
};

QPushButton* panelButton(QWidget* parent, const char* name, const QString& text, QStyle::StandardPixmap icon)
{
    auto* b = new QPushButton(parent->style()->standardIcon(icon), text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// A topic's row as high as its caption wrapped to the list's width: the list's own rows are one line high, and a
// caption wider than the list would be cut.
class WrappedTopic : public QStyledItemDelegate {
public:
    explicit WrappedTopic(QTreeView* view) : QStyledItemDelegate(view), view_(view) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // Counts the indentation steps left of the caption: one for the decorated root and one for
        // each parent. A child topic has depth 2, which at an indentation of 12 takes 24 pixels
        // from the viewport's width.
        int depth = view_->rootIsDecorated() ? 1 : 0;
        for (QModelIndex p = index.parent(); p.isValid(); p = p.parent()) ++depth;
        const int margins = 2 * (view_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view_) + 1);
        const int width = view_->viewport()->width() - depth * view_->indentation() - margins;
        const QFont font = index.data(Qt::FontRole).isValid() ? index.data(Qt::FontRole).value<QFont>() : option.font;
        // The width is kept at 1 or more, since a very narrow view could make it negative. The
        // height of 10000 only gives the wrapped text room; the result is the height really used.
        const QRect wrapped = QFontMetrics(font).boundingRect(QRect(0, 0, std::max(1, width), 10000), Qt::TextWordWrap,
                                                              index.data().toString());
        // Never lower than the standard row, so captions of one line keep the usual height.
        size.setHeight(std::max(size.height(), wrapped.height() + 2));
        return size;
    }

private:
    QTreeView* view_;
};

}  // namespace

QString helpVideoFile(const QString& name)
{
    QStringList folders;
    const QString configured = Settings::text(QString::fromLatin1(TWizzForm::VideoFolderKey)).trimmed();
    if (!configured.isEmpty()) {
        // The setting may be a file URL or a plain path. A Windows path such as C:/video parses as
        // a URL with the scheme "c", which is not a local file, so it is used as written. A
        // configured folder replaces the default folders; they are not searched after it.
        const QUrl url(configured);
        folders << (url.isLocalFile() ? url.toLocalFile() : configured);
    } else {
        folders << Folders::join(Folders::dataDir(), QStringLiteral("help"))
                << Folders::join(Folders::programDir(), QStringLiteral("help")) << Folders::programDir();
    }
    // The names are numbers or fixed names of the topic list; anything else never reaches a path.
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9]+$"));
    // An empty name fails this test too, so it gives an empty result without a search.
    if (!safe.match(name).hasMatch()) return {};
    // The folder counts before the extension: both "1001.flv" and "1001.mp4" are tried in one
    // folder before the next, so an .mp4 in the first folder wins over an .flv in the second.
    for (const QString& folder : folders)
        for (const char* ext : {".flv", ".mp4"}) {
            const QString file = QDir(folder).filePath(name + QString::fromLatin1(ext));
            if (QFileInfo(file).isFile()) return file;
        }
    return {};
}

TWizzForm::TWizzForm(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("WizzForm"));
    setWindowTitle(QStringLiteral("Помощ"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kPanelGreen);
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);

    // The panel's own picture: the strip and, when open, the heading, the two shortcuts and the introduction.
    ShockwaveFlash1 = new QFrame(this);
    ShockwaveFlash1->setObjectName(QStringLiteral("ShockwaveFlash1"));
    ShockwaveFlash1->setGeometry(0, 0, kExpandedWidth, kPanelHeight);
    // The strip sends the same command whether the panel is open or closed; the handler decides
    // the direction from the current width.
    auto* tab = new HelpTab(ShockwaveFlash1, [this] { ShockwaveFlash1FSCommand(QStringLiteral("HelpBtn")); });
    tab->setObjectName(QStringLiteral("HelpBtn"));
    // The strip fills the first 25 pixels, and the other controls start at x = 36 or further
    // right. Narrowing the window to kCollapsedWidth therefore cuts them off, and nothing has to
    // be hidden or shown one by one.
    tab->setGeometry(0, 0, kCollapsedWidth, kPanelHeight);

    auto* title = new QLabel(QStringLiteral("Помощ с видео записи"), ShockwaveFlash1);
    title->setObjectName(QStringLiteral("TitleLabel"));
    QFont tf = title->font();
    tf.setBold(true);
    tf.setPointSize(tf.pointSize() + 4);
    title->setFont(tf);
    title->setGeometry(40, 10, 540, 30);

    auto* predh = panelButton(ShockwaveFlash1, "PredhBtn", QStringLiteral("Амбулаторни листи"),
                              QStyle::SP_FileDialogContentsView);
    predh->setGeometry(36, 52, 200, 32);
    connect(predh, &QPushButton::clicked, this, [this] { ShockwaveFlash1FSCommand(QStringLiteral("PredhBtn")); });
    auto* nw = panelButton(ShockwaveFlash1, "NewBtn", QStringLiteral("Нов преглед"), QStyle::SP_FileIcon);
    nw->setGeometry(36, 92, 200, 32);
    connect(nw, &QPushButton::clicked, this, [this] { ShockwaveFlash1FSCommand(QStringLiteral("NewBtn")); });

    intro_ = new QLabel(ShockwaveFlash1);
    intro_->setObjectName(QStringLiteral("IntroLabel"));
    intro_->setWordWrap(true);
    intro_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    intro_->setText(QStringLiteral(
        "Изберете тема от списъка вдясно, за да гледате видео запис за нея.\n\n"
        "Бутонът „Включи помощ“ пуска режима на помощ: щракнете след това върху бутон или поле в който и да е "
        "прозорец и ще видите видео запис за него. Бутонът „Изключи помощ“ връща обичайната работа."));
    intro_->setGeometry(36, 140, 200, 200);
    intro_->hide();

    // Made after ShockwaveFlash1 and with the same parent, so it is stacked above that frame,
    // which covers the whole open panel.
    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setFrameShape(QFrame::NoFrame);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setWordWrap(true);
    TreeView1->setTextElideMode(Qt::ElideNone);
    TreeView1->setIndentation(12);
    // Grey under the list and its scroll bar alike, black text.
    QPalette grey = TreeView1->palette();
    grey.setColor(QPalette::Base, QColor(0xc0, 0xc0, 0xc0));
    grey.setColor(QPalette::Window, QColor(0xc0, 0xc0, 0xc0));
    TreeView1->setPalette(grey);
    ui::setTextColour(TreeView1, Qt::black);
    TreeView1->setGeometry(246, 52, 346, 290);
    // The view is the delegate's parent and so deletes it; setItemDelegate() does not take
    // ownership.
    TreeView1->setItemDelegate(new WrappedTopic(TreeView1));
    QTreeWidgetItem* group = nullptr;
    auto addTopic = [&](const HelpTopic& t) {
        // A child row met before any top row is placed at the top level instead of under a null
        // group.
        QTreeWidgetItem* item = t.level == 0 || !group ? new QTreeWidgetItem(TreeView1) : new QTreeWidgetItem(group);
        item->setText(0, QString::fromUtf8(t.caption));
        item->setToolTip(0, item->text(0));
        // A row without a video leaves the role unset, which TreeView1Click() reads back as an
        // empty string.
        if (t.video) item->setData(0, kVideoRole, QString::fromLatin1(t.video));
        if (t.gpVideo) item->setData(0, kGpVideoRole, QString::fromLatin1(t.gpVideo));
        if (t.level == 0) group = item;
    };
    for (const HelpTopic& t : kHelpTopics) addTopic(t);
    TreeView1->expandAll();
    connect(TreeView1, &QTreeWidget::itemClicked, this, [this] { TreeView1Click(); });
    ui::openRowsByReturn(TreeView1, ui::OpensBy::Click);

    BitBtn1 = panelButton(this, "BitBtn1", QStringLiteral("Включи помощ"), QStyle::SP_MessageBoxQuestion);
    BitBtn1->setToolTip(QStringLiteral("Щракнете върху бутон или поле, за да видите видео запис за него"));
    BitBtn1->setGeometry(282, 356, 150, 32);
    connect(BitBtn1, &QPushButton::clicked, this, &TWizzForm::BitBtn1Click);
    BitBtn2 = panelButton(this, "BitBtn2", QStringLiteral("Изключи помощ"), QStyle::SP_DialogCancelButton);
    BitBtn2->setGeometry(442, 356, 150, 32);
    connect(BitBtn2, &QPushButton::clicked, this, &TWizzForm::BitBtn2Click);

    // Starts as the closed strip, semi-transparent, black as the key colour.
    setPanelWidth(kCollapsedWidth);
    SetWindowAlpha(this, 120, AlphaVariant::OpacityBlackTransparent);
    setEnabled(false);
    hide();  // docked and shown after log-in or by the menu command "Помощ"
}

void TWizzForm::setPanelWidth(int w)
{
    // The fixed size also stops the user from resizing the window, which would upset expanded().
    setFixedSize(w, kPanelHeight);
    ShockwaveFlash1->resize(w, kPanelHeight);
}

QWidget* TWizzForm::mainWindow() const
{
    // The parent's top-level window comes first; the registry serves a panel built without a
    // parent. The result can be null, and callers check for it.
    if (QWidget* p = parentWidget()) return p->window();
    return FormRegistry::instance().get<QWidget>(QStringLiteral("MainForm"));
}

TMovieForm* TWizzForm::movieWindow() const
{
    // A window given through setMovieWindow() comes before the registered one. The result can be
    // null, and callers check for it.
    return movie_ ? movie_ : FormRegistry::instance().get<TMovieForm>(QStringLiteral("MovieForm"));
}

void TWizzForm::ShockwaveFlash1FSCommand(const QString& command, const QString&)
{
    if (command == QLatin1String("HelpBtn")) {
        // The player is loaded when the panel is first used, not when it is built; an enabled
        // movie window is left alone.
        if (TMovieForm* movie = movieWindow(); movie && !movie->isEnabled()) movie->LoadPlayer();
        QWidget* main = mainWindow();
        // Taken before the panel is resized, because without a main window it depends on the
        // panel's own width.
        const int right = main ? main->frameGeometry().left() + main->width() : x() + width();
        if (expanded()) {
            setPanelWidth(kCollapsedWidth);
            // Both states end 18 pixels inside the main window's right edge. With that edge at
            // 1100, the closed strip goes to x = 1057 and the open panel to x = 482, and both end
            // at 1082.
            move(right - kCollapsedWidth - 18, y());
            // Closing the panel also ends help mode, as its off button is then out of view.
            // Opening does not turn the mode on.
            setHelpMode(false);
        } else {
            setPanelWidth(kExpandedWidth);
            move(right - (kExpandedWidth + 18), y());
        }
        // The flag is cleared after use, so the introduction is shown once for each time the flag
        // is set.
        if (CommonVar.IntroHelpPending) {
            ShowIntroHelp(QStringLiteral("3000"));
            CommonVar.IntroHelpPending = false;
        }
    } else if (command == QLatin1String("PredhBtn")) {
        triggerMainCommand(QStringLiteral("Амбулаторни листи"));
    } else if (command == QLatin1String("NewBtn")) {
        triggerMainCommand(QStringLiteral("Нов преглед"));
    }
}

void TWizzForm::triggerMainCommand(const QString& text)
{
    QWidget* main = mainWindow();
    if (!main) return;
    for (QAction* a : main->findChildren<QAction*>()) {
        // Commands are found by their visible text without the "&" of the shortcut key, so "&Нов
        // преглед" matches "Нов преглед". Changing a menu text means changing it in
        // ShockwaveFlash1FSCommand() as well. Actions that open a submenu are passed over.
        if (a->menu() || QString(a->text()).remove(QLatin1Char('&')) != text) continue;
        // The search ends at the first match even when it is disabled, so a command that is
        // switched off in the menu cannot be started from the panel.
        if (a->isEnabled()) a->trigger();
        return;
    }
}

void TWizzForm::ShowIntroHelp(const QString& code)
{
    if (code != QLatin1String("3000")) return;  // the panel has one introduction
    ++introPlays_;
    // Nothing in this class hides the label again, so it stays in the open panel from here on.
    intro_->show();
}

bool TWizzForm::ShowMovieWindow(const QUrl& file)
{
    TMovieForm* movie = movieWindow();
    if (!movie) return false;
    if (!movie->playerLoaded()) movie->LoadPlayer();
    // Cleared first, so that a fallback from an earlier call is not used when "SorryA" cannot be
    // found now.
    movie->fallback = QUrl();
    const QString sorry = helpVideoFile(QStringLiteral("SorryA"));
    if (!sorry.isEmpty()) movie->fallback = QUrl::fromLocalFile(sorry);
    movie->showCentred();
    return movie->StartMovie(file);
}

bool TWizzForm::playVideo(const QString& name)
{
    const QString file = helpVideoFile(name);
    // With no file the window is not opened at all, and the caller can go on to the fallback.
    return !file.isEmpty() && ShowMovieWindow(QUrl::fromLocalFile(file));
}

void TWizzForm::playWithFallback(const QString& name)
{
    // An empty name skips straight to the fallback video.
    if (!name.isEmpty() && playVideo(name)) return;
    if (playVideo(QStringLiteral("SorryA"))) return;
    // Without even the fallback video the user would see nothing at all.
    if (TMovieForm* movie = movieWindow()) movie->hide();
    ui::showMessage(QStringLiteral("Помощ"), QString::fromUtf8(kNoHelpVideoMessage));
}

// The number is the file name: 12 looks for "12.flv" or "12.mp4", while 0 or less becomes an empty
// name and leads to the fallback.
void TWizzForm::TakeMeHelp(int n) { playWithFallback(n > 0 ? QString::number(n) : QString()); }

void TWizzForm::TreeView1Click()
{
    QTreeWidgetItem* item = TreeView1->currentItem();
    if (!item) return;
    QString video = item->data(0, kVideoRole).toString();
    const QString gp = item->data(0, kGpVideoRole).toString();
    // The second video is used only when there is one and the user is not a specialist. For
    // "Спецификация" a specialist gets "1009" and others "1010"; "Рецепта" has one video, so "76"
    // is played for both.
    if (!gp.isEmpty() && !CommonVar.IsSpecialist) video = gp;
    if (video.isEmpty()) return;  // a group node
    playWithFallback(video);
}

void TWizzForm::BitBtn1Click() { setHelpMode(true); }

void TWizzForm::BitBtn2Click() { setHelpMode(false); }

}  // namespace quorvel
