/*
 * Fills the prescriptionhooks slots with lambdas that open the editors or start the prints, so the
 * callers of those slots need none of the headers included here. It also registers the test prints
 * and the menu opener of the drug list. Nothing opens or prints during registration: each lambda
 * runs only when its hook or menu entry is used.
 */
#include "prescriptions/Registration.h"

#include "examination/PrescriptionHooks.h"
#include "prescriptions/MedForm.h"
#include "prescriptions/ReceptForm.h"
#include "shell/MainMenu.h"
#include "prescriptions/GreenRecept.h"
#include "prescriptions/LekProt.h"
#include "prescriptions/GreenPrint.h"
#include "prescriptions/PrescriptionPrint.h"
#include "prescriptions/RpBookPage.h"
#include "prescriptions/ProtocolPrint.h"

namespace quorvel {

void registerPrescriptionsObjects()
{
    // The return type is spelled out so that the editor's own pointer type converts to the plain
    // QWidget* the hook hands back.
    prescriptionhooks::openEditor() = [](TMDIChild& window, int slot) -> QWidget* { return TRecept::open(window, slot); };
    prescriptionhooks::printSlot() = [](TMDIChild& window, int slot) { prescriptionprint::printSlot(window, slot); };
    prescriptionprint::registerTestPrints();
    prescriptionhooks::openProtocol() = [](TMDIChild& window, int protocol) -> QWidget* {
        return TLekProt::open(window, protocol);
    };
    prescriptionhooks::printProtocol() = [](TMDIChild& window, int protocol) {
        protocolprint::printProtocol(window, protocol);
    };
    protocolprint::registerTestPrints();
    prescriptionhooks::openGreen() = [](TMDIChild& window) -> QWidget* { return TReceptGreen::open(window); };
    prescriptionhooks::printGreen() = [](TMDIChild& window) { greenprint::printGreen(window); };
    prescriptionhooks::printBook() = [](TMDIChild& window) { rpbook::printBook(window); };
    // "Лекарствени средства": the drug list window, a new one in place of an open one.
    mainmenu::registerOpener(QStringLiteral("N4"), [] {
        mainmenu::openReplace(QStringLiteral("Medicine"), [](QWidget* owner) { return new TMedicine(owner); });
    });
}

}  // namespace quorvel
