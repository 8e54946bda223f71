// The streamed geometry: a particle's trail is the tapering, fading ribbon the renderer used to
// build point by point, and the stream keeps what it holds when it outgrows its room.
#include <gtest/gtest.h>

#include <vector>

#include <glm/geometric.hpp>

#include "engine/log/alloc_counter.h"
#include "engine/render/geometry_stream.h"

using namespace engine;

namespace {

TEST(GeometryStream, ATrailIsTheRibbonThatThinsToHalfAndFadesToAQuarterAtItsTail) {
  // A bent trail whose first points lie on the line of sight: their sides come from the default
  // and from a neighbour.
  const glm::vec3 eye{0, 2, -10}, p1{0.2f, 0.1f, 0.1f};
  const glm::vec3 sight = glm::normalize(eye - p1);
  const std::vector<glm::vec3> points = {p1 - sight * 0.2f, p1, p1 + sight * 0.3f, {0.5f, 0.4f, 0.2f},
                                         {0.9f, 0.5f, 0.2f}};
  const float width = 0.4f;
  const glm::vec4 color{0.9f, 0.3f, 0.1f, 0.8f};
  std::vector<float> widths;
  std::vector<glm::vec4> colors;
  for (size_t k = 0; k < points.size(); ++k) {
    const float t = float(k) / float(points.size() - 1);
    widths.push_back(width * (0.5f + 0.5f * t));
    colors.push_back({glm::vec3(color), color.a * (0.25f + 0.75f * t)});
  }
  GeometryStream ribbon, trail;
  ribbon.AppendRibbon(points, widths, colors, eye);
  trail.AppendTrail(points, width, color, eye);
  ASSERT_EQ(trail.vertices().size(), ribbon.vertices().size());
  ASSERT_EQ(trail.vertices().size(), 2 * points.size());
  for (size_t i = 0; i < trail.vertices().size(); ++i) {
    const StreamVertex &a = ribbon.vertices()[i], &b = trail.vertices()[i];
    EXPECT_LT(glm::distance(a.position, b.position), 1e-5f) << "vertex " << i;
    EXPECT_EQ(a.uv, b.uv);
    EXPECT_EQ(a.color & 0xffffffu, b.color & 0xffffffu);
    EXPECT_NEAR(double(a.color >> 24), double(b.color >> 24), 1.0) << "vertex " << i;
  }
  EXPECT_TRUE(std::equal(trail.indices().begin(), trail.indices().end(), ribbon.indices().begin(),
                         ribbon.indices().end()));
  GeometryStream none;
  none.AppendTrail(std::span(points).first(1), width, color, eye);
  EXPECT_TRUE(none.vertices().empty()) << "one point is no strip";
}

TEST(GeometryStream, OutgrowingItsRoomKeepsWhatItHoldsAndASteadyFrameAllocatesNothing) {
  GeometryStream s;
  s.Reserve(8, 12);
  const glm::vec3 right{1, 0, 0}, up{0, 1, 0};
  for (int frame = 0; frame < 3; ++frame) {
    const uint64_t before = alloc_counter::Allocations();
    s.Clear();
    for (int i = 0; i < 40; ++i) s.AppendBillboard({float(i), 0, 0}, 1.0f, 0.0f, glm::vec4(1), right, up);
    const IndexRange range = s.EndRange();
    const uint64_t made = alloc_counter::Allocations() - before;
    ASSERT_EQ(s.vertices().size(), 160u);
    ASSERT_EQ(range.count, 240u);
    for (int i = 0; i < 40; ++i) {
      EXPECT_FLOAT_EQ(s.vertices()[4 * i].position.x, float(i) - 0.5f) << "billboard " << i;
      EXPECT_EQ(s.indices()[6 * i], uint32_t(4 * i));
    }
    if (frame > 0) {
      EXPECT_EQ(made, 0u) << "frame " << frame;
    }
  }
}

}  // namespace
