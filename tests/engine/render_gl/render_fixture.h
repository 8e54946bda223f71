#pragma once
// A real GL ES 3.0 context on SDL's offscreen driver, a fresh runtime and a GL renderer for it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/camera.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/light.h"
#include "engine/render/renderer.h"
#include "engine/scene/runtime.h"
#include "engine/window/window.h"
#include "tests/engine/render_gl/test_meshes.h"

namespace render_test {

inline const glm::vec4 kRed{1, 0, 0, 1};
inline const glm::vec4 kGreen{0, 1, 0, 1};
inline const glm::vec4 kBlue{0, 0, 1, 1};

class RenderFixture : public ::testing::Test {
 protected:
  // A small portrait frame keeps llvmpipe quick; no multisampling, so edges are exact.
  static constexpr int kWidth = 90;
  static constexpr int kHeight = 160;

  void SetUp() override { Open({}); }
  void Open(engine::RuntimeConfig config) {
    renderer.reset();
    rt.reset();
    engine::RegisterRendererComponents();
    if (!window) {
      engine::WindowOptions o;
      o.offscreen = true;
      o.width = windowSize.x;
      o.height = windowSize.y;
      o.msaaSamples = 0;
      std::string error;
      window = engine::Window::Open(o, &error);
      ASSERT_TRUE(window) << error;
    }
    rt = std::make_unique<engine::Runtime>(std::move(config));
    std::string error;
    renderer = engine::GlRenderer::Create(
        *rt, [w = window.get()] { return w->drawableSize(); }, &error);
    ASSERT_TRUE(renderer) << error;
  }
  void TearDown() override {
    renderer.reset();
    rt.reset();
    window.reset();
  }

  // A camera at `position` looking along +z (turned by `euler` degrees).
  engine::Camera* AddCamera(glm::vec3 position = {0, 0, -5}, glm::vec3 euler = {0, 0, 0}) {
    engine::SceneObject* o = rt->CreateObject("Main Camera");
    o->tag = "MainCamera";
    o->transform().localPosition = position;
    o->transform().SetLocalEulerAngles(euler);
    return o->AddComponent<engine::Camera>();
  }
  engine::Light* AddLight(glm::vec3 euler) {
    engine::SceneObject* o = rt->CreateObject("Sun");
    o->transform().SetLocalEulerAngles(euler);
    return o->AddComponent<engine::Light>();
  }

  // Runs one frame and reads what it drew.
  void Frame() {
    rt->RunFrame();
    ASSERT_TRUE(renderer->ReadPixels(pixels, size));
  }
  // Pixel from the top-left corner.
  glm::ivec4 At(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * size.x + x) * 4;
    return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
  }
  glm::ivec4 Center() const { return At(size.x / 2, size.y / 2); }
  static glm::ivec3 Rgb(glm::vec4 c) { return glm::ivec3(glm::round(glm::vec3(c) * 255.0f)); }

  glm::ivec2 windowSize{kWidth, kHeight};  // set before SetUp for another size
  std::unique_ptr<engine::Window> window;
  std::unique_ptr<engine::Runtime> rt;
  std::unique_ptr<engine::GlRenderer> renderer;
  std::vector<uint8_t> pixels;
  glm::ivec2 size{0};
};

inline glm::mat4 Place(glm::vec3 position, glm::vec3 scale = glm::vec3(1)) {
  return glm::scale(glm::translate(glm::mat4(1.0f), position), scale);
}

// Channels within `tolerance` of each other.
inline ::testing::AssertionResult RgbNear(glm::ivec3 a, glm::ivec3 e, int tolerance) {
  if (std::abs(a.r - e.r) <= tolerance && std::abs(a.g - e.g) <= tolerance &&
      std::abs(a.b - e.b) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << a.r << ", " << a.g << ", " << a.b << "), want (" << e.r
                                       << ", " << e.g << ", " << e.b << ")";
}
#define EXPECT_RGB_NEAR(actual, expected, tolerance) \
  EXPECT_TRUE(::render_test::RgbNear(glm::ivec3(actual), glm::ivec3(expected), tolerance))

}  // namespace render_test
