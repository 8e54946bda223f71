/*
 * Gives tests their own folders, runs shell commands with captured output, reads result files back
 * and estimates how many frames a level takes. PackAssets goes through RunCommand. ReadJson goes
 * through ReadText and yields a discarded value on bad input, while ReadJsonLines parses line by
 * line and throws. LevelFrameBudget takes its numbers from the level table, the scene and the
 * templates, all read with ReadJson.
 */
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace testing_support {

std::filesystem::path TempDir() {
  static std::atomic<int> counter{0};
  const char* base = std::getenv("KESTRUM_TEST_TMP");
  std::filesystem::path root = base ? base : std::filesystem::temp_directory_path() / "kestrum-tests";
  // Null when no test is running, as in SetUpTestSuite; the folder is then named "test".
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "test";
  // Parameterized tests have slashes in their names, which would otherwise nest folders.
  for (char& ch : name)
    if (ch == '/') ch = '_';
  // The process id separates test processes running side by side, the counter separates calls
  // within one: a test calling twice gets names ending in -0 and -1.
  std::filesystem::path dir = root / (name + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
  // A process id can come round again, so a folder left by an earlier run is emptied first.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

void RunFrames(engine::Runtime& rt, int n) {
  for (int i = 0; i < n; ++i) rt.RunFrame();
}

CommandResult RunCommand(const std::string& command) {
  CommandResult r;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  // Only after reading to the end of the output: closing earlier could cut off a command that is
  // still writing.
  const int raw = pclose(p);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

CommandResult PackAssets(const std::string& packTool, const std::filesystem::path& assets,
                         const std::filesystem::path& out, const std::string& extraArgs) {
  // extraArgs is joined on as it is, so it has to bring its own leading space, as in " --meshopt".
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

namespace testing_support {
namespace {

// The length along the track ("Distance") of the track-object component on a template's root.
double TemplateLength(const std::filesystem::path& assets, const std::string& prefab) {
  const nlohmann::json t = ReadJson(assets / "resources" / (prefab + ".prefab.json"));
  // The first component with the field wins; a template without one gives 0, so its slot counts
  // only the gap.
  for (const nlohmann::json& c : t.value("components", nlohmann::json::array()))
    if (c.contains("Distance")) return c["Distance"].get<double>();
  return 0.0;
}

}  // namespace

int LevelFrameBudget(const std::filesystem::path& assets, int level, int fps) {
  const nlohmann::json table = ReadJson(assets / "resources/ConfigAsset/LevelValue.json");
  const nlohmann::json& rows = table["param"];
  // Level 1 is row 0; a level outside the table makes at() throw.
  const nlohmann::json& row = rows.at(static_cast<size_t>(level - 1));
  // Fruit of type id t come from the scene's "Food_" + (t + 1), each an instance of a template.
  std::map<std::string, std::string> prefabOf;
  const nlohmann::json scene = ReadJson(assets / "scenes/main.scene.json");
  for (const nlohmann::json& o : scene["objects"])
    if (o.contains("prefab") && o.contains("name")) prefabOf[o["name"].get<std::string>()] = o["prefab"].get<std::string>();
  double track = 0.0;
  for (const nlohmann::json& entry : row["FruitTypesNew"]) {
    const std::string text = entry.get<std::string>();
    const size_t colon = text.find(':');
    const int type = std::stoi(text.substr(0, colon)), count = std::stoi(text.substr(colon + 1));
    const std::string prefab = type < 0 ? "Prefab/Food_0" : prefabOf.at("Food_" + std::to_string(type + 1));
    // An entry "2:5" is five pieces of the scene object Food_3; with a template length of 4 it
    // adds 5 * (4 + 6) = 50.
    track += count * (TemplateLength(assets, prefab) + 6.0);
  }
  track += TemplateLength(assets, "Prefab/FinishEnemy") + 6.0 + 20.0;  // the gate, to where it ends the level
  const double speed = row.value("Speed", 12.0);
  const double travel = track / speed * fps;
  // A track of 600 at speed 12 and 60 fps travels for 3000 frames, which gives 3750 + 120 + 60 =
  // 3930.
  return static_cast<int>(travel * 1.25) + 2 * fps + 600 / 10;  // the main page comes within a second
}

}  // namespace testing_support
