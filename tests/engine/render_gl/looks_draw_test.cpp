// The sun's shadows, backgrounds, stains and blade sweeps as drawn on a real GL context. Each
// scene is fixed, so a pixel of it can be compared with itself under another setting.
#include <gtest/gtest.h>

#include "engine/render/mesh_renderer.h"
#include "engine/render/stain_field.h"
#include "engine/render/sweep_trail.h"
#include "tests/engine/render_gl/render_fixture.h"

namespace render_test {
namespace {

using engine::CameraClearFlags;

class LooksDraw : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    // Looking down at the floor from the front, the sun high and a little to the side.
    camera = AddCamera({0, 6, -6}, {45, 0, 0});
    camera->clearFlags = CameraClearFlags::SolidColor;
    camera->backgroundColor = {0, 0, 0, 1};
    sun = AddLight({80, 10, 0});
    sun->shadows = true;
    sun->shadowStrength = 0.8f;
    floorMaterial = MakeMaterial(glm::vec4(1), "lit");
    floorMaterial->specular = 0;
  }
  engine::MeshRenderer* Add(std::shared_ptr<engine::Mesh> mesh, std::shared_ptr<engine::Material> material,
                            glm::vec3 position) {
    engine::SceneObject* o = rt->CreateObject("Thing");
    o->transform().localPosition = position;
    auto* r = o->AddComponent<engine::MeshRenderer>();
    r->mesh = std::move(mesh);
    r->materials = {std::move(material)};
    return r;
  }
  // A floor of white, its top at y = 0, and a red cube standing 1 to 2 over its middle.
  void FloorAndCube() {
    floor = Add(Box({12, 0.2f, 12}), floorMaterial, {0, -0.1f, 0});
    cube = Add(Box(glm::vec3(1)), MakeMaterial(kRed, "lit"), {0, 1.5f, 0});
  }
  // The floor's pixel straight under the sun's view of the cube, and one well clear of it.
  glm::ivec2 Pixel(glm::vec3 world) const {
    const glm::vec3 p = camera->WorldToScreenPoint(world, glm::vec2(size));
    return {int(p.x), int(p.y)};
  }
  int Brightness(glm::vec3 world) const {
    const glm::ivec2 p = Pixel(world);
    const glm::ivec4 c = At(p.x, p.y);
    return c.r + c.g + c.b;
  }
  glm::vec3 UnderCube() const {
    // The sun's light travels along its forward: the shadow of the cube's centre lies where
    // that line from (0, 1.5, 0) meets the floor.
    const glm::vec3 d = sun->direction();
    return glm::vec3(0, 1.5f, 0) + d * (1.5f / -d.y);
  }

  engine::Camera* camera = nullptr;
  engine::Light* sun = nullptr;
  std::shared_ptr<engine::Material> floorMaterial;
  engine::MeshRenderer* floor = nullptr;
  engine::MeshRenderer* cube = nullptr;
};

// The track's lit floor and the counter's background alike.
class LooksShadowed : public LooksDraw, public testing::WithParamInterface<const char*> {};

TEST_P(LooksShadowed, TheSunsShadowDarkensTheFloorUnderACasterAndNothingElse) {
  floorMaterial->shader = GetParam();
  FloorAndCube();
  if (floorMaterial->shader == "background") floor->mesh = Box({12, 0.2f, 12}, glm::vec4(1));  // vertex colours
  const glm::vec3 under = UnderCube(), clear{3, 0, 2};
  Frame();
  const int shadowed = Brightness(under), open = Brightness(clear);
  EXPECT_GT(renderer->lastFrame().shadowDrawCalls, 0);
  sun->shadows = false;
  Frame();
  const int unshadowed = Brightness(under), openWithout = Brightness(clear);
  EXPECT_EQ(renderer->lastFrame().shadowDrawCalls, 0);
  EXPECT_LT(shadowed, unshadowed - 150) << "the floor under the cube is in its shadow";
  EXPECT_NEAR(open, openWithout, 6) << "the floor in the open is lit as before";
  EXPECT_GT(shadowed, 60) << "ambient light still reaches a shadowed floor";
}

// What no caster's shadow can reach is drawn without looking the map up: such a floor stays lit
// under a caster that still casts.
TEST_P(LooksShadowed, AFloorThatReceivesNoShadowsStaysLitUnderACaster) {
  floorMaterial->shader = GetParam();
  FloorAndCube();
  if (floorMaterial->shader == "background") floor->mesh = Box({12, 0.2f, 12}, glm::vec4(1));
  const glm::vec3 under = UnderCube();
  sun->shadows = false;
  Frame();
  const int unshadowed = Brightness(under);
  sun->shadows = true;
  floorMaterial->receiveShadows = false;
  Frame();
  EXPECT_NEAR(Brightness(under), unshadowed, 6);
  EXPECT_GT(renderer->lastFrame().shadowDrawCalls, 0) << "the cube still casts";
}

