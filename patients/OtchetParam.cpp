/*
 * Shows and saves the general data that reports use for the logged-in doctor. The constructor
 * builds the fields and tick boxes from lists of column names, taking captions, widths and kinds
 * from ReportData, and files them in fields_ and boxes_ under those names. Data then moves through
 * record_: load reads it and showFields copies it to the widgets, while save copies the widgets
 * back and stores them. The constructor reads nothing, so load has to run before the window shows
 * any data, as open does.
 */
#include "patients/OtchetParam.h"

#include <algorithm>

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "patients/FieldFilters.h"
#include "platform/db/DbError.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Windows.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"

namespace quorvel {

namespace {

const QString kCaption = QStringLiteral("Внимание!");
// The characters a text box shows at least (its column may hold more).
constexpr int kShownCharacters = 34;

// The columns of each side of the window, top to bottom.
const char* const kLeft[] = {"MEDZAV_NAME", "MEDZAV_REGNUM", "UIN",  "SPECIALITY", "OBLAST",   "OBSHTINA", "TOWN",
                             "STREET",      "STREET_NUM",    "HOUSE_COMPLEX", "BLOK", "ENTRANCE", "ET",       "APARTMENT"};
// Each name in these lists must be a column that ReportData knows, because the constructor uses
// the description it finds straight away.
const char* const kRight[] = {"BANK_NAME", "BANK_CODE", "ACCOUNT_NUM", "BULSTAT", "DAN_NUM", "MEDZAV_OWNER", "REP_EGN"};
const char* const kKinds[] = {"VID_PRACT", "GR_PRACTIC", "MED_CENTER", "DIAG_CONSULT_CENTER"};
// Names here and in kLatin must also stand in kLeft or kRight: field() gives null for others, and
// the keyboard switch is installed on its result at once.
const char* const kCyrillic[] = {"MEDZAV_NAME", "OBLAST", "OBSHTINA", "TOWN", "STREET", "HOUSE_COMPLEX", "BANK_NAME",
                                 "MEDZAV_OWNER"};
const char* const kLatin[] = {"ACCOUNT_NUM", "BANK_CODE"};

}  // namespace

TOtchetParam::TOtchetParam(TDataModule1& dm, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), dm_(dm), record_(dm.SanvoroDB)
{
    setObjectName(QStringLiteral("OtchetParam"));
    setWindowTitle(QStringLiteral("Общи данни за отчетите"));
    setAttribute(Qt::WA_DeleteOnClose);

    // Takes the list as const auto& so that arrays of different lengths both work. Each name gets
    // one grid row, and r advances after the edit is placed, so a label and its field share a row.
    auto addFields = [this](QGridLayout* grid, const auto& names) {
        int r = 0;
        for (const char* name : names) {
            const ReportData::Column* c = ReportData::column(QLatin1String(name));
            auto* edit = new QLineEdit(this);
            edit->setObjectName(c->name);
            limitLength(edit, c->width, c->caption);
            if (c->kind == ReportData::Kind::Integer) {
                edit->setMaximumWidth(90);
                edit->setAlignment(Qt::AlignRight);
            } else {
                // Wide enough for an IBAN, a bank's name or a representative's full name.
                const int shown = std::min(c->width, kShownCharacters);
                // Measures the width in zeros of the field's own font, plus 12 pixels. A column of
                // 10 characters gets room for 10 zeros, one of 60 for 34; the length limit still
                // follows the full column.
                edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QString(shown, QLatin1Char('0'))) + 12);
            }
            fields_[c->name] = edit;
            auto* label = new QLabel(c->caption, this);
            label->setBuddy(edit);
            grid->addWidget(label, r, 0);
            grid->addWidget(edit, r++, 1);
        }
        grid->setColumnStretch(1, 1);
    };

    auto* facility = new QGroupBox(QStringLiteral("Лечебно заведение"), this);
    auto* left = new QGridLayout(facility);
    addFields(left, kLeft);
    auto* bank = new QGroupBox(QStringLiteral("Банка и представляващ"), this);
    auto* right = new QGridLayout(bank);
    addFields(right, kRight);
    auto* kinds = new QGroupBox(QStringLiteral("Вид на практиката"), this);
    auto* kindBox = new QVBoxLayout(kinds);
    for (const char* name : kKinds) {
        const ReportData::Column* c = ReportData::column(QLatin1String(name));
        auto* b = new QCheckBox(c->caption, this);
        b->setObjectName(c->name);
        boxes_[c->name] = b;
        kindBox->addWidget(b);
    }
    for (const char* name : kCyrillic) switchToCyrillicOnEnter(field(QLatin1String(name)));
    for (const char* name : kLatin) switchToLatinOnEnter(field(QLatin1String(name)));

    SaveButton = new QPushButton(QStringLiteral("Запис"), this);
    SaveButton->setObjectName(QStringLiteral("SaveButton"));
    ExitButton = new QPushButton(QStringLiteral("Изход"), this);
    ExitButton->setObjectName(QStringLiteral("ExitButton"));
    connect(SaveButton, &QPushButton::clicked, this, [this] { save(); });
    connect(ExitButton, &QPushButton::clicked, this, &QWidget::close);

    auto* rightColumn = new QVBoxLayout;
    rightColumn->addWidget(bank);
    rightColumn->addWidget(kinds);
    rightColumn->addStretch(1);
    auto* columns = new QHBoxLayout;
    columns->addWidget(facility, 1);
    columns->addLayout(rightColumn, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(SaveButton);
    buttons->addWidget(ExitButton);
    auto* main = new QVBoxLayout(this);
    main->addLayout(columns);
    main->addLayout(buttons);
    // Comes last because the height in sizeHint depends on the finished layouts.
    resize(760, sizeHint().height());
}

