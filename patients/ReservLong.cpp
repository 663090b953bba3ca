/*
 * Shows the appointment book as a calendar, an editable slot grid, a bar chart and a settings
 * page, and leaves the database work on bookings to ReservBook. The chosen days, selStart_ to
 * selEnd_, decide what is read and removed. BitBtn1Click() fills rows_ and draws grid and chart
 * from it; typing goes back into rows_ and sets the row's entry in marks_, and BitBtn2Click()
 * saves the marked rows. connectBook() must succeed before bookings are read or written, since it
 * also settles the key that doctorId() returns.
 */
#include "patients/ReservLong.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextCharFormat>
#include <QVBoxLayout>

#include "platform/core/Folders.h"
#include "platform/db/OpenFailure.h"
#include "platform/db/ScriptRunner.h"
#include "platform/db/ServerPath.h"
#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"
#include "platform/ui/Windows.h"
#include "shell/CommonVar.h"
#include "shell/ControlFileReader.h"
#include "shell/DataModule1.h"
#include "shell/ErrorLog.h"
#include "shell/MainMenu.h"

namespace quorvel {

namespace {

const QString kCaution = QStringLiteral("Внимание!");
enum Column { ColDay, ColTime, ColPatient, ColObserved };

QString appointmentScript() { return Folders::join(Folders::shippedDataDir(), QStringLiteral("schema/appointments.sql")); }

// The book's doctor row and the main database's setting that names it, made on first use. Another workstation
// that set the setting first wins; its doctor is used.
void ensureBookDoctor(db::Database& book, TDataModule1* dm)
{
    const int before = CommonVar.ReservDoctorId;
    const int doctor = ReservBook::ensureDoctor(book, before);
    // Nothing needs storing when the old key still holds, and without the main database there is
    // nowhere to store a new one; it is then kept in CommonVar only.
    if (doctor == before || !dm || !dm->SanvoroDB.isConnected()) {
        CommonVar.ReservDoctorId = doctor;
        return;
    }
    // Writes only while the setting is empty or still holds the old key. With before = 0 and a new
    // doctor 5, a setting that another workstation has turned to 7 matches no row; the read below
    // then gives 7, and 7 is used.
    db::executeCommitted(dm->SanvoroDB,
                         QStringLiteral("UPDATE COMMONDATA SET RESERVDOCID = ? WHERE RESERVDOCID IS NULL OR RESERVDOCID = ?"),
                         {doctor, before});
    const QVariant stored = db::scalar(dm->SanvoroDB, QStringLiteral("SELECT FIRST 1 RESERVDOCID FROM COMMONDATA"));
    CommonVar.ReservDoctorId = stored.isValid() && !stored.isNull() ? stored.toInt() : doctor;
}

}  // namespace

TReservLong::TReservLong(TDataModule1* dm, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), dm_(dm)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Запазени часове за преглед"));

    MonthCalendar1 = new QCalendarWidget(this);
    MonthCalendar1->setObjectName(QStringLiteral("MonthCalendar1"));
    MonthCalendar1->setGridVisible(true);
    MonthCalendar1->setLocale(QLocale(QLocale::Bulgarian, QLocale::Bulgaria));
    MonthCalendar1->setFirstDayOfWeek(Qt::Monday);
    MonthCalendar1->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    StringGrid1 = new QTableWidget(0, 4);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setHorizontalHeaderLabels(
        {QStringLiteral("Дата"), QStringLiteral("Час"), QStringLiteral("Пациент"), QStringLiteral("Д/Н")});
    StringGrid1->verticalHeader()->hide();
    StringGrid1->horizontalHeader()->setSectionResizeMode(ColPatient, QHeaderView::Stretch);
    StringGrid1->setColumnWidth(ColDay, 90);
    StringGrid1->setColumnWidth(ColTime, 60);
    StringGrid1->setColumnWidth(ColObserved, 60);
    PageControl1->addTab(StringGrid1, QStringLiteral("Табличен График"));

