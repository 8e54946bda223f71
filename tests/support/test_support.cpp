/*
 * Gives tests their scratch folders, runs external commands through the shell, and reads back the
 * files those commands leave. PackAssets is a thin layer over RunCommand, and ReadJson over
 * ReadText, so failures surface as a status or a value for the test to check.
 */
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace testing_support {

std::filesystem::path TempDir() {
  static std::atomic<int> counter{0};
  const char* base = std::getenv("KESTRUM_TEST_TMP");
  std::filesystem::path root = base ? base : std::filesystem::temp_directory_path() / "kestrum-tests";
  // Null while no test is running, as in SetUpTestSuite, so a folder made there is named "test".
  // The process id and counter still keep such folders apart.
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "test";
  // Parameterized tests have slashes in their names, which would otherwise nest folders.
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

CommandResult RunCommand(const std::string& command) {
  CommandResult r;
  // popen only captures stdout, hence the redirect; in a compound command it covers just the last
  // part.
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  const int raw = pclose(p);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

CommandResult PackAssets(const std::string& packTool, const std::filesystem::path& assets,
                         const std::filesystem::path& out, const std::string& extraArgs) {
  // extraArgs is appended as it is, so it must begin with its own space, as " --folder" does.
  return RunCommand(packTool + " --assets " + assets.string() + " --out " + out.string() + extraArgs);
}

std::string ReadText(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

nlohmann::json ReadJson(const std::filesystem::path& p) {
  return nlohmann::json::parse(ReadText(p), nullptr, false);
}

std::vector<nlohmann::json> ReadJsonLines(const std::filesystem::path& p) {
  std::vector<nlohmann::json> lines;
  std::ifstream in(p);
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

}  // namespace testing_support
