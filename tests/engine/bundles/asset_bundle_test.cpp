/*
 * Builds small asset bundles in memory with the writer, loads them back and checks what a caller
 * gets, for good bundles and for damaged ones. A Runtime is created first in each test, since the
 * registry that tracks loaded bundles by load path is one of its services. Assets are made from
 * their bytes when they are asked for, and references to other bundles are looked up at that
 * moment too, so a bundle may load well and still fail on one asset. Damaged input is made by
 * patching finished bytes, because the writer itself refuses names that are empty or repeated.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/bundles/asset_bundle.h"
#include "engine/bundles/bundle_registry.h"
#include "engine/bundles/bundle_writer.h"
#include "engine/bundles/bytes_asset.h"
#include "engine/scene/runtime.h"
#include "engine/serial/registry.h"
#include "engine/serial/template.h"

namespace {

using engine::AssetBundle;
using engine::BundleWriter;
using engine::BytesAsset;

// A component whose field is an asset: how a page refers to a font of the shared bundle.
class FontUser : public engine::Component {
 public:
  std::shared_ptr<BytesAsset> font;
  // The name given here is the key that a template's JSON uses; its string value there is the name
  // of an asset in the bundle.
  static void Describe(engine::TypeBuilder<FontUser>& t) { t.Field("font", &FontUser::font); }
};

// Covers a template with a child, plain bytes, and an asset of zero length, which must stay
// distinct from a missing one.
std::vector<uint8_t> SampleBundle() {
  return BundleWriter("Assets.UI.Sample.prefab")
      .Add("Main", "template", R"({"name": "Main", "children": [{"name": "Child"}]})")
      .Add("blob", "bytes", "0123456789")
      .Add("empty", "bytes", "")
      .Build();
}

// An error string is passed even when the caller wants none, because a null one sends the message
// to the log instead.
std::shared_ptr<AssetBundle> Load(std::vector<uint8_t> bytes, std::string* error = nullptr) {
  std::string local;
  return AssetBundle::LoadFromMemory(std::move(bytes), error ? error : &local);
}

TEST(AssetBundle, ListsNamesMainFirstAndLoadsByKind) {
  engine::Runtime rt;
  auto bundle = Load(SampleBundle());
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->loadPath(), "Assets.UI.Sample.prefab");
  EXPECT_EQ(bundle->GetAllAssetNames(), (std::vector<std::string>{"Main", "blob", "empty"}));
  auto blob = bundle->LoadAsset<BytesAsset>("blob");
  ASSERT_TRUE(blob);
  EXPECT_EQ(std::string(blob->bytes.begin(), blob->bytes.end()), "0123456789");
  EXPECT_EQ(blob->path, "blob");
  EXPECT_EQ(bundle->LoadAsset("blob"), blob);  // loaded once, then the same object
  // The result is dereferenced: an empty asset is an object without bytes, not a null pointer.
  EXPECT_TRUE(bundle->LoadAsset<BytesAsset>("empty")->bytes.empty());
  auto main = std::dynamic_pointer_cast<engine::Template>(bundle->LoadAsset("Main"));
  ASSERT_TRUE(main);
  EXPECT_FALSE(bundle->LoadAsset<BytesAsset>("Main"));  // another kind: absent
  EXPECT_FALSE(bundle->LoadAsset<engine::Template>("blob"));
  EXPECT_FALSE(bundle->LoadAsset("missing"));
  engine::SceneObject* copy = engine::Instantiate(*main);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->name, "Main");
  EXPECT_TRUE(copy->transform().Find("Child"));
}

TEST(AssetBundle, UnloadKeepsLoadedAssetsAndFreesTheLoadPath) {
  engine::Runtime rt;
  auto bundle = Load(SampleBundle());
  auto blob = bundle->LoadAsset<BytesAsset>("blob");
  std::string error;
  // A load path can be held by one loaded bundle at a time, so the same bytes are refused until
  // the first bundle is unloaded.
  EXPECT_FALSE(Load(SampleBundle(), &error));
  EXPECT_NE(error.find("loaded already"), std::string::npos) << error;
  // The lookup ignores case: the bundle was written as Assets.UI.Sample.prefab.
  EXPECT_EQ(rt.Service<engine::BundleRegistry>().Find("ASSETS.UI.SAMPLE.PREFAB"), bundle);
  // Unload empties the bundle and gives up its load path, but `blob` has its own share in the
  // asset and keeps the bytes alive.
  bundle->Unload();
  EXPECT_FALSE(bundle->isLoaded());
  EXPECT_TRUE(bundle->GetAllAssetNames().empty());
  EXPECT_FALSE(bundle->LoadAsset("blob"));
  EXPECT_EQ(std::string(blob->bytes.begin(), blob->bytes.end()), "0123456789");  // still alive
  EXPECT_FALSE(rt.Service<engine::BundleRegistry>().Find("Assets.UI.Sample.prefab"));
  EXPECT_TRUE(Load(SampleBundle()));  // the load path is free again
}

// Little-endian field writes into a built bundle, to forge hostile headers.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  // Bytes are overwritten in place and the vector never grows, so the whole field must already lie
  // inside it.
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
void Put64(std::vector<uint8_t>& b, size_t at, uint64_t v) {
  for (int i = 0; i < 8; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// `forge` is a plain function pointer, so the lambdas in the case list cannot capture anything.
struct Forgery {
  const char* name;
  void (*forge)(std::vector<uint8_t>&);
  const char* reason;  // part of the message
};

// GoogleTest finds this by argument type and prints the case's name instead of the raw bytes of
// the struct.
void PrintTo(const Forgery& f, std::ostream* os) {
  *os << f.name;
}

// One asset "a" (kind "bytes", 4 bytes) under load path "p": the fields sit at fixed places.
std::vector<uint8_t> Tiny() {
  // The offsets below are worked out from these exact strings; a longer path, name or kind moves
  // every field after it.
  return BundleWriter("p").Add("a", "bytes", "data").Build();
}
// Magic, version and header size take 12 bytes, then come the load path's 4-byte length and its
// one character: the count is at 17.
constexpr size_t kCountAt = 12 + 4 + 1;
constexpr size_t kNameLenAt = kCountAt + 4;
constexpr size_t kKindLenAt = kNameLenAt + 4 + 1;
// After the name length at 21 and the kind length at 26, the five letters of "bytes" put the
// offset at 35 and the size at 43. The header therefore ends at 51, with the 4 data bytes behind
// it.
constexpr size_t kOffsetAt = kKindLenAt + 4 + 5;
constexpr size_t kSizeAt = kOffsetAt + 8;

class HostileBundle : public testing::TestWithParam<Forgery> {};

TEST_P(HostileBundle, GivesNoBundleAndSaysWhy) {
  engine::Runtime rt;
  std::vector<uint8_t> bytes = Tiny();
  // The untouched bytes must parse first, so that the refusal below can only come from the
  // forgery.
  ASSERT_TRUE(AssetBundle::Parse(bytes, nullptr));
  GetParam().forge(bytes);
  std::string error;
  EXPECT_FALSE(Load(bytes, &error));
  EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
  // A refused bundle must leave no entry behind, or its load path would stay taken.
  EXPECT_EQ(rt.Service<engine::BundleRegistry>().LoadedCount(), 0u);
}

// Each case damages a chosen field and expects its own reason. The wrapping case matters most for
// the range check: an offset of 2^64 - 1 plus a size of 2 overflows to 1, which would seem to fit
// in 4 bytes of data. With a name length of 0, the fields behind it shift by a byte, and the kind
// length would be read from 61 05 00 00, or 1377, far past the header.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileBundle,
    testing::Values(
        Forgery{"WrongMagic", [](auto& b) { b[0] = 'X'; }, "wrong magic"},
        Forgery{"OtherVersion", [](auto& b) { Put32(b, 4, 2); }, "version 2"},
        Forgery{"HeaderPastEnd", [](auto& b) { Put32(b, 8, 100000); }, "header size"},
        Forgery{"HeaderTooSmall", [](auto& b) { Put32(b, 8, 3); }, "header size"},
        Forgery{"LoadPathPastHeader", [](auto& b) { Put32(b, 12, 0xFFFFFFF0u); }, "load path"},
        Forgery{"HugeCount", [](auto& b) { Put32(b, kCountAt, 0xFFFFFFFFu); }, "asset count"},
        Forgery{"NameLengthPastHeader", [](auto& b) { Put32(b, kNameLenAt, 0x7FFFFFFFu); }, "runs past"},
        Forgery{"EmptyName", [](auto& b) { Put32(b, kNameLenAt, 0); }, "runs past"},
        Forgery{"OffsetPastData", [](auto& b) { Put64(b, kOffsetAt, 5); }, "outside the data"},
        Forgery{"SizePastData", [](auto& b) { Put64(b, kSizeAt, 5); }, "outside the data"},
        Forgery{"OffsetPlusSizeWraps", [](auto& b) { Put64(b, kOffsetAt, ~0ull), Put64(b, kSizeAt, 2); },
                "outside the data"},
        Forgery{"SizeWraps", [](auto& b) { Put64(b, kSizeAt, ~0ull); }, "outside the data"},
        Forgery{"Truncated", [](auto& b) { b.resize(11); }, "shorter than a header"},
        Forgery{"UnusedHeaderBytes",
                [](auto& b) {
                  // The header grows from 51 to 52 bytes, so one byte in it belongs to no field.
                  Put32(b, 8, static_cast<uint32_t>(kSizeAt + 8 + 1));  // the data now starts a byte later
                  // Only 3 data bytes are left after the move. With the old size of 4 the asset
                  // would lie outside the data, and that fault could hide the one meant here.
                  Put64(b, kSizeAt, 3);
                },
                "unused bytes"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(AssetBundle, RefusesEmptyAndRepeatedNames) {
  engine::Runtime rt;
  // The writer throws on a repeated name, so the repeat has to be patched into a finished bundle.
  std::vector<uint8_t> twice = BundleWriter("p").Add("a", "bytes", "1").Add("b", "bytes", "2").Build();
  // Rename "b" to "a" in place: both names are one byte long.
  const size_t second = std::string(twice.begin(), twice.end()).find(std::string("\x01\0\0\0b", 5));
  // The match begins at the name's length field, 01 00 00 00, so the letter is 4 bytes further on.
  // The search string is given its length because it contains zero bytes.
  twice[second + 4] = 'a';
  std::string error;
  EXPECT_FALSE(Load(twice, &error));
  EXPECT_NE(error.find("used twice"), std::string::npos) << error;
  EXPECT_THROW(BundleWriter("p").Add("", "bytes", "x"), std::invalid_argument);
  EXPECT_THROW(BundleWriter("p").Add("a", "bytes", "x").Add("a", "bytes", "y"), std::invalid_argument);
}

TEST(AssetBundle, EveryTruncationAndByteFlipIsSafe) {
  engine::Runtime rt;
  const std::vector<uint8_t> good = SampleBundle();
  // Every proper prefix must be refused, the empty one included; the cut stops one byte short of
  // the whole bundle.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    std::vector<uint8_t> part(good.begin(), good.begin() + static_cast<long>(cut));
    EXPECT_FALSE(AssetBundle::Parse(part, nullptr)) << cut;
  }
  // Any byte set to any of a few values: a bundle or none, never a crash (the sanitizer run
  // catches a stray read); whatever parses must also list and load without trouble.
  for (size_t at = 0; at < good.size(); ++at) {
    // The values sit at the edges of a byte, so length and offset fields become zero, very large
    // or slightly wrong.
    for (uint8_t v : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
      std::vector<uint8_t> bad = good;
      bad[at] = v;
      std::string error;
      if (auto bundle = AssetBundle::Parse(bad, &error)) {
        // Reading each entry's bytes makes a bad range that slipped through parsing show itself
        // here.
        for (const std::string& name : bundle->GetAllAssetNames()) (void)bundle->EntryBytes(name);
      } else {
        EXPECT_FALSE(error.empty());
      }
    }
  }
  // The fixed seed gives the same noise in each run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int i = 0; i < 2000; ++i) {
    std::vector<uint8_t> noise(random() % 200);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
    // Every second sample long enough for it gets the right magic; otherwise nearly all noise
    // would be refused at the first check and the later ones never reached.
    if (i % 2 == 0 && noise.size() >= 4) std::memcpy(noise.data(), "KBDL", 4);
    (void)AssetBundle::Parse(noise, nullptr);
  }
}

TEST(AssetBundle, NotABundleIsLoggedWhenNoErrorTextIsAsked) {
  engine::Runtime rt;
  // The capture has to exist before the load, as the message is logged during the call.
  engine::LogCapture log;
  EXPECT_FALSE(AssetBundle::LoadFromMemory({1, 2, 3}));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "not an asset bundle"));
}

class CrossBundle : public testing::Test {
 protected:
  // The type name must match the one in the page's JSON below, or the template could not create
  // the component.
  void SetUp() override { engine::ComponentRegistry::Global().Register<FontUser>("FontUser"); }
  static std::vector<uint8_t> Shared() {
    return BundleWriter("Assets.UI.Common.prefab").Add("font", "bytes", "glyphs").Build();
  }
  // The page calls the font by a local name, "ui/font", which the reference maps to the load path
  // and asset name in the other bundle. The path is in lower case on purpose here: it must still
  // find Assets.UI.Common.prefab.
  static std::vector<uint8_t> Page() {
    return BundleWriter("Assets.UI.Page.prefab")
        .Add("Page", "template",
             R"({"name": "Page", "components": [{"type": "FontUser", "font": "ui/font"}]})")
        .AddReference("ui/font", "assets.ui.common.prefab", "font")
        .Build();
  }
};

TEST_F(CrossBundle, ReferenceResolvesAgainstALoadedDependency) {
  engine::Runtime rt;
  auto shared = Load(Shared());
  auto page = Load(Page());
  ASSERT_TRUE(shared && page);
  auto font = page->LoadAsset<BytesAsset>("ui/font");
  // Pointers are compared, not contents: a reference must give the dependency's object and no
  // second copy.
  EXPECT_EQ(font, shared->LoadAsset<BytesAsset>("font"));  // the dependency's own object
  auto tmpl = page->LoadAsset<engine::Template>("Page");
  ASSERT_TRUE(tmpl);
  engine::SceneObject* copy = engine::Instantiate(*tmpl);
  ASSERT_TRUE(copy && copy->GetComponent<FontUser>());
  EXPECT_EQ(copy->GetComponent<FontUser>()->font, font);
}

TEST_F(CrossBundle, ReferenceToAFailedDependencyReadsAsAbsentWithAWarning) {
  engine::Runtime rt;
  engine::LogCapture log;
  // The page loads without its dependency, because the reference is not followed until the asset
  // is asked for.
  auto page = Load(Page());
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->LoadAsset<BytesAsset>("ui/font"));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "which is not loaded"));
  // The template that needs it cannot be made; that is an error naming the bundle asset.
  EXPECT_FALSE(page->LoadAsset<engine::Template>("Page"));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "asset 'Page'"));
}

TEST_F(CrossBundle, ReferenceLoopsEnd) {
  engine::Runtime rt;
  engine::LogCapture log;
  // Asset x of a points to y of b, which points back to x. Both bundles load, and following the
  // chain has to give up by itself.
  auto a = Load(BundleWriter("a").AddReference("x", "b", "y").Build());
  auto b = Load(BundleWriter("b").AddReference("y", "a", "x").Build());
  ASSERT_TRUE(a && b);
  EXPECT_FALSE(a->LoadAsset("x"));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "too long"));
  // Adding the kind "ref" by hand gets past AddReference, so the entry holds text that is no
  // reference. The bundle still loads and the fault appears with the asset.
  auto broken = Load(BundleWriter("c").Add("r", "ref", "not json").Build());
  EXPECT_FALSE(broken->LoadAsset("r"));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "a reference needs"));
}

TEST(AssetBundle, UnknownKindIsAnError) {
  engine::Runtime rt;
  engine::LogCapture log;
  // Parsing does not judge the kind, so an unknown one costs only that asset and not the bundle.
  auto bundle = Load(BundleWriter("k").Add("x", "hologram", "?").Build());
  ASSERT_TRUE(bundle);
  EXPECT_FALSE(bundle->LoadAsset("x"));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "unknown asset kind 'hologram'"));
}

}  // namespace