    // The graphic form comes from the chart code, loaded with the window; without it the page says why.
    QString why;
    charts_ = charts::api(&why);
    QWidget* chartPage = nullptr;
    Chart1 = charts_ ? charts_->makeBarChart(&chartPage) : nullptr;
    if (Chart1) {
        PageControl1->addTab(chartPage, QStringLiteral("Графична форма"));
    } else {
        auto* missing = new QLabel(why);
        missing->setObjectName(QStringLiteral("ChartMissing"));
        missing->setWordWrap(true);
        missing->setAlignment(Qt::AlignCenter);
        PageControl1->addTab(missing, QStringLiteral("Графична форма"));
    }

    auto* settings = new QWidget;
    auto* settingsLayout = new QGridLayout(settings);
    DBEdit1 = ui::lineEdit(settings, "DBEdit1", 4);
    DBEdit1->setFixedWidth(60);
    BitBtn4 = ui::button(settings, "BitBtn4", QStringLiteral("Запис"));
    settingsLayout->addWidget(new QLabel(QStringLiteral("Продължителност на прегледа"), settings), 0, 0);
    settingsLayout->addWidget(DBEdit1, 0, 1);
    settingsLayout->addWidget(new QLabel(QStringLiteral("мин."), settings), 0, 2);
    settingsLayout->addWidget(BitBtn4, 1, 1);
    settingsLayout->setColumnStretch(3, 1);
    settingsLayout->setRowStretch(2, 1);
    PageControl1->addTab(settings, QStringLiteral("Настройки"));

    BitBtn1 = ui::button(this, "BitBtn1", QStringLiteral("Покажи"));
    BitBtn2 = ui::button(this, "BitBtn2", QStringLiteral("Запис"));
    BitBtn3 = ui::button(this, "BitBtn3", QStringLiteral("Премахване"));

    auto* left = new QVBoxLayout;
    left->addWidget(MonthCalendar1);
    left->addWidget(BitBtn1);
    left->addWidget(BitBtn2);
    left->addWidget(BitBtn3);
    left->addStretch();
    auto* all = new QHBoxLayout(this);
    all->addLayout(left);
    all->addWidget(PageControl1, 1);
    resize(900, 560);

    connect(BitBtn1, &QPushButton::clicked, this, &TReservLong::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TReservLong::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TReservLong::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TReservLong::BitBtn4Click);
    // The first chosen day is the anchor. With the 10th chosen, Shift and the 15th give 10 to 15,
    // while Shift and the 5th give 5 to 10; the 5th is then the anchor of the next Shift click.
    connect(MonthCalendar1, &QCalendarWidget::clicked, this, [this](QDate d) {
        if (QApplication::keyboardModifiers() & Qt::ShiftModifier) selectDays(std::min(selStart_, d), std::max(selStart_, d));
        else selectDays(d, d);
    });
    connect(MonthCalendar1, &QCalendarWidget::activated, this, [this](QDate) { BitBtn1Click(); });
    connect(MonthCalendar1, &QCalendarWidget::currentPageChanged, this, [this](int, int) { paintCalendar(); });
    connect(StringGrid1, &QTableWidget::cellChanged, this, &TReservLong::cellEdited);

    // Opening: today chosen, no marks, the book connected.
    selectDays(QDate::currentDate(), QDate::currentDate());
    fillChart();
    if (connectBook()) readSettings();
}

TReservLong::~TReservLong() = default;

TReservLong* TReservLong::open(QWidget* mainWindow, TDataModule1* dm)
{
    Q_UNUSED(mainWindow);
    return static_cast<TReservLong*>(
        mainmenu::openReplace(QStringLiteral("Reserv"), [dm](QWidget* owner) { return new TReservLong(dm, owner); }));
}

int TReservLong::doctorId() const { return CommonVar.ReservDoctorId; }

