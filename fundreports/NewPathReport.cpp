/*
 * Writes a month's newly registered patients of a practice to an XML file and runs the window that
 * starts it. The report button leads through runReport() to NewPatientsReport::run(), which asks
 * for a file name, reads doctor and patients in one snapshot and streams them through
 * NewPatientsWriter as header(), patient() per row and footer(). Missing or malformed data yields
 * a finding but does not stop the writing; a cancelled dialog, a file error or a database error
 * does. After a written report recodeHandOff() records its path in a text file. Printing uses the
 * list on the window, not a new read.
 */
#include "fundreports/NewPathReport.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryFile>
#include <QVBoxLayout>
#include <filesystem>
#include <system_error>

#include "fundreports/MonthBox.h"
#include "fundreports/OpisNewPat.h"
#include "fundreports/ReportFile.h"
#include "fundreports/ReportText.h"
#include "patients/FieldFilters.h"
#include "patients/PatientIndexes.h"
#include "patients/ReportData.h"
#include "platform/core/Folders.h"
#include "platform/db/Query.h"
#include "platform/report/ReportPainter.h"
#include "platform/text/FileToUtf.h"
#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"
#include "shell/FormRegistry.h"
#include "shell/LocUser.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"
#include "shell/WizzForm.h"

namespace quorvel::fundreports {

namespace {

const QString kReminder = QStringLiteral("Проверявайте дали броя лица в отчета отговаря на броя подавани бланки!");

// The validity test also covers a key absent from a QVariantMap, for which value() gives an
// invalid variant. A stored empty string can still count as present, so callers that care test for
// it separately.
bool present(const QVariant& v) { return v.isValid() && !v.isNull(); }
bool isOne(const QVariant& v) { return present(v) && v.toLongLong() == 1; }

// Dates go out in ISO form and lose their time of day: 5 March 2024 14:30 becomes 2024-03-05. An
// absent value gives an empty string, which lets callers write an element first and check for
// presence afterwards.
QString str(const QVariant& v)
{
    if (!present(v)) return {};
    if (v.typeId() == QMetaType::QDate) return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date().toString(QStringLiteral("yyyy-MM-dd"));
    return v.toString();
}

QString date(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

// Goes through an integer so that a number column held as 12.0 is written as 12, without a decimal
// part.
QString wholeNumber(const QVariant& v) { return present(v) ? QString::number(v.toLongLong()) : QString(); }

// Every value other than the one letter tested gives M, an absent one included, so callers check
// for presence before they call this.
QString sexCode(const QVariant& v) { return v.toString() == QStringLiteral("Ж") ? QStringLiteral("F") : QStringLiteral("M"); }

// Compares code points, so Cyrillic capitals that look like Latin ones are refused.
bool isLatinCapital(QChar c) { return c >= QLatin1Char('A') && c <= QLatin1Char('Z'); }

// Slashes would be read as folder separators in the proposed file name: 12/34 becomes 12_34.
QString safeNamePart(QString s)
{
    s.replace(QLatin1Char('/'), QLatin1Char('_'));
    s.replace(QLatin1Char('\\'), QLatin1Char('_'));
    return s;
}

// The writer fetches its values by these column names, so a column newly used in patient(),
// address() or representative() has to be added here too.
const char* const kPatientColumns =
    "EGN, NO_EGN, EGN_ENCH, IDENT_NUM, OSIG_INST_CODE, OSIG_INST_NAME, SOCIAL_NUMBER, NAME, SECOND_NAME, "
    "FAMILI_NAME, SEX, BORN_DATE, COUNTRY_NUM, EMAIL, PHONE, APARTMENT, FLOOR, ENTRANCE, HOUSE_COMPLEX, BLOK, "
    "PAT_POSTE_CODE, TOWN_CODE, STREET_NUM, STREET, TOWN, REGISTRATION_TYPE, REG_DATE, END_REG_DATE, "
    "EUROP_HEALTHCARD, NOM_UDOST_DOC, UDOST_DOCUMENT, UDOST_DATEIZD, UDOST_VALIDFROM, UDOST_VALIDTO, HELT_BOOK, "
    "CHOISE_TYPE, PARENT_SOC_INSURANCE, PARENT_CODE_INSURANCE, PARENT_NAME_INSURANCE, PARENT_EGN, "
    "PARENT_EGN_ENCH, PARENT_NAME, PARENT_SECOND_NAME, PARENT_FAMILY_NAME, PARENT_SEX, PARENT_BORNDATE, "
    "PARENT_COUNTRY";

// The left join keeps the doctor's row when no speciality code matches; DOCT_CODE is then null and
// header() reports it. The statement runs twice per report, once for the file name and once inside
// the snapshot.
const QString kDoctorSql = QStringLiteral(
    "SELECT D.REG_PROFF_NUM, D.PRACTIC_NAME, D.RZOC_CONTRACT, D.CONTRACT_DATE, D.LOC_RZOK, D.UNIC_DOC_ID, "
    "D.PROFF_EGN, D.EGN_ENCH, D.FIRST_NAME, D.FAMILI_NAME, C.DOCT_CODE "
    "FROM DOCTORS D LEFT JOIN CODEDOCTORS C ON D.SIMP_ID = C.DOCT_ID WHERE D.PROFF_ID = ?");

// Writes the document element by element; every finding goes out the moment it is met.
class NewPatientsWriter {
public:
    NewPatientsWriter(ReportFile& file, const std::function<void(const QString&)>& findings)
        : f_(file), findings_(findings)
    {
    }

    // Opens the Practice and Doctor elements and leaves both open, since the patients are written
    // inside Doctor and footer() closes the two. Some absent values are still passed to element()
    // as empty text, others leave their element out, so keep each field's own form when changing
    // this.
    void header(const QVariantMap& d, const NewPatientsPeriod& period)
    {
        f_.raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Practice>\r\n");
        const QVariant practice = d.value("REG_PROFF_NUM");
        f_.element("PracticeCode", str(practice));
        // Null and empty text both count as a missing number; the length is judged only when there
        // is something to measure, so the practice number gives one finding at most.
        if (!present(practice) || str(practice).isEmpty())
            note(QStringLiteral("Липсва номер на практиката!"));
        else if (LeadingTokenLength(str(practice)) != 10)
            note(QStringLiteral("Номера на практиката не е десет символен!"));

        const QVariant name = d.value("PRACTIC_NAME");
        if (present(name)) f_.element("PracticeName", CheckUncorrectSign(str(name)));
        else note(QStringLiteral("Липсва име на практиката!"));

        const QVariant contract = d.value("RZOC_CONTRACT");
        // A contract number with other characters than digits is still written as stored; the
        // finding only tells the user to correct it.
        if (present(contract)) {
            f_.element("ContractNO", str(contract));
            if (HasNonDigit(str(contract))) note(QStringLiteral("Некоректен номер на договор с НЗОК!"));
        } else {
            note(QStringLiteral("Липсва номер на договора с НЗОК!"));
        }
        const QVariant contractDate = d.value("CONTRACT_DATE");
        if (present(contractDate)) f_.element("ContractDate", str(contractDate));
        else note(QStringLiteral("Липсва дата на сключване на договора с НЗОК! Попълва се в личните данни на лекаря!"));

        // The reporting date is the period's last day, the same value as DateTo below, and not the
        // day on which the report is made.
        f_.element("ReportingDate", date(period.last()));
        const QVariant rzok = d.value("LOC_RZOK");
        if (present(rzok)) f_.element("RegCode", str(rzok));
        else note(QStringLiteral("Липсва номер на локалната здравно осигурителна каса! Попълва се в личните данни на лекаря!"));
        f_.element("DateFrom", date(period.first()));
        f_.element("DateTo", date(period.last()));

        f_.raw("<Doctor>");
        const QVariant uin = d.value("UNIC_DOC_ID");
        f_.element("UIN", str(uin));
        if (present(uin) && LeadingTokenLength(str(uin)) != 10)
            note(QStringLiteral("Вашия код за УИН е с брой символи различен от 10. Това е непозволено!"));
        f_.raw("<IDENTITY>");
        // A null or any number other than 1 in EGN_ENCH gives 00.
        f_.element("IDTYPE", isOne(d.value("EGN_ENCH")) ? QStringLiteral("01") : QStringLiteral("00"));
        const QVariant egn = d.value("PROFF_EGN");
        f_.element("PID", str(egn));
        if (!present(egn)) note(QStringLiteral("Липсва ЕГН на лекаря!"));
        else if (LeadingTokenLength(str(egn)) != 10) note(QStringLiteral("ЕГН на лекаря не е десет символен!"));
        f_.raw("</IDENTITY>");

        const QVariant first = d.value("FIRST_NAME");
        const QVariant family = d.value("FAMILI_NAME");
        QString fullName = CheckUncorrectSign(str(first));
        // The space belongs to the family name, so a doctor without one gets the first name alone,
        // with no trailing space.
        if (present(family)) fullName += QLatin1Char(' ') + CheckUncorrectSign(str(family));
        f_.element("FullName", fullName);
        if (!present(first)) note(QStringLiteral("Липсва първото име на лекаря!"));
        if (!present(family)) note(QStringLiteral("Липсва фамилията на лекаря!"));

        const QVariant code = d.value("DOCT_CODE");
        f_.element("SIMPCode", leadingToken(str(code)));
        f_.raw("\r\n");
        if (!present(code)) note(QStringLiteral("Липсва код на специалността!"));
        else if (LeadingTokenLength(str(code)) != 2)
            note(QStringLiteral("Кода на специалността на лекаря не е дву - символен!"));
    }

    // Writes one complete DoctorsPatient block from the query's current row and does not move the
    // query. The elements follow a fixed sequence, and each check stands next to the element it
    // concerns, so findings come out in the order of the document.
    void patient(const db::Query& q)
    {
        const auto v = [&q](const char* column) { return q.field(QLatin1String(column)); };
        // Set before anything else, because notePatient() appends it to every finding; otherwise a
        // finding would carry the previous patient's number.
        egn_ = str(v("EGN"));

        f_.raw("<DoctorsPatient>\r\n<Patient>\r\n<IDENTITY>");
        const bool foreign = present(v("IDENT_NUM"));
        // The order of the tests decides: a filled IDENT_NUM wins over NO_EGN, and NO_EGN wins
        // over EGN_ENCH. A patient with both flags set to 1 and no IDENT_NUM therefore gets 08.
        f_.element("IDTYPE", foreign                 ? QStringLiteral("09")
                             : isOne(v("NO_EGN"))     ? QStringLiteral("08")
                             : isOne(v("EGN_ENCH"))   ? QStringLiteral("01")
                                                      : QStringLiteral("00"));
        // A foreigner is identified by insurer and insurance number instead of the EGN. The
        // insurer's name is looked at only when its code is present, so a missing code gives one
        // finding and not two.
        if (foreign) {
            const QVariant code = v("OSIG_INST_CODE");
            const QVariant name = v("OSIG_INST_NAME");
            if (present(code)) {
                f_.element("SSI", str(code));
                if (present(name)) f_.element("SSINAME", str(name));
                else notePatient(QStringLiteral("Липсва името на социалноосигурителната институция за пациент с ЕГН: "));
            } else {
                notePatient(QStringLiteral("Липсва кодът на социалноосигурителната институция за пациент с ЕГН: "));
            }
            const QVariant social = v("SOCIAL_NUMBER");
            // PID holds the insurance number here, while findings about this patient still end
            // with the EGN column.
            if (present(social)) f_.element("PID", str(social));
            else notePatient(QStringLiteral("Липсва осигурителен номер за пациент с ЕГН: "));
        } else if (present(v("EGN"))) {
            f_.element("PID", egn_);
        } else {
            note(QStringLiteral("Липсва ЕГН на пациент!"));
        }
        f_.raw("</IDENTITY>\r\n");

        const QVariant name = v("NAME");
        f_.element("FIRSTNAME", CheckUncorrectSign(str(name)));
        if (!present(name)) notePatient(QStringLiteral("Липсва име на пациент с ЕГН: "));
        if (present(v("SECOND_NAME"))) f_.element("SECONDNAME", CheckUncorrectSign(str(v("SECOND_NAME"))));
        const QVariant family = v("FAMILI_NAME");
        // A family name stored as a single space is treated as missing: the element gets empty
        // text and a finding is raised.
        const bool noFamily = !present(family) || str(family) == QStringLiteral(" ");
        f_.element("FAMILYNAME", noFamily ? QString() : CheckUncorrectSign(str(family)));
        if (noFamily) notePatient(QStringLiteral("Липсва фамилия на пациент с ЕГН: "));

        const QVariant sex = v("SEX");
        if (present(sex)) f_.element("SEX", sexCode(sex));
        else notePatient(QStringLiteral("Не е указан полът на пациент с ЕГН: "));
        const QVariant born = v("BORN_DATE");
        f_.element("BIRTH_DATE", str(born));
        if (!present(born)) notePatient(QStringLiteral("Не е указана датата на раждане на пациент с ЕГН: "));

        const QVariant country = v("COUNTRY_NUM");
        // An empty country means BG and is no finding. The checks below concern stored codes only.
        f_.element("CITIZENSHIP", present(country) ? str(country) : QStringLiteral("BG"));
        if (present(country)) {
            const QString c = str(country);
            // The two checks are independent: "bg" fails only this one, "BGR" only the length
            // check after it, and "B" fails both. The size test comes first so that c[0] and c[1]
            // are never read past the end.
            if (c.size() < 2 || !isLatinCapital(c[0]) || !isLatinCapital(c[1]))
                notePatient(QStringLiteral("Кодът на страната трябва да се състои от две букви от A-Z! Пациент с ЕГН: "));
            if (c.size() != 2)
                notePatient(QStringLiteral("Кодът на страната трябва да се състои от две букви! Пациент с ЕГН: "));
        }
        // The true makes address() pass the phone and the street number through
        // CheckUncorrectSign() as well.
        address(q, true);
        f_.raw("</Patient>\r\n");

        const QVariant regType = v("REGISTRATION_TYPE");
        // A missing type is written as A and reported further down, so the element has a value
        // even when the register has none.
        f_.element("REGISTRATION", present(regType) ? str(regType) : QStringLiteral("A"));
        f_.raw("\r\n");
        if (!present(regType))
            notePatient(QStringLiteral("Не е попълнен типът на регистрацията (постоянна/временна)! Пациент с ЕГН: "));
        const QVariant regDate = v("REG_DATE");
        f_.element("RegDate", str(regDate));
        f_.raw("\r\n");
        if (!present(regDate)) notePatient(QStringLiteral("Няма дата на регистрация! Пациент с ЕГН: "));
        // Only type T carries an end date. One without an end in the register gets 2500-01-01, a
        // date far in the future, and no finding.
        if (str(regType) == QStringLiteral("T")) {
            const QVariant end = v("END_REG_DATE");
            f_.element("EndDate", present(end) ? str(end) : QStringLiteral("2500-01-01"));
            f_.raw("\r\n");
        }

        // The card block needs the stored country, not the BG assumed above for citizenship; a
        // card number without a country leaves the whole block out.
        if (present(v("EUROP_HEALTHCARD")) && present(country)) {
            f_.raw("<HealthCardEU>");
            f_.element("Country", str(country));
            f_.element("NoOfHealthCardEU", str(v("EUROP_HEALTHCARD")));
            f_.raw("</HealthCardEU>\r\n");
        }

        // The document's number decides whether the block exists. Once it is there, each of the
        // four other parts is expected, and an absent one is left out and reported.
        if (present(v("NOM_UDOST_DOC"))) {
            f_.raw("<CertificationDocument>");
            f_.element("NoOfCertificationDocument", str(v("NOM_UDOST_DOC")));
            // Writes one part of the document or reports it missing. It captures the row reader
            // and the writer by reference, so it is usable only within this call.
            const auto documentPart = [&](const char* column, const char* tag, const QString& missing) {
                const QVariant value = v(column);
                if (present(value)) f_.element(tag, str(value));
                else notePatient(missing);
            };
            // The shared ending of the four findings; it finishes just before the patient's
            // number, which notePatient() adds.
            const QString tail = QStringLiteral(", а има попълнен номер на удостоверителен документ! Пациент с ЕГН: ");
            documentPart("UDOST_DOCUMENT", "TypeOfCertificationDocument",
                         QStringLiteral("Не е попълнен типът на удостоверителния документ") + tail);
            documentPart("UDOST_DATEIZD", "RELEASE_DATE",
                         QStringLiteral("Не е попълнена датата на издаване на удостоверителния документ") + tail);
            documentPart("UDOST_VALIDFROM", "DATE_FROM",
                         QStringLiteral("Не е попълнена датата, от която влиза в сила удостоверителният документ") + tail);
            documentPart("UDOST_VALIDTO", "DATE_TO",
                         QStringLiteral("Не е попълнена датата, до която е в сила удостоверителният документ") + tail);
            f_.raw("</CertificationDocument>\r\n");
        }

        const QVariant book = v("HELT_BOOK");
        // The health book is optional, so its absence gives no finding. A stored one is written as
        // it is and then checked.
        if (present(book)) {
            const QString b = str(book);
            f_.element("NoOfHealthBookBG", b);
            // The first digit and the length are judged separately: 0123456 breaks only this rule,
            // while 012345 gives two findings.
            if (b.startsWith(QLatin1Char('0')))
                notePatient(QStringLiteral("Номерът на здравната книжка не може да започва с 0! Пациент с ЕГН: "));
            if (b.size() != 7)
                notePatient(QStringLiteral("Номерът на здравната книжка трябва да е седемцифрен! Пациент с ЕГН: "));
        }

        const QVariant choice = v("CHOISE_TYPE");
        f_.element("TypeOfChoice", wholeNumber(choice));
        if (!present(choice)) notePatient(QStringLiteral("Не е попълнен видът на избора на лекар! Пациент с ЕГН: "));
        // Choices 2 and 3 bring in the representative's block; 1, other numbers and a missing
        // choice do not.
        if (present(choice) && choice.toLongLong() > 1 && choice.toLongLong() <= 3) representative(q);

        f_.raw("</DoctorsPatient>\r\n");
    }

    // Closes what header() opened, innermost first. It is called once, after the last patient;
    // with no patients at all the document still closes properly.
    void footer() { f_.raw("</Doctor>\r\n</Practice>\r\n"); }

private:
    void note(const QString& text) { findings_(text); }
    // For findings about a patient. Their texts end with a colon and a space so that the number
    // can follow directly.
    void notePatient(const QString& text) { findings_(text + egn_); }

    // The address columns of the patient; the representative's copy writes the phone and the street number as
    // stored.
    void address(const db::Query& q, bool blankAll)
    {
        const auto v = [&q](const char* column) { return q.field(QLatin1String(column)); };
        // Writes the value in full and only then measures it, so an overlong value is reported,
        // not cut. A value of exactly the limit passes: ten characters are accepted for an
        // apartment, eleven are reported.
        const auto limited = [&](const char* tag, const QString& value, int limit, const QString& tooLong) {
            f_.element(tag, value);
            if (value.size() > limit) notePatient(tooLong);
        };
        // Affects only the two columns that differ between the patient's and the representative's
        // copy; the other text fields call CheckUncorrectSign() directly or write the stored value
        // in both.
        const auto blank = [&](const QString& s) { return blankAll ? CheckUncorrectSign(s) : s; };
        f_.raw("<ADDRESS>");
        if (present(v("EMAIL")))
            limited("Email", str(v("EMAIL")), 100, QStringLiteral("Грешка! Електронната поща е по-дълга от 100 символа! Пациент с ЕГН: "));
        if (present(v("PHONE")))
            limited("PhoneNo", blank(str(v("PHONE"))), 30,
                    QStringLiteral("Грешка! Телефонът е по-дълъг от 30 символа! Пациент с ЕГН: "));
        if (present(v("APARTMENT")))
            limited("Apartment", CheckUncorrectSign(wholeNumber(v("APARTMENT"))), 10,
                    QStringLiteral("Грешка! Номерът на апартамента е по-дълъг от 10 символа! Пациент с ЕГН: "));
        // The limit counts characters, not the size of the number: floor 12 passes and floor 100
        // is reported.
        if (present(v("FLOOR")))
            limited("Floor", CheckUncorrectSign(wholeNumber(v("FLOOR"))), 2,
                    QStringLiteral("Грешка! Номерът на етажа е по-дълъг от 2 символа! Пациент с ЕГН: "));
        if (present(v("ENTRANCE")))
            limited("Entrance", CheckUncorrectSign(str(v("ENTRANCE"))), 2,
                    QStringLiteral("Грешка! Номерът на входа е по-дълъг от 2 символа! Пациент с ЕГН: "));
        if (present(v("HOUSE_COMPLEX")))
            limited("Quarter", CheckUncorrectSign(str(v("HOUSE_COMPLEX"))), 100,
                    QStringLiteral("Грешка! Наименованието на жилищния комплекс е по-дълго от 100 символа! Пациент с ЕГН: "));
        if (present(v("BLOK")))
            limited("Block", CheckUncorrectSign(str(v("BLOK"))), 100,
                    QStringLiteral("Грешка! Номерът на блока е по-дълъг от 100 символа! Пациент с ЕГН: "));
        const QVariant zip = v("PAT_POSTE_CODE");
        if (present(zip)) {
            f_.element("ZIPCode", str(zip));
            // Only the length is compared here, exactly four characters; the content is not looked
            // at.
            if (str(zip).size() != 4) notePatient(QStringLiteral("Пощенският код трябва да е с 4 цифри! Пациент с ЕГН: "));
        }
        const QVariant ekatte = v("TOWN_CODE");
        // Unlike the optional parts of the address, the settlement code and the town are reported
        // when they are absent.
        if (present(ekatte)) {
            f_.element("EKATTECode", str(ekatte));
            if (str(ekatte).size() != 5)
                notePatient(QStringLiteral("Кодът на населеното място (ЕКАТТЕ) трябва да е с 5 цифри! Пациент с ЕГН: "));
        } else {
            notePatient(QStringLiteral("Липсва код на населеното място (код по ЕКАТТЕ)! Пациент с ЕГН: "));
        }
        if (present(v("STREET_NUM")))
            limited("No", blank(str(v("STREET_NUM"))), 10,
                    QStringLiteral("Грешка! Номерът на улицата е по-дълъг от 10 символа! Пациент с ЕГН: "));
        if (present(v("STREET")))
            limited("Street", CheckUncorrectSign(str(v("STREET"))), 100,
                    QStringLiteral("Грешка! Наименованието на улицата е по-дълго от 100 символа! Пациент с ЕГН: "));
        const QVariant town = v("TOWN");
        if (present(town))
            limited("City", CheckUncorrectSign(str(town)), 100,
                    QStringLiteral("Грешка! Наименованието на града е по-дълго от 100 символа! Пациент с ЕГН: "));
        else
            notePatient(QStringLiteral("Не е попълнен градът, в който живее лицето! Пациент с ЕГН: "));
        f_.raw("</ADDRESS>");
    }

    // Writes the parent's identity and personal data from the PARENT columns of the patient's row.
    // Findings carry the patient's EGN, not the parent's, because that is the record the user has
    // to open.
    void representative(const db::Query& q)
    {
        const auto v = [&q](const char* column) { return q.field(QLatin1String(column)); };
        f_.raw("<Representative><IDENTITY>");
        const QVariant social = v("PARENT_SOC_INSURANCE");
        const QVariant parentEgn = v("PARENT_EGN");
        // A filled insurance number takes precedence: the parent is then written as type 09 and
        // PARENT_EGN is not used. The insurer's code and name are checked separately, so both may
        // be reported.
        if (present(social)) {
            f_.element("IDTYPE", QStringLiteral("09"));
            const QVariant code = v("PARENT_CODE_INSURANCE");
            const QVariant name = v("PARENT_NAME_INSURANCE");
            if (present(code)) f_.element("SSI", str(code));
            else notePatient(QStringLiteral("Не е попълнен кодът на осигурителната институция на родителя! Пациент с ЕГН: "));
            if (present(name)) f_.element("SSINAME", CheckUncorrectSign(str(name)));
            else notePatient(QStringLiteral("Не е попълнено името на осигурителната институция на родителя! Пациент с ЕГН: "));
            f_.element("PID", str(social));
        } else {
            // With the flag at 1 the type is 01 whether or not a number is stored; without the
            // flag the type 00 needs a number. When neither applies, IDENTITY stays empty and the
            // finding below says why.
            if (isOne(v("PARENT_EGN_ENCH"))) {
                f_.element("IDTYPE", QStringLiteral("01"));
                f_.element("PID", str(parentEgn));
            } else if (present(parentEgn)) {
                f_.element("IDTYPE", QStringLiteral("00"));
                f_.element("PID", str(parentEgn));
            }
            if (!present(parentEgn))
                notePatient(QStringLiteral("Не е попълнено ЕГН/осигурителен номер на родителя! Пациент с ЕГН: "));
        }
        f_.raw("</IDENTITY>");

        const QVariant first = v("PARENT_NAME");
        f_.element("FIRSTNAME", CheckUncorrectSign(str(first)));
        if (!present(first)) notePatient(QStringLiteral("Не е попълнено първото име на родителя! Пациент с ЕГН: "));
        if (present(v("PARENT_SECOND_NAME")))
            f_.element("SECONDNAME", CheckUncorrectSign(str(v("PARENT_SECOND_NAME"))));
        const QVariant family = v("PARENT_FAMILY_NAME");
        f_.element("FAMILYNAME", CheckUncorrectSign(str(family)));
        if (!present(family)) notePatient(QStringLiteral("Не е попълнена фамилията на родителя! Пациент с ЕГН: "));
        const QVariant sex = v("PARENT_SEX");
        // Presence is tested before sexCode(), which would turn an absent value into M.
        f_.element("SEX", present(sex) ? sexCode(sex) : QString());
        if (!present(sex)) notePatient(QStringLiteral("Не е попълнен полът на родителя! Пациент с ЕГН: "));
        const QVariant born = v("PARENT_BORNDATE");
        f_.element("BIRTH_DATE", str(born));
        if (!present(born)) notePatient(QStringLiteral("Не е попълнена датата на раждане на родителя! Пациент с ЕГН: "));
        const QVariant country = v("PARENT_COUNTRY");
        f_.element("CITIZENSHIP", present(country) ? str(country) : QStringLiteral("BG"));
        // There are no address columns for the parent, so the patient's address is repeated. Its
        // checks run again too, and a bad address is reported a second time for such patients.
        address(q, false);
        f_.raw("</Representative>");
    }

    ReportFile& f_;
    // Holds a reference, not a copy, so the function object must outlive the writer; the report
    // passes its own member, which does. A lambda handed straight to the constructor would leave
    // this dangling.
    const std::function<void(const QString&)>& findings_;
    // EGN column of the patient being written; empty when the row has none.
    QString egn_;
};

}  // namespace

// Answers 1 at the first character outside the ASCII digits, so spaces, signs and slashes count.
// An empty string gives 0.
int HasNonDigit(const QString& s)
{
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return 1;
    return 0;
}

// Practice 1234567890 with UIN 2300000001 for March 2024 gives
// PL_1234567890_2300000001_202403.xml. Without a practice number the name starts with Error
// directly followed by the UIN, which makes the gap visible in the dialog. The year is padded to
// four digits and the month to two.
QString newPatientsFileName(const QVariant& practiceNumber, const QVariant& uin, int year, int month)
{
    const QString head = present(practiceNumber)
                             ? QStringLiteral("PL_") + safeNamePart(practiceNumber.toString()) + QLatin1Char('_')
                             : QStringLiteral("Error");
    return head + (present(uin) ? safeNamePart(uin.toString()) : QString()) + QLatin1Char('_') +
           QStringLiteral("%1%2.xml").arg(year, 4, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0'));
}

// Each part brings its own leading text or space, so an absent value leaves neither a label nor a
// double space behind.
QString includedPatientLine(const QVariantMap& p)
{
    QString line = QStringLiteral("Пациент");
    if (present(p.value("EGN"))) line += QStringLiteral(" с ЕГН: ") + p.value("EGN").toString();
    if (present(p.value("NAME"))) line += QStringLiteral(" Име ") + p.value("NAME").toString();
    if (present(p.value("FAMILI_NAME"))) line += QLatin1Char(' ') + p.value("FAMILI_NAME").toString();
    return line;
}

NewPatientsReport::NewPatientsReport(db::Database& db, std::function<void(const QString&)> findings,
                                     std::function<void(const QString&)> included)
    : findings_(std::move(findings)), included_(std::move(included)), db_(db)
{
    // Empty callbacks are replaced by ones that do nothing, because calling an empty std::function
    // throws. The rest of the class can then call both without testing.
    if (!findings_) findings_ = [](const QString&) {};
    if (!included_) included_ = [](const QString&) {};
}

NewPatientsReport::Outcome NewPatientsReport::run(const NewPatientsPeriod& period, int doctorId,
                                                  const std::function<QString(const QString&)>& chooseFile)
{
    // The results of an earlier run are wiped first, so path, error and count after this call
    // speak of this run alone.
    error_.clear();
    path_.clear();
    patients_ = 0;
    try {
        // The name is proposed from a short read: no transaction stays open while the dialog waits.
        const QVariantMap proposal = db::firstRow(db_, kDoctorSql, {doctorId});
        const QString chosen = chooseFile(
            newPatientsFileName(proposal.value("REG_PROFF_NUM"), proposal.value("UNIC_DOC_ID"), period.year, period.month));
        // An empty name is the dialog's way of saying no. Nothing has been opened or written at
        // this point, and error_ stays empty.
        if (chosen.isEmpty()) return Outcome::Cancelled;

        ReportFile file(FileEncoding::Utf8);
        // The file is opened before the transaction starts, so an unusable path is reported
        // without starting the snapshot.
        if (!file.open(chosen)) {
            error_ = file.error();
            return Outcome::Failed;
        }
        // The doctor and the patients as of one moment, whatever other workstations commit meanwhile.
        db::Transaction tra(db_, db::TransactionParams::snapshotReport());
        db::TransactionGuard guard(tra);
        NewPatientsWriter writer(file, findings_);
        // The doctor's row is read again here although the proposal already had it: the dialog may
        // have stayed open for long, and the header must match the same snapshot as the patients.
        writer.header(db::firstRow(tra, kDoctorSql, {doctorId}), period);

        db::Query q(db_, tra);
        // The registered patients who came in the month, along the index of their registration dates: the month's
        // newcomers, not the whole register. Equal numbers (none, for foreigners) in the order of their keys, sorted
        // once read rather than read along the numbers' index over the whole register.
        q.setSql(QStringLiteral("SELECT %1 FROM PATIENT WHERE %2 BETWEEN ? AND ? ORDER BY EGN, PATIENT_ID")
                     .arg(QLatin1String(kPatientColumns), patients::registeredSince()));
        // The two dates fill the placeholders in the order they stand in the statement, and
        // BETWEEN includes both bounds.
        q.setParams({period.first(), period.last()});
        for (q.open(); !q.eof(); q.next()) {
            // The record is written first and listed as included afterwards, so the count and the
            // list never run ahead of the file.
            writer.patient(q);
            ++patients_;
            included_(includedPatientLine({{QStringLiteral("EGN"), q.field(QStringLiteral("EGN"))},
                                           {QStringLiteral("NAME"), q.field(QStringLiteral("NAME"))},
                                           {QStringLiteral("FAMILI_NAME"), q.field(QStringLiteral("FAMILI_NAME"))}}));
        }
        // All rows have been read, so the query is closed and the transaction ended before the
        // document is completed; finishing the file does not hold the snapshot open.
        q.close();
        guard.commit();
        writer.footer();
        // The report counts as written only when finish() succeeds; until then path_ stays empty
        // and a failure carries the file's own error text.
        if (!file.finish(chosen)) {
            error_ = file.error();
            return Outcome::Failed;
        }
        path_ = chosen;
        return Outcome::Written;
    } catch (const db::DbError& e) {
        // Database errors from any step above, the first short read included, end here and become
        // an outcome with a text, so callers need not catch DbError from a run.
        error_ = QStringLiteral("Грешка при четене от базата данни: %1").arg(e.message());
        return Outcome::Failed;
    }
}

QString handOffFilePath()
{
    // A folder set in CommonVar takes precedence; the general application data folder serves only
    // when that one is empty.
    const QString base = CommonVar.AppDataDir.isEmpty() ? Folders::appDataDir() : CommonVar.AppDataDir;
    return Folders::join(Folders::join(base, QStringLiteral("Quorvel")), QStringLiteral("BName.txt"));
}

// Writes the report's absolute path as one line, puts the file in place and lets fileToUTFfile()
// process it there. The result is an error text that the window shows to the user; an empty one
// means nothing to report.
QString recodeHandOff(const QString& reportPath)
{
    const QString handOff = handOffFilePath();
    // QTemporaryFile does not create folders, so the target folder has to be ensured before the
    // file is opened.
    Folders::ensure(QFileInfo(handOff).absolutePath());
    // Written beside its place and moved there whole, so that a reader never meets half a line. It names a file
    // that has just been written and is read at once, so it is not forced to disk as well: that wait (several
    // milliseconds on a busy disk) would cost every report and protect nothing.
    QTemporaryFile f(handOff + QStringLiteral(".XXXXXX"));
    // The path is made absolute and given the platform's separators, so a reader does not depend
    // on this program's working folder.
    const QByteArray line = QDir::toNativeSeparators(QFileInfo(reportPath).absoluteFilePath()).toUtf8() + "\r\n";
    const auto failed = [&handOff](const QString& why) {
        return QStringLiteral("Файлът %1 не може да бъде записан: %2").arg(QDir::toNativeSeparators(handOff), why);
    };
    // The tests run in order and stop at the first failure. A short write counts as one, and the
    // flush brings out errors that buffering would hide.
    if (!f.open() || f.write(line) != line.size() || !f.flush()) return failed(f.errorString());
    // QTemporaryFile creates its file for the owner alone; the wider read rights let programs
    // under other accounts open it after the move.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    f.close();
    std::error_code ec;
    // QFile::rename() refuses to replace an existing file, and one from the previous report is
    // normally there; std::filesystem::rename() replaces it. Source and target share a folder, so
    // this is a plain rename and not a copy.
    std::filesystem::rename(QFile::encodeName(f.fileName()).toStdString(), QFile::encodeName(handOff).toStdString(), ec);
    if (ec) return failed(QString::fromLocal8Bit(ec.message().c_str()));
    // Switched off only after the move succeeded, since the temporary name is then gone. On every
    // earlier return automatic removal is still on and clears the temporary file away.
    f.setAutoRemove(false);
    return text::fileToUTFfile(handOff);
}

// ---------------------------------------------------------------------------------------------------------------

TNewPathReport::TNewPathReport(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("NewPathReport"));
    setWindowTitle(QStringLiteral("Новозаписани лица през месец"));

    const auto label = [this](const char* name, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    Label1 = label("Label1", QStringLiteral("Отчет на новозаписаните пациентски регистрации при общопрактикуващите лекари"));
    QFont heading = Label1->font();
    heading.setBold(true);
    // One point above the default font, so the heading follows the user's own font size.
    heading.setPointSizeF(heading.pointSizeF() + 1);
    Label1->setFont(heading);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignCenter);
    Label2 = label("Label2", QStringLiteral("За месец"));
    ComboBox1 = monthBox(this);
    Label2->setBuddy(ComboBox1);

    BitBtn1 = ui::button(this, "BitBtn1", QStringLiteral("Отчет"));
    BitBtn3 = ui::button(this, "BitBtn3", QStringLiteral("Печат"));
    BitBtn2 = ui::button(this, "BitBtn2", QStringLiteral("Изход"));
    BitBtn4 = ui::button(this, "BitBtn4", QStringLiteral("За помощ натиснете тук!"));

    Label4 = label("Label4", QStringLiteral("Грешки открити при генериране на отчета"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    // Both lists are filled by the program only. Memo2 is also the source of the printed list, so
    // edits there would end up on paper.
    Memo1->setReadOnly(true);
    Memo1->setPlainText(QStringLiteral("Начало"));
    Label5 = label("Label5", QStringLiteral("Новозаписани лица включени в отчета"));
    Memo2 = new QPlainTextEdit(this);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setReadOnly(true);
    Label7 = label("Label7", kReminder);
    Label7->setWordWrap(true);
    Label7->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));

    DateTimePicker1 = ui::datePicker(this, "DateTimePicker1");
    DateTimePicker1->setDate(QDate::currentDate());
    // The date picker, Label3 and Label6 are in no layout. Hiding them explicitly keeps them from
    // appearing at the window's top left corner when it is shown.
    DateTimePicker1->hide();
    Label3 = label("Label3", QStringLiteral("Дата на отчитане"));
    Label3->hide();
    Label6 = label("Label6", QStringLiteral("Внимание! Обработката не е приключила!"));
    Label6->hide();

    auto* month = new QHBoxLayout;
    month->addWidget(Label2);
    month->addWidget(ComboBox1);
    month->addStretch(1);
    month->addWidget(BitBtn1);
    month->addWidget(BitBtn3);

    auto* lists = new QGridLayout;
    lists->addWidget(Label4, 0, 0);
    lists->addWidget(Label5, 0, 1);
    lists->addWidget(Memo1, 1, 0);
    lists->addWidget(Memo2, 1, 1);
    // The findings get three fifths of the spare width and the included people two fifths.
    lists->setColumnStretch(0, 3);
    lists->setColumnStretch(1, 2);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(BitBtn4);
    bottom->addStretch(1);
    bottom->addWidget(BitBtn2);

    auto* box = new QVBoxLayout(this);
    box->addWidget(Label1);
    box->addLayout(month);
    box->addLayout(lists, 1);
    box->addWidget(Label7);
    box->addLayout(bottom);
    resize(760, 480);

    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, &QWidget::close);
    connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
}

// An explicitly set database_ comes first, then the one in the main window's data module. Null
// means neither exists yet, so callers test the pointer and the connection before use. The window
// owns neither of them.
db::Database* TNewPathReport::database() const
{
    if (database_) return database_;
    TMainForm* main = mainmenu::mainWindow();
    TDataModule1* dm = main ? main->dataModule1() : nullptr;
    return dm ? &dm->SanvoroDB : nullptr;
}

QString TNewPathReport::askForFile(const QString& proposedName)
{
    // A set chooseReportFile replaces the dialog entirely and must keep its contract: the chosen
    // path, or an empty string to cancel.
    if (chooseReportFile) return chooseReportFile(proposedName);
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.selectFile(proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

void TNewPathReport::addFinding(const QString& line) { Memo1->appendPlainText(line); }
void TNewPathReport::addIncluded(const QString& line) { Memo2->appendPlainText(line); }

void TNewPathReport::clearLists()
{
    Memo1->clear();
    Memo2->clear();
}

// The closing line and the reminder appear after every press, also when runReport() returned early
// or the user cancelled; they do not mean that a file was written.
void TNewPathReport::BitBtn1Click()
{
    clearLists();
    addFinding(QStringLiteral("Текущ статус"));
    addFinding(QString());
    runReport();
    addFinding(QStringLiteral("Край"));
    ui::showMessage(QStringLiteral("Внимание!"), kReminder);
}

void TNewPathReport::runReport()
{
    const int chosen = chosenMonth(ComboBox1);
    db::Database* db = database();
    // Without a chosen month or a connected database the press ends quietly, before the user is
    // asked for a file.
    if (chosen == 0 || !db || !db->isConnected()) return;

    // The callbacks write to this window's lists while the run is under way. They capture this,
    // which holds because the report object lives only within this function.
    NewPatientsReport report(*db, [this](const QString& l) { addFinding(l); }, [this](const QString& l) { addIncluded(l); });
    const auto outcome = report.run({CommonVar.CurrentYear, chosen}, CommonVar.DoctorId,
                                    [this](const QString& name) { return askForFile(name); });
    if (outcome == NewPatientsReport::Outcome::Failed) {
        ui::showMessage(QStringLiteral("Грешка"), QStringLiteral("Отчетът не е записан!\n%1").arg(report.error()));
        return;
    }
    // A cancelled dialog ends here without a message, as it was the user's own choice.
    if (outcome != NewPatientsReport::Outcome::Written) return;
    // The report is already complete at this point. A failure to hand over its path gives a
    // separate warning and leaves the report in place.
    const QString recodeError = recodeHandOff(report.path());
    if (!recodeError.isEmpty())
        ui::showMessage(QStringLiteral("Внимание!"), kNewPatientsRecodeError + QStringLiteral("\n") + recodeError);
}

void TNewPathReport::BitBtn3Click()
{
    // The form of the previous print is kept as a child until the next one, or until this window
    // goes, so it can still serve a preview. Deleting it first leaves a single child of that name;
    // deleting null does nothing.
    delete findChild<TOpisNewPat*>(QStringLiteral("OpPat"), Qt::FindDirectChildrenOnly);
    auto* opis = new TOpisNewPat(this);
    opis->setObjectName(QStringLiteral("OpPat"));
    QVariantMap practice;
    if (db::Database* db = database(); db && db->isConnected()) {
        try {
            ReportData data(*db);
            data.readForDoctor(CommonVar.DoctorId);
            for (const char* column : TOpisNewPat::practiceColumns())
                practice.insert(QLatin1String(column), data.value(QLatin1String(column)));
        } catch (const db::DbError& e) {
            // A failed read is reported but does not stop the print: the form is filled with
            // whatever practice data was gathered, possibly none.
            ui::showMessage(QStringLiteral("Грешка"),
                            QStringLiteral("Данните на практиката не могат да бъдат прочетени!\n%1").arg(e.message()));
        }
    }
    // The people are the lines now in the right-hand list, so the report has to be run before
    // there is anything to print.
    opis->fill(practice, ComboBox1->currentText(), Memo2->toPlainText());
    const QString printer = LocUser().placement(DocKind::AmbList).printerName;
    // A set showPreview receives the finished form in place of the usual preview window.
    if (showPreview) showPreview(opis->form(), printer);
    else report::ReportPainter::preview(opis->form(), printer, true, this);
}

void TNewPathReport::BitBtn4Click()
{
    auto& r = FormRegistry::instance();
    // Each form is looked up separately and skipped when the registry returns none, so the button
    // does nothing if neither is there.
    if (auto* movie = r.get<QWidget>(QStringLiteral("MovieForm"))) movie->setEnabled(true);
    if (auto* panel = r.get<TWizzForm>(QStringLiteral("WizzForm"))) panel->TakeMeHelp(1013);
}

void TNewPathReport::showReport()
{
    auto* window = FormRegistry::instance().get<TNewPathReport>(QStringLiteral("NewPathReport"));
    if (!window) return;
    // The lists are emptied each time the window is called up, so results of an earlier run are
    // not mistaken for new ones.
    window->clearLists();
    // Only a hidden window is centred; one that is already open stays where the user moved it.
    if (!window->isVisible()) centreOnMainWindow(window);
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace quorvel::fundreports
