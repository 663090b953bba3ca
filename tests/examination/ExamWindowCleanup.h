#pragma once
// Test clean-up: every open examination window is deleted, and with it the tool windows it owns (which are
// top-level windows of their own, so the list of top-level windows is not walked while deleting).

#include <QApplication>
#include <QPointer>
#include <vector>

#include "examination/ExamWindow.h"

namespace quorvel::test {

inline void deleteExamWindows()
{
    std::vector<QPointer<TMDIChild>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* exam = qobject_cast<TMDIChild*>(w)) windows.emplace_back(exam);
    for (const auto& w : windows) delete w.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace quorvel::test
