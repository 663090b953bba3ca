/*
 * Shows a small window on top of its owner, with fields for a patient's new examination values on
 * the left and the latest stored values on the right. The constructor builds both sides from the
 * table PathValues::values(), and a position in that table means the same value in inputs_ and
 * latest_. Showing the window loads the latest values through values_, BitBtn3Click hands the
 * typed texts to it, and the chart buttons read a history from it. PatientId must be filled before
 * the window is shown, and ObservDate before saving. A chart opens over the right side and widens
 * the window: openChart must succeed before showPoints draws, because it loads charts_ and builds
 * the chart widgets on first use.
 */
#include "patients/PersDataForm.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/text/Formats.h"
#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"
#include "platform/ui/Windows.h"

namespace quorvel {

// Timer ticks of the current flash, one counter for the class and not one per window;
// BevelFlashTimerTimer sets it back to 0.
int TPersDataForm::FlashCount = 0;

namespace {

const QString kAttention = QStringLiteral("Внимание!");
// The height is the same with and without the chart; opening and closing the chart changes the
// width alone.
constexpr int kHeight = 540;
constexpr int kLabMaxLength = 6;

// The small picture on the chart buttons: a rising broken line.
const QIcon& chartIcon()
{
    // Drawn at the first call and then kept. A QPixmap needs the running GUI application, so the
    // icon cannot be a plain global built before main().
    static const QIcon icon = [] {
        QPixmap pm(16, 16);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(90, 90, 90), 1));
        p.drawLine(2, 14, 14, 14);
        p.drawLine(2, 2, 2, 14);
        p.setPen(QPen(QColor(220, 30, 30), 2));
        const QPointF line[] = {{3, 12}, {6, 8}, {9, 10}, {13, 4}};
        p.drawPolyline(line, 4);
        return QIcon(pm);
    }();
    return icon;
}

// A scroll box with white text on black; its rows go into the grid it returns.
QScrollArea* blackBox(const char* name, QGridLayout*& grid)
{
    auto* area = new QScrollArea;
    area->setObjectName(QLatin1String(name));
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    QPalette pal = content->palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::WindowText, Qt::white);
    content->setPalette(pal);
    // A plain child widget does not paint its palette's Window colour by itself; without this the
    // black would not appear.
    content->setAutoFillBackground(true);
    area->viewport()->setPalette(pal);
    area->viewport()->setAutoFillBackground(true);
    grid = new QGridLayout(content);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(5);
    // The scroll area takes ownership of content. The grid is already set on it, so rows added
    // later through the returned pointer still resize it.
    area->setWidget(content);
    // Hidden explicitly, so that showing the window does not reveal it: no group is visible until
    // BitBtn1Click or BitBtn2Click picks one.
    area->hide();
    return area;
}

QLabel* plainLabel(const QString& s)
{
    auto* l = new QLabel(s);
    // Keeps QLabel from guessing the format: a "<" in a caption or value is shown as typed and not
    // read as markup.
    l->setTextFormat(Qt::PlainText);
    return l;
}

// The text a latest-value label keeps while nothing is stored.
QString initialText(int i)
{
    // The pressure pair is tested first because its two values share one label. Of the rest,
    // laboratory values carry no unit, position 1 is in kilograms and the others are in
    // centimetres.
    if (i == PathValues::Diastolic || i == PathValues::Systolic) return QStringLiteral("0/0");
    if (PathValues::values()[size_t(i)].laboratory) return QStringLiteral("0 ");
    return i == 1 ? QStringLiteral("0 кг.") : QStringLiteral("0 см.");
}

// The application's default locale. Filtering, saving and display all take it from here, so that
// they agree on the decimal sign.
QLocale workstationLocale() { return QLocale(); }

}  // namespace

