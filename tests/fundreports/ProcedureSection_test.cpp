// The procedures and the three free texts of one sheet, driven without the window on a code list of a real
// database: the bytes written for each sheet and the board lines they add.

#include <QDir>
#include <QTemporaryDir>

#include "fundreports/ProcedureSection.h"
#include "fundreports/ReportFile.h"
#include "fundreports/ReportFixture.h"
#include "platform/db/Database.h"
#include "platform/text/Cp1251.h"

namespace quorvel::test {
namespace {

using fundreports::ProcedureLookup;
using fundreports::ProcedureSection;
using fundreports::ReportFile;
using fundreports::ReportFindings;

// Checks, case by case, what the section writes for one sheet and which findings it reports. The
// fixture fills a small code list; write lays a case's fields over a complete default sheet, runs
// the section into a temporary file and returns the decoded text with both finding lists. A case
// therefore names only what differs from a sheet that has no procedures and no findings. The empty
// variant below stands for a database null, which the cases keep apart from an empty string.
const QVariant null;

class ProcedureSectionDb : public ReportTest {
protected:
    void SetUp() override
    {
        ReportTest::SetUp();
        const auto code = [&](int id, const QVariant& c) {
            // The code list's own name is a fixed 'x' that no expected text contains: the
            // procedure name in the file comes from the sheet.
            execute("INSERT INTO CODEPROCEDURE (PROCEDURE_ID, PROCEDURE_CODE, PROCEDURE_NAME) VALUES (?, ?, 'x')", {id, c});
        };
        // The keys 1 to 5 are the ones the cases put into C_SIMP_n_ID; 999 is left out on purpose,
        // as the key without a row.
        code(1, "89.03");       // stored blank-filled to its width
        code(2, "89.09     ");
        code(3, " 89.07");      // a leading blank leaves nothing before it
        code(4, "1234567890");  // no blank at all
        code(5, null);          // a row without a code
    }

