#include "registers/Registration.h"

namespace quorvel {

void registerRegistersObjects()
{
}

}  // namespace quorvel
