/*
 * Stores colour and alpha keys in fixed arrays and blends between the two neighbours of a given
 * time. SetKeys and the JSON reader both fill the arrays through CopySorted, which keeps the
 * counts within the array size and the keys in time order; Blend relies on that order and does not
 * check it.
 */
#include "engine/render/gradient.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include <glm/common.hpp>

#include "engine/render/draw_order.h"

namespace engine {
namespace {

// Times outside the keys take the nearest end key, so a single key is a constant. `get` picks the
// part of the key to blend.
template <class Key, class Value, class Get>
Value Blend(std::span<const Key> keys, float time, Value fallback, Get get) {
  if (keys.empty()) return fallback;
  if (time <= keys.front().time) return get(keys.front());
  for (size_t i = 1; i < keys.size(); ++i) {
    if (time > keys[i].time) continue;
    const float span = keys[i].time - keys[i - 1].time;
    // Two keys at one time make a hard step: with keys at 0, 0.5, 0.5 and 1, time 0.5 gives the
    // second key, while 0.6 blends from the third with t = 0.2. The test on `span` avoids a
    // division by zero.
    const float t = span > 0.0f ? (time - keys[i - 1].time) / span : 1.0f;
    return glm::mix(get(keys[i - 1]), get(keys[i]), t);
  }
  return get(keys.back());
}

// Cuts the list before sorting, so the keys dropped are the last ones given, not the latest in
// time.
template <class Key, size_t N>
size_t CopySorted(std::span<const Key> from, std::array<Key, N>& to) {
  const size_t n = std::min(from.size(), N);
  std::copy_n(from.begin(), n, to.begin());
  InsertionSort(to.begin(), to.begin() + n, [](const Key& a, const Key& b) { return a.time < b.time; });
  return n;
}

// A key list as a JSON array: at most N keys, kept sorted by time.
template <class Key, size_t N>
void DescribeKeys(TypeBuilder<Gradient>& t, const char* name, const char* what, std::array<Key, N> Gradient::*keys,
                  size_t Gradient::*count) {
  t.Custom(
      name,
      [=](Gradient& g, const nlohmann::json& v, ReadContext& ctx) {
        std::vector<Key> read;
        FieldCodec<std::vector<Key>>::Read(read, v, ctx);
        // Unlike SetKeys, which drops extra keys silently, reading reports them.
        if (read.size() > N) ctx.Fail("a gradient holds at most " + std::to_string(N) + " " + what + " keys");
        g.*count = CopySorted(std::span<const Key>(read), g.*keys);
      },
      [=](const Gradient& g, WriteContext& ctx) {
        // Writes just the keys in use, not the unused tail of the array.
        const std::vector<Key> list((g.*keys).begin(), (g.*keys).begin() + static_cast<std::ptrdiff_t>(g.*count));
        return FieldCodec<std::vector<Key>>::Write(list, ctx);
      });
}

}  // namespace

Gradient::Gradient() {
  const GradientColorKey white[] = {{glm::vec4(1.0f), 0.0f}, {glm::vec4(1.0f), 1.0f}};
  const GradientAlphaKey opaque[] = {{1.0f, 0.0f}, {1.0f, 1.0f}};
  SetKeys(white, opaque);
}

void Gradient::SetKeys(std::span<const GradientColorKey> colorKeys,
                       std::span<const GradientAlphaKey> alphaKeys) {
  colorCount_ = CopySorted(colorKeys, colorKeys_);
  alphaCount_ = CopySorted(alphaKeys, alphaKeys_);
}

glm::vec4 Gradient::Evaluate(float time) const {
  const glm::vec3 rgb =
      Blend(colorKeys(), time, glm::vec3(1.0f), [](const GradientColorKey& k) { return glm::vec3(k.color); });
  const float a = Blend(alphaKeys(), time, 1.0f, [](const GradientAlphaKey& k) { return k.alpha; });
  return glm::vec4(rgb, a);
}

// Compares the keys in use, including the colour keys' alpha, which Evaluate ignores; gradients
// that evaluate alike can therefore differ here.
bool Gradient::operator==(const Gradient& other) const {
  if (colorCount_ != other.colorCount_ || alphaCount_ != other.alphaCount_) return false;
  for (size_t i = 0; i < colorCount_; ++i)
    if (colorKeys_[i].color != other.colorKeys_[i].color || colorKeys_[i].time != other.colorKeys_[i].time)
      return false;
  for (size_t i = 0; i < alphaCount_; ++i)
    if (alphaKeys_[i].alpha != other.alphaKeys_[i].alpha || alphaKeys_[i].time != other.alphaKeys_[i].time)
      return false;
  return true;
}

void Gradient::Describe(TypeBuilder<Gradient>& t) {
  DescribeKeys(t, "colorKeys", "colour", &Gradient::colorKeys_, &Gradient::colorCount_);
  DescribeKeys(t, "alphaKeys", "alpha", &Gradient::alphaKeys_, &Gradient::alphaCount_);
}

}  // namespace engine
