#include "tools/meshgen/props.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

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

// A repeatable 0..1 from two integers, for the grain of planks and tiles.
float Jitter(int a, int b) {
  uint32_t h = uint32_t(a) * 73856093u ^ uint32_t(b) * 19349663u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return float(h & 0xffffu) / 65535.0f;
}

glm::vec4 Tint(glm::vec4 c, float k) {
  return glm::vec4(glm::vec3(c) * k, c.a);
}

}  // namespace

namespace {

struct CleaverColours {
  glm::vec4 blade, edge, handle, bolster;
};

engine::Mesh CleaverIn(const CleaverColours& c) {
  MeshBuilder b("knife", 2);
  const glm::vec2 blade[] = {{-2.2f, -0.45f}, {-0.25f, -0.45f}, {-0.25f, 0.12f}, {-2.2f, 0.12f}};
  b.Prism(0, blade, -0.03f, 0.03f, c.blade);
  const glm::vec2 edge[] = {{-2.2f, -0.58f}, {-0.25f, -0.58f}, {-0.25f, -0.45f}, {-2.2f, -0.45f}};
  b.Prism(0, edge, -0.012f, 0.012f, c.edge);  // the honed edge, thinner than the blade
  b.Box(1, {-0.25f, -0.1f, -0.07f}, {1.0f, 0.1f, 0.07f}, c.handle);
  b.Box(1, {-0.27f, -0.13f, -0.08f}, {-0.17f, 0.13f, 0.08f}, c.bolster);
  return b.Build();
}

}  // namespace

engine::Mesh Cleaver() {
  return CleaverIn({kSteel, kEdge, kWood, kDarkSteel});
}

engine::Mesh GoldenCleaver() {
  const glm::vec4 gold(0.93f, 0.72f, 0.2f, 1.0f), paleGold(1.0f, 0.9f, 0.55f, 1.0f);
  const glm::vec4 ebony(0.16f, 0.1f, 0.08f, 1.0f), deepGold(0.75f, 0.52f, 0.1f, 1.0f);
  return CleaverIn({gold, paleGold, ebony, deepGold});
}

engine::Mesh Santoku() {
  MeshBuilder b("knife", 2);
  // A flat edge and a spine that falls to the tip: the "sheep's foot" of a Japanese cook's knife.
  const glm::vec2 blade[] = {{-2.25f, -0.5f}, {-0.2f, -0.5f}, {-0.2f, 0.1f}, {-1.6f, 0.08f}, {-2.1f, -0.15f}};
  b.Prism(0, blade, -0.025f, 0.025f, kSteel);
  const glm::vec2 edge[] = {{-2.3f, -0.57f}, {-0.2f, -0.57f}, {-0.2f, -0.5f}, {-2.25f, -0.5f}};
  b.Prism(0, edge, -0.01f, 0.01f, kEdge);
  // The hollows ground into both faces along the edge.
  for (int i = 0; i < 6; ++i) {
    const float x = -1.75f + 0.26f * float(i);
    for (float z : {-0.035f, 0.025f}) b.Box(0, {x - 0.05f, -0.36f, z}, {x + 0.05f, -0.2f, z + 0.01f}, kDarkSteel);
  }
  const glm::vec4 honey(0.78f, 0.56f, 0.32f, 1.0f);
  b.Box(1, {-0.2f, -0.09f, -0.065f}, {1.0f, 0.09f, 0.065f}, honey);
  b.Box(1, {-0.24f, -0.11f, -0.075f}, {-0.08f, 0.11f, 0.075f}, kBlack);  // the collar
  return b.Build();
}

