// malloc, calloc and realloc of the whole process, counted (see alloc_counter.h). glibc exports
// its own allocator under __libc_* names, so these forward there without looking anything up.
// Where that is not so (the browser build) or a sanitizer replaces malloc, this file adds nothing
// and only operator new is counted.
#include <cstddef>

#include "engine/log/alloc_counter.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
#define KESTRUM_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KESTRUM_SANITIZED 1
#endif

#if defined(__GLIBC__) && !defined(KESTRUM_SANITIZED)

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void __libc_free(void* p);

void* kestrum_uncounted_malloc(std::size_t size) {
  return __libc_malloc(size);
}

void* malloc(std::size_t size) {
  alloc_counter::CountOne(__builtin_return_address(0));
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
  alloc_counter::CountOne(__builtin_return_address(0));
  return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) {
  alloc_counter::CountOne(__builtin_return_address(0));
  return __libc_realloc(p, size);
}
void free(void* p) {
  __libc_free(p);
}
}

#endif
