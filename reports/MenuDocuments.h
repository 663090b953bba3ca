#pragma once
// Workbooks and documents that main-menu commands make themselves: the risk-group register workbooks of a general
// practitioner and of a specialist, and the foreigner's declaration and statement and the certificate for a
// driver, written as OpenDocument text from our HTML templates. Each is opened with the desktop's program for its
// kind; the program neither prints nor keeps it.

#include <QDate>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

namespace quorvel::db {
class Database;
}

namespace quorvel::reports {

// ---- risk-group registers ----

enum class RiskPractice { GeneralPractitioner, Specialist };

// "RISK_GP_XXXXXXXXXX_YYYYYYYYYY-2006" / "RISK_SPEC_XXXXXXXXXX_YYYYYYYYYY-2006": the register workbook of the
// practice in the Data folder, made from our template on first use (with the extension .xlsx).
QString riskTemplateFile(RiskPractice practice);
// The workbook a command works on: riskGrPath when it is set (not empty), else our template in the Data folder,
// made when missing. Empty when ours cannot be made (error says why).
QString riskSourceFile(RiskPractice practice, const QString& riskGrPath, QString* error = nullptr);
// "RISK_GP_" + registration number + "_" + doctor identifier + the source's extension. Characters that cannot
// stand in a file name, or would lead out of the folder, become "_".
QString riskExportName(RiskPractice practice, const QString& regNumber, const QString& doctorId,
                       const QString& sourceFile);

struct DoctorNumbers {
    QString regNumber;  // DOCTORS.REG_PROFF_NUM
    QString uin;        // DOCTORS.UNIC_DOC_ID
};
// The doctor of a log-in account. Throws db::DbError.
DoctorNumbers doctorOfUser(db::Database& db, int userId);

// ---- documents from our templates ----

enum class TemplateDocument { ForeignDeclaration, ForeignStatement, DriverCertificate };

struct DocumentPaths {
    QString templateDir;  // where ForeignDecl.html, Foreign.html and MPS.html lie
    QString outputDir;    // the program folder: EUSpec/ and MPS-Current.odt go here
    static DocumentPaths standard();
};

// The template's file name ("ForeignDecl.html") and the written document's path under outputDir
// ("EUSpec/ForeignDecl.odt", "MPS-Current.odt").
QString templateFileName(TemplateDocument doc);
QString documentOutputPath(TemplateDocument doc, const DocumentPaths& paths);

// Writes the document: the template with every occurrence of each placeholder replaced by its value as text.
// False with a message in *error when the template cannot be read or the document cannot be written; a failed
// write leaves an older document as it was.
bool writeTemplateDocument(const QString& templatePath, const std::vector<std::pair<QString, QString>>& values,
                           const QString& target, QString* error = nullptr);

// The driver certificate's values: the doctor's names (two blanks between them), identifier, today's date in the
// workstation's short date format. Throws db::DbError.
std::vector<std::pair<QString, QString>> driverCertificateValues(db::Database& db, int doctorId, const QDate& today);

// ---- the commands, as the main menu runs them ----

struct MenuDocumentContext {
    db::Database* database = nullptr;
    int userId = 0;
    int doctorId = 0;
    // The office checks of the data module: true (after their own message) while an export of the kind runs.
    std::function<bool()> excelRun;
    std::function<bool()> wordRun;
    DocumentPaths paths = DocumentPaths::standard();
};

// "Диспансерни": the list written into the user's export folder and opened.
void runDispensaryPatients(const MenuDocumentContext& ctx);
// Risk-group register: edit opens the workbook itself, export a copy named for the doctor.
void runRiskRegister(const MenuDocumentContext& ctx, RiskPractice practice, bool exportCopy);
void runTemplateDocument(const MenuDocumentContext& ctx, TemplateDocument doc);

// Opens a written document with the desktop's program; tests replace it (an empty function restores it).
using DocumentOpener = std::function<bool(const QString& path)>;
void setDocumentOpener(DocumentOpener opener);
bool openDocumentInDesktop(const QString& path);

inline const QString kStopExcelText =
    QStringLiteral(
        "Ако в компютъра има стартирана програма за електронни таблици, спрете я, преди да натиснете бутона „Добре“!");
inline const QString kStopWordText =
    QStringLiteral(
        "Ако в компютъра има стартирана програма за текстови документи, спрете я, преди да натиснете бутона „Добре“!");

}  // namespace quorvel::reports

namespace quorvel::reports {
// Installs the main-menu openers of the commands above (the main window's data module and log-in).
void registerMenuDocumentCommands();
}  // namespace quorvel::reports
