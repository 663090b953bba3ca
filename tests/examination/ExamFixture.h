#pragma once
// A practice for the examination window's widget tests: a fresh form registry, a mouse press on a control, and
// afterwards every examination window, every form of the registry, help mode and the ICD tree closed.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include "examination/ExamWindow.h"
#include "examination/MkbChoose.h"
#include "patients/PracticeFixture.h"
#include "shell/ContextHelp.h"
#include "shell/FormRegistry.h"

namespace quorvel::test {

class ExamWindowTestBase : public PracticeTest {
protected:
    void SetUp() override
    {
        PracticeTest::SetUp();
        FormRegistry::instance().reset();
    }
    void TearDown() override
    {
        setHelpMode(false);
        deleteTopLevelWindows<TMDIChild>();
        FormRegistry::instance().reset();  // frees the windows made through the registry
        if (TMKBChoose::shared()->isVisible()) TMKBChoose::shared()->close();
        PracticeTest::TearDown();
    }
    // A general practitioner's practice with one registered patient (key 40) of this number: user 7, doctor 3 with
    // his fund numbers, an active period, the diagnosis J06.9 and the sheet counter at 41; the local lists filled.
    void seedPracticeWithPatient(const QString& egn)
    {
        execute("INSERT INTO USERS (USER_ID, USER_NAME) VALUES (7, 'doc')");
        execute("INSERT INTO DOCTORS (PROFF_ID, USER_ID, REG_PROFF_NUM, LOC_RZOK, HELT_REG) "
                "VALUES (3, 7, '2300000001', '22', '07')");
        execute("INSERT INTO PERIODS (PERIOD_ID, PERIOD_STATUS) VALUES (0, ?)", {QStringLiteral("активен")});
        execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, ACTIVE_MKB) VALUES (11, 'J06.9', 'Д')");
        execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, SECOND_NAME, FAMILI_NAME, PAT_ACTIV, ZOSL, DISPANS) "
                "VALUES (40, ?, 'ИВАН', 'ПЕТРОВ', 'ИВАНОВ', 1, 1, 0)",
                {egn});
        execute("UPDATE COUNTERS SET AMBLIST_NUM = 41");
        CommonVar.UserId = 7;
        CommonVar.DoctorId = 3;
        refillLocalCache();
    }
    static void press(QWidget* w, Qt::MouseButton button)
    {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(4, 4), w->mapToGlobal(QPointF(4, 4)), button, button,
                      Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
};

}  // namespace quorvel::test
