// What graphics draw: filled and sliced images, texts aligned and wrapped in their rectangles.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/engine/ui/ui_fixture.h"

using namespace engine;
using namespace ui_test;

namespace {

// Layout has to run before Populate, because the quads are built from the laid-out rectangles. A
// fresh list is returned on each call, so a test can change a component and draw again.
std::vector<UiQuad> Draw(Runtime& rt) {
  std::vector<UiQuad> quads;
  rt.Service<UiSystem>().UpdateLayout();
  rt.Service<UiSystem>().Populate(quads);
  return quads;
}

// The start value is inside out, so the first quad replaces both corners. An empty list returns
// that inverted rectangle, which is why callers that need a certain number of quads check it
// first.
UiRect Bounds(const std::vector<UiQuad>& quads) {
  UiRect b{glm::vec2(1e9f), glm::vec2(-1e9f)};
  for (const UiQuad& q : quads) {
    b.min = glm::min(b.min, q.min);
    b.max = glm::max(b.max, q.max);
  }
  return b;
}

// The uvs are cut along with the rectangle, so a partly filled bar shows part of its sprite
// instead of squeezing it. A quarter from the right keeps x from 560 - 100 = 460 and u from 0.75.
TEST(UiImage, FilledBarCoversItsFillAmountFromItsOrigin) {
  struct Case {
    const char* name;
    FillMethod method;
    int origin;
    float amount;
    glm::vec2 min, max, uvMin, uvMax;
  };
  // The bar: 400 x 40 pixels centred on the screen, x 160..560, y 620..660.
  for (const Case& c :
       {Case{
            "half from the left", FillMethod::Horizontal, 0, 0.5f, {160, 620}, {360, 660}, {0, 0}, {0.5f, 1}},
        Case{"a quarter from the right",
             FillMethod::Horizontal,
             1,
             0.25f,
             {460, 620},
             {560, 660},
             {0.75f, 0},
             {1, 1}},
        Case{"over full is full", FillMethod::Horizontal, 0, 1.5f, {160, 620}, {560, 660}, {0, 0}, {1, 1}},
        Case{"half from the bottom",
             FillMethod::Vertical,
             0,
             0.5f,
             {160, 640},
             {560, 660},
             {0, 0.5f},
             {1, 1}}}) {
    // A new runtime for each case keeps the previous bar out of the quads.
    Runtime rt;
    Image* bar = MakeImage(rt, MakeCanvas(rt), {0, 0}, {400, 40});
    bar->type = ImageType::Filled;
    bar->fillMethod = c.method;
    // The origin's meaning depends on the method: 0 is the left end of a horizontal bar but the
    // bottom of a vertical one, where y and v grow downwards and the lower half is 640 to 660.
    bar->fillOrigin = c.origin;
    bar->fillAmount = c.amount;
    // 64 bytes are 4 x 4 pixels of four bytes each.
    bar->sprite = Texture::FromPixels(4, 4, std::vector<uint8_t>(64, 255));
    const std::vector<UiQuad> quads = Draw(rt);
    ASSERT_EQ(quads.size(), 1u) << c.name;
    EXPECT_EQ(quads[0].min, c.min) << c.name;
    EXPECT_EQ(quads[0].max, c.max) << c.name;
    EXPECT_EQ(quads[0].uvMin, c.uvMin) << c.name;
    EXPECT_EQ(quads[0].uvMax, c.uvMax) << c.name;
  }
  Runtime rt;
  Image* empty = MakeImage(rt, MakeCanvas(rt), {0, 0}, {400, 40});
  empty->type = ImageType::Filled;
  // A fill of zero must yield no quad at all, not one of zero width.
  empty->fillAmount = 0.0f;
  EXPECT_TRUE(Draw(rt).empty()) << "an empty bar draws nothing";
}

TEST(UiImage, SlicedBordersKeepTheirSizeAndAFilledSlicedBarKeepsItsRoundEnd) {
  Runtime rt;
  SetScreen(rt, {1440, 2560});  // scale 2: a 10-pixel border of the sprite is 20 pixels on screen
  // At scale 2 the panel covers 400 x 200 pixels around the screen's centre at (720, 1280), so it
  // runs from (520, 1180) to (920, 1380).
  Image* panel = MakeImage(rt, MakeCanvas(rt), {0, 0}, {200, 100});
  panel->sprite = Texture::FromPixels(32, 32, std::vector<uint8_t>(32 * 32 * 4, 255));
  panel->type = ImageType::Sliced;
  panel->border = {10, 10, 10, 10};
  std::vector<UiQuad> quads = Draw(rt);
  // Borders on four sides split the image into a grid of three by three, starting with the
  // top-left corner.
  ASSERT_EQ(quads.size(), 9u);
  EXPECT_EQ(quads[0].min, glm::vec2(520, 1180));
  EXPECT_EQ(quads[0].max, glm::vec2(540, 1200)) << "the top-left corner keeps 10 sprite pixels, at scale 2";
  // The corner takes the sprite's first 10 of 32 pixels whatever the screen scale, so only its
  // size on screen doubles.
  EXPECT_EQ(quads[0].uvMax, glm::vec2(10.0f / 32, 10.0f / 32));
  EXPECT_EQ(Bounds(quads).min, glm::vec2(520, 1180));
  EXPECT_EQ(Bounds(quads).max, glm::vec2(920, 1380));

  // The fill cuts the sliced grid instead of stretching it. Half of 400 pixels ends at x 720,
  // while the right column begins at 900, so its three quads vanish and the middle column is
  // shortened.
  panel->type = ImageType::Filled;
  panel->fillAmount = 0.5f;
  quads = Draw(rt);
  EXPECT_EQ(quads.size(), 6u) << "the right column is cut off";
  EXPECT_EQ(Bounds(quads).max.x, 720.0f);
  EXPECT_EQ(quads[0].max, glm::vec2(540, 1200)) << "the left end keeps its corner";
}

TEST(UiText, AlignsInItsRectangleAndWrapsBetweenWords) {
  Runtime rt;
  SceneObject* canvas = MakeCanvas(rt);
  RectTransform* box = MakeRect(rt, canvas, {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {0, 0}, {600, 200});
  Text* text = box->gameObject().AddComponent<Text>();
  text->font = LoadFont();
  text->fontSize = 40;
  // Each character here draws one quad, which is why three are expected below.
  text->text = "125";
  // The box: x 60..660, y 540..740.
  struct Case {
    // The bounds are those of the drawn glyphs, not of the line box, so the checks allow some
    // pixels for the space around a digit.
    TextAnchor anchor;
    float left, right, top, bottom;  // where the text's bounds may lie; negative: no constraint
  };
  for (const Case& c :
       {Case{TextAnchor::UpperLeft, 60, -1, 540, -1}, Case{TextAnchor::MiddleCenter, -1, -1, -1, -1},
        Case{TextAnchor::LowerRight, -1, 660, -1, 740}}) {
    text->alignment = c.anchor;
    const std::vector<UiQuad> quads = Draw(rt);
    ASSERT_EQ(quads.size(), 3u);
    const UiRect b = Bounds(quads);
    // These two limits hold for all alignments: the text never leaves the box sideways.
    EXPECT_GE(b.min.x, 60.0f);
    EXPECT_LE(b.max.x, 660.0f);
    if (c.left >= 0) {
      EXPECT_NEAR(b.min.x, c.left, 6.0f);
    }
    if (c.right >= 0) {
      EXPECT_NEAR(b.max.x, c.right, 6.0f);
    }
    if (c.top >= 0) {
      EXPECT_NEAR(b.min.y, c.top, 12.0f);
    }
    if (c.bottom >= 0) {
      EXPECT_NEAR(b.max.y, c.bottom, 12.0f);
    }
    if (c.anchor == TextAnchor::MiddleCenter) {
      EXPECT_NEAR(b.center().x, 360.0f, 3.0f);
      EXPECT_NEAR(b.center().y, 640.0f, 6.0f);
    }
    // Centring can give a fractional start, and glyphs placed between pixels would be blurred by
    // sampling, so positions are rounded.
    for (const UiQuad& q : quads) EXPECT_EQ(q.min.x, std::round(q.min.x)) << "glyphs sit on whole pixels";
  }

  text->alignment = TextAnchor::UpperLeft;
  text->text = "tap to chop tap to chop tap to chop";  // wider than 600 at size 40
  std::vector<UiQuad> quads = Draw(rt);
  // The first quad belongs to the first line. One line of 40-pixel text is far less than 80 pixels
  // tall, so a greater distance to the lowest edge needs a second line.
  const float firstTop = quads.front().min.y;
  EXPECT_GT(Bounds(quads).max.y - firstTop, 80.0f) << "two lines";
  EXPECT_LE(Bounds(quads).max.x, 660.0f);
  text->horizontalOverflow = HorizontalWrapMode::Overflow;
  quads = Draw(rt);
  EXPECT_GT(Bounds(quads).max.x, 660.0f) << "without wrapping it runs past the box";

  // Neither 0xff nor 0xfe can occur in valid UTF-8. Each turns into one replacement character,
  // which with the letter makes three quads.
  text->text = "a\xff\xfe";  // broken UTF-8 draws as replacement characters, never reads past the text
  EXPECT_EQ(Draw(rt).size(), 3u);
}

// Quads draw in list order, so the shadow's two come first and the two of the text cover them.
// Quads 0 and 2 are therefore the same letter, once as shadow and once as text.
TEST(UiText, ShadowDrawsUnderneathAndTheColourTintsTheGlyphs) {
  Runtime rt;
  RectTransform* box = MakeRect(rt, MakeCanvas(rt), {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {0, 0}, {600, 200});
  Text* text = box->gameObject().AddComponent<Text>();
  text->font = LoadFont();
  text->fontSize = 40;
  text->text = "Hi";
  text->color = {1, 0.5f, 0, 1};
  text->shadowColor = {0, 0, 0, 0.5f};
  const std::vector<UiQuad> quads = Draw(rt);
  ASSERT_EQ(quads.size(), 4u);
  EXPECT_EQ(quads[0].color, glm::vec4(0, 0, 0, 0.5f));
  EXPECT_EQ(quads[2].color, glm::vec4(1, 0.5f, 0, 1));
  // Screen y grows downwards, so a positive difference in y means below.
  EXPECT_EQ(quads[0].min - quads[2].min, glm::vec2(2, 2)) << "offset right and down";
  ASSERT_NE(quads[2].texture, nullptr);
  EXPECT_FALSE(quads[2].texture->mipmaps);
}

}  // namespace
