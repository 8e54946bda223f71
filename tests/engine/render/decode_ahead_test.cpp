// Meshes decoded ahead of their loads on worker threads (start-up's hint): every load answers
// what it answers without the hint and reads storage as often, a broken file fails with the same
// words, and what a decoding logged is written when its load takes it, once. And the allocations
// of threads doing start-up's work ahead are counted apart from the game's.
// Sounds are decoded ahead the same way.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <memory>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/assets/mesh.h"
#include "engine/assets/resources.h"
#include "engine/audio/audio.h"
#include "engine/io/package.h"
#include "engine/log/alloc_counter.h"
#include "engine/log/alloc_role.h"
#include "engine/log/log.h"
#include "engine/render/render.h"
#include "tests/support/test_support.h"

using namespace engine;

namespace {

const std::filesystem::path kSource(KESTRUM_SOURCE_DIR);

class DecodeAheadTest : public ::testing::Test {
 protected:
  DecodeAheadTest() { RegisterRenderComponents(); }
  Runtime rt{RuntimeConfig{"", "", 50.0}};
};

// Long enough for the decoders to finish on an idle machine; on a busy one some loads find their
// file still queued or under way, and the answers must be the same either way.
void LetTheDecodersRun() {
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

TEST_F(DecodeAheadTest, LoadsAnswerWhatTheyAnswerWithoutTheHint) {
  const std::string assets = (kSource / "assets").string();
  Resources plain(Package::Open(assets, nullptr));
  Resources hinted(Package::Open(assets, nullptr));
  hinted.DecodeAhead(std::type_index(typeid(Mesh)),
                     {"meshes/apple.glb", "meshes/board.glb", "meshes/lime.glb", "meshes/missing.glb",
                      "../escape.glb", "meshes/apple.glb#slice0", "meshes/apple.glb"});
  LetTheDecodersRun();
  for (const char* address :
       {"meshes/board.glb", "meshes/apple.glb#slice0", "meshes/apple.glb#slice3", "meshes/apple.glb#slice9",
        "meshes/lime.glb#slice1", "meshes/apple.glb#slice4", "meshes/lime.glb", "meshes/missing.glb",
        "meshes/board.glb"}) {
    SCOPED_TRACE(address);
    const auto expected = plain.Load<Mesh>(address);
    const auto got = hinted.Load<Mesh>(address);
    ASSERT_EQ(bool(got), bool(expected));
    if (!got) continue;
    EXPECT_EQ(got->path, expected->path);
    EXPECT_EQ(got->name, expected->name);
    EXPECT_EQ(got->positions, expected->positions);
    EXPECT_EQ(got->normals, expected->normals);
    EXPECT_EQ(got->submeshes, expected->submeshes);
    EXPECT_EQ(got->bounds.center, expected->bounds.center);
  }
  EXPECT_EQ(hinted.storageReads(), plain.storageReads());
}

TEST_F(DecodeAheadTest, WhatADecodingLoggedIsWrittenByItsLoadAndFailuresFailAsBefore) {
  const auto dir = testing_support::TempDir() / "pkg";
  std::filesystem::create_directories(dir / "resources/meshes");
  std::filesystem::copy_file(kSource / "tests/engine/render/fixtures/optional_unknown.gltf",
                             dir / "resources/meshes/ahead_unknown.gltf");
  std::ofstream(dir / "resources/meshes/broken.glb") << "glTF but not really";
  Resources plain(Package::Open(dir.string(), nullptr));
  Resources hinted(Package::Open(dir.string(), nullptr));
  LogCapture log;
  hinted.DecodeAhead(std::type_index(typeid(Mesh)), {"meshes/ahead_unknown.gltf", "meshes/broken.glb"});
  LetTheDecodersRun();
  EXPECT_TRUE(log.Lines().empty()) << "held until a load takes the file: " << log.Lines().front().message;

  EXPECT_TRUE(hinted.Load<Mesh>("meshes/ahead_unknown.gltf"));
  EXPECT_TRUE(hinted.Load<Mesh>("meshes/ahead_unknown.gltf#triangle"));
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0].level, LogLevel::Warning);
  EXPECT_EQ(log.Lines()[0].message,
            "resources/meshes/ahead_unknown.gltf: ignores the glTF extension 'EXT_made_up_extras', which the "
            "game does not read");

