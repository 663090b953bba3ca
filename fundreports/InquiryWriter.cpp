/*
 * Turns database rows into the XML of the practice report and raises findings for values that are
 * missing, malformed or out of range, without stopping the writing. header() opens PracticeInquiry
 * and Doctor and leaves them open, card() and the strike-off calls add to the Doctor, and footer()
 * closes both, so the calls must come in that order, with unregisteredPatient() between
 * beginUnregistered() and endUnregistered(). Cards and strike-offs share patientData(), which
 * reads the patient's columns from a given offset in either kind of row. onSheet_ and sheetNumber_
 * tell the messages which sheet, if any, is being written.
 */
#include "fundreports/InquiryWriter.h"

#include <optional>
#include <iterator>

#include "fundreports/InquiryReport.h"
#include "fundreports/MsgBoard.h"
#include "fundreports/ReportFile.h"
#include "fundreports/ReportText.h"

namespace quorvel::fundreports {

namespace {

bool present(const QVariant& v) { return v.isValid() && !v.isNull(); }
bool isOne(const QVariant& v) { return present(v) && v.toLongLong() == 1; }

QString str(const QVariant& v)
{
    if (!present(v)) return {};
    // Dates are written as yyyy-mm-dd, and a timestamp loses its time of day.
    if (v.typeId() == QMetaType::QDate) return v.toDate().toString(Qt::ISODate);
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date().toString(Qt::ISODate);
    return v.toString();
}

QString wholeNumber(const QVariant& v) { return present(v) ? QString::number(v.toLongLong()) : QString(); }

// A whole number padded on the left with "0" to at least width characters.
QString padded(qlonglong n, int width)
{
    // The sign takes one place of the width: 7 in width 4 gives 0007, and -7 gives -007. A longer
    // number is not cut, so 12345 stays five characters long and card() can notice it.
    const QString digits = QString::number(n < 0 ? -n : n).rightJustified(width - (n < 0 ? 1 : 0), QLatin1Char('0'));
    return n < 0 ? QLatin1Char('-') + digits : digits;
}

// A measurement column of the card: whole columns as whole numbers, FLOAT columns in plain decimal with the
// digits a single-precision value holds (a waist of 85.5 stays "85.5", not "85.5000000001").
QString measurement(const QVariant& v)
{
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) return significantText(v.toDouble(), 7);
    return wholeNumber(v);
}

// The text columns of the card that hold a number: an empty text counts as none typed.
bool typed(const QVariant& v) { return present(v) && !v.toString().trimmed().isEmpty(); }

using namespace inquirycols;

// Pairs an element name with the index of its card column. card() walks a list of these in array
// order, so the order of the entries is the order of the elements in the XML.
struct FlagColumn {
    const char* tag;
    int column;
};

const FlagColumn kPersonalFlags[] = {
    {"apSmoker", SMOKER},
    {"apLazyLive", BADLIFE},
    {"apAlcocholUp", ALCOHOL},
    {"apDiabetGraviditas", DIABETPREGNANT},
    {"apBearBigFoetus", PLODOVER4},
    {"apPolycystosysOvarialis", POLIKISTOZA},
    {"apPolyposysColon", POLIPOZA},
    {"apPostOperationColonRectum", COLORECT_CARC},
    {"apMorbusKron", KRON},
    {"apColitisUlcerosa", ULZEROZENKOLIT},
    {"apLongChemioTherapia", HORMONZAMEST},
    {"apDisplasyaGlandullaeMammae", DISPLAZBREST},
    {"apSecretionMastopathia", SECRETONBREST},
    {"apSecretionBlood", BLOOD_SECRETION},
    {"apDispHealRR", HAVE_HYPERTONY},
    {"apDispDiabetes1", DIABET},
    {"apDispDiabetes2", DIABET_TYPE2},
};

const FlagColumn kFamilyFlags[] = {
    {"afDiabet", FAMDIABET},
    {"afCaProstata", FAMCANCERPROSTAT},
    {"afCaColon", FAMCANCERCHERV},
    {"afCaGlanduleMamme", FAMCANCERBREST},
    {"afCaCancerOther", FAMCANCEROTHER},
};

// The register's disease groups in the order of the card's RiskGroupRegister.
const struct {
    // The numbers mean the same groups as in unregisterTag(), where 3 is colon and 4 is prostata;
    // 4 stands before 3 here because the array order is the output order.
    const char* tag;
    int illness;
} kRegisterFlags[] = {{"rgrDiabetes", 1}, {"rgrInfactInsult", 2}, {"rgrCaProstata", 4}, {"rgrCaColon", 3}, {"rgrCaGlanduleMamme", 5}};

// The strike-off elements by disease group (1 to 5).
const char* unregisterTag(int illness)
{
    switch (illness) {
    case 1: return "purDiabetes";
    case 2: return "purInfactInsult";
    case 3: return "purCaColon";
    case 4: return "purCaProstata";
    case 5: return "purCaGlanduleMamme";
    // A group outside 1 to 5 has no element, and unregisteredPatient() leaves such a row out.
    default: return nullptr;
    }
}

}  // namespace

