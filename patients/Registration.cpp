#include "patients/Registration.h"

#include "shell/FormRegistry.h"

namespace quorvel {

void registerPatientsObjects()
{
    // Windows of this part register their factories here as they are built.
}

}  // namespace quorvel
