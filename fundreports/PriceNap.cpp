/*
 * Builds a small window with one grid row per referral standard and fills it by comparing the
 * standards in the settings with the amounts used in the same period. A static row table drives
 * the grid, the column list of the query and the order of the figures, so a row has the same index
 * in all of them. Each non-spontaneous show event triggers a recomputation, which first reads
 * everything from the database and then writes the labels. The outcome also switches a warning
 * panel on the main window, so the calculation matters even while this window is hidden.
 */
#include "fundreports/PriceNap.h"

#include <QDate>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QShowEvent>

#include "fundreports/ReferralFigures.h"
#include "patients/FieldFilters.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/ui/Messages.h"
#include "shell/DataModule1.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"

namespace quorvel::fundreports {

namespace {

const QString kInvalid = QStringLiteral("невалидна");

struct RowDef {
    const char* section;  // heading of a new section, or null
    const char* caption;
    const char* column;
    bool money;
    const char* used;
    const char* remainder;
};

// The order is a contract: RegStand fills its amounts by position, with rows 0 to 2 from the
// specialist figures, 3 to 7 from the tests and 8 to 10 from the specialised ones. The number of
// rows must also match the arrays of 11 here and in the header, because the loops run over this
// table and index those arrays.
const RowDef kRows[] = {
    {"Направления за СИМП", "Тип 1 и 2", "STANDBL3_1_2", false, "Label27", "Label28"},
    {nullptr, "Тип 4", "STANDBL3_4", false, "Label29", "Label31"},
    {nullptr, "Тип 7", "STANDBL3_7", false, "Label30", "Label32"},
    {"Направления за МДД", "Тип 1,2,6,8,13", "STANDBL4_1_13", true, "Label42", "Label45"},
    {nullptr, "Тип 4", "STANDBL4_4", true, "Label43", "Label46"},
    {nullptr, "Тип 7", "STANDBL4_7", true, "Label44", "Label47"},
    {nullptr, "Тип 9", "STANDBL4_9", true, "Label48", "Label50"},
    {nullptr, "Тип 10", "STANDBL4_10", true, "Label49", "Label51"},
    {"Направления за ВСД", "Тип 4", "STANDBL3A_4", false, "Label56", "Label59"},
    {nullptr, "Тип 7", "STANDBL3A_7", false, "Label57", "Label60"},
    {nullptr, "Тип извън 4,7", "STANDBL3A_DIFF47", false, "Label58", "Label61"},
};

// The name becomes the object name when given, so value labels can be found by it, while headings
// and captions stay unnamed. The parent owns the label.
QLabel* coloured(QWidget* parent, const QString& name, const QString& text, const char* colour, bool bold = false)
{
    auto* l = new QLabel(text, parent);
    if (!name.isEmpty()) l->setObjectName(name);
    l->setStyleSheet(QStringLiteral("color: %1;%2").arg(QString::fromLatin1(colour),
                                                         bold ? QStringLiteral(" font-weight: bold;") : QString()));
    return l;
}

QFrame* line(QWidget* parent)
{
    auto* f = new QFrame(parent);
    f->setFrameShape(QFrame::HLine);
    f->setFrameShadow(QFrame::Sunken);
    return f;
}

// The settings' row of standards, read afresh: money exactly, never through a double.
struct Standards {
    QVariant begin, end;
    std::array<std::optional<Decimal>, 11> values;
};

Standards readStandards(db::Database& db)
{
    QStringList columns{QStringLiteral("STANDBEGPERIOD"), QStringLiteral("STANDENDPERIOD")};
    // The columns come from the row table, so a row added there is also selected here.
    for (const RowDef& r : kRows) columns << QString::fromLatin1(r.column);
    db::Transaction tra(db, db::TransactionParams::report());
    db::Query q(db, tra);
    // Set before the statement is opened, so that the standards arrive as exact decimals for the
    // subtraction in RegStand.
    q.setExactDecimals(true);
    q.setSql(QStringLiteral("SELECT FIRST 1 ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM COMMONDATA"));
    q.open();
    Standards s;
    // Without a settings row both dates stay invalid, and RegStand then treats the standards as
    // not entered.
    if (!q.eof()) {
        s.begin = q.field(QStringLiteral("STANDBEGPERIOD"));
        s.end = q.field(QStringLiteral("STANDENDPERIOD"));
        for (size_t i = 0; i < std::size(kRows); ++i)
            s.values[i] = Decimal::fromDatabase(q.field(QString::fromLatin1(kRows[i].column)));
    }
    q.close();
    tra.commit();
    return s;
}

bool isDate(const QVariant& v) { return v.isValid() && !v.isNull() && v.toDate().isValid(); }

}  // namespace

TPriceNap::TPriceNap(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Направления за МДД/СИМП/ВСД"));
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(14);
    int r = 0;
    grid->addWidget(coloured(this, QString(), QStringLiteral("Стандарт"), "navy", true), r, 1);
    grid->addWidget(coloured(this, QString(), QStringLiteral("Изразходвани"), "green", true), r, 2);
    grid->addWidget(coloured(this, QString(), QStringLiteral("Остатък"), "red", true), r, 3);
    ++r;
    // The headings take grid row 0. The first section title therefore lands in row 1, its rule in
    // row 2 and its three standards in rows 3 to 5; the next title follows in row 6.
    for (size_t i = 0; i < std::size(kRows); ++i) {
        const RowDef& def = kRows[i];
        if (def.section) {
            grid->addWidget(coloured(this, QString(), QString::fromUtf8(def.section), "black", true), r++, 0, 1, 4);
            grid->addWidget(line(this), r++, 0, 1, 4);
        }
        Row& row = rows[i];
        row.column = def.column;
        row.money = def.money;
        row.standard = coloured(this, QString::fromLatin1(def.column), QString(), "navy");
        // The used and remainder labels begin as invalid, and keep that text until a run of
        // RegStand gets as far as writing the figures.
        row.used = coloured(this, QString::fromLatin1(def.used), kInvalid, "green");
        row.remainder = coloured(this, QString::fromLatin1(def.remainder), kInvalid, "red");
        grid->addWidget(coloured(this, QString(), QString::fromUtf8(def.caption), "black", true), r, 0);
        grid->addWidget(row.standard, r, 1, Qt::AlignRight);
        grid->addWidget(row.used, r, 2, Qt::AlignRight);
        grid->addWidget(row.remainder, r, 3, Qt::AlignRight);
        ++r;
    }
    grid->addWidget(line(this), r++, 0, 1, 4);
    auto* period = new QHBoxLayout;
    period->addWidget(coloured(this, QString(), QStringLiteral("Справката е за периода :"), "red"));
    periodBegin = coloured(this, QStringLiteral("STANDBEGPERIOD"), QString(), "black");
    periodEnd = coloured(this, QStringLiteral("STANDENDPERIOD"), QString(), "black");
    period->addWidget(periodBegin);
    period->addWidget(new QLabel(QStringLiteral("/"), this));
    period->addWidget(periodEnd);
    period->addStretch(1);
    grid->addLayout(period, r, 0, 1, 4);
    for (int c = 1; c <= 3; ++c) grid->setColumnMinimumWidth(c, 95);
}

void TPriceNap::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (e->spontaneous()) return;  // the window system showing it again (a desktop switch) is no new showing
    // Centred on the first showing; later showings leave the window where the user moved it.
    if (!placed_) {
        placed_ = true;
        centreOnMainWindow(this);
    }
    RegStand();
}