namespace inquirycols {
// The SELECT of the cards is built from this list, and its rows are then read by position through
// the inquirycols indexes. A name added, removed or moved here needs the same change in the
// indexes, or values would land under the wrong tag.
const char* const kCardNames[] = {
    "KARDNUM", "YEARS_OLD", "HYPERTONIA", "BLOODPRESURE", "BLPRES_DIAST", "CENTRAL_FAT", "TALIA", "PATHEIGHT",
    "PATWEIGHT", "HOLESTEROL", "HDL", "TRIGLICERIDI", "BLOODSUGAR", "NUMCIGAR", "SMOKER", "BADLIFE", "ALCOHOL",
    "DIABETPREGNANT", "PLODOVER4", "POLIKISTOZA", "POLIPOZA", "COLORECT_CARC", "KRON", "ULZEROZENKOLIT",
    "HORMONZAMEST", "DISPLAZBREST", "SECRETONBREST", "BLOOD_SECRETION", "HAVE_HYPERTONY", "DIABET", "DIABET_TYPE2",
    "NO_FAMANAM", "FAMDIABET", "FAMHERTILLNES", "FAMCANCERCHERV", "FAMCANCERPROSTAT", "FAMCANCERBREST",
    "FAMCANCERMATOCH", "FAMCANCEROTHER", "FULLFILLED"};
// Used in two SELECTs, after the sheet's own columns and after the register's, so a position in
// this list is an offset from SheetPatient or StrikeOffPatient and not an index into the whole
// row.
const char* const kPatientNames[] = {
    "PATIENT_ID", "EGN", "EGN_ENCH", "IDENT_NUM", "BORN_DATE", "SEX", "SOCIAL_NUMBER", "COUNTRY_NUM",
    "UDOST_DOCUMENT", "UDOST_DATEIZD", "UDOST_VALIDFROM", "UDOST_VALIDTO", "EUROP_HEALTHCARD", "PERS_IDNUMBER",
    "PAT_ACTIV", "LOC_RZOK", "HELT_REGION", "NAME", "SECOND_NAME", "FAMILI_NAME"};
}  // namespace inquirycols

void InquiryWriter::flagElement(const char* tag, bool on)
{
    f_.raw("<");
    f_.raw(tag);
    f_.raw(on ? ">1</" : ">0</");
    f_.raw(tag);
    f_.raw(">");
}

void InquiryWriter::asciiElement(const char* tag, const QString& value)
{
    f_.raw("<");
    f_.raw(tag);
    f_.raw(">");
    // Nothing is escaped here and toLatin1() cannot carry Cyrillic, so this is for numbers, ISO
    // dates and codes only. Names and other free text go through f_.element().
    f_.raw(value.toLatin1().constData());
    f_.raw("</");
    f_.raw(tag);
    f_.raw(">");
}

void InquiryWriter::critical(const QString& text) { findings_.critical(text); }
void InquiryWriter::warning(const QString& text) { findings_.warning(text); }

QString InquiryWriter::aboutSheet(const QString& text) const
{
    // Within a card the text ends in a label such as "N: " and gets the sheet number and an
    // exclamation mark; elsewhere it is returned as it came. A sheet with no number leaves that
    // place blank.
    return onSheet_ ? text + sheetNumber_ + QStringLiteral("!") : text;
}

