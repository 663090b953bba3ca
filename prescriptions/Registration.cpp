#include "prescriptions/Registration.h"

#include "examination/PrescriptionHooks.h"
#include "prescriptions/ReceptForm.h"
#include "prescriptions/PrescriptionPrint.h"

namespace quorvel {

void registerPrescriptionsObjects()
{
    prescriptionhooks::openEditor() = [](TMDIChild& window, int slot) -> QWidget* { return TRecept::open(window, slot); };
    prescriptionhooks::printSlot() = [](TMDIChild& window, int slot) { prescriptionprint::printSlot(window, slot); };
    prescriptionprint::registerTestPrints();
}

}  // namespace quorvel
