// The printed ambulatory sheet: the rules that turn stored values into field texts, the page model of the form
// (whole form on, check boxes framed, offsets, switched-off fields), the fill of every field from a sheet's row and
// its look-ups, and a complete sample sheet read from a fresh database, written to a PDF in the build folder and
// read back with pdftotext.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTime>
#include <map>

#include "examination/AmbListReport.h"
#include "fixtures/TestEnv.h"
#include "fixtures/Timing.h"
#include "platform/core/Settings.h"
#include "platform/db/Query.h"
#include "platform/report/ReportPainter.h"

using namespace quorvel;
using report::Element;

namespace {

// Look-ups answered from tables of the test's own.
class TableLookups : public AmbListLookups {
public:
    // Keyed by the number the sheet stores in OPL_DOC_ID.
    std::map<int, ReferringDoctor> doctors;
    std::map<int, QString> mkb, immun, procedures, highSpec;
    std::map<int, std::array<TestCode, 6>> referrals;
    // Raised once by every look-up, whether it finds something or not, so zero proves that the
    // fill asked for nothing.
    int calls = 0;

    std::optional<ReferringDoctor> referringDoctor(int id) override
    {
        ++calls;
        const auto it = doctors.find(id);
        // An unknown key gives an empty optional, which differs from a doctor whose numbers are
        // empty.
        return it == doctors.end() ? std::nullopt : std::optional<ReferringDoctor>(it->second);
    }
    QString mkbCode(int id) override { return get(mkb, id); }
    QString immunisationCode(int id) override { return get(immun, id); }
    QString procedureCode(int id) override { return get(procedures, id); }
    QString highSpecCode(int id) override { return get(highSpec, id); }
    std::array<TestCode, 6> tests(int id) override
    {
        ++calls;
        const auto it = referrals.find(id);
        // An unknown referral gives six empty pairs, so the caller always gets a full array.
        return it == referrals.end() ? std::array<TestCode, 6>{} : it->second;
    }

private:
    // Searches with find and not with the index operator, which would add an empty entry for each
    // unknown key. An unknown key gives an empty text.
    QString get(const std::map<int, QString>& m, int id)
    {
        ++calls;
        const auto it = m.find(id);
        return it == m.end() ? QString() : it->second;
    }
};

QString text(const TAmbListReport& r, const QString& name)
{
    // A label that does not exist fails the test but does not stop it. The empty text returned
    // then lets the remaining labels of a table still be checked.
    const Element* e = r.form().element(name);
    EXPECT_NE(e, nullptr) << name.toStdString();
    return e ? e->text : QString();
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// The rules of the fields

TEST(AmbListFormat, NumbersDatesAndCodesBecomeTheTextsOfTheirBoxes)
{
    using namespace AmbListFormat;
    // Numbers with leading zeros; longer ones whole; empty stays empty.
    EXPECT_EQ(zeroPadded(42, 6), "000042");
    EXPECT_EQ(zeroPadded(1234567, 6), "1234567");
    EXPECT_EQ(zeroPadded(QStringLiteral("5"), 2), "05");
    // The stored text is taken by its value: 007 is 7, padded again to the two places asked for,
    // and not kept as three characters.
    EXPECT_EQ(zeroPadded(QStringLiteral("007"), 2), "07");
    EXPECT_EQ(zeroPadded(QVariant(), 6), "");
    // Blanks alone count as empty and do not become 00.
    EXPECT_EQ(zeroPadded(QStringLiteral("  "), 2), "");
    // boxed puts a blank after every character, the last one included, so six digits give twelve
    // characters. The labels' pitch relies on this.
    EXPECT_EQ(boxed(zeroPadded(42, 6)), "0 0 0 0 4 2 ");

    EXPECT_EQ(wholeNumber(3), "3");
    EXPECT_EQ(wholeNumber(QVariant()), "");

    // The order is day, month, year, with the zeros that fill two boxes each.
    EXPECT_EQ(dateParts(QDate(2024, 3, 5)), (std::array<QString, 3>{"05", "03", "2024"}));
    // No date gives three empty texts, so the boxes stay free and show no zeros.
    EXPECT_EQ(dateParts(QVariant()), (std::array<QString, 3>{}));

    struct Split {
        QString code, first, second;
    };
    // Without a point the first part takes five places, so I10 gets two blanks; with a point it is
    // what stands before it, unpadded. For ABCDE.1 the point comes sixth, so the code is cut to
    // its first five characters and the second part stays empty.
    const Split splits[] = {
        {"J06.9", "J06", "9"},     // three characters, a point and one digit
        {"I10", "I10  ", ""},      // no point: five characters, blanks included; the second field empty
        {"M54.16", "M54", "16"},   // both digits after the point find their two boxes
        {"Z00.00", "Z00", "00"},
        {"A1.2", "A1", "2"},
        {"ABCDE.1", "ABCDE", ""},  // a point after the fifth character is no point of the code
        {"", "", ""},
    };
    for (const Split& s : splits) {
        const auto [first, second] = diagnosisParts(s.code);
        EXPECT_EQ(first, s.first) << s.code.toStdString();
        EXPECT_EQ(second, s.second) << s.code.toStdString();
    }

    // The code is parted at its point and neither part is padded; an empty code gives two empty
    // parts.
    EXPECT_EQ(highSpecParts("02.13"), std::make_pair(QString("02"), QString("13")));
    EXPECT_EQ(highSpecParts(""), std::make_pair(QString(), QString()));

    // 61, 62 and 63 share the printed 6, and 64 prints as 8. Neighbours such as 65 pass through
    // unchanged, which guards the upper end of the range.
    const std::pair<QVariant, QString> types[] = {{"61", "6"}, {"62", "6"}, {"63", "6"}, {"64", "8"},
                                                  {"65", "65"}, {"1", "1"},  {QVariant(), ""}};
    for (const auto& [stored, printed] : types) EXPECT_EQ(referralType(stored), printed) << stored.toString().toStdString();

    // Codes are filled with blanks on the left up to six characters: 8903 gets two, and 89.03 with
    // its point gets one, so their last characters end in the same place.
    EXPECT_EQ(procedureCode("8903"), "  8903");
    EXPECT_EQ(procedureCode("89.03     "), " 89.03");  // the stored code's padding is not part of it
    EXPECT_EQ(procedureCode(""), "");
    // The two leading blanks are boxed like digits, which makes four blanks before the 8.
    EXPECT_EQ(boxed(procedureCode("8903")), "    8 9 0 3 ");

    // Only the value 1 makes a mark, as a number or as a text; 2 does not, although it is not
    // zero.
    EXPECT_EQ(check(1), "x");
    EXPECT_EQ(check(QStringLiteral("1")), "x");
    EXPECT_EQ(check(0), "");
    EXPECT_EQ(check(2), "");
    EXPECT_EQ(check(QVariant()), "");
}

// ---------------------------------------------------------------------------------------------------------------
// The page model

TEST(AmbListReport, TheLayoutAloneIsTheOverlayAndTheWholeFormSwitchesEverythingOn)
{
    TAmbListReport r;
    // A reference to the report's own form, so the changes made through r further down are seen
    // through f.
    const report::ReportForm& f = r.form();
    EXPECT_EQ(f.paperSize(), report::PaperSize::A4);
    EXPECT_EQ(f.orientation(), report::Orientation::Portrait);
    // The loops below prove something only if these lists hold names.
    ASSERT_FALSE(r.fixedElements().isEmpty());
    ASSERT_FALSE(r.checkBoxes().isEmpty());

    // Before showWholeForm only the data would print, as onto a sheet whose form is already on the
    // paper.
    for (const QString& name : r.fixedElements()) EXPECT_FALSE(f.element(name)->enabled) << name.toStdString();
    for (const QString& name : r.dataLabels()) {
        const Element* e = f.element(name);
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(e->enabled) << name.toStdString();
        EXPECT_FALSE(e->text.isEmpty()) << "placeholder of " << name.toStdString();
        // A new report still carries sample texts in its labels; fill or showBlank has to replace
        // them before anything is printed.
        EXPECT_EQ(e->text, r.placeholder(name));
    }
    EXPECT_EQ(r.placeholder("SheetNum"), "0 0 0 0 0 0 ");
    EXPECT_EQ(r.placeholder("PatLnch"), "x");
    // The frames of the check boxes belong to the form and are off as well until showWholeForm.
    for (const QString& name : r.checkBoxes()) EXPECT_FALSE(f.element(name)->frame);

    r.showWholeForm();
    for (const QString& name : r.fixedElements()) EXPECT_TRUE(f.element(name)->enabled) << name.toStdString();
    for (const QString& name : r.checkBoxes()) EXPECT_TRUE(f.element(name)->frame) << name.toStdString();

    // The whole sheet lies in the top 291 mm of a band 180 mm wide (the maker's strip may use the right margin).
    for (const Element& e : f.elements(0)) {
        // A rectangle with a negative width or height would give its edges the wrong way round, so
        // it is put in order before its limits are compared.
        const QRectF box = e.rect.normalized();
        EXPECT_GE(box.left(), 0) << e.name.toStdString();
        EXPECT_GE(box.top(), 0) << e.name.toStdString();
        EXPECT_LE(box.bottom(), 291) << e.name.toStdString();
        // Images are exempt because the strip lies to the right of the column, from 180 mm on.
        if (e.kind != Element::Kind::Image) {
            EXPECT_LE(box.right(), 180.5) << e.name.toStdString();
        }
    }

    // The workstation's offsets move every element.
    r.setPage(22, -7);
    // Both offsets are added to the place in the layout, so -7 moves an element up by 7 mm. The
    // layout's own rectangle stays as it was.
    for (const Element& e : f.elements(0)) EXPECT_EQ(f.placedRect(e), e.rect.translated(22, -7));
}

TEST(AmbListReport, TheMakersStripPrintsBesideTheDiagnosesOnlyWhenTheInstallationNamesOne)
{
    test::TempHome home;
    // Counts the image elements, which are the strip and nothing else: without the setting there
    // must be none.
    const auto strips = [](const TAmbListReport& r) {
        int n = 0;
        for (const Element& e : r.form().elements(0)) n += e.kind == Element::Kind::Image ? 1 : 0;
        return n;
    };
    // Each check after a change of the setting builds a new report, since the strip is looked for
    // in a report made after the setting was stored.
    EXPECT_EQ(strips(TAmbListReport()), 0);
    Settings::setValue(QLatin1String(Settings::AmbListStrip), home.file("missing.png"));
    EXPECT_EQ(strips(TAmbListReport()), 0);  // an image that cannot be read is left out

    // A narrow, high picture in real pixels, whose size is compared at the end to show that it was
    // taken over unscaled.
    QImage image(22, 445, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    ASSERT_TRUE(image.save(home.file("strip.png")));
    Settings::setValue(QLatin1String(Settings::AmbListStrip), home.file("strip.png"));
    TAmbListReport r;
    ASSERT_EQ(strips(r), 1);
    r.showWholeForm();
    for (const Element& e : r.form().elements(0))
        if (e.kind == Element::Kind::Image) {
            // The strip has to print together with the whole form, after showWholeForm has
            // switched the elements.
            EXPECT_TRUE(e.enabled);
            EXPECT_GE(e.rect.left(), 180);                       // in the right margin
            // A4 is 210 mm wide. With the left offset of 22 mm the strip moves right by as much,
            // so in the layout it must end at 188 mm or before.
            EXPECT_LE(e.rect.right(), 210 - 22);                  // still on the paper with the default offset
            EXPECT_EQ(e.image.size(), QSize(22, 445));
        }
}

TEST(AmbListReport, BoxedFieldsPutOneCharacterInEachBox)
{
    TAmbListReport r;
    // The six boxes of the sheet number and their label: each digit centred in its box.
    const Element* label = r.form().element("SheetNum");
    ASSERT_NE(label, nullptr);
    // A pitch above zero means that the characters are set at fixed distances and do not follow
    // the widths of the font.
    EXPECT_GT(label->pitchMm, 0);
    // The boxes are found by their geometry: six cells, the same top as the label, and a left edge
    // half a pitch before the label's. With two pitches to a box, that puts the middle of the
    // first character in the middle of the first box.
    const Element* boxes = nullptr;
    for (const Element& e : r.form().elements(0))
        if (e.kind == Element::Kind::Box && e.cells == 6 && e.rect.top() == label->rect.top() &&
            std::abs(e.rect.left() - (label->rect.left() - label->pitchMm / 2)) < 0.01)
            boxes = &e;
    ASSERT_NE(boxes, nullptr) << "the sheet number's boxes";
    // The width of one box, taken from the drawn row of six and not from the label.
    const double cell = boxes->rect.width() / 6;
    // Each box takes two pitches, one for the digit and one for the blank that boxed adds after
    // it.
    EXPECT_DOUBLE_EQ(label->pitchMm * 2, cell);
    for (int k = 0; k < 6; ++k) {
        // Digit k is character 2k of the boxed text. For k = 1 its middle lies 2.5 pitches after
        // the label's left edge; the second box has its middle at -0.5 + 1.5 * 2 = 2.5 pitches,
        // the same place.
        const double centre = label->rect.left() + (2 * k + 0.5) * label->pitchMm;  // of character 2k
        EXPECT_NEAR(centre, boxes->rect.left() + (k + 0.5) * cell, 1e-9);
    }

    // A procedure code: six characters, the first left of the five boxes, so a padded code ends in the last box.
    const Element* code = r.form().element("ProcCode1");
    ASSERT_NE(code, nullptr);
    // The label has to reach over the last box near the right edge of the column, or the end of
    // the code would be cut off.
    EXPECT_GT(code->rect.right(), 178.0);
}

// ---------------------------------------------------------------------------------------------------------------
// The fill

namespace {

// A specialist's sheet with every block filled.
QVariantMap fullRow()
{
    // The values come as a row may hold them: numbers as integers and as texts, dates and times as
    // their own types, and empty variants for columns without a value. Several are chosen to show
    // a rule, such as the substitute entered with REPLACE_DOC although CURRENT_ZAM_DOC is 0, the
    // speciality 5 beside 05, or the line break at the end of TERAPY.
    return {
        {"AMBULLIST_ID", 5},
        {"EGN", "8501011234"},
        {"IDENT_NUM", QVariant()},
        {"LOC_RZOK", "2"},
        {"HELT_REGION", "7"},
        {"EGN_ENCH", 0},
        {"BORN_DATE", QDate(1985, 1, 1)},
        {"COUNTRY_NUM", QVariant()},
        {"NAME", "Иван"},
        {"SECOND_NAME", "Петров"},
        {"FAMILI_NAME", "Иванов"},
        {"TOWN", "София"},
        {"STREET", "Витоша"},
        {"STREET_NUM", "12"},
        {"HOUSE_COMPLEX", "Лозенец"},
        {"BLOK", "3"},
        {"ENTRANCE", "Б"},
        {"FLOOR", 4},
        {"APARTMENT", 15},
        {"BAD_CONDITION", 1},
        {"REG_PROFF_NUM", "2201131234"},
        {"UNIC_DOC_ID", "1900000017"},
        {"REPLACE_DOC", 1},
        {"CONTRACT_DOC", 0},
        {"ZAM_DOC_UIN", "1900000099"},
        {"SEC_DOCNAME", "Мария Колева"},
        {"DOC_NAME", "Георги"},
        {"DOC_SEC_NAME", "Иванов"},
        {"DOC_FAM_NAME", "Стоянов"},
        {"DOCT_CODE", "05"},
        {"CURRENT_ZAM_DOC", 0},
        {"AMBULATLIST_NUM", 42},
        {"OBSERV_DATA", QDate(2024, 3, 5)},
        {"OBSERV_TIME", QTime(9, 5, 0)},
        {"DOC_TYPE", "3A"},
        {"OPL_NUM", "0123456"},
        {"VISIT_TYPE", "62"},
        {"NAPOPLDATA", QDate(2024, 3, 1)},
        {"OPL_DOC_ID", 8},
        {"ZAMESTVASH", 1},
        {"NAET", 0},
        {"ZAM_UIN", "1700000005"},
        {"AMBLIST_FIRSTVISIT_NUM", 17},
        {"DATE_FIRST_VIS", QDate(2024, 2, 20)},
        {"KONSULT_OBS", 1},
        {"COMMPROG_NUM", "01"},
        {"GESTAC_WEEK", 12},
        {"DISP_OBS", 1},
        {"AMBULAT_OBS", 1},
        {"AMB_OBS_SUB", "вторичен"},
        {"DOMASH_OBS", 0},
        {"LEAD_MKB", 1},
        {"SEC_LEAD_MKB", 2},
        {"LEADING_DIAG", "Есенциална хипертония"},
        {"ATTEND_ILL_1", "Захарен диабет"},
        {"ATTEND_MKB_1", 3},
        {"ATTEND_SECMKB_1", 4},
        {"IMMUNTYPE_ID", 1},
        {"IMMUNTYPE_ID1", 2},
        {"IMMUNTYPE_ID2", 3},
        {"IMMUNTYPE_ID3", QVariant()},
        {"CONSULT_SIMP", 1},
        {"SIMP_NUM_1", "5"},
        {"MED_NAP_1", 7},
        {"SIMP_NUM_6", "12"},
        {"MED_NAP_6", 123456},
        {"VSD_NAP", 1},
        {"SIMP_NUM_3", "05"},
        {"MED_NAP_3", 3},
        {"VSD_NAP1_ID", 11},
        {"OBSERV_YN", 1},
        {"NAP_OBSERV_1", 9},
        {"OBS_MED_NAP1_ID", 21},
        {"LKK_NUM", 42},
        {"ILL_LIST", 1},
        {"HOSPLIST_NUM", 123},
        {"NUMHOSP_DAY", 5},
        {"HOSPIT_MKB", 1},
        {"BOLLNICH_OT", QDate(2024, 3, 5)},
        {"BOLLNICH_DO", QDate(2024, 3, 9)},
        {"FIRSTLIST", 1},
        {"RECEPT_VISIT", 1},
        {"RECEPTTYPE", "О"},
        {"RCBOOK_NUM", "1234567"},
        {"EPIKRIZ", 1},
        {"ANAMNEZA", "Главоболие от три дни."},
        {"REAL_CONDIT", "АН 160/100."},
        {"OBSERV_DESCR", "ЕКГ: синусов ритъм."},
        {"TERAPY", "Нереимбурсна:\r\nРеимбурсна:\r\n"},
        {"PROCED_SIMP_1", "ЕКГ"},
        {"C_SIMP_1_ID", 31},
    };
}

// The keys are the ones fullRow names: doctor 8, diagnoses 1 to 4, immunisations 1 to 3, procedure
// 31, code 11 and referral 21. A number changed in one place has to be changed in the other, or
// the field comes out empty.
TableLookups fullLookups()
{
    TableLookups l;
    l.doctors[8] = {"2301234567", "1800000011", "00"};
    // The codes cover the forms a diagnosis can take: no point, one digit after it, and two digits
    // after it.
    l.mkb = {{1, "I10"}, {2, "E11.9"}, {3, "E11.65"}, {4, "H36.0"}};
    l.immun = {{1, "12"}, {2, "3"}, {3, "AB"}};
    l.procedures[31] = "8903";
    l.highSpec[11] = "02.13";
    // The third pair has no sub-code and the fourth no packet; neither may print. The fifth,
    // behind them, is complete and must keep its own place.
    l.referrals[21] = {{{"01", "03"}, {"02", "10"}, {"06", ""}, {"", "05"}, {"10", "22"}, {"", ""}}};
    return l;
}

}  // namespace

TEST(AmbListReport, EveryFieldIsFilledByItsRule)
{
    TAmbListReport r;
    r.showWholeForm();
    // The fill takes the look-ups as an object it calls, so this test needs no database.
    TableLookups lookups = fullLookups();
    r.fill(fullRow(), lookups, true);

    // The expected texts follow from the row and the look-ups. The referral number 0123456 is read
    // as a number and fills six boxes as 123456; 9:05 gives 09 and 05; E11.65 is split into E11
    // and 65. The sick-leave number is printed without boxes and so without blanks. Fields
    // expected empty matter as much, since a placeholder left there would be printed.
    const std::pair<const char*, const char*> expected[] = {
        // the patient
        {"PatEgn", "8 5 0 1 0 1 1 2 3 4 "},
        {"PatIdentNum", ""},
        {"PatRzok", "0 2 "},
        {"PatHealthRegion", "0 7 "},
        {"PatLnch", ""},
        {"PatBornDay", "0 1 "},
        {"PatBornMonth", "0 1 "},
        {"PatBornYear", "1 9 8 5 "},
        {"PatCountry", "B G "},
        {"PatNames", "Иван Петров Иванов"},
        {"PatTown", "София"},
        {"PatStreetNum", "12"},
        {"PatEntrance", "Б"},
        {"PatFloor", "4"},
        {"PatApartment", "15"},
        {"PatBadCondition", "x"},
        // the doctor, who examined himself
        {"DocRegNum", "2 2 0 1 1 3 1 2 3 4 "},
        {"DocUin", "1 9 0 0 0 0 0 0 1 7 "},
        {"DocSubstitute", ""},
        {"DocHired", ""},
        {"DocSubstituteUin", ""},
        {"DocSpeciality", "0 5 "},
        {"DocName", "Д-р Георги Стоянов"},
        // the sheet line
        {"SheetNum", "0 0 0 0 4 2 "},
        {"SheetDay", "0 5 "},
        {"SheetMonth", "0 3 "},
        {"SheetYear", "2 0 2 4 "},
        {"SheetHour", "0 9 "},
        {"SheetMinute", "0 5 "},
        // the referral received
        {"RefBlank", "3A"},
        {"RefNum", "1 2 3 4 5 6 "},
        {"RefType", "6"},
        {"RefDay", "0 1 "},
        {"RefYear", "2 0 2 4 "},
        {"RefDocRegNum", "2 3 0 1 2 3 4 5 6 7 "},
        {"RefDocUin", "1 8 0 0 0 0 0 0 1 1 "},
        {"RefDocSpeciality", "0 0 "},
        {"RefSubstitute", "x"},
        {"RefHired", ""},
        {"RefSubstituteUin", "1 7 0 0 0 0 0 0 0 5 "},
        {"FirstVisitNum", "0 0 0 0 1 7 "},
        {"FirstVisitDay", "2 0 "},
        {"FirstVisitMonth", "0 2 "},
        // purpose and kind
        {"VisConsult", "x"},
        {"VisProphylaxis", ""},
        {"VisChildHealth", ""},
        {"VisMaternal", "x"},
        {"VisGestation", "1 2 "},
        {"VisDispensary", "x"},
        {"VisHighSpecHospital", ""},
        {"VisHighSpecOutpatient", ""},
        {"KindAmbulatory", "x"},
        {"KindAmbPrimary", ""},
        {"KindAmbSecondary", "x"},
        {"KindHome", ""},
        {"KindHomeOther", ""},
        // diagnoses
        {"DiagLeadText", "Есенциална хипертония"},
        {"DiagLead1a", "I 1 0     "},
        {"DiagLead1b", ""},
        {"DiagLead2a", "E 1 1 "},
        {"DiagLead2b", "9 "},
        {"DiagAttendText1", "Захарен диабет"},
        {"DiagAttend1a", "E 1 1 "},
        {"DiagAttend1b", "6 5 "},
        {"DiagAttendSec1a", "H 3 6 "},
        {"DiagAttendSec1b", "0 "},
        {"DiagAttend2a", ""},
        // immunisations: three codes, then the tuberculin test
        {"Immun1", "1 2 "},
        {"Immun2", "3 "},
        {"Immun3", ""},
        {"ImmunMantoux", "A B "},
        // documents issued
        {"IssConsult", "x"},
        {"ConsSpec1", "0 5 "},
        {"ConsNum1", "0 0 0 0 0 7 "},
        {"ConsSpec2", ""},
        {"ConsSpec4", "1 2 "},
        {"ConsNum4", "1 2 3 4 5 6 "},
        {"IssHighSpec", "x"},
        {"HsSpec1", "0 5 "},
        {"HsNum1", "0 0 0 0 0 3 "},
        {"HsCode1a", "0 2 "},
        {"HsCode1b", "1 3 "},
        {"HsCode2a", ""},
        {"IssTests", "x"},
        {"TestNum1", "0 0 0 0 0 9 "},
        {"Test1_1a", "0 1 "},
        {"Test1_1b", "0 3 "},
        {"Test1_2a", "0 2 "},
        {"Test1_2b", "1 0 "},
        {"Test1_3a", ""},  // no sub-code: neither prints
        {"Test1_3b", ""},
        {"Test1_4a", ""},  // no packet
        {"Test1_4b", ""},
        {"Test1_5a", "1 0 "},
        {"TestNum2", ""},
        {"IssMeTalon", "x"},
        {"MeTalonNum", "0 0 0 0 4 2 "},
        {"IssTelk", ""},
        {"IssSickLeave", "x"},
        {"SickNum", "123"},
        {"SickDays", "5 "},
        {"SickMkba", "I 1 0     "},
        {"SickMkbb", ""},
        {"SickFrom", "05.03.2024"},
        {"SickTo", "09.03.2024"},
        {"SickFirst", "x"},
        {"SickContinued", ""},
        {"IssPrescription", "x"},
        {"PrescriptionKind", "О"},
        {"IssRpBook", "x"},
        {"RpBookNum", "1 2 3 4 5 6 7 "},
        {"IssFastNotice", ""},
        {"IssEpicrisis", "x"},
        // texts and procedures
        {"TextAnamnesis", "Главоболие от три дни."},
        {"TextTherapy", "Нереимбурсна:\r\nРеимбурсна:"},
        {"ProcText1", "ЕКГ"},
        {"ProcCode1", "    8 9 0 3 "},
        {"ProcText2", ""},
        {"ProcCode2", ""},
    };
    // The label is added to each message, since all the checks share this one line.
    for (const auto& [label, value] : expected) EXPECT_EQ(text(r, label), QString::fromUtf8(value)) << label;
    // The last argument of fill was true, for a specialist; only then are these three fields
    // switched on.
    for (const char* name : {"RefDocRegNum", "RefDocUin", "RefDocSpeciality"})
        EXPECT_TRUE(r.form().element(name)->enabled) << name;
}

TEST(AmbListReport, PatientIdentityAndTheDoctorBlockFollowTheSheet)
{
    // One case is a set of changes to the full row, with only the labels that these changes are
    // meant to affect.
    struct Case {
        const char* what;
        QVariantMap change;
        std::vector<std::pair<const char*, QString>> expected;
    };
    // The cases pin down which value wins when two speak: an identification number goes before a
    // personal number, and CURRENT_ZAM_DOC decides whose name is printed. A name with a part
    // missing is left out whole. The kind of a home visit follows DOM_OBS_SUB even while
    // DOMASH_OBS is 0, as the case of the window's secondary visit shows.
    const Case cases[] = {
        {"a foreigner with an identification number only",
         {{"EGN", QVariant()}, {"IDENT_NUM", "AB12345678"}, {"COUNTRY_NUM", "DE"}},
         {{"PatIdentNum", "A B 1 2 3 4 5 6 7 8 "}, {"PatEgn", ""}, {"PatCountry", "D E "}}},
        {"an identification number hides a personal number",
         {{"IDENT_NUM", "X1"}},
         {{"PatIdentNum", "X 1 "}, {"PatEgn", ""}}},
        {"neither number",
         {{"EGN", QVariant()}, {"IDENT_NUM", QVariant()}},
         {{"PatIdentNum", ""}, {"PatEgn", ""}, {"PatCountry", "B G "}}},
        {"names print only all three together",
         {{"SECOND_NAME", QVariant()}},
         {{"PatNames", ""}}},
        {"a two-character region prints as stored, a one-character fund code gets its zero",
         {{"HELT_REGION", "12"}, {"LOC_RZOK", 9}},
         {{"PatHealthRegion", "1 2 "}, {"PatRzok", "0 9 "}}},
        {"a sheet saved while the substitute examined names the substitute",
         {{"CURRENT_ZAM_DOC", 1}, {"CONTRACT_DOC", 1}},
         {{"DocName", "Д-р Мария Колева"},
          {"DocSubstituteUin", "1 9 0 0 0 0 0 0 9 9 "},
          {"DocSubstitute", "x"},
          {"DocHired", "x"}}},
        {"a substitute without a name prints no name",
         {{"CURRENT_ZAM_DOC", 1}, {"SEC_DOCNAME", QVariant()}},
         {{"DocName", ""}}},
        {"the doctor's name needs first and family name",
         {{"DOC_FAM_NAME", QVariant()}},
         {{"DocName", ""}}},
        {"a home visit's secondary kinds are secondary; its consultations print their name",
         {{"DOMASH_OBS", 1}, {"DOM_OBS_SUB", "вторичен активен"}},
         {{"KindHome", "x"}, {"KindHomeSecondary", "x"}, {"KindHomePrimary", ""}, {"KindHomeOther", ""}}},
        {"the window's secondary home visit",
         {{"DOM_OBS_SUB", "вторичен"}},
         {{"KindHomeSecondary", "x"}}},
        {"a child consultation at home",
         {{"DOM_OBS_SUB", "детска консултация"}},
         {{"KindHomeSecondary", ""}, {"KindHomePrimary", ""}, {"KindHomeOther", "детска консултация"}}},
        {"child health",
         {{"COMMPROG_NUM", "02"}, {"GESTAC_WEEK", QVariant()}},
         {{"VisChildHealth", "x"}, {"VisMaternal", ""}, {"VisGestation", ""}}},
        {"referral types outside 61 to 64 print as stored",
         {{"VISIT_TYPE", "64"}},
         {{"RefType", "8"}}},
        {"an empty commission talon and prescription book leave their marks empty",
         {{"LKK_NUM", QVariant()}, {"RCBOOK_NUM", QVariant()}},
         {{"IssMeTalon", ""}, {"MeTalonNum", ""}, {"IssRpBook", ""}, {"RpBookNum", ""}}},
    };
    for (const Case& c : cases) {
        QVariantMap row = fullRow();
        // insert replaces a value the row already has and adds a column it lacks, such as
        // DOM_OBS_SUB. An empty variant therefore works as a column without a value.
        for (auto it = c.change.cbegin(); it != c.change.cend(); ++it) row.insert(it.key(), it.value());
        // A new form for each case, so that no text or switched-off field is carried over from the
        // one before.
        TAmbListReport r;
        TableLookups lookups = fullLookups();
        r.fill(row, lookups, true);
        for (const auto& [label, value] : c.expected) EXPECT_EQ(text(r, label), value) << c.what << ": " << label;
    }
}

TEST(AmbListReport, ForAGeneralPractitionerTheReferringDoctorsNumbersAreOffAndNotLookedUp)
{
    TAmbListReport r;
    TableLookups lookups = fullLookups();
    // The last argument is false for a general practitioner, while the row still names doctor 8,
    // whom the look-ups know. Empty fields therefore come from the argument and not from missing
    // data.
    r.fill(fullRow(), lookups, false);
    for (const char* name : {"RefDocRegNum", "RefDocUin", "RefDocSpeciality"}) {
        EXPECT_FALSE(r.form().element(name)->enabled) << name;
        // The text is emptied as well as switched off, so no sample text is left if the field is
        // switched on later.
        EXPECT_EQ(r.form().element(name)->text, "") << name;
    }
    EXPECT_EQ(text(r, "RefSubstitute"), "x");  // the rest of the block prints

    // Printed again for a specialist, the same form switches them back on.
    r.fill(fullRow(), lookups, true);
    // The fill has to set the switch both ways; if it only turned fields off, a form used again
    // would stay without them.
    EXPECT_TRUE(r.form().element("RefDocUin")->enabled);
    EXPECT_EQ(text(r, "RefDocUin"), "1 8 0 0 0 0 0 0 1 1 ");

    // A referring doctor the list does not hold leaves the fields empty.
    QVariantMap row = fullRow();
    // No doctor has the key 99 in the look-ups.
    row.insert("OPL_DOC_ID", 99);
    r.fill(row, lookups, true);
    // The form still held the number of doctor 8 from the fill before, so this also shows that a
    // new fill clears what it cannot find.
    EXPECT_EQ(text(r, "RefDocUin"), "");
}

TEST(AmbListReport, AnEmptyRowLeavesNoPlaceholderAndLooksNothingUp)
{
    TAmbListReport r;
    TableLookups lookups;
    // The row has no columns at all, which the fill must treat like columns without a value.
    r.fill({}, lookups, true);
    for (const QString& name : r.dataLabels()) {
        // Only the country code has a value without a stored one.
        const QString expected = name == QLatin1String("PatCountry") ? QStringLiteral("B G ") : QString();
        EXPECT_EQ(text(r, name), expected) << name.toStdString();
    }
    // A missing key must not be passed on as 0: with the real look-ups that would mean a needless
    // query for each field.
    EXPECT_EQ(lookups.calls, 0);
}

// ---------------------------------------------------------------------------------------------------------------
// A complete sheet from the database, on paper

namespace {

class AmbListReportDbTest : public ::testing::Test {
protected:
    // Hands back the value a statement returns, which sampleSheet needs for the key of the new
    // sheet; the plain inserts ignore it.
    QVariant exec(const QString& sql, const QVariantList& params = {}) { return test::execute(base.db(), sql, params); }

    // A specialist's sheet with every block filled, and the code lists it names.
    int sampleSheet()
    {
        // Rows are inserted before the rows that name their keys: the speciality and the user
        // before the doctor, the packets before the referral, and the sheet last of all.
        exec("INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE, DOCTSPEC_NAME) VALUES (5, '05', 'Кардиология')");
        exec("INSERT INTO USERS (USER_ID, USER_NAME) VALUES (7, 'lekar')");
        // The doctor has a substitute on record, while the sheet below is saved with
        // CURRENT_ZAM_DOC 0, so the print must still name the doctor.
        exec("INSERT INTO DOCTORS (PROFF_ID, USER_ID, FIRST_NAME, SECOND_NAME, FAMILI_NAME, UNIC_DOC_ID, "
             "REG_PROFF_NUM, SIMP_ID, REPLACE_DOC, CONTRACT_DOC, ZAM_DOC_UIN, SEC_DOCNAME) VALUES "
             "(3, 7, 'Георги', 'Иванов', 'Стоянов', '1900000017', '2201131234', 5, 1, 0, '1900000099', "
             "'Мария Колева')");
        // The date of birth is bound as a parameter, so its form does not depend on how the
        // database reads a date written as text.
        exec("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, SECOND_NAME, FAMILI_NAME, BORN_DATE, LOC_RZOK, "
             "HELT_REGION, TOWN, STREET, STREET_NUM, HOUSE_COMPLEX, BLOK, ENTRANCE, FLOOR, APARTMENT, "
             "BAD_CONDITION) VALUES (40, '8501011234', 'Иван', 'Петров', 'Иванов', ?, '22', '7', 'София', "
             "'Витоша', '12', 'Лозенец', '3', 'Б', 4, 15, 0)",
             {QDate(1985, 1, 1)});
        // Three diagnoses serve five columns of the sheet; the accompanying one reuses code 2, and
        // the sick leave code 1.
        for (const auto& [id, code] : {std::pair{1, "I10"}, std::pair{2, "E11.9"}, std::pair{3, "H36.0"}})
            exec("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE) VALUES (?, ?)", {id, QString::fromLatin1(code)});
        exec("INSERT INTO CODEIMMUNIZATIONS (IMMUNPROG_ID, IMMUNPROG_CODE) VALUES (1, '12')");
        exec("INSERT INTO CODEPROCEDURE (PROCEDURE_ID, PROCEDURE_CODE) VALUES (31, '8903')");
        // The referring doctor that OPL_DOC_ID 8 of the sheet points to. The number 1800000011 is
        // searched for in the printed text later on.
        exec("INSERT INTO OPL (PROFF_ID, UNIC_PROFF_NUM, REG_PROFF_NUM, FIRST_NAME, FAMILI_NAME, PROFF_EGN, "
             "CODE_SIMP) VALUES (8, '1800000011', '2301234567', 'Петър', 'Димов', '0000000000', '00')");
        exec("INSERT INTO NAP_TO_VSD (VSD_NAP_ID, OBS_VSDCODE) VALUES (11, '02.13')");
        exec("INSERT INTO CODEOBSERVPACKET (OBSERV_ID, OBSERV_CODE) VALUES (61, '01')");
        exec("INSERT INTO CODEOBSERVPACKET (OBSERV_ID, OBSERV_CODE) VALUES (62, '02')");
        // The third test has a packet but no sub-code, so Test1_3a must stay empty on the sheet.
        exec("INSERT INTO MEDNAPRAVL (NAP_ID, OBSERV_ID1, OBS_SUB_CODE1, OBSERV_ID2, OBS_SUB_CODE2, OBSERV_ID3) "
             "VALUES (21, 61, '03', 62, '10', 62)");
        // The sheet is inserted with the key 0, and RETURNING reads back the key it was stored
        // under. Callers must use that number and not assume one.
        return exec(
                   "INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, DOC_ID, CURRENT_ZAM_DOC, AMBULATLIST_NUM, "
                   "OBSERV_DATA, OBSERV_TIME, DOC_TYPE, OPL_NUM, VISIT_TYPE, NAPOPLDATA, OPL_DOC_ID, "
                   "AMBLIST_FIRSTVISIT_NUM, DATE_FIRST_VIS, KONSULT_OBS, AMBULAT_OBS, AMB_OBS_SUB, LEAD_MKB, "
                   "SEC_LEAD_MKB, LEADING_DIAG, ATTEND_ILL_1, ATTEND_MKB_1, ATTEND_SECMKB_1, IMMUNTYPE_ID, "
                   "VSD_NAP, SIMP_NUM_3, MED_NAP_3, VSD_NAP1_ID, OBSERV_YN, NAP_OBSERV_1, OBS_MED_NAP1_ID, "
                   "ILL_LIST, HOSPLIST_NUM, NUMHOSP_DAY, HOSPIT_MKB, BOLLNICH_OT, BOLLNICH_DO, FIRSTLIST, "
                   "RECEPT_VISIT, RECEPTTYPE, ANAMNEZA, REAL_CONDIT, OBSERV_DESCR, TERAPY, PROCED_SIMP_1, "
                   "C_SIMP_1_ID) VALUES (0, 40, 3, 0, 42, ?, ?, '3', '0123456', '62', ?, 8, 17, ?, 1, 1, "
                   "'вторичен', 1, 2, 'Есенциална хипертония II стадий', 'Захарен диабет тип 2', 2, 3, 1, 1, '05', "
                   "3, 11, 1, 9, 21, 1, 123, 5, 1, ?, ?, 1, 1, 'О', "
                   "'Главоболие и световъртеж от три дни, по-силно сутрин.', 'Добро общо състояние. АН 160/100 мм "
                   "Hg, сърдечна дейност ритмична.', 'ЕКГ: синусов ритъм, 78 уд./мин.', "
                   "'Нереимбурсна:\r\nРеимбурсна: Лизиноприл 10 мг 1 х 1 т.\r\n', 'Електрокардиограма', 31) "
                   "RETURNING AMBULLIST_ID",
                   {QDate(2024, 3, 5), QTime(9, 5), QDate(2024, 3, 1), QDate(2024, 2, 20), QDate(2024, 3, 5),
                    QDate(2024, 3, 9)})
            .toInt();
    }

    // Each test gets a new fixture and with it a database of its own, so rows with fixed keys such
    // as 40 do not clash between tests.
    test::TestDatabase base;
};

// The folder a person running the tests can open: the build folder when the test runs under CTest.
QString outputFolder()
{
    // An unset variable and an empty one are treated alike: both lead to the temporary folder.
    const QByteArray bin = qgetenv("QUORVEL_TEST_BIN_DIR");
    return bin.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(bin);
}

}  // namespace

TEST_F(AmbListReportDbTest, ASavedSheetPrintsCompleteAndReadsBackFromThePdf)
{
    const int sheet = sampleSheet();
    TAmbListReport r;
    // Offsets of 22 mm to the right and 7 mm down apply to the PDF and the picture below, as both
    // are drawn from this form.
    r.setPage(22, 7);
    r.showWholeForm();
    // Reads the sheet by its key and fills the form from the row and the real code lists. The rest
    // of the test has no meaning without it, hence the ASSERT.
    ASSERT_TRUE(r.load(base.db(), sheet, true));
    EXPECT_EQ(text(r, "SheetNum"), "0 0 0 0 4 2 ");
    EXPECT_EQ(text(r, "PatNames"), "Иван Петров Иванов");
    EXPECT_EQ(text(r, "DocName"), "Д-р Георги Стоянов");  // saved without the substitute
    EXPECT_EQ(text(r, "DocSpeciality"), "0 5 ");
    EXPECT_EQ(text(r, "RefDocUin"), "1 8 0 0 0 0 0 0 1 1 ");
    // The second lead diagnosis is key 2 in the sheet; the code list turns it into E11.9, which is
    // then split at the point.
    EXPECT_EQ(text(r, "DiagLead2a"), "E 1 1 ");
    EXPECT_EQ(text(r, "DiagLead2b"), "9 ");
    EXPECT_EQ(text(r, "Immun1"), "1 2 ");
    EXPECT_EQ(text(r, "HsCode1b"), "1 3 ");
    EXPECT_EQ(text(r, "Test1_2b"), "1 0 ");
    EXPECT_EQ(text(r, "Test1_3a"), "");  // a test without its sub-code
    EXPECT_EQ(text(r, "ProcCode1"), "    8 9 0 3 ");
    EXPECT_EQ(text(r, "SickFrom"), "05.03.2024");

    const QString pdf = QDir(outputFolder()).filePath("ambulatory-sheet-sample.pdf");
    const QString png = QDir(outputFolder()).filePath("ambulatory-sheet-sample.png");
    ASSERT_TRUE(report::ReportPainter::writePdf(r.form(), pdf));
    // The page is drawn a second time as a picture at 150 dots per inch, by the same painter that
    // wrote the PDF.
    ASSERT_TRUE(report::ReportPainter::renderPage(r.form(), 0, 150).save(png));

    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    if (pdftotext.isEmpty()) FAIL() << "pdftotext is not installed (scripts/install-deps.sh installs poppler-utils)";
    QProcess p;
    p.start(pdftotext, {"-enc", "UTF-8", pdf, "-"});
    // Also false when the program could not be started or did not end in time, so an empty output
    // is not taken for a bad print.
    ASSERT_TRUE(p.waitForFinished(test::kSlowMachineMs));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    // The long texts are looked for by a short piece, because a line break on the page inside a
    // longer piece would keep it from being found. The captions prove that the form was printed,
    // and the values that the fill was.
    for (const char* expected :
         {"АМБУЛАТОРЕН ЛИСТ No.", "Пациент", "Лекар", "ЕГН (ЛНЧ) на пациента", "Попълва се от лекар специалист",
          "Посещение за :", "Вид преглед", "Основна диагноза", "Придружаващи заболявания и усложнения", "Имунизации",
          "Издадени документи", "Анамнеза", "Обективно състояние", "Изследвания", "Терапия",
          "Информиран съм за необходимите медицински дейности", "(подпис и личен печат)",
          // the data
          "Иван Петров Иванов", "Д-р Георги Стоянов", "София", "Есенциална хипертония II стадий",
          "Захарен диабет тип 2", "Главоболие и световъртеж", "Лизиноприл", "Електрокардиограма", "05.03.2024"})
        EXPECT_TRUE(out.contains(QString::fromUtf8(expected))) << expected;

    // A general practitioner's print leaves the referring doctor's numbers off the paper.
    auto digitsOf = [](const QString& s) {
        // Keeps the digits alone. Boxed numbers stand on the page with blanks between them, so
        // 1800000011 can be found only after the blanks are gone.
        QString d;
        for (QChar c : s)
            if (c.isDigit()) d += c;
        return d;
    };
    // The specialist's print must show the number in this way first; only then does its absence
    // from the other print mean anything.
    EXPECT_TRUE(digitsOf(out).contains("1800000011"));
    // A new report, so nothing the specialist's load filled in can be left in it.
    TAmbListReport gp;
    gp.showWholeForm();
    ASSERT_TRUE(gp.load(base.db(), sheet, false));
    const QString gpPdf = QDir(outputFolder()).filePath("ambulatory-sheet-gp.pdf");
    ASSERT_TRUE(report::ReportPainter::writePdf(gp.form(), gpPdf));
    QProcess p2;
    p2.start(pdftotext, {"-enc", "UTF-8", gpPdf, "-"});
    ASSERT_TRUE(p2.waitForFinished(test::kSlowMachineMs));
    EXPECT_FALSE(digitsOf(QString::fromUtf8(p2.readAllStandardOutput())).contains("1800000011"));
    // This file served the comparison only; the sample PDF and its picture are kept.
    QFile::remove(gpPdf);
}

TEST_F(AmbListReportDbTest, ASheetTheDatabaseDoesNotHoldFillsNothing)
{
    TAmbListReport r;
    // No sheet has this key, since the database of this test is new and sampleSheet was not
    // called.
    EXPECT_FALSE(r.load(base.db(), 12345, true));
    // A failed load leaves the form as it was, with its sample texts. A caller has to check the
    // result before printing, or the placeholders would go to paper.
    EXPECT_EQ(text(r, "SheetNum"), r.placeholder("SheetNum"));
}

// ---------------------------------------------------------------------------------------------------------------
// Long texts on paper

namespace {

// A text of exactly `length` characters made of `base` repeated, ending on a letter.
QString atLength(const QString& base, int length)
{
    // base must not be empty, or the loop never ends, and length must be at least 1, because the
    // last character is read below.
    QString t;
    while (t.size() < length) t += base;
    t.truncate(length);
    // A blank or a line break at the end could be trimmed by the fill or lost when reading back,
    // and the text would no longer have its full length. The letter takes the place of the last
    // character, so the length stays the same.
    if (t.back().isSpace() || t.back().isPunct()) t.back() = QChar(0x0430);  // "а"
    return t;
}

QStringList words(const QString& text)
{
    // Compiled once and kept for all calls. Any run of blanks or line breaks is one separator.
    static const QRegularExpression space(QStringLiteral("\\s+"));
    // Empty parts are dropped, so blanks at either end do not count as words.
    return text.split(space, Qt::SkipEmptyParts);
}

// What pdftotext reads inside a rectangle of the page (millimetres, offsets included).
QString pdfTextIn(const QString& pdf, const QRectF& mm)
{
    // pdftotext takes whole points, 72 to the inch of 25.4 mm: 10 mm are 28.35 points and become
    // 28. An edge can therefore shift by up to half a point, about 0.18 mm.
    const auto pt = [](double v) { return QString::number(static_cast<int>(std::lround(v * 72 / 25.4))); };
    QProcess p;
    // The four options cut out a rectangle measured from the top left corner of the page, so only
    // the text of one field is read.
    p.start(QStandardPaths::findExecutable("pdftotext"),
            {"-enc", "UTF-8", "-x", pt(mm.x()), "-y", pt(mm.y()), "-W", pt(mm.width()), "-H", pt(mm.height()), pdf,
             "-"});
    p.waitForFinished(test::kSlowMachineMs);
    // If the tool gives nothing, the text is empty and the caller's comparison with the stored
    // text fails.
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

TEST(AmbListReport, EveryDataLabelHasTheNameTheUserKnowsItBy)
{
    TAmbListReport r;
    for (const QString& name : r.dataLabels()) {
        // The caption is found from the name alone, without a filled form.
        const QString caption = TAmbListReport::fieldCaption(name);
        EXPECT_FALSE(caption.isEmpty()) << name.toStdString();
        // A percent sign would be a place for a number that was never filled in.
        EXPECT_FALSE(caption.contains('%')) << name.toStdString();
    }
    // Numbered labels carry their number into the caption: DiagAttendText3 gives 3, and Test4_2a
    // gives 4, the referral, and not the 2 of the test within it. SheetMonth is named as the whole
    // date, because the user knows the three boxes as one field.
    const std::pair<const char*, const char*> some[] = {
        {"TextAnamnesis", "Анамнеза"},          {"TextStatus", "Обективно състояние"},
        {"TextTests", "Изследвания"},           {"TextTherapy", "Терапия"},
        {"DiagLeadText", "Основна диагноза"},   {"DiagAttendText3", "Придружаващо заболяване 3"},
        {"ProcText2", "Процедура 2"},           {"HsNum1", "Направление за ВСД 1"},
        {"Test4_2a", "Направление за МДД 4"},   {"PatStreetNum", "Адрес: номер"},
        {"SheetNum", "Номер на амбулаторния лист"}, {"SheetMonth", "Дата на прегледа"},
    };
    for (const auto& [label, caption] : some)
        EXPECT_EQ(TAmbListReport::fieldCaption(label), QString::fromUtf8(caption)) << label;
}

TEST(AmbListReport, WhatCannotPrintWholeIsNamedInTheOrderOfTheForm)
{
    TAmbListReport r;
    r.showWholeForm();
    TableLookups lookups = fullLookups();
    r.fill(fullRow(), lookups, true);
    // The ordinary full sheet must fit entirely, or the names found below could not be put down to
    // the changes made there.
    EXPECT_TRUE(r.shortenedFields().isEmpty()) << r.shortenedFields().join(", ").toStdString();

    QVariantMap row = fullRow();
    QStringList lines;
    // The lines are short, so it is their number and not their width that goes beyond the space.
    for (int i = 1; i <= 40; ++i) lines << QStringLiteral("Ред %1").arg(i);
    row.insert("TERAPY", lines.join("\r\n"));   // forty lines: more than two columns hold
    // zeroPadded gives longer numbers whole, so all seven digits reach the label and the fill does
    // not hide the excess by cutting.
    row.insert("AMBULATLIST_NUM", 1234567);      // seven digits in six boxes
    // This text is as long as its column allows and still fits, so its caption must not be in the
    // list.
    row.insert("ATTEND_ILL_2", atLength("Хронична обструктивна белодробна болест ", 44));
    row.insert("STREET", atLength("ГЕНЕРАЛ ВЛАДИМИР ЗАИМОВ ", 30));  // capitals to the column's end
    // The same report is filled again, so the list has to be worked out from the present texts and
    // not kept from the first fill.
    r.fill(row, lookups, true);
    // The therapy was changed first but is named last: the order is that of the form.
    EXPECT_EQ(r.shortenedFields(), (QStringList{"Адрес: улица", "Номер на амбулаторния лист", "Терапия"}));

    // A field switched off does not print and is not named.
    r.form().setEnabled("TextTherapy", false);
    // The text is still too long, but what does not print cannot be cut off, and the user needs no
    // warning of it.
    EXPECT_EQ(r.shortenedFields(), (QStringList{"Адрес: улица", "Номер на амбулаторния лист"}));
}

TEST_F(AmbListReportDbTest, TextsAtTheirColumnLimitsPrintWholeAndReadBackFromThePdf)
{
    // Keeps the returned key, which the update of the sheet and the load need.
    const int sheet = sampleSheet();
    const QString prose = QStringLiteral(
        "Главоболие и световъртеж от три дни, по-силно сутрин, с гадене без повръщане. Преди две години е лекуван "
        "за артериална хипертония, приема лекарствата нередовно. Отрича болки в гърдите и задух при усилие. ");
    // Built line by line with short lines, as a therapy is written, since many line breaks use up
    // the height sooner than running text does.
    QStringList therapy{QStringLiteral("Нереимбурсна:")};
    for (const char* drug : {"Аспирин протект 100 мг 1 х 1 т.", "Магнезий B6 2 х 1 т. след хранене",
                             "Витамин D3 2000 ME 1 капка", "Омега 3 1000 мг 1 х 1 капс."})
        therapy << QString::fromUtf8(drug);
    therapy << QStringLiteral("Реимбурсна:");
    for (const char* drug : {"Лизиноприл 10 мг 1 х 1 т. сутрин", "Амлодипин 5 мг 1 х 1 т. вечер",
                             "Аторвастатин 20 мг 1 х 1 т.", "Метформин 1000 мг 2 х 1 т.", "Бисопролол 5 мг"})
        therapy << QString::fromUtf8(drug);
    // Joined with CR LF, and once more at the end, so that a repeated text starts on a line of its
    // own before the cut at 348 characters.
    const QString therapyText = atLength(therapy.join("\r\n") + "\r\n", 348);
    QStringList tests;
    for (const char* t : {"ПКК: Hb 142 g/l, Er 4.6, Hct 0.42, Le 7.3, Tr 256", "СУЕ 12 мм/ч; CRP 4 mg/l",
                          "Кръвна захар на гладно 6.8 mmol/l; HbA1c 6.9 %", "Креатинин 88 µmol/l; урея 5.2",
                          "Холестерол 6.1; LDL 4.0; HDL 1.1; триглицериди 2.3", "Урина: белтък отр., захар отр.",
                          "ЕКГ: синусов ритъм, 78 уд./мин., без ST-T промени"})
        tests << QString::fromUtf8(t);
    // Besides Cyrillic these lines hold Latin letters, digits and the sign µ, so the reading back
    // covers more than one script.
    const QString testsText = atLength(tests.join("\r\n") + "\r\n", 348);

    // The one-line fields with long real values (a street of 30 capitals cannot fit its line at any legible size:
    // that one is named before the print, see above).
    exec("UPDATE PATIENT SET NAME = ?, SECOND_NAME = ?, FAMILI_NAME = ?, TOWN = ?, STREET = ?, HOUSE_COMPLEX = ?, "
         "STREET_NUM = ?, BLOK = ? WHERE PATIENT_ID = 40",
         {"МАРИЯ-МАГДАЛЕНА", "КОНСТАНТИНОВА", "ХАРАЛАМБИЕВА-ПОПОВА", "Горна Оряховица", "бул. Цар Освободител",
          atLength("Младост 2 Изток ", 20), "123А-Б", "112-Б"});
    // The substitute's name is printed only because the next statement sets CURRENT_ZAM_DOC to 1;
    // with 0 the doctor's own name would be printed and this long one not tested.
    exec("UPDATE DOCTORS SET SEC_DOCNAME = ? WHERE PROFF_ID = 3",
         {atLength("Мария-Магдалена Христова Константинова-Папазова, лекар заместник ", 100)});
    // Fills the four large texts, the five diagnosis texts and the two procedures together, so
    // that each must fit while its neighbours are full as well.
    exec("UPDATE AMBULATLIST SET CURRENT_ZAM_DOC = 1, ANAMNEZA = ?, REAL_CONDIT = ?, OBSERV_DESCR = ?, TERAPY = ?, "
         "LEADING_DIAG = ?, ATTEND_ILL_1 = ?, ATTEND_ILL_2 = ?, ATTEND_ILL_3 = ?, ATTEND_ILL_4 = ?, "
         "PROCED_SIMP_1 = ?, PROCED_SIMP_2 = ? WHERE AMBULLIST_ID = ?",
         {atLength(prose, 348), atLength("Добро общо състояние, АН 160/100 мм Hg, сърдечна дейност ритмична, "
                                         "тонове ясни, без шумове; везикуларно дишане. ", 348),
          testsText, therapyText,
          atLength("Есенциална (първична) хипертония, втори стадий, с хипертонично сърце без застойна сърдечна "
                   "недостатъчност; ", 264),
          atLength("Захарен диабет тип 2 без усложнения ", 44), atLength("Хронична обструктивна белодробна болест ", 44),
          atLength("Смесена хиперлипидемия ", 44), atLength("Затлъстяване, индекс на телесна маса 32 ", 44),
          atLength("Електрокардиограма с интерпретация и описание ", 47),
          atLength("Ехокардиография, трансторакална, с доплер ", 47), sheet});

    TAmbListReport r;
    r.setPage(22, 7);
    r.showWholeForm();
    // The form is read after all the updates, because it takes its texts at the time of loading.
    ASSERT_TRUE(r.load(base.db(), sheet, true));
    // Nothing may be reported as cut off; the PDF below then has to bear this out field by field.
    EXPECT_TRUE(r.shortenedFields().isEmpty()) << r.shortenedFields().join(", ").toStdString();

    const QString pdf = QDir(outputFolder()).filePath("ambulatory-sheet-long-texts.pdf");
    ASSERT_TRUE(report::ReportPainter::writePdf(r.form(), pdf));
    ASSERT_TRUE(report::ReportPainter::renderPage(r.form(), 0, 150)
                    .save(QDir(outputFolder()).filePath("ambulatory-sheet-long-texts.png")));
    if (QStandardPaths::findExecutable("pdftotext").isEmpty()) FAIL() << "pdftotext is not installed (scripts/install-deps.sh installs poppler-utils)";

    // Each text, read back from its own box, is the stored text word for word.
    for (const char* label : {"TextAnamnesis", "TextStatus", "TextTests", "TextTherapy", "DiagLeadText",
                              "DiagAttendText1", "DiagAttendText2", "DiagAttendText3", "DiagAttendText4", "ProcText1",
                              "ProcText2", "PatNames", "PatTown", "PatStreet", "PatComplex", "PatStreetNum",
                              "PatBlock", "DocName"}) {
        const report::Element* e = r.form().element(label);
        ASSERT_NE(e, nullptr) << label;
        // The box is taken where it lies on the paper, offsets included, and widened by 0.4 mm on
        // each side. That is more than the rounding to whole points can take away, so characters
        // at the edge are not lost.
        const QRectF box = r.form().placedRect(*e).adjusted(-0.4, -0.4, 0.4, 0.4);
        // A line may break after a hyphen or a slash: the characters are compared without the blanks between.
        const QString printed = words(pdfTextIn(pdf, box)).join(QString());
        // Compared with the text the label holds, which for DocName includes the title put before
        // the stored name. The blanks are removed in the same way as on the printed side.
        const QString stored = words(e->text).join(QString());
        // Compared as UTF-8 strings, so that a failure shows both texts in readable form.
        EXPECT_EQ(printed.toStdString(), stored.toStdString()) << label;
    }
}
