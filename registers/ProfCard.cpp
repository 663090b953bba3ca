/*
 * Fills in and prints a child's preventive health card. TProfCard keeps the variable lines of the
 * card in lines_, a map from line key to finished text that starts out as the dotted blanks of
 * blankLines(). A search by ЕГН replaces the patient, immunisation and doctor lines, and typing in
 * a measure box rewrites its line at once. Printing hands the map to card(), which lays out the
 * whole form in millimetres, and passes the form to the preview function. The lookups in profcard
 * run the queries and know nothing of the window.
 */
#include "registers/ProfCard.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGridLayout>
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
#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"

namespace quorvel {

namespace profcard {

namespace {

constexpr double kMargin = 10.0;
constexpr double kRight = 188.0;  // the band is 190 mm wide; the lines end a little before its edge
constexpr double kLine = 4.4;

// NULL and an empty text count alike as missing, so the address and doctor lines leave out the
// prefix together with the value.
bool isSet(const QVariant& v) { return v.isValid() && !v.isNull() && !v.toString().isEmpty(); }

// Widths on paper of Arial (drawn as Liberation Sans) at a point size, in millimetres.
double widthMm(const QString& text, double pointSize)
{
    // Built once, on the first call, and shared by all later ones. Font metrics need a running
    // QGuiApplication, so blankLines() and card() cannot be used before there is one.
    static const QFont font = [] {
        QFont f(report::ReportPainter::fontFamily(QStringLiteral("Arial")));
        f.setPixelSize(200);
        return f;
    }();
    const QFontMetricsF fm(font);
    // Dividing by the 200 pixels of the font gives the width in ems; a point is 25.4/72 mm. An
    // advance of 100 pixels at 10 points is 0.5 * 10 * 25.4 / 72, about 1.76 mm.
    return fm.horizontalAdvance(text) / 200.0 * pointSize * 25.4 / 72.0;
}

// Texts each followed by a run of full stops up to its stop (millimetres from the text's left edge): the dotted
// lines of a paper form.
QString dotted(std::initializer_list<std::pair<QString, double>> parts, double pointSize = 10)
{
    const double dot = widthMm(QStringLiteral("."), pointSize);
    QString out;
    for (const auto& [text, stop] : parts) {
        out += text;
        // The whole line so far is measured, not just the last text, because stops count from the
        // left edge. In the height line the first caption is dotted up to 90 mm, and the second
        // starts there and is dotted up to 185.9 mm.
        const double gap = stop - widthMm(out, pointSize);
        // Rounding down keeps the dots from passing the stop: with dots 1 mm wide, a gap of 10.6
        // mm takes 10. A text that already reaches its stop gets none, and the next one follows
        // straight after it.
        if (gap > dot) out += QString(int(gap / dot), QLatin1Char('.'));
    }
    return out;
}

QString dots(double width, double pointSize = 10) { return dotted({{QString(), width}}, pointSize); }

}  // namespace

QMap<QString, QString> blankLines()
{
    // The widths repeat the positions used in card(): the name runs from 42.3 to 129.1 mm there,
    // less 1 mm to spare, so 85.8 mm of dots. Moving a field in card() means changing its width
    // here too. The immunisation line is measured at 9 points because its box is printed at that
    // size.
    return {
        {kName, dots(129.1 - 42.3 - 1)},
        {kNumber, dots(kRight - 137.6)},
        {kAddress, dots(kRight - 44.5)},
        {kDoctor, dots(kRight - 2.1)},
        {kImmunisations, dotted({{QStringLiteral("Проведени имунизации и реимунизации по дати"), 176}}, 9)},
        {kHeight, dotted({{QStringLiteral("Ръст"), 90}, {QStringLiteral("Менархе"), kRight - 2.1}})},
        {kWeight, dotted({{QStringLiteral("Телесна маса"), kRight - 2.1}})},
        {kCircumference, dotted({{QStringLiteral("Обиколка на тяло: глава:"), 95}, {QStringLiteral("гръдна обиколка"), kRight - 2.1}})},
    };
}

std::unique_ptr<report::ReportForm> card(const QMap<QString, QString>& given)
{
    // The blanks go in first and the given lines replace them by key. A key left out therefore
    // prints as dots, while a key given with an empty text prints as an empty line.
    QMap<QString, QString> lines = blankLines();
    for (auto it = given.begin(); it != given.end(); ++it) lines.insert(it.key(), it.value());

    auto form = std::make_unique<report::ReportForm>();
    report::FontStyle normal;
    normal.pointSize = 10;
    // Positions are given as top, left and right edge within the band and moved by the margin
    // here. The name field, at(19.1, 42.3, 129.1), becomes a rectangle at x 52.3, y 29.1, 86.8
    // wide and 4.4 high.
    const auto at = [](double top, double left, double right, double height = kLine) {
        return QRectF(kMargin + left, kMargin + top, right - left, height);
    };
    // The name is passed on to the form element; lines filled from the map carry their key as the
    // name, fixed captions an empty one.
    const auto line = [&](double top, double left, double right, const QString& text, const QString& name = {}) {
        form->addText(name, at(top, left, right), text, normal);
    };
    // The element ends 1 mm past kRight, at 189, while texts are dotted to w, which ends at 188; a
    // full row of dots thus stays inside its element.
    const auto full = [&](double top, const QString& text, const QString& name = {}) { line(top, 2.1, kRight + 1, text, name); };
    const auto centred = [&](double top, const QString& text, bool bold, bool italic, double size) {
        report::FontStyle f = normal;
        f.bold = bold;
        f.italic = italic;
        f.pointSize = size;
        form->addText({}, at(top, 0, 190, kLine + 1), text, f, Qt::AlignHCenter | Qt::AlignVCenter);
    };
    const double w = kRight - 2.1;

    centred(6.3, QStringLiteral("Лична здравно-профилактична карта"), true, false, 12);
    // The stops count from the left edge of each element, not of the band: this one is 36 mm wide
    // and its dots end at 35.
    line(14.8, 2.1, 38.1, dotted({{QStringLiteral("N:"), 35}}));
    line(14.8, 38.1, 108.0, dotted({{QStringLiteral("издадена на"), 69}}));
    line(14.8, 108.0, kRight + 1, dotted({{QStringLiteral("от"), kRight - 108}}));
    line(19.1, 2.1, 42.3, QStringLiteral("Име,презиме,фамилия :"));
    line(19.1, 42.3, 129.1, lines.value(kName), kName);
    line(19.1, 129.1, 137.6, QStringLiteral("ЕГН"));
    line(19.1, 137.6, kRight + 1, lines.value(kNumber), kNumber);
    line(23.3, 2.1, 57.1, QStringLiteral("Дата,година и място на раждане"));
    line(23.3, 57.1, 129.1, dots(71));
    line(23.3, 129.1, kRight + 1, dotted({{QStringLiteral("тел."), kRight - 129.1}}));
    line(27.5, 2.1, 44.5, QStringLiteral("Адрес на детето, ученика"));
    line(27.5, 44.5, kRight + 1, lines.value(kAddress), kAddress);
    full(31.8, dotted({{QStringLiteral("Майка (име,адрес)"), w}}));
    // The empty first text draws dots alone up to 120 mm, where the telephone caption begins; this
    // continues the line above it.
    full(36.0, dotted({{QString(), 120}, {QStringLiteral("тел"), w}}));
    full(40.2, dotted({{QStringLiteral("Месторабота"), 120}, {QStringLiteral("сл. тел"), w}}));
    full(44.5, dotted({{QStringLiteral("Баща (име,адрес)"), w}}));
    full(48.7, dotted({{QString(), 120}, {QStringLiteral("тел"), w}}));
    full(52.9, dotted({{QStringLiteral("Месторабота"), 120}, {QStringLiteral("сл. тел"), w}}));
    full(59.3, QStringLiteral("Лекар от индивидуална или групова практика за извънболнична помощ (име, адрес, телефон)"));
    full(63.5, lines.value(kDoctor), kDoctor);
    full(72.0, dotted({{QStringLiteral("Фамилна обремененост"), w}}));
    full(78.3, dotted({{QStringLiteral("Минали заболявания и функционални смущения и на каква възраст са прекарани"), w}}));
    line(82.6, 2.1, 100, dots(96));
    line(82.6, 100, kRight + 1, dotted({{QStringLiteral("Кръвна група"), 55}, {QStringLiteral("Rh"), kRight - 100}}));
    full(86.8, dotted({{QStringLiteral("Непоносимост (алергии)"), w}}));
    centred(95.2, QStringLiteral("Здравословно състояние"), true, true, 10);
    full(101.6, dotted({{QStringLiteral("Дата на преглед и диагноза"), w}}));
    full(105.8, dotted({{QStringLiteral("Къде е лекувано детето, ученика (лечебно заведение)"), w}}));
    full(110.1, dots(w));
    full(114.3, dotted({{QStringLiteral("Резултат от лечението"), w}}));
    full(118.5, dots(w));
    full(122.8, dotted({{QStringLiteral("Диспансеризация,заболяване диспансерна група, от кого се наблюдава"), w}}));
    full(127.0, dots(w));
    // No dots here, as the sentence goes on in the next line.
    full(131.2, QStringLiteral("Необходимост от провеждане на допълнителни мероприятия, физиотерапия, освобождаване от физкултура,"));
    full(135.5, dotted({{QStringLiteral("Включване в група по лечебна физкултура и др"), w}}));
    full(139.7, dots(w));
    {
        report::FontStyle small = normal;
        small.pointSize = 9;
        // The box reaches from 143.9 to 173.0 mm, just above the next line at 173.6; a taller box
        // would run into it. It is the one element set to wrap, since the list of immunisations
        // can be of any length.
        report::Element& box = form->addText(QString::fromLatin1(kImmunisations), at(143.9, 2.1, 2.1 + 177.5, 29.1),
                                             lines.value(kImmunisations), small, Qt::AlignLeft | Qt::AlignTop);
        box.wordWrap = true;  // what does not fit is not printed
    }
    full(173.6, dotted({{QStringLiteral("Лекуващ лекар"), w}}));
    centred(179.9, QStringLiteral("Проведени профилактични прегледи"), true, true, 10);
    full(186.3, dotted({{QStringLiteral("Проведени профилактични прегледи (кога,къде, от кого)"), w}}));
    full(190.5, dots(w));
    full(194.7, dotted({{QStringLiteral("Антропометрични показатели"), w}}));
    full(199.0, lines.value(kHeight), kHeight);
    full(203.2, lines.value(kWeight), kWeight);
    full(207.4, lines.value(kCircumference), kCircumference);
    full(211.7, dotted({{QStringLiteral("Физическа дееспособност:"), 95}, {QStringLiteral("физическо развитие"), w}}));
    full(215.9, dotted({{QStringLiteral("Мускулна сила на дясна и лява ръка"), w}}));
    full(220.1, dotted({{QStringLiteral("Гладко бягане"), w}}));
    full(224.4, dotted({{QStringLiteral("Скок дължина"), w}}));
    full(228.6, dotted({{QStringLiteral("Хвърляне на малка плътна топка"), w}}));
    full(232.8, dotted({{QStringLiteral("Максимален брой клякания"), w}}));
    full(237.1, dotted({{QStringLiteral("Данни от лекарския преглед"), w}}));
    full(241.3, dotted({{QStringLiteral("Проведени параклинични изследвания"), w}}));
    full(245.5, dotted({{QStringLiteral("Психично развитие"), w}}));
    full(249.8, dotted({{QStringLiteral("Новооткрити остри и хронични заболявания"), w}}));
    full(254.0, dotted({{QStringLiteral("Вредни навици и пристрастявания"), w}}));
    // The lowest line: with the margin and its own height it ends 272.6 mm from the top of the
    // form.
    full(258.2, dotted({{QStringLiteral("Индивидуална работа за предотвратяването им"), w}}));
    return form;
}

Patient findPatient(db::Database& db, const QString& egn)
{
    // If several patients share the number, the one with the lowest PATIENT_ID is taken, so
    // repeated searches give the same person.
    const QVariantMap row = db::firstRow(
        db, QStringLiteral("SELECT FIRST 1 PATIENT_ID, NAME, SECOND_NAME, FAMILI_NAME, TOWN, HOUSE_COMPLEX, STREET, "
                           "STREET_NUM, BLOK, ENTRANCE, FLOOR, APARTMENT FROM PATIENT WHERE EGN = ? ORDER BY PATIENT_ID"),
        {egn});
    Patient p;
    if (row.isEmpty()) return p;
    p.found = true;
    p.id = row.value(QStringLiteral("PATIENT_ID")).toInt();
    const auto v = [&](const char* c) { return row.value(QString::fromLatin1(c)); };
    // Missing name parts are skipped before the join, so no double space is left between the
    // others.
    QStringList name;
    for (const char* c : {"NAME", "SECOND_NAME", "FAMILI_NAME"})
        if (isSet(v(c))) name << v(c).toString();
    p.name = name.join(QLatin1Char(' '));
    QString a = isSet(v("TOWN")) ? v("TOWN").toString() : QString();
    // Adds one part of the address after its prefix, or nothing at all when the column is empty.
    // Town X, street Y and floor 3 give "X ул. Y ет. 3". The prefixes hold Cyrillic text, hence
    // fromUtf8; with whole set the value is printed as an integer, without a fraction.
    const auto part = [&](const char* prefix, const char* column, bool whole = false) {
        const QVariant x = v(column);
        if (!isSet(x)) return;
        a += QString::fromUtf8(prefix) + (whole ? QString::number(x.toLongLong()) : x.toString());
    };
    part(" ", "HOUSE_COMPLEX");
    part(" ул. ", "STREET");
    part(" N: ", "STREET_NUM");
    part(" бл. ", "BLOK");
    part(" вх. ", "ENTRANCE");
    part(" ет. ", "FLOOR", true);
    part(" ап. ", "APARTMENT", true);
    p.address = a;
    return p;
}

QStringList immunisations(db::Database& db, int patientId)
{
    QStringList out;
    // One transaction spans the four queries, one for each slot.
    db::Transaction t(db, db::TransactionParams::snapshotReport());
    db::TransactionGuard guard(t);
    // The slot names are ours; the slots go in this order, whatever the dates.
    for (const char* slot : {"IMMUNTYPE_ID", "IMMUNTYPE_ID1", "IMMUNTYPE_ID3", "IMMUNTYPE_ID2"}) {
        db::Query q(db, t);
        // A placeholder cannot stand for a column name, so the slot is put into the text itself.
        // The inner join drops visits where that slot is empty. A visit with two slots filled
        // gives two entries, one in each pass, so dates run in order within a slot but not over
        // the whole list.
        q.setSql(QStringLiteral("SELECT A.OBSERV_DATA, C.IMMUNPROG_NAME FROM AMBULATLIST A "
                                "JOIN CODEIMMUNIZATIONS C ON C.IMMUNPROG_ID = A.%1 WHERE A.PATIENT_ID = ? "
                                "ORDER BY A.OBSERV_DATA, A.AMBULLIST_ID")
                     .arg(QString::fromLatin1(slot)));
        q.setParams({patientId});
        for (q.open(); !q.eof(); q.next())
            out << q.field(0).toDate().toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" - ") + q.field(1).toString();
    }
    guard.commit();
    return out;
}

QString doctorLine(db::Database& db, int doctorId)
{
    const QVariantMap row = db::firstRow(
        db, QStringLiteral("SELECT FIRST_NAME, SECOND_NAME, FAMILI_NAME, ADDRESS, PHONE FROM DOCTORS WHERE PROFF_ID = ?"),
        {doctorId});
    const auto v = [&](const char* c) { return row.value(QString::fromLatin1(c)); };
    // When no row comes back for the doctor, every test below fails and the line stays empty. The
    // card then prints an empty line rather than dots, as the key is still given.
    QString out = isSet(v("FIRST_NAME")) ? v("FIRST_NAME").toString() : QString();
    if (isSet(v("SECOND_NAME"))) out += QLatin1Char(' ') + v("SECOND_NAME").toString();
    if (isSet(v("FAMILI_NAME"))) out += QLatin1Char(' ') + v("FAMILI_NAME").toString();
    if (isSet(v("ADDRESS"))) out += QStringLiteral(" адр. ") + v("ADDRESS").toString();
    if (isSet(v("PHONE"))) out += QStringLiteral("  тел. ") + v("PHONE").toString();
    return out;
}

}  // namespace profcard

