// The UI pass: canvases drawn over the 3D scene, in sorting order, on a real GL ES context.
#include "tests/engine/render_gl/render_fixture.h"
#include "tests/engine/ui/ui_fixture.h"

namespace render_test {
namespace {

using namespace ui_test;

class UiDrawFixture : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    engine::RegisterUiComponents();
    SetScreen(*rt, {kWidth, kHeight});  // the window's size; the canvas scales 720x1280 down to it
    engine::Camera* camera = AddCamera();
    camera->clearFlags = engine::CameraClearFlags::SolidColor;
    camera->backgroundColor = {0, 0, 0, 1};
  }
};

TEST_F(UiDrawFixture, CanvasesDrawOverTheSceneInSortingOrder) {
  auto green = MakeMaterial({0, 1, 0, 1});
  // A plane filling the view behind the UI, queued for one frame at a time.
  auto plane = Quad(20.0f, true);
  engine::SceneObject* popup = MakeCanvas(*rt, 2000, true, "Popup");
  engine::SceneObject* normal = MakeCanvas(*rt, 1500, true, "Normal");  // made later, drawn below
  engine::Image* wide = MakeImage(*rt, normal, {0, 0}, {720, 400}, "Wide");
  wide->color = {0, 0, 1, 1};
  engine::Image* small = MakeImage(*rt, popup, {0, 0}, {160, 160}, "Small");
  small->color = {1, 1, 0, 1};
  renderer->DrawMesh(plane, green, Place({0, 0, 0}));
  Frame();
  EXPECT_RGB_NEAR(Center(), glm::ivec3(255, 255, 0), 2) << "the higher sorting order on top";
  EXPECT_RGB_NEAR(At(5, size.y / 2), glm::ivec3(0, 0, 255), 2) << "the lower canvas over the scene";
  EXPECT_RGB_NEAR(At(size.x / 2, 5), glm::ivec3(0, 255, 0), 2) << "the scene where no UI is";

  // Half a bar, filled from the left.
  wide->type = engine::ImageType::Filled;
  wide->fillAmount = 0.5f;
  small->gameObject().SetActive(false);
  renderer->DrawMesh(plane, green, Place({0, 0, 0}));
  Frame();
  EXPECT_RGB_NEAR(At(size.x / 4, size.y / 2), glm::ivec3(0, 0, 255), 2);
  EXPECT_RGB_NEAR(At(size.x * 3 / 4, size.y / 2), glm::ivec3(0, 255, 0), 2);
}

TEST_F(UiDrawFixture, TextShowsItsGlyphsInItsColour) {
  engine::SceneObject* canvas = MakeCanvas(*rt);
  engine::RectTransform* box = MakeRect(*rt, canvas, {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {0, 0});
  engine::Text* text = box->gameObject().AddComponent<engine::Text>();
  text->font = LoadFont();
  text->fontSize = 400;  // 50 pixels on this small screen
  text->text = "8";
  text->alignment = engine::TextAnchor::MiddleCenter;
  text->color = {1, 1, 1, 1};
  Frame();
  int lit = 0;
  for (int y = 0; y < size.y; ++y)
    for (int x = 0; x < size.x; ++x) lit += At(x, y).r > 200 ? 1 : 0;
  EXPECT_GT(lit, 200) << "an 8 of about 30 x 50 pixels";
  EXPECT_LT(lit, 30 * 55);
  EXPECT_LT(At(2, 2).r, 10) << "nothing outside the glyph";
}

}  // namespace
}  // namespace render_test
