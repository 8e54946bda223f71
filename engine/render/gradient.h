#pragma once
// A colour gradient: up to eight colour keys and eight alpha keys over time 0..1, blended
// linearly, colour and alpha each on its own. Fixed storage, so setting keys never allocates
// (particle effects recolour their trails on every hit).
//
//   gradient.SetKeys({{colour, 0.0f}}, {{1.0f, 0.0f}});  // a constant, opaque colour
#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>

#include <glm/vec4.hpp>

#include "engine/serial/registry.h"

namespace engine {

struct GradientColorKey {
  glm::vec4 color{1.0f};  // alpha is ignored: it comes from the alpha keys
  float time = 0.0f;
  static void Describe(TypeBuilder<GradientColorKey>& t) {
    t.Field("color", &GradientColorKey::color).Field("time", &GradientColorKey::time);
  }
};

struct GradientAlphaKey {
  float alpha = 1.0f;
  float time = 0.0f;
  static void Describe(TypeBuilder<GradientAlphaKey>& t) {
    t.Field("alpha", &GradientAlphaKey::alpha).Field("time", &GradientAlphaKey::time);
  }
};

class Gradient {
 public:
  static constexpr size_t kMaxKeys = 8;

  Gradient();  // white and opaque from 0 to 1

  // Keys beyond the eighth are dropped; keys are kept in time order. Empty lists read as white
  // (colour) and opaque (alpha).
  void SetKeys(std::span<const GradientColorKey> colorKeys, std::span<const GradientAlphaKey> alphaKeys);
  void SetKeys(std::initializer_list<GradientColorKey> colorKeys,
               std::initializer_list<GradientAlphaKey> alphaKeys) {
    SetKeys(std::span<const GradientColorKey>(colorKeys.begin(), colorKeys.size()),
            std::span<const GradientAlphaKey>(alphaKeys.begin(), alphaKeys.size()));
  }
  std::span<const GradientColorKey> colorKeys() const { return {colorKeys_.data(), colorCount_}; }
  std::span<const GradientAlphaKey> alphaKeys() const { return {alphaKeys_.data(), alphaCount_}; }

  glm::vec4 Evaluate(float time) const;

  bool operator==(const Gradient& other) const;

  static void Describe(TypeBuilder<Gradient>& t);

 private:
  std::array<GradientColorKey, kMaxKeys> colorKeys_{};
  std::array<GradientAlphaKey, kMaxKeys> alphaKeys_{};
  size_t colorCount_ = 0;
  size_t alphaCount_ = 0;
};

}  // namespace engine
