// Web requests for file:// and jar:file:// locations, from a folder and from a zip archive.
#include <gtest/gtest.h>
#include <zip.h>

#include <cstring>
#include <fstream>

#include "engine/io/package.h"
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

// A zip whose one entry, 64 KiB of zeros deflated to a few hundred bytes, claims `claimed` bytes
// in both its local header and the central directory.
std::filesystem::path ZipClaiming(const std::filesystem::path& file, uint32_t claimed) {
  static const std::vector<char> zeros(64 * 1024, 0);
  int code = 0;
  zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  zip_file_add(z, "big.bin", zip_source_buffer(z, zeros.data(), zeros.size(), 0), 0);
  zip_close(z);
  std::string bytes = testing_support::ReadText(file);
  auto patch = [&bytes, claimed](const char* signature, size_t field) {
    const size_t at = bytes.find(signature, 0, 4);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos) std::memcpy(&bytes[at + field], &claimed, 4);
  };
  patch("PK\x03\x04", 22);
  patch("PK\x01\x02", 24);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  return file;
}

// The directory's sizes are claims: a forged one is refused (too large for the compressed bytes)
// or found out while reading, and never becomes an allocation of its own.
TEST(WebRequestTest, ZipEntriesWithForgedSizesFailTheRequest) {
  const auto dir = testing_support::TempDir();
  Runtime rt;
  struct Case {
    uint32_t claimed;
    const char* error;  // "" for an entry that reads whole
  };
  const Case cases[] = {
      {64 * 1024, ""},
      {0xFFFFFFF0u, "more than its compressed size allows"},  // 4 GiB
      {1000, "damaged"},
      {64 * 1024 + 1, "damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.claimed);
    const auto zip = ZipClaiming(dir / ("claim" + std::to_string(c.claimed) + ".zip"), c.claimed);
    auto r = WebRequest::Get("jar:file://" + zip.string() + "!/big.bin");
    FramesUntilDone(rt, r);
    ASSERT_TRUE(r->isDone());
    if (*c.error == 0) {
      EXPECT_EQ(r->error(), "");
      EXPECT_EQ(r->bytes().size(), 64u * 1024u);
    } else {
      EXPECT_NE(r->error().find(c.error), std::string::npos) << r->error();
      EXPECT_NE(r->error().find("big.bin"), std::string::npos) << r->error();
      EXPECT_TRUE(r->bytes().empty());
    }
  }
}

// Requests inside the runtime's own archive read through the package it has open: the file need
// not be opened again (here it is gone from its folder, and is still read), while the answers,
// refusals and missing entries stay as they are and another archive is opened as before.
TEST(WebRequestTest, RequestsInsideASharedArchiveReadThroughIt) {
  const auto dir = testing_support::TempDir();
  const auto zip = MakeZipPackage(dir / "shared.zip");
  const auto other = MakeZipPackage(dir / "other.zip");
  std::unique_ptr<Package> package = Package::Open(zip.string(), nullptr);
  ASSERT_TRUE(package);
  Runtime rt;
  rt.Service<WebRequests>().ShareArchive(package.get());
  std::filesystem::remove(zip);
  const std::string base = "jar:file://" + zip.string() + "!/";
  struct Case {
    std::string url;
    std::string error;  // "" for one that reads "ABDT"
  };
  const Case cases[] = {
      {base + "assets/AssetBundles/dep.all", ""},
      {"jar:file://" + other.string() + "!/assets/AssetBundles/dep.all", ""},
      {base + "assets/AssetBundles/none.kestrum", "no entry 'assets/AssetBundles/none.kestrum' in " + zip.string()},
      {base + "../outside", "refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto r = WebRequest::Get(c.url);
    EXPECT_EQ(FramesUntilDone(rt, r), 1);
    if (c.error.empty()) {
      EXPECT_EQ(r->error(), "");
      EXPECT_EQ(r->text(), "ABDT");
    } else {
      EXPECT_NE(r->error().find(c.error), std::string::npos) << r->error();
    }
  }
}

}  // namespace
