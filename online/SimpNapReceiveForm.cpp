/*
 * Holds one electronic referral, shows it as text and, on request, copies it into the examination
 * sheet that asked for it. receive stores the referral and the asking window; BitBtn1Click then
 * checks the data with problems, finds or registers the referring doctor with referringDoctorId,
 * and only after that fills the sheet's fields. The checks come before the first database write,
 * so a referral that is refused leaves both the sheet and the OPL table as they were. The texts
 * checked for length are the converted ones that will be stored.
 */
#include "online/SimpNapReceiveForm.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QMetaMethod>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "examination/ExamWindow.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/text/Cp1251.h"
#include "platform/text/Digits.h"
#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"
#include "shell/DataModule1.h"
#include "shell/FormRegistry.h"

namespace quorvel {

namespace {

const QString kCaption = QStringLiteral("Направление");
// Serves both as the limit in problems() and as the length that padded() fills up to, so the two
// cannot drift apart.
constexpr int kReferralNumberWidth = 7;  // OPL_NUM

QString quoted(const QString& value)
{
    return QStringLiteral("„") + value + QStringLiteral("“");
}

// A number of at most width digits (empty allowed when optional).
bool isNumber(const QString& value, int width, bool optional = false)
{
    // With width 7, "1234567" passes while "12345678" and "12a" do not. An empty value never
    // reaches the digit test: it passes or fails by optional alone.
    if (value.isEmpty()) return optional;
    return value.size() <= width && text::allAsciiDigits(value);
}

// Fills up with leading zeros: "42" becomes "0000042". A number already seven digits long comes
// back unchanged, so padding twice does no harm.
QString padded(QString number)
{
    while (number.size() < kReferralNumberWidth) number.prepend(QLatin1Char('0'));
    return number;
}

// An empty text becomes a null value, so that a missing item is not stored as an empty string.
QVariant orNull(const QString& value)
{
    return value.isEmpty() ? QVariant() : QVariant(value);
}

}  // namespace

// dm may be null; the data module is then looked up when it is first needed, not while the window
// is being built.
TSimpNapReceiveForm::TSimpNapReceiveForm(TDataModule1* dm, QWidget* parent) : QWidget(parent, Qt::Tool), dm_(dm)
{
    setObjectName(QStringLiteral("SimpNapReceiveForm"));
    setWindowTitle(kCaption);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setMinimumSize(420, 200);
    BitBtn1 = ui::button(this, "BitBtn1", QStringLiteral("Постави в Амб. лист"));
    BitBtn2 = ui::button(this, "BitBtn2", QStringLiteral("Затвори"));
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Memo1);
    layout->addLayout(buttons);
}

TDataModule1& TSimpNapReceiveForm::dm() const
{
    // Without a module of its own the form asks the registry on each call. The result is
    // dereferenced at once, so "DataModule1" has to be obtainable there before the button is used.
    return dm_ ? *dm_ : *FormRegistry::instance().get<TDataModule1>(QStringLiteral("DataModule1"));
}

// Replaces the previous referral together with its window, so the two always belong to each other.
// The QPointer turns null when that window is destroyed, which BitBtn1Click relies on. The window
// is not shown from here, and the memo leaves out CODESPEC, SENDTYPE, ZAMNAET and UINZAM although
// they are placed in the sheet too.
void TSimpNapReceiveForm::receive(const online::ReceivedReferral& referral, QPointer<QWidget> asking)
{
    referral_ = referral;
    asking_ = std::move(asking);
    Memo1->clear();
    for (const QString& line :
         {QStringLiteral("Данни от направлението с което е изпратен пациента"), QString(), QString(),
          QStringLiteral("РЦЗ N: ") + referral.DOCRCZ, QStringLiteral("УИН N: ") + referral.DOCUIN,
          QStringLiteral("Лекар: ") + referral.FNAME + QLatin1Char(' ') + referral.FAMNAME,
          QStringLiteral("Номер на направление : ") + referral.NAPNUM,
          QStringLiteral("Дата на направление : ") + referral.NAPDATE,
          QStringLiteral("Номер на Амб. лист : ") + referral.AMBLNUM})
        Memo1->appendPlainText(line);
}

