/*
 * Carries out menu commands that make or open a workbook or document: the dispensary list, the
 * risk-group registers and three forms filled from HTML templates. The run functions at the end
 * get a context with the database, the log-in's numbers and the office checks, and call the
 * helpers above them in turn. Helpers that read the database throw DbError, while those that write
 * files return false or an empty path with a text in *error; the run functions turn both into
 * messages. A file is handed to the desktop only after the steps before it have succeeded.
 */
#include "reports/MenuDocuments.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentWriter>

#include "platform/core/Folders.h"
#include "platform/db/Database.h"
#include "platform/office/ActiveExports.h"
#include "platform/office/DesktopOpen.h"
#include "platform/office/WorkbookTemplate.h"
#include "platform/office/WorkbookWriter.h"
#include "platform/text/Formats.h"
#include "platform/ui/Messages.h"
#include "reports/DispensaryPatients.h"
#include "platform/core/OwnerOnly.h"

namespace quorvel::reports {

namespace {

const QString kCaution = QStringLiteral("Внимание!");
const QString kError = QStringLiteral("Грешка");

// The one replaceable opener, set by setDocumentOpener and used by openDocumentInDesktop. As a
// static inside the function it is built at the first call, whatever the order in which global
// objects are initialised.
DocumentOpener& opener()
{
    static DocumentOpener o;
    return o;
}

QString text(const QVariant& v) { return v.isValid() && !v.isNull() ? v.toString().trimmed() : QString(); }

// A piece of a file name taken from the database: only letters, digits and "-" pass, so that it can neither
// lead into another folder nor hide the extension.
QString namePart(const QString& s)
{
    QString out;
    // Dots and slashes are replaced too: "12/3.4" becomes "12_3_4".
    for (QChar c : s) out += (c.isLetterOrNumber() || c == QLatin1Char('-')) ? c : QLatin1Char('_');
    return out;
}

// Copies source over target: the copy is made under a temporary name and takes the target's name when complete.
bool copyOver(const QString& source, const QString& target, QString* error)
{
    // Beside the target, so that the final rename stays within one folder.
    const QString temp = target + QStringLiteral(".part");
    // QFile::copy does not overwrite, so a leftover of a broken run would block every later copy.
    QFile::remove(temp);
    if (!QFile::copy(source, temp)) {
        if (error) *error = QStringLiteral("Файлът %1 не може да бъде копиран в %2.").arg(source, target);
        return false;
    }
    // The copy would otherwise keep the source's permissions; a read-only source must still give a
    // workbook its owner can write.
    QFile::setPermissions(temp, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // QFile::rename does not replace an existing file either, so the earlier copy has to go first.
    QFile::remove(target);
    if (!QFile::rename(temp, target)) {
        QFile::remove(temp);
        if (error) *error = QStringLiteral("Файлът %1 не може да бъде записан.").arg(target);
        return false;
    }
    return true;
}

}  // namespace

// ---- risk-group registers ----

QString riskTemplateFile(RiskPractice practice)
{
    // The X and Y runs are a literal part of the file name and are not filled in.
    const QString base = practice == RiskPractice::Specialist ? QStringLiteral("RISK_SPEC_XXXXXXXXXX_YYYYYYYYYY-2006")
                                                               : QStringLiteral("RISK_GP_XXXXXXXXXX_YYYYYYYYYY-2006");
    return Folders::join(Folders::dataDir(), base + QStringLiteral(".xlsx"));
}

QString riskSourceFile(RiskPractice practice, const QString& riskGrPath, QString* error)
{
    // A set path wins for either kind of practice and is returned without a look at the disk;
    // runRiskRegister checks that the file is there.
    if (!riskGrPath.trimmed().isEmpty()) return riskGrPath.trimmed();
    const QString ours = riskTemplateFile(practice);
    // An existing register is never made anew, as that would wipe out the practice's entries.
    if (QFileInfo::exists(ours)) return ours;
    // The practice's register is made from our description once; from then on the practice keeps it up.
    office::WorkbookWriter writer;
    const QString description = office::workbookTemplatePath(
        practice == RiskPractice::Specialist ? QStringLiteral("risk_specialist") : QStringLiteral("risk_gp"));
    // Each step runs only if the one before it succeeded: folder, content, saving.
    if (!Folders::ensure(Folders::dataDir()) || !office::applyWorkbookTemplate(writer, description, error) ||
        !writer.save(ours, error))
        return {};
    return ours;
}

QString riskExportName(RiskPractice practice, const QString& regNumber, const QString& doctorId,
                       const QString& sourceFile)
{
    // The extension is compared without regard to case, and whatever is not xlsx counts as xls,
    // even a name without an extension. Number "22/01", doctor "77" and source "r.XLSX" give
    // "RISK_GP_22_01_77.xlsx" for a general practitioner.
    const QString suffix = QFileInfo(sourceFile).suffix().toLower() == QLatin1String("xlsx") ? QStringLiteral(".xlsx")
                                                                                             : QStringLiteral(".xls");
    return (practice == RiskPractice::Specialist ? QStringLiteral("RISK_SPEC_") : QStringLiteral("RISK_GP_")) +
           namePart(regNumber.trimmed()) + QLatin1Char('_') + namePart(doctorId.trimmed()) + suffix;
}

DoctorNumbers doctorOfUser(db::Database& database, int userId)
{
    // The inner join passes over a doctor whose SIMP_ID has no match in CODEDOCTORS. Of several,
    // the lowest PROFF_ID is taken.
    const QVariantMap row = db::firstRow(
        database,
        QStringLiteral("SELECT FIRST 1 D.REG_PROFF_NUM, D.UNIC_DOC_ID FROM DOCTORS D "
                       "JOIN CODEDOCTORS C ON C.DOCT_ID = D.SIMP_ID WHERE D.USER_ID = ? ORDER BY D.PROFF_ID"),
        {userId});
    return {text(row.value(QStringLiteral("REG_PROFF_NUM"))), text(row.value(QStringLiteral("UNIC_DOC_ID")))};
}

// ---- documents ----

DocumentPaths DocumentPaths::standard()
{
    return {Folders::join(Folders::shippedDataDir(), QStringLiteral("templates")), Folders::programDir()};
}

QString templateFileName(TemplateDocument doc)
{
    switch (doc) {
    case TemplateDocument::ForeignDeclaration: return QStringLiteral("ForeignDecl.html");
    case TemplateDocument::ForeignStatement: return QStringLiteral("Foreign.html");
    case TemplateDocument::DriverCertificate: return QStringLiteral("MPS.html");
    }
    // Reached only by a value outside the enumeration; the switch has no default, so compilers can
    // warn when a new document lacks its case.
    return {};
}

QString documentOutputPath(TemplateDocument doc, const DocumentPaths& paths)
{
    switch (doc) {
    case TemplateDocument::ForeignDeclaration:
        return Folders::join(Folders::join(paths.outputDir, QStringLiteral("EUSpec")), QStringLiteral("ForeignDecl.odt"));
    case TemplateDocument::ForeignStatement:
        return Folders::join(Folders::join(paths.outputDir, QStringLiteral("EUSpec")), QStringLiteral("Foreign.odt"));
    case TemplateDocument::DriverCertificate:
        // A fixed name, so each new certificate takes the place of the last one.
        return Folders::join(paths.outputDir, QStringLiteral("MPS-Current.odt"));
    }
    return {};
}

bool writeTemplateDocument(const QString& templatePath, const std::vector<std::pair<QString, QString>>& values,
                           const QString& target, QString* error)
{
    QFile in(templatePath);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("Файлът %1 не може да бъде прочетен.").arg(templatePath);
        return false;
    }
    QTextDocument doc;
    // The bytes are read as UTF-8, so a template has to be saved in that encoding.
    doc.setHtml(QString::fromUtf8(in.readAll()));
    // The values go in as text where the placeholders stand, keeping the placeholder's formatting; a value can
    // never become markup.
    for (const auto& [placeholder, value] : values) {
        if (placeholder.isEmpty()) continue;
        // Each pair searches from the start of the document. After insertText the cursor stands
        // behind the value, so a value that contains its own placeholder does not loop. Later
        // pairs do search the values already put in, so the order of the pairs matters.
        QTextCursor at(&doc);
        while (!(at = doc.find(placeholder, at, QTextDocument::FindCaseSensitively)).isNull()) at.insertText(value);
    }
    // The writer closes the device it writes to, so the document is made in memory and then saved whole.
    QBuffer bytes;
    // The format is named because a buffer has no file name from which it could be derived.
    QTextDocumentWriter writer(&bytes, "odf");
    QSaveFile out(target);
    // The target is not touched unless the conversion to memory has worked.
    const bool opened = writer.write(&doc) && out.open(QIODevice::WriteOnly);
    // Access is restricted before the first byte of content is written.
    if (opened) restrictToOwner(out);
    // QSaveFile writes to a temporary file that replaces the target only in commit(); returning
    // after a short write discards it and leaves the older document.
    if (!opened || out.write(bytes.data()) != bytes.data().size() || !out.commit()) {
        if (error) *error = QStringLiteral("Документът %1 не може да бъде записан.").arg(target);
        return false;
    }
    return true;
}

std::vector<std::pair<QString, QString>> driverCertificateValues(db::Database& database, int doctorId,
                                                                 const QDate& today)
{
    const QVariantMap row = db::firstRow(
        database, QStringLiteral("SELECT FIRST_NAME, SECOND_NAME, FAMILI_NAME, UNIC_DOC_ID FROM DOCTORS WHERE PROFF_ID = ?"),
        {doctorId});
    QString names = text(row.value(QStringLiteral("FIRST_NAME")));
    // Only a null part is left out together with its blanks: "A", null, "B" gives "A", two blanks
    // and "B", while an empty but set part still adds its two blanks.
    for (const char* column : {"SECOND_NAME", "FAMILI_NAME"}) {
        const QVariant v = row.value(QString::fromLatin1(column));
        if (v.isValid() && !v.isNull()) names += QStringLiteral("  ") + v.toString().trimmed();
    }
    // The first texts are the placeholders and must stand in the template in this very spelling,
    // as the search is case-sensitive.
    return {{QStringLiteral("DName"), names},
            {QStringLiteral("DUIN"), text(row.value(QStringLiteral("UNIC_DOC_ID")))},
            {QStringLiteral("DData"), text::shortDate(today)}};
}

void setDocumentOpener(DocumentOpener o) { opener() = std::move(o); }

bool openDocumentInDesktop(const QString& path)
{
    // A replaced opener affects only documents that come through here; the workbooks are opened by
    // WorkbookWriter::openInDesktop.
    if (opener()) return opener()(path);
    return office::openWrittenFile(path);
}

// ---- the commands ----

void runDispensaryPatients(const MenuDocumentContext& ctx)
{
    if (!ctx.database) return;
    std::vector<DispensaryPatientLine> lines;
    try {
        // All lines are read before the workbook is begun, so a database error leaves no file
        // behind.
        lines = readDispensaryPatients(*ctx.database);
    } catch (const db::DbError& e) {
        ui::showMessage(kError, e.message());
        return;
    }
    office::WorkbookWriter writer;
    fillDispensaryPatients(writer, lines);
    QString path, error;
    if (!writer.saveAsNewExport(kDispensaryPatientsStem, &path, &error)) {
        ui::showMessage(kError, error);
        return;
    }
    office::WorkbookWriter::openInDesktop(path);
}

void runRiskRegister(const MenuDocumentContext& ctx, RiskPractice practice, bool exportCopy)
{
    ui::showMessage(kCaution, kStopExcelText);
    // excelRun has already shown its own message when it returns true, so the command ends without
    // another.
    if (ctx.excelRun && ctx.excelRun()) return;
    if (!ctx.database) return;
    QString riskGrPath;
    DoctorNumbers doctor;
    try {
        // An unset path becomes an empty text, which makes riskSourceFile fall back on our own
        // register.
        riskGrPath = text(db::scalar(*ctx.database, QStringLiteral("SELECT FIRST 1 RISKGR_PATH FROM COMMONDATA")));
        // The doctor's numbers serve only the name of the copy, so opening the register works
        // without them.
        if (exportCopy) doctor = doctorOfUser(*ctx.database, ctx.userId);
    } catch (const db::DbError& e) {
        ui::showMessage(kError, e.message());
        return;
    }
    QString error;
    const QString source = riskSourceFile(practice, riskGrPath, &error);
    if (source.isEmpty()) {
        ui::showMessage(kError, error);
        return;
    }
    // A register workbook that is not there: nothing to open.
    if (!QFileInfo(source).isFile()) return;
    if (!exportCopy) {
        // The practice's register, kept (not written now) and maybe under our template's name: told as what it is.
        office::openKeptFile(source, QStringLiteral("Регистърът на рисковите групи"));
        return;
    }
    const QString folder = Folders::userDataDir();
    // The name depends on practice, doctor and extension alone, so a repeated export replaces the
    // earlier copy.
    const QString target = Folders::join(folder, riskExportName(practice, doctor.regNumber, doctor.uin, source));
    if (!Folders::ensure(folder) || !copyOver(source, target, &error)) {
        // copyOver sets a text whenever it fails, so an empty one here means that the folder could
        // not be made.
        ui::showMessage(kError, error.isEmpty() ? QStringLiteral("Папката %1 не може да бъде създадена.").arg(folder) : error);
        return;
    }
    office::WorkbookWriter::openInDesktop(target);
}

void runTemplateDocument(const MenuDocumentContext& ctx, TemplateDocument doc)
{
    std::vector<std::pair<QString, QString>> values;
    // Only the certificate has values to fill in and needs the database; the two forms for
    // foreigners are converted as their templates stand and work without one.
    if (doc == TemplateDocument::DriverCertificate) {
        if (!ctx.database) return;
        try {
            values = driverCertificateValues(*ctx.database, ctx.doctorId, QDate::currentDate());
        } catch (const db::DbError& e) {
            ui::showMessage(kError, e.message());
            return;
        }
    }
    const QString target = documentOutputPath(doc, ctx.paths);
    // Only the EUSpec subfolder may have to be made. The result is not tested, since a missing
    // folder shows up as a failed write below.
    if (doc != TemplateDocument::DriverCertificate) Folders::ensure(QFileInfo(target).absolutePath());
    const QString source = Folders::join(ctx.paths.templateDir, templateFileName(doc));
    if (!QFileInfo(source).isFile()) {
        ui::showMessage(kCaution, QStringLiteral("Липсва файла %1!").arg(templateFileName(doc)));
        return;
    }
    // Asked only once the template is known to be there, so the user does not close programs for
    // nothing.
    ui::showMessage(kCaution, kStopWordText);
    if (ctx.wordRun && ctx.wordRun()) return;
    QString error;
    {
        // The inner block limits the token to the writing: it is gone before the document is
        // opened, and also after a failure.
        office::ExportToken token(office::ExportKind::Document);
        if (!writeTemplateDocument(source, values, target, &error)) {
            ui::showMessage(kError, error);
            return;
        }
    }
    openDocumentInDesktop(target);
}

}  // namespace quorvel::reports