void InquiryWriter::header(const QVariantMap& d, const QDate& first, const QDate& last)
{
    f_.raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<PracticeInquiry>\r\n");
    const QString practice = str(d.value("REG_PROFF_NUM"));
    // The code is passed on even when empty, while PracticeName below is skipped when null. A key
    // missing from the map gives an invalid value, so an empty map leads to the same findings as
    // null columns.
    f_.element("PracticeCode", practice);
    if (practice.isEmpty()) critical(QStringLiteral("Липсва номер на практиката!"));
    else if (LeadingTokenLength(practice) != 10) critical(QStringLiteral("Номера на практиката не е десет символен!"));

    const QVariant name = d.value("PRACTIC_NAME");
    if (present(name)) f_.element("PracticeName", str(name));
    else critical(QStringLiteral("Липсва име на практиката!"));

    asciiElement("DateFrom", first.toString(Qt::ISODate));
    asciiElement("DateTo", last.toString(Qt::ISODate));
    const QVariant rzok = d.value("LOC_RZOK");
    f_.element("RZOK", str(rzok));
    if (!present(rzok)) critical(QStringLiteral("Липсва РЗОК код в данните на лекаря!"));
    const QVariant region = d.value("HELT_REG");
    f_.element("zdrRajon", str(region));
    f_.lineBreak();
    if (!present(region)) critical(QStringLiteral("Липсва номер на здравен район в данните на лекаря!"));

    // Doctor stays open at the end of this method: the cards and the strike-offs belong inside it,
    // and footer() closes it.
    f_.raw("<Doctor>");
    const QVariant firstName = d.value("FIRST_NAME"), second = d.value("SECOND_NAME"), family = d.value("FAMILI_NAME");
    QString fullName = str(firstName);
    if (present(second)) fullName += QLatin1Char(' ') + str(second);
    if (present(family)) fullName += QLatin1Char(' ') + str(family);
    f_.element("FullName", fullName);
    if (!present(firstName)) critical(QStringLiteral("Липсва първото име на лекаря!"));
    if (!present(second)) critical(QStringLiteral("Липсва второто име на лекаря!"));
    if (!present(family)) critical(QStringLiteral("Липсва фамилията на лекаря!"));
    const QString uin = str(d.value("UNIC_DOC_ID"));
    f_.element("UIN", uin);
    if (LeadingTokenLength(uin) != 10)
        critical(QStringLiteral("Вашия код за УИН е с брой символи различен от 10. Това е непозволено!"));
}

void InquiryWriter::card(const QVariantList& sheet, const QVariantList& card, const QSet<int>& illnesses)
{
    // From here to the reset at the end, aboutSheet() adds this sheet's number, including for
    // findings raised inside patientData() and inductionData().
    onSheet_ = true;
    sheetNumber_ = wholeNumber(sheet.at(AMBULATLIST_NUM));

    f_.raw("<InquiryCard>");
    const QVariant& cardNumber = card.at(KARDNUM);
    if (present(cardNumber)) {
        // The number is written at any length and only reported when too long: 12 gives 0012,
        // while 12345 is written whole with a finding. A null number leaves the element out. The
        // sheet number below follows the same rule with six places.
        const QString text = padded(cardNumber.toLongLong(), 4);
        asciiElement("NumberInquiry", text);
        f_.lineBreak();
        if (text.size() > 4) critical(aboutSheet(QStringLiteral("Много голям номер на анкетна карта при амбулаторен лист N: ")));
    } else {
        critical(aboutSheet(QStringLiteral("Липсва номер на анкетна карта при амбулаторен лист N: ")));
    }

    const QVariant& sheetNumber = sheet.at(AMBULATLIST_NUM);
    if (present(sheetNumber)) {
        const QString text = padded(sheetNumber.toLongLong(), 6);
        asciiElement("NumberAmbulSheet", text);
        f_.lineBreak();
        if (text.size() > 6) critical(aboutSheet(QStringLiteral("Много голям номер на амбулаторен лист N: ")));
    } else {
        critical(aboutSheet(QStringLiteral("Липсва номер на амбулаторен лист N: ")));
    }

    const QVariant& date = sheet.at(OBSERV_DATA);
    if (present(date)) {
        asciiElement("DateAmbulSheet", str(date));
        f_.lineBreak();
    } else {
        critical(aboutSheet(QStringLiteral("Липсва дата на амбулаторен лист N: ")));
    }

    const QVariant& age = card.at(YEARS_OLD);
    if (present(age)) {
        // The age comes from the card and is not worked out from the birth date; one under 18 is
        // written as well as reported.
        asciiElement("AgeOld", wholeNumber(age));
        f_.lineBreak();
        if (age.toLongLong() < 18) critical(aboutSheet(QStringLiteral("Възраст на пациент под 18г. при амбулаторен лист N: ")));
    } else {
        critical(aboutSheet(QStringLiteral("Липсва възраст на пациент при амбулаторен лист N: ")));
    }

    patientData(sheet, SheetPatient);
    inductionData(card);

    f_.raw("<AnamnesisPersonaly>");
    // This flag is a constant 1 and reads no column, unlike afNoData further down.
    flagElement("apNoData", true);
    f_.lineBreak();
    for (const FlagColumn& fc : kPersonalFlags) {
        // A null column and a value other than 1 both give 0, so each flag in the list is present
        // in the XML whatever the card holds.
        flagElement(fc.tag, isOne(card.at(fc.column)));
        f_.lineBreak();
    }
    f_.raw("</AnamnesisPersonaly><AnamnesisFamily>");
    // The fund reads this flag as given: "1" only for a card that says there are family data (NO_FAMANAM not 1).
    const QVariant& noFamily = card.at(NO_FAMANAM);
    // NO_FAMANAM 0 gives 1, 1 gives 0, and null gives 0 as well, so a card where nothing was
    // entered does not claim family data.
    flagElement("afNoData", present(noFamily) && noFamily.toLongLong() != 1);
    f_.lineBreak();
    for (const FlagColumn& fc : kFamilyFlags) {
        flagElement(fc.tag, isOne(card.at(fc.column)));
        f_.lineBreak();
    }
    f_.raw("</AnamnesisFamily><RiskGroupRegister>");
    // These flags come from the register in the main database and not from the card; a group that
    // is not in the table is ignored.
    for (const auto& r : kRegisterFlags)
        flagElement(r.tag, illnesses.contains(r.illness));
    f_.raw("</RiskGroupRegister>\r\n");
    flagElement("IsFull", isOne(card.at(FULLFILLED)));
    f_.lineBreak();
    f_.raw("</InquiryCard>");
    onSheet_ = false;
}

