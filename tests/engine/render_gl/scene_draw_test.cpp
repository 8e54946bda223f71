// What the renderer draws from the scene: mesh renderers and particle systems.
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_system.h"
#include "tests/engine/render_gl/render_fixture.h"

namespace render_test {
namespace {

using engine::CameraClearFlags;


// Adds to the base fixture a camera at z = -5 looking along +z over solid black. Tests put
// components in the scene and call Frame, which runs the runtime and fills pixels and size for At,
// Center and Count. With no sky drawn, lastFrame figures count only what the test placed.
class SceneDraw : public RenderFixture {
 protected:
  void SetUp() override {
    // Must run first: it creates the runtime that AddCamera puts its object in.
    RenderFixture::SetUp();
    camera = AddCamera();
    camera->clearFlags = CameraClearFlags::SolidColor;
    camera->backgroundColor = {0, 0, 0, 1};
  }
  engine::MeshRenderer* AddRenderer(std::shared_ptr<engine::Mesh> mesh,
                                    std::vector<std::shared_ptr<engine::Material>> materials,
                                    glm::vec3 position = {0, 0, 0}) {
    engine::SceneObject* o = rt->CreateObject("Piece");
    o->transform().localPosition = position;
    auto* r = o->AddComponent<engine::MeshRenderer>();
    r->mesh = std::move(mesh);
    r->materials = std::move(materials);
    return r;
  }
  engine::ParticleSystem* AddParticles(glm::vec3 position, glm::vec4 color) {
    engine::SceneObject* o = rt->CreateObject("Juice");
    o->transform().localPosition = position;
    // Inactive before the component is added, so a test can finish its settings and then start the
    // burst by activating the object.
    o->SetActive(false);
    auto* ps = o->AddComponent<engine::ParticleSystem>();
    ps->main.startColor = color;
    // With no speed, the single particle stays at the emitter, where tests can sample it; five
    // seconds of life outlasts the frames they run.
    ps->main.startSpeed = 0;
    ps->main.startSize = 1.0f;
    ps->main.startLifetime = 5;
    ps->emission.burstCount = 1;
    return ps;
  }
  // Counts pixels of the last Frame with each channel within tolerance of rgb. Useful when a
  // shape's exact place doesn't matter.
  int Count(glm::ivec3 rgb, int tolerance = 0) const {
    int n = 0;
    for (int y = 0; y < size.y; ++y)
      for (int x = 0; x < size.x; ++x)
        if (RgbNear(glm::ivec3(At(x, y)), rgb, tolerance)) ++n;
    return n;
  }

