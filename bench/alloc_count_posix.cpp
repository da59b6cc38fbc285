// The allocation hook: the program defines malloc, calloc and realloc, which
// the dynamic linker binds every library to (the module included), counts
// them per thread and hands them to glibc's own allocator.
#include <cstddef>
#include <cstdint>

#include "alloc_count.h"

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t n, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
}

namespace {
// Trivial, so no constructor or destructor runs on any thread.
thread_local uint64_t t_allocations = 0;
}  // namespace

extern "C" {

void* malloc(std::size_t size) {
  ++t_allocations;
  return __libc_malloc(size);
}

void* calloc(std::size_t n, std::size_t size) {
  ++t_allocations;
  return __libc_calloc(n, size);
}

void* realloc(void* block, std::size_t size) {
  ++t_allocations;
  return __libc_realloc(block, size);
}

}  // extern "C"

namespace vlbench {

bool AllocationsCounted() { return true; }
uint64_t ThreadAllocations() { return t_allocations; }

}  // namespace vlbench
