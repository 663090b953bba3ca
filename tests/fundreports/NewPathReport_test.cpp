// The monthly report of newly registered patients: the file read back element by element, the findings, the
// period and the file name, the window with its two lists and the hand-off, the menu command and the inventory.

#include <optional>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <memory>

#include "fixtures/EdgePatients.h"
#include "fixtures/FormerPatients.h"
#include "fixtures/MainDatabaseTest.h"
#include "fixtures/RecordReads.h"
#include "platform/db/StatementPlans.h"
#include "fixtures/Timing.h"
#include "fundreports/ReportsMainWindow.h"
#include "fundreports/NewPathReport.h"
#include "fundreports/OpisNewPat.h"
#include "fundreports/Registration.h"
#include "platform/core/Folders.h"
#include "platform/report/ReportPainter.h"
#include "shell/LocUser.h"
#include "platform/text/FileToUtf.h"
#include "shell/FormRegistry.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"

namespace quorvel::test {
namespace {

using fundreports::NewPatientsPeriod;
using fundreports::NewPatientsReport;
using fundreports::TNewPathReport;

// The file as a tree; the text of an element is what stands directly inside it.
struct Node {
    QString name;
    QString text;
    // Children are held by value, in the order of the file. Pointers into this list, as child()
    // and all() hand out, last only while the owning tree lives and the list does not grow.
    std::vector<Node> kids;

    // Repeated names are kept and the order is that of the file, so comparing this list with an
    // expected one checks presence, order and count of the direct children at once.
    QStringList names() const
    {
        QStringList out;
        for (const Node& k : kids) out << k.name;
        return out;
    }
    // The first match wins when a name repeats; use all() where several are expected. The pointer
    // leads into this node's own list and is null when nothing matches.
    const Node* child(const QString& n) const
    {
        for (const Node& k : kids)
            if (k.name == n) return &k;
        return nullptr;
    }
    // The text at a path "A/B/C"; a null string when the element is missing.
    QString at(const QString& path) const
    {
        const Node* n = this;
        for (const QString& part : path.split(QLatin1Char('/'))) {
            // Descends one level per part and stops at the first missing one. With repeated
            // elements the path follows the first at each level, so "Doctor/DoctorsPatient" would
            // only ever reach the first patient.
            n = n->child(part);
            if (!n) return QString();
        }
        // An element without text still has a null QString here. Turning it into an empty,
        // non-null one is what lets has() tell "present but empty" from "missing".
        return n->text.isNull() ? QStringLiteral("") : n->text;
    }
    bool has(const QString& path) const { return !at(path).isNull(); }
    std::vector<const Node*> all(const QString& n) const
    {
        // Like child(), these are pointers into this node, so the result must not outlive the
        // tree. No match gives an empty list.
        std::vector<const Node*> out;
        for (const Node& k : kids)
            if (k.name == n) out.push_back(&k);
        return out;
    }
};

// Parses the bytes; an empty root and the parser's error when the file is not well-formed.
Node parse(const QByteArray& bytes, QString* error = nullptr)
{
    QXmlStreamReader xml(bytes);
    Node root;
    // The stack holds the chain of open elements above a holder that never closes. Its pointers
    // stay valid although the vectors reallocate: a list grows only when its owner is on top, and
    // by then the stack holds none of that owner's children any more.
    std::vector<Node*> stack{&root};
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            // The new node must be appended before its address is taken, since the append may move
            // the siblings already in the list.
            stack.back()->kids.push_back({xml.name().toString(), QString(), {}});
            stack.push_back(&stack.back()->kids.back());
        } else if (xml.isEndElement()) {
            stack.pop_back();
        } else if (xml.isCharacters() && !xml.isWhitespace()) {
            // Text is appended because the reader may deliver it in several pieces. Pieces of
            // blanks alone are skipped, so the line breaks between elements add nothing; for the
            // same reason an element holding a single blank reads back as empty.
            stack.back()->text += xml.text().toString();
        }
    }
    // A half-read tree is dropped, so a malformed file cannot pass a comparison on the part that
    // did parse.
    if (xml.hasError()) {
        if (error) *error = xml.errorString();
        return {};
    }
    // The holder's first child is the document element. It is returned as a copy, since the holder
    // dies here.
    return root.kids.empty() ? Node{} : root.kids.front();
}

// A file that cannot be opened gives the same empty bytes as an empty file; tests that care about
// the difference ask QFile::exists.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Base for the report's tests: a database with one speciality, a folder for the files, and helpers
// that seed rows, run the report and read the result back. Seeding the doctor is left to each
// test, because the header's findings depend on that row.
class NewPatients : public MainDatabaseTest {
protected:
    void SetUp() override
    {
        MainDatabaseTest::SetUp();
        // Stored with two trailing blanks on purpose: seedDoctor() points SIMP_ID at this row, and
        // the file is expected to hold "00" without them.
        execute("INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE) VALUES (1, '00  ')");
        folder = home.file(QStringLiteral("reports"));
        QDir().mkpath(folder);
        // The window tests choose only a month and expect names such as ..._202603.xml, so the
        // year has to be fixed here and not follow the day on which the tests run.
        CommonVar.CurrentYear = 2026;
        // Lies inside the temporary home; the window tests look for the hand-off file under
        // appdata/Quorvel here.
        CommonVar.AppDataDir = home.file(QStringLiteral("appdata"));
        // The same number as PROFF_ID in seedDoctor() and the doctor passed in run(); the three
        // have to change together.
        CommonVar.DoctorId = 3;
    }

    // Builds the statement from the map. A QVariantMap gives keys() and values() in the same key
    // order, so each column meets its own value: {B: 2, A: 1} becomes (A,B) VALUES (?,?) with 1,
    // 2. Values are bound, but the table and column names go in as plain text.
    void insert(const char* table, const QVariantMap& row)
    {
        QStringList marks(row.size(), QStringLiteral("?"));
        execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(QLatin1String(table), row.keys().join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                row.values());
    }

    // One doctor with a complete header, which gives no findings. An entry in over replaces the
    // default of that column or adds a new column, and an empty QVariant() stores NULL.
    void seedDoctor(const QVariantMap& over = {})
    {
        // The practice name carries quotes, an ampersand and angle brackets, so each test that
        // parses a file from the default row also shows that such a name leaves it well-formed.
        QVariantMap d{{"PROFF_ID", 3},
                      {"REG_PROFF_NUM", QStringLiteral("2300000001")},
                      {"PRACTIC_NAME", QStringLiteral("ИППМП \"Здраве\" & син <1>")},
                      {"RZOC_CONTRACT", QStringLiteral("230012")},
                      {"CONTRACT_DATE", QDate(2025, 1, 15)},
                      {"LOC_RZOK", QStringLiteral("23")},
                      {"UNIC_DOC_ID", QStringLiteral("0123456789")},
                      {"PROFF_EGN", QStringLiteral("7001011234")},
                      {"FIRST_NAME", QStringLiteral("Мария")},
                      {"FAMILI_NAME", QStringLiteral("Петрова")},
                      {"SIMP_ID", 1}};
        for (auto it = over.begin(); it != over.end(); ++it) d[it.key()] = it.value();
        insert("DOCTORS", d);
    }

    // An active patient registered on 10 March 2026 with a complete, valid record; columns as given.
    void addPatient(const QVariantMap& over = {})
    {
        // The number is raised before EGN uses it, as a braced list is evaluated left to right:
        // the first patient gets ID 1 and EGN 8001010001. The counter is not reset when a test
        // deletes its patients, so IDs do not repeat within a test.
        QVariantMap p{{"PATIENT_ID", ++lastPatient},
                      {"EGN", QStringLiteral("80010%1").arg(10000 + lastPatient)},
                      {"NAME", QStringLiteral("Иван")},
                      {"FAMILI_NAME", QStringLiteral("Иванов")},
                      {"SEX", QStringLiteral("М")},
                      {"BORN_DATE", QDate(1980, 1, 1)},
                      {"TOWN", QStringLiteral("Пловдив")},
                      {"TOWN_CODE", QStringLiteral("56784")},
                      {"PAT_ACTIV", 1},
                      {"REG_DATE", QDate(2026, 3, 10)},
                      {"REGISTRATION_TYPE", QStringLiteral("A")},
                      {"CHOISE_TYPE", 1}};
        // The given columns are laid over the defaults last, so a test can also replace PATIENT_ID
        // or EGN, or set any default to NULL.
        for (auto it = over.begin(); it != over.end(); ++it) p[it.key()] = it.value();
        insert("PATIENT", p);
    }