QString TReservLong::noBookNamedText()
{
    const QString file = QDir::toNativeSeparators(ControlFileReader::path(QStringLiteral("reserv.txt")));
    const QString why = QFileInfo::exists(ControlFileReader::path(QStringLiteral("reserv.txt")))
                            ? QStringLiteral("първият ред на файла %1 е празен").arg(file)
                            : QStringLiteral("липсва файлът %1").arg(file);
    // Both values go into one arg() call, which fills %1 and %2 in a single pass. With chained
    // calls a "%2" inside a path would be taken for a place marker. bookNotOpenedText() does the
    // same for its three values.
    return kNoBookText + QStringLiteral(" Графикът на прегледите няма посочена база данни: %1. Запишете на първия ред "
                                        "на този файл пълния път до базата данни на графика, например %2 (ако там още "
                                        "няма база данни, програмата ще създаде празен график), и стартирайте "
                                        "програмата отново.")
                             .arg(why, QDir::toNativeSeparators(Folders::join(Folders::dataDir(), QStringLiteral("Reserv.gdb"))));
}

QString TReservLong::bookNotOpenedText(const QString& path, const QString& reason)
{
    return kNoBookText + QStringLiteral(" Базата данни на графика %1 (записана на първия ред на файла %2) не може да бъде "
                                        "отворена: %3.")
                             .arg(QDir::toNativeSeparators(path),
                                  QDir::toNativeSeparators(ControlFileReader::path(QStringLiteral("reserv.txt"))), reason);
}

// Returns true only with book_ open and the doctor key settled. A connection already open is
// closed and made anew. When a step fails, the engine's text is logged, book_ is closed by force
// and the user is told, so a connected book_ elsewhere means that every step here went through.
bool TReservLong::connectBook()
{
    const QString path = CommonVar.ReservDbPath.trimmed();
    if (path.isEmpty()) {
        ui::showMessage(kCaution, noBookNamedText());
        return false;
    }
    // Only a path that is not a server path and has no file leads to a new database. For a server
    // path the local disk cannot tell whether the database exists, so it is just connected.
    try {
        if (book_.isConnected()) book_.disconnect();
        // First use: the book is made from the program's own script.
        if (!db::isServerPath(path) && !QFileInfo::exists(path))
            db::createDatabaseFromScript(path, appointmentScript(), db::ConnectOptions::fromSettings());
        if (!book_.isConnected()) book_.connect(path, db::ConnectOptions::fromSettings());
        ensureBookDoctor(book_, dm_);
    } catch (const db::DbError& e) {
        appendErrorEntry(QStringLiteral("Резервационна база ") + path + QStringLiteral(": ") + e.engineText());
        book_.forceClose();
        ui::showMessage(kCaution, bookNotOpenedText(path, db::failureReason(path, e)));
        return false;
    }
    return true;
}

void TReservLong::readSettings()
{
    // Both are cleared first, so a failed read leaves no old length behind for BitBtn4Click() to
    // compare with.
    periodRead_.reset();
    DBEdit1->clear();
    if (!book_.isConnected()) return;
    try {
        ReservBook book(book_, doctorId());
        // The length as stored, not the one from visitPeriod(): setVisitPeriod() compares with the
        // stored value, so an unusable 0 must be kept as 0 here or it could not be replaced.
        periodRead_ = book.storedPeriod();
        if (periodRead_) DBEdit1->setText(QString::number(*periodRead_));
    } catch (const db::DbError& e) {
        ui::showMessage(kCaution, e.message());
    }
}

void TReservLong::selectDays(const QDate& first, const QDate& last)
{
    // Set before the calendar is touched, because setSelectedDate() can turn the page, and the
    // page change calls paintCalendar() with these two days.
    selStart_ = first;
    selEnd_ = last;
    MonthCalendar1->setSelectedDate(last);
    paintCalendar();
}

// Formats are set only around the shown month, so this runs again at each page change. The format
// set for a null date clears the earlier ones; without that, days chosen before would stay marked.
void TReservLong::paintCalendar()
{
    // The even days of every month in bold; the chosen days marked.
    MonthCalendar1->setDateTextFormat(QDate(), QTextCharFormat());
    const QDate month(MonthCalendar1->yearShown(), MonthCalendar1->monthShown(), 1);
    // The page also shows days of the neighbouring months. For June the loop runs from 25 May to
    // 15 July, which covers the six weeks Qt draws.
    for (QDate d = month.addDays(-7); d <= month.addMonths(1).addDays(14); d = d.addDays(1)) {
        QTextCharFormat f;
        if (d.day() % 2 == 0) f.setFontWeight(QFont::Bold);
        if (d >= selStart_ && d <= selEnd_) f.setBackground(palette().highlight().color().lighter(160));
        MonthCalendar1->setDateTextFormat(d, f);
    }
}