// Collects every reason instead of stopping at the first, so the user sees them in one message.
// The limits keep the later steps simple: BitBtn1Click converts and parses these values again
// without testing them.
QStringList TSimpNapReceiveForm::problems() const
{
    const online::ReceivedReferral& r = referral_;
    QStringList out;
    if (!isNumber(r.DOCRCZ, 10))
        out << QStringLiteral("номерът на практиката в РЦЗ %1 не е число до 10 цифри").arg(quoted(r.DOCRCZ));
    if (!isNumber(r.DOCUIN, 10)) out << QStringLiteral("УИН на лекаря %1 не е число до 10 цифри").arg(quoted(r.DOCUIN));
    // The names are stored with a letter the database cannot hold in its plain form ("ü" as "u"), which is said once
    // the referral is placed; a character without one would be stored as "?".
    if (const QStringList lacking = text::charactersWithoutPlainForm(r.FNAME); !lacking.isEmpty())
        out << QStringLiteral("името на лекаря %1 съдържа %2 базата данни не може да съхрани")
                   .arg(quoted(r.FNAME), text::theCharactersWhich(lacking));
    else if (text::cp1251Fallback(r.FNAME).size() > 20)
        out << QStringLiteral("името на лекаря е по-дълго от 20 знака");
    // The family name follows the rule of the first name: its length is measured after the
    // conversion, because that is the text the INSERT sends.
    if (const QStringList lacking = text::charactersWithoutPlainForm(r.FAMNAME); !lacking.isEmpty())
        out << QStringLiteral("фамилията на лекаря %1 съдържа %2 базата данни не може да съхрани")
                   .arg(quoted(r.FAMNAME), text::theCharactersWhich(lacking));
    else if (text::cp1251Fallback(r.FAMNAME).size() > 20)
        out << QStringLiteral("фамилията на лекаря е по-дълга от 20 знака");
    if (!isNumber(r.CODESPEC, 2, true))
        out << QStringLiteral("кодът на специалността %1 не е число до 2 цифри").arg(quoted(r.CODESPEC));
    if (!isNumber(r.NAPNUM, kReferralNumberWidth))
        out << QStringLiteral("номерът на направлението %1 не е число до %2 цифри")
                   .arg(quoted(r.NAPNUM))
                   .arg(kReferralNumberWidth);
    // Nine digits also keep the later toInt() in range: 999999999 is below the largest int,
    // 2147483647.
    if (!isNumber(r.AMBLNUM, 9, true))
        out << QStringLiteral("номерът на амбулаторния лист %1 не е число до 9 цифри").arg(quoted(r.AMBLNUM));
    if (!isNumber(r.UINZAM, 10, true))
        out << QStringLiteral("УИН на заместника %1 не е число до 10 цифри").arg(quoted(r.UINZAM));
    // The pattern wants two digits for day and month, so "1.3.2025" is refused and "01.03.2025" is
    // taken. BitBtn1Click parses with the same pattern; the two must be changed together.
    const QDate date = QDate::fromString(r.NAPDATE, QStringLiteral("dd.MM.yyyy"));
    if (!date.isValid())
        out << QStringLiteral("датата на направлението %1 не е дата във вида дд.мм.гггг").arg(quoted(r.NAPDATE));
    if (r.SENDTYPE.size() > 2)
        out << QStringLiteral("видът на заболяването %1 е по-дълъг от 2 знака").arg(quoted(r.SENDTYPE));
    return out;
}

// Searches by practice number and doctor number together and inserts a row when the pair is not
// found. Search and insert share one writer transaction, which is committed only when both have
// gone through.
int TSimpNapReceiveForm::referringDoctorId(bool* added)
{
    if (added) *added = false;
    const online::ReceivedReferral& r = referral_;
    db::Database& db = dm().SanvoroDB;
    db::Transaction tra(db, db::TransactionParams::writer());
    db::TransactionGuard guard(tra);
    // Should several rows carry the same pair, the ordering makes the lowest PROFF_ID the one
    // chosen each time.
    const QString find = QStringLiteral(
        "SELECT FIRST 1 PROFF_ID FROM OPL WHERE REG_PROFF_NUM = ? AND UNIC_PROFF_NUM = ? "
        "ORDER BY PROFF_ID");
    QVariant id = db::scalar(tra, find, {r.DOCRCZ, r.DOCUIN});
    if (!id.isValid() || id.isNull()) {
        db::Query q(db, tra);
        // The row goes in with PROFF_ID 0 and the number is read back through RETURNING, so the id
        // used afterwards is the one the database really stored.
        q.setSql(
            QStringLiteral("INSERT INTO OPL (PROFF_ID, PROFF_EGN, FIRST_NAME, FAMILI_NAME, REG_PROFF_NUM, "
                           "UNIC_PROFF_NUM, CODE_SIMP) VALUES (0, ?, ?, ?, ?, ?, ?) RETURNING PROFF_ID"));
        q.setParams({QStringLiteral("0000000000"), orNull(text::cp1251Fallback(r.FNAME)),
                     orNull(text::cp1251Fallback(r.FAMNAME)), r.DOCRCZ, r.DOCUIN, orNull(r.CODESPEC)});
        q.open();
        id = q.field(0);
        q.close();
        if (added) *added = true;
    }
    guard.commit();
    return id.toInt();
}

