// The record of a printed specialist referral for the maker's web service, parsed back with QXmlStreamReader: the
// element order, absent values, the substitute's elements, escaping and Cyrillic, the identifier kind and sex.
#include <gtest/gtest.h>

#include <QDate>
#include <QXmlStreamReader>
#include <functional>

#include "referrals/SimpNapRecord.h"
#include "referrals/SimpNapReport.h"
#include "shell/CommonVarHelpers.h"

using namespace quorvel;

namespace {

// Builds the XML record of a specialist referral from a row and checks it in two ways. Text
// fragments are searched in the raw record, which pins neighbouring elements, omitted ones and
// escapes; the record is then parsed back into element order and values, which shows that it is
// well formed and that the values survive. The first test checks one full record, the second runs
// small changes of the same row through all four slots.
struct Parsed {
    QStringList order;
    QMap<QString, QString> values;  // a repeated element's texts run together
    QString error;
};

// Text is added to the last element opened, since an end tag does not reset current. This works
// because the record has no whitespace between elements. The reader may split one text into
// several pieces, hence the appending; the two substitute marks 1 and 2 would read "12" under
// ZAMNAET.
Parsed parse(const QString& record)
{
    Parsed p;
    QXmlStreamReader xml(record);
    QString current;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            current = xml.name().toString();
            p.order << current;
            // The access alone creates an empty entry, so an element without any text is still
            // present in the map.
            p.values[current];
            break;
        case QXmlStreamReader::Characters: p.values[current] += xml.text().toString(); break;
        default: break;
        }
    }
    // The loop also ends on malformed input, because atEnd is true after an error; the message is
    // what tells the two endings apart.
    if (xml.hasError()) p.error = xml.errorString();
    return p;
}

QVariantMap row()
{
    return {{"AMBULATLIST_NUM", 77},        {"NAPNUM", 42},                 {"PATEGN", "8512151234"},
            {"BORN_DATE", QDate(1985, 12, 15)}, {"SEX", "Ж"},                {"TOWN", "Стара Загора"},
            {"LOC_RZOK", "24"},             {"HELT_REGION", "03"},          {"COUNTRY_NUM", "BG"},
            {"EGN_ENCH", 0},                {"REG_PROFF_NUM", "2300000001"}, {"UNIC_DOC_ID", "1800000011"},
            {"DFN", "Георги"},              {"DFAMNAM", "Стоянов"},         {"ZAM_DOC_UIN", "1900000022"},
            {"REPLACE_DOC", 1},             {"CONTRACT_DOC", 1},            {"CONSULT_NO_DISP", 3},
            {"NAP_DATE", QDate(2024, 3, 5)}};
}

// Includes the enclosing elements RECORD, DOCTOR, PATIENT and SIMPNAP, because parse notes every
// start tag. ZAMNAET stands once, as in a record without the substitute.
const QStringList kOrder = {"RECORD", "DOCTOR", "DOCRCZ", "DOCUIN", "FNAME", "FAMNAME", "UINZAM", "ZAMNAET", "CODESPEC",
                            "PATIENT", "PATID", "PATID_FORIGNER", "TOWN", "LOC_RZOK", "HELT_REGION", "SEX",
                            "BORN_DATE", "NATIONALITY", "IDTYPE", "SIMPNAP", "NAPNUM", "NAPDATE", "AMBLNUM", "SENDTYPE",
                            "FORDOCCODE"};

}  // namespace

TEST(SimpNapRecord, TheElementsGoInTheirOrderWithTheirValues)
{
    const SimpNapSlot slot{2, "05", "Кардиология"};
    // The row does carry a substitute's UIN and both marks, but the last argument is false, so the
    // record must ignore them.
    const QString record = buildSimpNapRecord(row(), "00", slot, false);
    EXPECT_TRUE(record.startsWith("<RECORD><DOCTOR><DOCRCZ>"));
    EXPECT_FALSE(record.contains('\n'));
    EXPECT_FALSE(record.contains("<?xml"));
    // Without the substitute the two fixed elements.
    EXPECT_TRUE(record.contains("<UINZAM></UINZAM><ZAMNAET>0</ZAMNAET>"));
    const Parsed p = parse(record);
    ASSERT_TRUE(p.error.isEmpty()) << p.error.toStdString();
    EXPECT_EQ(p.order, kOrder);
    const std::map<QString, QString> expected = {
        {"DOCRCZ", "2300000001"}, {"DOCUIN", "1800000011"}, {"FNAME", "Георги"}, {"FAMNAME", "Стоянов"},
        {"CODESPEC", "00"}, {"PATID_FORIGNER", ""}, {"TOWN", "Стара Загора"}, {"LOC_RZOK", "24"},
        {"HELT_REGION", "03"}, {"SEX", "Ж"}, {"BORN_DATE", "15.12.1985"}, {"NATIONALITY", "BG"}, {"IDTYPE", "0"},
        {"NAPNUM", "42"}, {"NAPDATE", "05.03.2024"}, {"AMBLNUM", "77"}, {"SENDTYPE", "3"}, {"FORDOCCODE", "05"}};
    for (const auto& [name, value] : expected) EXPECT_EQ(p.values.value(name), value) << name.toStdString();
    // The personal number goes encoded, differently every time, and decodes back.
    EXPECT_EQ(p.values.value("PATID").size(), 20);
    // Ten digits become 20 characters. Since the encoded text changes from call to call, it can be
    // checked only by its length and by decoding it.
    EXPECT_EQ(DecodeEGN(p.values.value("PATID")), "8512151234");
}