engine::Mesh Katana() {
  MeshBuilder b("knife", 2);
  // A long narrow blade rising gently toward its point, in straight pieces along the curve.
  const glm::vec4 temper(0.92f, 0.93f, 0.95f, 1.0f);
  constexpr int kPieces = 5;
  const float x0 = -0.3f, length = 2.2f;
  auto spine = [&](float x) {
    const float t = (x0 - x) / length;
    return 0.02f + 0.12f * t * t;
  };
  for (int i = 0; i < kPieces; ++i) {
    const float xa = x0 - length * float(i) / kPieces, xb = x0 - length * float(i + 1) / kPieces;
    const float ha = 0.3f - 0.05f * float(i) / kPieces, hb = 0.3f - 0.05f * float(i + 1) / kPieces;
    if (i + 1 < kPieces) {
      const glm::vec2 piece[] = {{xb, spine(xb) - hb}, {xa, spine(xa) - ha}, {xa, spine(xa)}, {xb, spine(xb)}};
      b.Prism(0, piece, -0.02f, 0.02f, kSteel);
      const glm::vec2 edge[] = {{xb, spine(xb) - hb - 0.06f}, {xa, spine(xa) - ha - 0.06f}, {xa, spine(xa) - ha},
                                {xb, spine(xb) - hb}};
      b.Prism(0, edge, -0.008f, 0.008f, temper);
    } else {
      // The point: the edge sweeps up to meet the spine.
      const glm::vec2 tip[] = {{xb, spine(xb)}, {xa, spine(xa) - ha - 0.06f}, {xa, spine(xa)}};
      b.Prism(0, tip, -0.015f, 0.015f, temper);
    }
  }
  const glm::vec4 gold(0.85f, 0.66f, 0.22f, 1.0f), wrap(0.12f, 0.1f, 0.2f, 1.0f);
  b.Box(1, {-0.34f, -0.3f, -0.16f}, {-0.28f, 0.24f, 0.16f}, gold);  // the guard
  b.Box(1, {-0.28f, -0.09f, -0.06f}, {1.15f, 0.07f, 0.06f}, wrap);
  for (int i = 0; i < 6; ++i) {  // the diamonds of the wrapped grip
    const float x = -0.12f + 0.2f * float(i);
    b.Box(1, {x - 0.04f, -0.05f, -0.065f}, {x + 0.04f, 0.03f, 0.065f}, glm::vec4(0.9f, 0.88f, 0.8f, 1.0f));
  }
  b.Box(1, {1.15f, -0.1f, -0.07f}, {1.22f, 0.08f, 0.07f}, gold);  // the pommel cap
  return b.Build();
}