// The order of the steps matters. A closed window, bad data or a sheet that takes no values each
// end the work before the database is touched. The sheet is probed by writing OPL_DOC_ID back to
// itself, which tells whether it accepts values without changing any.
void TSimpNapReceiveForm::BitBtn1Click()
{
    auto* sheet = qobject_cast<TMDIChild*>(asking_.data());
    if (!sheet) return;  // the window that asked has closed
    const QStringList bad = problems();
    if (!bad.isEmpty()) {
        ui::showMessage(kCaption, QStringLiteral("Направлението не е поставено в амбулаторния лист:\n") +
                                      bad.join(QLatin1Char('\n')));
        return;
    }
    // A sheet that is not open for editing takes no value: say so before anything is written.
    if (!sheet->setFieldValue(QStringLiteral("OPL_DOC_ID"), sheet->fieldValue(QStringLiteral("OPL_DOC_ID")))) {
        ui::showMessage(kCaption, QStringLiteral("Амбулаторният лист не е отворен за попълване."));
        return;
    }
    int proffId = 0;
    bool doctorAdded = false;
    try {
        proffId = referringDoctorId(&doctorAdded);
    } catch (const db::DbError& e) {
        ui::showMessage(kCaption,
                        QStringLiteral("Лекарят, издал направлението, не може да бъде записан:\n") + e.message());
        return;
    }

    online::ReceivedReferral& r = referral_;
    // r refers to the held referral, so the padded number stays in it, and pressing the button
    // again gives the same result.
    r.NAPNUM = padded(r.NAPNUM);
    const QDate date = QDate::fromString(r.NAPDATE, QStringLiteral("dd.MM.yyyy"));
    sheet->setFieldValue(QStringLiteral("OPL_DOC_ID"), proffId);
    sheet->setFieldValue(QStringLiteral("OPL_NUM"), r.NAPNUM);
    sheet->setFieldValue(QStringLiteral("OPLAMBLIST"), r.AMBLNUM.isEmpty() ? QVariant() : QVariant(r.AMBLNUM.toInt()));
    sheet->setFieldValue(QStringLiteral("COD_SPEC"), orNull(r.CODESPEC));
    // A value other than "1" or "2" sets neither field.
    if (r.ZAMNAET == QLatin1String("1"))
        sheet->setFieldValue(QStringLiteral("ZAMESTVASH"), 1);
    else if (r.ZAMNAET == QLatin1String("2"))
        sheet->setFieldValue(QStringLiteral("NAET"), 1);
    if (!r.UINZAM.isEmpty()) sheet->setFieldValue(QStringLiteral("ZAM_UIN"), r.UINZAM);
    sheet->setFieldValue(QStringLiteral("NAPOPLDATA"), date);
    // The picker is set besides the field so that the date on screen agrees with the one just
    // stored in NAPOPLDATA.
    sheet->DateTimePicker4->setDate(date);
    sheet->setFieldValue(QStringLiteral("DOC_TYPE"), QStringLiteral("3"));
    // The blank kind narrows the visit kinds; the sheet runs its handler when it has one.
    if (sheet->metaObject()->indexOfMethod("DBComboBox1Change()") >= 0)
        QMetaObject::invokeMethod(sheet, "DBComboBox1Change", Qt::DirectConnection);
    // Set after DBComboBox1Change, which is called directly and has therefore finished narrowing
    // the visit kinds before this value goes in.
    sheet->setFieldValue(QStringLiteral("VISIT_TYPE"), orNull(r.SENDTYPE));
    // The notice about a changed name appears only when the doctor was registered just now; for
    // one already in OPL no name was written.
    const QString given = r.FNAME + QLatin1Char(' ') + r.FAMNAME;
    if (const QString stored = text::cp1251Fallback(given); doctorAdded && stored != given)
        ui::showMessage(kCaption, QStringLiteral("Името на лекаря %1 е записано като %2: базата данни не може да съхрани "
                                                 "%3 (тя пази текста в кодиране Windows-1251).")
                                      .arg(quoted(given.trimmed()), quoted(stored.trimmed()),
                                           text::theCharacters(text::cp1251PlainForms(given).characters)));
}

void TSimpNapReceiveForm::BitBtn2Click()
{
    // Closing merely hides the window; the held referral stays until the next receive.
    close();
}

}  // namespace quorvel