void TReservLong::BitBtn1Click()
{
    // Emptied and redrawn before connecting, so that when the book cannot be opened no bookings of
    // other days are left standing under the new choice.
    rows_.clear();
    marks_.clear();
    fillGrid();
    fillChart();
    if (!connectBook()) return;
    readSettings();
    try {
        ReservBook book(book_, doctorId());
        rows_ = book.show(selStart_, selEnd_);
    } catch (const db::DbError& e) {
        ui::showMessage(kCaution, e.message());
    }
    // One mark for each row, -1 for untouched and 1 for typed in. The size must equal that of
    // rows_, because cellEdited() checks the row against rows_ and then indexes marks_ with it.
    marks_.assign(rows_.size(), -1);
    fillGrid();
    fillChart();
}

void TReservLong::fillGrid()
{
    // Filling cells emits cellChanged just as typing does. Without this flag cellEdited() would
    // mark freshly read rows as edited.
    filling_ = true;
    StringGrid1->setRowCount(0);
    StringGrid1->setRowCount(int(rows_.size()));
    for (int r = 0; r < int(rows_.size()); ++r) {
        const SlotRow& s = rows_[size_t(r)];
        auto* day = new QTableWidgetItem(s.isSlot() ? s.day.toString(QStringLiteral("dd.MM.yyyy")) : QString());
        auto* time = new QTableWidgetItem(s.isSlot() ? s.time.toString(QStringLiteral("HH:mm")) : QString());
        // The day and the slot are the grid's own; only the person and the note are typed.
        day->setFlags(day->flags() & ~Qt::ItemIsEditable);
        time->setFlags(time->flags() & ~Qt::ItemIsEditable);
        auto* patient = new QTableWidgetItem(s.patient);
        auto* observed = new QTableWidgetItem(s.observed);
        if (!s.isSlot()) {
            patient->setFlags(patient->flags() & ~Qt::ItemIsEditable);
            observed->setFlags(observed->flags() & ~Qt::ItemIsEditable);
        }
        StringGrid1->setItem(r, ColDay, day);
        StringGrid1->setItem(r, ColTime, time);
        StringGrid1->setItem(r, ColPatient, patient);
        StringGrid1->setItem(r, ColObserved, observed);
    }
    filling_ = false;
}

std::vector<int> TReservLong::chartHeights() const
{
    std::vector<int> h;
    h.reserve(rows_.size());
    for (const SlotRow& s : rows_) h.push_back(s.patient.trimmed().isEmpty() ? 0 : 1);
    return h;
}

void TReservLong::fillChart()
{
    if (!Chart1) return;
    QStringList labels;
    const std::vector<int> heights = chartHeights();
    for (size_t r = 0; r < rows_.size(); ++r) {
        // A bar is labelled with its slot's time; the axis needs every category apart, so the same time of a
        // later day carries invisible marks.
        const SlotRow& s = rows_[r];
        // The count of invisible marks is the day's distance from selStart_: 08:00 has none on the
        // first day, one on the second, two on the third. A row without a day takes its own index,
        // so several empty labels differ too. selStart_ must still be the first day of rows_ when
        // this runs.
        const int day = s.isSlot() ? int(selStart_.daysTo(s.day)) : int(r);
        labels << (s.isSlot() ? s.time.toString(QStringLiteral("HH:mm")) : QString()) + QString(day, QChar(0x200B));
    }
    charts_->showBars(Chart1, QList<int>(heights.begin(), heights.end()), labels);
}

void TReservLong::cellEdited(int row, int column)
{
    if (filling_ || row < 0 || row >= int(rows_.size())) return;
    SlotRow& s = rows_[size_t(row)];
    const QString value = StringGrid1->item(row, column) ? StringGrid1->item(row, column)->text() : QString();
    if (column == ColPatient) s.patient = value;
    else if (column == ColObserved) s.observed = value;
    else return;
    // The mark stays even when the old text is typed back; a save or a new reading of the days
    // takes it off.
    marks_[size_t(row)] = 1;
}