TPersDataForm::TPersDataForm(db::Database& db, QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint), Owner(owner), values_(db)
{
    setObjectName(QStringLiteral("PathIzslData"));
    setWindowTitle(QStringLiteral("Данни от изследвания"));
    // Closing destroys the object, so it must be created with new, and a pointer kept to it is
    // dangling after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(NormalWidth, kHeight);

    body_ = new QWidget(this);
    // The window itself has no layout and the body keeps this fixed geometry, so widening the
    // window for a chart does not move or stretch the fields.
    body_->setGeometry(0, 0, NormalWidth, kHeight);
    auto* v = new QVBoxLayout(body_);
    v->setContentsMargins(10, 8, 10, 10);
    v->setSpacing(6);

    Label149 = plainLabel(QString());
    Label149->setObjectName(QStringLiteral("Label149"));
    QFont big = Label149->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() + 1);
    Label149->setFont(big);
    v->addWidget(Label149);

    BitBtn1 = ui::button(nullptr, "BitBtn1", QStringLiteral("Антропометрични и RR"));
    BitBtn2 = ui::button(nullptr, "BitBtn2", QStringLiteral("Лабораторни изсл."));
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    auto* groups = new QHBoxLayout;
    groups->addWidget(BitBtn1, 1);
    groups->addWidget(BitBtn2, 1);
    v->addLayout(groups);

    QFont heading = font();
    heading.setBold(true);
    Label2 = plainLabel(QStringLiteral("Въвеждане на нови изследвания"));
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFont(heading);
    // Without tracking, move events arrive only while a mouse button is held, and eventFilter
    // would miss a plain hover.
    Label2->setMouseTracking(true);
    Label2->installEventFilter(this);
    Label1 = plainLabel(QStringLiteral("Резултати от последните изследвания"));
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(heading);

    QGridLayout *anthroIn = nullptr, *anthroOut = nullptr, *labOut = nullptr, *labIn = nullptr;
    ScrollBox1 = blackBox("ScrollBox1", anthroIn);
    ScrollBox2 = blackBox("ScrollBox2", anthroOut);
    ScrollBox3 = blackBox("ScrollBox3", labOut);
    ScrollBox4 = blackBox("ScrollBox4", labIn);

    const auto& defs = PathValues::values();
    inputs_.assign(defs.size(), nullptr);
    latest_.assign(defs.size(), nullptr);
    const QLocale locale = workstationLocale();
    // Next free grid row for each group, index 0 anthropometric and 1 laboratory. Inputs and
    // results are counted apart because the pressure pair takes two input rows but one result row.
    int inRow[2] = {0, 0}, outRow[2] = {0, 0};
    for (size_t i = 0; i < defs.size(); ++i) {
        const PathValueDef& d = defs[i];
        const int group = d.laboratory ? 1 : 0;
        QGridLayout* in = d.laboratory ? labIn : anthroIn;
        QGridLayout* out = d.laboratory ? labOut : anthroOut;

        auto* edit = ui::lineEdit(nullptr, d.input, d.laboratory ? kLabMaxLength : 32767);
        edit->setFixedWidth(56);
        // setText emits textChanged again, so this handler re-enters itself. It ends because the
        // filter returns an already filtered text unchanged; a filter that kept altering its own
        // result would recurse without end.
        connect(edit, &QLineEdit::textChanged, this, [edit, locale](const QString& t) {
            const QString filtered = PathValues::filterDecimal(t, locale);
            if (filtered != t) edit->setText(filtered);  // runs the filter once more on the new text
            edit->setCursorPosition(int(edit->text().size()));
        });
        inputs_[i] = edit;
        const bool pressure = int(i) == PathValues::Diastolic || int(i) == PathValues::Systolic;
        const QString caption = int(i) == PathValues::Systolic ? QString() : QString::fromUtf8(d.caption);
        in->addWidget(plainLabel(caption), inRow[group], 0);
        in->addWidget(edit, inRow[group], 1);
        in->addWidget(plainLabel(QString::fromUtf8(d.unit)), inRow[group], 2);
        ++inRow[group];

        if (int(i) == PathValues::Systolic) {
            // Diastolic must stand before Systolic in the table, or its label would not exist yet
            // and a null pointer would be copied here.
            latest_[i] = latest_[size_t(PathValues::Diastolic)];  // the pair shares one label
            continue;
        }
        auto* label = plainLabel(initialText(int(i)));
        label->setObjectName(QLatin1String(d.latest));
        label->setMinimumWidth(48);
        QPalette valueColour = label->palette();
        valueColour.setColor(QPalette::WindowText, QColor(0xff, 0xe0, 0x70));
        label->setPalette(valueColour);
        latest_[i] = label;
        auto* chart = new QPushButton;
        // Only Diastolic can make this true here, as Systolic has already left the loop; one
        // button therefore serves the pair.
        chart->setObjectName(QLatin1String(pressure ? "BitBtn43" : d.chartButton));
        chart->setIcon(chartIcon());
        chart->setFixedSize(24, 22);
        chart->setToolTip(QString::fromUtf8(d.chartTitle));
        // The position i is captured by value, since the click comes long after the loop has
        // ended.
        if (pressure) connect(chart, &QPushButton::clicked, this, [this] { BitBtn43Click(); });
        else connect(chart, &QPushButton::clicked, this, [this, i] { showValueChart(int(i)); });
        out->addWidget(plainLabel(QString::fromUtf8(d.caption)), outRow[group], 0);
        out->addWidget(label, outRow[group], 1);
        out->addWidget(chart, outRow[group], 2);
        ++outRow[group];
    }
    for (QGridLayout* g : {anthroIn, anthroOut, labOut, labIn}) {
        g->setColumnStretch(0, 1);
        // rowCount() is the index just past the last used row. That empty row takes the spare
        // height and keeps the real ones together at the top.
        g->setRowStretch(g->rowCount(), 1);
    }
    anthroOut->setColumnStretch(1, 1);
    labOut->setColumnStretch(1, 1);

    inputSide_ = new QWidget;
    auto* inCol = new QVBoxLayout(inputSide_);
    inCol->setContentsMargins(0, 0, 0, 0);
    inCol->addWidget(Label2);
    inCol->addWidget(ScrollBox1, 1);
    inCol->addWidget(ScrollBox4, 1);
    // Takes the free height while both boxes are hidden, so the heading stays at the top of the
    // column.
    inCol->addStretch();
    latestSide_ = new QWidget;
    auto* outCol = new QVBoxLayout(latestSide_);
    outCol->setContentsMargins(0, 0, 0, 0);
    outCol->addWidget(Label1);
    outCol->addWidget(ScrollBox2, 1);
    outCol->addWidget(ScrollBox3, 1);
    outCol->addStretch();
    auto* columns = new QHBoxLayout;
    columns->setSpacing(12);
    // The input side carries the units as well.
    columns->addWidget(inputSide_, 58);
    columns->addWidget(latestSide_, 42);
    v->addLayout(columns, 1);

    BitBtn3 = ui::button(nullptr, "BitBtn3", QStringLiteral("Запис"));
    BitBtn3->setMinimumWidth(110);
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(BitBtn3);
    v->addLayout(bottom);

    // The flashing frame around the input side: drawn over it, never in the way of the mouse.
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::Box);
    Bevel1->setFrameShadow(QFrame::Plain);
    Bevel1->setLineWidth(2);
    QPalette frameColour = Bevel1->palette();
    frameColour.setColor(QPalette::WindowText, QColor(0xe0, 0xa0, 0x00));
    Bevel1->setPalette(frameColour);
    Bevel1->setAttribute(Qt::WA_TransparentForMouseEvents);
    Bevel1->hide();

    BevelFlashTimer = new QTimer(this);
    BevelFlashTimer->setObjectName(QStringLiteral("BevelFlashTimer"));
    BevelFlashTimer->setInterval(250);
    connect(BevelFlashTimer, &QTimer::timeout, this, [this] { BevelFlashTimerTimer(); });
}

