#pragma once
// Counts the heap allocations of a whole binary: link the kestrum_alloc_counter target, which
// replaces the global operator new and delete (a binary links it once; benchmarks and tests both).
// A binary that also links kestrum_malloc_counter counts malloc, calloc and realloc from any
// library too (glibc only, and not under the sanitizers, which own malloc themselves).
#include <cstddef>
#include <cstdint>

namespace alloc_counter {

// Allocations made so far through operator new (and through CountedMalloc).
uint64_t Allocations();

// malloc that counts as one allocation: for libraries with their own allocator hooks (Bullet's
// btAlignedAllocSetCustom), so that their allocations show in the same figure. nullptr on failure.
void* CountedMalloc(std::size_t size);

// Adds one to the count (for malloc_counter.cpp).
void CountOne();

}  // namespace alloc_counter
