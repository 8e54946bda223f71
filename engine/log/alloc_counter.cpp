#include "engine/log/alloc_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/log/alloc_role.h"

#if defined(__GLIBC__)
#include <link.h>
// Who asked for the memory; the browser build's wasm has no return addresses to give.
#define KESTRUM_CALLER() __builtin_return_address(0)
#else
#define KESTRUM_CALLER() nullptr
#endif

// g++ cannot see that these operators pair with each other; malloc/free is the intent.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Defined only where malloc itself is counted (malloc_counter.cpp): operator new counts itself,
// with its own caller, and takes the memory from there, so nothing counts twice.
extern "C" void* kestrum_uncounted_malloc(std::size_t size) __attribute__((weak));

namespace {
// Two disjoint counts rather than a total and a part: threads allocate while a frame reads them,
// and a part read apart from its total could come out larger or smaller than it.
std::atomic<uint64_t> g_ownAllocations{0};
std::atomic<uint64_t> g_graphicsAllocations{0};
std::atomic<uint64_t> g_aheadAllocations{0};

// The graphics stack's code, as address ranges: filled once, before the frames, and read by
// every allocating thread (the driver's own included) without a lock.
struct CodeRange {
  uintptr_t begin, end;
};
constexpr int kMaxRanges = 64;
CodeRange g_ranges[kMaxRanges];
std::atomic<int> g_rangeCount{0};

bool InGraphicsStack(const void* caller) {
  const auto pc = reinterpret_cast<uintptr_t>(caller);
  const int n = g_rangeCount.load(std::memory_order_acquire);
  for (int i = 0; i < n; ++i)
    if (pc >= g_ranges[i].begin && pc < g_ranges[i].end) return true;
  return false;
}

void* RawMalloc(std::size_t size) {
  return kestrum_uncounted_malloc ? kestrum_uncounted_malloc(size) : std::malloc(size);
}

void* Allocate(std::size_t size, const void* caller) {
  alloc_counter::CountOne(caller);
  if (void* p = RawMalloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* AllocateAligned(std::size_t size, std::align_val_t align, const void* caller) {
  alloc_counter::CountOne(caller);  // aligned_alloc is not a counted malloc
  const std::size_t a = static_cast<std::size_t>(align);
  if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
  throw std::bad_alloc();
}
}  // namespace

namespace alloc_counter {
uint64_t Allocations() {
  return g_ownAllocations.load(std::memory_order_relaxed) + g_graphicsAllocations.load(std::memory_order_relaxed);
}
uint64_t AheadAllocations() {
  return g_aheadAllocations.load(std::memory_order_relaxed);
}
uint64_t OwnAllocations() {
  return g_ownAllocations.load(std::memory_order_relaxed);
}
uint64_t GraphicsAllocations() {
  return g_graphicsAllocations.load(std::memory_order_relaxed);
}
void* CountedMalloc(std::size_t size) {
  CountOne(KESTRUM_CALLER());
  return RawMalloc(size);
}
void CountOne(const void* caller) {
  namespace role = engine::alloc_role;
  if (role::aheadWork) {
    g_aheadAllocations.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  // Once the graphics stack is up, a thread the game does not run is one of its workers.
  const bool foreignThread = !role::gameThread && g_rangeCount.load(std::memory_order_relaxed) > 0;
  const bool graphics = role::driverWork > 0 || foreignThread || InGraphicsStack(caller);
  (graphics ? g_graphicsAllocations : g_ownAllocations).fetch_add(1, std::memory_order_relaxed);
}

#if defined(__GLIBC__)
std::vector<uintptr_t> LoadedObjects() {
  std::vector<uintptr_t> bases;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        static_cast<std::vector<uintptr_t>*>(out)->push_back(info->dlpi_addr);
        return 0;
      },
      &bases);
  return bases;
}

void NoteGraphicsStack(const std::vector<uintptr_t>& loadedBefore) {
  if (g_rangeCount.load(std::memory_order_relaxed) > 0) return;  // once: the ranges are read unlocked
  struct Scan {
    const std::vector<uintptr_t>* before;
    int count = 0;
  } scan{&loadedBefore};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto& s = *static_cast<Scan*>(data);
        for (uintptr_t base : *s.before)
          if (base == info->dlpi_addr) return 0;
        for (int i = 0; i < info->dlpi_phnum && s.count < kMaxRanges; ++i) {
          const ElfW(Phdr)& ph = info->dlpi_phdr[i];
          if (ph.p_type == PT_LOAD && (ph.p_flags & PF_X))
            g_ranges[s.count++] = {info->dlpi_addr + ph.p_vaddr, info->dlpi_addr + ph.p_vaddr + ph.p_memsz};
        }
        return 0;
      },
      &scan);
  engine::alloc_role::MarkGameThread();  // the thread that opened the window runs the game
  g_rangeCount.store(scan.count, std::memory_order_release);
}
#else
std::vector<uintptr_t> LoadedObjects() {
  return {};
}
void NoteGraphicsStack(const std::vector<uintptr_t>&) {}
#endif
}  // namespace alloc_counter

void* operator new(std::size_t size) {
  return Allocate(size, KESTRUM_CALLER());
}
void* operator new[](std::size_t size) {
  return Allocate(size, KESTRUM_CALLER());
}
void* operator new(std::size_t size, std::align_val_t align) {
  return AllocateAligned(size, align, KESTRUM_CALLER());
}
void* operator new[](std::size_t size, std::align_val_t align) {
  return AllocateAligned(size, align, KESTRUM_CALLER());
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
  alloc_counter::CountOne(KESTRUM_CALLER());
  return RawMalloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  alloc_counter::CountOne(KESTRUM_CALLER());
  return RawMalloc(size ? size : 1);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
