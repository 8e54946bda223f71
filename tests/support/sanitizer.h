#pragma once
// KESTRUM_ASAN is 1 in a build under AddressSanitizer (g++ says so one way, clang another): tests
// that measure memory skip there, since the sanitizer's quarantine keeps freed memory resident.
#if defined(__SANITIZE_ADDRESS__)
#define KESTRUM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTRUM_ASAN 1
#endif
#endif
