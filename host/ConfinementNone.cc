// Hosts without a confinement this tool knows how to enter, and builds made
// without one (for debugging): the run goes on unconfined.
#include "host/Confinement.h"

namespace dimcut {

bool confinementBuiltIn() { return false; }

Confinement confineProcess(const char*) { return Confinement{}; }

}  // namespace dimcut
