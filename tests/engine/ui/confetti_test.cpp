// Confetti over a rectangle: nothing before it is enabled or after its time, pieces falling
// inside the rectangle's width in the colours it was given while it runs.
#include <gtest/gtest.h>

#include <vector>

#include "engine/log/alloc_counter.h"
#include "engine/ui/confetti_rain.h"
#include "tests/engine/ui/ui_fixture.h"
#include "tests/support/test_support.h"

using namespace engine;
using namespace ui_test;

namespace {

TEST(ConfettiRain, FallsWithinItsRectangleInItsColoursForItsDurationThenIsGone) {
  Runtime rt{RuntimeConfig{"", "", 60.0}};
  RectTransform* r = MakeRect(rt, MakeCanvas(rt), {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 600});
  auto* rain = r->gameObject().AddComponent<ConfettiRain>();
  rain->duration = 2.0f;
  rain->colors = {{1, 0, 0, 1}, {0, 0, 1, 1}};
  EXPECT_FALSE(rain->raycastTarget) << "the page's buttons under it still take touches";
  std::vector<UiQuad> quads;
  // Emptying quads first lets each check judge one draw alone, whatever an earlier draw left in
  // the vector.
  auto draw = [&] {
    quads.clear();
    rt.Service<UiSystem>().UpdateLayout();
    rt.Service<UiSystem>().Populate(quads);
  };
  testing_support::RunFrames(rt, 1);
  draw();
  EXPECT_TRUE(quads.empty()) << "every piece starts above the top edge";
  testing_support::RunFrames(rt, 50);  // 0.85 s in
  draw();
  ASSERT_GT(quads.size(), 5u);
  const UiRect& box = r->screenRect();
  // Only the horizontal extent is checked, with one pieceSize of slack on either side, because
  // pieces start above the top edge and so may lie outside the box vertically.
  for (const UiQuad& q : quads) {
    EXPECT_GE(q.min.x, box.min.x - rain->pieceSize) << "pieces sway a little, never far out";
    EXPECT_LE(q.max.x, box.max.x + rain->pieceSize);
    EXPECT_TRUE(q.color == glm::vec4(1, 0, 0, 1) || q.color == glm::vec4(0, 0, 1, 1));
  }
  // The count spans frames 52 to 61, about one second in, while pieces still fall. No draw()
  // happens in between, so growth of quads can't be mistaken for an allocation by the rain.
  const uint64_t before = alloc_counter::Allocations();
  testing_support::RunFrames(rt, 10);
  EXPECT_EQ(alloc_counter::Allocations() - before, 0u) << "a falling rain allocates nothing";
  // 1 + 50 + 10 + 80 = 141 frames, or 2.35 s.
  testing_support::RunFrames(rt, 80);  // past 2 s
  draw();
  EXPECT_TRUE(quads.empty());
  EXPECT_FALSE(rain->falling());
  // No frame runs between the toggle and the check, so activation itself has to restart the rain.
  r->gameObject().SetActive(false);
  r->gameObject().SetActive(true);
  EXPECT_TRUE(rain->falling()) << "it falls again every time the page shows it";
}

}  // namespace
