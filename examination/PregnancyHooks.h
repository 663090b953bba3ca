#pragma once
// Where the examination window hands its pregnancy buttons to the pregnancy record, which is built on its own and
// installs its opener when the program starts. Until then the buttons stay disabled.

#include <QVariant>
#include <functional>

class QWidget;

namespace quorvel {
class TMDIChild;
}

namespace quorvel::pregnancyhooks {

// Makes the pregnancy window of the patient, owned by the examination window: a new pregnancy when pregId is
// null, otherwise the pregnancy of that key. The window returned is shown by the caller.
inline std::function<QWidget*(TMDIChild& owner, int patientId, const QVariant& pregId)> OpenPregnancy;

}  // namespace quorvel::pregnancyhooks
