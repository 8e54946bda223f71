#pragma once
// Counts the heap allocations of a whole binary: link the kestrum_alloc_counter target, which
// replaces the global operator new and delete (a binary links it once; benchmarks and tests both).
// A binary that also links kestrum_malloc_counter counts malloc, calloc and realloc from any
// library too (glibc only, and not under the sanitizers, which own malloc themselves).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace alloc_counter {

// Allocations made so far through operator new (and through CountedMalloc), and through malloc
// where kestrum_malloc_counter is linked; not those of threads doing start-up's work ahead, which
// AheadAllocations() counts apart.
uint64_t Allocations();

// malloc that counts as one allocation: for libraries with their own allocator hooks (Bullet's
// btAlignedAllocSetCustom), so that their allocations show in the same figure. nullptr on failure.
void* CountedMalloc(std::size_t size);

// Adds one to the count, made by code at `caller` (for malloc_counter.cpp).
void CountOne(const void* caller);

// The graphics stack: the shared objects that opening a window and its GL context loaded (the
// GL driver, its compiler, the windowing system's libraries). What their own code allocates
// inside a frame is the driver's business, not the game's, and on a phone it is another driver
// altogether; the figure keeps it apart. Take LoadedObjects() before the window opens and hand
// it to NoteGraphicsStack() once the context is up, from the game's thread. The graphics stack's
// part is: what is allocated inside a span the engine marks as driver work
// (engine/log/alloc_role.h), on threads the game does not run, or by the stack's own code as the
// immediate caller of malloc or new. On glibc only; elsewhere nothing is noted and only the
// marked spans count.
std::vector<uintptr_t> LoadedObjects();
void NoteGraphicsStack(const std::vector<uintptr_t>& loadedBefore);

// The parts of Allocations() made by the graphics stack's own code and by everything else.
uint64_t GraphicsAllocations();
uint64_t OwnAllocations();
// What the threads marked as doing start-up's work ahead (engine/log/alloc_role.h) allocated.
uint64_t AheadAllocations();

}  // namespace alloc_counter