namespace {
const QString kAttention = QStringLiteral("Внимание");
}

TProfCard::PreviewFunction& TProfCard::previewFunction()
{
    // One function object serves all card windows, and it is handed out by reference: assigning to
    // it changes the preview for each of them from then on.
    static PreviewFunction f = [](const report::ReportForm& form, QWidget* parent) {
        report::ReportPainter::preview(form, QString(), true, parent);
    };
    return f;
}

TProfCard::TProfCard(QWidget* parent, db::Database* db)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), db_(db), lines_(profcard::blankLines())
{
    setObjectName(QStringLiteral("ProfCard"));
    setWindowTitle(QStringLiteral("Лична профилактична карта"));
    auto* g = new QGridLayout(this);
    // The length limits apply to what is typed. Edit11 and Memo1 are read-only and show only what
    // the search found.
    Edit12 = ui::lineEdit(this, "Edit12", 10);
    BitBtn1 = ui::button(this, "BitBtn1", QStringLiteral("Намери"));
    Edit11 = ui::lineEdit(this, "Edit11", 200);
    Edit11->setReadOnly(true);
    Edit11->setMinimumWidth(280);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setFixedHeight(90);
    Edit1 = ui::lineEdit(this, "Edit1", 10);
    Edit2 = ui::lineEdit(this, "Edit2", 10);
    Edit3 = ui::lineEdit(this, "Edit3", 10);
    Edit4 = ui::lineEdit(this, "Edit4", 10);
    BitBtn2 = ui::button(this, "BitBtn2", QStringLiteral("Печат"));
    Button1 = ui::button(this, "Button1", QStringLiteral("Изход"));

    g->addWidget(new QLabel(QStringLiteral("ЕГН"), this), 0, 0);
    g->addWidget(Edit12, 0, 1);
    g->addWidget(BitBtn1, 0, 2);
    g->addWidget(new QLabel(QStringLiteral("Освидетелствано лице"), this), 1, 0);
    g->addWidget(Edit11, 1, 1, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("Извършени имунизации"), this), 2, 0, Qt::AlignTop);
    g->addWidget(Memo1, 2, 1, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("Ръст"), this), 3, 0);
    g->addWidget(Edit1, 3, 1);
    g->addWidget(new QLabel(QStringLiteral("Тегло"), this), 3, 2);
    g->addWidget(Edit2, 3, 3);
    g->addWidget(new QLabel(QStringLiteral("Обиколка на глава"), this), 4, 0);
    g->addWidget(Edit3, 4, 1);
    g->addWidget(new QLabel(QStringLiteral("Гръдна обиколка"), this), 4, 2);
    g->addWidget(Edit4, 4, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn2);
    buttons->addWidget(Button1);
    g->addLayout(buttons, 5, 0, 1, 4);

    connect(BitBtn1, &QPushButton::clicked, this, &TProfCard::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TProfCard::BitBtn2Click);
    connect(Button1, &QPushButton::clicked, this, &QWidget::close);
    connect(Edit12, &QLineEdit::returnPressed, this, &TProfCard::BitBtn1Click);
    // Every change of a measure box goes to its card line at once, as typed.
    connect(Edit1, &QLineEdit::textChanged, this, [this](const QString& t) {
        // Rewrites the whole line from the typed text, with no check that it is a number: "120"
        // gives "Ръст:  120 см." and the second caption. Emptying the box by hand leaves caption
        // and unit standing; clearMeasures() is what brings the dotted blank back.
        lines_[profcard::kHeight] = QStringLiteral("Ръст:  ") + t + QStringLiteral(" см.          Менархе.............");
    });
    connect(Edit2, &QLineEdit::textChanged, this, [this](const QString& t) {
        lines_[profcard::kWeight] = QStringLiteral("Телесна маса :  ") + t + QStringLiteral(" кг.");
    });
    for (QLineEdit* e : {Edit3, Edit4}) connect(e, &QLineEdit::textChanged, this, &TProfCard::measuresChanged);
}

