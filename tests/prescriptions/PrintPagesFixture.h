/*
 * Builds the database rows and global settings a prescription print needs, then puts recording
 * functions in place of AmbListPrint's print and preview functions. A test stores prescriptions
 * with prescription(), hands their ids to storedSheet(), opens that sheet and clicks a button;
 * what the window sends out lands in printed or previews for the test to read. The helpers rely on
 * ids that SetUp inserts: patient 40, doctor 3, diagnosis 12 and drug 901. The replaced functions
 * and hooks outlive one test, so TearDown restores or clears them before the base fixture ends.
 */
#pragma once
// A practice for the printed prescription pages: a doctor, a patient with a registered prescription book, two
// diagnoses, a drug with the fund's code and one without, the workstation's printers named, and the print and
// preview recorded instead of reaching a printer. Sheets and prescriptions are stored as another workstation would.
#include <QFrame>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <map>
#include <vector>

#include "examination/AmbListPrint.h"
#include "examination/AmbSheet.h"
#include "examination/ExamFixture.h"
#include "examination/PrescriptionHooks.h"
#include "fixtures/Timing.h"
#include "platform/core/Folders.h"
#include "platform/report/ReportForm.h"
#include "platform/report/ReportPainter.h"
#include "prescriptions/PrescriptionRecords.h"
#include "prescriptions/Registration.h"
#include "shell/LocUser.h"
#include "shell/TestPrints.h"

