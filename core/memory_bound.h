// memory_bound: the most memory a command may plan to hold. A command whose
// estimated need is above it is refused before it allocates, with the
// estimate, instead of being killed by the system halfway through.
#pragma once

#include <cstdint>

namespace tamboril {

/// Half the machine's physical memory, or the address-space limit of the
/// process (ulimit -v) when that is lower.
double MemoryBoundBytes();

}  // namespace tamboril
