#pragma once
// Orders the renderer sorts into every frame. std::stable_sort takes a buffer from the heap each
// time it runs; these keep ties in order without one.
#include <algorithm>

namespace engine {

// Stable and in place, for the handful of keys or cameras a frame has.
template <class It, class Less>
void InsertionSort(It first, It last, Less less) {
  if (first == last) return;
  for (It i = first + 1; i != last; ++i)
    for (It j = i; j != first && less(*j, *(j - 1)); --j) std::iter_swap(j, j - 1);
}

// Far to near, submission order between equal depths: for std::sort over anything with a `depth`
// (never NaN) and its `order` of submission.
template <class T>
bool FartherFirst(const T& a, const T& b) {
  return a.depth != b.depth ? a.depth > b.depth : a.order < b.order;
}

}  // namespace engine