TPersDataForm::~TPersDataForm() = default;

// Gives 0 for an empty or non-numeric text, which FormShow and BitBtn3Click treat as no patient: "
// 12 " gives 12, "12a" gives 0.
int TPersDataForm::patientKey() const
{
    bool ok = false;
    const int key = PatientId.trimmed().toInt(&ok);
    return ok ? key : 0;
}

void TPersDataForm::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Centred at the first showing only, so a window the user has moved stays where it was put
    // when it is shown again. The values are read anew each time.
    if (!placed_) {
        placed_ = true;
        ui::centreOver(this, Owner ? Owner->window() : nullptr);
    }
    placeOverlays();
    FormShow();
}

void TPersDataForm::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    placeOverlays();
}

void TPersDataForm::placeOverlays()
{
    // Layout changes are normally applied later, through the event loop. Forcing them now makes
    // the positions read below the current ones.
    body_->layout()->activate();
    const QRect in(inputSide_->mapTo(this, QPoint(0, 0)), inputSide_->size());
    Bevel1->setGeometry(in.adjusted(-4, -3, 4, 3));
    Bevel1->raise();
    if (chartArea_) {
        const QPoint at = latestSide_->mapTo(this, QPoint(0, 0));
        // The area starts at the left edge of the latest values, covering them, and ends 8 pixels
        // before the right edge of the widened window.
        chartArea_->setGeometry(at.x(), at.y(), ChartWidth - at.x() - 8, latestSide_->height());
        chartArea_->raise();
    }
}

