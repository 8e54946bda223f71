#pragma once
// Counts the heap allocations of a whole binary: link the kestrum_alloc_counter target, which
// replaces the global operator new and delete (a binary links it once; benchmarks and tests both).
#include <cstddef>
#include <cstdint>

namespace alloc_counter {

// Allocations made so far through operator new (and through CountedMalloc).
uint64_t Allocations();

// malloc that counts as one allocation: for libraries with their own allocator hooks (Bullet's
// btAlignedAllocSetCustom), so that their allocations show in the same figure. nullptr on failure.
void* CountedMalloc(std::size_t size);

}  // namespace alloc_counter
