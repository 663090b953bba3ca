// The record of a specialist's examination for the maker's web service: the exact elements in their order,
// what is left out or emptied, escaping and Cyrillic, and when a save hands it on at all.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QXmlStreamReader>
#include <memory>

#include "examination/AmbLRecord.h"
#include "fixtures/ConsultantVisit.h"
#include "fixtures/TestEnv.h"
#include "platform/os/NetworkProbe.h"
#include "shell/CommonVar.h"
#include "shell/CommonVarHelpers.h"
#include "shell/Seams.h"

using namespace quorvel;

namespace {

// The group takes no digits as well, so the empty element of a foreigner's record matches too. It
// captures the digits alone, and a replacement leaves both tags in place.
const QRegularExpression kPatId(QStringLiteral("<PATID>(\\d*)</PATID>"));

// The record with the (randomly encoded) personal number taken out; the number decoded into egn.
QString withoutPatId(const QString& record, QString* egn = nullptr)
{
    const auto m = kPatId.match(record);
    // A text without the element, such as the "(none)" of a record that was not built, comes back
    // unchanged and egn is not touched.
    if (!m.hasMatch()) return record;
    // An empty number gives an empty egn without going through DecodeEGN.
    if (egn) *egn = m.captured(1).isEmpty() ? QString() : DecodeEGN(m.captured(1));
    // The digits are cut out of a copy by their position. The fixed X makes two records of one
    // sheet comparable, although each carries its own encoding of the number.
    QString out = record;
    return out.replace(m.capturedStart(1), m.capturedLength(1), QStringLiteral("X"));
}

class AmbLRecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetCommonVar();
        fresh();
    }
    // A new database with the sheet and nothing else.
    void fresh()
    {
        // The new database is made before the assignment destroys the old one. The keys in s
        // belong to the old one until the next line replaces them, so both must change together.
        base = std::make_unique<test::TestDatabase>();
        s = test::ConsultantVisit::create(base->db());
    }
    void TearDown() override
    {
        os::NetworkProbe::setOverride(std::nullopt);
        // The hook set by a test captures that test's local list by reference. The list is gone by
        // now, so a hook left in place would write into dead memory in a later test.
        seams::PostAmbLRecord = nullptr;
        ResetCommonVar();
    }
    // Without a record the text holds no element at all, so a comparison fails with a readable
    // message instead of reading an empty optional.
    QString record() { return buildAmbLRecord(db(), s.sheet, s.doctor).value_or(QStringLiteral("(none)")); }
    void exec(const QString& sql, const QVariantList& params = {}) { test::execute(db(), sql, params); }
    db::Database& db() { return base->db(); }

    // Declared before base, so it is destroyed after it: the temporary home outlives the database.
    test::TempHome home;
    std::unique_ptr<test::TestDatabase> base;
    test::ConsultantVisit s;
};

}  // namespace

TEST_F(AmbLRecordTest, TheRecordHoldsItsElementsInOrderEscapedOnOneLine)
{
    QString egn;
    const QString text = withoutPatId(record(), &egn);
    EXPECT_EQ(egn, "8001011234");
    // Comparing the whole string checks order, absence and escaping at once. The line break of the
    // history appears as &#13;&#10;, which keeps the record on one line and survives a parser that
    // would turn a bare CR LF into LF. The empty TERAPY stays, while the unused DOPMKB3 and
    // DOPMKB4 are missing.
    EXPECT_EQ(text, QStringLiteral(
                        "<RECORD><DOCTOR><DOCRCZ>2201131234</DOCRCZ><DOCUIN>1300012345</DOCUIN><FNAME>Иван</FNAME>"
                        "<FAMNAME>Петров &amp; &lt;Син&gt;</FAMNAME><CODESPEC>05</CODESPEC><FORDOCUIN>0900011111</FORDOCUIN>"
                        "</DOCTOR><PATIENT><PATID>X</PATID><PATID_FORIGNER></PATID_FORIGNER><TOWN>София</TOWN>"
                        "<LOC_RZOK>22</LOC_RZOK><HELT_REGION>01</HELT_REGION><SEX>М</SEX><BORN_DATE>01.01.1980</BORN_DATE>"
                        "<NATIONALITY>BG</NATIONALITY><IDTYPE>0</IDTYPE></PATIENT><AMBDATA><AMBLNUM>12</AMBLNUM>"
                        "<AMBLDATE>03.02.2025</AMBLDATE><LEADMKB>I20.8</LEADMKB><DOPMKB1>I10</DOPMKB1>"
                        "<DOPMKB2>E11.9</DOPMKB2><ANAMNESA>Болки в гърдите &lt;от 3 дни&gt; &amp; задух&#13;&#10;при "
                        "усилие</ANAMNESA><OBEKTSAST>Ритмична сърдечна дейност, АН 150/90</OBEKTSAST><OBSERV>ЕКГ</OBSERV>"
                        "<TERAPY></TERAPY></AMBDATA></RECORD>"));

    // A parser reads back the very values, the line break included.
    QXmlStreamReader xml(record());
    QStringList names;
    QString anamnesis, family;
    while (!xml.atEnd()) {
        // Only opening tags count; end tags, text and the document's start are passed over.
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        names << xml.name().toString();
        // readElementText moves the reader on to the closing tag, so the value has to be taken
        // here, while the reader stands on the opening one.
        if (xml.name() == u"ANAMNESA") anamnesis = xml.readElementText(), names << "/";
        else if (xml.name() == u"FAMNAME") family = xml.readElementText(), names << "/";
    }
    // The loop also ends at a syntax error, because atEnd is true then; only this check tells a
    // broken record from one read to its end.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(anamnesis, test::ConsultantVisit::anamnesis());
    EXPECT_EQ(family, "Петров & <Син>");
    EXPECT_EQ(names.first(), "RECORD");
}