  log.Clear();
  EXPECT_FALSE(plain.Load<Mesh>("meshes/broken.glb"));
  const std::vector<LogCapture::Line> expected = log.Lines();
  ASSERT_EQ(expected.size(), 1u);
  log.Clear();
  EXPECT_FALSE(hinted.Load<Mesh>("meshes/broken.glb"));
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0].message, expected[0].message);
}

// A file that parses but one of whose meshes cannot be made (here: drawn as lines): the decoder
// makes the others, and the broken one fails its load in the words of a plain load.
TEST_F(DecodeAheadTest, AMeshTheDecoderCouldNotMakeFailsItsLoadAsBefore) {
  const auto dir = testing_support::TempDir() / "pkg";
  std::filesystem::create_directories(dir / "resources/meshes");
  std::ifstream in(kSource / "tests/engine/render/fixtures/triangle.gltf");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string mesh = R"({"name": "triangle", "primitives": [{"attributes": {"POSITION": 0, "NORMAL": 1, "TEXCOORD_0": 2, "COLOR_0": 3}, "indices": 4}]})";
  const size_t at = text.find(mesh);
  ASSERT_NE(at, std::string::npos);
  std::string lines = mesh;
  lines.replace(lines.find("\"triangle\""), 10, "\"lines\"");
  lines.replace(lines.find("\"indices\": 4"), 12, "\"indices\": 4, \"mode\": 1");
  text.insert(at + mesh.size(), ", " + lines);
  std::ofstream(dir / "resources/meshes/two.gltf") << text;
  Resources plain(Package::Open(dir.string(), nullptr));
  Resources hinted(Package::Open(dir.string(), nullptr));
  hinted.DecodeAhead(std::type_index(typeid(Mesh)), {"meshes/two.gltf"});
  LetTheDecodersRun();
  for (const char* address : {"meshes/two.gltf#lines", "meshes/two.gltf#triangle", "meshes/two.gltf#lines"}) {
    SCOPED_TRACE(address);
    std::string expected, got;
    std::shared_ptr<Mesh> expectedMesh, gotMesh;
    try {
      expectedMesh = std::static_pointer_cast<Mesh>(plain.LoadOrThrow(address, std::type_index(typeid(Mesh))));
    } catch (const LoadError& e) {
      expected = e.what();
    }
    try {
      gotMesh = std::static_pointer_cast<Mesh>(hinted.LoadOrThrow(address, std::type_index(typeid(Mesh))));
    } catch (const LoadError& e) {
      got = e.what();
    }
    EXPECT_EQ(got, expected);
    if (std::string_view(address).ends_with("#lines")) {
      EXPECT_NE(expected.find("only triangle lists are read"), std::string::npos) << expected;
    }
    ASSERT_EQ(bool(gotMesh), bool(expectedMesh));
    if (gotMesh) {
      EXPECT_EQ(gotMesh->positions, expectedMesh->positions);
      EXPECT_EQ(gotMesh->colors, expectedMesh->colors);
      EXPECT_EQ(gotMesh->uvs, expectedMesh->uvs);
    }
  }
}

TEST_F(DecodeAheadTest, AResourcesGoingWhileItsDecodersWorkIsSafe) {
  const std::string assets = (kSource / "assets").string();
  for (int i = 0; i < 3; ++i) {
    Resources hinted(Package::Open(assets, nullptr));
    hinted.DecodeAhead(std::type_index(typeid(Mesh)), {"meshes/track.glb", "meshes/kitchen.glb", "meshes/apple.glb"});
    if (i == 1) {
      EXPECT_TRUE(hinted.Load<Mesh>("meshes/kitchen.glb"));
    }
  }
}

