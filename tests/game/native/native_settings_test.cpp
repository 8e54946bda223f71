// The native names come from native.json (data folder first, then package), defaults otherwise.
#include "game/native/native_settings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/test_support.h"

namespace {

using game::NativeSettings;

// Writes native.json into a data folder, a package folder or neither, starts a runtime on the two
// and reads the settings back as a service. The first request for the service loads the file, so
// files must be written before it, and a log capture must be in place by then to see the warnings.
// A file in the data folder replaces the package's file as a whole. Unusable files or entries lead
// to a warning and the default value.
struct Folders {
  std::filesystem::path data = testing_support::TempDir() / "data";
  std::filesystem::path package = testing_support::TempDir() / "package";
  Folders() {
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(package);
  }
  engine::RuntimeConfig Config() const {
    engine::RuntimeConfig config;
    config.dataDir = data.string();
    config.packagePath = package.string();
    return config;
  }
};

// The temporary stream closes at the end of the statement, so the text is on disk before a runtime
// looks for it.
void Write(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path) << text;
}

TEST(NativeSettingsTest, DefaultsWithoutAFile) {
  Folders folders;
  engine::Runtime rt(folders.Config());
  engine::LogCapture log;
  const auto& s = rt.Service<NativeSettings>();
  const NativeSettings defaults;
  EXPECT_EQ(s.playerActivityClass, defaults.playerActivityClass);
  EXPECT_EQ(s.currentActivityField, "currentActivity");
  EXPECT_EQ(s.adCallbackInterface, defaults.adCallbackInterface);
  EXPECT_NE(s.facebookShareClass, s.messengerShareClass);
  // Having no file is a normal state and logs nothing, unlike a broken file.
  EXPECT_TRUE(log.Lines().empty());
}

TEST(NativeSettingsTest, TheDataFolderOverridesThePackage) {
  Folders folders;
  Write(folders.package / "native.json",
        R"({"adCallbackInterface": "pkg.Callback", "facebookShareClass": "pkg.Fb"})");
  // The dollar sign must be accepted, since Java uses it in the binary names of nested classes.
  Write(folders.data / "native.json", R"({"adCallbackInterface": "data.Callback$Inner"})");
  engine::Runtime rt(folders.Config());
  const auto& s = rt.Service<NativeSettings>();
  EXPECT_EQ(s.adCallbackInterface, "data.Callback$Inner");
  EXPECT_EQ(s.facebookShareClass, NativeSettings().facebookShareClass);  // one file, not a merge
}

TEST(NativeSettingsTest, ThePackageFileIsReadWhenTheDataFolderHasNone) {
  Folders folders;
  Write(folders.package / "native.json", R"({"messengerShareClass": "pkg.Messenger"})");
  engine::Runtime rt(folders.Config());
  EXPECT_EQ(rt.Service<NativeSettings>().messengerShareClass, "pkg.Messenger");
}

TEST(NativeSettingsTest, ABrokenFileWarnsAndKeepsEveryDefault) {
  // In order: JSON cut off after a valid entry, valid JSON that is not an object, an empty file,
  // and bytes that are not UTF-8. The first shows that "a.B" is not kept from a file that fails
  // further on.
  const char* files[] = {R"({"playerActivityClass": "a.B",)", "[1, 2]", "", "\xff\xfe"};
  for (const char* text : files) {
    SCOPED_TRACE(text);
    Folders folders;
    Write(folders.data / "native.json", text);
    engine::Runtime rt(folders.Config());
    engine::LogCapture log;
    EXPECT_EQ(rt.Service<NativeSettings>().playerActivityClass, NativeSettings().playerActivityClass);
    // A single warning covers the whole file, and it has to give the path.
    ASSERT_EQ(log.Count(engine::LogLevel::Warning), 1);
    EXPECT_TRUE(log.Contains((folders.data / "native.json").string()));
    EXPECT_TRUE(log.Contains("using the defaults"));
  }
}

// Each bad entry is named and keeps its default; the good ones are used.
TEST(NativeSettingsTest, BadEntriesKeepTheirDefaults) {
  Folders folders;
  // A dot is fine in a class name but not in a field name, which is one identifier. The number 42
  // has the wrong type, and "colour" is not a known key.
  Write(folders.data / "native.json", R"({
    "playerActivityClass": "com.x.Player; rm -rf /",
    "currentActivityField": "a.b",
    "adCallbackInterface": 42,
    "facebookShareClass": "../Fb",
    "messengerShareClass": "ok.Messenger",
    "colour": "blue"})");
  engine::Runtime rt(folders.Config());
  engine::LogCapture log;
  const auto& s = rt.Service<NativeSettings>();
  const NativeSettings defaults;
  EXPECT_EQ(s.playerActivityClass, defaults.playerActivityClass);
  EXPECT_EQ(s.currentActivityField, defaults.currentActivityField);
  EXPECT_EQ(s.adCallbackInterface, defaults.adCallbackInterface);
  EXPECT_EQ(s.facebookShareClass, defaults.facebookShareClass);
  EXPECT_EQ(s.messengerShareClass, "ok.Messenger");
  // Four refused values and one unknown key make five warnings, so the good entry adds none.
  EXPECT_EQ(log.Count(engine::LogLevel::Warning), 5);
  for (const char* key :
       {"'playerActivityClass' must be a Java class name", "'currentActivityField' must be a Java identifier",
        "'adCallbackInterface'", "'facebookShareClass'", "unknown setting 'colour'"})
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, key)) << key;
}

}  // namespace
