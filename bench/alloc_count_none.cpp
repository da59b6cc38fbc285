// No allocation hook on this platform: nothing is counted.
#include "alloc_count.h"

namespace vlbench {

bool AllocationsCounted() { return false; }
uint64_t ThreadAllocations() { return 0; }

}  // namespace vlbench
