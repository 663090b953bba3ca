#pragma once
// The elements of the questionnaire-card report, written one after another in the fund's order with a line break
// only after the tags the fund's reader expects one after, and the findings each value gives, the moment they
// are met.

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>

namespace quorvel::fundreports {

class ReportFile;
class ReportFindings;

class InquiryWriter {
public:
    InquiryWriter(ReportFile& file, ReportFindings& findings) : f_(file), findings_(findings) {}

    // The declaration, the practice, the period and the doctor's name and UIN; `Doctor` is left open.
    void header(const QVariantMap& doctor, const QDate& first, const QDate& last);
    // One InquiryCard: sheet holds the sheet's and its patient's columns, card the card's, illnesses the
    // register's disease groups of the patient.
    void card(const QVariantMap& sheet, const QVariantMap& card, const QSet<int>& illnesses);
    // The register's strike-offs of the month: opened, one Patient each with its rows, closed.
    void beginUnregistered();
    void unregisteredPatient(const QVariantMap& patient, const QList<QVariantMap>& rows);
    void endUnregistered();
    // Closes `Doctor` and the document.
    void footer();

private:
    void patientData(const QVariantMap& p);
    void inductionData(const QVariantMap& card);
    void flags(const char* const (*pairs)[2], int count, const QVariantMap& card);

    void critical(const QString& text);
    void warning(const QString& text);
    // A finding about the sheet: its number and " !" follow, except in the strike-off block, which has no sheet.
    QString aboutSheet(const QString& text) const;
    // A finding about the patient: the personal number and " !" follow.
    QString aboutPatient(const QString& text) const { return text + egn_ + QStringLiteral(" !"); }

    ReportFile& f_;
    ReportFindings& findings_;
    bool onSheet_ = false;
    QString sheetNumber_;
    QString egn_;
};

}  // namespace quorvel::fundreports