INSTANTIATE_TEST_SUITE_P(Floors, LooksShadowed, testing::Values("lit", "background"));

TEST_F(LooksDraw, ACasterThatDoesNotCastOrStandsPastTheShadowDistanceLeavesTheFloorLit) {
  FloorAndCube();
  const glm::vec3 under = UnderCube();
  sun->shadows = false;
  Frame();
  const int lit = Brightness(under);
  sun->shadows = true;
  cube->castShadows = false;
  Frame();
  EXPECT_NEAR(Brightness(under), lit, 6);
  cube->castShadows = true;
  sun->shadowDistance = 1.0f;  // the cube is about 8 units in front of the camera
  Frame();
  EXPECT_NEAR(Brightness(under), lit, 6);
  EXPECT_EQ(renderer->lastFrame().shadowDrawCalls, 0) << "no caster is within reach";
}

TEST_F(LooksDraw, ABackgroundIsLitByTheSunAndDrawnUnderEverythingElse) {
  auto background = MakeMaterial(glm::vec4(1), "background");
  Add(Box({12, 0.2f, 12}, glm::vec4(1)), background, {0, -0.1f, 0});
  Frame();
  const int litFromAbove = Brightness({2, 0, 2});
  EXPECT_GT(litFromAbove, 3 * 200) << "its vertex colours in the sun";
  sun->transform().SetLocalEulerAngles({-80, 10, 0});  // from below: only ambient light
  Frame();
  EXPECT_LT(Brightness({2, 0, 2}), litFromAbove - 150);
  // A cube sunk into the floor still shows its top over the background: no depth is tested.
  sun->transform().SetLocalEulerAngles({80, 10, 0});
  Add(Box(glm::vec3(1)), MakeMaterial(kRed, "unlit"), {0, -0.45f, 0});
  Frame();
  EXPECT_RGB_NEAR(glm::ivec3(At(Pixel({0, 0.05f, 0}).x, Pixel({0, 0.05f, 0}).y)), Rgb(kRed), 2);
}

TEST_F(LooksDraw, StainsLieOnTheFloorInTheirColourAndFadeAway) {
  floor = Add(Box({12, 0.2f, 12}), MakeMaterial(glm::vec4(0, 0, 0, 1), "unlit"), {0, -0.1f, 0});
  auto* field = rt->CreateObject("Stains")->AddComponent<engine::StainField>();
  field->lifetime = 2.0f;
  field->fadeSeconds = 1.0f;
  field->spreadSeconds = 0;
  field->Add({0, 0.01f, 0}, kGreen, 0.8f);
  Frame();
  const glm::ivec2 p = Pixel({0, 0.01f, 0});
  EXPECT_GT(At(p.x, p.y).g, 180);
  EXPECT_LT(At(p.x, p.y).r, 20);
  field->Simulate(1.5f);  // half faded
  Frame();
  EXPECT_GT(At(p.x, p.y).g, 60);
  EXPECT_LT(At(p.x, p.y).g, 180);
  field->Simulate(0.6f);
  Frame();
  EXPECT_LT(At(p.x, p.y).g, 5) << "gone";
}

TEST_F(LooksDraw, AMovingBladeSweepsARibbonAndAStillOneNone) {
  engine::SceneObject* knife = rt->CreateObject("Knife");
  knife->transform().localPosition = {0, 1, 0};
  auto* trail = knife->AddComponent<engine::SweepTrail>();
  trail->from = {-2, 0, 0};
  trail->to = {2, 0, 0};
  trail->color = {1, 1, 1, 1};
  trail->duration = 10.0f;  // nothing ages out while the frames run
  auto count = [&] {
    int n = 0;
    for (int y = 0; y < size.y; ++y)
      for (int x = 0; x < size.x; ++x) n += At(x, y).r > 100;
    return n;
  };
  Frame();
  Frame();
  EXPECT_EQ(count(), 0) << "a still edge sweeps nothing";
  knife->transform().localPosition = {0, 1, 1.5f};
  Frame();
  EXPECT_GT(count(), 200) << "the edge moved: the band between its two places is drawn";
}

}  // namespace
}  // namespace render_test
