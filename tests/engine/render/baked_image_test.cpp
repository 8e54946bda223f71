// Sprites: PNG decoded by the pack tool's image step into the baked pixel form, read back by the
// game's reader; damaged PNGs stop the tool, damaged baked files are refused by the game.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "engine/render/baked_image.h"
#include "engine/render/texture.h"
#include "tools/pack/bake.h"

namespace {

// Runs the sprite path both ways: a real PNG goes through pack::BakeImage and the result through
// engine::Texture::FromBaked, then each side is given a table of bad inputs. Most bad inputs are a
// good file with a few bytes changed, cut or added, so each row fails for one chosen reason.
// Refusals are matched by a fragment of their message, so rewording a message in the tool or the
// reader means changing the tables here too.
std::vector<uint8_t> RoundPng() {
  // A file that cannot be opened yields an empty vector, which the assertions in the tests then
  // report.
  std::ifstream in(std::string(KESTRUM_SOURCE_DIR) + "/assets/ui/sprites/round.png", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(BakedImage, TheSpriteDecodesToTheSamePixelsTopRowFirst) {
  std::string error;
  auto baked = pack::BakeImage("ui/sprites/round.png", RoundPng(), &error);
  ASSERT_TRUE(baked) << error;
  auto t = engine::Texture::FromBaked("round", *baked);
  ASSERT_GT(t->width, 8);
  ASSERT_EQ(t->pixels.size(), static_cast<size_t>(t->width) * t->height * 4);
  // A rounded panel: transparent corners, an opaque middle.
  EXPECT_EQ(t->pixels[3], 0) << "top-left corner";
  // Pixels are four bytes each in row order, so row times width plus column, times 4, is the first
  // byte of a pixel and 3 more is its alpha.
  const size_t middle = (static_cast<size_t>(t->height / 2) * t->width + t->width / 2) * 4;
  EXPECT_EQ(t->pixels[middle + 3], 255);
}

TEST(BakedImage, PackToolRefusesBrokenPngsNamingThem) {
  const std::vector<uint8_t> good = RoundPng();
  // The cases below copy the first 8 bytes and overwrite up to byte 32, so a shorter file would
  // put those iterators out of range.
  ASSERT_GT(good.size(), 60u);
  auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> b = good;
    std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    return b;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  // IHDR's data starts at byte 16: width, height (big-endian), then its CRC at 29.
  const Case cases[] = {
      {"empty", {}, "no PNG signature"},
      {"a JPEG", {0xff, 0xd8, 0xff, 0xe0, 0, 0x10, 'J', 'F', 'I', 'F', 0, 1}, "no PNG signature"},
      {"signature only", std::vector<uint8_t>(good.begin(), good.begin() + 8), "PNG"},
      {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2), "PNG"},
      {"header CRC damaged", patched(29, {0, 0, 0, 0}), "PNG"},
      {"zero width", patched(16, {0, 0, 0, 0}), "PNG"},
      {"huge sides", patched(16, {0, 0x01, 0, 0, 0, 0x01, 0, 0}), "PNG"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(pack::BakeImage("ui/sprites/bad.png", c.bytes, &error)) << c.name;
    // Two checks: the entry name with the fixed wording, then the reason that belongs to this
    // case.
    EXPECT_NE(error.find("ui/sprites/bad.png: not a usable PNG image"), std::string::npos) << c.name << ": " << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
  }
}

TEST(BakedImage, RefusesDamagedBakedFiles) {
  const std::vector<uint8_t> pixels(2 * 3 * 4, 7);
  // The header takes 20 bytes and the pixels 2 x 3 x 4 = 24, hence 23 and 25 in the cases one byte
  // short and one byte long. A width of 8192 would need 8192 x 3 x 4 = 98304.
  const std::vector<uint8_t> good = engine::WriteBakedImage(2, 3, pixels);
  ASSERT_TRUE(engine::ReadBakedImage(good, nullptr));
  // Replaces one 32-bit header field, low byte first: with(4, 9) writes 9, 0, 0, 0 at bytes 4 to
  // 7.
  auto with = [&](size_t at, uint32_t value) {
    std::vector<uint8_t> b = good;
    for (size_t i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(value >> (8 * i));
    return b;
  };
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  const Case cases[] = {
      {"empty", {}, "shorter than its 20-byte header"},
      {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 19), "shorter than its 20-byte header"},
      {"pixels cut", std::vector<uint8_t>(good.begin(), good.end() - 1), "the file holds 23"},
      {"bytes after the pixels", longer, "the file holds 25"},
      {"a PNG file", {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 1},
       "kestrum-pack converts PNG"},
      {"wrong magic", with(0, 0x474d494c), "wrong magic"},
      {"future version", with(4, 9), "version 9"},
      {"zero width", with(8, 0), "image size 0 x 3"},
      {"huge height", with(12, 0xffffffff), "outside 1 .. 8192"},
      {"sides larger than the pixels present", with(8, 8192), "needs 98304 bytes"},
      {"unknown format", with(16, 2), "unknown pixel format 2"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(engine::ReadBakedImage(c.bytes, &error)) << c.name;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    // The same bytes through the texture must throw LoadError, with the texture's name in front of
    // the reason.
    try {
      engine::Texture::FromBaked("textures/bad.png", c.bytes);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const engine::LoadError& e) {
      EXPECT_NE(std::string(e.what()).find("textures/bad.png: "), std::string::npos) << e.what();
    }
  }
}

}  // namespace
