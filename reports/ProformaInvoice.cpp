/*
 * Lets a user type a pro-forma invoice, prints it on a fixed page layout and keeps some of its
 * fields in the database between invoices. One table of field and column pairs ties the window,
 * the stored row and the page together by field name. Showing the window reads the stored row,
 * fills the fields and remembers what was read. Closing it writes back the changed fields, but
 * only where the database still holds the remembered values. Printing copies the window's texts
 * into the layout and opens a preview, without storing anything.
 */
#include "reports/ProformaInvoice.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/report/ReportPainter.h"
#include "platform/ui/LengthLimit.h"
#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"
#include "shell/DataModule1.h"
#include "shell/FormRegistry.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"

namespace quorvel::reports {

namespace {

const QString kAttention = QStringLiteral("Внимание");

// The layout's single band lies inside the page's 10 mm margins; the Part-like positions below are the band's.
constexpr double kMargin = 10.0;

// Takes top before left, while QRectF wants x first, and shifts both by the margin: at(17, 21, 73)
// gives x 31, y 27, width 73 and the default height of 4.5.
QRectF at(double top, double left, double width, double height = 4.5)
{
    return QRectF(kMargin + left, kMargin + top, width, height);
}

// A null or invalid value equals only another null, so a null column and a filled field count as
// different. Other values are compared as text, so the number 5 and the text "5" are the same.
bool sameText(const QVariant& a, const QVariant& b)
{
    const bool aNull = a.isNull() || !a.isValid();
    const bool bNull = b.isNull() || !b.isValid();
    if (aNull || bNull) return aNull == bNull;
    return a.toString() == b.toString();
}

}  // namespace

// The window takes the length limits of its line edits from here, and the store builds its SQL
// from the column names, so these must stay constants. The memo's limit is not taken from this
// table: the window's constructor repeats the 400, and both have to change together.
const std::vector<InvoiceColumn>& invoiceColumns()
{
    static const std::vector<InvoiceColumn> columns = {
        {"Edit1", "RECEIVER", 100},       {"Edit2", "ADDRES", 100},       {"Edit3", "MOL", 100},
        {"Edit4", "NUM_VAT", 20},         {"Edit5", "EIK_EGN", 20},       {"Edit9", "DOST_N_VAT", 30},
        {"Edit11", "PLACE_CONTRACT", 50}, {"Memo1", "STOCK", 400},        {"Edit17", "STOCK_MIARKA", 10},
        {"Edit18", "STOCK_QUANTITY", 5},  {"Edit27", "CREATOR", 50},
    };
    return columns;
}

// Expects line feeds alone, as toPlainText gives them; a text that already had CR LF would end up
// with two carriage returns. Each break grows by one character, so a three-character "a", break,
// "b" is stored as four.
QString memoStoredText(const QString& plainText)
{
    return plainText.split(QLatin1Char('\n')).join(QStringLiteral("\r\n"));
}

// ---- store ----

QVariantMap InvoiceSettings::read()
{
    QStringList names;
    for (const InvoiceColumn& c : invoiceColumns()) names << QString::fromLatin1(c.column);
    // The column names are our own constants, not input.
    const QVariantMap row = db::firstRow(db_, QStringLiteral("SELECT FIRST 1 %1 FROM COMMONDATA").arg(names.join(u',')));
    // Each column gets an entry even when the table has no row; its value is then an invalid
    // QVariant, which the window treats like a null.
    QVariantMap out;
    for (const QString& n : names) out.insert(n, row.value(n));
    return out;
}

// Sends one UPDATE per changed column inside one transaction and gathers the columns whose old
// value no longer matches. The caller tells the outcomes apart by ok, then by conflicts, then by
// error.
InvoiceSettings::StoreResult InvoiceSettings::store(const QVariantMap& seen, const QVariantMap& values)
{
    StoreResult result;
    try {
        db::Transaction tra(db_, db::TransactionParams::writer());
        db::TransactionGuard guard(tra);
        for (const InvoiceColumn& c : invoiceColumns()) {
            const QString column = QString::fromLatin1(c.column);
            const QVariant value = values.value(column).toString();  // an empty field is an empty text
            // An unchanged field is not sent at all, so another workstation's change to that
            // column is neither overwritten nor reported as a conflict.
            if (sameText(value, seen.value(column))) continue;
            // Stored only where the column still holds what the window read.
            db::Query q(db_, tra);
            // The same column name fills both places, as in SET MOL = ? WHERE MOL IS NOT DISTINCT
            // FROM ?. A plain equals sign would match no row when the old value is NULL; this
            // comparison treats two NULLs as equal.
            q.setSql(QStringLiteral("UPDATE COMMONDATA SET %1 = ? WHERE %1 IS NOT DISTINCT FROM ?").arg(column));
            const QVariant old = seen.value(column);
            // The order follows the statement: first the new text, then the value the window read.
            // A column absent from the seen values is compared as NULL.
            q.setParams({value, old.isValid() ? old : QVariant()});
            q.open();
            // No affected row means either that the column has changed or that the table is empty,
            // and the second query tells which. An empty table is no conflict, so the store can
            // then end with ok although no row was changed.
            if (q.rowsAffected() == 0 && db::exists(tra, QStringLiteral("SELECT 1 FROM COMMONDATA"))) result.conflicts << column;
        }
        // One conflict undoes the updates of the other columns too, so the row is never left half
        // stored. The loop has run to its end by now, so the conflicts are all named at once.
        if (!result.conflicts.isEmpty()) {
            tra.rollback();
            // Read after the rollback, so that the caller gets the row without this window's
            // withdrawn updates.
            result.current = read();
            return result;
        }
        // Reached only without conflicts. The success flag is set after the commit, so a commit
        // that throws is reported as a failure.
        guard.commit();
        result.ok = true;
    } catch (const db::DbError& e) {
        result.error = e.message();
    }
    return result;
}

// Without a row the texts stay empty and present stays false. Database errors are not caught here
// and go to the caller.
SupplierData readSupplier(db::Database& db)
{
    const QVariantMap row = db::firstRow(
        db, QStringLiteral("SELECT FIRST 1 MEDZAV_NAME, TOWN, STREET, MEDZAV_OWNER, BULSTAT, ACCOUNT_NUM, BANK_CODE, "
                           "BANK_NAME FROM REPORTDATA ORDER BY RPDAT_ID"));
    SupplierData s;
    if (row.isEmpty()) return s;
    s.present = true;
    s.name = row.value(QStringLiteral("MEDZAV_NAME")).toString();
    const QString town = row.value(QStringLiteral("TOWN")).toString();
    const QString street = row.value(QStringLiteral("STREET")).toString();
    // The town and street are joined by one space; without a street the town stands alone, with no
    // trailing space.
    s.address = street.isEmpty() ? town : town + QLatin1Char(' ') + street;
    s.owner = row.value(QStringLiteral("MEDZAV_OWNER")).toString();
    s.bulstat = row.value(QStringLiteral("BULSTAT")).toString();
    s.iban = row.value(QStringLiteral("ACCOUNT_NUM")).toString();
    s.bic = row.value(QStringLiteral("BANK_CODE")).toString();
    s.bank = row.value(QStringLiteral("BANK_NAME")).toString();
    return s;
}

// ---- layout ----

TFaktRp::TFaktRp(QObject* owner) : QObject(owner)
{
    // Texts added with an empty name are fixed print; those added with a name are the ones fill
    // can change later. Positions are in millimetres inside the margins.
    report::ReportForm& f = form_;
    report::FontStyle label;
    label.pointSize = 8;
    report::FontStyle bold = label;
    bold.bold = true;
    bold.pointSize = 10;
    report::FontStyle italic = label;
    italic.italic = true;
    report::FontStyle small = label;
    small.pointSize = 6;
    report::FontStyle data;
    data.pointSize = 9;

    // Adds a fixed caption. A font of 10 points that is not bold is replaced by the 8 point label
    // style, so a plain 10 point caption cannot be made through this helper. Without a given width
    // one is estimated from the text length: five letters at 8 points get 6 + 5 * 8 * 0.22 = 14.8
    // mm.
    auto text = [&](double top, double left, const QString& t, const report::FontStyle& font = {}, double width = 0) {
        report::FontStyle fs = font;
        if (fs.pointSize == 10 && !fs.bold) fs = label;
        f.addText({}, at(top, left, width > 0 ? width : 6 + t.size() * fs.pointSize * 0.22), t, fs);
    };
    // Adds an empty named text. The name must equal the window's field name, since fill finds the
    // element by it.
    auto field = [&](const char* name, double top, double left, double width) {
        f.addText(QString::fromLatin1(name), at(top, left, width), QString(), data);
    };
    // The rules add the margin themselves because they do not go through at(). The fixed
    // coordinate comes first: hline(75, 2, 189) runs from (12, 85) to (199, 85), and vline takes
    // its x first.
    auto hline = [&](double y, double x1, double x2) { f.addRule({}, {kMargin + x1, kMargin + y}, {kMargin + x2, kMargin + y}); };
    auto vline = [&](double x, double y1, double y2) { f.addRule({}, {kMargin + x, kMargin + y1}, {kMargin + x, kMargin + y2}); };
    auto box = [&](double top, double left, double w, double h) { f.addBox({}, at(top, left, w, h)); };

    // Recipient and supplier: two boxes of five lines each.
    for (double x0 : {2.0, 97.0}) {
        // The left box spans 2 to 95 and the right one 97 to 188, which leaves a gap of 2 mm
        // between them.
        const double w = x0 < 50 ? 93 : 91;
        box(15, x0, w, 40);
        // Four rules cut the box, 15 to 55, into five rows. The fourth, from 37.5 to 49, is taller
        // because it holds the VAT caption with "BG" beneath it.
        for (double y : {22.5, 30.0, 37.5, 49.0}) hline(y, x0, x0 + w);
        const double l = x0 + 2;
        text(17, l, x0 < 50 ? QStringLiteral("Получател") : QStringLiteral("Доставчик"));
        text(24, l, QStringLiteral("Адрес"));
        text(32, l, QStringLiteral("МОЛ:"));
        text(39, l, QStringLiteral("Идентификационен номер по ДДС (VAT)"), label, 58);
        text(45, l, QStringLiteral("BG"));
        text(50, l, QStringLiteral("ЕИК/ЕГН"));
    }
    // The value fields share the tops of their captions. The recipient's end at 94 and the
    // supplier's at 187, each 1 mm inside its box, so a changed left edge needs a matching width.
    field("Edit1", 17, 21, 73);
    field("Edit2", 24, 21, 73);
    field("Edit3", 32, 17, 77);
    field("Edit4", 39, 64, 30);
    field("Edit5", 50, 21, 73);
    field("Edit6", 17, 116, 71);
    field("Edit7", 24, 116, 71);
    field("Edit8", 32, 112, 75);
    field("Edit9", 39, 159, 28);
    field("Edit10", 50, 116, 71);

    // The deal and the goods table inside one frame.
    box(58, 2, 187, 66);
    text(60, 21, QStringLiteral("Място на сделката:"));
    field("Edit11", 60, 49, 95);
    text(65, 23, QStringLiteral("ПРОФОРМА"), bold, 30);
    text(69, 23, QStringLiteral("ФАКТУРА N:"), bold, 26);
    field("Edit12", 69, 49, 18);
    text(70, 68, QStringLiteral("Дата на издаване:"), label, 26);
    field("Edit13", 69, 95, 38);
    text(70, 135, QStringLiteral("Към фактура N:"), label, 24);
    field("Edit14", 69, 159, 29);
    report::FontStyle mark = data;
    mark.bold = true;
    // addText returns the new element, so the frame can be set on it directly. The name lets fill
    // put the X in or take it out.
    f.addText(QStringLiteral("DebitMark"), at(60, 152, 3.5, 3.5), QString(), mark, Qt::AlignCenter).frame = true;
    f.addText(QStringLiteral("CreditMark"), at(64, 152, 3.5, 3.5), QString(), mark, Qt::AlignCenter).frame = true;
    text(60, 157, QStringLiteral("Дебитно известие"), label, 30);
    text(64, 157, QStringLiteral("Кредитно известие"), label, 30);

    hline(75, 2, 189);
    hline(82, 2, 189);
    // The column rules end at 124, the bottom of the frame that starts at 58 and is 66 high. They
    // make six columns, and the captions and fields below have to stay between them.
    for (double x : {19.0, 95.0, 110.0, 136.0, 170.0}) vline(x, 75, 124);
    text(76.5, 4, QStringLiteral("N:"), label, 14);
    text(76.5, 21, QStringLiteral("Наименование на стоките и услугите"), label, 72);
    text(76.5, 97, QStringLiteral("Мярка"), label, 12);
    text(76.5, 111, QStringLiteral("Количество"), label, 24);
    text(76.5, 138, QStringLiteral("Единична цена"), label, 31);
    text(76.5, 172, QStringLiteral("Стойност"), label, 16);
    field("Edit15", 86, 6, 12);
    {
        // Top alignment and word wrap let several lines of goods run down from 85 to 104. The
        // other fields of the row hold one line each.
        report::Element& memo = f.addText(QStringLiteral("Memo1"), at(85, 21, 70, 19), QString(), data,
                                          Qt::AlignLeft | Qt::AlignTop);
        memo.wordWrap = true;
    }
    field("Edit17", 86, 97, 12);
    field("Edit18", 86, 112, 23);
    field("Edit19", 86, 140, 29);
    field("Edit20", 86, 174, 15);

    // Amount in words, totals and the VAT note.
    text(124, 4, QStringLiteral("Словом:"));
    field("Edit21", 124, 17, 103);
    box(123, 122, 67, 25);
    // Three rules give four rows between 123 and 148. Only the first and the last have a field;
    // the tax rate and tax amount rows carry captions alone.
    for (double y : {129.0, 135.0, 141.0}) hline(y, 122, 189);
    vline(167, 123, 148);
    text(124, 124, QStringLiteral("Данъчна основа"), label, 42);
    text(130, 124, QStringLiteral("Данъчна ставка ДДС"), label, 36);
    text(130, 161, QStringLiteral("%"), label, 5);
    text(136, 124, QStringLiteral("Стойност на ДДС"), label, 42);
    text(142, 124, QStringLiteral("Сума за плащане"), label, 42);
    field("Edit22", 124, 169, 19);
    field("Edit23", 142, 169, 19);
    // These two boxes have no name, so their marks are fixed print: the X stands at the first
    // choice whatever the window holds. The payment boxes further down work the same way.
    f.addText({}, at(131, 4, 3.5, 3.5), QStringLiteral("X"), mark, Qt::AlignCenter).frame = true;
    text(131, 9, QStringLiteral("неначисляване"), label, 30);
    f.addText({}, at(135, 4, 3.5, 3.5), QString(), mark, Qt::AlignCenter).frame = true;
    text(135, 9, QStringLiteral("нулева ставка"), label, 30);
    text(143, 4, QStringLiteral("Основание за неначисляване на ДДС: чл. 113. ал. 9 от ЗДДС"), label, 110);

    // Receipt (left) and payment (right).
    box(149, 2, 86, 35);
    text(151, 4, QStringLiteral("Дата на данъчното събитие/плащане:"), label, 60);
    hline(161, 4, 86);
    text(161.5, 25, QStringLiteral("(име и фамилия на получател)"), small, 45);
    text(167, 4, QStringLiteral("Л.К. (л.п. сер.        ) N:                          /                    г."), label, 82);
    text(174, 4, QStringLiteral("Получател:"), label, 20);
    hline(179, 24, 86);
    text(179.5, 48, QStringLiteral("(подпис)"), small, 15);

    box(149, 88, 101, 35);
    text(151, 91, QStringLiteral("Плащане"), label, 16);
    f.addText({}, at(151, 110, 3.5, 3.5), QString(), mark, Qt::AlignCenter).frame = true;
    text(151, 115, QStringLiteral("в брой"), label, 14);
    f.addText({}, at(151, 132, 3.5, 3.5), QStringLiteral("X"), mark, Qt::AlignCenter).frame = true;
    text(151, 137, QStringLiteral("с преводно нареждане"), label, 40);
    text(158, 91, QStringLiteral("По IBAN"), label, 13);
    field("Edit24", 158, 104, 47);
    text(158, 152, QStringLiteral("BIC"), label, 7);
    field("Edit25", 158, 159, 29);
    text(165, 91, QStringLiteral("При:"), label, 8);
    field("Edit26", 165, 99, 89);
    text(170, 91, QStringLiteral("Съставител:"), label, 19);
    field("Edit27", 170, 110, 78);
    hline(176, 110, 188);
    text(176.5, 112, QStringLiteral("(име и фамилия"), small, 25);
    text(176.5, 160, QStringLiteral("(подпис))"), small, 20);
    text(180, 91, QStringLiteral("Идентификационен шифър:"), italic, 45);
}

// A field missing from the map keeps its earlier text. The two marks are written either way,
// because the layout is reused between prints and an old X would otherwise remain.
void TFaktRp::fill(const QMap<QString, QString>& fields, bool debitNote, bool creditNote)
{
    for (auto it = fields.begin(); it != fields.end(); ++it) form_.setText(it.key(), it.value());
    form_.setText(QStringLiteral("DebitMark"), debitNote ? QStringLiteral("X") : QString());
    form_.setText(QStringLiteral("CreditMark"), creditNote ? QStringLiteral("X") : QString());
}

// ---- window ----

TFakturaForm::PreviewFunction& TFakturaForm::previewFunction()
{
    // One function shared by all windows and returned by reference, so assigning to it replaces
    // the preview that the print button opens.
    static PreviewFunction f = [](const report::ReportForm& form, QWidget* parent) {
        report::ReportPainter::preview(form, QString(), true, parent);
    };
    return f;
}

// Only builds the widgets; the database is first read when the window is shown.
TFakturaForm::TFakturaForm(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint |
                                                                  Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                                                                  Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Проформа Фактура"));
    QMap<QString, int> widths;
    for (const InvoiceColumn& c : invoiceColumns()) widths.insert(QString::fromLatin1(c.field), c.width);
    auto edit = [&](QWidget* parent, const char* name, int typedWidth) {
        // A remembered field takes its limit from the column table and ignores the number passed
        // in; the number counts only for the others. Changing the 5 given for Edit18 therefore has
        // no effect, while the 20 for Edit12 does.
        const int max = widths.value(QString::fromLatin1(name), typedWidth);
        QLineEdit* e = ui::lineEdit(parent, name, max);
        e->setMinimumWidth(max >= 50 ? 240 : 150);
        // The other methods look fields up here by name and use the pointer unchecked. Every line
        // edit named in the column table must therefore be created through this helper.
        edits_.insert(QString::fromLatin1(name), e);
        return e;
    };
    // The caption takes the given column and the widget the next one, so a second pair in a row
    // starts at column 2. A span of 3 stretches the widget across columns 1 to 3.
    auto rowOf = [](QGridLayout* g, int row, const QString& caption, QWidget* w, int column = 0, int span = 1) {
        g->addWidget(new QLabel(caption), row, column);
        g->addWidget(w, row, column + 1, 1, span);
    };

    auto* outer = new QVBoxLayout(this);
    auto* parties = new QHBoxLayout;
    auto* recipient = ui::groupBox(this, "GroupBox1", QStringLiteral("Получател"));
    auto* rg = new QGridLayout(recipient);
    rowOf(rg, 0, QStringLiteral("Получател"), edit(recipient, "Edit1", 100));
    rowOf(rg, 1, QStringLiteral("Адрес"), edit(recipient, "Edit2", 100));
    rowOf(rg, 2, QStringLiteral("МОЛ"), edit(recipient, "Edit3", 100));
    rowOf(rg, 3, QStringLiteral("Идентифик. N по ДДС"), edit(recipient, "Edit4", 20));
    rowOf(rg, 4, QStringLiteral("ЕИК/ЕГН"), edit(recipient, "Edit5", 20));
    auto* supplier = ui::groupBox(this, "GroupBox2", QStringLiteral("Доставчик"));
    auto* sg = new QGridLayout(supplier);
    rowOf(sg, 0, QStringLiteral("Доставчик"), edit(supplier, "Edit6", 100));
    rowOf(sg, 1, QStringLiteral("Адрес"), edit(supplier, "Edit7", 100));
    rowOf(sg, 2, QStringLiteral("МОЛ"), edit(supplier, "Edit8", 100));
    rowOf(sg, 3, QStringLiteral("Идентифик. N по ДДС"), edit(supplier, "Edit9", 30));
    rowOf(sg, 4, QStringLiteral("ЕИК/ЕГН"), edit(supplier, "Edit10", 20));
    parties->addWidget(recipient);
    parties->addWidget(supplier);
    outer->addLayout(parties);

    auto* deal = ui::groupBox(this, "GroupBox3");
    auto* dg = new QGridLayout(deal);
    rowOf(dg, 0, QStringLiteral("Място на сделката"), edit(deal, "Edit11", 50), 0, 3);
    rowOf(dg, 1, QStringLiteral("Фактура N:"), edit(deal, "Edit12", 20));
    rowOf(dg, 1, QStringLiteral("Дата на издаване"), edit(deal, "Edit13", 20), 2);
    rowOf(dg, 2, QStringLiteral("към фактура N"), edit(deal, "Edit14", 20));
    debit_ = ui::checkBox(deal, "CheckBox1", QStringLiteral("Дебитно известие"));
    credit_ = ui::checkBox(deal, "CheckBox2", QStringLiteral("Кредитно известие"));
    dg->addWidget(debit_, 2, 2);
    dg->addWidget(credit_, 2, 3);
    outer->addWidget(deal);

    auto* line = ui::groupBox(this, "GroupBox4");
    auto* lg = new QGridLayout(line);
    rowOf(lg, 0, QStringLiteral("N:"), edit(line, "Edit15", 10));
    // The memo is no QLineEdit and cannot be in the map of edits, which is why reading, storing
    // and printing each treat "Memo1" separately.
    memo_ = new QPlainTextEdit(line);
    memo_->setObjectName(QStringLiteral("Memo1"));
    memo_->setFixedHeight(60);
    rowOf(lg, 1, QStringLiteral("Наимен. на стоките"), memo_, 0, 3);
    rowOf(lg, 2, QStringLiteral("мярка"), edit(line, "Edit17", 10));
    rowOf(lg, 2, QStringLiteral("колич."), edit(line, "Edit18", 5), 2);
    rowOf(lg, 3, QStringLiteral("Един. цена"), edit(line, "Edit19", 20));
    rowOf(lg, 3, QStringLiteral("Стойност / цифром"), edit(line, "Edit20", 20), 2);
    rowOf(lg, 4, QStringLiteral("Стойност / словом"), edit(line, "Edit21", 120), 0, 3);
    rowOf(lg, 5, QStringLiteral("Данъчна основа "), edit(line, "Edit22", 20));
    rowOf(lg, 5, QStringLiteral("Сума за плащане "), edit(line, "Edit23", 20), 2);
    outer->addWidget(line);

    auto* bank = ui::groupBox(this, "GroupBox5");
    auto* bg = new QGridLayout(bank);
    rowOf(bg, 0, QStringLiteral("IBAN"), edit(bank, "Edit24", 34));
    rowOf(bg, 0, QStringLiteral("BIC"), edit(bank, "Edit25", 10), 2);
    rowOf(bg, 1, QStringLiteral("Банка"), edit(bank, "Edit26", 50));
    rowOf(bg, 1, QStringLiteral("Съставил"), edit(bank, "Edit27", 50), 2);
    outer->addWidget(bank);

    // The memo's stored form (lines joined by CR LF) must fit STOCK: a change beyond it is taken back and named.
    ui::limitLength(memo_, 400, {}, [](const QString& text) { return memoStoredText(text).size(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* print = ui::button(this, "BitBtn1", QStringLiteral("Печат"));
    QPushButton* exit = ui::button(this, "BitBtn2", QStringLiteral("Изход"));
    buttons->addWidget(print);
    buttons->addWidget(exit);
    outer->addLayout(buttons);
    connect(print, &QPushButton::clicked, this, &TFakturaForm::BitBtn1Click);
    connect(exit, &QPushButton::clicked, this, &TFakturaForm::BitBtn2Click);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

// A database set by setDatabase goes first, then the main window's data module. The result is null
// when there is neither, and the callers check for that.
db::Database* TFakturaForm::database() const
{
    if (db_) return db_;
    TMainForm* main = mainmenu::mainWindow();
    TDataModule1* dm = main ? main->dataModule1() : nullptr;
    return dm ? &dm->SanvoroDB : nullptr;
}

// Empty values leave the fields as they are, so data without a practice row changes nothing.
// Edit9, the supplier's VAT number, is not among them: it comes from the remembered columns.
void TFakturaForm::setSupplier(const SupplierData& s)
{
    const auto put = [this](const char* name, const QString& value) {
        if (!value.isEmpty()) edits_.value(QString::fromLatin1(name))->setText(value);
    };
    put("Edit6", s.name);
    put("Edit7", s.address);
    put("Edit8", s.owner);
    put("Edit10", s.bulstat);
    put("Edit24", s.iban);
    put("Edit25", s.bic);
    put("Edit26", s.bank);
}

void TFakturaForm::putRemembered(const QVariantMap& row)
{
    for (const InvoiceColumn& c : invoiceColumns()) {
        const QVariant v = row.value(QString::fromLatin1(c.column));
        if (v.isNull() || !v.isValid()) continue;  // a null keeps the field's text
        if (QString::fromLatin1(c.field) == QLatin1String("Memo1")) {
            QString text = v.toString();
            // Turns the stored breaks back into line feeds, the reverse of memoStoredText, so an
            // untouched memo compares equal to what was read.
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            memo_->setPlainText(text);
        } else {
            edits_.value(QString::fromLatin1(c.field))->setText(v.toString());
        }
    }
}

// Gives the texts by column name, the same keys as the values read, so that the store can compare
// the two maps directly.
QVariantMap TFakturaForm::rememberedValues() const
{
    QVariantMap values;
    for (const InvoiceColumn& c : invoiceColumns()) {
        const QString field = QString::fromLatin1(c.field);
        values.insert(QString::fromLatin1(c.column), field == QLatin1String("Memo1")
                                                          ? memoStoredText(memo_->toPlainText())
                                                          : edits_.value(field)->text());
    }
    return values;
}

void TFakturaForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Cleared before anything can fail: after an unsuccessful read the close must not compare
    // against values left from an earlier showing.
    readOk_ = false;
    db::Database* db = database();
    if (!db) return;
    try {
        // Keeps the values as the database gave them, nulls included, since the store's comparison
        // needs exactly those and not the texts shown in the fields.
        seen_ = InvoiceSettings(*db).read();
        putRemembered(seen_);
        readOk_ = true;
    } catch (const db::DbError& e) {
        ui::showMessage(kAttention, QStringLiteral("Данните за фактурата не можаха да бъдат прочетени: %1").arg(e.message()));
    }
}

// The window closes when the store succeeds or when there is nothing to compare with. A conflict
// or a database failure keeps it open.
void TFakturaForm::closeEvent(QCloseEvent* event)
{
    db::Database* db = database();
    // Without a successful read there is nothing to compare with: the fields are not stored over unseen values.
    if (!db || !readOk_) {
        event->accept();
        return;
    }
    const InvoiceSettings::StoreResult r = InvoiceSettings(*db).store(seen_, rememberedValues());
    if (r.ok) {
        // The stored texts become the new basis, so closing again without edits finds no
        // difference.
        seen_ = rememberedValues();
        event->accept();
        return;
    }
    event->ignore();  // the typed text stays in the window
    // Say the window read A, another workstation stored B and the user typed C. The first close
    // finds no A, reports the conflict and remembers B; the second replaces B by C, unless the
    // column has changed yet again. Columns without a conflict keep their remembered value, as
    // their updates were rolled back.
    if (!r.conflicts.isEmpty()) {
        // What the other workstation stored is now known; closing again stores this window's text over it.
        for (const QString& column : r.conflicts) seen_.insert(column, r.current.value(column));
        ui::showMessage(kAttention, QStringLiteral("Данните за фактурата са променени от друго работно място, докато "
                                                   "прозорецът е бил отворен. Проверете полетата и затворете отново, "
                                                   "за да запишете своите."));
        return;
    }
    // The remembered values are untouched here, so closing again repeats the same attempt.
    ui::showMessage(kAttention, QStringLiteral("Данните за фактурата не бяха записани: %1").arg(r.error));
}

// Collects all the window's texts by field name, including those that are not remembered, as the
// layout's fill expects them.
QMap<QString, QString> TFakturaForm::fieldTexts() const
{
    QMap<QString, QString> texts;
    for (auto it = edits_.begin(); it != edits_.end(); ++it) texts.insert(it.key(), it.value()->text());
    texts.insert(QStringLiteral("Memo1"), memo_->toPlainText());  // line breaks as the page draws them
    return texts;
}

void TFakturaForm::BitBtn1Click()
{
    // The registry is asked as long as no layout is known. The QPointer turns null if that layout
    // is destroyed, so a later print asks again, and the window's own layout serves when there is
    // none.
    if (!layout_) layout_ = FormRegistry::instance().get<TFaktRp>(QStringLiteral("FaktRp"));
    TFaktRp* layout = layout_ ? layout_.data() : &ownLayout_;
    layout->fill(fieldTexts(), debit_->isChecked(), credit_->isChecked());
    previewFunction()(layout->form(), this);
}

// Goes through close(), so leaving by the button stores the fields, or is refused, just as closing
// the window is.
void TFakturaForm::BitBtn2Click() { close(); }

}  // namespace quorvel::reports