void TProfCard::measuresChanged()
{
    // Head and chest share one card line, so a change in either box rebuilds it from both.
    lines_[profcard::kCircumference] = QStringLiteral("Обиколка на тяло: глава :  ") + Edit3->text() +
                                       QStringLiteral("см.   гръдна обиколка :  ") + Edit4->text() + QStringLiteral(" см.");
}

void TProfCard::clearMeasures()
{
    for (QLineEdit* e : {Edit1, Edit2, Edit3, Edit4}) {
        // With the signals blocked, clearing a box does not run its textChanged handler, which
        // would write a line with a caption and unit but no value. The blanks are therefore put
        // back explicitly below.
        const QSignalBlocker block(e);
        e->clear();
    }
    const QMap<QString, QString> blank = profcard::blankLines();
    for (const char* line : {profcard::kHeight, profcard::kWeight, profcard::kCircumference})
        lines_[QString::fromLatin1(line)] = blank.value(QString::fromLatin1(line));
}

db::Database* TProfCard::database() const
{
    // A database given to the constructor takes precedence; otherwise it comes from the data
    // module of the main window. The result is null when either of those is absent, and callers
    // have to check for it.
    if (db_) return db_;
    TMainForm* main = mainmenu::mainWindow();
    TDataModule1* dm = main ? main->dataModule1() : nullptr;
    return dm ? &dm->SanvoroDB : nullptr;
}

