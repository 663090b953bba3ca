/*
 * Lists one doctor's patients for a set of chosen diagnoses and a date range, on screen and in a
 * text file. The window gathers diagnosis keys in a pair of parallel lists; runList hands them
 * with the two dates to readProgrammePatients and puts the rows first into the grid, then into the
 * file. Both outputs take their columns from programmePatientFields, so a change there alters
 * both.
 */
#include "reports/ProgramPatients.h"

#include "examination/LocalCodes.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/localdb/LocalTable.h"
#include "platform/text/Cp1251.h"
#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"
#include "platform/core/OwnerOnly.h"

#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QVBoxLayout>

namespace quorvel::reports {

namespace {

// Null becomes an empty string and blanks are cut from both ends, so callers can test a missing
// part and a blank one alike with isEmpty().
QString text(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString().trimmed();
}

}  // namespace

// A patient with several matching sheets for one diagnosis comes out once through DISTINCT, while
// two chosen diagnoses give two rows. There is no ORDER BY, so the running numbers given later
// follow whatever order the server returns.
std::vector<ProgrammePatient> readProgrammePatients(db::Database& database, const QVariantList& mkbIds,
                                                    const QDate& from, const QDate& to, int doctorId)
{
    std::vector<ProgrammePatient> out;
    // Without keys the query would contain IN (), which is not valid SQL, so the function leaves
    // before a transaction is opened.
    if (mkbIds.isEmpty()) return out;
    QStringList marks;
    QVariantList params;
    for (const QVariant& id : mkbIds) {
        marks << QStringLiteral("?");
        params << id.toInt();
    }
    // Parameters are bound by position. The keys come first because IN stands before the dates,
    // and to precedes from because the SQL tests the upper bound before the lower one. Both bounds
    // are inclusive.
    params << to << from << doctorId;
    db::Transaction tra(database, db::TransactionParams::report());
    tra.start();
    db::Query q(database, tra);
    q.setSql(QStringLiteral(
                 "SELECT DISTINCT p.NAME, p.SECOND_NAME, p.FAMILI_NAME, p.STREET, p.STREET_NUM, p.HOUSE_COMPLEX,"
                 " p.BLOK, p.ENTRANCE, p.FLOOR, p.APARTMENT, p.EGN, m.MKB_CODE, m.DESEAS_NAME"
                 " FROM PATIENT p JOIN AMBULATLIST a ON a.PATIENT_ID = p.PATIENT_ID"
                 " JOIN MKB_CODE m ON m.MKB_ID = a.LEAD_MKB"
                 " WHERE p.PAT_ACTIV = 1 AND a.LEAD_MKB IN (%1)"
                 " AND (a.HEART_ILLNES IS NOT NULL OR a.CANCER_ILLNES IS NOT NULL OR a.LUNG_ILLNES IS NOT NULL"
                 "  OR a.ENDOKR_ILLNES IS NOT NULL OR a.PSIH_ILLNES IS NOT NULL OR a.DISP_OBS = 1)"
                 " AND a.OBSERV_DATA <= ? AND a.OBSERV_DATA >= ? AND a.DOC_ID = ?")
                 .arg(marks.join(QStringLiteral(", "))));
    q.setParams(params);
    q.open();
    while (!q.eof()) {
        const QVariantList& v = q.row();
        ProgrammePatient p;
        QStringList names;
        // Missing names are skipped rather than joined as empty, so a patient without SECOND_NAME
        // gets two blanks between the other names, not four.
        for (int i = 0; i < 3; ++i)
            if (!text(v.at(i)).isEmpty()) names << text(v.at(i));
        p.names = names.join(QStringLiteral("  "));
        // The address parts in the order the fund's lists read them: complex, street, number, block, entrance,
        // floor, apartment; each after one blank.
        const auto whole = [](const QVariant& x) {
            // Floor and apartment lose leading zeros when they are whole numbers: "03" becomes
            // "3". Text such as "12A" fails the conversion and is kept as it stands.
            if (x.isNull()) return QString();
            bool ok = false;
            const qlonglong n = x.toString().trimmed().toLongLong(&ok);
            return ok ? QString::number(n) : x.toString().trimmed();
        };
        // The indexes follow the SELECT list, where STREET is 3, STREET_NUM 4 and HOUSE_COMPLEX 5,
        // so a change of column order there has to be repeated here.
        const QStringList parts{text(v.at(5)), text(v.at(3)), text(v.at(4)), text(v.at(6)),
                                text(v.at(7)), whole(v.at(8)), whole(v.at(9))};
        for (const QString& part : parts)
            if (!part.isEmpty()) p.address += QLatin1Char(' ') + part;
        p.egn = text(v.at(10));
        p.code = text(v.at(11));
        p.diagnosis = text(v.at(12));
        out.push_back(std::move(p));
        q.next();
    }
    q.close();
    tra.rollback();
    return out;
}

QStringList programmePatientFields(int number, const ProgrammePatient& p)
{
    return {QString::number(number), p.egn, p.names, p.address, p.diagnosis, p.code};
}

QByteArray programmePatientRecord(int number, const ProgrammePatient& p)
{
    QByteArray out;
    for (const QString& field : programmePatientFields(number, p)) {
        out += text::toCp1251(field);
        // The tab ends a field instead of separating two, so a record has six tabs and the last
        // stands right before the carriage return.
        out += '\t';
    }
    out += '\r';
    return out;
}

bool writeProgrammePatientsFile(const QString& path, const std::vector<ProgrammePatient>& rows, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error) *error = QStringLiteral("Файлът %1 не може да бъде създаден: %2").arg(path, file.errorString());
        return false;
    }
    // Comes before the first write, so that it has been applied by the time patient data goes into
    // the file.
    restrictToOwner(file);
    int number = 0;
    for (const ProgrammePatient& p : rows) file.write(programmePatientRecord(++number, p));
    // QSaveFile remembers a failed write() and commit() then returns false, which is why the
    // writes above are not checked one by one. Until commit() succeeds, an existing file at path
    // keeps its old content.
    if (!file.commit()) {
        if (error) *error = QStringLiteral("Файлът %1 не може да бъде записан: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

TXLSForm::TXLSForm(db::Database& database, int doctorId, QWidget* parent, const QDate& today)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint),
      db_(database),
      doctorId_(doctorId)
{
    // Closing the window deletes it, so it has to be created with new, and no pointer to it may be
    // used after it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Пациенти в специализирани програми - файл"));
    DBLookupComboBox1 = ui::comboBox(this, "DBLookupComboBox1", 40);
    Label1 = new QLabel(QStringLiteral("Забол."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label3 = new QLabel(QStringLiteral("Код"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label1->setStyleSheet(QStringLiteral("color: blue;"));
    Label3->setStyleSheet(QStringLiteral("color: red;"));
    for (QLabel* l : {Label1, Label3}) {
        l->setCursor(Qt::PointingHandCursor);
        l->installEventFilter(this);
    }
    ListBox2 = new QListWidget(this);
    ListBox2->setObjectName(QStringLiteral("ListBox2"));
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    // Holds the MKB_ID of each diagnosis whose text is shown in ListBox2, row for row. The user
    // sees only the texts, and runList reads the keys from here.
    ListBox1->hide();
    BitBtn3 = ui::button(this, "BitBtn3", QStringLiteral("Изчисти"));
    DateTimePicker1 = ui::datePicker(this, "DateTimePicker1");
    DateTimePicker2 = ui::datePicker(this, "DateTimePicker2");
    DateTimePicker1->setDate(today);
    DateTimePicker2->setDate(today);
    BitBtn1 = ui::button(this, "BitBtn1", QStringLiteral("Справка"));
    BitBtn2 = ui::button(this, "BitBtn2", QStringLiteral("Изход"));
    StringGrid1 = new QTableWidget(1, 6, this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setHorizontalHeaderLabels({QStringLiteral("N:"), QStringLiteral("ЕГН"), QStringLiteral("Име"),
                                            QStringLiteral("Адрес"), QStringLiteral("Диагноза"), QStringLiteral("МКБ")});
    StringGrid1->setMinimumSize(640, 220);

    auto* grid = new QGridLayout;
    auto* labels = new QHBoxLayout;
    labels->addWidget(Label1);
    labels->addWidget(new QLabel(QStringLiteral("/"), this));
    labels->addWidget(Label3);
    labels->addStretch();
    grid->addLayout(labels, 0, 0);
    grid->addWidget(DBLookupComboBox1, 0, 1, 1, 3);
    grid->addWidget(ListBox2, 1, 1, 1, 2);
    grid->addWidget(BitBtn3, 1, 3, Qt::AlignTop);
    grid->addWidget(new QLabel(QStringLiteral("От"), this), 2, 0);
    grid->addWidget(DateTimePicker1, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("До"), this), 2, 2);
    grid->addWidget(DateTimePicker2, 2, 3);
    ListBox2->setMaximumHeight(90);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->addWidget(StringGrid1);

    // activated fires only on a choice by the user, so the index changes made by setDiagnoses and
    // switchShownField add nothing to the lists.
    connect(DBLookupComboBox1, qOverload<int>(&QComboBox::activated), this, [this](int) { addChosen(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] {
        ListBox1->clear();
        ListBox2->clear();
    });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, &QWidget::close);

    try {
        setDiagnoses(localcodes::select(QStringLiteral("LockMkb.db"),
                                        QStringLiteral("SELECT MKB_ID, MKB_CODE, DESEAS_NAME FROM LockMkb"
                                                       " ORDER BY DESEAS_NAME")));
    } catch (const localdb::LocalError&) {
        // no code cache on this workstation yet: nothing to pick
    }
}

void TXLSForm::setDiagnoses(const std::vector<QVariantList>& rows)
{
    // Kept in the same order as the lookup's items, because switchShownField finds the row of item
    // i by its index.
    diagnoses_ = rows;
    DBLookupComboBox1->clear();
    // The MKB_ID goes in as item data, so addChosen gets the key whichever text is shown.
    for (const QVariantList& r : diagnoses_) DBLookupComboBox1->addItem(text(r.value(byCode_ ? 1 : 2)), r.value(0));
    DBLookupComboBox1->setCurrentIndex(-1);
}

void TXLSForm::addChosen()
{
    const int i = DBLookupComboBox1->currentIndex();
    if (i < 0) return;
    // Both lists get a row in the same step so that they stay parallel. A diagnosis chosen twice
    // is listed twice; the repeated key in IN adds no rows.
    ListBox2->addItem(DBLookupComboBox1->currentText());
    ListBox1->addItem(DBLookupComboBox1->currentData().toString());
}

void TXLSForm::switchShownField()
{
    DBLookupComboBox1->setEnabled(false);
    const int current = DBLookupComboBox1->currentIndex();
    byCode_ = !byCode_;
    for (int i = 0; i < DBLookupComboBox1->count() && i < int(diagnoses_.size()); ++i)
        DBLookupComboBox1->setItemText(i, text(diagnoses_[size_t(i)].value(byCode_ ? 1 : 2)));
    DBLookupComboBox1->setCurrentIndex(current);
    // Blue marks the label of the field now shown, red the one a click would switch to.
    Label1->setStyleSheet(byCode_ ? QStringLiteral("color: red;") : QStringLiteral("color: blue;"));
    Label3->setStyleSheet(byCode_ ? QStringLiteral("color: blue;") : QStringLiteral("color: red;"));
    DBLookupComboBox1->setEnabled(true);
}

bool TXLSForm::eventFilter(QObject* watched, QEvent* event)
{
    // A click on either label toggles, including the one whose field is already shown.
    if ((watched == Label1 || watched == Label3) && event->type() == QEvent::MouseButtonRelease) {
        switchShownField();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TXLSForm::BitBtn1Click()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Файл"), QString(),
                                                      QStringLiteral("Текстови файлове (*.txt);;Всички файлове (*)"));
    if (path.isEmpty()) return;
    runList(path);
}

void TXLSForm::runList(const QString& path)
{
    QVariantList keys;
    for (int i = 0; i < ListBox1->count(); ++i) keys << ListBox1->item(i)->text().toInt();
    std::vector<ProgrammePatient> rows;
    try {
        rows = readProgrammePatients(db_, keys, DateTimePicker1->date(), DateTimePicker2->date(), doctorId_);
    } catch (const db::DbError& e) {
        ui::showMessage(QStringLiteral("Внимание"),
                        QStringLiteral("Справката не можа да бъде съставена: %1").arg(e.message()));
        // Leaves the previous grid content alone and writes no file.
        return;
    }
    StringGrid1->clearContents();
    // An empty result still shows one blank row, and the file is still written, with no bytes in
    // it.
    StringGrid1->setRowCount(std::max<int>(1, int(rows.size())));
    for (int r = 0; r < int(rows.size()); ++r) {
        const QStringList fields = programmePatientFields(r + 1, rows[size_t(r)]);
        for (int c = 0; c < fields.size(); ++c) StringGrid1->setItem(r, c, new QTableWidgetItem(fields.at(c)));
    }
    QString error;
    if (!writeProgrammePatientsFile(path, rows, &error)) ui::showMessage(QStringLiteral("Внимание"), error);
}

}  // namespace quorvel::reports