TEST(SimpNapRecord, SubstituteAbsentValuesKindSexAndEscaping)
{
    // The fragments in contains span neighbouring elements, so they check order and adjacency too;
    // those in lacks must not occur anywhere.
    struct Case {
        const char* name;
        std::function<void(QVariantMap&)> change;
        bool substitute;
        std::vector<const char*> contains;
        std::vector<const char*> lacks;
    };
    const Case cases[] = {
        {"substitute and hired: his UIN and two marks, 1 before 2", [](QVariantMap&) {}, true,
         {"<UINZAM>1900000022</UINZAM><ZAMNAET>1</ZAMNAET><ZAMNAET>2</ZAMNAET><CODESPEC>"}, {}},
        {"substitute without a UIN or marks: neither element", [](QVariantMap& r) {
             // With the substitute flag set, missing data drops UINZAM and ZAMNAET altogether,
             // while without the flag both are written with fixed contents. FAMNAME is then
             // followed directly by CODESPEC.
             r.remove("ZAM_DOC_UIN");
             r["REPLACE_DOC"] = 0;
             r["CONTRACT_DOC"] = QVariant();
         }, true, {"<FAMNAME>Стоянов</FAMNAME><CODESPEC>"}, {"<UINZAM", "<ZAMNAET"}},
        {"a patient without ЕГН, a foreigner: empty PATID, the number in PATID_FORIGNER", [](QVariantMap& r) {
             r.remove("PATEGN");
             r["IDENT_NUM"] = "X1234";
             r["EGN_ENCH"] = 1;
         }, false, {"<PATID></PATID><PATID_FORIGNER>X1234</PATID_FORIGNER>", "<IDTYPE>1</IDTYPE>"}, {}},
        {"an unset kind goes as 0 from every slot", [](QVariantMap& r) { r.remove("EGN_ENCH"); }, false,
         {"<IDTYPE>0</IDTYPE>"}, {}},
        {"a Latin M is sent as the Cyrillic М", [](QVariantMap& r) { r["SEX"] = "M"; }, false,
         {"<SEX>М</SEX>"}, {"<SEX>M</SEX>"}},
        {"type 0, no dates, no numbers", [](QVariantMap& r) {
             r["CONSULT_NO_DISP"] = 0;
             r.remove("NAP_DATE");
             r.remove("BORN_DATE");
             r.remove("NAPNUM");
             r.remove("AMBULATLIST_NUM");
         }, false, {"<SENDTYPE>0</SENDTYPE>", "<BORN_DATE></BORN_DATE>", "<NAPNUM></NAPNUM><NAPDATE></NAPDATE><AMBLNUM></AMBLNUM>"}, {}},
        {"markup characters are escaped", [](QVariantMap& r) {
             r["TOWN"] = "Град <\"Горна\"> & 'Долна'";
             // The line break goes out as a character reference, so the record stays on one line,
             // and the parser turns it back into a break for the comparison below.
             r["DFAMNAM"] = "Петров-Иванов\nмл.";
         }, false, {"<TOWN>Град &lt;&quot;Горна&quot;&gt; &amp; &apos;Долна&apos;</TOWN>", "Петров-Иванов&#10;мл."}, {}},
    };
    // The changes concern fields outside the slot, so the same expectations have to hold for slots
    // 1 to 4. The trace names both the case and the slot.
    for (int slot = 1; slot <= 4; ++slot)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " slot " + std::to_string(slot));
            QVariantMap r = row();
            c.change(r);
            const QString record = buildSimpNapRecord(r, "00", SimpNapSlot{slot, "05", "Кардиология"}, c.substitute);
            for (const char* s : c.contains) EXPECT_TRUE(record.contains(QString::fromUtf8(s))) << record.toStdString();
            for (const char* s : c.lacks) EXPECT_FALSE(record.contains(QString::fromUtf8(s))) << s;
            const Parsed p = parse(record);
            ASSERT_TRUE(p.error.isEmpty()) << p.error.toStdString();
            // The parser undoes the escaping, so these values must equal the row's own texts,
            // including the quotes and the ampersand of the last case.
            EXPECT_EQ(p.values.value("TOWN"), r.value("TOWN").toString());
            EXPECT_EQ(p.values.value("FAMNAME"), r.value("DFAMNAM").toString());
        }
}
