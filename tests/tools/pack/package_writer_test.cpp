// The package writer's zip form: entries deflate saves little on are stored plain, so the game
// reads them as a copy; the rest stay deflated (or, asked to store, every entry is plain, for a
// package sent compressed as a whole). All read back byte for byte.
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tools/pack/package_writer.h"

namespace {

TEST(PackageWriter, StoresWhatDeflateCannotShrinkAndDeflatesTheRest) {
  // The fixed seed gives the same bytes on every run, so the sizes deflate reaches, and with them
  // the expected methods, do not vary.
  std::mt19937 random(7);
  std::vector<uint8_t> noise(200000);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
  std::vector<uint8_t> text(200000);
  // Eight characters repeated 25,000 times: i % 8 stays within 0 to 7 and never picks up the
  // literal's closing null.
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<uint8_t>("kestrum "[i % 8]);
  // Deflate squeezes a tenth out of it: not worth inflating at every start.
  std::vector<uint8_t> mostlyNoise = noise;
  // Zeroes the first 20,000 bytes and leaves 180,000 random ones, so deflate does save something
  // here, yet the entry is still expected to be stored.
  std::fill(mostlyNoise.begin(), mostlyNoise.begin() + mostlyNoise.size() / 10, 0);
  const std::string out = (testing_support::TempDir() / "package.zip").string();
  std::string error;
  auto writer = pack::PackageWriter::Create(out, false, &error);
  ASSERT_TRUE(writer) << error;
  ASSERT_TRUE(writer->Add("noise.bin", noise, &error)) << error;
  ASSERT_TRUE(writer->Add("text.bin", text, &error)) << error;
  ASSERT_TRUE(writer->Add("mostly-noise.bin", mostlyNoise, &error)) << error;
  ASSERT_TRUE(writer->Add("tiny.bin", std::vector<uint8_t>(10, 1), &error)) << error;
  // The archive is opened by path below, so the commit has to succeed first; a failure ends the
  // test here.
  ASSERT_TRUE(writer->Commit(&error)) << error;

  int code = 0;
  zip_t* zip = zip_open(out.c_str(), ZIP_RDONLY, &code);
  ASSERT_TRUE(zip);
  struct Case {
    const char* entry;
    // Points at the vectors above, which outlive the loop, so no case copies 200,000 bytes.
    const std::vector<uint8_t>* bytes;
    uint16_t method;
  };
  for (const Case& c : {Case{"noise.bin", &noise, ZIP_CM_STORE}, Case{"text.bin", &text, ZIP_CM_DEFLATE},
                        Case{"mostly-noise.bin", &mostlyNoise, ZIP_CM_STORE}}) {
    zip_stat_t st;
    // Asserted rather than expected, because st holds usable values only when the lookup succeeds.
    ASSERT_EQ(zip_stat(zip, c.entry, 0, &st), 0) << c.entry;
    EXPECT_EQ(st.comp_method, c.method) << c.entry;
    std::vector<uint8_t> back(c.bytes->size());
    zip_file_t* f = zip_fopen(zip, c.entry, 0);
    ASSERT_TRUE(f) << c.entry;
    // zip_fread hands out uncompressed bytes for either method, so one comparison serves stored
    // and deflated entries alike.
    EXPECT_EQ(zip_fread(f, back.data(), back.size()), static_cast<zip_int64_t>(back.size())) << c.entry;
    zip_fclose(f);
    EXPECT_EQ(back, *c.bytes) << c.entry;
  }
  // Closes the archive without writing anything back.
  zip_discard(zip);
}

TEST(PackageWriter, StoringKeepsEveryEntryPlain) {
  std::vector<uint8_t> text(200000);
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<uint8_t>("kestrum "[i % 8]);
  const std::string out = (testing_support::TempDir() / "stored.zip").string();
  std::string error;
  // The last argument asks for plain storage. The text is the same as in the test above, where it
  // is deflated, so only this flag can change the outcome.
  auto writer = pack::PackageWriter::Create(out, false, &error, true);
  ASSERT_TRUE(writer) << error;
  ASSERT_TRUE(writer->Add("text.bin", text, &error)) << error;
  ASSERT_TRUE(writer->Add("tiny.bin", std::vector<uint8_t>(10, 1), &error)) << error;
  ASSERT_TRUE(writer->Commit(&error)) << error;
  int code = 0;
  zip_t* zip = zip_open(out.c_str(), ZIP_RDONLY, &code);
  ASSERT_TRUE(zip);
  for (const char* entry : {"text.bin", "tiny.bin"}) {
    zip_stat_t st;
    ASSERT_EQ(zip_stat(zip, entry, 0, &st), 0) << entry;
    EXPECT_EQ(st.comp_method, ZIP_CM_STORE) << entry;
  }
  // Sized from the original, so an entry that comes back short shows in the byte count as well as
  // in the contents.
  std::vector<uint8_t> back(text.size());
  zip_file_t* f = zip_fopen(zip, "text.bin", 0);
  ASSERT_TRUE(f);
  EXPECT_EQ(zip_fread(f, back.data(), back.size()), static_cast<zip_int64_t>(back.size()));
  zip_fclose(f);
  EXPECT_EQ(back, text);
  zip_discard(zip);
}

}  // namespace