    // Each run gets a new report object and empty findings and included lists, so these describe
    // the latest run alone. proposals is not cleared and collects the names of all runs in the
    // test.
    NewPatientsReport::Outcome run(int month = 3, const QString& chosen = {})
    {
        findings.clear();
        included.clear();
        report = std::make_unique<NewPatientsReport>(
            dm.SanvoroDB, [this](const QString& l) { findings << l; }, [this](const QString& l) { included << l; });
        return report->run({2026, month}, 3, [&](const QString& proposed) {
            // The callback stands in for the file dialog. A null chosen accepts the proposed name
            // inside folder; a string that is empty but not null is passed on as it is and means
            // the user cancelled; anything else is taken as the full path.
            proposals << proposed;
            return chosen.isNull() ? QDir(folder).filePath(proposed) : chosen;
        });
    }

    // Runs March and returns the parsed file; fails the test when it is not well-formed.
    Node document(int month = 3)
    {
        // The message is built only after the comparison failed, so report is by then the object
        // that run() has just created.
        EXPECT_EQ(run(month), NewPatientsReport::Outcome::Written) << report->error().toStdString();
        QString error;
        // The file is read from the path the report itself gives, so the parsed document is the
        // one just written and not an older one in the folder.
        Node doc = parse(fileBytes(report->path()), &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return doc;
    }
    // The only DoctorsPatient of March.
    Node patientOf(const QVariantMap& over)
    {
        // The month must hold no other active patient, or the count below fails. Tests that loop
        // over cases therefore empty PATIENT before each call.
        addPatient(over);
        const Node doc = document();
        // A file without a Doctor yields an empty list, so the count check reports the failure and
        // no null pointer is followed.
        const auto patients = doc.child("Doctor") ? doc.child("Doctor")->all("DoctorsPatient") : std::vector<const Node*>{};
        EXPECT_EQ(patients.size(), 1u);
        // The pointers lead into doc, which ends with this function; the patient is therefore
        // returned as a copy.
        return patients.empty() ? Node{} : *patients.front();
    }

    QString folder;
    int lastPatient = 0;
    QStringList findings, included, proposals;
    // Kept after run() so that the tests can still ask for path() and error(); the next run
    // replaces it.
    std::unique_ptr<NewPatientsReport> report;
};

// One patient with the optional columns filled in, so that the optional elements all appear and
// their order can be checked, followed by a check of the raw line breaks.
TEST_F(NewPatients, TheFileHoldsTheTablesInOrderWithLineBreaksAfterTheListedTagsOnly)
{
    seedDoctor();
    // Three choices bring in the optional parts: REGISTRATION_TYPE T gives EndDate, NOM_UDOST_DOC
    // gives CertificationDocument, and CHOISE_TYPE 2 gives Representative.
    addPatient({{"EGN", QStringLiteral("0041010000")},
                {"SECOND_NAME", QStringLiteral("Петров")},
                {"COUNTRY_NUM", QStringLiteral("DE")},
                {"EMAIL", QStringLiteral("a@b.bg")},
                {"PHONE", QStringLiteral("032 123")},
                {"APARTMENT", 12},
                {"FLOOR", 3},
                {"ENTRANCE", QStringLiteral("Б")},
                {"HOUSE_COMPLEX", QStringLiteral("Тракия")},
                {"BLOK", QStringLiteral("12")},
                {"PAT_POSTE_CODE", QStringLiteral("4000")},
                {"STREET_NUM", QStringLiteral("5")},
                {"STREET", QStringLiteral("Марица")},
                {"REGISTRATION_TYPE", QStringLiteral("T")},
                {"END_REG_DATE", QDate(2026, 9, 30)},
                {"EUROP_HEALTHCARD", QStringLiteral("EU123")},
                {"NOM_UDOST_DOC", QStringLiteral("S1-77")},
                {"UDOST_DOCUMENT", QStringLiteral("S1")},
                {"UDOST_DATEIZD", QDate(2026, 1, 2)},
                {"UDOST_VALIDFROM", QDate(2026, 1, 3)},
                {"UDOST_VALIDTO", QDate(2026, 12, 31)},
                {"HELT_BOOK", QStringLiteral("1234567")},
                {"CHOISE_TYPE", 2},
                {"PARENT_EGN", QStringLiteral("5001011234")},
                {"PARENT_NAME", QStringLiteral("Петър")},
                {"PARENT_SECOND_NAME", QStringLiteral("Г")},
                {"PARENT_FAMILY_NAME", QStringLiteral("Иванов")},
                {"PARENT_SEX", QStringLiteral("М")},
                {"PARENT_BORNDATE", QDate(1950, 1, 1)}});
    const Node doc = document();
    EXPECT_EQ(doc.name, "Practice");
    // The names are compared as a whole list, so an element that is missing, added or moved fails
    // here.
    EXPECT_EQ(doc.names(), QStringList({"PracticeCode", "PracticeName", "ContractNO", "ContractDate", "ReportingDate",
                                        "RegCode", "DateFrom", "DateTo", "Doctor"}));
    EXPECT_EQ(doc.at("ContractDate"), "2025-01-15");
    // The reporting date is the last day of the reported month, the same as DateTo, and does not
    // depend on the day of the run.
    EXPECT_EQ(doc.at("ReportingDate"), "2026-03-31");
    EXPECT_EQ(doc.at("DateFrom"), "2026-03-01");
    EXPECT_EQ(doc.at("DateTo"), "2026-03-31");
    const Node& doctor = *doc.child("Doctor");
    EXPECT_EQ(doctor.names(), QStringList({"UIN", "IDENTITY", "FullName", "SIMPCode", "DoctorsPatient"}));
    EXPECT_EQ(doctor.at("IDENTITY/IDTYPE"), "00");
    EXPECT_EQ(doctor.at("IDENTITY/PID"), "7001011234");
    EXPECT_EQ(doctor.at("FullName"), "Мария Петрова");
    EXPECT_EQ(doctor.at("SIMPCode"), "00");  // "00" and blanks: cut, no finding
    const Node& p = *doctor.child("DoctorsPatient");
    EXPECT_EQ(p.names(), QStringList({"Patient", "REGISTRATION", "RegDate", "EndDate", "HealthCardEU",
                                      "CertificationDocument", "NoOfHealthBookBG", "TypeOfChoice", "Representative"}));
    EXPECT_EQ(p.child("Patient")->names(), QStringList({"IDENTITY", "FIRSTNAME", "SECONDNAME", "FAMILYNAME", "SEX",
                                                        "BIRTH_DATE", "CITIZENSHIP", "ADDRESS"}));
    // One list serves both persons. The row has no address columns for the parent: the
    // representative's address is filled from the patient's.
    const QStringList address{"Email", "PhoneNo", "Apartment", "Floor", "Entrance", "Quarter", "Block",
                              "ZIPCode", "EKATTECode", "No", "Street", "City"};
    EXPECT_EQ(p.child("Patient")->child("ADDRESS")->names(), address);
    EXPECT_EQ(p.child("HealthCardEU")->names(), QStringList({"Country", "NoOfHealthCardEU"}));
    EXPECT_EQ(p.child("CertificationDocument")->names(),
              QStringList({"NoOfCertificationDocument", "TypeOfCertificationDocument", "RELEASE_DATE", "DATE_FROM", "DATE_TO"}));
    EXPECT_EQ(p.at("CertificationDocument/DATE_TO"), "2026-12-31");
    EXPECT_EQ(p.child("Representative")->names(), QStringList({"IDENTITY", "FIRSTNAME", "SECONDNAME", "FAMILYNAME", "SEX",
                                                               "BIRTH_DATE", "CITIZENSHIP", "ADDRESS"}));
    EXPECT_EQ(p.child("Representative")->child("ADDRESS")->names(), address);
    EXPECT_EQ(p.at("Patient/ADDRESS/Apartment"), "12");
    EXPECT_EQ(p.at("EndDate"), "2026-09-30");
    EXPECT_TRUE(findings.isEmpty()) << findings.join('\n').toStdString();
    // The line for the list takes the first and the family name; the middle name Петров is left
    // out though the record has it.
    EXPECT_EQ(included, QStringList({"Пациент с ЕГН: 0041010000 Име Иван Иванов"}));

    // Line breaks after exactly the listed tags, no namespace, valid UTF-8 with the Cyrillic intact.
    const QByteArray bytes = fileBytes(report->path());
    EXPECT_TRUE(text::isValidUtf8(bytes));
    EXPECT_TRUE(bytes.contains(QStringLiteral("<FullName>Мария Петрова</FullName>").toUtf8()));
    EXPECT_FALSE(bytes.contains("xmlns"));
    // The raw bytes are needed from here on, because the parser has already dropped the line
    // breaks between the elements.
    const QList<QByteArray> lines = bytes.split('\n');
    QStringList ends;
    for (const QByteArray& l : lines) {
        // Splitting after a closing line feed leaves an empty last piece, which is no line of the
        // file.
        if (l.isEmpty()) continue;
        EXPECT_TRUE(l.endsWith('\r'));
        const QByteArray t = l.chopped(1);
        // Cuts the carriage return and keeps the last tag of the line. The header and the doctor's
        // data up to the speciality share one line, so that line is represented by </SIMPCode>
        // alone.
        ends << QString::fromUtf8(t.mid(t.lastIndexOf('<')));
    }
    // The doctor's IDENTITY shares a line with its neighbours, while the patient's ends one.
    // Representative stands on the line closed by </DoctorsPatient>, so neither its IDENTITY nor
    // its ADDRESS shows up in this list.
    EXPECT_EQ(ends, QStringList({"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<Practice>", "</SIMPCode>",
                                 "<DoctorsPatient>", "<Patient>", "</IDENTITY>", "</Patient>", "</REGISTRATION>",
                                 "</RegDate>", "</EndDate>", "</HealthCardEU>", "</CertificationDocument>",
                                 "</DoctorsPatient>", "</Doctor>", "</Practice>"}));
}

// A header with nearly every field missing or wrong still gives a file: document() expects the
// outcome Written, and the faults appear as findings.
TEST_F(NewPatients, HeaderFindingsAndAnEmptyMonth)
{
    // Each column is spoilt in its own way: "23 1" and "12345" have the wrong length, "23/12" has
    // a character that is no digit, and the rest are NULL. EGN_ENCH is not a fault; it only
    // changes the IDTYPE.
    seedDoctor({{"REG_PROFF_NUM", QStringLiteral("23 1")},
                {"PRACTIC_NAME", QVariant()},
                {"RZOC_CONTRACT", QStringLiteral("23/12")},
                {"CONTRACT_DATE", QVariant()},
                {"LOC_RZOK", QVariant()},
                {"UNIC_DOC_ID", QStringLiteral("12345")},
                {"PROFF_EGN", QVariant()},
                {"EGN_ENCH", 1},
                {"FAMILI_NAME", QVariant()},
                {"SIMP_ID", QVariant()}});
    const Node doc = document();
    // PracticeName, ContractDate and RegCode are left out when their columns are NULL, not written
    // empty.
    EXPECT_EQ(doc.names(), QStringList({"PracticeCode", "ContractNO", "ReportingDate", "DateFrom", "DateTo", "Doctor"}));
    // A value that draws a finding is still written as stored.
    EXPECT_EQ(doc.at("ContractNO"), "23/12");
    // Without patients there is no DoctorsPatient, whereas SIMPCode stays although the doctor has
    // no speciality.
    EXPECT_EQ(doc.child("Doctor")->names(), QStringList({"UIN", "IDENTITY", "FullName", "SIMPCode"}));
    EXPECT_EQ(doc.at("Doctor/IDENTITY/IDTYPE"), "01");
    EXPECT_EQ(doc.at("Doctor/IDENTITY/PID"), "");
    // No blank is left behind where the family name is missing.
    EXPECT_EQ(doc.at("Doctor/FullName"), "Мария");
    // The findings come in the order in which the fields are written. A month without patients
    // adds none of its own.
    EXPECT_EQ(findings, QStringList({"Номера на практиката не е десет символен!", "Липсва име на практиката!",
                                     "Некоректен номер на договор с НЗОК!",
                                     "Липсва дата на сключване на договора с НЗОК! Попълва се в личните данни на лекаря!",
                                     "Липсва номер на локалната здравно осигурителна каса! Попълва се в личните данни на лекаря!",
                                     "Вашия код за УИН е с брой символи различен от 10. Това е непозволено!",
                                     "Липсва ЕГН на лекаря!", "Липсва фамилията на лекаря!",
                                     "Липсва код на специалността!"}));
    EXPECT_TRUE(included.isEmpty());
}

// The dates lie on and directly beside the limits of March, with more around the end of the year,
// so a limit that is off by one day changes one of the lists.
TEST_F(NewPatients, TheMonthRunsFromItsFirstThroughItsLastDayAndOnlyActivePatientsCount)
{
    seedDoctor();
    addPatient({{"EGN", QStringLiteral("1111111111")}, {"REG_DATE", QDate(2026, 2, 28)}});
    // Inserted before 2222222222, so the expected order cannot come from the order of insertion.
    addPatient({{"EGN", QStringLiteral("3333333333")}, {"REG_DATE", QDate(2026, 3, 31)}});
    addPatient({{"EGN", QStringLiteral("2222222222")}, {"REG_DATE", QDate(2026, 3, 1)}});
    addPatient({{"EGN", QStringLiteral("4444444444")}, {"REG_DATE", QDate(2026, 4, 1)}});
    // Inactive but dated in the middle of March; its number would sort between the two expected
    // ones if it were taken.
    addPatient({{"EGN", QStringLiteral("2555555555")}, {"REG_DATE", QDate(2026, 3, 15)}, {"PAT_ACTIV", 0}});
    addPatient({{"EGN", QStringLiteral("5555555555")}, {"REG_DATE", QDate(2026, 12, 31)}});
    addPatient({{"EGN", QStringLiteral("6666666666")}, {"REG_DATE", QDate(2027, 1, 1)}});

    // Collects the patients' numbers in the order of the file, without sorting, so the comparisons
    // check the order too.
    const auto egns = [](const Node& doc) {
        QStringList out;
        if (const Node* d = doc.child("Doctor"))
            for (const Node* p : d->all("DoctorsPatient")) out << p->at("Patient/IDENTITY/PID");
        return out;
    };
    EXPECT_EQ(egns(document(3)), QStringList({"2222222222", "3333333333"}));  // in ЕГН order
    // December is the month whose end touches the next year: 31 December 2026 belongs to it and 1
    // January 2027 does not.
    const Node december = document(12);
    EXPECT_EQ(egns(december), QStringList({"5555555555"}));
    EXPECT_EQ(december.at("DateTo"), "2026-12-31");
    EXPECT_EQ(december.at("ReportingDate"), "2026-12-31");
    // proposals grows with each run, so the last entry belongs to December only as long as this
    // stands before the run for February.
    EXPECT_EQ(proposals.constLast(), "PL_2300000001_0123456789_202612.xml");
    const Node february = document(2);
    // 2026 is no leap year, so February ends on the 28th.
    EXPECT_EQ(february.at("DateTo"), "2026-02-28");
    EXPECT_EQ(egns(february), QStringList({"1111111111"}));
}

// Needs no database: the name depends on the practice, the UIN, the year and the month alone. A
// missing practice turns the start into "Error", without an underscore before the UIN; a missing
// UIN leaves two underscores in a row. The month has two digits, and slashes of both kinds become
// underscores, so "23/../1" gives 23_.._1 and cannot lead to another folder.
TEST(NewPatientsFileName, FollowsThePracticeAndTheUin)
{
    struct Case {
        QVariant practice, uin;
        int month;
        const char* expected;
    } cases[] = {
        {QStringLiteral("2300000001"), QStringLiteral("0123456789"), 3, "PL_2300000001_0123456789_202603.xml"},
        {QVariant(), QStringLiteral("0123456789"), 11, "Error0123456789_202611.xml"},
        {QStringLiteral("2300000001"), QVariant(), 12, "PL_2300000001__202612.xml"},
        {QVariant(), QVariant(), 1, "Error_202601.xml"},
        {QStringLiteral("23/../1"), QStringLiteral("a\\b"), 5, "PL_23_.._1_a_b_202605.xml"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fundreports::newPatientsFileName(c.practice, c.uin, 2026, c.month), QString::fromUtf8(c.expected));
    // Empty text has no character that is not a digit, so it gives 0; a blank counts as one and
    // gives 1.
    EXPECT_EQ(fundreports::HasNonDigit(QString()), 0);
    EXPECT_EQ(fundreports::HasNonDigit(QStringLiteral("0123")), 0);
    EXPECT_EQ(fundreports::HasNonDigit(QStringLiteral("12 3")), 1);
}

// Checks which columns decide the kind of number written for a patient, and what is left out when
// the data for that kind is incomplete.
TEST_F(NewPatients, PatientIdentity)
{
    seedDoctor();
    struct Case {
        const char* what;
        QVariantMap columns;
        QStringList identity;  // element names of IDENTITY
        const char* idtype;
        const char* pid;
        QStringList findings;
    };
    const QString egn = QStringLiteral("9001011234");
    // IDENT_NUM selects 09, where PID comes from SOCIAL_NUMBER and not from EGN. Without an
    // institution code neither SSI nor SSINAME is written, though the name is there, and only the
    // code is reported. With a code but no name SSI stays. NO_EGN comes before EGN_ENCH: with both
    // set the result is 08, not 01.
    const std::vector<Case> cases{
        {"foreigner", {{"IDENT_NUM", "X1"}, {"OSIG_INST_CODE", "DE01"}, {"OSIG_INST_NAME", "AOK & Co"}, {"SOCIAL_NUMBER", "S77"}},
         {"IDTYPE", "SSI", "SSINAME", "PID"}, "09", "S77", {}},
        {"foreigner without code", {{"IDENT_NUM", "X1"}, {"OSIG_INST_NAME", "AOK"}, {"SOCIAL_NUMBER", "S77"}},
         {"IDTYPE", "PID"}, "09", "S77",
         {"Липсва кодът на социалноосигурителната институция за пациент с ЕГН: 9001011234"}},
        {"foreigner without name or number", {{"IDENT_NUM", "X1"}, {"OSIG_INST_CODE", "DE01"}},
         {"IDTYPE", "SSI"}, "09", nullptr,
         {"Липсва името на социалноосигурителната институция за пациент с ЕГН: 9001011234",
          "Липсва осигурителен номер за пациент с ЕГН: 9001011234"}},
        {"no personal number", {{"NO_EGN", 1}, {"EGN_ENCH", 1}}, {"IDTYPE", "PID"}, "08", "9001011234", {}},
        {"foreigner's number", {{"EGN_ENCH", 1}}, {"IDTYPE", "PID"}, "01", "9001011234", {}},
        {"Bulgarian", {}, {"IDTYPE", "PID"}, "00", "9001011234", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // patientOf() expects exactly one patient in March, so the one of the case before has to
        // go.
        execute("DELETE FROM PATIENT");
        QVariantMap cols = c.columns;
        // The number is the same in each case because the texts of the findings quote it, even
        // where the file shows a different PID.
        cols["EGN"] = egn;
        const Node p = patientOf(cols);
        const Node* id = p.child("Patient") ? p.child("Patient")->child("IDENTITY") : nullptr;
        ASSERT_NE(id, nullptr);
        EXPECT_EQ(id->names(), c.identity);
        EXPECT_EQ(id->at("IDTYPE"), QString::fromUtf8(c.idtype));
        // A null pid marks the case without PID; its absence is already covered by the list of
        // names above.
        if (c.pid) {
            EXPECT_EQ(id->at("PID"), QString::fromUtf8(c.pid));
        }
        EXPECT_EQ(findings, c.findings);
    }
    execute("DELETE FROM PATIENT");
    EXPECT_EQ(patientOf({{"IDENT_NUM", "X1"}, {"OSIG_INST_CODE", "DE01"}, {"OSIG_INST_NAME", "AOK & Co"}, {"SOCIAL_NUMBER", "S77"}})
                  .at("Patient/IDENTITY/SSINAME"),
              "AOK & Co");  // as stored, escaped by the writer
}

// One patient per case; each row names the columns that differ from the complete record, the texts
// expected in the file and the whole list of findings.
TEST_F(NewPatients, NamesSexBirthAndCitizenship)
{
    seedDoctor();
    struct Case {
        const char* what;
        QVariantMap columns;
        QMap<QString, QString> values;  // path -> text (a null string: element missing)
        QStringList findings;
    };
    // A family name of one blank counts as missing, and a missing country becomes BG without a
    // finding. Country codes are written as stored even when wrong: "de" breaks only the rule
    // about A-Z, while "D" breaks only the length, yet draws both findings. Without an EGN the
    // texts that quote it end right after the colon.
    const std::vector<Case> cases{
        {"blank family name", {{"FAMILI_NAME", " "}}, {{"Patient/FAMILYNAME", ""}},
         {"Липсва фамилия на пациент с ЕГН: 9001011234"}},
        {"null names and sex",
         {{"NAME", QVariant()}, {"FAMILI_NAME", QVariant()}, {"SEX", QVariant()}, {"BORN_DATE", QVariant()}},
         {{"Patient/FIRSTNAME", ""}, {"Patient/FAMILYNAME", ""}, {"Patient/SEX", QString()}, {"Patient/BIRTH_DATE", ""}},
         {"Липсва име на пациент с ЕГН: 9001011234", "Липсва фамилия на пациент с ЕГН: 9001011234",
          "Не е указан полът на пациент с ЕГН: 9001011234",
          "Не е указана датата на раждане на пациент с ЕГН: 9001011234"}},
        {"female", {{"SEX", "Ж"}, {"BORN_DATE", QDate(1990, 12, 5)}}, {{"Patient/SEX", "F"}, {"Patient/BIRTH_DATE", "1990-12-05"}}, {}},
        {"Latin M", {{"SEX", "M"}}, {{"Patient/SEX", "M"}}, {}},
        {"no country", {}, {{"Patient/CITIZENSHIP", "BG"}}, {}},
        {"lower-case country", {{"COUNTRY_NUM", "de"}}, {{"Patient/CITIZENSHIP", "de"}},
         {"Кодът на страната трябва да се състои от две букви от A-Z! Пациент с ЕГН: 9001011234"}},
        {"one-letter country", {{"COUNTRY_NUM", "D"}}, {{"Patient/CITIZENSHIP", "D"}},
         {"Кодът на страната трябва да се състои от две букви от A-Z! Пациент с ЕГН: 9001011234",
          "Кодът на страната трябва да се състои от две букви! Пациент с ЕГН: 9001011234"}},
        {"no EGN nor name", {{"EGN", QVariant()}, {"NAME", QVariant()}}, {{"Patient/IDENTITY/PID", QString()}},
         {"Липсва ЕГН на пациент!", "Липсва име на пациент с ЕГН: "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        execute("DELETE FROM PATIENT");
        QVariantMap cols{{"EGN", "9001011234"}};
        // The case's columns go in after the fixed number, so the last case can set EGN to NULL.
        for (auto it = c.columns.begin(); it != c.columns.end(); ++it) cols[it.key()] = it.value();
        const Node p = patientOf(cols);
        for (auto it = c.values.begin(); it != c.values.end(); ++it) EXPECT_EQ(p.at(it.key()), it.value()) << it.key().toStdString();
        // The whole list is compared, so a finding too many fails as well as one too few.
        EXPECT_EQ(findings, c.findings);
    }
    // run() empties the list each time, so after the loop it holds the last case's patient alone.
    EXPECT_EQ(included, QStringList({"Пациент Иванов"}));  // the last case: neither ЕГН nor name
}

// Covers the optional parts after the personal data: the end of the registration, the documents,
// the health book, the choice of doctor and the address.
TEST_F(NewPatients, RegistrationDocumentsAndHealthBook)
{
    seedDoctor();
    struct Case {
        const char* what;
        QVariantMap columns;
        QMap<QString, QString> values;
        QStringList findings;
    };
    // The common ending of the four findings about a certification document that has a number and
    // nothing else.
    const QString tail = QStringLiteral(", а има попълнен номер на удостоверителен документ! Пациент с ЕГН: 9001011234");
    // A temporary registration without an end gets 2500-01-01, while a permanent one ignores the
    // end date it has. A missing type is reported and written as A. The number decides about the
    // certification document: alone it draws four findings, while a type without a number draws
    // none. For the health book "012" breaks two rules and gets both findings, and an empty string
    // is checked although the NULL of the default record is not.
    const std::vector<Case> cases{
        {"temporary without end", {{"REGISTRATION_TYPE", "T"}}, {{"REGISTRATION", "T"}, {"EndDate", "2500-01-01"}}, {}},
        {"permanent", {{"END_REG_DATE", QDate(2027, 1, 1)}}, {{"REGISTRATION", "A"}, {"EndDate", QString()}}, {}},
        {"no type, no date", {{"REGISTRATION_TYPE", QVariant()}, {"REG_DATE", QDate(2026, 3, 2)}},
         {{"REGISTRATION", "A"}, {"RegDate", "2026-03-02"}},
         {"Не е попълнен типът на регистрацията (постоянна/временна)! Пациент с ЕГН: 9001011234"}},
        {"health card without country", {{"EUROP_HEALTHCARD", "EU1"}}, {{"HealthCardEU/Country", QString()}}, {}},
        {"document number only", {{"NOM_UDOST_DOC", "N1"}},
         {{"CertificationDocument/NoOfCertificationDocument", "N1"}, {"CertificationDocument/DATE_TO", QString()}},
         {"Не е попълнен типът на удостоверителния документ" + tail,
          "Не е попълнена датата на издаване на удостоверителния документ" + tail,
          "Не е попълнена датата, от която влиза в сила удостоверителният документ" + tail,
          "Не е попълнена датата, до която е в сила удостоверителният документ" + tail}},
        {"document type without number", {{"UDOST_DOCUMENT", "S1"}}, {{"CertificationDocument", QString()}}, {}},
        {"health book with 0", {{"HELT_BOOK", "0123456"}}, {{"NoOfHealthBookBG", "0123456"}},
         {"Номерът на здравната книжка не може да започва с 0! Пациент с ЕГН: 9001011234"}},
        {"short health book with 0", {{"HELT_BOOK", "012"}}, {{"NoOfHealthBookBG", "012"}},
         {"Номерът на здравната книжка не може да започва с 0! Пациент с ЕГН: 9001011234",
          "Номерът на здравната книжка трябва да е седемцифрен! Пациент с ЕГН: 9001011234"}},
        {"empty health book", {{"HELT_BOOK", ""}}, {{"NoOfHealthBookBG", ""}},
         {"Номерът на здравната книжка трябва да е седемцифрен! Пациент с ЕГН: 9001011234"}},
        {"no choice", {{"CHOISE_TYPE", QVariant()}}, {{"TypeOfChoice", ""}, {"Representative", QString()}},
         {"Не е попълнен видът на избора на лекар! Пациент с ЕГН: 9001011234"}},
        {"address findings",
         {{"TOWN", QVariant()}, {"TOWN_CODE", "123"}, {"PAT_POSTE_CODE", "40000"}, {"FLOOR", 123}},
         {{"Patient/ADDRESS/EKATTECode", "123"}, {"Patient/ADDRESS/City", QString()}, {"Patient/ADDRESS/Floor", "123"}},
         {"Грешка! Номерът на етажа е по-дълъг от 2 символа! Пациент с ЕГН: 9001011234",
          "Пощенският код трябва да е с 4 цифри! Пациент с ЕГН: 9001011234",
          "Кодът на населеното място (ЕКАТТЕ) трябва да е с 5 цифри! Пациент с ЕГН: 9001011234",
          "Не е попълнен градът, в който живее лицето! Пациент с ЕГН: 9001011234"}},
        {"no settlement code", {{"TOWN_CODE", QVariant()}}, {{"Patient/ADDRESS/EKATTECode", QString()}},
         {"Липсва код на населеното място (код по ЕКАТТЕ)! Пациент с ЕГН: 9001011234"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        execute("DELETE FROM PATIENT");
        QVariantMap cols{{"EGN", "9001011234"}};
        for (auto it = c.columns.begin(); it != c.columns.end(); ++it) cols[it.key()] = it.value();
        const Node p = patientOf(cols);
        // Only the paths a case names are compared, so a row lists just what its columns affect.
        for (auto it = c.values.begin(); it != c.values.end(); ++it) EXPECT_EQ(p.at(it.key()), it.value()) << it.key().toStdString();
        EXPECT_EQ(findings, c.findings);
    }
}

// Choices 2 and 3 bring a representative, 1 and 4 do not. The cases then go through the kinds of
// number for the parent, and the end checks a parent without personal data.
TEST_F(NewPatients, RepresentativeForEachChoiceAndIdentity)
{
    seedDoctor();
    for (int choice : {1, 4}) {
        execute("DELETE FROM PATIENT");
        EXPECT_FALSE(patientOf({{"CHOISE_TYPE", choice}}).has("Representative")) << choice;
    }
    struct Case {
        const char* what;
        int choice;
        QVariantMap columns;
        QStringList identity;
        QMap<QString, QString> values;
        QStringList findings;
    };
    // Complete data apart from the identity, so that any finding in the cases below comes from the
    // identity columns.
    const QVariantMap parent{{"PARENT_NAME", "Петър"}, {"PARENT_FAMILY_NAME", "Петров"}, {"PARENT_SEX", "Ж"},
                             {"PARENT_BORNDATE", QDate(1960, 2, 3)}};
    // PARENT_SOC_INSURANCE selects 09 and supplies PID; a missing institution gives two findings
    // here, one for the code and one for the name. The code "C<1" comes back as stored, while the
    // name "N&1" comes back as "N 1", unlike the patient's institution name, which keeps its
    // ampersand. With PARENT_EGN_ENCH set the type 01 is written even without a number; with no
    // data at all IDENTITY has no children.
    const std::vector<Case> cases{
        {"insured abroad", 2, {{"PARENT_SOC_INSURANCE", "P9"}, {"PARENT_CODE_INSURANCE", "C<1"}, {"PARENT_NAME_INSURANCE", "N&1"}},
         {"IDTYPE", "SSI", "SSINAME", "PID"},
         {{"IDTYPE", "09"}, {"SSI", "C<1"}, {"SSINAME", "N 1"}, {"PID", "P9"}}, {}},
        {"insured abroad, no institution", 3, {{"PARENT_SOC_INSURANCE", "P9"}}, {"IDTYPE", "PID"}, {{"PID", "P9"}},
         {"Не е попълнен кодът на осигурителната институция на родителя! Пациент с ЕГН: 9001011234",
          "Не е попълнено името на осигурителната институция на родителя! Пациент с ЕГН: 9001011234"}},
        {"foreigner's number", 2, {{"PARENT_EGN_ENCH", 1}, {"PARENT_EGN", "1234567890"}}, {"IDTYPE", "PID"},
         {{"IDTYPE", "01"}, {"PID", "1234567890"}}, {}},
        {"foreigner's number missing", 2, {{"PARENT_EGN_ENCH", 1}}, {"IDTYPE", "PID"}, {{"IDTYPE", "01"}, {"PID", ""}},
         {"Не е попълнено ЕГН/осигурителен номер на родителя! Пациент с ЕГН: 9001011234"}},
        {"Bulgarian", 3, {{"PARENT_EGN", "5001011234"}}, {"IDTYPE", "PID"}, {{"IDTYPE", "00"}, {"PID", "5001011234"}}, {}},
        {"nothing", 2, {}, {}, {},
         {"Не е попълнено ЕГН/осигурителен номер на родителя! Пациент с ЕГН: 9001011234"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        execute("DELETE FROM PATIENT");
        // Three layers, the later one winning: the parent's common data, the number and the
        // choice, then the columns of the case.
        QVariantMap cols = parent;
        cols["EGN"] = "9001011234";
        cols["CHOISE_TYPE"] = c.choice;
        for (auto it = c.columns.begin(); it != c.columns.end(); ++it) cols[it.key()] = it.value();
        const Node p = patientOf(cols);
        const Node* rep = p.child("Representative");
        ASSERT_NE(rep, nullptr);
        // IDENTITY must be there even in the case without any number, where the expected list of
        // its children is empty.
        EXPECT_EQ(rep->child("IDENTITY")->names(), c.identity);
        for (auto it = c.values.begin(); it != c.values.end(); ++it)
            EXPECT_EQ(rep->at("IDENTITY/" + it.key()), it.value()) << it.key().toStdString();
        EXPECT_EQ(rep->at("SEX"), "F");
        EXPECT_EQ(rep->at("BIRTH_DATE"), "1960-02-03");
        EXPECT_EQ(rep->at("CITIZENSHIP"), "BG");
        EXPECT_EQ(findings, c.findings);
    }

    // A parent without any data: every finding, an empty SEX; the address's findings come twice.
    execute("DELETE FROM PATIENT");
    const Node p = patientOf({{"EGN", "9001011234"}, {"CHOISE_TYPE", 2}, {"PARENT_EGN", "5001011234"}, {"TOWN", QVariant()}});
    EXPECT_EQ(p.at("Representative/SEX"), "");
    EXPECT_EQ(p.at("Representative/FAMILYNAME"), "");
    // The first and the last finding are the same text: the patient's address is written before
    // the representative, and the representative's address at the very end of it.
    EXPECT_EQ(findings, QStringList({"Не е попълнен градът, в който живее лицето! Пациент с ЕГН: 9001011234",
                                     "Не е попълнено първото име на родителя! Пациент с ЕГН: 9001011234",
                                     "Не е попълнена фамилията на родителя! Пациент с ЕГН: 9001011234",
                                     "Не е попълнен полът на родителя! Пациент с ЕГН: 9001011234",
                                     "Не е попълнена датата на раждане на родителя! Пациент с ЕГН: 9001011234",
                                     "Не е попълнен градът, в който живее лицето! Пациент с ЕГН: 9001011234"}));
}

// Names and the patient's own phone have markup characters replaced by blanks, other fields keep
// them and rely on escaping. Both ways must give a file that parses, which document() checks.
TEST_F(NewPatients, MarkupCharactersNeverBreakTheFile)
{
    // This number has nine characters and so draws a finding; the findings are not compared in
    // this test.
    seedDoctor({{"REG_PROFF_NUM", QStringLiteral("23<0&0001")}});
    const Node p = patientOf({{"EGN", "9001011234"},
                              {"NAME", "Иван<&>"},
                              {"FAMILI_NAME", "O'Neil \"M\""},
                              {"PHONE", "0888<1>"},
                              {"STREET_NUM", "5&6"},
                              {"EMAIL", "a&b@c.bg"},
                              {"CHOISE_TYPE", 2},
                              {"PARENT_EGN", "5001011234"},
                              {"PARENT_NAME", "П&П"},
                              {"PARENT_FAMILY_NAME", "Ф"},
                              {"PARENT_SEX", "М"},
                              {"PARENT_BORNDATE", QDate(1960, 1, 1)}});
    // Three characters become three blanks; the fields are not trimmed or shortened.
    EXPECT_EQ(p.at("Patient/FIRSTNAME"), "Иван   ");      // blanked, length kept
    EXPECT_EQ(p.at("Patient/FAMILYNAME"), "O Neil  M ");
    EXPECT_EQ(p.at("Patient/ADDRESS/PhoneNo"), "0888 1 ");
    EXPECT_EQ(p.at("Patient/ADDRESS/Email"), "a&b@c.bg");  // as stored, escaped
    // The same PHONE column as above, but the representative's copy is not blanked, so the two
    // addresses differ for one patient.
    EXPECT_EQ(p.at("Representative/ADDRESS/PhoneNo"), "0888<1>");
    EXPECT_EQ(p.at("Representative/ADDRESS/No"), "5&6");
    EXPECT_EQ(p.at("Representative/FIRSTNAME"), "П П");
    // Parsing undoes the escaping, so the escaped form can only be seen in the raw bytes.
    const QByteArray bytes = fileBytes(report->path());
    EXPECT_TRUE(bytes.contains("<PracticeCode>23&lt;0&amp;0001</PracticeCode>"));
}

TEST_F(NewPatients, AFileThatCannotBeWrittenSaysSoAndLeavesNothing)
{
    seedDoctor();
    addPatient();
    // None of these folders exists, so the file cannot be created there.
    const QString missingFolder = home.file(QStringLiteral("no/such/folder/PL.xml"));
    EXPECT_EQ(run(3, missingFolder), NewPatientsReport::Outcome::Failed);
    // Has to be read before the next run, which replaces the report object.
    EXPECT_FALSE(report->error().isEmpty());
    EXPECT_FALSE(QFile::exists(missingFolder));
    // Empty but not null: run() passes it on as the user's cancel and does not fall back to the
    // proposed name.
    EXPECT_EQ(run(3, QString("")), NewPatientsReport::Outcome::Cancelled);
    // Hidden files are listed as well, so a temporary file left behind would be noticed.
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// ---------------------------------------------------------------------------------------------------------------

class NewPathReportWindow : public NewPatients {
protected:
    void SetUp() override
    {
        // Goes first because the window below needs the database and the folder prepared there.
        NewPatients::SetUp();
        window = std::make_unique<TNewPathReport>();
        // The window gets only a pointer. The database belongs to the base fixture and so outlives
        // the window, which is a member of this class.
        window->setDatabase(&dm.SanvoroDB);
        // Takes the place of the file dialog with the same convention as run(): a null answer
        // accepts the proposed name, an empty one cancels, any other is the path.
        window->chooseReportFile = [this](const QString& proposed) {
            proposals << proposed;
            return answer.isNull() ? QDir(folder).filePath(proposed) : answer;
        };
        window->showPreview = [this](const report::ReportForm& form, const QString& printer) {
            // The form is copied because the reference is only good for the length of this call,
            // while the tests look at it afterwards.
            previewed = std::make_unique<report::ReportForm>(form);
            previewPrinter = printer;
        };
        // A child of a hidden window never counts as visible, so without this the check that the
        // date field is hidden would prove nothing.
        window->show();
    }
    // An empty memo gives a list with one empty string, not an empty list.
    QStringList memo(QPlainTextEdit* m) const { return m->toPlainText().split('\n'); }

    std::unique_ptr<TNewPathReport> window;
    QString answer;
    std::unique_ptr<report::ReportForm> previewed;
    QString previewPrinter;
};

// Follows one press of the button from the month to the file, both lists, the closing message and
// the hand-off, then presses it again.
TEST_F(NewPathReportWindow, ARunFillsBothListsWritesUtf8AndHandsThePathOver)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Новозаписани лица през месец"));
    EXPECT_EQ(window->ComboBox1->count(), 12);
    EXPECT_EQ(window->ComboBox1->itemText(11), QStringLiteral("Декември"));
    EXPECT_EQ(window->Memo1->toPlainText(), QStringLiteral("Начало"));
    EXPECT_FALSE(window->DateTimePicker1->isVisible());
    EXPECT_EQ(window->DateTimePicker1->date(), QDate::currentDate());

    seedDoctor();
    addPatient({{"EGN", "9001011234"}, {"TOWN", QVariant()}});
    // Inserted second but with the lower number, so it comes first in both lists.
    addPatient({{"EGN", "8001011234"}, {"NAME", "Мара"}, {"FAMILI_NAME", QVariant()}});
    // The list starts at 0 with January, so 2 is March.
    window->ComboBox1->setCurrentIndex(2);
    window->BitBtn1->click();

    EXPECT_EQ(proposals, QStringList({"PL_2300000001_0123456789_202603.xml"}));
    // The heading and a blank line open the list and the closing line ends it; the findings stand
    // between them.
    EXPECT_EQ(memo(window->Memo1), QStringList({"Текущ статус", "", "Липсва фамилия на пациент с ЕГН: 8001011234",
                                                "Не е попълнен градът, в който живее лицето! Пациент с ЕГН: 9001011234",
                                                "Край"}));
    EXPECT_EQ(memo(window->Memo2), QStringList({"Пациент с ЕГН: 8001011234 Име Мара", "Пациент с ЕГН: 9001011234 Име Иван Иванов"}));
    // A successful run shows just this one reminder.
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_EQ(messages.records[0].caption, QStringLiteral("Внимание!"));
    EXPECT_EQ(messages.records[0].text, QStringLiteral("Проверявайте дали броя лица в отчета отговаря на броя подавани бланки!"));

    const QString path = QDir(folder).filePath(proposals[0]);
    const QByteArray bytes = fileBytes(path);
    EXPECT_TRUE(text::isValidUtf8(bytes));
    EXPECT_TRUE(bytes.contains(QStringLiteral("<FIRSTNAME>Мара</FIRSTNAME>").toUtf8()));
    // The hand-off file holds the absolute path of the report with the platform's separators, on a
    // single line.
    const QByteArray handOff = fileBytes(home.file(QStringLiteral("appdata/Quorvel/BName.txt")));
    EXPECT_EQ(QString::fromUtf8(handOff).trimmed(), QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
    EXPECT_EQ(handOff.count('\n'), 1);

    // The next run overwrites the file and empties the lists first.
    execute("DELETE FROM PATIENT");
    // The month is still selected, so the same name is proposed and the file just read is written
    // again, this time without patients.
    window->BitBtn1->click();
    EXPECT_EQ(memo(window->Memo1), QStringList({"Текущ статус", "", "Край"}));
    EXPECT_EQ(window->Memo2->toPlainText(), QString());
    EXPECT_FALSE(fileBytes(path).contains("DoctorsPatient"));
}

// Whatever stops the run before writing, the lists and the reminder end as after a successful run;
// the missing file and hand-off are what tells them apart.
TEST_F(NewPathReportWindow, NoMonthATypedNonMonthOrACancelWriteNothingButEndTheSameWay)
{
    seedDoctor();
    addPatient();
    struct Case {
        const char* text;
        QString answer;
        int proposals;
    } cases[] = {{"", QString(), 0}, {"Мартенски", QString(), 0}, {"март", QString(""), 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Emptied for each case, since the counts below are per press of the button.
        messages.records.clear();
        proposals.clear();
        answer = c.answer;
        // The text is typed and not chosen from the list, which is how something that is no month
        // can get in.
        window->ComboBox1->setEditText(QString::fromUtf8(c.text));
        window->BitBtn1->click();
        EXPECT_EQ(memo(window->Memo1), QStringList({"Текущ статус", "", "Край"}));
        EXPECT_EQ(proposals.size(), c.proposals);
        ASSERT_EQ(messages.records.size(), 1u);
        EXPECT_EQ(messages.records[0].text, QStringLiteral("Проверявайте дали броя лица в отчета отговаря на броя подавани бланки!"));
    }
    // In the first two cases the dialog would have accepted any name, so a text wrongly read as a
    // month would have left a file here.
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("appdata/Quorvel/BName.txt"))));
}

TEST_F(NewPathReportWindow, AWriteFailureIsToldAndNothingIsHandedOver)
{
    seedDoctor();
    // The folder "missing" is never created, so writing fails after the name has been chosen.
    answer = home.file(QStringLiteral("missing/PL.xml"));
    window->ComboBox1->setCurrentIndex(0);
    window->BitBtn1->click();
    // Two messages: the failure comes first and the usual reminder still follows.
    ASSERT_EQ(messages.records.size(), 2u);
    EXPECT_TRUE(messages.records[0].text.startsWith(QStringLiteral("Отчетът не е записан!"))) << messages.records[0].text.toStdString();
    EXPECT_EQ(memo(window->Memo1).constLast(), QStringLiteral("Край"));
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("appdata/Quorvel/BName.txt"))));
}

// The title page takes its data from the doctor's REPORTDATA row, the pages after it the lines of
// Memo2. The form is checked through its elements first, and then as text taken from a PDF.
TEST_F(NewPathReportWindow, TheInventoryListsThePracticeTheMonthAndThePatientsOverTwoPages)
{
    seedDoctor();
    insert("REPORTDATA", {{"RPDAT_ID", 1}, {"DOCT_ID", 3}, {"MEDZAV_REGNUM", "2300000001"}, {"MEDZAV_NAME", "ИППМП Здраве"},
                          {"OBLAST", "Пловдив"}, {"TOWN", "Пловдив"}, {"STREET", "Марица"}, {"STREET_NUM", 5}, {"ET", 2},
                          {"UIN", "0123456789"}});
    // The running number is padded to eight digits, so the numbers go from 9000000000 to
    // 9000000119 and sort in the order of insertion.
    for (int i = 0; i < 120; ++i)
        addPatient({{"EGN", QStringLiteral("90%1").arg(i, 8, 10, QLatin1Char('0'))}, {"NAME", QStringLiteral("Пациент%1").arg(i)}});
    window->ComboBox1->setCurrentIndex(2);
    window->BitBtn1->click();
    // The page count and the texts below rest on these 120 lines, so the test stops here if they
    // are not there.
    ASSERT_EQ(window->Memo2->blockCount(), 120);

    // The printer's name comes from the local user settings, so the folder, the record and the
    // value have to exist before the button is pressed.
    ASSERT_TRUE(Folders::ensure(Folders::localDir()));
    ASSERT_TRUE(LocUser().create(1));
    ASSERT_TRUE(LocUser().write({{"AmbLPrinter", QStringLiteral("Кабинет")}}));
    window->BitBtn3->click();
    ASSERT_NE(previewed, nullptr);
    EXPECT_EQ(previewPrinter, QStringLiteral("Кабинет"));
    EXPECT_NE(window->findChild<fundreports::TOpisNewPat*>(QStringLiteral("OpPat")), nullptr);
    EXPECT_EQ(previewed->element("QRLabel26")->text, QStringLiteral("Март"));
    EXPECT_EQ(previewed->element("QRLabel29")->text, QStringLiteral("2300000001"));
    EXPECT_EQ(previewed->element("QRLabel8")->text, QString());  // null column: empty label
    EXPECT_EQ(previewed->element("QRLabel14")->text, QStringLiteral("5"));
    EXPECT_EQ(previewed->pageCount(), 3);  // the title page and two pages of patients

    // A second print replaces the first inventory.
    window->BitBtn3->click();
    // The previous inventory has to be gone from the window's children, or they would pile up
    // under one name with every print.
    EXPECT_EQ(window->findChildren<fundreports::TOpisNewPat*>(QStringLiteral("OpPat"), Qt::FindDirectChildrenOnly).size(), 1);

    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    // A missing tool fails the test instead of skipping the page checks unnoticed.
    if (pdftotext.isEmpty()) FAIL() << "pdftotext is not installed (scripts/install-deps.sh installs poppler-utils)";
    const QString pdf = home.file(QStringLiteral("opis.pdf"));
    ASSERT_TRUE(report::ReportPainter::writePdf(*previewed, pdf));
    // Gives the text of one page: the first and last page are set to the same number and the
    // output goes to standard output. simplified() folds the padding of the layout into single
    // blanks, so a phrase can be found wherever it stands.
    const auto pageText = [&](int page) {
        QProcess p;
        p.start(pdftotext, {"-layout", "-f", QString::number(page), "-l", QString::number(page), pdf, "-"});
        p.waitForFinished(test::kSlowMachineMs);
        return QString::fromUtf8(p.readAllStandardOutput()).simplified();
    };
    const QString title = pageText(1);
    for (const char* label : {"Регистрационен номер на лечебно заведение :", "УИН :", "Име на леч. заведение :", "Област:",
                              "Община:", "ИППМП Здраве", "Опис на новозаписаните пациенти", "за месец Март",
                              "дата :________________", "подпис :________________"})
        EXPECT_TRUE(title.contains(QString::fromUtf8(label))) << label;
    // The first patient is on page two and the last on page three but not on page two, which shows
    // that the list really runs over.
    const QString second = pageText(2), third = pageText(3);
    EXPECT_TRUE(second.contains(QStringLiteral("Пациент с ЕГН: 9000000000 Име Пациент0 Иванов")));
    EXPECT_FALSE(second.contains(QStringLiteral("9000000119")));
    EXPECT_TRUE(third.contains(QStringLiteral("Пациент с ЕГН: 9000000119 Име Пациент119 Иванов")));
}

// Without a doctor, a REPORTDATA row or a run there are still two pages, the title and one for
// patients, and the labels stay empty.
TEST_F(NewPathReportWindow, TheInventoryPrintsBeforeAnyRunToo)
{
    window->BitBtn3->click();
    ASSERT_NE(previewed, nullptr);
    EXPECT_EQ(previewed->pageCount(), 2);
    EXPECT_EQ(previewed->element("QRLabel4")->text, QString());
}

// Opens the window through the menu command and not directly, so it needs the registry and the
// menu but no database.
class NewPathReportMenu : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The registry and the common variables are shared by the whole process, so both are
        // cleared before the menu is built; the row for the window is created only after that.
        FormRegistry::instance().reset();
        ResetCommonVar();
        menu.emplace();
        FormRegistry::instance().createRows(54, 54);
    }
    void TearDown() override
    {
        // The menu goes before the variables are reset, so it is not left alive over cleared
        // values.
        menu.reset();
        ResetCommonVar();
    }
    TNewPathReport* window() { return FormRegistry::instance().get<TNewPathReport>(QStringLiteral("NewPathReport")); }

    TempHome home;
    ui::RecordingSink sink;
    // Optional so that it is built in SetUp after the resets and not together with the fixture,
    // and can be destroyed at a chosen moment in TearDown.
    std::optional<ReportsMainWindow> menu;
};

TEST_F(NewPathReportMenu, TheQuestionGuardComesFirstAndOkShowsTheWindowWithEmptyLists)
{
    ASSERT_NE(window(), nullptr);
    // A mark in the list: it has to survive the refused attempt and be gone after the accepted
    // one.
    window()->Memo2->setPlainText(QStringLiteral("Пациент"));
    // Answers to the question in order: no to the first attempt, yes to the second.
    sink.answers = {false, true};
    EXPECT_FALSE(mainmenu::run(QStringLiteral("N99")));
    EXPECT_FALSE(window()->isVisible());
    EXPECT_EQ(window()->Memo2->toPlainText(), QStringLiteral("Пациент"));
    EXPECT_TRUE(mainmenu::run(QStringLiteral("N99")));
    EXPECT_TRUE(window()->isVisible());
    // Opened from the menu the status list is empty, whereas a window that was just built shows
    // "Начало".
    EXPECT_TRUE(window()->Memo1->toPlainText().isEmpty());
    EXPECT_TRUE(window()->Memo2->toPlainText().isEmpty());
    // One question for each attempt, and no further message.
    ASSERT_EQ(sink.records.size(), 2u);
    EXPECT_EQ(sink.records[0].kind, ui::MessageRecord::Kind::Question);
    EXPECT_TRUE(sink.records[0].text.startsWith(QStringLiteral("Внимание! Ако има отворени документи")));
}

}  // namespace
}  // namespace quorvel::test

namespace quorvel::test {
namespace {

// The month's newcomers are those the earlier statement took (which read every patient in storage order), on the edge
// patients and those registered on and beside the month's first and last days, in the order of their numbers; read
// along the index of the registered patients' registration dates, none of the practice's history.
TEST_F(NewPatients, TheMonthsPatientsAreThoseOfTheEarlierStatementReadAlongAnIndex)
{
    seedDoctor();
    addEdgePatients(dm.SanvoroDB, 100, {{}, QDate(2026, 3, 1), QDate(2026, 3, 31)});
    // Moves every third of the patients dated 1 January 2010 into March, so the month holds more
    // than those on its two limits.
    execute("UPDATE PATIENT SET REG_DATE = ? WHERE MOD(PATIENT_ID, 3) = 0 AND REG_DATE = ?", {QDate(2026, 3, 9), QDate(2010, 1, 1)});
    addFormerPatients(dm.SanvoroDB, 300, 5000, QDate(1960, 1, 1));
    // Gives the rows added last a date inside March, so that the date alone does not keep them out
    // of the count of rows read.
    execute("UPDATE PATIENT SET REG_DATE = ? WHERE PATIENT_ID >= 5000", {QDate(2026, 3, 9)});

    QStringList earlier;
    {
        db::Transaction tra(dm.SanvoroDB, db::TransactionParams::report());
        db::Query q(dm.SanvoroDB, tra);
        // The reference: its rows, turned into lines by the report's own function, are what the
        // report has to list, in the same order.
        q.setSql("SELECT EGN, NAME, FAMILI_NAME FROM PATIENT WHERE PAT_ACTIV = ? AND REG_DATE BETWEEN ? AND ? ORDER BY EGN");
        q.setParams({1, QDate(2026, 3, 1), QDate(2026, 3, 31)});
        for (q.open(); !q.eof(); q.next())
            earlier << fundreports::includedPatientLine({{"EGN", q.field(0)}, {"NAME", q.field(1)}, {"FAMILI_NAME", q.field(2)}});
        // Closed before the report runs, so the reference reading is over when the counters are
        // taken.
        tra.commit();
    }
    // Guards against two empty or nearly empty lists agreeing with each other.
    ASSERT_GT(earlier.size(), 5);
    dm.SanvoroDB.clearStatementCache();  // prepared again, and so its plan seen
    QStringList plans;
    // Keeps the plans of the statements that read PATIENT; others the report prepares are ignored.
    db::setPlanObserver(dm.SanvoroDB, [&plans](const QString& sql, const QString& plan) {
        if (sql.contains(QLatin1String("FROM PATIENT"))) plans << plan;
    });
    // The counters run on, so the reads of the report are the difference between this reading and
    // the one after it.
    const TableReads before = tableReads(dm.SanvoroDB, "PATIENT");
    ASSERT_EQ(run(3), NewPatientsReport::Outcome::Written) << report->error().toStdString();
    const TableReads read = tableReads(dm.SanvoroDB, "PATIENT") - before;
    // Taken off again before plans, which it refers to, goes out of scope.
    db::setPlanObserver(dm.SanvoroDB, {});
    EXPECT_EQ(included, earlier);
    EXPECT_EQ(read.sequential, 0);
    // As many rows read as patients listed: a row fetched through the index and then rejected
    // would make this number larger.
    EXPECT_EQ(read.indexed, earlier.size());
    // Sorted once read, not read along the numbers' index over the whole register.
    ASSERT_FALSE(plans.isEmpty());
    for (const QString& plan : std::as_const(plans)) EXPECT_FALSE(plan.contains(QLatin1String(" ORDER "))) << plan.toStdString();
}

}  // namespace
}  // namespace quorvel::test