void InquiryWriter::inductionData(const QVariantList& c)
{
    const bool markedFull = isOne(c.at(FULLFILLED));
    const auto line = [this](const char* tag, const QString& value) {
        asciiElement(tag, value);
        f_.lineBreak();
    };
    // A column stored as a number, with its range (both ends in) and the findings when missing or outside.
    const auto ranged = [&](const char* tag, int column, double low, double high, const QString& outside,
                            const QString& missing) {
        const QVariant& v = c.at(column);
        if (!present(v)) {
            critical(aboutSheet(missing));
            return;
        }
        line(tag, measurement(v));
        // The value is already written by now, so the range decides about the finding only. For
        // the waist, 40 and 224 pass and 225 is reported.
        if (v.toDouble() < low || v.toDouble() > high) critical(aboutSheet(outside));
    };
    // A laboratory value stored as text with either decimal separator.
    struct Lab {
        const char* tag;
        int column;
        double high;
        QString outside;
        QString missingWhenFull;  // empty: a missing value is always a finding (missingAlways)
        QString missingAlways;
        QString incorrect;
        bool incorrectAboutSheet;
    };
    const auto lab = [&](const Lab& l) {
        const QVariant& v = c.at(l.column);
        if (!typed(v)) {
            // An empty text has three outcomes: a finding and no element when missingAlways is
            // set, the same when the card is marked full, and otherwise the element with 0 and no
            // finding.
            if (!l.missingAlways.isEmpty()) {
                critical(aboutSheet(l.missingAlways));
            } else if (markedFull) {
                critical(aboutSheet(l.missingWhenFull));
            } else {
                // The fund's reader takes the default on a line of its own.
                f_.raw("<");
                f_.raw(l.tag);
                f_.raw(">\r\n0</");
                f_.raw(l.tag);
                f_.raw(">\r\n");
            }
            return;
        }
        const std::optional<double> value = readDecimal(v.toString());
        // Unreadable text leaves an empty element, so unlike a value reported as missing its tag
        // is still there.
        if (!value) {
            line(l.tag, QString());
            critical(l.incorrectAboutSheet ? aboutSheet(l.incorrect) : l.incorrect);
            return;
        }
        line(l.tag, significantText(*value));
        // The written text is rounded to three digits but the unrounded value is tested: 19.94 is
        // written as 19.9 and still reported against a limit of 19.9.
        if (*value < 0 || *value > l.high) critical(aboutSheet(l.outside));
    };

    f_.raw("<InductionData>");
    flagElement("idHealRR", isOne(c.at(HYPERTONIA)));
    f_.lineBreak();

    const QVariant& systolic = c.at(BLOODPRESURE);
    // Systolic pressure is taken as text and parsed by readWhole() instead of going through
    // ranged(): 120 is written as it is, while 120/80 gives an empty element and a finding.
    if (!typed(systolic)) {
        critical(aboutSheet(QStringLiteral("Липсва стойност за систолично налягане! Амб. лист N: ")));
    } else if (const std::optional<qlonglong> s = readWhole(systolic.toString())) {
        line("idSystolno", QString::number(*s));
        if (*s < 60 || *s > 360)
            critical(aboutSheet(QStringLiteral("Систолично налягане извън интервала 60/360 mmHg! Амб. лист N: ")));
    } else {
        line("idSystolno", QString());
        critical(aboutSheet(QStringLiteral("Некоректна стойност за систолично налягане! Амб. лист N: ")));
    }
    ranged("idDiastolno", BLPRES_DIAST, 40, 180, QStringLiteral("Диастолично налягане извън интервала 40/180 mmHg! Амб. лист N: "),
           QStringLiteral("Липсва стойност за диастолично налягане! Амб. лист N: "));
    flagElement("idObesitas", isOne(c.at(CENTRAL_FAT)));
    f_.lineBreak();
    ranged("idGirtWaist", TALIA, 40, 224, QStringLiteral("Обиколка на талията извън интервала 40/224! Амб. лист N: "),
           QStringLiteral("Липсва стойност за обиколка на талията! Амб. лист N: "));
    ranged("idHeight", PATHEIGHT, 70, 240, QStringLiteral("Ръст извън интервала 70/240 см! Амб. лист N: "),
           QStringLiteral("Липсва стойност за ръст! Амб. лист N: "));
    ranged("idWeight", PATWEIGHT, 40, 240, QStringLiteral("Тегло извън интервала 40/240 кг! Амб. лист N: "),
           QStringLiteral("Липсва стойност за тегло! Амб. лист N: "));

    lab({"idTH", HOLESTEROL, 19.9, QStringLiteral("Общ холестерол извън интервала 0.01/19.9! Амб. лист N: "),
         QStringLiteral("Маркирали сте, че картата е попълнена, а липсва стойност за холестерол!! Амб. лист N: "), QString(),
         QStringLiteral("Некоректна стойност за общ холестерол!"), false});
    lab({"idHDL", HDL, 16, QStringLiteral("HDL извън интервала 0.01/16! Амб. лист N: "),
         QStringLiteral("Маркирали сте, че картата е попълнена, а липсва стойност за HDL!! Амб. лист N: "), QString(),
         QStringLiteral("Некоректна стойност за HDL! Амб. лист N: "), true});
    lab({"idTG", TRIGLICERIDI, 19.9, QStringLiteral("Триглицериди извън интервала 0.01/19.9! Амб. лист N: "),
         QStringLiteral("Маркирали сте, че картата е попълнена, а липсва стойност за триглицериди!! Амб. лист N: "), QString(),
         QStringLiteral("Некоректна стойност за триглицериди! Амб. лист N: "), true});
    // Blood sugar has missingAlways set, so the full mark plays no part: an empty value is
    // reported on every card and never defaulted to 0.
    lab({"idGlucose", BLOODSUGAR, 25, QStringLiteral("Кръвна захар извън интервала 0/25! Амб. лист N: "), QString(),
         QStringLiteral("Липсва стойност за кръвна захар! Амб. лист N: "),
         QStringLiteral("Некоректна стойност за кръвна захар! Амб. лист N: "), true});

    const QVariant& cigarettes = c.at(NUMCIGAR);
    if (present(cigarettes)) {
        line("idCigarreteDay", wholeNumber(cigarettes));
        if (cigarettes.toLongLong() < 0 || cigarettes.toLongLong() > 128)
            critical(aboutSheet(QStringLiteral("Брой цигари извън интервала 0/128 бр.! Амб. лист N: ")));
    } else {
        // No entry is written as 0 cigarettes, with no finding.
        asciiElement("idCigarreteDay", QStringLiteral("0"));
    }
    f_.raw("</InductionData>");
}

