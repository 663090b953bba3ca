#include "prescriptions/Registration.h"

#include "examination/PrescriptionHooks.h"
#include "prescriptions/ReceptForm.h"

namespace quorvel {

void registerPrescriptionsObjects()
{
    prescriptionhooks::openEditor() = [](TMDIChild& window, int slot) -> QWidget* { return TRecept::open(window, slot); };
}

}  // namespace quorvel
