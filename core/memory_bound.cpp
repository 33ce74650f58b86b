/*
 * Asks the system for its limits afresh on each call, holding no state.
 */
#include "core/memory_bound.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace tamboril {

double MemoryBoundBytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGE_SIZE);
  // sysconf returns -1 on failure, hence the 4.0e9-byte fallback; 16 GiB of pages gives 8 GiB.
  double bound = pages > 0 && pageSize > 0 ? 0.5 * static_cast<double>(pages) * static_cast<double>(pageSize) : 4.0e9;
  struct rlimit lim;
  if (::getrlimit(RLIMIT_AS, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY)
    bound = std::min(bound, static_cast<double>(lim.rlim_cur));
  return bound;
}

}  // namespace tamboril