void InquiryWriter::patientData(const QVariantList& row, int offset)
{
    // Maps a patient column to its place in either row type. It returns a reference into row, so
    // the result must not be kept longer than that row.
    const auto p = [&row, offset](int column) -> const QVariant& { return row.at(offset + column); };
    egn_ = str(p(EGN));
    const QVariant& ident = p(IDENT_NUM);
    const QVariant& country = p(COUNTRY_NUM);
    const QVariant& social = p(SOCIAL_NUMBER);

    f_.raw("<PatientData>");
    // A patient with an IDENT_NUM gets ten zeros in place of the EGN, and the length check is then
    // skipped because the EGN itself is not written.
    f_.element("EGN", present(ident) ? QStringLiteral("0000000000") : egn_);
    if (!present(ident) && LeadingTokenLength(egn_) != 10)
        critical(aboutPatient(QStringLiteral("ЕГН на пациента не е десет символно! ЕГН: ")));

    // Either mark brings the LNCH block with birth date and sex; for other patients the block is
    // left out. The warning at its end is raised each time, whether or not the data are complete.
    if (isOne(p(EGN_ENCH)) || present(ident)) {
        f_.raw("<LNCH>");
        const QVariant born = p(BORN_DATE);
        if (present(born)) {
            asciiElement("dateBirth", str(born));
            f_.lineBreak();
        } else {
            critical(aboutPatient(QStringLiteral("Липсва дата на раждане! ЕГН: ")));
        }
        const QVariant sex = p(SEX);
        if (present(sex)) {
            // A Latin "M" typed for male counts as the Cyrillic "М".
            const QString s = str(sex).trimmed();
            const bool male = s == QStringLiteral("М") || s == QStringLiteral("M");
            // Anything other than the two letters, an unexpected text included, is written as 1.
            f_.element("Sex", male ? QStringLiteral("0") : QStringLiteral("1"));
        } else {
            critical(aboutPatient(QStringLiteral("Липсва пол! ЕГН: ")));
        }
        f_.raw("</LNCH>");
        warning(aboutPatient(QStringLiteral("Пациента е с ЕНЧ! ЕГН: ")));
    }

    if (present(social)) f_.element("SS_No", str(social));

    if (present(country)) {
        f_.raw("<COUNTRY>");
        // A social number makes the country BG whatever COUNTRY_NUM holds, and the two-character
        // check then does not apply.
        const QString code = present(social) ? QStringLiteral("BG") : str(country);
        f_.element("COUNTRYCODE", code);
        if (!present(social) && code.size() > 2)
            warning(aboutSheet(QStringLiteral("Маркиран е код на държава за чужденец, като кода е с големина над 2 символа! Амб. лист N: ")));
        if (present(ident)) {
            f_.element("COUNTRYIDNO", str(ident));
            if (str(ident).size() > 20)
                warning(aboutSheet(QStringLiteral(
                    "Маркиран е идентификационен номер на чужденец, като кода е с големина над 20 символа! Амб. лист N: ")));
        } else {
            critical(aboutSheet(QStringLiteral(
                "Маркиран е идентификационен номер на чужденец, но не е маркиран код на държава! Амб. лист N: ")));
        }
        const QVariant document = p(UDOST_DOCUMENT);
        if (present(document)) f_.element("Type_CERTIFICATE", str(document));
        else
            critical(aboutSheet(QStringLiteral(
                "Маркиран е идентификационен номер на чужденец, но не е маркиран видът на удостоверителния документ! Амб. лист N: ")));
        // The fields written through this are optional: a null one is left out without a finding.
        const auto whenPresent = [&](const char* tag, int column) {
            const QVariant& v = p(column);
            if (present(v)) f_.element(tag, str(v));
        };
        whenPresent("DateIssue", UDOST_DATEIZD);
        whenPresent("DateFrom", UDOST_VALIDFROM);
        whenPresent("DateTo", UDOST_VALIDTO);
        whenPresent("EHIC_No", EUROP_HEALTHCARD);
        whenPresent("PersID_No", PERS_IDNUMBER);
        f_.raw("</COUNTRY>");
    }

    // An inactive foreigner belongs to no fund and no region of ours.
    const QVariant active = p(PAT_ACTIV);
    // All four conditions are needed. A null PAT_ACTIV does not count as inactive, and an inactive
    // patient without IDENT_NUM or COUNTRY_NUM goes through the normal codes and their findings.
    const bool noFund = present(active) && active.toLongLong() == 0 && present(ident) && present(country);
    if (noFund) {
        f_.element("RZOK", QString());
        f_.element("zdrRajon", QString());
    } else {
        const QVariant rzok = p(LOC_RZOK);
        // A null code and the bare digit 3 are both written as 03 and reported; another code is
        // written unchanged.
        if (present(rzok) && str(rzok) != QStringLiteral("3")) {
            f_.element("RZOK", str(rzok));
        } else {
            f_.element("RZOK", QStringLiteral("03"));
            critical(aboutPatient(QStringLiteral("Липсва код на РЗОК за пациент с ЕГН: ")));
        }
        const QVariant region = p(HELT_REGION);
        if (present(region)) {
            f_.element("zdrRajon", str(region));
        } else {
            // A missing region is replaced by 05, so the element is filled even though the finding
            // is raised.
            f_.element("zdrRajon", QStringLiteral("05"));
            critical(aboutPatient(QStringLiteral("Липсва код на здравен район за пациент с ЕГН: ")));
        }
    }
    f_.lineBreak();

    f_.raw("<Name>");
    const QVariant given = p(NAME), sur = p(SECOND_NAME), family = p(FAMILI_NAME);
    f_.element("Given", str(given));
    f_.element("Sur", str(sur));
    f_.element("Family", str(family));
    f_.raw("</Name></PatientData>");
    if (!present(given)) critical(aboutPatient(QStringLiteral("Липсва име за пациент с ЕГН: ")));
    if (!present(sur)) critical(aboutPatient(QStringLiteral("Липсва бащино име за пациент с ЕГН: ")));
    if (!present(family)) critical(aboutPatient(QStringLiteral("Липсва фамилно име за пациент с ЕГН: ")));
}