TEST_F(AmbLRecordTest, ElementsLeftOutOrEmptied)
{
    struct Case {
        const char* name;
        QStringList statements;  // {sheet}, {patient}, {earlier}: the keys of the fixture
        QStringList contains;
        QStringList lacks;
    };
    // The fourth case moves I10 from the first place to the second. The record must then name
    // DOPMKB2 directly after LEADMKB: the number in the tag follows the column, and a gap is not
    // closed up.
    const Case cases[] = {
        {"kind of identifier unknown: 0",
         {"UPDATE PATIENT SET EGN_ENCH = NULL WHERE PATIENT_ID = {patient}"},
         {"<IDTYPE>0</IDTYPE>", "<TOWN>София</TOWN>", "<AMBLNUM>12</AMBLNUM>"},
         {}},
        {"a foreigner's identifier",
         {"UPDATE PATIENT SET EGN = NULL, EGN_ENCH = 2, IDENT_NUM = 'DE1234567' WHERE PATIENT_ID = {patient}"},
         {"<PATID></PATID>", "<PATID_FORIGNER>DE1234567</PATID_FORIGNER>", "<IDTYPE>2</IDTYPE>"},
         {}},
        {"no referring doctor ever",
         {"UPDATE AMBULATLIST SET OPL_DOC_ID = NULL WHERE AMBULLIST_ID = {earlier}"},
         {"<FORDOCUIN></FORDOCUIN>"},
         {}},
        {"second accompanying diagnosis without the first",
         {"UPDATE AMBULATLIST SET ATTEND_MKB_2 = ATTEND_MKB_1, ATTEND_MKB_1 = NULL WHERE AMBULLIST_ID = {sheet}"},
         {"<LEADMKB>I20.8</LEADMKB><DOPMKB2>I10</DOPMKB2><ANAMNESA>"},
         {"DOPMKB1", "DOPMKB3", "DOPMKB4"}},
        {"all four accompanying diagnoses",
         {"UPDATE AMBULATLIST SET ATTEND_MKB_3 = LEAD_MKB, ATTEND_MKB_4 = LEAD_MKB WHERE AMBULLIST_ID = {sheet}"},
         {"<DOPMKB1>I10</DOPMKB1><DOPMKB2>E11.9</DOPMKB2><DOPMKB3>I20.8</DOPMKB3><DOPMKB4>I20.8</DOPMKB4>"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case changes the sheet as first created, so the changes do not add up.
        fresh();
        // The statement is taken by value because replace edits it in place.
        for (QString sql : c.statements)
            exec(sql.replace("{sheet}", QString::number(s.sheet))
                     .replace("{patient}", QString::number(s.patient))
                     .replace("{earlier}", QString::number(s.earlierSheet)));
        const QString text = record();
        for (const QString& part : c.contains) EXPECT_TRUE(text.contains(part)) << part.toStdString() << "\n" << text.toStdString();
        for (const QString& part : c.lacks) EXPECT_FALSE(text.contains(part)) << part.toStdString();
    }
    EXPECT_FALSE(buildAmbLRecord(db(), 999999, s.doctor).has_value());
}

TEST_F(AmbLRecordTest, OnlyAQualifyingSpecialistsSaveOnLineHandsTheRecordOn)
{
    QStringList handed;
    seams::PostAmbLRecord = [&](const QString& r) { handed << r; };
    struct Case {
        const char* name;
        bool specialist;
        bool online;
        const char* change;  // %1 the sheet
        bool sent;
    };
    // Each row but the last breaks one condition of an otherwise complete save, so a failure
    // points at that condition. A condition of two blanks counts as missing.
    const Case cases[] = {
        {"general practitioner", false, true, nullptr, false},
        {"off line", true, false, nullptr, false},
        {"no history", true, true, "UPDATE AMBULATLIST SET ANAMNEZA = NULL WHERE AMBULLIST_ID = %1", false},
        {"blank condition", true, true, "UPDATE AMBULATLIST SET REAL_CONDIT = '  ' WHERE AMBULLIST_ID = %1", false},
        {"no lead diagnosis", true, true, "UPDATE AMBULATLIST SET LEAD_MKB = NULL WHERE AMBULLIST_ID = %1", false},
        {"no patient", true, true, "UPDATE AMBULATLIST SET PATIENT_ID = NULL WHERE AMBULLIST_ID = %1", false},
        {"complete, on line", true, true, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        handed.clear();
        fresh();
        if (c.change) exec(QString::fromLatin1(c.change).arg(s.sheet));
        // SendAmbLRecord is given only the database and the sheet; the kind of doctor, the
        // doctor's key and the connection are set through shared state, anew for each case.
        CommonVar.IsSpecialist = c.specialist;
        CommonVar.DoctorId = s.doctor;
        os::NetworkProbe::setOverride(c.online);
        SendAmbLRecord(db(), s.sheet);
        // Stops the test here if nothing was handed on, before handed[0] is read.
        ASSERT_EQ(handed.size(), c.sent ? 1 : 0);
        if (!c.sent) continue;
        EXPECT_EQ(withoutPatId(handed[0]), withoutPatId(record()));
    }

    // A second save of the same sheet sends it again; a sheet that is not there sends nothing and says nothing.
    SendAmbLRecord(db(), s.sheet);
    // The settings and the sheet of the last case still hold, and its one record is still in the
    // list, so this save makes two.
    EXPECT_EQ(handed.size(), 2);
    SendAmbLRecord(db(), 999999);
    EXPECT_EQ(handed.size(), 2);
}