bool TReservLong::hasUnsavedRows() const
{
    return std::any_of(marks_.begin(), marks_.end(), [](int m) { return m == 1; });
}

void TReservLong::BitBtn2Click()
{
    std::vector<int> edited;
    for (size_t r = 0; r < marks_.size(); ++r)
        if (marks_[r] == 1) edited.push_back(int(r));
    if (edited.empty()) return;
    if (!book_.isConnected() && !connectBook()) return;
    ReservBook::SaveResult result;
    try {
        ReservBook book(book_, doctorId());
        // save() puts new keys and the values now stored into rows_, so it needs rows_ itself and
        // not a copy. After an exception the marks stay and the next press sends all these rows
        // again; those already committed are compared with their new values and written once more.
        result = book.save(rows_, edited);
    } catch (const db::DbError& e) {
        ui::showMessage(kCaution, QStringLiteral("Резервациите не бяха записани: ") + e.message());
        return;
    }
    // Rows in conflict lose their mark as well: the typed text stays in the grid but is not sent
    // again unless the row is edited anew.
    for (int r : edited) marks_[size_t(r)] = -1;
    if (!result.conflicts.empty()) {
        QStringList where;
        for (int r : result.conflicts) {
            const SlotRow& s = rows_[size_t(r)];
            where << s.day.toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char(' ') + s.time.toString(QStringLiteral("HH:mm"));
        }
        ui::showMessage(kCaution, QStringLiteral("Тези часове са променени от друга работна станция и не бяха записани: ") +
                                      where.join(QStringLiteral(", ")) + QStringLiteral(". Натиснете „Покажи“."));
    }
}

void TReservLong::BitBtn3Click()
{
    // The days removed are those chosen in the calendar now, which can differ from the days the
    // grid was filled with; the question names them.
    if (!ui::ask(kCaution, QStringLiteral("Да бъдат ли премахнати всички запазени часове от %1 до %2?")
                               .arg(selStart_.toString(QStringLiteral("dd.MM.yyyy")),
                                    selEnd_.toString(QStringLiteral("dd.MM.yyyy")))))
        return;
    if (!connectBook()) return;
    try {
        ReservBook(book_, doctorId()).remove(selStart_, selEnd_);
    } catch (const db::DbError& e) {
        ui::showMessage(kCaution, QStringLiteral("Часовете не бяха премахнати: ") + e.message());
        return;
    }
    // Reads the days again, so the grid and the keys in rows_ no longer hold the removed bookings.
    BitBtn1Click();
}

void TReservLong::BitBtn4Click()
{
    if (!book_.isConnected()) return;
    bool ok = false;
    // Empty text or text that is no number leaves ok false. The limits are those of visitPeriod();
    // setVisitPeriod() does not check them itself, so the check has to come before the call.
    const int minutes = DBEdit1->text().trimmed().toInt(&ok);
    if (!ok || minutes <= 0 || minutes > 720) {
        ui::showMessage(kCaution, QStringLiteral("Продължителността на прегледа трябва да е цяло число минути от 1 до 720!"));
        return;
    }
    try {
        if (!ReservBook(book_, doctorId()).setVisitPeriod(minutes, periodRead_)) {
            ui::showMessage(kCaution, QStringLiteral("Продължителността е променена от друга работна станция. "
                                                     "Показана е записаната."));
        }
    } catch (const db::DbError& e) {
        ui::showMessage(kCaution, e.message());
    }
    // Runs after a success, a refusal and an error alike, and renews periodRead_. Without it a
    // second change in a row would be compared with the length before the first and be refused.
    // The grid keeps its old slots until the days are shown again.
    readSettings();
}

void TReservLong::closeEvent(QCloseEvent* e)
{
    // Yes keeps the window open with the typed rows; no lets it close, and they are dropped.
    if (hasUnsavedRows() && ui::ask(kCaution, kUnsavedQuestion)) {
        e->ignore();  // the doctor saves first
        return;
    }
    QWidget::closeEvent(e);
}

}  // namespace quorvel
