// Heap allocations of the calling thread, counted by a hook in the
// benchmark program: every malloc, calloc and realloc of the process goes
// through it, so operator new, the module's shared-heap functions and its
// OLE strings are all counted.
//
//   uint64_t before = vlbench::ThreadAllocations();
//   ... one pass ...
//   uint64_t made = vlbench::ThreadAllocations() - before;
//
// Where no hook exists (the Win32 bench host) AllocationsCounted() is false
// and the count stays 0.
#pragma once

#include <cstdint>

namespace vlbench {

bool AllocationsCounted();
uint64_t ThreadAllocations();

}  // namespace vlbench
