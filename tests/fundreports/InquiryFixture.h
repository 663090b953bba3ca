/*
 * Seeds both databases, runs the report against them and turns the written XML into a Node tree
 * that a test reads by path. A test calls seedDoctor, then addPatient and addCard, and passes the
 * two returned keys to addSheet, which ties them together. document then runs March and parses the
 * result, while run alone serves tests of other outcomes. Node pointers handed out by child, all
 * and cards point into the tree they were taken from, so that tree has to stay alive.
 */
#pragma once
// A practice with a main and a documents database for the questionnaire-card report: a doctor, patients, cards
// and sheets made from complete rows changed by the case, the report run into a folder of the test, and the file
// read back as a tree.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QXmlStreamReader>
#include <memory>

#include "fixtures/MainDatabaseTest.h"
#include "fundreports/InquiryReport.h"
#include "fundreports/MsgBoard.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/text/FileToUtf.h"

namespace quorvel::test::inquiry {

// The file as a tree; the text of an element is what stands directly inside it, blanks and line ends around it
// cut off.
struct Node {
    QString name;
    QString text;
    std::vector<Node> kids;

    const Node* child(const QString& n) const
    {
        for (const Node& k : kids)
            if (k.name == n) return &k;
        return nullptr;
    }
    // The text at a path "A/B/C"; kMissing when the element is missing.
    QString at(const QString& path) const
    {
        const Node* n = this;
        // The path starts below this node and follows the first child of each name: on the parsed
        // document "Doctor/FullName" steps to Doctor, then to its FullName.
        for (const QString& part : path.split(QLatin1Char('/'))) {
            n = n->child(part);
            if (!n) return kMissing;
        }
        return n->text.trimmed();
    }
    // An element that is present but empty reads as "", so absence has a text of its own to
    // compare with.
    static inline const QString kMissing = QStringLiteral("<none>");
    std::vector<const Node*> all(const QString& n) const
    {
        std::vector<const Node*> out;
        for (const Node& k : kids)
            if (k.name == n) out.push_back(&k);
        return out;
    }
    QStringList names() const
    {
        QStringList out;
        for (const Node& k : kids) out << k.name;
        return out;
    }
};

// Keeps the open elements on a stack above a nameless root and returns the document element
// itself, so paths do not begin with its name. error is written to only on failure.
inline Node parse(const QByteArray& bytes, QString* error)
{
    QXmlStreamReader xml(bytes);
    Node root;
    std::vector<Node*> stack{&root};
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            // push_back may move the siblings already in kids, but those are closed and no longer
            // on the stack; the stacked pointers refer to ancestors held in other vectors and stay
            // valid.
            stack.back()->kids.push_back({xml.name().toString(), QString(), {}});
            stack.push_back(&stack.back()->kids.back());
        } else if (xml.isEndElement()) {
            stack.pop_back();
        } else if (xml.isCharacters()) {
            stack.back()->text += xml.text().toString();
        }
    }
    if (xml.hasError()) {
        *error = xml.errorString();
        return {};
    }
    return root.kids.empty() ? Node{} : root.kids.front();
}

inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class InquiryReportTest : public MainDatabaseTest {
protected:
    void SetUp() override
    {
        MainDatabaseTest::SetUp();
        docsPath = home.file(QStringLiteral("docs.gdb"));
        createTestDatabase(docsPath, QStringLiteral("documents"));
        docs.connect(docsPath);
        folder = home.file(QStringLiteral("reports"));
        QDir().mkpath(folder);
        execute("INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE) VALUES (1, '00')");
    }
    void TearDown() override
    {
        docs.disconnect();
        MainDatabaseTest::TearDown();
    }

    // QVariantMap is sorted by key, so keys() and values() run in the same order and each mark
    // meets its column: {B: 2, A: 1} becomes (A,B) VALUES (?,?) with 1 and 2.
    static void insertInto(db::Database& database, const char* table, const QVariantMap& row)
    {
        QStringList marks(row.size(), QStringLiteral("?"));
        db::executeCommitted(database, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                           .arg(QLatin1String(table), row.keys().join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                             row.values());
    }
    // Entries of over replace or extend those of base. A QVariant() does not drop the column but
    // passes a null for it, which is how cases leave a field empty.
    static QVariantMap with(QVariantMap base, const QVariantMap& over)
    {
        for (auto it = over.begin(); it != over.end(); ++it) base[it.key()] = it.value();
        return base;
    }

    // PROFF_ID 3 has to agree with DOC_ID in addSheet and with the 3 that run passes on. Fund 23
    // and region 05 differ from the patient's 16 and 02, so the file shows whose value was taken.
    void seedDoctor(const QVariantMap& over = {})
    {
        insertInto(dm.SanvoroDB, "DOCTORS",
                   with({{"PROFF_ID", 3},
                         {"REG_PROFF_NUM", QStringLiteral("2300000001")},
                         {"PRACTIC_NAME", QStringLiteral("ИППМП Здраве")},
                         {"LOC_RZOK", QStringLiteral("23")},
                         {"HELT_REG", QStringLiteral("05")},
                         {"UNIC_DOC_ID", QStringLiteral("0123456789")},
                         {"FIRST_NAME", QStringLiteral("Мария")},
                         {"SECOND_NAME", QStringLiteral("Иванова")},
                         {"FAMILI_NAME", QStringLiteral("Петрова")},
                         {"SIMP_ID", 1}},
                        over));
    }
    // A Bulgarian patient with every column the report reads; the key.
    int addPatient(const QVariantMap& over = {})
    {
        // The key also makes the personal number distinct and ten digits long: the first patient
        // gets 80010 followed by 11231.
        const int id = ++lastPatient;
        insertInto(dm.SanvoroDB, "PATIENT",
                   with({{"PATIENT_ID", id},
                         {"EGN", QStringLiteral("80010%1").arg(11230 + id)},
                         {"NAME", QStringLiteral("Иван")},
                         {"SECOND_NAME", QStringLiteral("Петров")},
                         {"FAMILI_NAME", QStringLiteral("Иванов")},
                         {"SEX", QStringLiteral("М")},
                         {"BORN_DATE", QDate(1980, 1, 1)},
                         {"PAT_ACTIV", 1},
                         {"LOC_RZOK", QStringLiteral("16")},
                         {"HELT_REGION", QStringLiteral("02")}},
                        over));
        return id;
    }
    // A card within every range, marked fully filled; the key.
    int addCard(const QVariantMap& over = {})
    {
        // PATHIENTID need not match the patient of the sheet: the tests tie a card to a sheet
        // through ANKETAID alone.
        const int id = ++lastCard;
        insertInto(docs, "ANKETA",
                   with({{"ANKETA_ID", id},
                         {"PATHIENTID", id},  // a patient's card numbers are unique; each card its own patient here
                         {"KARDNUM", 7},
                         {"YEARS_OLD", 46},
                         {"HYPERTONIA", 1},
                         {"BLOODPRESURE", QStringLiteral("140")},
                         {"BLPRES_DIAST", 90},
                         {"CENTRAL_FAT", 0},
                         {"TALIA", 95.5},
                         {"PATHEIGHT", 178},
                         {"PATWEIGHT", 82},
                         {"HOLESTEROL", QStringLiteral("5.2")},
                         {"HDL", QStringLiteral("1.2")},
                         {"TRIGLICERIDI", QStringLiteral("1.7")},
                         {"BLOODSUGAR", QStringLiteral("5,4")},
                         {"NUMCIGAR", 10},
                         {"NO_FAMANAM", 1},
                         {"FULLFILLED", 1}},
                        over));
        return id;
    }
    // A prophylactic sheet of an adult of 10 March 2026, signed, with the card given.
    void addSheet(int patient, const QVariant& card, const QVariantMap& over = {})
    {
        const int id = ++lastSheet;
        insertInto(dm.SanvoroDB, "AMBULATLIST",
                   with({{"AMBULLIST_ID", id},
                         {"PATIENT_ID", patient},
                         {"DOC_ID", 3},
                         {"AMBULATLIST_NUM", 345},
                         {"OBSERV_DATA", QDate(2026, 3, 10)},
                         {"PROFILAKT_OBS", 1},
                         {"NOT_DISPANS_18", 1},
                         {"PAT_SIGN", 1},
                         {"ANKETAID", card}},
                        over));
    }
    // A null date leaves the registration open. In the tests illness 1 comes out as Diabetes, 2 as
    // InfactInsult, 3 as CaColon, 4 as CaProstata and 5 as CaGlanduleMamme, so 3 and 4 are in the
    // reverse order of their elements.
    void strikeOff(int patient, int illness, const QVariant& date, const QVariant& reason)
    {
        insertInto(dm.SanvoroDB, "RISKREG",
                   {{"RISK_ID", 0}, {"PATHIENT_ID", patient}, {"ILLNES", illness}, {"DATE_REG", QDate(2020, 1, 1)},
                    {"DATE_UNREG", date}, {"UNREG_REASON", reason}});
    }
    // Leaves the doctor and the key counters alone, so a loop seeds the doctor once and later rows
    // get new keys.
    void clearMonth()
    {
        execute("DELETE FROM AMBULATLIST");
        execute("DELETE FROM RISKREG");
        execute("DELETE FROM PATIENT");
        db::executeCommitted(docs, QStringLiteral("DELETE FROM ANKETA"));
    }

    fundreports::InquiryReport::Outcome run(int month = 3, const QString& chosen = {})
    {
        // New findings for each run keep one case's messages out of the next; they are made first
        // because the report is given a reference to them.
        findings = std::make_unique<fundreports::ReportFindings>();
        report = std::make_unique<fundreports::InquiryReport>(dm.SanvoroDB, docs, *findings);
        return report->run(2026, month, 3, [&](const QString& proposed) {
            proposals << proposed;
            // isNull, not isEmpty: a null chosen accepts the proposed name in folder, while an
            // empty but non-null string goes through to the report and means cancel.
            return chosen.isNull() ? QDir(folder).filePath(proposed) : chosen;
        });
    }
    // Runs March and returns the parsed file; fails the test when it is not well-formed UTF-8 XML.
    Node document()
    {
        // ASSERT needs a function that returns void, so a failure here is recorded and the code
        // goes on to parse whatever there is.
        EXPECT_EQ(run(), fundreports::InquiryReport::Outcome::Written) << report->error().toStdString();
        const QByteArray bytes = fileBytes(report->path());
        EXPECT_TRUE(text::isValidUtf8(bytes));
        QString error;
        Node doc = parse(bytes, &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return doc;
    }
    std::vector<const Node*> cards(const Node& doc) const
    {
        return doc.child("Doctor") ? doc.child("Doctor")->all("InquiryCard") : std::vector<const Node*>{};
    }

    QString docsPath, folder;
    db::Database docs;
    int lastPatient = 0, lastCard = 0, lastSheet = 0;
    QStringList proposals;
    // Declared before report, so it is destroyed after the report that refers to it.
    std::unique_ptr<fundreports::ReportFindings> findings;
    std::unique_ptr<fundreports::InquiryReport> report;
};

}  // namespace quorvel::test::inquiry
