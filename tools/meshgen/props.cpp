/*
 * Builds the knives, the obstacles, the finish gate and the track from boxes, prisms and flat
 * quads with fixed measurements. Each function makes a MeshBuilder with its number of submeshes,
 * adds solids coloured per vertex, and returns the built mesh. The first argument of each solid
 * picks the submesh and with it the material slot, so it must stay below the number given to the
 * builder.
 */
#include "tools/meshgen/props.h"

#include <cmath>

#include <glm/gtc/constants.hpp>

#include "tools/meshgen/mesh_builder.h"

namespace meshgen {
namespace {

const glm::vec4 kSteel(0.78f, 0.8f, 0.83f, 1.0f);
const glm::vec4 kEdge(0.94f, 0.95f, 0.97f, 1.0f);
const glm::vec4 kDarkSteel(0.56f, 0.58f, 0.62f, 1.0f);
const glm::vec4 kWood(0.6f, 0.38f, 0.19f, 1.0f);
const glm::vec4 kDarkWood(0.45f, 0.26f, 0.12f, 1.0f);
const glm::vec4 kBlack(0.1f, 0.1f, 0.12f, 1.0f);

}  // namespace

// Submesh 0 is the metal of the blade and submesh 1 the handle with its bolster. The handle spans
// x from -0.25 to 1.0, so the pivot at the origin lies inside it.
engine::Mesh Cleaver() {
  MeshBuilder b("knife", 2);
  const glm::vec2 blade[] = {{-2.2f, -0.45f}, {-0.25f, -0.45f}, {-0.25f, 0.12f}, {-2.2f, 0.12f}};
  b.Prism(0, blade, -0.03f, 0.03f, kSteel);
  const glm::vec2 edge[] = {{-2.2f, -0.58f}, {-0.25f, -0.58f}, {-0.25f, -0.45f}, {-2.2f, -0.45f}};
  b.Prism(0, edge, -0.012f, 0.012f, kEdge);  // the honed edge, thinner than the blade
  b.Box(1, {-0.25f, -0.1f, -0.07f}, {1.0f, 0.1f, 0.07f}, kWood);
  // It straddles the joint at x = -0.25 and is 0.03 higher and 0.01 deeper than the handle on each
  // side, so its faces do not coincide with the handle's.
  b.Box(1, {-0.27f, -0.13f, -0.08f}, {-0.17f, 0.13f, 0.08f}, kDarkSteel);  // the bolster
  return b.Build();
}

engine::Mesh ChefKnife() {
  MeshBuilder b("knife", 2);
  const glm::vec2 blade[] = {{-2.4f, -0.02f}, {-2.0f, -0.3f}, {-1.2f, -0.46f},
                             {-0.2f, -0.5f},  {-0.2f, 0.08f}, {-2.3f, 0.02f}};
  b.Prism(0, blade, -0.025f, 0.025f, kDarkSteel);
  // The edge bends with the blade: two convex strips.
  const glm::vec2 edgeTip[] = {{-2.0f, -0.3f}, {-1.98f, -0.36f}, {-1.2f, -0.54f}, {-1.2f, -0.46f}};
  // Joined into one outline, the strips would have an inward corner at (-1.2, -0.46), which
  // Prism's fan cannot take. They meet along x = -1.2 from y = -0.54 to -0.46, so those two points
  // must stay equal in both.
  const glm::vec2 edgeHeel[] = {{-1.2f, -0.46f}, {-1.2f, -0.54f}, {-0.2f, -0.58f}, {-0.2f, -0.5f}};
  b.Prism(0, edgeTip, -0.01f, 0.01f, kEdge);
  b.Prism(0, edgeHeel, -0.01f, 0.01f, kEdge);
  b.Box(1, {-0.2f, -0.11f, -0.06f}, {1.05f, 0.09f, 0.06f}, kBlack);
  b.Box(1, {-0.22f, -0.14f, -0.07f}, {-0.12f, 0.12f, 0.07f}, kSteel);
  return b.Build();
}

engine::Mesh Board() {
  MeshBuilder b("board", 1);
  // Three planks and two gaps of 0.03 fill the height of 1.4: each plank is 1.34 / 3, about 0.447,
  // so they start at y = -0.7, -0.223 and 0.253 and the last ends at 0.7.
  const float plank = (1.4f - 2 * 0.03f) / 3.0f;
  for (int i = 0; i < 3; ++i) {
    const float y0 = -0.7f + float(i) * (plank + 0.03f);
    b.Box(0, {-0.9f, y0, -0.1f}, {0.9f, y0 + plank, 0.1f}, i % 2 ? kDarkWood : kWood);
  }
  // The battens that hold the planks together, on the back.
  for (float x : {-0.6f, 0.6f}) b.Box(0, {x - 0.08f, -0.7f, 0.1f}, {x + 0.08f, 0.7f, 0.16f}, kDarkWood);
  // The battens reach z = 0.16 while the planks stop at 0.1, so the bounds run from -0.1 to 0.16
  // in z.
  return b.Build();
}

engine::Mesh IronPlate() {
  MeshBuilder b("iron", 1);
  b.Box(0, {-0.9f, -0.7f, -0.06f}, {0.9f, 0.7f, 0.06f}, glm::vec4(0.55f, 0.57f, 0.6f, 1.0f));
  for (float x : {-0.75f, 0.75f})
    for (float y : {-0.55f, 0.55f})
      for (float z : {-1.0f, 1.0f}) {
        // A rivet is 0.04 thick and sits on the plate's surface: from 0.06 to 0.1 on the +z side,
        // from -0.1 to -0.06 on the other.
        const float z0 = z > 0 ? 0.06f : -0.1f;
        b.Box(0, {x - 0.05f, y - 0.05f, z0}, {x + 0.05f, y + 0.05f, z0 + 0.04f},
              glm::vec4(0.35f, 0.36f, 0.38f, 1.0f));
      }
  return b.Build();
}

engine::Mesh FinishGate() {
  MeshBuilder b("finish", 2);
  const glm::vec4 red(0.85f, 0.1f, 0.1f, 1.0f);
  for (float x : {-1.8f, 1.8f}) b.Box(0, {x - 0.12f, -0.5f, -0.12f}, {x + 0.12f, 2.6f, 0.12f}, red);
  // The banner: squares in two rows, alternating, on both faces.
  const int columns = 12;
  // The banner fills the gap between the posts, whose inner sides are at 1.8 - 0.12 = 1.68. Twelve
  // columns of 0.28 make 3.36, and two rows of 0.3 reach from y = 2.0 to 2.6, where the upper bar
  // begins.
  const float x0 = -1.68f, width = 3.36f / columns, y0 = 2.0f, height = 0.3f;
  for (int row = 0; row < 2; ++row)
    for (int col = 0; col < columns; ++col) {
      const glm::vec4 c = (row + col) % 2 ? kBlack : glm::vec4(0.97f, 0.97f, 0.97f, 1.0f);
      const float xa = x0 + float(col) * width, xb = xa + width, ya = y0 + float(row) * height,
                  yb = ya + height;
      // The two faces list their corners in opposite x order, because FlatQuad derives the facing
      // from the winding.
      b.FlatQuad(1, {xb, ya, -0.05f}, {xa, ya, -0.05f}, {xa, yb, -0.05f}, {xb, yb, -0.05f}, c);  // facing -z
      b.FlatQuad(1, {xa, ya, 0.05f}, {xb, ya, 0.05f}, {xb, yb, 0.05f}, {xa, yb, 0.05f}, c);      // facing +z
    }
  b.Box(0, {-1.68f, 2.6f, -0.06f}, {1.68f, 2.7f, 0.06f}, red);
  b.Box(0, {-1.68f, 1.9f, -0.06f}, {1.68f, 2.0f, 0.06f}, red);
  return b.Build();
}

engine::Mesh Track() {
  MeshBuilder b("track", 2);
  const float zStart = -40.0f, zEnd = 160.0f, stripe = 2.0f;
  // The belt's top in stripes, so the motion of the fruit reads against it.
  int i = 0;
  // 200 units of length in steps of 2 give 100 stripes. The length has to stay a multiple of the
  // stripe, or the last one would run past zEnd.
  for (float z = zStart; z < zEnd; z += stripe, ++i) {
    const glm::vec4 c = i % 2 ? glm::vec4(0.2f, 0.21f, 0.23f, 1.0f) : glm::vec4(0.25f, 0.26f, 0.28f, 1.0f);
    b.FlatQuad(0, {-1.5f, 0, z}, {-1.5f, 0, z + stripe}, {1.5f, 0, z + stripe}, {1.5f, 0, z}, c);
  }
  const glm::vec4 underside(0.15f, 0.15f, 0.17f, 1.0f);
  b.FlatQuad(0, {-1.5f, -0.2f, zStart}, {1.5f, -0.2f, zStart}, {1.5f, -0.2f, zEnd}, {-1.5f, -0.2f, zEnd},
             underside);
  const glm::vec4 rail(0.7f, 0.72f, 0.75f, 1.0f);
  // Each rail is 0.2 wide and starts at the belt's edge, x = 1.5. It spans y from -0.2 to 0.15,
  // which covers the side between belt and underside and stands 0.15 above the belt.
  for (float x : {-1.6f, 1.6f}) b.Box(1, {x - 0.1f, -0.2f, zStart}, {x + 0.1f, 0.15f, zEnd}, rail);
  return b.Build();
}

}  // namespace meshgen
