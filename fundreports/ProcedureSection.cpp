/*
 * Writes a sheet's procedures and free texts into the report file, and records a critical finding
 * where a required text is empty. A finding does not stop the writing: the element is still
 * written, so the file keeps its structure while the findings gather what is missing. Procedure
 * codes come from a lookup that queries the database once per key and is passed in by reference,
 * so its cache outlives a single sheet.
 */
#include "fundreports/ProcedureSection.h"

#include "fundreports/MsgBoard.h"
#include "fundreports/ReportFile.h"
#include "fundreports/ReportText.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"

namespace quorvel::fundreports {

namespace {

bool isNull(const QVariant& v) { return !v.isValid() || v.isNull(); }
QString str(const QVariant& v) { return isNull(v) ? QString() : v.toString(); }

struct ProcedureSlot {
    const char* key;
    const char* name;
    const char* count;
    int keep;  // characters of the name written; 0: all of it
};
// Only the first slot limits its name: 120 characters are cut to 99 there and written whole in the
// other three.
constexpr ProcedureSlot kSlots[] = {
    {"C_SIMP_1_ID", "PROCED_SIMP_1", "SPROC_NUM1", 99},
    {"C_SIMP_2_ID", "PROCED_SIMP_2", "SPROC_NUM2", 0},
    {"C_SIMP_3_ID", "PROCED_SIMP_3", "SPROC_NUM3", 0},
    {"C_SIMP_4_ID", "PROCED_SIMP_4", "SPROC_NUM4", 0},
};

}  // namespace

ProcedureLookup::ProcedureLookup(db::Database& db, db::Transaction& tra) : query_(std::make_unique<db::Query>(db, tra))
{
    query_->setSql(QStringLiteral("SELECT PROCEDURE_CODE FROM CODEPROCEDURE WHERE PROCEDURE_ID = ?"));
}

ProcedureLookup::~ProcedureLookup() = default;

QVariant ProcedureLookup::code(const QVariant& key)
{
    // Null and non-numeric keys are answered without a query and are not cached.
    if (isNull(key)) return {};
    bool ok = false;
    const qint64 id = key.toLongLong(&ok);
    if (!ok) return {};
    const auto known = codes_.constFind(id);
    if (known != codes_.constEnd()) return *known;
    QVariant code;
    query_->setParams({id});
    query_->open();
    if (!query_->eof()) code = query_->field(0);
    query_->close();
    // A null result is stored as well, so a key without a row is not queried again.
    codes_.insert(id, code);
    return code;
}

ProcedureSection::ProcedureSection(ReportFile& file, ReportFindings& findings, ProcedureLookup& codes)
    : file_(file), findings_(findings), codes_(codes)
{
}

void ProcedureSection::writeText(const char* tag, const QVariant& value, const char* missing, const QString& tail)
{
    // A null value and an empty string both become empty text here, so both are reported as
    // missing.
    const QString text = str(value);
    // Only an empty text is missing: blanks, or characters the cleaning turns into blanks, are the doctor's text.
    if (text.isEmpty()) findings_.critical(QString::fromUtf8(missing) + tail);
    file_.element(tag, CheckUncorrectSign(text));
    file_.lineBreak();
}

void ProcedureSection::write(const SheetField& sheet)
{
    const QString number = sheetNumberText(sheet);
    for (const ProcedureSlot& slot : kSlots) {
        const QVariant key = sheet(QString::fromLatin1(slot.key));
        // A slot counts as used when its key is set; a name or a count without a key writes
        // nothing.
        if (isNull(key)) continue;
        const QVariant name = sheet(QString::fromLatin1(slot.name));
        file_.raw("<Procedure>\r\n");
        file_.element("imeP", slot.keep > 0 ? str(name).left(slot.keep) : str(name));
        const QVariant code = codes_.code(key);
        QString written;
        if (!isNull(code)) {
            // A null name is an older sheet's; an empty one is a procedure the doctor picked and then cleared.
            if (!isNull(name) && name.toString().isEmpty())
                findings_.critical(QStringLiteral("Липсва процедура за амб. лист N: ") + number + QStringLiteral("!"));
            written = leadingToken(code.toString());
        }
        // Written even when the key has no code, in which case the element is empty.
        file_.element("kodP", written);
        file_.lineBreak();
        const QVariant count = sheet(QString::fromLatin1(slot.count));
        // A null count leaves the element out, whereas a stored 0 is written as 0.
        if (!isNull(count)) {
            file_.element("CountP", QString::number(count.toLongLong()));
            file_.lineBreak();
        }
        file_.raw("</Procedure>\r\n");
    }

    const QString tail = patientEgnText(sheet) + QStringLiteral(" и амб. лист N: ") + number + QStringLiteral("!");
    writeText("Anamnesa", sheet(QStringLiteral("ANAMNEZA")), "Липсва анамнеза за пациент с ЕГН: ", tail);
    writeText("HState", sheet(QStringLiteral("REAL_CONDIT")), "Липсва обективно състояние за пациент с ЕГН: ", tail);
    const QVariant findings = sheet(QStringLiteral("OBSERV_DESCR"));
    // Unlike the two texts above, the findings are optional: null writes no element and reports
    // nothing, while an empty text still writes an empty element.
    if (!isNull(findings)) {
        file_.element("Examine", CheckUncorrectSign(findings.toString()));
        file_.lineBreak();
    }
}

}  // namespace quorvel::fundreports