    struct Result {
        QString text;
        QStringList critical, warnings;
    };
    Result write(const QVariantMap& over)
    {
        // Both required texts are filled, so the default sheet gives no finding. The sheet number
        // and the EGN are there because the reported lines quote them.
        QVariantMap sheet{{"AMBULATLIST_NUM", 7}, {"EGN", "8001011234"}, {"ANAMNEZA", "А"}, {"REAL_CONDIT", "С"}};
        for (auto it = over.begin(); it != over.end(); ++it) sheet[it.key()] = it.value();
        Result r;
        // New for each call, so that lines from one case can't leak into the next.
        ReportFindings findings;
        db::Transaction tra(dm.SanvoroDB, db::TransactionParams::snapshotReport());
        // Started before the lookup is built, since the lookup reads the code list through this
        // transaction.
        tra.start();
        ProcedureLookup codes(dm.SanvoroDB, tra);
        // The folder and the file in it go when this method returns, so the text has to be read
        // before that.
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(QStringLiteral("r.xml"));
        ReportFile file;
        // EXPECT rather than ASSERT, because GoogleTest's fatal assertions can't be used in a
        // function that returns a value.
        EXPECT_TRUE(file.open(path));
        // A column the case doesn't name comes back as an invalid variant, the same as a stored
        // null. That is why the default sheet, without OBSERV_DESCR, writes no findings element.
        ProcedureSection(file, findings, codes).write([&sheet](const QString& c) { return sheet.value(c); });
        EXPECT_TRUE(file.finish(path));
        tra.rollback();
        // Read only after finish, and decoded from the file's code page so that it compares with
        // the Cyrillic literals; the CR LF pairs stay visible.
        r.text = text::fromCp1251(readFile(path));
        r.critical = findings.criticalLines();
        r.warnings = findings.warnings();
        return r;
    }
};

TEST_F(ProcedureSectionDb, Sheets)
{
    // The tail of every case that leaves the two required texts alone.
    const QString texts = QStringLiteral("<Anamnesa>А</Anamnesa>\r\n<HState>С</HState>\r\n");
    const QString noName = QStringLiteral("Липсва процедура за амб. лист N: 7!");
    const QString noAnamnesis = QStringLiteral("Липсва анамнеза за пациент с ЕГН: 8001011234 и амб. лист N: 7!");
    const QString noCondition = QStringLiteral("Липсва обективно състояние за пациент с ЕГН: 8001011234 и амб. лист N: 7!");
    // Leaving out the count gives a null string and so no CountP line, while "0" is a real count
    // and is expected in the file.
    const auto proc = [](const QString& name, const QString& code, const QString& count = {}) {
        return "<Procedure>\r\n<imeP>" + name + "</imeP><kodP>" + code + "</kodP>\r\n" +
               (count.isNull() ? QString() : "<CountP>" + count + "</CountP>\r\n") + "</Procedure>\r\n";
    };
    // One name longer than the limit of slot 1 and the 99 characters that should remain of it;
    // slot 2 gets the same name and must keep all 120.
    const QString n120(120, QChar(u'П')), n99(99, QChar(u'П'));
    struct Case {
        const char* what;
        QVariantMap sheet;
        QString text;
        QStringList critical;
    };
    // Codes are cut at the first blank: "89.09     " gives 89.09, " 89.07" gives nothing, and
    // "1234567890" stays whole. The missing-name line needs both an empty, non-null name and a
    // code that was found. The free texts are judged as stored: three blanks, or the three
    // characters "<> that turn into blanks, are not missing. Names are escaped, while in the texts
    // each of the five characters is replaced by one blank, so the length is kept.
    const std::vector<Case> cases = {
        {"no procedures: straight to the texts", {}, texts, {}},
        {"code cut at its first blank, count written",
         {{"C_SIMP_1_ID", 2}, {"PROCED_SIMP_1", "Инжекция"}, {"SPROC_NUM1", 2}}, proc("Инжекция", "89.09", "2") + texts, {}},
        {"slot gaps: slots 2 and 4 only, count 0 written, null count leaves no line",
         {{"C_SIMP_2_ID", 1}, {"PROCED_SIMP_2", "Първа"}, {"SPROC_NUM2", 0}, {"C_SIMP_4_ID", 4}, {"PROCED_SIMP_4", "Втора"}},
         proc("Първа", "89.03", "0") + proc("Втора", "1234567890") + texts, {}},
        {"a key without a code-list row: empty code and no line, even with an empty name",
         {{"C_SIMP_1_ID", 999}, {"PROCED_SIMP_1", ""}, {"SPROC_NUM1", 1}}, proc("", "", "1") + texts, {}},
        {"a row without a code is silent too", {{"C_SIMP_1_ID", 5}, {"PROCED_SIMP_1", ""}}, proc("", "") + texts, {}},
        {"an empty name with a code is reported; a null name is not",
         {{"C_SIMP_1_ID", 1}, {"PROCED_SIMP_1", ""}, {"C_SIMP_2_ID", 1}, {"PROCED_SIMP_2", null}},
         proc("", "89.03") + proc("", "89.03") + texts, {noName}},
        {"a name without a procedure key writes nothing", {{"PROCED_SIMP_3", "Само име"}, {"SPROC_NUM3", 4}}, texts, {}},
        {"leading blank in the code empties the element", {{"C_SIMP_3_ID", 3}, {"PROCED_SIMP_3", "Друга"}},
         proc("Друга", "") + texts, {}},
        {"slot 1 cuts the name to 99, slots 2 to 4 keep it whole",
         {{"C_SIMP_1_ID", 1}, {"PROCED_SIMP_1", n120}, {"C_SIMP_2_ID", 1}, {"PROCED_SIMP_2", n120}},
         proc(n99, "89.03") + proc(n120, "89.03") + texts, {}},
        {"a name is escaped, not cleaned", {{"C_SIMP_1_ID", 1}, {"PROCED_SIMP_1", "A & <B> \"C\""}},
         proc("A &amp; &lt;B&gt; \"C\"", "89.03") + texts, {}},
        {"null and empty texts: empty elements, one line each; no findings element",
         {{"ANAMNEZA", null}, {"REAL_CONDIT", ""}}, "<Anamnesa></Anamnesa>\r\n<HState></HState>\r\n", {noAnamnesis, noCondition}},
        {"texts of blanks or of cleaned characters only are not missing",
         {{"ANAMNEZA", "   "}, {"REAL_CONDIT", "\"<>"}}, "<Anamnesa>   </Anamnesa>\r\n<HState>   </HState>\r\n", {}},
        {"lines stored with LF and with CR LF keep their lines as CR LF; the five characters become blanks",
         {{"ANAMNEZA", "Ред 1\nРед \"2\"\nРед 3"}, {"REAL_CONDIT", "Добро & стабилно\r\n<норма>"}},
         "<Anamnesa>Ред 1\r\nРед  2 \r\nРед 3</Anamnesa>\r\n<HState>Добро   стабилно\r\n норма </HState>\r\n", {}},
        {"empty findings write the empty element", {{"OBSERV_DESCR", ""}}, texts + "<Examine></Examine>\r\n", {}},
        {"findings are cleaned and keep their lines", {{"OBSERV_DESCR", "Без 'отклонения'\nРR 72"}},
         texts + "<Examine>Без  отклонения \r\nРR 72</Examine>\r\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = write(c.sheet);
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.critical, c.critical);
        // Whatever this section finds in these cases belongs in the critical list.
        EXPECT_TRUE(r.warnings.isEmpty());
    }
}

}  // namespace
}  // namespace quorvel::test
