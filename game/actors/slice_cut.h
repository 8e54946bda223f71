#pragma once
// The two cuts of fruit slicing. Both cut with the cross-section material at the resource path
// "Slice", where the cutter rig's projectile template lies too (the typed load tells them apart).
#include <memory>
#include <string_view>

#include <glm/vec3.hpp>

#include "engine/assets/material.h"
#include "engine/scene/scene_object.h"

namespace game {

struct SliceCut {
  static constexpr std::string_view Path = "Slice";  // cross-section material and projectile template
  static constexpr int HalvesLayer = 9;              // the layer of a knife cut's halves
  static constexpr std::string_view UpperTag = "Enemy";

  // The material at "Slice" through the typed resource load, or null when the package has none
  // (the caps then draw with the cut object's last material).
  static std::shared_ptr<engine::Material> CrossSection();

  // The knife cut: cuts the fruit piece `other` by the plane through the knife's position with
  // the knife's forward as its normal. Both halves go under the piece's fruit, keeping their world
  // placement, then to `halvesPosition` there, with a box collider fitted to them, on layer 9;
  // the lower half falls loose and flies back, the upper one rides with the fruit, tagged "Enemy".
  // `other` stays as it is. A plane that misses the piece does nothing.
  static void KnifeCut(engine::SceneObject& other, const engine::Transform& knife, glm::vec3 halvesPosition);
};

}  // namespace game