void TPersDataForm::FormShow()
{
    const int patient = patientKey();
    if (patient <= 0) return;
    PathValues::Latest latest;
    try {
        latest = values_.latest(patient);
    } catch (const db::DbError& e) {
        ui::showMessage(kAttention, QStringLiteral("Данните от изследванията не могат да бъдат прочетени!\n") + e.message());
        // The labels keep whatever they showed before the failed read.
        return;
    }
    const QLocale locale = workstationLocale();
    // Stops before the pressure pair, which is joined into one text below.
    for (int i = 0; i < PathValues::Diastolic; ++i)
        latest_[size_t(i)]->setText(latest.value[i] ? PathValues::format(*latest.value[i], locale) : initialText(i));
    const auto& down = latest.value[PathValues::Diastolic];
    const auto& up = latest.value[PathValues::Systolic];
    // Both halves must be stored: 80 and 120 are shown as 80/120, but if either is missing the
    // label falls back to 0/0.
    latest_[size_t(PathValues::Diastolic)]->setText(
        down && up ? PathValues::format(*down, locale) + QLatin1Char('/') + PathValues::format(*up, locale)
                   : initialText(PathValues::Diastolic));
}

// Switches visibility and nothing else. Texts typed in the other group stay in their fields, and
// BitBtn3Click still collects them.
void TPersDataForm::BitBtn1Click()
{
    ScrollBox3->hide();
    ScrollBox4->hide();
    ScrollBox1->show();
    ScrollBox2->show();
}

void TPersDataForm::BitBtn2Click()
{
    ScrollBox1->hide();
    ScrollBox2->hide();
    ScrollBox3->show();
    ScrollBox4->show();
}

void TPersDataForm::BitBtn3Click()
{
    QStringList texts;
    bool any = false;
    for (QLineEdit* e : inputs_) {
        // Empty fields are added too: the texts are matched to the values by position, so leaving
        // one out would shift all that follow.
        texts << e->text();
        any = any || !e->text().isEmpty();
    }
    if (!any) return;
    const int patient = patientKey();
    const QDate date = QDate::fromString(ObservDate.trimmed(), QStringLiteral("dd.MM.yyyy"));
    if (patient <= 0 || !date.isValid()) {
        ui::showMessage(kAttention, QStringLiteral("Няма пациент или дата на прегледа: данните не са записани!"));
        return;
    }
    const PathValues::SaveOutcome out = values_.save(patient, date, texts, workstationLocale());
    // Each rejected entry is a table position with its own message. These come before the failure
    // test, so refused fields are named even when nothing was stored.
    for (int i : out.rejected) ui::showMessage(kAttention, QString::fromUtf8(PathValues::values()[size_t(i)].message));
    if (!out.failure.isEmpty()) {
        ui::showMessage(kAttention, QStringLiteral("Данните не са записани!\n") + out.failure);
        return;
    }
    // A height that started the row of a new date goes into the findings of the sheet that opened the window.
    if (out.createdRow && !out.heightText.isEmpty() && Owner && appendFindings)
        appendFindings(QStringLiteral(" Ръст :") + out.heightText);
}

