/*
 * Builds and shows the list of one day's examinations with the proposed next time among them.
 * TimeRulerPlan::read gathers the day from the database; from then on the plan is plain data, from
 * which entries() makes the lines and nextEntryIndex() the place of the proposed one.
 * TTimeRuller::fill puts the lines into its tree and underlines that one, so the window itself
 * needs no database. timeRulerPlace only computes a position and moves nothing.
 */
#include "examination/TimeRuler.h"

#include <algorithm>

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "examination/SheetSave.h"
#include "platform/db/Query.h"
#include "platform/text/Formats.h"
#include "shell/CommonVarHelpers.h"
#include "shell/FormRegistry.h"

namespace quorvel {

namespace {

// White text with a dark edge: it reads over the silver of the list and over whatever shows through it.
class OutlinedText : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Draws the item's text alone, without the base class's paint, so no selection or focus mark
    // appears. The font comes from initStyleOption, which takes over the underline that fill()
    // sets on the item.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem o(option);
        initStyleOption(&o, index);
        const QString text = o.text;
        const QRect r = o.rect.adjusted(4, 0, 0, 0);
        p->save();
        p->setFont(o.font);
        p->setPen(QColor(70, 70, 70));
        for (const QPoint d : {QPoint(1, 1), QPoint(-1, 1), QPoint(1, -1), QPoint(-1, -1)})
            p->drawText(r.translated(d), Qt::AlignLeft | Qt::AlignVCenter, text);
        p->setPen(Qt::white);
        p->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, text);
        p->restore();
    }
};

}  // namespace

// The proposal and the list are read in one transaction. The order by OBSERV_TIME is needed by
// nextEntryIndex(), which stops at the first later time.
TimeRulerPlan TimeRulerPlan::read(db::Database& db, const QDate& date, const QTime& pickerTime, bool isSpecialist,
                                  bool timePostOn)
{
    TimeRulerPlan plan;
    plan.date = date;
    db::Transaction tra(db, db::TransactionParams::report());
    const SpacingIntervals intervals = SheetSaver::readIntervals(tra);
    const std::optional<LatestExamination> latest = SheetSaver::readLatest(tra, date);
    plan.next = SheetSaver::spacedTime(pickerTime, latest, intervals, isSpecialist, timePostOn);
    {
        // The query has its own block so that it is destroyed before the transaction commits.
        db::Query q(db, tra);
        q.setSql(QStringLiteral("SELECT AMBULATLIST_NUM, OBSERV_TIME FROM AMBULATLIST "
                                "WHERE OBSERV_DATA = ? AND OBSERV_TIME IS NOT NULL ORDER BY OBSERV_TIME"));
        q.setParams({date});
        q.open();
        for (; !q.eof(); q.next()) plan.examinations.push_back({q.field(1).toTime(), q.field(0)});
    }
    tra.commit();
    return plan;
}

int TimeRulerPlan::nextEntryIndex() const
{
    // Three heading lines come first. With examinations at 08:00, 08:20 and 09:00 and next at
    // 08:20, i ends at 2 and the result is 5: an equal time stands above the proposed one.
    int i = 0;
    while (i < static_cast<int>(examinations.size()) && !(examinations[static_cast<size_t>(i)].time > next)) ++i;
    return 3 + i;
}

QStringList TimeRulerPlan::entries() const
{
    QStringList list{QStringLiteral("Прегледи за деня"), text::shortDate(date),
                     QStringLiteral("------------")};
    for (const Examination& e : examinations)
        list << text::longTime(e.time) + QStringLiteral("    ") +
                    (e.number.isNull() ? QString() : QStringLiteral("N: ") + e.number.toString());
    list.insert(nextEntryIndex(), text::longTime(next) + QStringLiteral("  следващ"));
    return list;
}

// ---------------------------------------------------------------------------------------------------------

QPoint timeRulerPlace(const QRect& window, const QSize& ruler, const QRect& screen)
{
    // QRect::right() is the last pixel inside, hence the + 1: a window from 0 to 999 puts the
    // ruler at x = 1005.
    QPoint at(window.right() + 1 + 5, window.top() + 50);
    if (!screen.isValid()) return at;
    // Beside a window that fills a screen from 0 to 1919, a ruler 170 wide would start at 1925; it
    // goes to 1920 - 5 - 170 = 1745 instead.
    if (at.x() + ruler.width() - 1 > screen.right()) at.setX(window.right() + 1 - 5 - ruler.width());
    // std::clamp needs an upper bound not below the lower one. std::max ensures it for a ruler
    // larger than the screen, which then starts at the left or top edge.
    at.setX(std::clamp(at.x(), screen.left(), std::max(screen.left(), screen.right() + 1 - ruler.width())));
    at.setY(std::clamp(at.y(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - ruler.height())));
    return at;
}

TTimeRuller::TTimeRuller(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("TimeRuller"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Only the text and the button show over what lies behind: the silver of the list is the key colour.
    setStyleSheet(QStringLiteral("TTimeRuller, QTreeWidget { background: rgb(192,192,192); color: white; border: none; }"
                                 "QTreeWidget { font-weight: bold; }"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(2, 2, 2, 2);
    v->setSpacing(2);
    BitBtn1 = new QPushButton(QStringLiteral("X"));
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setFixedSize(22, 20);
    BitBtn1->setStyleSheet(QStringLiteral("color: black; background: #f0f0f0;"));
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    TreeView1 = new QTreeWidget;
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setRootIsDecorated(false);
    TreeView1->setFocusPolicy(Qt::NoFocus);
    TreeView1->setSelectionMode(QAbstractItemView::NoSelection);
    // The view does not take ownership of a delegate; the parent given here deletes it.
    TreeView1->setItemDelegate(new OutlinedText(TreeView1));
    v->addWidget(BitBtn1, 0, Qt::AlignRight);
    v->addWidget(TreeView1, 1);
    resize(170, 420);
    SetWindowAlpha(this, 255, AlphaVariant::SilverTransparent);
}

TTimeRuller* TTimeRuller::shared()
{
    if (auto* r = FormRegistry::instance().get<TTimeRuller>(QStringLiteral("TimeRuller"))) return r;
    // The QPointer turns null when the widget is deleted, so a later call makes a new ruler
    // instead of returning a dangling pointer.
    static QPointer<TTimeRuller> own;
    if (!own) own = new TTimeRuller;
    return own;
}

void TTimeRuller::fill(const TimeRulerPlan& plan)
{
    TreeView1->clear();
    const QStringList list = plan.entries();
    const int next = plan.nextEntryIndex();
    for (int i = 0; i < list.size(); ++i) {
        auto* item = new QTreeWidgetItem(TreeView1, {list[i]});
        if (i == next) {
            QFont f = item->font(0);
            f.setUnderline(true);
            item->setFont(0, f);
        }
    }
}

QStringList TTimeRuller::entries() const
{
    QStringList list;
    for (int i = 0; i < TreeView1->topLevelItemCount(); ++i) list << TreeView1->topLevelItem(i)->text(0);
    return list;
}

// Without WA_DeleteOnClose closing only hides the ruler, so the shared one can be shown again.
void TTimeRuller::BitBtn1Click() { close(); }

}  // namespace quorvel
