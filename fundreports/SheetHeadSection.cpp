/*
 * Writes the opening part of a sheet in the monthly report: number, date, time, payment mark,
 * hired or substitute doctor, patient and incidental-visit mark. Columns are fetched by name,
 * values go to the report file, and gaps or contradictions go to the findings without stopping the
 * output. Two things are remembered in the object: the previous sheet's number, for the duplicate
 * check, and the patient's region, which the patient part sets and the incidental-visit check
 * reads afterwards. The duplicate check is a separate call that writes nothing to the file.
 */
#include "fundreports/SheetHeadSection.h"

#include <QDate>
#include <QTime>

#include "fundreports/MonthReport.h"
#include "fundreports/MsgBoard.h"
#include "fundreports/ReportFile.h"
#include "fundreports/ReportText.h"

namespace quorvel::fundreports {

namespace {

bool isNull(const QVariant& v) { return !v.isValid() || v.isNull(); }
QString str(const QVariant& v) { return isNull(v) ? QString() : v.toString(); }
QString isoDate(const QVariant& v) { return isNull(v) ? QString() : v.toDate().toString(Qt::ISODate); }
QVariant col(const SheetField& sheet, const char* name) { return sheet(QString::fromLatin1(name)); }

}  // namespace

// The number without padding, as messages and the duplicate check use it; null gives an empty
// text, not "0".
QString sheetNumberText(const SheetField& sheet)
{
    const QVariant v = col(sheet, "AMBULATLIST_NUM");
    return isNull(v) ? QString() : QString::number(v.toLongLong());
}

QString patientEgnText(const SheetField& sheet) { return str(col(sheet, "EGN")); }

SheetHeadSection::SheetHeadSection(ReportFile& file, ReportFindings& findings, bool specialist, const QString& doctorRegion)
    : file_(file), findings_(findings), specialist_(specialist), doctorRegion_(doctorRegion)
{
}

// Compares with the sheet checked just before, so the sheets must come ordered by number. 12, 12,
// 13 gives one finding, while 12, 13, 12 gives none.
void SheetHeadSection::checkDuplicate(const SheetField& sheet)
{
    const QString n = sheetNumberText(sheet);
    // Sheets without a number are stopped by the month's pre-checks; two of them are not one number twice.
    if (!n.isEmpty() && hadPrevious_ && n == previousNumber_)
        findings_.critical(QStringLiteral("Дублиран амбулаторен лист с номер: %1!").arg(n));
    previousNumber_ = n;
    // A sheet without a number clears the memory, so the next one has nothing to match.
    hadPrevious_ = !n.isEmpty();
}

// The calls follow the order of the elements in the file. writePatient must also run before the
// incidental-visit check, which uses the region it leaves in patientRegion_.
void SheetHeadSection::write(const SheetField& sheet)
{
    const QString n = sheetNumberText(sheet);
    const QString egn = patientEgnText(sheet);

    // 42 becomes "000042"; a missing number stays empty instead of turning into six zeros.
    file_.element("NoAl", n.isEmpty() ? n : n.rightJustified(6, QLatin1Char('0')));
    file_.element("dataAl", isoDate(col(sheet, "OBSERV_DATA")));
    file_.lineBreak();

    // Only reports and writes nothing. It needs a visit marked primary, at the practice or at
    // home, together with the consultation mark and both dates. From 1 March to 31 March is 30
    // days and passes; 1 April is 31 and is reported.
    if (specialist_) {
        const QString primary = QStringLiteral("първичен");
        const QVariant date = col(sheet, "OBSERV_DATA"), first = col(sheet, "DATE_FIRST_VIS");
        if ((str(col(sheet, "AMB_OBS_SUB")) == primary || str(col(sheet, "DOM_OBS_SUB")) == primary) &&
            markSet(col(sheet, "KONSULT_OBS")) && !isNull(date) && !isNull(first) && first.toDate().daysTo(date.toDate()) > 30)
            findings_.critical(QStringLiteral("Повече от 30 дена между вторичен и първичен преглед! за пациент с ЕГН: ") + egn +
                               QStringLiteral(" и амб. лист N: ") + n + QStringLiteral("!"));
    }

    const QVariant time = col(sheet, "OBSERV_TIME");
    file_.element("time", isNull(time) ? QString() : time.toTime().toString(QStringLiteral("HH:mm:ss")));
    file_.lineBreak();
    // The sense is inverted: a set PAY_OBSERV gives 0, while 0 or null gives 1.
    file_.raw(markSet(col(sheet, "PAY_OBSERV")) ? "<Pay>0</Pay>\r\n" : "<Pay>1</Pay>\r\n");

    writeHiredDoctor(sheet, egn, n);
    writePatient(sheet, egn, n);

    file_.raw("<Disadv>0</Disadv>\r\n");
    const bool incidental = markSet(col(sheet, "INCIDENT_VISIT"));
    file_.raw(incidental ? "<Incidentally>1</Incidentally>\r\n" : "<Incidentally>0</Incidentally>\r\n");
    // An empty region means that it was missing or left blank on purpose, so it is not compared.
    if (!incidental && !specialist_ && !patientRegion_.isEmpty() && patientRegion_ != doctorRegion_)
        findings_.warning(QStringLiteral("Пациентът е от чужд район, но в листа не е маркирано инцидентно посещение! Амб. лист N: ") +
                          n + QStringLiteral("!"));
}

// The element needs the current-substitute mark, one of the two kinds, and both the UIN and the
// name. If any is lacking it is left out without a finding.
void SheetHeadSection::writeHiredDoctor(const SheetField& sheet, const QString& egn, const QString& n)
{
    const bool hired = markSet(col(sheet, "CONTRACT_DOC"));
    const QVariant uin = col(sheet, "ZAM_DOC_UIN"), name = col(sheet, "SEC_DOCNAME");
    if (!markSet(col(sheet, "CURRENT_ZAM_DOC")) || !(hired || markSet(col(sheet, "REPLACE_DOC"))) || isNull(uin) || isNull(name))
        return;
    file_.raw("<Hired_Subst>");
    // With both kinds ticked, hired wins.
    file_.element("H_S", hired ? QStringLiteral("0") : QStringLiteral("1"));
    file_.element("UINH_S", uin.toString());
    // Counts up to the first blank, so a ten-character UIN filled up with trailing blanks passes.
    // The value has already been written as stored.
    if (LeadingTokenLength(uin.toString()) != 10)
        findings_.critical(QStringLiteral("Грешен УИН на заместващ лекар! за пациент с ЕГН: ") + egn + QStringLiteral(" и амб. лист N: ") +
                           n + QStringLiteral("!"));
    file_.element("FullNameH_S", name.toString());
    file_.raw("</Hired_Subst>\r\n");
}

// No branch returns early, so the patient element is closed whatever is missing. Messages about
// the person end in the EGN, those about the foreign documents in the sheet number.
void SheetHeadSection::writePatient(const SheetField& sheet, const QString& egn, const QString& n)
{
    const QVariant egnValue = col(sheet, "EGN"), ident = col(sheet, "IDENT_NUM"), social = col(sheet, "SOCIAL_NUMBER");
    const QString egnEnd = egn + QStringLiteral("!");

    file_.raw("<Patient>\r\n");
    // Three cases: no EGN gives an empty element, an identification number gives ten zeros in
    // place of the EGN, and otherwise the EGN is written and its length checked. The first case
    // wins even when an identification number is present.
    if (isNull(egnValue)) {
        file_.element("EGN", QString());
    } else if (!isNull(ident)) {
        file_.element("EGN", QStringLiteral("0000000000"));
    } else {
        file_.element("EGN", egn);
        if (LeadingTokenLength(egn) != 10) findings_.critical(QStringLiteral("ЕГН на пациента не е десет символно! ЕГН: ") + egnEnd);
    }

    // Entered for the mark or for an identification number, whichever is there. A missing birth
    // date or sex leaves out its element and is reported, and the warning follows in either case.
    if (markSet(col(sheet, "EGN_ENCH")) || !isNull(ident)) {
        file_.raw("<LNCH>");
        const QVariant born = col(sheet, "BORN_DATE");
        if (isNull(born)) {
            findings_.critical(QStringLiteral("Липсва дата на раждане! ЕГН: ") + egnEnd);
        } else {
            file_.element("dateBirth", isoDate(born));
            file_.lineBreak();
        }
        const QVariant sex = col(sheet, "SEX");
        if (isNull(sex)) {
            findings_.critical(QStringLiteral("Липсва пол! ЕГН: ") + egnEnd);
        } else {
            // A Latin "M" typed in place of the Cyrillic one still means male.
            const QString s = sex.toString();
            // Any other stored text, not just the female letter, gives 1.
            const bool male = s == QStringLiteral("М") || s == QLatin1String("M");
            file_.element("Sex", male ? QStringLiteral("0") : QStringLiteral("1"));
        }
        file_.raw("</LNCH>");
        findings_.warning(QStringLiteral("Пациента е с ЕНЧ! ЕГН: ") + egnEnd);
    }
    if (!isNull(social)) file_.element("SS_No", social.toString());

    const QVariant country = col(sheet, "COUNTRY_NUM");
    if (!isNull(country)) {
        file_.raw("<COUNTRY>");
        // A social number makes the country "BG" whatever COUNTRY_NUM holds, so the length check
        // applies only to the stored code.
        if (!isNull(social)) {
            file_.element("COUNTRYCODE", QStringLiteral("BG"));
        } else {
            file_.element("COUNTRYCODE", country.toString());
            if (country.toString().size() > 2)
                findings_.warning(QStringLiteral("Маркиран е код на държава за чужденец, като кода е с големина над 2 символа! Aмб. лист N: ") +
                                  n + QStringLiteral("!"));
        }
        if (isNull(ident)) {
            findings_.critical(QStringLiteral("Маркиран е код на държава за чужденец, но не е попълнен идентификационен номер! Aмб. лист N: ") +
                               n + QStringLiteral("!"));
        } else {
            file_.element("COUNTRYIDNO", ident.toString());
            // The limits warn but do not cut: a number of 21 characters is already in the file in
            // full.
            if (ident.toString().size() > 20)
                findings_.warning(
                    QStringLiteral("Маркиран е идентификационен номер на чужденец, като кода е с големина над 20 символа! Aмб. лист N: ") + n +
                    QStringLiteral("!"));
        }
        const QVariant document = col(sheet, "UDOST_DOCUMENT");
        if (isNull(document))
            findings_.critical(
                QStringLiteral("Маркиран е идентификационен номер на чужденец, но не е маркиран видът на удостоверителния документ! Амб. лист N: ") +
                n + QStringLiteral("!"));
        else
            file_.element("Type_CERTIFICATE", document.toString());
        // These dates and the texts below are optional: a null leaves out the element and raises
        // no finding.
        const auto optionalDate = [&](const char* tag, const char* column) {
            const QVariant v = col(sheet, column);
            if (!isNull(v)) file_.element(tag, isoDate(v));
        };
        optionalDate("DateIssue", "UDOST_DATEIZD");
        optionalDate("DateFrom", "UDOST_VALIDFROM");
        optionalDate("DateTo", "UDOST_VALIDTO");
        const auto optionalText = [&](const char* tag, const char* column) {
            const QVariant v = col(sheet, column);
            if (!isNull(v)) file_.element(tag, v.toString());
        };
        optionalText("EHIC_No", "EUROP_HEALTHCARD");
        optionalText("PersID_No", "PERS_IDNUMBER");
        file_.raw("</COUNTRY>");
    }

    // The object serves sheet after sheet; without this the last patient's region could raise a
    // warning on a sheet that has none.
    patientRegion_.clear();
    // All three must hold: the activity code "0", an identification number and a country. Then
    // both region elements are written empty and nothing is reported.
    const bool unregisteredForeigner = str(col(sheet, "PAT_ACTIV")) == QLatin1String("0") && !isNull(ident) && !isNull(country);
    if (unregisteredForeigner) {
        file_.element("RZOK", QString());
        file_.element("ZdrRajon", QString());
    } else {
        const QVariant rzok = col(sheet, "LOC_RZOK");
        // A null or a bare "3" is written as "03" and reported. patientRegion_ stays empty then,
        // so the sheet does not also get the warning about a foreign region.
        if (!isNull(rzok) && rzok.toString() != QLatin1String("3")) {
            patientRegion_ = rzok.toString();
            file_.element("RZOK", patientRegion_);
        } else {
            file_.element("RZOK", QStringLiteral("03"));
            findings_.critical(QStringLiteral("Липсва код на РЗОК за пациент с ЕГН: ") + egnEnd);
        }
        const QVariant region = col(sheet, "HELT_REGION");
        if (!isNull(region)) {
            file_.element("ZdrRajon", region.toString());
        } else {
            file_.element("ZdrRajon", QStringLiteral("05"));
            findings_.critical(QStringLiteral("Липсва код на здравен район за пациент с ЕГН: ") + egnEnd);
        }
    }

    file_.raw("<Name>");
    // Unlike the optional fields above, a missing name part still gets its empty element, along
    // with a critical finding.
    const auto namePart = [&](const char* tag, const char* column, const char* missing) {
        const QVariant v = col(sheet, column);
        file_.element(tag, str(v));
        if (isNull(v)) findings_.critical(QString::fromUtf8(missing) + egnEnd);
    };
    namePart("Given", "NAME", "Липсва име за пациент с ЕГН: ");
    namePart("Sur", "SECOND_NAME", "Липсва бащино име за пациент с ЕГН: ");
    namePart("Family", "FAMILI_NAME", "Липсва фамилно име за пациент с ЕГН: ");
    file_.raw("</Name>");

    QString address;
    for (const char* part : {"TOWN", "STREET", "STREET_NUM", "HOUSE_COMPLEX", "BLOK", "ENTRANCE"}) {
        const QVariant v = col(sheet, part);
        // The blank goes before each part, so empty parts leave no double gap and a filled address
        // begins with a blank.
        if (!isNull(v)) address += QLatin1Char(' ') + v.toString();
    }
    for (const char* part : {"FLOOR", "APARTMENT"}) {
        const QVariant v = col(sheet, part);
        // Converted through an integer, so the floor and the apartment print as whole numbers.
        if (!isNull(v)) address += QLatin1Char(' ') + QString::number(v.toLongLong());
    }
    // Cleaned after joining, so one pass covers the typed parts together.
    file_.element("Address", CheckUncorrectSign(address));
    file_.raw("</Patient>\r\n");
}

}  // namespace quorvel::fundreports