void TProfCard::BitBtn1Click()
{
    db::Database* db = database();
    if (!db) return;
    const QString egn = Edit12->text().trimmed();
    try {
        // With an empty number the patient and all lines but the doctor's stay as they are.
        if (!egn.isEmpty()) {
            // The id is compared with patientId_ before that is overwritten. Searching for patient
            // 7 twice keeps the measures typed in between; going from 7 to 9, or to a number
            // nobody has, clears them.
            const profcard::Patient p = profcard::findPatient(*db, egn);
            // Another patient's card must not carry the measures typed for the last one.
            if (!p.found || p.id != patientId_) clearMeasures();
            // 0 stands for no patient, and BitBtn2Click() refuses to print on it.
            patientId_ = p.found ? p.id : 0;
            Edit11->setText(p.name);
            Memo1->clear();
            QString text;
            if (p.found) {
                const QStringList immunisations = profcard::immunisations(*db, p.id);
                for (const QString& i : immunisations) {
                    // The window shows one immunisation a line, while the card gets them joined
                    // into a single text that wraps in its box.
                    Memo1->appendPlainText(i + QStringLiteral("; "));
                    text += i + QStringLiteral(";  ");
                }
            }
            // These are set for an unknown number as well, so nothing of the previous patient
            // stays in them: name and address become empty, and the number is the one typed.
            lines_[profcard::kName] = p.name;
            lines_[profcard::kNumber] = egn;
            lines_[profcard::kAddress] = p.address;
            lines_[profcard::kImmunisations] = QStringLiteral("Проведени имунизации и реимунизации по дати : ") + text;
            if (!p.found) ui::showMessage(kAttention, QStringLiteral("Няма пациент с ЕГН %1.").arg(egn));
        }
        // Outside the test on the number, so every search that gets this far reads the doctor
        // again from CommonVar.
        lines_[profcard::kDoctor] = profcard::doctorLine(*db, CommonVar.DoctorId);
    } catch (const db::DbError& e) {
        ui::showMessage(kAttention, e.message());
    }
}

void TProfCard::BitBtn2Click()
{
    if (patientId_ == 0) {
        ui::showMessage(kAttention, QStringLiteral("Въведете ЕГН на пациент и натиснете „Намери“."));
        return;
    }
    // The form is built anew from the current lines at each print and freed when this method
    // returns, so the preview function must be done with it by then.
    const std::unique_ptr<report::ReportForm> form = profcard::card(lines_);
    previewFunction()(*form, this);
}

}  // namespace quorvel
