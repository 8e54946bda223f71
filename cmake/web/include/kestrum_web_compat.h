// Given to every C++ file of the browser build (-include). The toolchain's libc++ (13) lacks the
// floating-point forms of to_chars and from_chars, and std::bit_cast; these stand in for them with the C library's
// conversions, with the standard's contracts: to_chars writes the shortest text that reads back
// as the same value, from_chars takes no leading whitespace or '+' and reports what it consumed.
#pragma once
#ifdef __cplusplus
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <system_error>

namespace kestrum_web {

template <class T>
std::to_chars_result ShortestText(char* first, char* last, T value, int maxDigits) {
  char text[40];
  int length = 0;
  for (int digits = 1; digits <= maxDigits; ++digits) {
    length = std::snprintf(text, sizeof(text), "%.*g", digits, static_cast<double>(value));
    if (std::isnan(value) || static_cast<T>(std::strtod(text, nullptr)) == value) break;
  }
  if (length < 0 || length > last - first) return {last, std::errc::value_too_large};
  std::memcpy(first, text, static_cast<size_t>(length));
  return {first + length, std::errc()};
}

template <class T>
std::from_chars_result ParseText(const char* first, const char* last, T& value) {
  char text[128];
  const size_t size = static_cast<size_t>(last - first);
  if (size == 0 || *first == '+' || *first == ' ' || *first == '\t' || *first == '\n' ||
      size >= sizeof(text))
    return {first, std::errc::invalid_argument};
  std::memcpy(text, first, size);
  text[size] = '\0';
  char* end = nullptr;
  errno = 0;
  const double parsed = std::strtod(text, &end);
  if (end == text) return {first, std::errc::invalid_argument};
  const char* stop = first + (end - text);
  if (errno == ERANGE || std::fabs(parsed) > static_cast<double>(std::numeric_limits<T>::max()))
    return {stop, std::errc::result_out_of_range};
  value = static_cast<T>(parsed);
  return {stop, std::errc()};
}

}  // namespace kestrum_web

namespace std {
#if !defined(__cpp_lib_bit_cast)
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
  static_assert(sizeof(To) == sizeof(From), "bit_cast needs types of one size");
  return __builtin_bit_cast(To, from);
}
#endif
inline to_chars_result to_chars(char* first, char* last, float value) {
  return kestrum_web::ShortestText(first, last, value, 9);
}
inline to_chars_result to_chars(char* first, char* last, double value) {
  return kestrum_web::ShortestText(first, last, value, 17);
}
inline from_chars_result from_chars(const char* first, const char* last, float& value) {
  return kestrum_web::ParseText(first, last, value);
}
inline from_chars_result from_chars(const char* first, const char* last, double& value) {
  return kestrum_web::ParseText(first, last, value);
}
}  // namespace std
#endif
