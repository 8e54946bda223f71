#include "bench/support/alloc_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

// g++ cannot see that these operators pair with each other; malloc/free is the intent.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Defined only where malloc itself is counted (malloc_counter.cpp): then operator new leaves the
// count to the malloc it calls, so nothing counts twice.
extern "C" int kestrum_counts_malloc() __attribute__((weak));

namespace {
std::atomic<uint64_t> g_allocations{0};

void Count() {
  if (!kestrum_counts_malloc) g_allocations.fetch_add(1, std::memory_order_relaxed);
}

void* Allocate(std::size_t size) {
  Count();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* AllocateAligned(std::size_t size, std::align_val_t align) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);  // aligned_alloc is not a counted malloc
  const std::size_t a = static_cast<std::size_t>(align);
  if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
  throw std::bad_alloc();
}
}  // namespace

namespace alloc_counter {
uint64_t Allocations() {
  return g_allocations.load(std::memory_order_relaxed);
}
void* CountedMalloc(std::size_t size) {
  Count();
  return std::malloc(size);
}
void CountOne() {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace alloc_counter

void* operator new(std::size_t size) {
  return Allocate(size);
}
void* operator new[](std::size_t size) {
  return Allocate(size);
}
void* operator new(std::size_t size, std::align_val_t align) {
  return AllocateAligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align) {
  return AllocateAligned(size, align);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
// The nothrow forms too (std::stable_sort's temporary buffer uses them): left to the library,
// their memory would come back through the free() above and the sanitizer would see a mismatch.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
