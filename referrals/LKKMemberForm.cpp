/*
 * Edits the code and speciality of two commission members directly in the owner's record. The
 * constructor reads the specialities, builds two identical groups of controls and calls
 * showRecord() to load the stored values. After that each user edit goes through write() to the
 * owner at once, so there is no save step. Closing runs commissionMembersProblem() on what is
 * shown and keeps the window open while there is a problem.
 */
#include "referrals/LKKMemberForm.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include "examination/ExamWindow.h"
#include "patients/FieldFilters.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/ui/LengthLimit.h"
#include "platform/ui/Messages.h"
#include "shell/ContextHelp.h"
#include "shell/DataModule1.h"

namespace quorvel {

namespace {

// Serves both as the window's object name and as the key by which openCommissionMembers() finds a
// window already open.
const QString kWindowName = QStringLiteral("LKKMemb");
// Both column arrays are indexed by member, 0 or 1, in step with the controls.
const char* const kUin[] = {"LKK_UIN1", "LKK_UIN2"};
const char* const kSpeciality[] = {"LKK_SECIALNOST1", "LKK_SECIALNOST2"};

bool blank(const QVariant& v) { return v.isNull() || !v.isValid() || v.toString().trimmed().isEmpty(); }

}  // namespace

// Returns the first problem found, or an empty string. Both lengths are checked before either
// speciality: if the first member lacks a speciality and the second has a three-character UIN, the
// message is about the second one's length. A member with no UIN passes, even with a speciality
// chosen.
QString commissionMembersProblem(const CommissionMembers& m)
{
    const QString uin[] = {m.uin1.trimmed(), m.uin2.trimmed()};
    const QVariant speciality[] = {m.speciality1, m.speciality2};
    for (int i = 0; i < 2; ++i)
        if (!uin[i].isEmpty() && uin[i].size() != 10)
            return QStringLiteral("УИН-ът на специалист N:%1 е с големина различна от 10 символа!").arg(i + 1);
    for (int i = 0; i < 2; ++i)
        if (!uin[i].isEmpty() && blank(speciality[i]))
            return QStringLiteral("Не сте въвели специалност на специалист N:%1!").arg(i + 1);
    return {};
}

TLKKMemberForm::TLKKMemberForm(TMDIChild& owner) : QWidget(&owner, Qt::Tool), owner_(&owner)
{
    setObjectName(kWindowName);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Членове на ЛКК"));

    // The specialities of the code list, by their code.
    std::vector<QVariantList> specialities;
    // A failed read is reported but does not stop the window: the lists then hold only the empty
    // entry, and showRecord() adds the stored codes to them.
    try {
        db::Database& database = owner.dataModule().SanvoroDB;
        db::Transaction t(database, db::TransactionParams::report());
        db::Query q(database, t);
        q.setSql(QStringLiteral("SELECT DOCT_CODE, DOCTSPEC_NAME FROM CODEDOCTORS ORDER BY DOCTSPEC_NAME"));
        q.open();
        // The rows are copied out before the commit, since the lists are filled after the
        // transaction has ended.
        specialities = q.fetchAll();
        t.commit();
    } catch (const db::DbError& e) {
        ui::showMessage(QStringLiteral("Внимание!"),
                        QStringLiteral("Списъкът на специалностите не може да бъде прочетен!\n%1").arg(e.message()));
    }

    auto* grid = new QGridLayout(this);
    QLineEdit* uins[2];
    QComboBox* boxes[2];
    QLabel* removers[2];
    for (int i = 0; i < 2; ++i) {
        auto* title = new QLabel(QStringLiteral("Специалист %1").arg(i + 1), this);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        uins[i] = new QLineEdit(this);
        uins[i]->setObjectName(i == 0 ? QStringLiteral("DBEdit1") : QStringLiteral("DBEdit2"));
        ui::limitLength(uins[i], 10);
        boxes[i] = new QComboBox(this);
        boxes[i]->setObjectName(i == 0 ? QStringLiteral("DBLookupComboBox1") : QStringLiteral("DBLookupComboBox2"));
        // Entry 0 means no speciality. showRecord() and clearSpeciality() both rely on this
        // position.
        boxes[i]->addItem(QString());
        // Shows the name and keeps the code as item data. The code is trimmed here because
        // showRecord() searches with a trimmed one.
        for (const QVariantList& s : specialities)
            boxes[i]->addItem(s.value(1).toString().trimmed(), s.value(0).toString().trimmed());
        boxes[i]->setMinimumWidth(220);
        removers[i] = new QLabel(QStringLiteral("премахни"), this);
        removers[i]->setObjectName(i == 0 ? QStringLiteral("Label7") : QStringLiteral("Label8"));
        removers[i]->setStyleSheet(QStringLiteral("color: red;"));
        removers[i]->setCursor(Qt::PointingHandCursor);
        // QLabel has no clicked signal, so the clicks are caught in eventFilter().
        removers[i]->installEventFilter(this);
        // Each member takes three rows, 0 to 2 and 3 to 5, which leaves row 6 for the button.
        const int row = i * 3;
        grid->addWidget(title, row, 0, 1, 3);
        grid->addWidget(new QLabel(QStringLiteral("УИН"), this), row + 1, 0);
        grid->addWidget(uins[i], row + 1, 1);
        grid->addWidget(new QLabel(QStringLiteral("Специалност"), this), row + 2, 0);
        grid->addWidget(boxes[i], row + 2, 1);
        grid->addWidget(removers[i], row + 2, 2);
        const char* uinColumn = kUin[i];
        const char* specialityColumn = kSpeciality[i];
        // textEdited is emitted for the user's typing but not for setText(), so loading the record
        // does not write it back. An emptied field is stored as null, not as an empty string.
        connect(uins[i], &QLineEdit::textEdited, this, [this, uinColumn](const QString& text) {
            write(uinColumn, text.isEmpty() ? QVariant() : QVariant(text));
        });
        QComboBox* box = boxes[i];
        // activated also reports only the user's choice, so setting the index from code writes
        // nothing.
        connect(box, qOverload<int>(&QComboBox::activated), this, [this, box, specialityColumn](int index) {
            const QVariant code = box->itemData(index);
            write(specialityColumn, blank(code) ? QVariant() : code);
        });
    }
    DBEdit1 = uins[0];
    DBEdit2 = uins[1];
    DBLookupComboBox1 = boxes[0];
    DBLookupComboBox2 = boxes[1];
    Label7 = removers[0];
    Label8 = removers[1];
    BitBtn1 = new QPushButton(QStringLiteral("Изход"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setAutoDefault(false);
    connect(BitBtn1, &QPushButton::clicked, this, &QWidget::close);
    grid->addWidget(BitBtn1, 6, 0, 1, 3, Qt::AlignRight);
    // Must come last, as it uses the member pointers assigned above.
    showRecord();
}

void TLKKMemberForm::showRecord()
{
    if (!owner_) return;
    QLineEdit* uins[] = {DBEdit1, DBEdit2};
    QComboBox* boxes[] = {DBLookupComboBox1, DBLookupComboBox2};
    for (int i = 0; i < 2; ++i) {
        const QVariant uin = owner_->fieldValue(QLatin1String(kUin[i]));
        uins[i]->setText(blank(uin) ? QString() : uin.toString());
        const QVariant code = owner_->fieldValue(QLatin1String(kSpeciality[i]));
        // findData() gives -1 for a code that is not in the list, which the next branch handles.
        const int index = blank(code) ? 0 : boxes[i]->findData(code.toString().trimmed());
        // A code the list no longer has still counts as chosen: it is shown as it is stored.
        if (index < 0) {
            boxes[i]->addItem(code.toString().trimmed(), code.toString().trimmed());
            boxes[i]->setCurrentIndex(boxes[i]->count() - 1);
        } else {
            boxes[i]->setCurrentIndex(index);
        }
    }
}

// Reads the controls, not the record, so the check on closing judges what the user sees.
CommissionMembers TLKKMemberForm::shown() const
{
    CommissionMembers m;
    m.uin1 = DBEdit1->text();
    m.uin2 = DBEdit2->text();
    m.speciality1 = DBLookupComboBox1->currentData();
    m.speciality2 = DBLookupComboBox2->currentData();
    return m;
}

void TLKKMemberForm::write(const char* column, const QVariant& value)
{
    if (owner_) owner_->setFieldValue(QLatin1String(column), value);
}

// Takes member 0 or 1. The write is explicit because setCurrentIndex() does not emit activated.
void TLKKMemberForm::clearSpeciality(int member)
{
    QComboBox* box = member == 0 ? DBLookupComboBox1 : DBLookupComboBox2;
    box->setCurrentIndex(0);
    write(kSpeciality[member], QVariant());
}

bool TLKKMemberForm::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonRelease && (watched == Label7 || watched == Label8)) {
        clearSpeciality(watched == Label7 ? 0 : 1);
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

// Ignoring the event keeps the window open and so also prevents its deletion on close. The edits
// are already in the owner's record by now; nothing is rolled back here.
void TLKKMemberForm::closeEvent(QCloseEvent* e)
{
    const QString problem = commissionMembersProblem(shown());
    if (!problem.isEmpty()) {
        ui::showMessage(QStringLiteral("Внимание!"), problem);
        e->ignore();
        return;
    }
    e->accept();
}

void openCommissionMembers(TMDIChild& owner)
{
    if (helpClick(71)) return;
    // One window per owner: while it exists, a second call does nothing. Only direct children are
    // searched, which matches the parent given in the constructor.
    if (owner.findChild<TLKKMemberForm*>(kWindowName, Qt::FindDirectChildrenOnly)) return;
    auto* form = new TLKKMemberForm(owner);
    centreOnMainWindow(form);
    form->show();
}

}  // namespace quorvel
