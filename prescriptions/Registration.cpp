#include "prescriptions/Registration.h"

namespace quorvel {

void registerPrescriptionsObjects()
{
}

}  // namespace quorvel
