/*
 * Turns a press on a row caption of the statement grid into a list of the persons counted there.
 * FigurePersons filters the events of the grid's viewport: a move recolours the fixed cells and
 * sets cursor and hint, a press finds the row, and ageBandOf translates its caption into an age
 * band. TCommonPatientForm::fill then turns the band into birth-date limits, reckoned by
 * StatementPeriod::bound from the period's end date, and loads the matching patients into its
 * model. The caption text is the only link between a grid row and its band, so both wordings must
 * change together.
 */
#include "fundreports/CommonPatientForm.h"

#include <QDateEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "fundreports/StandReg.h"
#include "fundreports/StatementPeriod.h"
#include "patients/PatientIndexes.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"

namespace quorvel::fundreports {

namespace {

const QString kHint = QStringLiteral("Ако щракнете с ляв бутон ще видите списъка на лицата в тази група!");
const QColor kFixed(0xe4, 0xe4, 0xe4);  // the grid's fixed cells at rest
const QColor kFixedHot(0xc0, 0xc0, 0xc0);

}  // namespace

// The whole caption must match, spaces and final dot included. "ЗЗОЛ от 18 до 65г." gives the
// title "Лица от 18 до 65г.", youngerThan 65 and olderThan 18.
std::optional<AgeBand> ageBandOf(const QString& caption)
{
    static const struct {
        const char* caption;
        const char* title;
        int younger, older;  // 0: no bound on that side
    } kBands[] = {
        {"Лица от 0 до 1г.", "Лица от 0 до 1г.", 1, 0},       {"Лица от 1 до 2г.", "Лица от 1 до 2г.", 2, 1},
        {"Лица от 2 до 7г.", "Лица от 2 до 7г.", 7, 2},       {"Лица от 7 до 18г.", "Лица от 7 до 18г.", 18, 7},
        {"ЗЗОЛ от 18 до 65г.", "Лица от 18 до 65г.", 65, 18}, {"ЗЗОЛ над 65г.", "Лица над 65г.", 0, 65},
    };
    for (const auto& b : kBands) {
        if (caption != QString::fromUtf8(b.caption)) continue;
        AgeBand band;
        band.title = QString::fromUtf8(b.title);
        // A zero leaves the optional empty, so fill adds no condition for that side: "ЗЗОЛ над
        // 65г." has younger 0 and is limited by olderThan 65 alone.
        if (b.younger) band.youngerThan = b.younger;
        if (b.older) band.olderThan = b.older;
        return band;
    }
    return std::nullopt;
}

TCommonPatientForm::TCommonPatientForm(QWidget* owner) : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    // FigurePersons::press finds the previous list by this name, so the two must stay the same.
    setObjectName(QStringLiteral("CommonPatientForm"));
    auto* v = new QVBoxLayout(this);
    TitleLabel = new QLabel(QStringLiteral("Група пациенти"), this);
    TitleLabel->setObjectName(QStringLiteral("TitleLabel"));
    TitleLabel->setStyleSheet(QStringLiteral("color: blue; font-weight: bold; font-size: 16px;"));
    v->addWidget(TitleLabel);
    CurrentIBQuery = new QStandardItemModel(0, 5, this);
    CurrentIBQuery->setObjectName(QStringLiteral("CurrentIBQuery"));
    CurrentIBQuery->setHorizontalHeaderLabels({QStringLiteral("ЕГН"), QStringLiteral("Дата на раждане"), QStringLiteral("Име"),
                                               QStringLiteral("Презиме"), QStringLiteral("Фамилия")});
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(CurrentIBQuery);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);  // for viewing only
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->setFixedSize(849, 521);
    // Two columns of 120 and three of 180 make 780 pixels, which fits the fixed width of 849; the
    // stretched last section takes up what is left.
    for (int c = 0; c < 5; ++c) DBGrid1->setColumnWidth(c, c < 2 ? 120 : 180);
    v->addWidget(DBGrid1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("Общ брой :"), this));
    PatCountLabel = new QLabel(QStringLiteral("0"), this);
    PatCountLabel->setObjectName(QStringLiteral("PatCountLabel"));
    bottom->addWidget(PatCountLabel);
    bottom->addStretch();
    QPushButton* close = ui::button(this, "BitBtn1", QStringLiteral("Затвори"));
    bottom->addWidget(close);
    v->addLayout(bottom);
    // The button only hides the list; the object lives on until the next press on a reacting
    // caption deletes it or its owner is destroyed.
    connect(close, &QPushButton::clicked, this, &QWidget::hide);
}