// Returns null when the data cannot be read; the window is loaded before it is shown, so a failure
// never leaves an empty form on the screen. A returned window deletes itself on closing, so the
// pointer must not be used after that.
TOtchetParam* TOtchetParam::open(QWidget* mainWindow, TDataModule1& dm)
{
    ui::freeChildrenNamed(mainWindow, QStringLiteral("OtchetParam"));
    auto* form = new TOtchetParam(dm, mainWindow);
    try {
        form->load(CommonVar.DoctorId);
    } catch (const db::DbError& e) {
        ui::showMessage(kCaption, QStringLiteral("Данните за отчетите не могат да бъдат прочетени: ") + e.message());
        delete form;
        return nullptr;
    }
    form->show();
    centreOnMainWindow(form);
    return form;
}

QLineEdit* TOtchetParam::field(const QString& column) const
{
    const auto it = fields_.find(column);
    return it == fields_.end() ? nullptr : it->second;
}

QCheckBox* TOtchetParam::box(const QString& column) const
{
    const auto it = boxes_.find(column);
    return it == boxes_.end() ? nullptr : it->second;
}

// Replaces whatever is typed in the window with the stored data. A DbError passes on to the
// caller, and the widgets then keep their contents, since showFields is not reached.
void TOtchetParam::load(int doctorId)
{
    record_.readForDoctor(doctorId);
    showFields();
}

void TOtchetParam::showFields()
{
    for (const auto& [name, edit] : fields_) {
        edit->setText(record_.displayText(name));
        edit->setCursorPosition(0);  // a value longer than its box shows its beginning
    }
    for (const auto& [name, b] : boxes_) b->setChecked(record_.ticked(name));
}

// Returns true when the record has been stored and false in every other case, with a message shown
// for each. The checks run before the database is touched, though fields accepted before a refused
// one have already gone into record_.
bool TOtchetParam::save()
{
    for (const auto& [name, edit] : fields_) {
        if (!record_.setFromText(name, edit->text())) {
            ui::showMessage(kCaption, QStringLiteral("Въведете цяло число в полето „%1“!")
                                          .arg(ReportData::column(name)->caption));
            // Follows the message, so the cursor is in the refused field once the message is
            // closed.
            edit->setFocus();
            return false;
        }
    }
    for (const auto& [name, b] : boxes_) record_.setTicked(name, b->isChecked());
    // A row without its doctor would belong to nobody: no report would ever find it.
    if (CommonVar.DoctorId <= 0) {
        ui::showMessage(kCaption, QStringLiteral("Нямате регистрация като лекар в програмата!"));
        return false;
    }
    // Set at each save, so the row belongs to the doctor logged in now, whatever record_ held
    // before.
    record_.setValue(QStringLiteral("DOCT_ID"), CommonVar.DoctorId);
    try {
        if (record_.save() == ReportData::Outcome::Saved) return true;
        ui::showMessage(kCaption, ReportData::changedElsewhereText());
        // Another workstation's version wins: the typed values are replaced by the stored ones and
        // have to be entered again. The reload stands inside the try, so a failure to read is
        // reported too. After a DbError from the save itself, the typed values stay in the window
        // for another attempt.
        load(CommonVar.DoctorId);
    } catch (const db::DbError& e) {
        ui::showMessage(kCaption, QStringLiteral("Данните за отчетите не са записани: ") + e.message());
    }
    return false;
}

}  // namespace quorvel