void TPriceNap::RegStand()
{
    TMainForm* main = mainmenu::mainWindow();
    TDataModule1* dm = main ? main->dataModule1() : nullptr;
    if (!dm) return;
    const QString caption = QStringLiteral("Внимание!");
    const QString notSet = QStringLiteral("Не сте си въвели регулативните стандарти! Можете да го направите от меню "
                                          "Служебни данни/Настройки/Регулативни стандарти");
    // Declared outside the try block because the labels are filled after it, once both reads have
    // succeeded.
    Standards standards;
    StandardsUsed used;
    try {
        standards = readStandards(dm->SanvoroDB);
        // Both ends of the period are needed to count what was used. Without them the run stops
        // here, and the labels and the warning panel keep their earlier state.
        if (!isDate(standards.begin) || !isDate(standards.end)) {
            ui::showMessage(caption, notSet);
            return;
        }
        // The period's last day counts whole: it is over from the next day on.
        if (QDate::currentDate() > standards.end.toDate()) ui::showMessage(caption, notSet);
        // An ended period brings up the message but does not stop the run: the figures are still
        // computed for the stored dates.
        used = ReferralFigures(dm->SanvoroDB).used(standards.begin.toDate(), standards.end.toDate());
    } catch (const db::DbError& e) {
        // Nothing written: the labels and the warning stay as the last full run left them.
        ui::showMessage(caption,
                        QStringLiteral("Регулативните стандарти не са изчислени!\n%1").arg(QString::fromUtf8(e.what())));
        return;
    }

    periodBegin->setText(standards.begin.toDate().toString(QStringLiteral("dd.MM.yyyy")));
    periodEnd->setText(standards.end.toDate().toString(QStringLiteral("dd.MM.yyyy")));
    // Puts the three groups of figures into the order of the row table: tests[0] goes to index 3
    // and specialised[0] to index 8. Counts are turned into decimals so that one subtraction
    // serves every row.
    std::array<Decimal, 11> amounts;
    for (int i = 0; i < 3; ++i) amounts[i] = Decimal::fromInteger(used.specialist[i]);
    for (int i = 0; i < 5; ++i) amounts[3 + i] = used.tests[i];
    for (int i = 0; i < 3; ++i) amounts[8 + i] = Decimal::fromInteger(used.specialised[i]);

    // Each row on its own: a standard left empty makes only its own remainder invalid, and the warning follows
    // every other row.
    bool exceeded = false;
    for (size_t i = 0; i < rows.size(); ++i) {
        Row& row = rows[i];
        const std::optional<Decimal>& standard = standards.values[i];
        // Money rows keep their fraction, while count rows are cut to a whole number for display.
        // The arithmetic below uses the full values.
        auto show = [&](const Decimal& v) {
            return row.money ? numbers_.money(v) : numbers_.count(v.truncated());
        };
        // An empty standard shows as blank text, not as 0, which would read as a limit of nought.
        row.standard->setText(standard ? show(*standard) : QString());
        row.used->setText(show(amounts[i]));
        if (!standard) {
            row.remainder->setText(kInvalid);
            continue;
        }
        const Decimal remainder = *standard - amounts[i];
        row.remainder->setText(show(remainder));
        // A standard of 10 with 12 used leaves -2 and raises the warning; 10 with 10 used leaves 0
        // and does not. The test is on the exact remainder, so one of -0.5 in a count row counts
        // as exceeded whatever the shortened text shows.
        if (remainder < Decimal()) exceeded = true;
    }
    // Set in both directions, so a run in which nothing is exceeded also takes down a warning left
    // by an earlier one.
    if (main->PanelK) main->PanelK->setVisible(exceeded);
    adjustSize();  // longer figures than the last run's
}

}  // namespace quorvel::fundreports
