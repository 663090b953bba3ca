#include "fundreports/Registration.h"

namespace quorvel {

void registerFundReportsObjects()
{
}

}  // namespace quorvel
