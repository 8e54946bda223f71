// The package read ahead: a zip archive told which entries start-up will read inflates them on
// worker threads, and every read gives what it gives without the hint, bytes and failures alike.
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <chrono>
#include <thread>
#include <string>
#include <vector>

#include "engine/io/package.h"
#include "tests/support/test_support.h"

namespace {
namespace fs = std::filesystem;

std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  uint32_t x = seed;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1664525u + 1013904223u;
    bytes[i] = static_cast<uint8_t>((x >> 24) % 16);  // compressible, never constant
  }
  return bytes;
}

// Entries e0..e{n-1} of growing sizes, deflated, plus "stored.bin" kept plain.
fs::path MakeArchive(const fs::path& file, int n, std::vector<std::vector<uint8_t>>& contents) {
  int code = 0;
  zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  EXPECT_NE(z, nullptr);
  contents.clear();
  for (int i = 0; i <= n; ++i) contents.push_back(Pattern(1000 + size_t(i) * 70000, uint32_t(i) + 1));
  for (int i = 0; i <= n; ++i) {
    const std::string name = i == n ? "stored.bin" : "e" + std::to_string(i);
    zip_source_t* src = zip_source_buffer(z, contents[size_t(i)].data(), contents[size_t(i)].size(), 0);
    const zip_int64_t at = zip_file_add(z, name.c_str(), src, 0);
    if (i == n) zip_set_file_compression(z, static_cast<zip_uint64_t>(at), ZIP_CM_STORE, 0);
  }
  EXPECT_EQ(zip_close(z), 0);
  return file;
}

std::vector<std::string> Names(int n) {
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) names.push_back("e" + std::to_string(i));
  names.push_back("stored.bin");
  return names;
}

TEST(PackagePrefetch, ReadsGiveTheSameBytesWithOrWithoutTheHint) {
  const fs::path dir = testing_support::TempDir();
  std::vector<std::vector<uint8_t>> contents;
  const fs::path file = MakeArchive(dir / "p.zip", 6, contents);
  // Read at once (most not done yet), after a while, and twice: each read is whole.
  for (int round = 0; round < 3; ++round) {
    std::string error;
    auto package = engine::Package::Open(file.string(), &error);
    ASSERT_TRUE(package) << error;
    package->Prefetch(Names(6));
    if (round == 1) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::vector<std::string> names = Names(6);
    for (size_t i = 0; i < names.size(); ++i) {
      for (int again = 0; again < 2; ++again) {
        auto bytes = package->Read(names[i], &error);
        ASSERT_TRUE(bytes) << names[i] << ": " << error;
        EXPECT_TRUE(*bytes == contents[i]) << names[i] << " round " << round;
      }
    }
  }
}

TEST(PackagePrefetch, FailuresAndRefusalsStayAsTheyAre) {
  const fs::path dir = testing_support::TempDir();
  std::vector<std::vector<uint8_t>> contents;
  const fs::path file = MakeArchive(dir / "p.zip", 2, contents);
  // Damage the stored entry's bytes in place: its checksum no longer matches.
  std::string raw;
  {
    std::ifstream in(file, std::ios::binary);
    raw.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::string needle(contents.back().begin(), contents.back().begin() + 64);
  const size_t at = raw.find(needle);
  ASSERT_NE(at, std::string::npos);
  raw[at + 10] = static_cast<char>(raw[at + 10] ^ 0x5a);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << raw;

  std::string error;
  auto package = engine::Package::Open(file.string(), &error);
  ASSERT_TRUE(package) << error;
  package->Prefetch({"stored.bin", "missing.bin", "../outside", "e0"});
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(package->Read("stored.bin", &error));
  EXPECT_NE(error.find("stored.bin"), std::string::npos) << error;
  error.clear();
  EXPECT_FALSE(package->Read("missing.bin", &error));
  EXPECT_NE(error.find("no entry 'missing.bin'"), std::string::npos) << error;
  error.clear();
  EXPECT_FALSE(package->Read("../outside", &error));
  EXPECT_NE(error.find("refused"), std::string::npos) << error;
  auto e0 = package->Read("e0", &error);
  ASSERT_TRUE(e0) << error;
  EXPECT_TRUE(*e0 == contents[0]);
}

// A package closed while its workers still inflate waits for them; nothing is left running.
TEST(PackagePrefetch, ClosingWhileReadingAheadIsSafe) {
  const fs::path dir = testing_support::TempDir();
  std::vector<std::vector<uint8_t>> contents;
  const fs::path file = MakeArchive(dir / "p.zip", 8, contents);
  for (int i = 0; i < 5; ++i) {
    std::string error;
    auto package = engine::Package::Open(file.string(), &error);
    ASSERT_TRUE(package) << error;
    package->Prefetch(Names(8));
  }
}

}  // namespace