engine::Mesh Hatchet() {
  MeshBuilder b("knife", 2);
  // A wedge of a head at the end of a long haft, its edge down and flaring wider than its neck.
  const glm::vec2 head[] = {{-2.35f, -0.5f}, {-1.45f, -0.5f}, {-1.68f, 0.16f}, {-2.12f, 0.16f}};
  b.Prism(0, head, -0.06f, 0.06f, kDarkSteel);
  const glm::vec2 edge[] = {{-2.42f, -0.62f}, {-1.38f, -0.62f}, {-1.45f, -0.5f}, {-2.35f, -0.5f}};
  b.Prism(0, edge, -0.02f, 0.02f, kEdge);
  b.Box(0, {-2.14f, 0.16f, -0.07f}, {-1.66f, 0.24f, 0.07f}, kSteel);  // the poll, where the haft goes through
  b.Box(1, {-2.3f, -0.06f, -0.055f}, {1.05f, 0.07f, 0.055f}, kWood);
  b.Box(1, {0.6f, -0.08f, -0.065f}, {1.05f, 0.09f, 0.065f}, kDarkWood);  // the grip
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

engine::Mesh Kitchen() {
  MeshBuilder b("kitchen", 3);
  // The counter: butcher-block planks along the track, their joints staggered, just under the
  // belt's underside (y = -0.2) and wide enough to fill the view out to the wall.
  const float top = -0.21f, x0 = -50.0f, x1 = 50.0f, z0 = -24.0f, z1 = 150.0f;
  const float plank = 1.6f, piece = 24.0f;
  const glm::vec4 oak(0.68f, 0.52f, 0.36f, 1.0f), dark(0.6f, 0.45f, 0.3f, 1.0f);
  // One layer, the dark seams between the planks as strips of their own: the counter fills most
  // of the screen, and a seam colour laid under the whole of it would shade every pixel twice.
  // Nothing under the belt and its rails (|x| < 1.6, the rails' middle), which hide it anyway.
  // Submesh 0 is the counter around the knife, where its shadow and those of pieces flung off
  // the belt fall; the rest (submesh 1) is beyond any caster's reach, so it can be drawn without
  // reading the shadow map.
  const glm::vec4 seam(0.32f, 0.2f, 0.1f, 1.0f);
  const float gap = 0.02f;  // each side of a joint
  const float hidden = 1.6f;
  const float nearX0 = -4.8f, nearX1 = 8.0f, nearZ = 16.0f;
  auto flat = [&](float xa, float za, float xb, float zb, glm::vec4 c) {
    auto quad = [&](float a, float bx, float zlo, float zhi) {
      if (bx <= a || zhi <= zlo) return;
      const int submesh = bx > nearX0 && a < nearX1 && zlo < nearZ ? 0 : 1;
      b.FlatQuad(submesh, {a, top, zlo}, {a, top, zhi}, {bx, top, zhi}, {bx, top, zlo}, c);
    };
    for (auto [zlo, zhi] : {std::pair(za, std::min(zb, nearZ)), std::pair(std::max(za, nearZ), zb)}) {
      quad(xa, std::min(xb, -hidden), zlo, zhi);
      quad(std::max(xa, hidden), xb, zlo, zhi);
    }
  };
  int column = 0;
  for (float x = x0; x < x1; x += plank, ++column) {
    const float xb = std::min(x + plank, x1);
    flat(std::max(x - gap, x0), z0, x + gap, z1, seam);  // the joint on this plank's left
    const float stagger = Jitter(column, 7) * piece;
    int row = 0;
    for (float z = z0 - stagger; z < z1; z += piece, ++row) {
      const float za = std::max(z, z0), zb = std::min(z + piece, z1);
      if (zb <= za) continue;
      const glm::vec4 c = Tint(column % 2 ? oak : dark, 0.92f + 0.12f * Jitter(column, row));
      flat(x + gap, za > z0 ? za + gap : za, xb - gap, zb < z1 ? zb - gap : zb, c);
      if (zb < z1) flat(x + gap, zb - gap, xb - gap, zb + gap, seam);  // the joint to the next piece
    }
  }
  flat(x1 - gap, z0, x1, z1, seam);

  // The wall, facing the camera (-z): a tiled splash-back, a painted wall above, a window in the
  // middle and cupboards either side.
  const float wz = z1, w0 = -56.0f, w1 = 56.0f;
  auto wallQuad = [&](float xa, float ya, float xb, float yb, float z, glm::vec4 c) {
    b.FlatQuad(2, {xb, ya, z}, {xa, ya, z}, {xa, yb, z}, {xb, yb, z}, c);  // facing -z
  };
  const glm::vec4 grout(0.62f, 0.64f, 0.62f, 1.0f), tile(0.9f, 0.93f, 0.9f, 1.0f), mint(0.62f, 0.84f, 0.78f, 1.0f);
  const float tileSize = 2.8f, splash = 11.2f;
  wallQuad(w0, top, w1, splash, wz + 0.05f, grout);
  int tx = 0;
  for (float x = w0; x < w1; x += tileSize, ++tx) {
    int ty = 0;
    for (float y = top; y < splash; y += tileSize, ++ty) {
      const bool accent = ty == 2;
      const glm::vec4 c = Tint(accent ? mint : tile, 0.95f + 0.05f * Jitter(tx, ty));
      wallQuad(x + 0.08f, y + 0.08f, x + tileSize - 0.08f, std::min(y + tileSize, splash) - 0.08f, wz, c);
    }
  }
  // Where the belt comes out of the wall: a dark hatch with a steel frame.
  const glm::vec4 hatch(0.08f, 0.08f, 0.09f, 1.0f);
  wallQuad(-2.6f, top, 2.6f, 3.4f, wz - 0.1f, kDarkSteel);
  wallQuad(-2.2f, top, 2.2f, 3.0f, wz - 0.2f, hatch);
  const glm::vec4 paint(0.96f, 0.86f, 0.7f, 1.0f);
  wallQuad(w0, splash, w1, 60.0f, wz, paint);
  // The window: a white frame, panes of sky, a sill.
  const glm::vec4 frame(0.97f, 0.97f, 0.95f, 1.0f), skyTop(0.45f, 0.7f, 0.95f, 1.0f);
  const float wx = 12.0f, wy0 = 13.0f, wy1 = 28.0f;
  wallQuad(-wx - 0.8f, wy0 - 0.8f, wx + 0.8f, wy1 + 0.8f, wz - 0.1f, frame);
  for (int px = 0; px < 2; ++px)
    for (int py = 0; py < 2; ++py) {
      const float xa = -wx + float(px) * wx + 0.5f, xb = xa + wx - 1.0f;
      const float ya = wy0 + float(py) * (wy1 - wy0) * 0.5f + 0.5f, yb = ya + (wy1 - wy0) * 0.5f - 1.0f;
      wallQuad(xa, ya, xb, yb, wz - 0.2f, Tint(skyTop, 0.9f + 0.1f * float(py)));
    }
  b.Box(2, {-wx - 1.5f, wy0 - 1.4f, wz - 1.6f}, {wx + 1.5f, wy0 - 0.8f, wz - 0.1f}, frame);
  // Cupboards: doors with handles, either side of the window.
  const glm::vec4 door(0.42f, 0.62f, 0.6f, 1.0f), handle(0.85f, 0.78f, 0.55f, 1.0f);
  for (float side : {-1.0f, 1.0f})
    for (int d = 0; d < 3; ++d) {
      const float xa = side * (wx + 6.0f + float(d) * 10.0f), xb = xa + side * 9.4f;
      const float lo = std::min(xa, xb), hi = std::max(xa, xb);
      b.Box(2, {lo, 15.0f, wz - 3.0f}, {hi, 30.0f, wz - 0.1f}, Tint(door, 0.95f + 0.08f * Jitter(d, side > 0)));
      const float hx = side > 0 ? lo + 1.0f : hi - 1.0f;
      b.Box(2, {hx - 0.3f, 16.5f, wz - 3.5f}, {hx + 0.3f, 20.0f, wz - 3.0f}, handle);
    }
  return b.Build();
}

}  // namespace meshgen
