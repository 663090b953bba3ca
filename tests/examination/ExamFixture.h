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
    static void press(QWidget* w, Qt::MouseButton button)
    {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(4, 4), w->mapToGlobal(QPointF(4, 4)), button, button,
                      Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
};

}  // namespace quorvel::test