bool TPersDataForm::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == Label2 && e->type() == QEvent::MouseMove) Label2MouseMove();
    // The move is only observed; passing it on leaves the label's own handling as it was.
    return QWidget::eventFilter(watched, e);
}

void TPersDataForm::Label2MouseMove()
{
    if (!ScrollBox1->isVisible() && !ScrollBox4->isVisible()) return;
    // start() on a running timer begins its interval again, so without this test a mouse kept
    // moving would hold back the next tick.
    if (!BevelFlashTimer->isActive()) BevelFlashTimer->start();
}

void TPersDataForm::BevelFlashTimerTimer()
{
    Bevel1->setVisible(!Bevel1->isVisible());
    // The sixth tick ends the flash, after 6 x 250 ms = 1.5 seconds. Counted from 0 with the frame
    // hidden, ticks 1, 3 and 5 show it and 2, 4 and 6 hide it, so it ends hidden.
    if (++FlashCount > 5) {
        FlashCount = 0;
        BevelFlashTimer->stop();
    }
}

void TPersDataForm::buildChartArea()
{
    // A child of the window and not of body_, whose fixed width would cut it off.
    chartArea_ = new QFrame(this);
    chartArea_->setObjectName(QStringLiteral("ChartArea"));
    chartArea_->setStyleSheet(QStringLiteral("QFrame#ChartArea { background: black; border: 1px solid #555; }"));
    auto* v = new QVBoxLayout(chartArea_);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(2);
    BitBtn42 = ui::button(nullptr, "BitBtn42", QStringLiteral("<< Затвори"));
    connect(BitBtn42, &QPushButton::clicked, this, [this] { BitBtn42Click(); });
    auto* top = new QHBoxLayout;
    top->addStretch();
    top->addWidget(BitBtn42);
    v->addLayout(top);

    chart_ = charts_->makeValueChart(workstationLocale());
    Chart1 = chart_.view;
    Series1 = chart_.first;
    Series2 = chart_.second;

    ChartLegend = new QListWidget;
    ChartLegend->setObjectName(QStringLiteral("ChartLegend"));
    ChartLegend->setFixedWidth(128);
    ChartLegend->setSelectionMode(QAbstractItemView::NoSelection);
    ChartLegend->setFocusPolicy(Qt::NoFocus);
    ChartLegend->setStyleSheet(QStringLiteral("QListWidget { background: black; color: white; border: 1px solid #444; }"));
    QFont small = ChartLegend->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    ChartLegend->setFont(small);

    auto* h = new QHBoxLayout;
    h->setSpacing(4);
    h->addWidget(chart_.widget, 1);
    h->addWidget(ChartLegend);
    v->addLayout(h, 1);
    chartArea_->hide();
}

// Returns false with the window unchanged when the chart library cannot be loaded. charts_ then
// stays null, so the next click tries again.
bool TPersDataForm::openChart(const QString& title)
{
    if (!charts_) {
        QString why;
        charts_ = charts::api(&why);
        if (!charts_) {
            ui::showMessage(kAttention, why);
            return false;
        }
    }
    if (!chartArea_) buildChartArea();
    ChartLegend->clear();
    QString oneLine = title;
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    charts_->resetValueChart(chart_, oneLine);
    setFixedSize(ChartWidth, kHeight);
    placeOverlays();
    chartArea_->show();
    chartArea_->raise();
    return true;
}

