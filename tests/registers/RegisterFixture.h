#pragma once
// A general practitioner's practice for the dispensary register's tests: the examination practice with a few more
// patients and codes, the register's editor and dialog made through the form registry as at start, and the
// editor's rows as the doctor sees them.

#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QPushButton>

#include "examination/ExamFixture.h"
#include "examination/RegisterHooks.h"
#include "registers/DispQuForm.h"
#include "registers/RegDispans.h"
#include "registers/Registration.h"
#include "shell/FormRegistry.h"
#include "shell/MainMenu.h"

namespace quorvel::test {

class RegisterTest : public ExamWindowTestBase {
protected:
    void SetUp() override
    {
        ExamWindowTestBase::SetUp();
        registerRegistersObjects();
        auto& r = FormRegistry::instance();
        r.createRow(28);
        r.createRow(31);
        editor = r.get<TRegDispans>(QStringLiteral("RegDispans"));
        dialog = r.get<TDispQuForm>(QStringLiteral("DispQuForm"));
        ASSERT_TRUE(editor && dialog);
        editor->setDatabase(&dm.SanvoroDB);
        dialog->setDatabase(&dm.SanvoroDB);
    }
    void TearDown() override
    {
        registerhooks::OfferDispensary = nullptr;
        mainmenu::resetOpeners();
        ExamWindowTestBase::TearDown();
    }
    // A register entry written by another workstation; its DISP_ID.
    int entry(int patient, int mkb, int dossier, const QDate& begin, const QVariant& end = {},
              const QVariant& reason = {}, const QVariant& mkb2 = {})
    {
        return execute("INSERT INTO DISP_PATIENTS (DISP_ID, PATH_ID, MKB_ID, MKB_ID2, DISP_FAIL_NUM, DISP_AMB_LIST, "
                       "BEGDATE, ENDDATE, REASON) VALUES (0, ?, ?, ?, ?, 100, ?, ?, ?) RETURNING DISP_ID",
                       {patient, mkb, mkb2, dossier, begin, end, reason})
            .toInt();
    }
    void patient(int id, const QString& egn, const QString& name)
    {
        execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, SECOND_NAME, FAMILI_NAME, PAT_ACTIV, DISPANS) "
                "VALUES (?, ?, ?, 'ПЕТРОВ', 'ИВАНОВ', 1, 1)",
                {id, egn, name});
    }
    // The text of one grid cell.
    QString cell(int row, int column) const { return editor->DispQu->index(row, column).data().toString(); }
    QString shownEgn() const { return editor->currentRow() < 0 ? QString() : cell(editor->currentRow(), 1); }

    TRegDispans* editor = nullptr;
    TDispQuForm* dialog = nullptr;
};

}  // namespace quorvel::test