TEST(LogHold, HoldsThisThreadsLinesUntilWrittenWhereTheyBelong) {
  LogCapture log;
  std::vector<LogCapture::Line> held;
  std::thread worker([&] {
    LogHold hold;
    Log::Warning("made ahead", "apple");
    held = hold.Take();
  });
  worker.join();
  Log::Info("the game's own line");
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0].message, "the game's own line");
  ASSERT_EQ(held.size(), 1u);
  LogHold::Write(held);
  ASSERT_EQ(log.Lines().size(), 2u);
  EXPECT_EQ(log.Lines()[1].level, LogLevel::Warning);
  EXPECT_EQ(log.Lines()[1].message, "made ahead");
  EXPECT_EQ(log.Lines()[1].context, "apple");
}

TEST(AheadAllocations, AThreadDoingStartUpsWorkAheadIsCountedApart) {
  const uint64_t before = alloc_counter::Allocations();
  const uint64_t aheadBefore = alloc_counter::AheadAllocations();
  std::thread worker([] {
    alloc_role::MarkAheadWork();
    std::vector<std::unique_ptr<int>> made;
    for (int i = 0; i < 10; ++i) made.push_back(std::make_unique<int>(i));
  });
  worker.join();
  EXPECT_GE(alloc_counter::AheadAllocations() - aheadBefore, 10u);
  EXPECT_LT(alloc_counter::Allocations() - before, 10u) << "only the thread's start, on this thread, counts as the game's";
}

}  // namespace

// The sounds decoded beside the game's thread: each clip is the one a plain load makes, a broken
// file warns in the same words when its clip is asked for (not before), and an Audio going while
// its decoder works is safe.
TEST(SoundsDecodedAhead, ClipsAndWarningsAreTheOnesOfAPlainLoad) {
  const auto dir = testing_support::TempDir() / "sounds";
  std::filesystem::create_directories(dir / "resources/sounds");
  for (const char* name : {"clang", "jingle"})
    std::filesystem::copy_file(kSource / "assets/resources/sounds" / (std::string(name) + ".wav"),
                               dir / "resources/sounds" / (std::string(name) + ".wav"));
  std::ofstream(dir / "resources/sounds/broken.wav") << "RIFF but not really";
  std::ofstream(dir / "resources/sounds/Not_A_Name.wav") << "never read";
  const std::vector<std::string> names = {"clang", "broken", "jingle", "missing", "Not_A_Name"};
  auto run = [&](bool ahead) {
    Runtime rt{RuntimeConfig{dir.string(), "", 50.0}};
    Audio audio(rt);
    LogCapture log;
    if (ahead) audio.DecodeAhead();
    LetTheDecodersRun();
    EXPECT_TRUE(log.Lines().empty()) << "held until the clip is asked for: " << log.Lines().front().message;
    std::vector<std::vector<float>> clips;
    for (const std::string& name : names) {
      const SoundClip* clip = audio.Clip(name);
      clips.push_back(clip ? clip->samples : std::vector<float>{});
      clips.back().push_back(clip ? float(clip->sampleRate * 10 + clip->channels) : -1.0f);
    }
    std::vector<std::string> lines;
    for (const LogCapture::Line& l : log.Lines()) lines.push_back(l.message);
    return std::make_pair(clips, lines);
  };
  const auto plain = run(false);
  const auto ahead = run(true);
  EXPECT_EQ(ahead.first, plain.first);
  EXPECT_EQ(ahead.second, plain.second);
  ASSERT_EQ(plain.second.size(), 3u);  // broken, missing, not a name
  EXPECT_GT(plain.first[0].size(), 1000u);

  for (int i = 0; i < 3; ++i) {
    Runtime rt{RuntimeConfig{dir.string(), "", 50.0}};
    Audio audio(rt);
    audio.DecodeAhead();
    if (i == 1) {
      EXPECT_TRUE(audio.Clip("jingle"));
    }
  }
}