void TPersDataForm::showPoints(const std::vector<PathValues::Point>& points, const QList<QPointF>& first,
                               const QList<QPointF>& second, bool pair)
{
    const int n = int(points.size());
    // Points stand at equal distances whatever their dates; the axis names a few of them, the list beside the
    // chart names every one.
    QList<charts::AxisLabel> labels;
    QStringList used;
    // Gives at most six axis labels: 6 points have step 1, 7 have step 2 (points 0, 2, 4, 6), and
    // 20 have step 4 (0, 4, 8, 12, 16).
    const int step = std::max(1, int(std::ceil(n / 6.0)));
    for (int k = 0; k < n; k += step) {
        QString label = text::shortDate(points[size_t(k)].date);
        while (used.contains(label)) label += QLatin1Char(' ');  // one date, two rows
        used << label;
        labels.push_back({label, double(k)});
    }
    double lo = 0, hi = 1;
    if (n) {
        lo = hi = points.front().value;
        for (const auto& p : points) {
            // The second value counts for a pair only; otherwise the first is repeated, which
            // leaves the range unaffected.
            lo = std::min({lo, p.value, pair ? p.second : p.value});
            hi = std::max({hi, p.value, pair ? p.second : p.value});
        }
        // A tenth of the range is added at both ends: 60 to 80 becomes 58 to 82. Equal values have
        // no range, so a tenth of the value is used, but at least 1: a lone 170 gives 153 to 187,
        // a lone 5 gives 4 to 6. Without this the axis would have no height.
        const double pad = hi > lo ? (hi - lo) * 0.1 : std::max(1.0, std::fabs(hi) * 0.1);
        lo -= pad;
        hi += pad;
    }
    // Half a step is left free on both sides: three points at 0, 1 and 2 get an axis from -0.5 to
    // 2.5, and a single point stands in the middle. With no points both axes run from 0 to 1.
    charts_->showValues(chart_, first, second, labels, n ? -0.5 : 0, n ? n - 0.5 : 1, lo, hi);
}

void TPersDataForm::showValueChart(int value)
{
    const auto& defs = PathValues::values();
    // The pressure pair is turned away here, as BitBtn43Click draws it with two lines.
    if (value < 0 || value >= PathValues::Diastolic) return;
    if (!openChart(QString::fromUtf8(defs[size_t(value)].chartTitle))) return;
    std::vector<PathValues::Point> points;
    try {
        points = values_.history(patientKey(), QLatin1String(defs[size_t(value)].column));
    } catch (const db::DbError& e) {
        // The method goes on after the message with no points, so the chart openChart has just
        // reset is drawn empty.
        ui::showMessage(kAttention, QStringLiteral("Данните от изследванията не могат да бъдат прочетени!\n") + e.message());
    }
    const QLocale locale = workstationLocale();
    QList<QPointF> line;
    for (size_t k = 0; k < points.size(); ++k) {
        line << QPointF(double(k), points[k].value);
        ChartLegend->addItem(text::shortDate(points[k].date) + QStringLiteral("   ") +
                             PathValues::format(points[k].value, locale));
    }
    showPoints(points, line, {}, false);
}

void TPersDataForm::BitBtn43Click()
{
    if (!openChart(QStringLiteral("Кръвно налягане"))) return;
    std::vector<PathValues::Point> points;
    try {
        points = values_.pressureHistory(patientKey());
    } catch (const db::DbError& e) {
        ui::showMessage(kAttention, QStringLiteral("Данните от изследванията не могат да бъдат прочетени!\n") + e.message());
    }
    const QLocale locale = workstationLocale();
    QList<QPointF> down, up;
    for (size_t k = 0; k < points.size(); ++k) {
        // Both values of one examination get the same x, so the two points stand above each other.
        down << QPointF(double(k), points[k].value);
        up << QPointF(double(k), points[k].second);
        ChartLegend->addItem(text::shortDate(points[k].date) + QStringLiteral("   ") +
                             PathValues::format(points[k].value, locale) + QLatin1Char('/') +
                             PathValues::format(points[k].second, locale));
    }
    showPoints(points, down, up, true);
}

void TPersDataForm::BitBtn42Click()
{
    // The area is hidden and not deleted; openChart clears and reuses it.
    if (chartArea_) chartArea_->hide();
    setFixedSize(NormalWidth, kHeight);
}

}  // namespace quorvel
