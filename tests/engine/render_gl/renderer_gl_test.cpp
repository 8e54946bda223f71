// The GL ES renderer on a real offscreen context: what reaches the pixels.
#include <filesystem>
#include <fstream>

#include <stb_image.h>

#include "engine/log/log.h"
#include "engine/render/texture.h"
#include "engine/assets/resources.h"
#include "engine/render/baked_image.h"
#include "engine/render/render_queue.h"
#include "engine/render/ui_draw_list.h"
#include "tests/engine/render_gl/render_fixture.h"
#include "tests/support/test_support.h"

namespace render_test {
namespace {

using engine::CameraClearFlags;


// A square made of n x n cells, facing -z.
std::shared_ptr<engine::Mesh> Grid(int n, float size) {
  auto m = std::make_shared<engine::Mesh>();
  m->submeshes.emplace_back();
  for (int y = 0; y <= n; ++y)
    for (int x = 0; x <= n; ++x) {
      m->positions.push_back({(float(x) / n - 0.5f) * size, (float(y) / n - 0.5f) * size, 0});
      m->normals.push_back({0, 0, -1});
    }
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const uint32_t a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
      // Facing -z: cross(b - a, c - a) must point along -z, so go a, c, b.
      for (uint32_t i : {a, c, b, b, c, d}) m->submeshes[0].push_back(i);
    }
  m->RecalculateBounds();
  return m;
}

TEST_F(RenderFixture, ClearsToTheCamerasSkyGradientOrColour) {
  engine::Camera* camera = AddCamera();
  Frame();
  // The gradient runs from the top colour at the top of the screen to the horizon at the bottom.
  EXPECT_RGB_NEAR(At(size.x / 2, 0), Rgb(camera->skyTopColor), 3);
  EXPECT_RGB_NEAR(At(size.x / 2, size.y - 1), Rgb(camera->skyHorizonColor), 3);
  EXPECT_EQ(renderer->lastFrame().drawCalls, 1);  // the sky itself

  camera->clearFlags = CameraClearFlags::SolidColor;
  camera->backgroundColor = {0.2f, 0.4f, 0.6f, 1};
  Frame();
  EXPECT_RGB_NEAR(At(0, 0), Rgb(camera->backgroundColor), 1);
  EXPECT_RGB_NEAR(At(size.x - 1, size.y - 1), Rgb(camera->backgroundColor), 1);
  EXPECT_EQ(renderer->lastFrame().drawCalls, 0);

  // Without an enabled camera the frame is a plain dark clear, not last frame's picture.
  camera->SetEnabled(false);
  Frame();
  EXPECT_LT(Center().r + Center().g + Center().b, 3 * 40);
}

TEST_F(RenderFixture, FrontFacesShowAndBackFacesAreCulledSmallOrLargeMirroredOrNot) {
  engine::Camera* camera = AddCamera();
  camera->clearFlags = CameraClearFlags::SolidColor;
  camera->backgroundColor = {0, 0, 0, 1};
  auto red = MakeMaterial(kRed);
  struct Case {
    const char* name;
    std::shared_ptr<engine::Mesh> mesh;
    glm::vec3 scale;
    bool visible;
  };
  auto away = Quad(2.0f, false);
  auto facing = Quad(2.0f, true);
  auto grid = Grid(70, 2.0f);  // more vertices than a 16-bit index reaches
  auto gridAway = Grid(70, 2.0f);
  std::reverse(gridAway->submeshes[0].begin(), gridAway->submeshes[0].end());  // wound the other way
  const Case cases[] = {
      {"small, facing", facing, {1, 1, 1}, true},
      {"small, away", away, {1, 1, 1}, false},
      {"small, facing, mirrored", facing, {-1, 1, 1}, true},
      {"small, away, mirrored", away, {-1, 1, 1}, false},
      {"large, facing", grid, {1, 1, 1}, true},
      {"large, away", gridAway, {1, 1, 1}, false},
      {"large, facing, mirrored", grid, {-1, 1, 1}, true},
  };
  for (const Case& c : cases) {
    renderer->DrawMesh(c.mesh, red, Place({0, 0, 0}, c.scale));
    Frame();
    if (c.visible)
      EXPECT_RGB_NEAR(Center(), glm::ivec3(255, 0, 0), 0) << c.name;
    else
      EXPECT_RGB_NEAR(Center(), glm::ivec3(0, 0, 0), 0) << c.name;
  }
}

TEST_F(RenderFixture, LitFacesFollowTheLightAndVertexColoursNeedTheVertexShader) {
  AddCamera();
  auto box = Box(glm::vec3(2), kGreen);  // vertex colours green
  auto lit = MakeMaterial(glm::vec4(1), "lit");
  lit->specular = 0;
  auto vertex = MakeMaterial(glm::vec4(1), "vertex");
  vertex->specular = 0;
  engine::Light* sun = AddLight({0, 0, 0});  // shining along +z: onto the face the camera sees

  renderer->DrawMesh(box, lit, Place({0, 0, 0}));
  Frame();
  const glm::ivec4 towardLight = Center();
  sun->transform().SetLocalEulerAngles({0, 180, 0});  // now from behind the box
  renderer->DrawMesh(box, lit, Place({0, 0, 0}));
  Frame();
  const glm::ivec4 awayFromLight = Center();
  EXPECT_GT(towardLight.r, awayFromLight.r + 100);
  EXPECT_GT(awayFromLight.r, 60) << "ambient light keeps a face turned away visible";
  EXPECT_GT(towardLight.r, 200) << "the lit shader ignores vertex colours";

  sun->transform().SetLocalEulerAngles({0, 0, 0});
  renderer->DrawMesh(box, vertex, Place({0, 0, 0}));
  Frame();
  EXPECT_GT(Center().g, 200);
  EXPECT_LT(Center().r, 10);
  EXPECT_LT(Center().b, 10);
}

// Glowing materials draw with a program of their own: a glowing and a plain material on one
// mesh must each keep what they are, in every shader class that adds emission.
TEST_F(RenderFixture, AGlowingMaterialAddsItsEmissionAndAPlainOneBesideItDoesNot) {
  engine::Camera* camera = AddCamera({0, 0, -9});
  AddLight({0, 180, 0});  // from behind: the faces seen get ambient light only
  const glm::vec4 black{0, 0, 0, 1};
  const glm::vec4 emission{0.0f, 0.5f, 1.0f, 1.0f};
  struct Case {
    const char* shader;
    bool glowing;
    glm::vec3 at;
  };
  const Case cases[] = {{"lit", true, {-1.5f, 2, 0}}, {"lit", false, {1.5f, 2, 0}},
                        {"vertex", true, {-1.5f, -1, 0}}, {"unlit", true, {1.5f, -1, 0}},
                        {"unlit", false, {0, -3.5f, 0}}};
  auto box = Box(glm::vec3(1.2f));
  for (const Case& c : cases) {
    auto m = MakeMaterial(black, c.shader);
    m->specular = 0;
    if (c.glowing) m->emission = emission;
    renderer->DrawMesh(box, m, Place(c.at));
  }
  Frame();
  for (const Case& c : cases) {
    const glm::vec3 p = camera->WorldToScreenPoint(c.at - glm::vec3(0, 0, 0.6f), size);
    EXPECT_RGB_NEAR(At(int(p.x), int(p.y)), c.glowing ? Rgb(emission) : glm::ivec3(0), 1)
        << c.shader << (c.glowing ? ", glowing" : ", plain");
  }
}

TEST_F(RenderFixture, CullsWhatTheCameraCannotSeeAndLayersItLeavesOut) {
  engine::Camera* camera = AddCamera();
  camera->cullingMask = ~(1 << 9);
  auto box = Box();
  auto m = MakeMaterial(kRed);
  auto queue = [&] {
    renderer->DrawMesh(box, m, Place({0, 0, 0}));     // in view
    renderer->DrawMesh(box, m, Place({0, 0, -20}));   // behind the camera
    renderer->DrawMesh(box, m, Place({40, 0, 0}));    // far off to the right
    renderer->DrawMesh(box, m, Place({0, 0, 2000}));  // past the far plane
    renderer->DrawMesh(box, m, Place({0, 1, 0}), 9);  // a layer this camera does not draw
  };
  queue();
  Frame();
  EXPECT_EQ(renderer->lastFrame().culled, 3);
  EXPECT_EQ(renderer->lastFrame().drawCalls, 2);  // sky + one box
  EXPECT_EQ(renderer->lastFrame().triangles, 1 + 12);

  // A box straddling the edge of the view is kept; so is a long one turned to reach into it.
  renderer->DrawMesh(box, m, Place({1.9f, 0, 0}));
  const glm::mat4 turned = glm::rotate(Place({10, 0, 0}), glm::radians(90.0f), glm::vec3(0, 1, 0));
  renderer->DrawMesh(Box({0.2f, 0.2f, 20.0f}), m, turned);
  Frame();
  EXPECT_EQ(renderer->lastFrame().culled, 0);
  EXPECT_EQ(renderer->lastFrame().triangles, 1 + 2 * 12);
}

TEST_F(RenderFixture, ObjectsSharingAMeshCostOneDrawCallWhateverTheirMaterialsColours) {
  engine::Camera* camera = AddCamera({0, 0, -9});
  const glm::vec4 colors[] = {kRed, kGreen, kBlue, {1, 1, 0, 1}, {1, 0, 1, 1}};
  std::vector<std::shared_ptr<engine::Material>> materials;
  for (const auto& c : colors) materials.push_back(MakeMaterial(c));
  std::vector<std::shared_ptr<engine::Mesh>> meshes;  // three slice shapes, as a fruit kind has
  for (int i = 0; i < 3; ++i) meshes.push_back(Box(glm::vec3(0.4f + 0.01f * i)));
  for (int i = 0; i < 120; ++i)
    renderer->DrawMesh(meshes[i % 3], materials[i % 5], Place({(i % 8 - 3.5f) * 0.6f, (i / 8 - 7.0f) * 0.6f, 0}));
  Frame();
  EXPECT_EQ(renderer->lastFrame().drawCalls, 1 + 3);
  EXPECT_EQ(renderer->lastFrame().triangles, 1 + 120 * 12);
  // Each box sits where its own transform puts it, in its own material's colour.
  int found[5] = {};
  for (int y = 0; y < size.y; ++y)
    for (int x = 0; x < size.x; ++x)
      for (int c = 0; c < 5; ++c)
        if (glm::ivec3(At(x, y)) == Rgb(colors[c])) ++found[c];
  for (int c = 0; c < 5; ++c) EXPECT_GT(found[c], 20) << "colour " << c;
  for (int i : {0, 37, 119}) {
    const glm::vec3 p = camera->WorldToScreenPoint({(i % 8 - 3.5f) * 0.6f, (i / 8 - 7.0f) * 0.6f, -0.3f}, size);
    if (p.y < 0 || p.y >= size.y) continue;
    EXPECT_RGB_NEAR(At(int(p.x), int(p.y)), Rgb(colors[i % 5]), 0) << "box " << i;
  }
}

TEST_F(RenderFixture, MeshesGoToTheGpuOnceAndAgainOnlyWhenTheyChange) {
  AddCamera();
  auto m = MakeMaterial(kRed);
  auto box = Box();
  auto frame = [&](std::initializer_list<std::shared_ptr<engine::Mesh>> meshes) {
    float x = -1;
    for (const auto& mesh : meshes) renderer->DrawMesh(mesh, m, Place({x += 0.5f, 0, 0}));
    Frame();
    return renderer->lastFrame().meshUploads;
  };
  EXPECT_EQ(frame({box, box}), 1);
  EXPECT_EQ(frame({box, box}), 0);
  box->positions[0] += glm::vec3(0.01f);
  box->MarkChanged();
  EXPECT_EQ(frame({box}), 1) << "a changed mesh is copied again";
  // A cut: two new hulls, each copied once; the dead mesh's copy goes with it.
  auto left = Box(glm::vec3(0.5f)), right = Box(glm::vec3(0.5f));
  EXPECT_EQ(frame({left, right}), 2);
  EXPECT_EQ(frame({left, right}), 0);
  EXPECT_EQ(renderer->lastFrame().meshesOnGpu, 3);
  box.reset();
  EXPECT_EQ(frame({left, right}), 0);
  EXPECT_EQ(renderer->lastFrame().meshesOnGpu, 2);
  // A new mesh where a dead one lived is a new copy, not the old one.
  left.reset();
  auto again = Box(glm::vec3(2.0f));
  EXPECT_EQ(frame({again, right}), 1);
}

TEST_F(RenderFixture, TransparentSurfacesBlendBackToFrontWhateverTheSubmissionOrder) {
  engine::Camera* camera = AddCamera();
  camera->clearFlags = CameraClearFlags::SolidColor;
  camera->backgroundColor = {0, 0, 0, 1};
  auto nearRed = MakeMaterial({1, 0, 0, 0.5f}, "unlit", true);
  auto farBlue = MakeMaterial({0, 0, 1, 0.5f}, "unlit", true);
  auto quad = Quad(4.0f);
  for (bool nearFirst : {true, false}) {
    if (nearFirst) renderer->DrawMesh(quad, nearRed, Place({0, 0, 0}));
    renderer->DrawMesh(quad, farBlue, Place({0, 0, 1}));
    if (!nearFirst) renderer->DrawMesh(quad, nearRed, Place({0, 0, 0}));
    Frame();
    // Blue over black, then red over that: red 0.5, blue 0.25.
    EXPECT_RGB_NEAR(Center(), glm::ivec3(128, 0, 64), 2) << (nearFirst ? "near first" : "far first");
  }
  // An opaque surface in front hides them: transparent surfaces still test depth.
  renderer->DrawMesh(quad, farBlue, Place({0, 0, 1}));
  renderer->DrawMesh(Quad(1.0f), MakeMaterial(kGreen), Place({0, 0, -1}));
  Frame();
  EXPECT_RGB_NEAR(Center(), glm::ivec3(0, 255, 0), 0);
}

TEST_F(RenderFixture, TexturedMaterialsSampleTheirImageTopLeftFirst) {
  const auto dir = testing_support::TempDir();
  std::filesystem::create_directories(dir / "resources/textures");
  // 2x2: red, green on the top row; blue, white below.
  const uint8_t image[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  // Stored the way kestrum-pack stores a sprite: baked pixels under the sprite's own name.
  const std::vector<uint8_t> baked = engine::WriteBakedImage(2, 2, image);
  std::ofstream(dir / "resources/textures/check.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(baked.data()), static_cast<std::streamsize>(baked.size()));
  std::ofstream(dir / "resources/textures/broken.png") << "not an image";
  engine::RuntimeConfig config;
  config.packagePath = dir.string();
  Open(config);
  engine::Camera* camera = AddCamera({0, 0, -2});  // the quad fills the middle of the view

  engine::LogCapture log;
  auto textured = MakeMaterial(glm::vec4(1));
  textured->texture = "textures/check.png";
  auto quad = Quad(1.0f);
  renderer->DrawMesh(quad, textured, Place({0, 0, 0}));
  Frame();
  // The centres of the quad's quarters, where each texel shows unblended.
  auto pixelAt = [&](float x, float y) {
    const glm::vec3 p = camera->WorldToScreenPoint({x, y, 0}, size);
    return At(int(p.x), int(p.y));
  };
  EXPECT_RGB_NEAR(pixelAt(-0.25f, 0.25f), glm::ivec3(255, 0, 0), 8);   // top-left
  EXPECT_RGB_NEAR(pixelAt(0.25f, 0.25f), glm::ivec3(0, 255, 0), 8);    // top-right
  EXPECT_RGB_NEAR(pixelAt(-0.25f, -0.25f), glm::ivec3(0, 0, 255), 8);  // bottom-left
  EXPECT_EQ(log.Count(engine::LogLevel::Warning), 0);

  // A missing or broken image: one warning each, and the surface drawn in its material colour.
  for (const char* path : {"textures/missing.png", "textures/broken.png"}) {
    auto m = MakeMaterial(kBlue);
    m->texture = path;
    for (int i = 0; i < 3; ++i) {
      renderer->DrawMesh(quad, m, Place({0, 0, 0}));
      Frame();
      EXPECT_RGB_NEAR(Center(), glm::ivec3(0, 0, 255), 0) << path;
    }
  }
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "textures/missing.png"));
  EXPECT_TRUE(log.Contains("textures/broken.png"));
  EXPECT_EQ(log.Count(engine::LogLevel::Warning) + log.Count(engine::LogLevel::Error), 2);
}

// What the renderer keeps per material (the texture it resolved) goes with the material: a level
// makes and drops materials (cut pieces, stains), and each entry held its texture for good.
TEST_F(RenderFixture, ATexturedMaterialsEntryGoesWithTheMaterial) {
  const auto dir = testing_support::TempDir();
  std::filesystem::create_directories(dir / "resources/textures");
  const uint8_t image[] = {255, 0, 0, 255};
  const std::vector<uint8_t> baked = engine::WriteBakedImage(1, 1, image);
  std::ofstream(dir / "resources/textures/red.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(baked.data()), static_cast<std::streamsize>(baked.size()));
  engine::RuntimeConfig config;
  config.packagePath = dir.string();
  Open(config);
  AddCamera({0, 0, -2});
  const auto texture = rt->Service<engine::Resources>().LoadAsset("textures/red.png", typeid(engine::Texture));
  ASSERT_TRUE(texture);
  const long held = texture.use_count();
  auto quad = Quad(1.0f);
  {
    auto material = MakeMaterial(glm::vec4(1));
    material->texture = "textures/red.png";
    renderer->DrawMesh(quad, material, Place({0, 0, 0}));
    Frame();
    EXPECT_RGB_NEAR(Center(), glm::ivec3(255, 0, 0), 8);
    EXPECT_EQ(texture.use_count(), held + 1) << "the renderer's entry for the material";
  }
  Frame();  // nothing draws the material now, and nothing holds it
  EXPECT_EQ(texture.use_count(), held) << "the entry went with its material";
}

TEST_F(RenderFixture, UiQuadsDrawOverTheSceneInSubmissionOrderAndLastOneFrame) {
  engine::Camera* camera = AddCamera();
  camera->clearFlags = CameraClearFlags::SolidColor;
  camera->backgroundColor = {0, 0, 0, 1};
  renderer->DrawMesh(Quad(10.0f), MakeMaterial(kBlue), Place({0, 0, 0}));  // fills the screen
  auto& ui = rt->Service<engine::UiDrawList>();
  ui.Add({{0, 0}, {40, 40}, {0, 0}, {1, 1}, kRed, nullptr});
  ui.Add({{20, 20}, {60, 60}, {0, 0}, {1, 1}, kGreen, nullptr});
  ui.Add({{0, 100}, {10, 110}, {0, 0}, {1, 1}, {1, 1, 1, 0.5f}, nullptr});
  Frame();
  EXPECT_RGB_NEAR(At(5, 5), glm::ivec3(255, 0, 0), 0);        // pixels from the top-left corner
  EXPECT_RGB_NEAR(At(30, 30), glm::ivec3(0, 255, 0), 0);      // the later quad on top
  EXPECT_RGB_NEAR(At(50, 10), glm::ivec3(0, 0, 255), 0);      // the scene around them
  EXPECT_RGB_NEAR(At(5, 105), glm::ivec3(128, 128, 255), 2);  // half-transparent white over blue
  EXPECT_EQ(renderer->lastFrame().drawCalls, 1 + 1);          // the scene, then one draw for the quads
  EXPECT_TRUE(ui.quads().empty());

  Frame();
  EXPECT_RGB_NEAR(At(5, 5), glm::ivec3(0, 0, 0), 0) << "the overlay is submitted again every frame";
}

TEST_F(RenderFixture, ScreenshotWritesThePngOfTheLastFrameOrSaysWhyNot) {
  const auto dir = testing_support::TempDir();
  std::string error;
  EXPECT_FALSE(renderer->SaveScreenshot((dir / "early.png").string(), &error));
  EXPECT_NE(error.find("no frame"), std::string::npos) << error;

  engine::Camera* camera = AddCamera();
  camera->clearFlags = CameraClearFlags::SolidColor;
  camera->backgroundColor = {0.2f, 0.4f, 0.6f, 1};
  rt->Service<engine::UiDrawList>().Add({{0, 0}, {10, 10}, {0, 0}, {1, 1}, kRed, nullptr});
  Frame();
  const auto file = dir / "shot.png";
  ASSERT_TRUE(renderer->SaveScreenshot(file.string(), &error)) << error;
  int w = 0, h = 0, n = 0;
  stbi_uc* png = stbi_load(file.c_str(), &w, &h, &n, 3);
  ASSERT_TRUE(png);
  EXPECT_EQ(w, kWidth);
  EXPECT_EQ(h, kHeight);
  EXPECT_RGB_NEAR(glm::ivec3(png[0], png[1], png[2]), glm::ivec3(255, 0, 0),
                  0);  // top-left, the right way up
  const size_t last = (static_cast<size_t>(w) * h - 1) * 3;
  EXPECT_RGB_NEAR(glm::ivec3(png[last], png[last + 1], png[last + 2]), Rgb(camera->backgroundColor), 1);
  stbi_image_free(png);
  EXPECT_FALSE(std::filesystem::exists(dir / "shot.png.tmp"));

  EXPECT_FALSE(renderer->SaveScreenshot((dir / "no/such/folder/shot.png").string(), &error));
  EXPECT_NE(error.find("no/such/folder/shot.png"), std::string::npos) << error;
}

TEST_F(RenderFixture, CountsDrawCallsAndTrianglesPerFrameWithMediansOverDrawnFrames) {
  AddCamera();
  EXPECT_FALSE(renderer->MedianDrawCalls());
  auto m = MakeMaterial(kRed);
  auto box = Box();
  // Frames of 1, 2, 3 and 4 meshes (plus the sky each).
  for (int meshes = 1; meshes <= 4; ++meshes) {
    for (int i = 0; i < meshes; ++i) renderer->DrawMesh(Box(), m, Place({float(i), 0, 0}));
    Frame();
  }
  EXPECT_EQ(renderer->framesDrawn(), 4u);
  EXPECT_DOUBLE_EQ(*renderer->MedianDrawCalls(), 3.5);  // (3 + 4) / 2
  EXPECT_DOUBLE_EQ(*renderer->MedianTriangles(), 1 + 2.5 * 12);

  // The null renderer draws nothing and has no figures.
  renderer.reset();
  engine::NullRenderer null(*rt);
  EXPECT_EQ(engine::Renderer::Of(*rt), &null);
  null.DrawMesh(box, m, Place({0, 0, 0}));
  rt->RunFrame();
  EXPECT_FALSE(null.lastFrameDrawn());
  EXPECT_EQ(null.framesDrawn(), 0u);
  EXPECT_FALSE(null.MedianDrawCalls());
  std::string error;
  EXPECT_FALSE(null.SaveScreenshot("x.png", &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace render_test