namespace quorvel::test {

struct RecordedOutput {
    report::ReportForm form;
    QString printer;
    int copies = 0;  // 0: the preview
    // For a print, the state of the window's button panel at the moment of the call, or true with
    // no window open; a preview stores true without looking.
    bool panelEnabled = true;
};

class PrintPagesTest : public ExamWindowTestBase {
protected:
    void SetUp() override
    {
        ExamWindowTestBase::SetUp();
        // The ids are fixed because they come back below: user 7 and doctor 3 in CommonVar,
        // patient 40 and doctor 3 in storedSheet().
        execute("INSERT INTO USERS (USER_ID, USER_NAME) VALUES (7, 'doc')");
        execute("INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE, DOCTSPEC_NAME) VALUES (1, '01', 'Обща')");
        execute("INSERT INTO DOCTORS (PROFF_ID, USER_ID, FIRST_NAME, FAMILI_NAME, UNIC_DOC_ID, REG_PROFF_NUM, PHONE, "
                "SIMP_ID) VALUES (3, 7, 'Георги', 'Стоянов', '2300011111', '1522111222', '064800800', 1)");
        execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, SECOND_NAME, FAMILI_NAME, BORN_DATE, TOWN, STREET, "
                "STREET_NUM, LOC_RZOK, RP_BOOK_NUM, PAT_ACTIV, ZOSL) VALUES (40, '8512151234', 'ИВАН', 'ПЕТРОВ', "
                "'ИВАНОВ', ?, 'Плевен', 'Дунав', '12', '15', '1234567', 1, 1)",
                {QDate(1985, 12, 15)});
        execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, ACTIVE_MKB) VALUES (12, 'I10', 'Д')");
        execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, ACTIVE_MKB) VALUES (13, 'E11.9', 'Д')");
        execute("INSERT INTO MEDLIST (MED_ID, NZOK_COD, SELL_NAME, MED_FORM, ACTIVE_MED) "
                "VALUES (901, '123', 'ЕНАП', 'tabl.', 'Д')");
        execute("INSERT INTO MEDLIST (MED_ID, NZOK_COD, SELL_NAME, MED_FORM, ACTIVE_MED) "
                "VALUES (902, NULL, 'МАГИСТРАЛНА', NULL, 'Д')");
        // CommonVar is global, so these values are set here instead of being taken over from an
        // earlier test.
        CommonVar.UserId = 7;
        CommonVar.DoctorId = 3;
        CommonVar.DirectPrint = true;
        CommonVar.RpFullForm = false;
        CommonVar.SubstituteDoctor = false;
        // The workstation's offsets as a new workstation has them.
        for (int i = 0; i < kPrintOffsetCount; ++i) CommonVar.PrintOffsets[i] = LocUser::defaultOffset(i);
        ASSERT_TRUE(Folders::ensure(Folders::localDir()));
        ASSERT_TRUE(LocUser().create(1));
        // Three different names, so that the printer in a recorded output tells which setting was
        // used.
        ASSERT_TRUE(LocUser().write({{"ReceptPrinter", QStringLiteral("Рецепти")},
                                     {"GreenPrinter", QStringLiteral("Зелени")},
                                     {"AmbLPrinter", QStringLiteral("Листи")}}));
        registerPrescriptionsObjects();
        // Both functions must be copied before the assignments below overwrite them, or TearDown
        // would have nothing to put back.
        savedPrint = AmbListPrint::printFunction();
        savedPreview = AmbListPrint::previewFunction();
        AmbListPrint::printFunction() = [this](const report::ReportForm& f, const QString& printer, int copies) {
            // window is read when the print happens, not when the lambda is made, so a sheet
            // opened later in the test is seen.
            printed.push_back({f, printer, copies, window ? window->BtnPanel->isEnabled() : true});
            return true;
        };
        AmbListPrint::previewFunction() = [this](const report::ReportForm& f, const QString& printer, QWidget*) {
            previews.push_back({f, printer, 0, true});
        };
    }
    void TearDown() override
    {
        // The recorders capture this fixture, so they must be gone before it is destroyed.
        AmbListPrint::printFunction() = savedPrint;
        AmbListPrint::previewFunction() = savedPreview;
        prescriptionhooks::printSlot() = nullptr;
        prescriptionhooks::printGreen() = nullptr;
        prescriptionhooks::printBook() = nullptr;
        testprints::reset();
        ExamWindowTestBase::TearDown();
    }

    // A stored prescription: its kind, date and drug lines (an empty map leaves the line's link empty).
    int prescription(const QVariant& monthRecept, const std::vector<QVariantMap>& lines,
                     const QVariant& fillDate = QDate(2024, 3, 5), const QVariantMap& more = {})
    {
        PrescriptionStore store(dm.SanvoroDB);
        QVariantMap form{{"FILL_DATE", fillDate}, {"MONTH_RECEPT", monthRecept}};
        // insert() replaces an existing key, so more can override FILL_DATE or MONTH_RECEPT; a
        // drug line's link set below wins over one given in more.
        for (auto it = more.begin(); it != more.end(); ++it) form.insert(it.key(), it.value());
        // Each drug line is stored first because the prescription needs its id. Links count from
        // 1: with a filled, an empty and a filled map, links 1 and 3 are set and 2 is left out.
        for (size_t k = 0; k < lines.size(); ++k)
            if (!lines[k].isEmpty()) form.insert(QLatin1String(drugLineLink(int(k) + 1)), store.insertDrugLine(lines[k]));
        return store.insertPrescription(form);
    }
    static QVariantMap line(int med = 901, int mkb = 12, const QVariant& packs = 2, const QVariant& signature = "1x1",
                            const QVariant& days = 30, const QVariant& genzam = 1)
    {
        return {{"MED_ID", med}, {"MKB_ID", mkb}, {"PACK_NUM", packs}, {"SIGNATURE", signature}, {"DAYS", days},
                {"GENZAM", genzam}};
    }
    // A stored sheet of patient 40 and doctor 3 with these prescriptions in these held (numbered 100 + slot) and
    // these further columns.
    int storedSheet(const std::map<int, int>& held, const QVariantMap& more = {})
    {
        // Columns and values are two parallel lists and must grow together in the same order. The
        // key goes in as 0; the id to use is the one RETURNING gives back.
        QStringList columns{"AMBULLIST_ID", "PATIENT_ID", "DOC_ID", "CURRENT_ZAM_DOC", "AMBULATLIST_NUM",
                            "OBSERV_DATA", "OBSERV_TIME"};
        QVariantList values{0, 40, 3, 0, 507, QDate(2024, 3, 4), QTime(10, 30)};
        for (const auto& [slot, form] : held) {
            // Slots count from 1 and the table from 0, so a key in held must be at least 1. Slot 2
            // with prescription 15 takes entry 1 and adds link 15 and number 102.
            const auto& s = AmbSheet::kPrescriptionSlots[slot - 1];
            columns << QLatin1String(s.link) << QLatin1String(s.number);
            values << form << 100 + slot;
        }
        // Nothing here looks for duplicates: more must not name a column that is already in the
        // list.
        for (auto it = more.begin(); it != more.end(); ++it) {
            columns << it.key();
            values << it.value();
        }
        QStringList marks;
        for (int i = 0; i < values.size(); ++i) marks << "?";
        return execute(QStringLiteral("INSERT INTO AMBULATLIST (%1) VALUES (%2) RETURNING AMBULLIST_ID")
                           .arg(columns.join(", "), marks.join(", ")),
                       values)
            .toInt();
    }
    // Keeps the window in the fixture, where click() and the print recorder find it; call it
    // before click().
    TMDIChild* open(int sheetId)
    {
        window = TMDIChild::OpenSavedSheet(sheetId, nullptr, &dm);
        return window;
    }
    void click(const char* button)
    {
        auto* b = window->findChild<QPushButton*>(QLatin1String(button));
        // A failed assertion leaves click() but not the test that called it.
        ASSERT_NE(b, nullptr) << button;
        b->click();
    }
    static QString text(const report::ReportForm& f, const QString& name)
    {
        const report::Element* e = f.element(name);
        // The marker text makes a comparison fail with the element's name in the message.
        return e ? e->text : QStringLiteral("<missing %1>").arg(name);
    }
    static bool enabled(const report::ReportForm& f, const QString& name)
    {
        const report::Element* e = f.element(name);
        // A missing element also gives false, so a false result does not prove that the element
        // exists.
        return e && e->enabled;
    }
    // The text of the page as a PDF carries it (pdftotext), the runs of blanks as one; empty without the tool.
    QString pdfTextOf(const report::ReportForm& f, const QString& name)
    {
        const QString pdf = home.file(name);
        if (!report::ReportPainter::writePdf(f, pdf)) return QStringLiteral("<no pdf>");
        const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (tool.isEmpty()) return {};
        QProcess p;
        // The last argument, a dash, sends the text to standard output, where it is read below.
        p.start(tool, {"-enc", "UTF-8", "-layout", pdf, "-"});
        if (!p.waitForFinished(test::kSlowMachineMs)) return QStringLiteral("<pdftotext did not finish>");
        return QString::fromUtf8(p.readAllStandardOutput()).simplified();
    }

    TMDIChild* window = nullptr;
    std::vector<RecordedOutput> printed, previews;
    AmbListPrint::PrintFunction savedPrint;
    AmbListPrint::PreviewFunction savedPreview;
};

}  // namespace quorvel::test
