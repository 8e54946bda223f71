// Web requests for file:// and jar:file:// locations, from a folder and from a zip archive.
#include <gtest/gtest.h>
#include <zip.h>

#include <fstream>

#include "engine/io/web_request.h"
#include "tests/support/test_support.h"

using namespace engine;

namespace {

std::filesystem::path MakeFolderPackage(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir / "assets/AssetBundles");
  std::ofstream(dir / "assets/AssetBundles/dep.all") << "ABDT";
  std::ofstream(dir / "secret.txt") << "outside";
  return dir;
}

std::filesystem::path MakeZipPackage(const std::filesystem::path& file) {
  int code = 0;
  zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  static const char kText[] = "ABDT";
  zip_source_t* src = zip_source_buffer(z, kText, 4, 0);
  zip_file_add(z, "assets/AssetBundles/dep.all", src, 0);
  zip_close(z);
  return file;
}

// Polls a request the way game code does: once per frame, from the main thread.
int FramesUntilDone(Runtime& rt, const std::shared_ptr<WebRequest>& r) {
  int frames = 0;
  while (!r->isDone() && frames < 100) {
    rt.RunFrame();
    ++frames;
  }
  return frames;
}

TEST(WebRequestTest, ReadsFromFolderAndZipAndFinishesNextFrame) {
  const auto dir = testing_support::TempDir();
  const auto folder = MakeFolderPackage(dir / "pkg");
  const auto zip = MakeZipPackage(dir / "pkg.zip");
  Runtime rt;
  for (const auto& archive : {folder, zip}) {
    rt.RunFrame();
    auto r = WebRequest::Get("jar:file://" + archive.string() + "!/assets/AssetBundles/dep.all");
    EXPECT_FALSE(r->isDone());  // never in the frame it started
    EXPECT_EQ(FramesUntilDone(rt, r), 1);
    EXPECT_EQ(r->error(), "");
    EXPECT_EQ(r->text(), "ABDT");
  }
  auto plain = WebRequest::Get("file://" + (folder / "secret.txt").string());
  FramesUntilDone(rt, plain);
  EXPECT_EQ(plain->text(), "outside");
}

TEST(WebRequestTest, RefusesEntriesLeavingTheArchiveAndReportsMissing) {
  const auto dir = testing_support::TempDir();
  const auto folder = MakeFolderPackage(dir / "pkg");
  Runtime rt;
  const std::string base = "jar:file://" + (folder / "assets").string() + "!/";
  struct Case {
    std::string url;
    std::string error;
  };
  const Case cases[] = {
      {base + "../secret.txt", "refused"},
      {base + "AssetBundles/../../secret.txt", "refused"},
      {"jar:file://" + folder.string() + "!//etc/passwd", "refused"},
      {base + "AssetBundles/none.kestrum", "no entry"},
      {"jar:file://" + folder.string() + "/assets/AssetBundles/dep.all", "!/"},
      {"http://example.com/x", "unsupported"},
  };
  for (const Case& c : cases) {
    auto r = WebRequest::Get(c.url);
    FramesUntilDone(rt, r);
    ASSERT_TRUE(r->isDone());
    EXPECT_NE(r->error().find(c.error), std::string::npos) << c.url << " -> " << r->error();
    EXPECT_TRUE(r->bytes().empty());
  }
}

}  // namespace
