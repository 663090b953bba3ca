#pragma once
// A practice with the examination window's code lists in the workstation cache, and what its widget tests do to
// the window: find a control by name, press it, and close every examination window and the ICD tree afterwards.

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
        if (TMKBChoose::shared()->isVisible()) TMKBChoose::shared()->close();
        PracticeTest::TearDown();
    }
    template <class T = QWidget>
    static T* child(QWidget* w, const char* name)
    {
        T* c = w->findChild<T*>(QLatin1String(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    static void press(QWidget* w, Qt::MouseButton button)
    {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(4, 4), w->mapToGlobal(QPointF(4, 4)), button, button,
                      Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
};

}  // namespace quorvel::test
