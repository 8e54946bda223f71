#pragma once
// Counts heap allocations made through the global operator new of this test binary.
#include <cstdint>

namespace alloc_counter {
uint64_t Allocations();
}  // namespace alloc_counter
