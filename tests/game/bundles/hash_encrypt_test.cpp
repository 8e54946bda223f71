/*
 * Checks how a load path becomes a bundle file name and how bundle bytes are scrambled with a
 * one-byte key. Names are compared with a JSON table, digests with known SHA-1 values, and the
 * scrambling with a plain XOR worked out byte by byte. The setting test changes the environment
 * before it builds a Runtime, and clears it again at the end so that later tests start without it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <numeric>
#include <vector>

#include "engine/scene/runtime.h"
#include "game/bundles/bundle_key.h"
#include "game/bundles/bundle_naming.h"
#include "game/bundles/hash_util.h"
#include "game/bundles/run_time_encrypt.h"

namespace {

using game::HashUtil;

TEST(HashUtil, NamesTheFixtureBundles) {
  std::ifstream in(std::string(KESTRUM_BUNDLE_FIXTURES) + "/bundle_names.json");
  const nlohmann::json names = nlohmann::json::parse(in);
  ASSERT_FALSE(names.empty());
  for (const auto& [path, file] : names.items()) EXPECT_EQ(game::BundleFileName(path), file) << path;
}

TEST(HashUtil, DigestsAndHexText) {
  // FIPS 180-4 test vectors.
  EXPECT_EQ(HashUtil::Get("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(HashUtil::Get(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  const std::vector<uint8_t> bytes = {'a', 'b', 'c'};
  EXPECT_EQ(HashUtil::Get(std::span<const uint8_t>(bytes)), HashUtil::Get("abc"));
  // A stream is hashed from its position to its end, then closed.
  game::MemoryStream stream(std::vector<uint8_t>{'x', 'x', 'a', 'b', 'c'});
  // Skips the two leading x bytes, so that abc is what remains to be hashed.
  stream.Seek(2);
  EXPECT_EQ(HashUtil::Get(stream), HashUtil::Get("abc"));
  EXPECT_TRUE(stream.IsClosed());
  EXPECT_EQ(HashUtil::ToHexString({}), "");
  const std::vector<uint8_t> hex = {0x00, 0x0F, 0xA0, 0xFF};
  EXPECT_EQ(HashUtil::ToHexString(hex), "000fa0ff");
}

TEST(HashUtil, LowerCasesOnlyAsciiLetters) {
  EXPECT_EQ(game::ToLowerPath("Assets.UI/Ünïcode_Z"), "assets.ui/Ünïcode_z");
  EXPECT_EQ(game::BundleFileName("A.B"), game::BundleFileName("a.b"));
}

TEST(RunTimeEncrypt, TwiceRestoresTheBytesAtEveryLength) {
  engine::Runtime rt;
  game::RunTimeEncrypt::SetKey(0x5C);
  for (size_t n = 0; n < 100; ++n) {
    std::vector<uint8_t> bytes(n);
    // Starting at n gives each length its own pattern: for n = 3 the bytes are 3, 4, 5.
    std::iota(bytes.begin(), bytes.end(), static_cast<uint8_t>(n));
    const std::vector<uint8_t> original = bytes;
    std::vector<uint8_t>& same = game::RunTimeEncrypt::EncyptOrDesAssetBunlde(bytes);
    EXPECT_EQ(&same, &bytes);
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(bytes[i], original[i] ^ 0x5C) << n << " " << i;
    game::RunTimeEncrypt::EncyptOrDesAssetBunlde(bytes);
    EXPECT_EQ(bytes, original);
  }
}

TEST(RunTimeEncrypt, KeyComesFromTheSettingOrTheDefault) {
  ::unsetenv(game::kBundleKeySetting);
  {
    // A new Runtime per block makes the key be worked out again from the setting as it stands
    // then.
    engine::Runtime rt;
    EXPECT_EQ(game::RunTimeEncrypt::bunldekey(), game::kDefaultBundleKey);
  }
  ::setenv(game::kBundleKeySetting, "0x3c", 1);
  {
    engine::Runtime rt;
    EXPECT_EQ(game::RunTimeEncrypt::bunldekey(), 0x3C);
  }
  ::setenv(game::kBundleKeySetting, "300", 1);
  {
    engine::Runtime rt;
    engine::LogCapture log;
    // 300 doesn't fit in one byte. It is turned down with a warning, not cut to 300 - 256 = 44.
    EXPECT_EQ(game::RunTimeEncrypt::bunldekey(), game::kDefaultBundleKey);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "KESTRUM_BUNDLE_KEY"));
  }
  ::unsetenv(game::kBundleKeySetting);
}

TEST(RunTimeEncrypt, ParsesKeysOfOneByteOnly) {
  EXPECT_EQ(game::ParseBundleKey("0"), 0);
  EXPECT_EQ(game::ParseBundleKey("255"), 255);
  EXPECT_EQ(game::ParseBundleKey("0xff"), 255);
  EXPECT_EQ(game::ParseBundleKey("0XA7"), 0xA7);
  // 256 and 0x100 are the same number, one past the largest byte. A sign, a leading space, a
  // trailing letter or a prefix without digits voids the whole text.
  for (const char* bad : {"", "256", "-1", "0x", "0x100", "12a", " 1", "0x-1"})
    EXPECT_FALSE(game::ParseBundleKey(bad)) << bad;
}

}  // namespace