void TCommonPatientForm::fill(db::Database& db, const AgeBand& band, const QDate& periodEnd)
{
    TitleLabel->setText(band.title);
    CurrentIBQuery->removeRows(0, CurrentIBQuery->rowCount());
    // The registered insured persons of the band, along the index of the registered patients' birth dates (a band
    // without bounds along that of the registered patients): never through every patient the practice ever had.
    QString sql = QStringLiteral("SELECT EGN, BORN_DATE, NAME, SECOND_NAME, FAMILI_NAME FROM PATIENT WHERE ZOSL = ?");
    // The placeholders are positional, so each value must be appended together with its condition.
    // For the band from 7 to 18 the parameters are 1, the bound for 18, then the bound for 7.
    QVariantList params{1};
    if (!band.youngerThan && !band.olderThan) sql += QStringLiteral(" AND ") + patients::onRegister();
    if (band.youngerThan) {
        sql += QStringLiteral(" AND %1 >= ?").arg(patients::registeredBirthDate());
        params << StatementPeriod::bound(periodEnd, *band.youngerThan);
    }
    // With >= for the younger side and < for the older one, a person born exactly on the bound for
    // 2 years falls in the band from 1 to 2 and not in that from 2 to 7. Neighbouring bands
    // therefore neither overlap nor leave a gap.
    if (band.olderThan) {
        sql += QStringLiteral(" AND %1 < ?").arg(patients::registeredBirthDate());
        params << StatementPeriod::bound(periodEnd, *band.olderThan);
    }
    // EGN as second key keeps the order fixed among persons born on the same day.
    sql += QStringLiteral(" ORDER BY BORN_DATE, EGN");
    db::Transaction t(db, db::TransactionParams::report());
    db::TransactionGuard guard(t);
    db::Query q(db, t);
    q.setSql(sql);
    q.setParams(params);
    for (q.open(); !q.eof(); q.next()) {
        QList<QStandardItem*> row;
        row << new QStandardItem(q.field(0).toString());
        // The date is stored as text with the day first, so sorting the model by this column would
        // not be chronological; the order comes from the query.
        row << new QStandardItem(q.field(1).toDate().toString(QStringLiteral("dd.MM.yyyy")));
        for (int c = 2; c < 5; ++c) row << new QStandardItem(q.field(c).toString());
        // The model takes ownership of the items and deletes them when the rows are removed.
        CurrentIBQuery->appendRow(row);
    }
    // Every field has been copied into the model by now, so the list needs no open transaction
    // while it is on screen.
    guard.commit();
    // The number of persons listed, for every band: the list is what the doctor checks the figure against.
    PatCountLabel->setText(QString::number(CurrentIBQuery->rowCount()));
}

// Being a child of the window, the filter is destroyed with it. It keeps only a reference to the
// database, which must outlive it.
FigurePersons::FigurePersons(TStandReg& window, db::Database& db)
    : QObject(&window), window_(window), db_(db), grid_(window.StringGrid1), viewport_(window.StringGrid1->viewport())
{
    // Without mouse tracking, move events arrive only while a button is held down, and hovering
    // would go unnoticed.
    grid_->setMouseTracking(true);
    grid_->viewport()->setMouseTracking(true);
    // A table view receives its mouse events through the viewport, so the filter sits there, and
    // positions are in viewport coordinates.
    grid_->viewport()->installEventFilter(this);
}

std::optional<AgeBand> FigurePersons::bandAt(const QPoint& pos) const
{
    if (pos.x() >= grid_->columnWidth(0)) return std::nullopt;
    const int row = grid_->rowAt(pos.y());
    // rowAt gives -1 below the last row, which this test turns away as well.
    if (row <= 0) return std::nullopt;  // the heading row never reacts
    return ageBandOf(TStandReg::cell(grid_, 0, row));
}

bool FigurePersons::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == viewport_) {
        if (event->type() == QEvent::MouseMove) hover(static_cast<QMouseEvent*>(event)->position().toPoint());
        else if (event->type() == QEvent::MouseButtonPress) press(static_cast<QMouseEvent*>(event)->position().toPoint());
    }
    // Events are only observed, not consumed: the base class returns false, so the grid still
    // handles them itself.
    return QObject::eventFilter(watched, event);
}

void FigurePersons::hover(const QPoint& pos)
{
    // The colour follows the column alone, while cursor and hint also need a caption with a band.
    // Over a caption without one the fixed cells darken, but the arrow stays and the hint is
    // empty.
    const bool inCaptions = pos.x() < grid_->columnWidth(0);
    const QColor colour = inCaptions ? kFixedHot : kFixed;
    for (int r = 0; r < grid_->rowCount(); ++r)
        if (QTableWidgetItem* item = grid_->item(r, 0)) item->setBackground(colour);
    // Starts at column 1 because the corner cell was coloured with column 0.
    for (int c = 1; c < grid_->columnCount(); ++c)
        if (QTableWidgetItem* item = grid_->item(0, c)) item->setBackground(colour);
    const bool reacts = inCaptions && bandAt(pos).has_value();
    grid_->viewport()->setCursor(reacts ? Qt::PointingHandCursor : Qt::ArrowCursor);
    window_.Label3->setText(reacts ? kHint : QString());
}

// A press elsewhere leaves an open list alone. findChildren returns a list of its own, so deleting
// the children while looping over it is sound.
void FigurePersons::press(const QPoint& pos)
{
    const std::optional<AgeBand> band = bandAt(pos);
    if (!band) return;
    // One list at a time: the previous one, open or hidden, goes.
    for (QWidget* old : window_.findChildren<QWidget*>(QStringLiteral("CommonPatientForm"), Qt::FindDirectChildrenOnly))
        delete old;
    auto* list = new TCommonPatientForm(&window_);
    try {
        list->fill(db_, *band, window_.DateTimePicker3->date());  // the picker as it stands now
    } catch (const db::DbError& e) {
        // The error is caught here because this runs inside an event filter, and Qt does not
        // support exceptions passing through its event delivery.
        ui::showMessage(QStringLiteral("Внимание"), e.message());
    }
    TMainForm* main = mainmenu::mainWindow();
    QWidget* centre = main ? static_cast<QWidget*>(main) : static_cast<QWidget*>(&window_);
    // The size has to be settled before the move: the offset is half the list's own size, and an
    // outdated size would put it off centre.
    list->adjustSize();
    list->move(centre->frameGeometry().center() - list->rect().center());
    list->show();
}

}  // namespace quorvel::fundreports
