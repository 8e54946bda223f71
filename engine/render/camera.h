#pragma once
// A perspective camera: it looks along its transform's forward (+z) with +y up, like every scene
// object. Before drawing it clears to a sky gradient (the default: a bright top fading to a pale
// horizon), to a plain colour, or only the depth.
#include <span>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/scene/component.h"
#include "engine/serial/registry.h"

namespace engine {

enum class CameraClearFlags { SkyGradient, SolidColor, Depth };

template <>
struct EnumTraits<CameraClearFlags> {
  static std::span<const EnumEntry<CameraClearFlags>> Entries();
};

class Camera final : public Component {
 public:
  float fieldOfView = 60.0f;  // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.0f;
  CameraClearFlags clearFlags = CameraClearFlags::SkyGradient;
  glm::vec4 backgroundColor{0.45f, 0.72f, 0.95f, 1.0f};  // SolidColor
  glm::vec4 skyTopColor{0.18f, 0.52f, 0.96f, 1.0f};      // SkyGradient: top of the screen
  glm::vec4 skyHorizonColor{0.80f, 0.92f, 1.0f, 1.0f};   // SkyGradient: bottom of the screen
  float depth = 0.0f;    // cameras draw in increasing depth; a later one draws over
  int cullingMask = -1;  // bit per engine layer drawn; all by default

  static void Describe(TypeBuilder<Camera>& t) {
    t.Field("fieldOfView", &Camera::fieldOfView)
        .Field("nearClipPlane", &Camera::nearClipPlane)
        .Field("farClipPlane", &Camera::farClipPlane)
        .Field("clearFlags", &Camera::clearFlags)
        .Field("backgroundColor", &Camera::backgroundColor)
        .Field("skyTopColor", &Camera::skyTopColor)
        .Field("skyHorizonColor", &Camera::skyHorizonColor)
        .Field("depth", &Camera::depth)
        .Field("cullingMask", &Camera::cullingMask);
  }

  // World to eye space, in GL's convention (the camera looks down -z there).
  glm::mat4 worldToCameraMatrix() const;
  glm::mat4 ProjectionMatrix(float aspect) const;
  // Pixels from the top-left corner of a screen of `screenSize` pixels (the units of pointer
  // input); z is the distance in front of the camera (negative behind it).
  glm::vec3 WorldToScreenPoint(glm::vec3 world, glm::vec2 screenSize) const;
  bool DrawsLayer(int layer) const { return layer >= 0 && layer < 32 && ((cullingMask >> layer) & 1) != 0; }

  // The enabled camera tagged "MainCamera" of the current runtime, or null.
  static Camera* main();

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace engine
