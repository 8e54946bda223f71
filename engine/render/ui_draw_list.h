#pragma once
// The frame's 2D overlay: quads in screen pixels that the UI layer submits every frame and the
// renderer draws over the 3D scene, in submission order, with the UI shader. One per runtime
// (a service); the renderer empties it after each frame, drawn or not.
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

namespace engine {

class Texture;

struct UiQuad {
  glm::vec2 min{0.0f};  // pixels from the top-left corner of the screen (pointer units)
  glm::vec2 max{0.0f};
  glm::vec2 uvMin{0.0f};  // texture coordinates of `min` and `max`
  glm::vec2 uvMax{1.0f};
  glm::vec4 color{1.0f};             // multiplies the texture; a plain colour when there is none
  const Texture* texture = nullptr;  // must live until the frame is drawn
};

class UiDrawList {
 public:
  void Add(const UiQuad& quad) { quads_.push_back(quad); }
  const std::vector<UiQuad>& quads() const { return quads_; }
  void Clear() { quads_.clear(); }

 private:
  std::vector<UiQuad> quads_;
};

}  // namespace engine
