#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace testing_support {

std::filesystem::path TempDir() {
  static std::atomic<int> counter{0};
  const char* base = std::getenv("KESTRUM_TEST_TMP");
  std::filesystem::path root = base ? base : std::filesystem::temp_directory_path() / "kestrum-tests";
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "test";
  for (char& ch : name)
    if (ch == '/') ch = '_';
  std::filesystem::path dir = root / (name + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

void RunFrames(engine::Runtime& rt, int n) {
  for (int i = 0; i < n; ++i) rt.RunFrame();
}

}  // namespace testing_support
