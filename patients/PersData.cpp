/*
 * Runs the setup page on which the doctor, the report data and the program settings are entered.
 * FirstRunData keeps the doctor and settings values twice, as stored and as being edited; save()
 * compares the stored copy with the locked rows and writes doctor, report and settings in one
 * transaction. TPersData has its own connection, opened by prepare() and dropped by release(), and
 * a null data_ means that nothing is read at the moment. fillFields() and gatherFields() carry
 * values between widgets and buffers, and next() gathers, checks, saves and then starts the
 * following setup step through the main menu.
 */
#include "patients/PersData.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "patients/FieldFilters.h"
#include "platform/db/ColumnWidths.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"
#include "shell/CommonVar.h"
#include "shell/KeybOpForm.h"
#include "shell/MainMenu.h"

namespace quorvel {

namespace {

const QString kCaption = QStringLiteral("Внимание!");
const QString kPersonalSection = QStringLiteral("Лични данни за лекаря");
const QString kReportSection = QStringLiteral("Данни за спецификацията");

// The caption the page shows beside column (defined with the page's fields below).
QString persDataCaption(const char* column);

// The message for an empty required field: its section and the field, as the page names them.
QString missingFieldText(const QString& section, const char* column)
{
    return QStringLiteral("Има непопълнено поле в частта „%1“: „%2“!").arg(section, persDataCaption(column));
}
const QString kSpecialistNext = QStringLiteral(
    "В прозореца, който ще се появи след малко, трябва да попълните медицинските процедури, които ще извършвате.");
const QString kPractitionerNext = QStringLiteral(
    "В прозореца, който ще се появи след малко, трябва да въведете номерата на последните издадени документи (амб. "
    "листи и др.). След това програмата сама ще отброява номерата, като започне от номера, който сте въвели.");

// Null equals only null, so NULL and an empty text count as different. Other values are compared
// as text, because after a save the stored copy holds what was typed while the database returns
// the column's own type: "5" and 5 match.
bool same(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull()) return a.isNull() == b.isNull();
    return a.toString() == b.toString();
}

// A text of spaces alone counts as empty too.
bool blank(const QVariant& v) { return v.isNull() || v.toString().trimmed().isEmpty(); }

// Compares without regard to case and gives -1 for an unknown name, which the callers must handle
// before indexing a buffer.
int indexIn(const QStringList& names, const QString& name)
{
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QString joined(const QStringList& names) { return names.join(QStringLiteral(", ")); }

// Builds the SET part of an UPDATE: the names A and B give "A = ?, B = ?", so the parameters must
// follow in the order of names.
QString assignments(const QStringList& names)
{
    QStringList sets;
    for (const QString& n : names) sets << n + QStringLiteral(" = ?");
    return joined(sets);
}

// Placeholders for a VALUES list: 3 gives "?, ?, ?".
QString marks(qsizetype n)
{
    QStringList m;
    for (qsizetype i = 0; i < n; ++i) m << QStringLiteral("?");
    return joined(m);
}

// The first row of a statement, or an empty list.
std::vector<FirstRunData::Item> readItems(db::Database& db, db::Transaction& tra, const QString& sql)
{
    // Each row becomes one item, read by position and not by name: field 0 is the stored value, 1
    // the code, 2 the caption. A statement passed here has to select at least three columns in
    // that order.
    std::vector<FirstRunData::Item> items;
    db::Query q(db, tra);
    q.setSql(sql);
    q.open();
    for (; !q.eof(); q.next())
        items.push_back({q.field(0), q.field(1).toString().trimmed(), q.field(2).toString().trimmed()});
    return items;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// The page's work

const QStringList& FirstRunData::doctorColumns()
{
    // The position of a name is its index in doctorStored_ and doctorBuffer_, and the SELECT,
    // INSERT and UPDATE texts are built from the same list. A column added here is therefore read,
    // compared and written without further SQL. USER_ID has no field on the page; writeDoctor sets
    // it.
    static const QStringList cols = {"FIRST_NAME", "SECOND_NAME", "FAMILI_NAME", "PROFF_EGN", "REG_PROFF_NUM",
                                     "UNIC_DOC_ID", "SIMP_ID",    "PHONE",       "EMAIL",     "PRACTIC_NAME",
                                     "ADDRESS",     "LOC_RZOK",   "HELT_REG",    "USER_ID"};
    return cols;
}

const QStringList& FirstRunData::settingsColumns()
{
    // Same rule as for the doctor columns: the order here is the order of the settings buffers and
    // of the statement parameters.
    static const QStringList cols = {"OBSERV_TIME_DEL", "SEC_TIME_DEL", "DISP_TIME_DEL",
                                     "WOMAN_TIME_DEL",  "BDLANGUAGE",   "STOPSHOWWINDOW"};
    return cols;
}

FirstRunData::FirstRunData(db::Database& db) : db_(db), report_(db)
{
    // Both copies start with one null per column, so that the getters and setters can index them
    // before read() has run.
    doctorStored_ = doctorBuffer_ = QVariantList(doctorColumns().size());
    settingsStored_ = settingsBuffer_ = QVariantList(settingsColumns().size());
}

QString FirstRunData::changedElsewhereText()
{
    return QStringLiteral("Данните са променени от друго работно място, докато ги попълвахте. Нищо не е записано; "
                          "показани са записаните данни.");
}

// Loads the choice lists, the doctor, the report data and the settings within one transaction,
// then sets the edit buffers equal to the stored copies. Anything edited and not saved is lost
// when it runs again.
void FirstRunData::read(int userId)
{
    db::Transaction tra(db_, db::TransactionParams::report());
    db::TransactionGuard guard(tra);
    specialities = readItems(db_, tra, QStringLiteral("SELECT DOCT_ID, DOCT_CODE, DOCTSPEC_NAME FROM CODEDOCTORS "
                                                      "ORDER BY DOCTSPEC_NAME"));
    funds = readItems(db_, tra, QStringLiteral("SELECT RZOK_COD AS V, RZOK_COD AS C, RZOK_NAME AS N FROM RZOKCODES ORDER BY 2"));
    regions = readItems(db_, tra, QStringLiteral("SELECT HELT_REG_COD AS V, HELT_REG_COD AS C, "
                                                 "HELT_REG_NAME AS N FROM HEALTREGCODES ORDER BY 2"));

    const QString cols = joined(doctorColumns());
    QVariantList row = db::firstRowValues(
        tra, QStringLiteral("SELECT FIRST 1 PROFF_ID, %1 FROM DOCTORS WHERE USER_ID = ? ORDER BY PROFF_ID").arg(cols),
        {userId});
    // No doctor carries this user id, so the row with the lowest PROFF_ID is taken. A later save
    // writes the current user id into that row.
    if (row.isEmpty())
        row = db::firstRowValues(tra,
                                 QStringLiteral("SELECT FIRST 1 PROFF_ID, %1 FROM DOCTORS ORDER BY PROFF_ID").arg(cols));
    // PROFF_ID was selected in front of the listed columns; taking it off leaves a row whose
    // positions match doctorColumns(). A null key means that there is no doctor yet, and
    // writeDoctor then inserts.
    doctorKey_ = row.isEmpty() ? QVariant() : row.takeFirst();
    doctorStored_ = row.isEmpty() ? QVariantList(doctorColumns().size()) : row;
    doctorBuffer_ = doctorStored_;

    // The report data belongs to the doctor just found, so this has to follow the doctor's read; 0
    // stands for no doctor.
    report_.readForPage(tra, doctorKey_.isNull() ? 0 : doctorKey_.toInt());

    row = db::firstRowValues(tra, QStringLiteral("SELECT FIRST 1 %1 FROM COMMONDATA").arg(joined(settingsColumns())));
    // Decides later whether writeSettings inserts or updates, and whether storeStopShowing may
    // write at once.
    settingsExist_ = !row.isEmpty();
    settingsStored_ = settingsExist_ ? row : QVariantList(settingsColumns().size());
    settingsBuffer_ = settingsStored_;
}

QVariant FirstRunData::doctor(const QString& column) const
{
    const int i = indexIn(doctorColumns(), column);
    // An unknown column gives a null value here, and setDoctor ignores it without an error.
    return i < 0 ? QVariant() : doctorBuffer_[i];
}

void FirstRunData::setDoctor(const QString& column, const QVariant& value)
{
    const int i = indexIn(doctorColumns(), column);
    if (i >= 0) doctorBuffer_[i] = value;
}

QVariant FirstRunData::setting(const QString& column) const
{
    const int i = indexIn(settingsColumns(), column);
    return i < 0 ? QVariant() : settingsBuffer_[i];
}

void FirstRunData::setSetting(const QString& column, const QVariant& value)
{
    const int i = indexIn(settingsColumns(), column);
    if (i >= 0) settingsBuffer_[i] = value;
}

bool FirstRunData::stopShowing() const
{
    // Reads the stored copy and not the buffer, so a tick that has not reached the database does
    // not count. Null or a value other than 1 means that the page is still to be shown.
    const QVariant v = settingsStored_[indexIn(settingsColumns(), QStringLiteral("STOPSHOWWINDOW"))];
    return !v.isNull() && v.toInt() == 1;
}

// Stores the tick by itself as soon as it is clicked, without waiting for the rest of the page to
// be filled in and saved.
void FirstRunData::storeStopShowing(bool on)
{
    const int i = indexIn(settingsColumns(), QStringLiteral("STOPSHOWWINDOW"));
    const QVariant value = on ? 1 : 0;
    settingsBuffer_[i] = value;
    // Without a settings row yet, "Следващ >>" stores it with the rest.
    if (!settingsExist_) return;
    // If this throws, settingsStored_ keeps its former value, so the comparison in writeSettings
    // still works from what was last read.
    db::executeCommitted(db_, QStringLiteral("UPDATE COMMONDATA SET STOPSHOWWINDOW = ?"), {value});
    // What the page read of the row now holds this column as stored, so that its own save sees no stranger's change.
    settingsStored_[i] = value;
}

namespace {
// The order decides which empty field is reported first. PHONE and EMAIL are doctor columns that
// may stay empty, so they are not listed.
constexpr const char* kRequiredDoctor[] = {"FIRST_NAME", "SECOND_NAME", "FAMILI_NAME", "PROFF_EGN", "REG_PROFF_NUM",
                                          "UNIC_DOC_ID", "PRACTIC_NAME", "ADDRESS", "LOC_RZOK", "HELT_REG", "SIMP_ID"};
// Checked only when the doctor's list is complete. Parts of the address such as BLOK or ENTRANCE,
// and DAN_NUM, are left out and may be empty.
constexpr const char* kRequiredReport[] = {"MEDZAV_NAME", "OBLAST", "MEDZAV_REGNUM", "UIN", "OBSHTINA",
                                          "TOWN", "STREET", "BANK_NAME", "BANK_CODE", "ACCOUNT_NUM",
                                          "BULSTAT", "MEDZAV_OWNER", "REP_EGN", "SPECIALITY"};
}  // namespace

// Looks at the edit buffers, so gatherFields() must have run for typed values to count. An empty
// result means that every required field is filled.
QString FirstRunData::missingFieldColumn() const
{
    for (const char* c : kRequiredDoctor)
        if (blank(doctor(QLatin1String(c)))) return QLatin1String(c);
    for (const char* c : kRequiredReport)
        if (blank(report_.value(QLatin1String(c)))) return QLatin1String(c);
    return QString();
}

QString FirstRunData::missingFieldMessage() const
{
    const QString column = missingFieldColumn();
    if (column.isEmpty()) return QString();
    const QByteArray name = column.toLatin1();
    // The section is found from the list that holds the column; what is not in the doctor's list
    // is taken for report data. This works only while no column name stands in both lists.
    for (const char* c : kRequiredDoctor)
        if (name == c) return missingFieldText(kPersonalSection, c);
    return missingFieldText(kReportSection, name.constData());
}

// Looks up the chosen speciality in the list from read() and tests its code: one beginning with
// "00" gives false, any other gives true. No choice, or a value missing from the list, also gives
// true.
bool FirstRunData::specialistChosen() const
{
    const QVariant chosen = doctor(QStringLiteral("SIMP_ID"));
    for (const Item& s : specialities)
        if (!chosen.isNull() && same(s.value, chosen)) return !s.code.startsWith(QStringLiteral("00"));
    return true;
}

// Inserts or updates the doctor within the caller's transaction. False means that the database no
// longer matches what read() saw; key is set only when the result is true.
bool FirstRunData::writeDoctor(db::Transaction& tra, int userId, QVariant* key)
{
    const QStringList& cols = doctorColumns();
    // Changes only the buffer. The comparison below uses doctorStored_, so a new user id is not
    // mistaken for a change made elsewhere.
    setDoctor(QStringLiteral("USER_ID"), userId);
    db::Query q(db_, tra);
    if (doctorKey_.isNull()) {
        // The doctor row was missing when the page read it; another workstation may have entered it since.
        if (db::exists(tra, QStringLiteral("SELECT FIRST 1 PROFF_ID FROM DOCTORS"))) return false;
        // RETURNING reads back the key of the inserted row, which save() needs for the report
        // data; it must be fetched before the query is closed.
        q.setSql(QStringLiteral("INSERT INTO DOCTORS (PROFF_ID, %1) VALUES (0, %2) RETURNING PROFF_ID")
                     .arg(joined(cols), marks(cols.size())));
        q.setParams(doctorBuffer_);
        q.open();
        *key = q.field(0);
        q.close();
        return true;
    }
    // Locked while compared, so nothing can change between the comparison and the update.
    const QVariantList now = db::firstRowValues(
        tra, QStringLiteral("SELECT %1 FROM DOCTORS WHERE PROFF_ID = ? WITH LOCK").arg(joined(cols)), {doctorKey_});
    // A deleted row comes back as an empty list. The test refuses the save in that case and also
    // keeps the loop within both lists.
    if (now.size() != doctorStored_.size()) return false;
    for (int i = 0; i < now.size(); ++i)
        if (!same(now[i], doctorStored_[i])) return false;
    // The 14 column values fill the SET part in order and the key follows as the 15th parameter,
    // for the WHERE.
    QVariantList params = doctorBuffer_;
    params << doctorKey_;
    q.setSql(QStringLiteral("UPDATE DOCTORS SET %1 WHERE PROFF_ID = ?").arg(assignments(cols)));
    q.setParams(params);
    q.open();
    q.close();
    *key = doctorKey_;
    return true;
}

bool FirstRunData::writeSettings(db::Transaction& tra)
{
    const QStringList& cols = settingsColumns();
    db::Query q(db_, tra);
    if (!settingsExist_) {
        // A row entered by another workstation since read() makes the insert wrong: it would give
        // the table a second row.
        if (db::exists(tra, QStringLiteral("SELECT FIRST 1 1 FROM COMMONDATA"))) return false;
        q.setSql(QStringLiteral("INSERT INTO COMMONDATA (%1) VALUES (%2)").arg(joined(cols), marks(cols.size())));
    } else {
        // Read with a lock for the same reason as the doctor row: it cannot change between the
        // comparison and the update.
        const QVariantList now =
            db::firstRowValues(tra, QStringLiteral("SELECT %1 FROM COMMONDATA WITH LOCK").arg(joined(cols)));
        if (now.size() != settingsStored_.size()) return false;
        for (int i = 0; i < now.size(); ++i)
            if (!same(now[i], settingsStored_[i])) return false;
        // The table holds one row; only the page's own columns are assigned.
        q.setSql(QStringLiteral("UPDATE COMMONDATA SET %1").arg(assignments(cols)));
    }
    // Serves both statements, since INSERT and UPDATE name the columns in the same order.
    q.setParams(settingsBuffer_);
    q.open();
    q.close();
    return true;
}

// Writes the three parts in one transaction and commits only when all of them were accepted. A
// database error is thrown on to the caller, which keeps the page open.
FirstRunData::Outcome FirstRunData::save(int userId)
{
    db::Transaction tra(db_);
    db::TransactionGuard guard(tra);
    QVariant key;
    if (!writeDoctor(tra, userId, &key)) return Outcome::ChangedElsewhere;
    // The doctor must be written first: for a new doctor the key exists only after the insert, and
    // the report row refers to it through DOCT_ID.
    report_.setValue(QStringLiteral("DOCT_ID"), key);
    if (report_.write(tra) != ReportData::Outcome::Saved) return Outcome::ChangedElsewhere;
    if (!writeSettings(tra)) return Outcome::ChangedElsewhere;
    guard.commit();
    // The stored copies move on only after the commit. A refused or failed save leaves them as
    // read, so a second attempt is compared with the same values as the first.
    report_.accepted();
    doctorKey_ = key;
    doctorStored_ = doctorBuffer_;
    settingsExist_ = true;
    settingsStored_ = settingsBuffer_;
    return Outcome::Saved;
}

// ---------------------------------------------------------------------------------------------------------
// The page

namespace {

// Ties a column to its caption. The column name is also the widget's object name and the key in
// edits_, so a text field's name may not appear in two of the tables below.
struct FieldDef {
    const char* column;
    const char* caption;
    // Longest text accepted, in characters; 0 means that the limit comes from elsewhere: the
    // database for the doctor's fields, ReportData for the report's.
    int width;
};

// Doctor section: captions of the page; each field takes the width of its DOCTORS column as the page's database
// has it (fillFields).
const FieldDef kDoctorFields[] = {
    {"FIRST_NAME", "Име", 0},
    {"SECOND_NAME", "Презиме", 0},
    {"FAMILI_NAME", "Фамилия", 0},
    {"PROFF_EGN", "ЕГН", 0},
    {"REG_PROFF_NUM", "Регистрационен номер\nна лечебно заведение", 0},
    {"UNIC_DOC_ID", "УИН", 0},
    {"PHONE", "Телефон", 0},
    {"EMAIL", "Имейл", 0},
    {"PRACTIC_NAME", "Име на лечебно заведение", 0},
    {"ADDRESS", "Адрес", 0},
};

// Each column has to be known to ReportData::column(), whose result the constructor dereferences.
// With 20 entries addPairs puts the first 10 on the left, so adding a field to one group shifts
// the split.
const FieldDef kReportFields[] = {
    // left column: the facility and its address
    {"MEDZAV_NAME", "Име на лечебно заведение", 0},
    {"MEDZAV_REGNUM", "Регистрационен номер\nна лечебно заведение", 0},
    {"UIN", "УИН", 0},
    {"SPECIALITY", "код на специалност", 0},
    {"OBLAST", "Област", 0},
    {"OBSHTINA", "Община", 0},
    {"TOWN", "Град", 0},
    {"STREET", "Улица", 0},
    {"STREET_NUM", "Ул. N:", 0},
    {"HOUSE_COMPLEX", "ж.к.", 0},
    // right column: the rest of the address, the bank and the representative
    {"BLOK", "Блок", 0},
    {"ENTRANCE", "Вх.", 0},
    {"ET", "Ет.", 0},
    {"BANK_NAME", "Банка", 0},
    {"BANK_CODE", "Банков код", 0},
    {"ACCOUNT_NUM", "Сметка N:", 0},
    {"BULSTAT", "Булстат", 0},
    {"DAN_NUM", "Данъчен N:", 0},
    {"MEDZAV_OWNER", "Представляващ завед.", 0},
    {"REP_EGN", "ЕГН", 0},
};

// The doctor's three choices, named as beside their lists.
const FieldDef kDoctorChoices[] = {
    {"SIMP_ID", "Специалност", 0},
    {"LOC_RZOK", "РЗОК N:", 0},
    {"HELT_REG", "Район", 0},
};

const FieldDef kSpacingFields[] = {
    {"OBSERV_TIME_DEL", "Минимално време м/у два прегледа в мин. /първичен/", 9},
    {"SEC_TIME_DEL", "Минимално време м/у два прегледа в мин. /вторичен/", 9},
    {"DISP_TIME_DEL", "Минимално време м/у два прегледа в мин. /диспанс./", 9},
    {"WOMAN_TIME_DEL", "Минимално време м/у два прегледа в мин. /майчино/", 9},
};

// Searches the doctor's fields, the choices and then the report fields, and falls back to the
// column name itself. A caption with a line break becomes one line, and "Ул. N:" becomes "Ул. N".
QString persDataCaption(const char* column)
{
    // A generic lambda, because the tables are arrays of different lengths and therefore of
    // different types.
    const auto find = [column](const auto& fields) -> const char* {
        for (const FieldDef& f : fields)
            if (qstrcmp(f.column, column) == 0) return f.caption;
        return nullptr;
    };
    const char* caption = find(kDoctorFields);
    if (!caption) caption = find(kDoctorChoices);
    if (!caption) caption = find(kReportFields);
    if (!caption) return QString::fromLatin1(column);
    // One line, without the colon that stands before the field.
    QString text = QString::fromUtf8(caption).simplified();
    if (text.endsWith(u':')) text.chop(1);
    return text.trimmed();
}

// Runs parallel to kKindCaptions: the constructor pairs the two by index, so both must keep the
// same order and length.
const char* const kKinds[] = {"VID_PRACT", "GR_PRACTIC", "MED_CENTER", "DIAG_CONSULT_CENTER"};
const char* const kKindCaptions[] = {"Индивидуална практика", "Групова практика", "Медицински център",
                                     "Диагностично - консултативен център"};

// Fills a list and selects the item whose value equals current. A stored value that is not in the
// list leaves index -1, that is no choice, and next() then reports the field as empty.
void fillCombo(QComboBox* c, const std::vector<FirstRunData::Item>& items, bool codeFirst, const QVariant& current)
{
    c->clear();
    int found = -1;
    for (const auto& it : items) {
        c->addItem(codeFirst ? it.code + QLatin1Char(' ') + it.name : it.name, it.value);
        if (!current.isNull() && same(it.value, current)) found = c->count() - 1;
    }
    c->setCurrentIndex(found);
}

// Accepts plain digits only, with no sign or spaces, and refuses an empty text. The limit of 9
// digits used by gatherFields keeps the number at 999999999 or less, so toInt() cannot overflow a
// 32-bit int.
bool wholeNumber(const QString& text, int maxDigits)
{
    if (text.isEmpty() || text.size() > maxDigits) return false;
    for (QChar ch : text)
        if (!isPlainDigit(ch)) return false;
    return true;
}

}  // namespace

// Builds the widgets only and touches no database; the values come later through prepare() and
// fillFields().
TPersData::TPersData(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint |
                          Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("PersData"));
    setWindowTitle(QStringLiteral("Лични данни"));

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("PersDataContent"));

    // Registers each field under its column name. fillFields and gatherFields later walk edits_
    // and decide from that name whether the value belongs to the doctor, the settings or the
    // report.
    auto makeEdit = [this, content](const FieldDef& f, int width) {
        auto* e = new QLineEdit(content);
        e->setObjectName(QLatin1String(f.column));
        edits_[QLatin1String(f.column)] = e;
        captions_[QLatin1String(f.column)] = QString::fromUtf8(f.caption).replace(QLatin1Char('\n'), QLatin1Char(' '));
        // A text longer than the field is refused whole, never cut (a width still unknown is set once it is read).
        limitLength(e, width > 0 ? width : 32767, captions_[QLatin1String(f.column)]);
        return e;
    };
    // Fields laid out in two columns of label and field.
    auto addPairs = [](QGridLayout* g, const std::vector<std::pair<QString, QWidget*>>& pairs) {
        // The first half goes down the left side, rounded up. The 13 doctor entries give half = 7:
        // entry 6 lands in row 6, column 0, and entry 7 in row 0, column 2.
        const int half = int(pairs.size() + 1) / 2;
        for (int i = 0; i < int(pairs.size()); ++i) {
            const int row = i % half, col = (i / half) * 2;
            auto* label = new QLabel(pairs[i].first);
            label->setBuddy(pairs[i].second);
            g->addWidget(label, row, col);
            g->addWidget(pairs[i].second, row, col + 1);
        }
        g->setColumnStretch(1, 1);
        g->setColumnStretch(3, 1);
    };

    // 1. the doctor
    auto* doctorBox = new QGroupBox(QStringLiteral("Лични данни за лекаря"), content);
    doctorBox->setObjectName(QStringLiteral("DoctorSection"));
    auto* g1 = new QGridLayout(doctorBox);
    SpecialityCombo = ui::comboBox(content, "SIMP_ID", 24);
    FundCombo = ui::comboBox(content, "LOC_RZOK", 24);
    RegionCombo = ui::comboBox(content, "HELT_REG", 24);
    std::vector<std::pair<QString, QWidget*>> doctorPairs;
    for (const FieldDef& f : kDoctorFields) doctorPairs.emplace_back(QString::fromUtf8(f.caption), makeEdit(f, f.width));
    // The lists are looked up by their column name under content, so the three boxes must have
    // been created before this loop.
    for (const FieldDef& f : kDoctorChoices)
        doctorPairs.emplace_back(QString::fromUtf8(f.caption), content->findChild<QComboBox*>(QLatin1String(f.column)));
    addPairs(g1, doctorPairs);
    for (const char* digitsOnly : {"PROFF_EGN", "REG_PROFF_NUM", "UNIC_DOC_ID"}) keepOnly(edit(QLatin1String(digitsOnly)), isPlainDigit);
    for (const char* cyr : {"FIRST_NAME", "SECOND_NAME", "FAMILI_NAME", "PRACTIC_NAME", "ADDRESS"})
        switchToCyrillicOnEnter(edit(QLatin1String(cyr)));
    switchToCyrillicOnEnter(SpecialityCombo);

    // 2. the report data
    auto* reportBox = new QGroupBox(QStringLiteral("Данни за спецификацията"), content);
    reportBox->setObjectName(QStringLiteral("ReportSection"));
    auto* v2 = new QVBoxLayout(reportBox);
    auto* note = new QLabel(QStringLiteral("/разпечатват се върху документите/"), reportBox);
    note->setStyleSheet(QStringLiteral("color: #1f4e9c;"));
    v2->addWidget(note);
    auto* g2 = new QGridLayout;
    std::vector<std::pair<QString, QWidget*>> reportPairs;
    for (const FieldDef& f : kReportFields) {
        const ReportData::Column* c = ReportData::column(QLatin1String(f.column));
        QLineEdit* e = makeEdit(f, c->width);
        if (c->kind == ReportData::Kind::Integer) e->setMaximumWidth(90);
        reportPairs.emplace_back(QString::fromUtf8(f.caption), e);
    }
    addPairs(g2, reportPairs);
    v2->addLayout(g2);
    auto* kinds = new QGridLayout;
    for (int i = 0; i < 4; ++i) {
        auto* b = new QCheckBox(QString::fromUtf8(kKindCaptions[i]), reportBox);
        b->setObjectName(QLatin1String(kKinds[i]));
        kindBoxes[QLatin1String(kKinds[i])] = b;
        kinds->addWidget(b, i / 2, i % 2);
    }
    v2->addLayout(kinds);
    for (const char* cyr : {"MEDZAV_NAME", "OBLAST", "OBSHTINA", "TOWN", "STREET", "HOUSE_COMPLEX", "BANK_NAME",
                            "MEDZAV_OWNER"})
        switchToCyrillicOnEnter(edit(QLatin1String(cyr)));

    // 3. the examinations and the keyboard
    auto* examBox = new QGroupBox(QStringLiteral("Данни за прегледите"), content);
    examBox->setObjectName(QStringLiteral("ExamSection"));
    auto* v3 = new QVBoxLayout(examBox);
    auto* g3 = new QGridLayout;
    int r = 0;
    for (const FieldDef& f : kSpacingFields) {
        QLineEdit* e = makeEdit(f, f.width);
        e->setMaximumWidth(70);
        e->setAlignment(Qt::AlignRight);
        auto* label = new QLabel(QString::fromUtf8(f.caption));
        label->setBuddy(e);
        g3->addWidget(label, r, 0);
        g3->addWidget(e, r++, 1);
    }
    g3->setColumnStretch(2, 1);
    v3->addLayout(g3);
    auto* layoutBox = new QGroupBox(QStringLiteral("Използвана кирилизация на клавиатурата"), examBox);
    layoutBox->setObjectName(QStringLiteral("BDLANGUAGE"));
    auto* v4 = new QVBoxLayout(layoutBox);
    LanguageGroup = new QButtonGroup(this);
    LanguageGroup->setExclusive(true);
    // The button ids run from 1 to 5 and are the very numbers stored in BDLANGUAGE. Changing the
    // order of the names would change the meaning of values already stored.
    for (int i = 0; i < 5; ++i) {
        auto* rb = new QRadioButton(TKeybOpForm::layoutNames().value(i), layoutBox);
        rb->setObjectName(QStringLiteral("BDLANGUAGE%1").arg(i + 1));
        LanguageGroup->addButton(rb, i + 1);
        v4->addWidget(rb);
    }
    v3->addWidget(layoutBox);
    auto* kbNote = new QLabel(QStringLiteral("Внимание! Ако ползвате кирилизация от друг производител, ще трябва "
                                             "сами да превключвате между езиците."),
                              examBox);
    kbNote->setWordWrap(true);
    kbNote->setStyleSheet(QStringLiteral("color: #a02020;"));
    v3->addWidget(kbNote);

    auto* sections = new QVBoxLayout(content);
    sections->addWidget(doctorBox);
    sections->addWidget(reportBox);
    sections->addWidget(examBox);
    sections->addStretch(1);

    ScrollBox = new QScrollArea(this);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    ScrollBox->setWidgetResizable(true);
    ScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBox->setWidget(content);
    // The area itself is no stop of Tab: it shows nothing of its own, and Tab brings each field of it into sight.
    ScrollBox->setFocusPolicy(Qt::NoFocus);

    InfoMemo = new QPlainTextEdit(this);
    InfoMemo->setObjectName(QStringLiteral("InfoMemo"));
    InfoMemo->setReadOnly(true);
    InfoMemo->setPlainText(QStringLiteral(
        "Въведете данните на практиката във всички полета по-горе. След това натиснете бутона „Следващ >>“, за да "
        "продължите. Ако не желаете този прозорец да се показва повече, отбележете полето по-долу."));
    InfoMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    InfoMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    InfoMemo->setFixedHeight(58);
    StopShowWindow = new QCheckBox(QStringLiteral("Не показвай повече този прозорец"), this);
    StopShowWindow->setObjectName(QStringLiteral("StopShowWindow"));
    NextButton = new QPushButton(QStringLiteral("Следващ >>"), this);
    NextButton->setObjectName(QStringLiteral("NextButton"));
    connect(NextButton, &QPushButton::clicked, this, [this] { next(); });
    // clicked comes only from the user, unlike toggled; when fillFields sets the box by
    // setChecked, nothing is written back.
    connect(StopShowWindow, &QCheckBox::clicked, this, [this](bool on) { storeStopShowing(on); });

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(StopShowWindow);
    bottom->addStretch(1);
    bottom->addWidget(NextButton);
    auto* main = new QVBoxLayout(this);
    main->addWidget(ScrollBox, 1);
    main->addWidget(InfoMemo);
    main->addLayout(bottom);
    setFixedSize(860, 640);

    // Tab follows the page: down each column of a section, the sections in turn, then the buttons; the keyboard
    // starts in the first name (a choice box made first would otherwise start it and take typed letters).
    std::vector<QWidget*> order;
    for (const auto& pairs : {doctorPairs, reportPairs})
        for (const auto& pair : pairs) order.push_back(pair.second);
    for (const char* kind : kKinds) order.push_back(kindBoxes[QLatin1String(kind)]);
    for (const FieldDef& f : kSpacingFields) order.push_back(edit(QLatin1String(f.column)));
    for (QAbstractButton* b : LanguageGroup->buttons()) order.push_back(b);
    order.push_back(StopShowWindow);
    order.push_back(NextButton);
    ui::tabInOrder(order);
}

// Covers a page destroyed without having been closed first.
TPersData::~TPersData() { release(); }

// Gives a null pointer for a name that has no text field, such as the columns shown as lists.
QLineEdit* TPersData::edit(const QString& name) const
{
    const auto it = edits_.find(name);
    return it == edits_.end() ? nullptr : it->second;
}

void TPersData::release()
{
    // The data object goes first, as it works on db_. With nothing read and no connection the
    // whole call does nothing, so it may be repeated freely.
    data_.reset();
    if (db_.isConnected()) db_.disconnect();
}

// Reads everything afresh over a new connection and refills the page, dropping what was typed.
// False means that the user has been told and data_ is null, so callers must stop there.
bool TPersData::prepare()
{
    try {
        release();
        db_.connect(CommonVar.DbPath, db::ConnectOptions::fromSettings());
        data_ = std::make_unique<FirstRunData>(db_);
        data_->read(CommonVar.UserId);
    } catch (const db::DbError& e) {
        // A failure may come after connecting or halfway through read(); releasing removes the
        // half-filled data, which later calls would otherwise take for a complete read.
        release();
        ui::showMessage(kCaption, QStringLiteral("Данните на практиката не могат да бъдат прочетени: ") + e.message());
        return false;
    }
    fillFields();
    return true;
}

void TPersData::showAfterLogin(QWidget* mainWindow)
{
    TPersData* page = mainWindow ? mainWindow->findChild<TPersData*>(QStringLiteral("PersData"),
                                                                     Qt::FindDirectChildrenOnly)
                                 : nullptr;
    // A page kept from an earlier login is used again; a new one is created only when the main
    // window has none.
    if (!page) page = new TPersData(mainWindow);
    // Runs before show(), so showEvent finds data_ set and does not read a second time, and the
    // stored tick is known before anything appears.
    if (!page->prepare()) return;
    if (page->data_->stopShowing()) {
        // The page stays hidden as a child of the main window, but its connection is not kept open
        // for it.
        page->release();
        return;
    }
    page->show();
    page->raise();
    centreOnMainWindow(page);
    ui::takeKeyboard(page);
}

void TPersData::fillFields()
{
    FirstRunData& d = *data_;
    // The doctor's fields as wide as their columns in this database; what cannot be read leaves them as they were.
    try {
        const QHash<QString, int> widths = db::textWidths(db_, QStringLiteral("DOCTORS"));
        for (const FieldDef& f : kDoctorFields)
            if (const int width = widths.value(QLatin1String(f.column)); width > 0)
                limitLength(edit(QLatin1String(f.column)), width, captions_[QLatin1String(f.column)]);
    } catch (const db::DbError&) {
    }
    for (const auto& [name, e] : edits_) {
        QVariant v;
        if (FirstRunData::doctorColumns().contains(name)) v = d.doctor(name);
        else if (FirstRunData::settingsColumns().contains(name)) v = d.setting(name);
        else v = d.report().value(name);
        e->setText(v.isNull() ? QString() : v.toString().trimmed());
    }
    fillCombo(SpecialityCombo, d.specialities, false, d.doctor(QStringLiteral("SIMP_ID")));
    fillCombo(FundCombo, d.funds, true, d.doctor(QStringLiteral("LOC_RZOK")));
    fillCombo(RegionCombo, d.regions, true, d.doctor(QStringLiteral("HELT_REG")));
    for (const auto& [name, b] : kindBoxes) b->setChecked(d.report().ticked(name));
    const QVariant layout = d.setting(QStringLiteral("BDLANGUAGE"));
    // An exclusive group does not let its checked button be unchecked, so the rule is lifted while
    // all are cleared. Otherwise a layout chosen earlier would remain when the stored one is null.
    LanguageGroup->setExclusive(false);
    for (QAbstractButton* b : LanguageGroup->buttons()) b->setChecked(false);
    LanguageGroup->setExclusive(true);
    // A stored number without a button of that id leaves the whole group unchecked.
    if (!layout.isNull())
        if (QAbstractButton* b = LanguageGroup->button(layout.toInt())) b->setChecked(true);
    StopShowWindow->setChecked(d.stopShowing());
}

void TPersData::storeStopShowing(bool on)
{
    if (!data_) {
        if (!prepare()) return;
        StopShowWindow->setChecked(on);  // the page read again shows the stored box
    }
    try {
        data_->storeStopShowing(on);
        // Set only after the database write returned; on an error the program keeps its former
        // behaviour.
        CommonVar.HideStartWindows = on;
    } catch (const db::DbError& e) {
        ui::showMessage(kCaption, QStringLiteral("Отметката не е записана: ") + e.message());
    }
}

// Copies the whole page into the buffers and does not stop at a bad number. It returns false when
// one was found and gives the caption of the first; the caller must have made sure that data_ is
// set.
bool TPersData::gatherFields(QString* badNumberCaption)
{
    FirstRunData& d = *data_;
    bool ok = true;
    for (const auto& [name, e] : edits_) {
        const QString text = e->text().trimmed();
        if (FirstRunData::doctorColumns().contains(name)) {
            d.setDoctor(name, text);
        } else if (FirstRunData::settingsColumns().contains(name)) {
            // An emptied number is stored as null. A text that is no whole number leaves the
            // former value in the buffer, and the false result keeps next() from saving.
            if (text.isEmpty()) d.setSetting(name, QVariant());
            else if (wholeNumber(text, 9)) d.setSetting(name, text.toInt());
            else if (ok) {
                ok = false;
                *badNumberCaption = captions_[name];
            }
        } else if (!d.report().setFromText(name, text) && ok) {
            // setFromText stands before the test of ok, so later report fields are still taken
            // over after a first bad one; only the caption is not replaced.
            ok = false;
            *badNumberCaption = captions_[name];
        }
    }
    // A list without a choice gives an invalid value, which blank() treats as empty, so a missing
    // choice is reported like a missing text.
    d.setDoctor(QStringLiteral("SIMP_ID"), SpecialityCombo->currentData());
    d.setDoctor(QStringLiteral("LOC_RZOK"), FundCombo->currentData());
    d.setDoctor(QStringLiteral("HELT_REG"), RegionCombo->currentData());
    for (const auto& [name, b] : kindBoxes) d.report().setTicked(name, b->isChecked());
    const int layout = LanguageGroup->checkedId();
    // checkedId() is -1 when no button is checked; the value read from the database then stays in
    // the buffer.
    if (layout > 0) d.setSetting(QStringLiteral("BDLANGUAGE"), layout);
    d.setSetting(QStringLiteral("STOPSHOWWINDOW"), StopShowWindow->isChecked() ? 1 : 0);
    return ok;
}

// Takes the page from the typed fields to the next setup step. True is returned only after a
// successful save; on every other way out the page stays open.
bool TPersData::next()
{
    if (!data_ && !prepare()) return false;
    QString badNumber;
    // The result is kept and not acted on at once, because an empty required field is reported
    // before a bad number.
    const bool numbersOk = gatherFields(&badNumber);
    const QString missing = data_->missingFieldMessage();
    if (!missing.isEmpty()) {
        ui::showMessage(kCaption, missing);
        // The doctor goes on where the message sent him: the field it names takes the keyboard, scrolled into sight,
        // instead of the button he pressed (a name typed next would otherwise land nowhere, or in another box).
        if (QWidget* field = ScrollBox->widget()->findChild<QWidget*>(data_->missingFieldColumn())) {
            // The lookup succeeds because text fields and lists alike carry their column name as
            // object name.
            ScrollBox->ensureWidgetVisible(field);
            field->setFocus(Qt::OtherFocusReason);
        }
        return false;
    }
    if (!numbersOk) {
        ui::showMessage(kCaption, QStringLiteral("Въведете цяло число в полето „%1“!").arg(badNumber));
        return false;
    }
    FirstRunData::Outcome outcome;
    try {
        outcome = data_->save(CommonVar.UserId);
    } catch (const db::DbError& e) {
        // The page keeps data_ and the typed text, so the button can simply be pressed again.
        ui::showMessage(kCaption, QStringLiteral("Данните не са записани: ") + e.message());
        return false;
    }
    if (outcome == FirstRunData::Outcome::ChangedElsewhere) {
        ui::showMessage(kCaption, FirstRunData::changedElsewhereText());
        // Shows the stored data, as the message says, and renews the copies used for comparison;
        // with the old ones each further save would be refused again.
        prepare();
        return false;
    }

    // Must be asked before release(), which destroys data_ and the list of specialities with it.
    const bool specialist = data_->specialistChosen();
    release();
    // closeEvent calls release() once more and finds nothing left to free.
    close();
    // Both flags are set before the menu command runs, so they are already in place for whatever
    // it opens.
    CommonVar.FirstSetup = true;
    CommonVar.SetupSpecialist = specialist;
    if (specialist) {
        ui::showMessage(kCaption, kSpecialistNext);
        mainmenu::run(QStringLiteral("N8"));
    } else {
        ui::showMessage(kCaption, kPractitionerNext);
        mainmenu::run(QStringLiteral("N31"));
    }
    return true;
}

void TPersData::showEvent(QShowEvent* e)
{
    // Reads only when nothing is loaded, as after a close. A page that already holds data keeps
    // what was typed when it is shown again.
    if (!data_) prepare();
    ScrollBox->verticalScrollBar()->setValue(0);
    ScrollBox->ensureVisible(0, 0);
    QWidget::showEvent(e);
}

void TPersData::closeEvent(QCloseEvent* e)
{
    // Closing by the frame stores nothing: the page's connection goes, with nothing pending on it.
    release();
    QWidget::closeEvent(e);
}

}  // namespace quorvel