// InquiryReport::run() calls this once, before the first patient, and not at all when there is
// none; the matching end tag comes from endUnregistered().
void InquiryWriter::beginUnregistered() { f_.raw("<RiskGroupUnRegister>\r\n"); }

void InquiryWriter::unregisteredPatient(const QList<QVariantList>& rows)
{
    if (rows.isEmpty()) return;
    // A strike-off belongs to no sheet, so aboutSheet() must add no number to messages raised in
    // patientData().
    onSheet_ = false;
    f_.raw("<Patient>\r\n");
    // The rows must all belong to one patient, as the caller groups them: the personal data are
    // taken from the first row alone.
    patientData(rows.constFirst(), StrikeOffPatient);
    f_.raw("<PatientUnRegister>");
    for (const QVariantList& r : rows) {
        const char* tag = unregisterTag(int(r.at(ILLNES).toLongLong()));
        // The row is dropped without a finding. If all of a patient's rows are dropped, the
        // Patient element is still written, with an empty PatientUnRegister.
        if (!tag) continue;
        f_.raw("<");
        f_.raw(tag);
        f_.raw(">");
        asciiElement("DateUnregister", str(r.at(DATE_UNREG)));
        const QVariant& reason = r.at(UNREG_REASON);
        if (present(reason)) {
            const QString code = unregisterReasonCode(reason.toString());
            // "Летален изход" gives 4. A text not in the list gives an empty element and a
            // finding, a null reason a finding and no element.
            asciiElement("ReasonUnregister", code);
            if (code.isEmpty())
                critical(aboutPatient(QStringLiteral("Некоректна причина за отписване от регистър рискови групи за пациент с ЕГН: ")));
        } else {
            critical(aboutPatient(QStringLiteral("Не е попълнена причина за отписване от регистър рискови групи за пациент с ЕГН: ")));
        }
        f_.raw("</");
        f_.raw(tag);
        f_.raw(">");
    }
    f_.raw("</PatientUnRegister></Patient>\r\n");
}

void InquiryWriter::endUnregistered() { f_.raw("</RiskGroupUnRegister>\r\n"); }

// Closes what header() opened, so it must come last, after any strike-off block has been ended.
void InquiryWriter::footer() { f_.raw("</Doctor>\r\n</PracticeInquiry>\r\n"); }

}  // namespace quorvel::fundreports
