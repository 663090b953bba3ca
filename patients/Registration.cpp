#include "patients/Registration.h"

#include "patients/PatientForm.h"
#include "patients/Users.h"
#include "shell/FormRegistry.h"

namespace quorvel {

void registerPatientsObjects()
{
    // Windows of this part register their factories here as they are built.
    FormRegistry::instance().registerFactory("Users", [] { return new TUsers; });
    FormRegistry::instance().registerFactory("PatientForm", [] { return new TPatientForm; });
}

}  // namespace quorvel