  // Belongs to the scene in rt; calling Open again replaces rt and leaves this pointer stale.
  engine::Camera* camera = nullptr;
};

// Two submeshes side by side: the left square and the right square.
std::shared_ptr<engine::Mesh> TwoSquares() {
  auto m = std::make_shared<engine::Mesh>();
  m->submeshes.resize(2);
  // The squares cover x from -1 to 0 and from 0 to 1, so they meet at the origin.
  AddFace(*m, m->submeshes[0], {-0.5f, 0, 0}, {0, 0.5f, 0}, {0.5f, 0, 0});
  AddFace(*m, m->submeshes[1], {0.5f, 0, 0}, {0, 0.5f, 0}, {0.5f, 0, 0});
  m->RecalculateBounds();
  return m;
}

TEST_F(SceneDraw, MeshRenderersDrawEachSubmeshWithItsMaterialWhileActiveAndEnabled) {
  const glm::ivec3 kLitWhite(230, 230, 230);  // white under the default light, face on
  engine::MeshRenderer* r = AddRenderer(TwoSquares(), {MakeMaterial(kRed), MakeMaterial(kGreen)});
  // Uses the constants because size is still zero until the first Frame reads pixels back.
  const glm::vec3 left = camera->WorldToScreenPoint({-0.5f, 0, 0}, {kWidth, kHeight});
  const glm::vec3 right = camera->WorldToScreenPoint({0.5f, 0, 0}, {kWidth, kHeight});
  struct Step {
    const char* name;
    std::function<void()> change;
    glm::ivec3 left, right;
  };
  // Steps build on each other, so order matters: once the materials are cleared, each later
  // visible step expects lit white.
  const Step steps[] = {
      {"a material per submesh", [] {}, {255, 0, 0}, {0, 255, 0}},
      {"one material serves the rest", [&] { r->materials.pop_back(); }, {255, 0, 0}, {255, 0, 0}},
      {"no material: plain white, lit", [&] { r->materials.clear(); }, kLitWhite, kLitWhite},
      {"renderer disabled", [&] { r->SetEnabled(false); }, {0, 0, 0}, {0, 0, 0}},
      {"enabled again", [&] { r->SetEnabled(true); }, kLitWhite, kLitWhite},
      {"object inactive", [&] { r->gameObject().SetActive(false); }, {0, 0, 0}, {0, 0, 0}},
      {"moved with its parent",
       [&] {
         // Undoes the previous step, which left the object inactive.
         r->gameObject().SetActive(true);
         engine::SceneObject* parent = rt->CreateObject("Track");
         parent->transform().localPosition = {0.5f, 0, 0};
         // With false the local position is kept, so the parent's 0.5 shifts the mesh to x from
         // -0.5 to 1.5. The left sample then sees background.
         r->transform().SetParent(&parent->transform(), false);
       },
       {0, 0, 0},
       kLitWhite},
  };
  for (const Step& step : steps) {
    step.change();
    Frame();
    // After the last step x = -0.5 is the mesh's edge and x = 0.5 its seam; three pixels outward
    // keeps both samples off them.
    EXPECT_RGB_NEAR(At(int(left.x) - 3, int(left.y)), step.left, 30) << step.name;
    EXPECT_RGB_NEAR(At(int(right.x) + 3, int(right.y)), step.right, 30) << step.name;
  }
}

TEST_F(SceneDraw, ParticlesAreDiscsFacingTheCameraInTheirStartColour) {
  engine::ParticleSystem* ps = AddParticles({0, 0, 0}, {1, 1, 0, 1});
  ps->gameObject().SetActive(true);  // plays on activation
  Frame();
  ASSERT_EQ(ps->particleCount(), 1u);
  EXPECT_RGB_NEAR(Center(), glm::ivec3(255, 255, 0), 2);
  EXPECT_EQ(renderer->lastFrame().drawCalls, 1);
  EXPECT_EQ(renderer->lastFrame().triangles, 2);
  // Soft round edges: the quad's corner is not painted.
  const glm::vec3 corner = camera->WorldToScreenPoint({0.48f, 0.48f, 0}, size);
  // At size 1 the quad reaches 0.5 each way, so (0.48, 0.48) is inside it but about 0.68 from the
  // centre, outside the disc.
  EXPECT_RGB_NEAR(At(int(corner.x), int(corner.y)), glm::ivec3(0, 0, 0), 2);

  // Seen from the side, the particle still faces the camera.
  camera->transform().localPosition = {-5, 0, 0};
  // Turns the view from +z to +x, back at the origin. A quad fixed in the xy plane would be
  // edge-on here.
  camera->transform().SetLocalEulerAngles({0, 90, 0});
  Frame();
  EXPECT_RGB_NEAR(Center(), glm::ivec3(255, 255, 0), 2);

  // Half-transparent colours blend over what lies behind.
  ps->gameObject().SetActive(false);
  ps->main.startColor = {1, 1, 0, 0.5f};
  // Reactivating starts a new burst in the new colour. Half yellow over black gives 0.5 * 255,
  // about 128; a leftover opaque particle would keep it at 255.
  ps->gameObject().SetActive(true);
  Frame();
  EXPECT_RGB_NEAR(Center(), glm::ivec3(128, 128, 0), 2);
}

TEST_F(SceneDraw, TrailsAreRibbonsInTheirGradientBehindTheParticle) {
  engine::ParticleSystem* ps = AddParticles({-1.5f, 0, 0}, {1, 1, 1, 1});
  ps->transform().SetLocalEulerAngles({0, 90, 0});  // flying along +x
  ps->main.startSpeed = 3;
  ps->main.startSize = 0.3f;
  ps->shape.angle = 0;
  ps->trails.enabled = true;
  ps->trails.lifetime = 1;
  // At speed 3 the particle moves 0.05 a frame, above minVertexDistance; sixteen points at that
  // spacing span 0.75, past the 0.6 sampled below.
  ps->trails.maxPoints = 16;
  ps->trails.minVertexDistance = 0.01f;
  ps->trails.colorOverLifetime.SetKeys({{{1, 0, 1, 1}, 0.0f}}, {{1.0f, 0.0f}});
  // A second system elsewhere, to show that all particles share one draw call.
  engine::ParticleSystem* other = AddParticles({0, 2, 0}, {0, 1, 1, 1});
  other->main.startSize = 0.3f;
  ps->gameObject().SetActive(true);
  other->gameObject().SetActive(true);
  for (int i = 0; i < 30; ++i) rt->RunFrame();  // half a second: the particle is 1.5 to the right
  Frame();
  ASSERT_EQ(ps->particleCount(), 1u);
  const glm::vec3 head = camera->WorldToScreenPoint(ps->particles()[0].position, size);
  const glm::vec3 behind =
      camera->WorldToScreenPoint(ps->particles()[0].position - glm::vec3(0.6f, 0, 0), size);
  const glm::vec3 ahead =
      camera->WorldToScreenPoint(ps->particles()[0].position + glm::vec3(0.6f, 0, 0), size);
  EXPECT_RGB_NEAR(At(int(head.x), int(head.y)), glm::ivec3(255, 255, 255), 2) << "the head over its trail";
  const glm::ivec4 trail = At(int(behind.x), int(behind.y));
  EXPECT_GT(trail.r, 60);
  EXPECT_GT(trail.b, 60);
  EXPECT_EQ(trail.g, 0) << "magenta, faded towards the tail";
  EXPECT_RGB_NEAR(At(int(ahead.x), int(ahead.y)), glm::ivec3(0, 0, 0), 0) << "nothing in front of it";
  // Neither the white head nor the magenta trail can match cyan, so these pixels come from the
  // second system alone.
  EXPECT_GT(Count({0, 255, 255}, 2), 4) << "the other system";
  EXPECT_EQ(renderer->lastFrame().drawCalls, 1);

  // Recoloured as the juice effect does on every hit: the trail takes the new gradient.
  ps->trails.colorOverLifetime.SetKeys({{{0, 1, 0, 1}, 0.0f}}, {{1.0f, 0.0f}});
  Frame();
  // The head has moved on by 0.05, so the old sample point is still on the ribbon. That stretch
  // was laid while the gradient was magenta, so zero red shows that existing points are recoloured
  // too.
  const glm::ivec4 recoloured = At(int(behind.x) + 1, int(behind.y));
  EXPECT_GT(recoloured.g, 60);
  EXPECT_EQ(recoloured.r, 0);
}

}  // namespace
}  // namespace render_test
