#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "game/bundles/asset_bundle_data_binary_reader.h"
#include "game/bundles/asset_bundle_data_reader.h"
#include "tools/pack/dep_writer.h"

namespace {

using game::AssetBundleData;
using game::AssetBundleDataError;
using game::AssetBundleDataReader;
using game::AssetBundleExportType;
using game::MemoryStream;

// A missing fixture is reported here by name, and the caller then goes on with empty data.
std::vector<uint8_t> ReadFixture(const std::string& name) {
  std::ifstream in(std::string(KESTRUM_BUNDLE_FIXTURES) + "/dep/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), {}};
}

// A plain literal ends at its first zero byte when it becomes a string_view. Data with zeros
// inside has to be passed as a std::string with an explicit length.
std::vector<uint8_t> Bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

// Reads the data with the reader its magic asks for, as the manager does.
std::unique_ptr<AssetBundleDataReader> ReadDep(const std::vector<uint8_t>& data) {
  // Returns null when the data has no known form, which callers check or rely on not happening.
  auto reader = game::ChooseDepReader(data);
  if (!reader) return nullptr;
  MemoryStream stream(data);
  reader->Read(stream);
  // Read takes over closing the stream, so callers have nothing left to do with it.
  EXPECT_TRUE(stream.IsClosed());
  return reader;
}

// The type is a plain integer so that tests can use values that match no named export type.
AssetBundleData Record(std::string debugName, std::string fullName, std::string shortName, int32_t type,
                       std::vector<std::string> deps) {
  AssetBundleData abd;
  abd.debugName = std::move(debugName);
  abd.fullName = std::move(fullName);
  abd.shortName = std::move(shortName);
  // Built from the field and not from the parameter, whose content has just been moved away. Each
  // full name thus gets its own hash, so a mix-up between records would show.
  abd.hash = "h-" + abd.fullName;
  abd.compositeType = static_cast<AssetBundleExportType>(type);
  abd.dependencies = std::move(deps);
  return abd;
}

// The dependencies must match in order and with repeats. The last two checks hold only for records
// fresh from Read, before Analyze has marked them and filled their dependency list.
void ExpectSame(const AssetBundleData& want, const AssetBundleData& got) {
  EXPECT_EQ(want.debugName, got.debugName);
  EXPECT_EQ(want.fullName, got.fullName);
  EXPECT_EQ(want.shortName, got.shortName);
  EXPECT_EQ(want.hash, got.hash);
  EXPECT_EQ(want.compositeType, got.compositeType);
  EXPECT_EQ(want.dependencies, got.dependencies);
  EXPECT_FALSE(got.isAnalyzed);
  EXPECT_FALSE(got.dependList.has_value());
}

class DepFixture : public testing::TestWithParam<const char*> {};

// Each fixture file is a different form of the same records, so one expected list serves for all
// of them.
TEST_P(DepFixture, HoldsTheExpectedRecords) {
  std::ifstream in(std::string(KESTRUM_BUNDLE_FIXTURES) + "/dep/expected.json");
  const nlohmann::json expected = nlohmann::json::parse(in);
  auto reader = ReadDep(ReadFixture(GetParam()));
  ASSERT_TRUE(reader);
  ASSERT_EQ(reader->infoMap.size(), expected["records"].size());
  for (const auto& r : expected["records"]) {
    AssetBundleData want = Record(r["debugName"], r["fullName"], r["shortName"], r["compositeType"],
                                  r["dependencies"].get<std::vector<std::string>>());
    // The fixtures have their own hashes, so the one made up by the helper is replaced.
    want.hash = r["hash"];
    auto got = reader->GetAssetBundleInfo(want.fullName);
    ASSERT_TRUE(got) << want.fullName;
    ExpectSame(want, *got);
    EXPECT_EQ(reader->GetFullName(want.shortName), want.fullName);
    // This compares pointers: both lookups have to lead to the same record object, not to equal
    // copies.
    EXPECT_EQ(reader->GetAssetBundleInfoByShortName(want.shortName), got);
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, DepFixture,
                         testing::Values("text_lf.all", "text_crlf.all", "text_trailing.all", "binary.all"));

TEST(DepReader, FixtureFormsPickTheirReader) {
  const auto textReader = ReadDep(ReadFixture("text_lf.all"));
  const auto binaryReader = ReadDep(ReadFixture("binary.all"));
  const auto& text = *textReader;
  const auto& binary = *binaryReader;
  EXPECT_EQ(typeid(text), typeid(AssetBundleDataReader));
  EXPECT_EQ(typeid(binary), typeid(game::AssetBundleDataBinaryReader));
}

// The records are chosen for what a reader might be tempted to tidy up: a dependency listed twice,
// a negative type, text outside ASCII, an empty short name and a dependency that no record
// provides. Reading keeps all of it as written and does not check that dependencies exist.
TEST(DepReader, WriterRoundTripsInBothForms) {
  const std::vector<AssetBundleData> records = {
      Record("ui/common", "c.kestrum", "assets.common.prefab", 1, {}),
      Record("ui/Main", "m.kestrum", "assets.main.prefab", 3, {"c.kestrum"}),
      Record("odd type", "o.kestrum", "odd", 5, {"c.kestrum", "m.kestrum", "c.kestrum"}),
      Record("ünïcode ☃", "u.kestrum", "ünïcode", -7, {}),
      Record("empty short", "e.kestrum", "", 4, {"missing.kestrum"}),
  };
  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    auto reader = ReadDep(binary ? pack::WriteDepBinary(records) : pack::WriteDepText(records));
    ASSERT_TRUE(reader);
    ASSERT_EQ(reader->infoMap.size(), records.size());
    for (const AssetBundleData& want : records) {
      auto got = reader->GetAssetBundleInfo(want.fullName);
      ASSERT_TRUE(got) << want.fullName;
      ExpectSame(want, *got);
    }
    EXPECT_EQ(static_cast<int32_t>(reader->GetAssetBundleInfo("o.kestrum")->compositeType), 5);
  }
}

TEST(DepReader, BinaryWriterUsesLongLengthPrefixes) {
  // A name of 300 bytes needs a two-byte 7-bit prefix; one of 20000 bytes, three.
  const std::vector<AssetBundleData> records = {
      Record(std::string(300, 'd'), std::string(20000, 'f'), "s", 1, {})};
  // The prefix holds seven bits per byte, lowest first, with the top bit set while more bytes
  // follow. So 300 = 2 * 128 + 44 is written as AC 02, and 20000 as A0 9C 01; one byte reaches
  // only to 127.
  auto reader = ReadDep(pack::WriteDepBinary(records));
  ASSERT_TRUE(reader);
  ExpectSame(records[0], *reader->GetAssetBundleInfo(std::string(20000, 'f')));
}

TEST(DepReader, TextWriterRefusesWhatTheTextFormCannotHold) {
  // An empty line where a debug name belongs ends the list, so an empty debug name would hide its
  // own record and those after it. The other two cases hold a line end inside a value, which would
  // shift the lines that follow; a lone carriage return counts as one.
  EXPECT_THROW(pack::WriteDepText(std::vector{Record("", "x", "x", 1, {})}), pack::DepWriteError);
  EXPECT_THROW(pack::WriteDepText(std::vector{Record("a\nb", "x", "x", 1, {})}), pack::DepWriteError);
  EXPECT_THROW(pack::WriteDepText(std::vector{Record("a", "x", "x", 1, {"y\r"})}), pack::DepWriteError);
}

TEST(DepReader, TextEdgeCases) {
  // Magic, two characters and an empty line: no records.
  EXPECT_TRUE(ReadDep(Bytes("ABDT\r\n\n"))->infoMap.empty());
  // The first two line feeds are the free characters of the head. The third is an empty line in
  // place of a debug name, which stops the reading before "rest".
  EXPECT_TRUE(ReadDep(Bytes("ABDT\n\n\nrest\nis\nignored\n"))->infoMap.empty());
  // Characters 5 and 6 are skipped unread, even when they are multi-byte.
  auto skipped = ReadDep(Bytes("ABDT☃éd\nf\ns\nh\n1\n0\n--\n"));
  ASSERT_TRUE(skipped->GetAssetBundleInfo("f"));
  // Whole characters are skipped, not bytes: the two take three and two bytes in UTF-8. If only
  // two bytes were skipped, the remainder would end up in front of the "d".
  EXPECT_EQ(skipped->GetAssetBundleInfo("f")->debugName, "d");
  // Zero dependencies: exactly one separator line, then the next debug name; the last line needs
  // no line end. Decimals may carry a sign and blanks.
  auto reader = ReadDep(Bytes("ABDT\r\na\nfa\nsa\nha\n 2 \n0\n<--->\nb\nfb\nsb\nhb\n\t+3\t\n -0 \nsep"));
  // The separator's text is not looked at: "<--->" and "sep" serve equally well here.
  ASSERT_EQ(reader->infoMap.size(), 2u);
  EXPECT_EQ(reader->GetAssetBundleInfo("fa")->compositeType, AssetBundleExportType::Root);
  EXPECT_EQ(reader->GetAssetBundleInfo("fb")->compositeType, AssetBundleExportType::RootAsset);
  auto last = ReadDep(Bytes("ABDT\r\na\nfa\nsa\nha\n1\n1\ndep\n-"));
  // The single "-" at the end is enough to show that the dependency line before it was complete.
  EXPECT_EQ(last->GetAssetBundleInfo("fa")->dependencies, std::vector<std::string>{"dep"});
  // Bare carriage returns end lines too.
  auto cr = ReadDep(Bytes("ABDT\r\ra\rfa\rsa\rha\r1\r0\r-\r"));
  EXPECT_TRUE(cr->GetAssetBundleInfo("fa"));
}

// The two lookups treat duplicates in opposite ways. A full name keeps its last record, while a
// short name keeps the first full name it was given. Looking up "short" goes first to
// "same.kestrum" and from there to the record called "second", although that record's own short
// name is "short2".
TEST(DepReader, DuplicateNamesKeepLastRecordAndFirstShortName) {
  const std::vector<AssetBundleData> records = {
      Record("first", "same.kestrum", "short", 1, {}),
      Record("second", "same.kestrum", "short2", 2, {}),
      Record("third", "other.kestrum", "short", 3, {}),
  };
  for (bool binary : {false, true}) {
    auto reader = ReadDep(binary ? pack::WriteDepBinary(records) : pack::WriteDepText(records));
    EXPECT_EQ(reader->GetAssetBundleInfo("same.kestrum")->debugName, "second");
    EXPECT_EQ(reader->GetFullName("short"), "same.kestrum");
    EXPECT_EQ(reader->GetAssetBundleInfoByShortName("short")->debugName, "second");
    EXPECT_EQ(reader->GetFullName("short2"), "same.kestrum");
    // Unknown names give an empty result and do not throw.
    EXPECT_FALSE(reader->GetFullName("unknown"));
    EXPECT_FALSE(reader->GetAssetBundleInfo(""));
    EXPECT_FALSE(reader->GetAssetBundleInfo("SAME.KESTRUM"));  // keys are case-sensitive
  }
}

TEST(DepReader, WrongMagicLeavesReaderEmpty) {
  // A reader given the wrong magic, or too few bytes for one, stores nothing and does not throw.
  // The first literal is cut at its zero byte by the conversion, but its magic survives, and that
  // is what counts here.
  for (const char* data : {"ABDB\x01\x00\x00\x00", "ABDX\r\nname", "ABD", "", "xyz"}) {
    AssetBundleDataReader text;
    MemoryStream s1(Bytes(data));
    text.Read(s1);
    EXPECT_TRUE(text.infoMap.empty()) << data;
  }
  // The same for the binary reader: the text magic, a file that is too short, and a wrong first
  // character.
  for (const char* data : {"ABDT\r\na\nf\ns\nh\n1\n0\n-\n", "ABD", "XBDB\0\0\0\0"}) {
    game::AssetBundleDataBinaryReader binary;
    MemoryStream s2(Bytes(data));
    binary.Read(s2);
    EXPECT_TRUE(binary.infoMap.empty()) << data;
  }
  // The form is chosen on the first bytes: too short, a byte-order mark, another magic.
  for (const char* data : {"ABDT",
                           "\xEF\xBB\xBF"
                           "ABDT\r\n",
                           "ABCT\r\n", ""})
    EXPECT_FALSE(game::ChooseDepReader(Bytes(data))) << data;
  EXPECT_TRUE(game::ChooseDepReader(Bytes("ABD\xE2\x98\x83")));  // any other fourth character: binary
}

// `text` follows one good record, so every case also shows what happens to a record read before
// the fault.
struct BrokenText {
  const char* name;
  const char* text;
};

void PrintTo(const BrokenText& c, std::ostream* os) {
  *os << c.name;
}

class BrokenTextFile : public testing::TestWithParam<BrokenText> {};

// The head is sound, so choosing a reader works and the fault appears only in Read. Exactly one
// record must remain: the good one is kept and the broken one is not stored in part.
TEST_P(BrokenTextFile, FailsAndKeepsEarlierRecords) {
  // Every case begins with one good record.
  const std::string data = std::string("ABDT\r\ngood\ngf\ngs\ngh\n1\n0\n<--->\n") + GetParam().text;
  auto reader = game::ChooseDepReader(Bytes(data));
  ASSERT_TRUE(reader);
  MemoryStream stream(Bytes(data));
  EXPECT_THROW(reader->Read(stream), AssetBundleDataError);
  EXPECT_TRUE(stream.IsClosed());
  EXPECT_TRUE(reader->GetAssetBundleInfo("gf"));
  EXPECT_EQ(reader->infoMap.size(), 1u);
}

// 2147483648 is one more than a signed 32-bit integer can hold. HugeCount is a valid number with a
// single dependency behind it, so the reader has to fail at the end of the data. The cases that
// end inside or just after the last dependency fail because no separator line follows; without it
// nothing shows that the record is complete.
INSTANTIATE_TEST_SUITE_P(Cases, BrokenTextFile,
                         testing::Values(BrokenText{"TypeNotDecimal", "b\nbf\nbs\nbh\nroot\n0\n-\n"},
                                         BrokenText{"TypeWithJunk", "b\nbf\nbs\nbh\n1x\n0\n-\n"},
                                         BrokenText{"TypeOverflow", "b\nbf\nbs\nbh\n2147483648\n0\n-\n"},
                                         BrokenText{"CountEmpty", "b\nbf\nbs\nbh\n1\n\n-\n"},
                                         BrokenText{"CountDoubleSign", "b\nbf\nbs\nbh\n1\n+-1\n-\n"},
                                         BrokenText{"CountNegative", "b\nbf\nbs\nbh\n1\n-1\n-\n"},
                                         BrokenText{"EndsAfterDebugName", "b\n"},
                                         BrokenText{"EndsAfterHash", "b\nbf\nbs\nbh"},
                                         BrokenText{"EndsInsideDependencies", "b\nbf\nbs\nbh\n1\n3\nd1\nd2"},
                                         BrokenText{"EndsBeforeSeparator", "b\nbf\nbs\nbh\n1\n0\n"},
                                         BrokenText{"EndsInsideLastDependency", "b\nbf\nbs\nbh\n1\n1\nd"},
                                         BrokenText{"EndsAfterLastDependency", "b\nbf\nbs\nbh\n1\n1\nd1\r\n"},
                                         BrokenText{"HugeCount", "b\nbf\nbs\nbh\n1\n2147483647\nd1\n"}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(DepReader, ShortNameOfABrokenRecordLeadsNowhere) {
  // The short name is registered once the count is read, before the dependencies; the record
  // itself is never stored, so the short name finds no record.
  AssetBundleDataReader reader;
  // The count promises two dependencies, but the data ends inside the first.
  MemoryStream stream(Bytes("ABDT\r\nb\nbf\nbs\nbh\n1\n2\nonly-one"));
  EXPECT_THROW(reader.Read(stream), AssetBundleDataError);
  EXPECT_EQ(reader.GetFullName("bs"), "bf");
  EXPECT_FALSE(reader.GetAssetBundleInfoByShortName("bs"));
}

TEST(DepReader, BinaryEndingAfterNameTableHasNoRecords) {
  auto reader =
      ReadDep(Bytes(std::string("ABDB\x02\0\0\0\x01"
                                "a\x01"
                                "b",
                                12)));
  ASSERT_TRUE(reader);
  // The binary form stores no number of records, so data that ends right where a record could
  // begin is a complete file. The lengths 12 and 8 are given because the literals contain zero
  // bytes. They are also split after \x01, since a following "a" or "b" would be taken as part of
  // the hexadecimal escape.
  EXPECT_TRUE(reader->infoMap.empty());
  EXPECT_TRUE(ReadDep(Bytes(std::string("ABDB\0\0\0\0", 8)))->infoMap.empty());
}

// The truncation test works out positions from the exact lengths of these strings, so changing one
// here means changing the sums there.
std::vector<uint8_t> GoodBinary() {
  return pack::WriteDepBinary(std::vector{Record("one", "a.kestrum", "sa", 1, {}),
                                          Record("two", "b.kestrum", "sb", 3, {"a.kestrum"})});
}

TEST(DepReader, EveryTruncationOfABinaryFileFailsCleanly) {
  // The whole file is 94 bytes: 8 for the magic and the number of names, 20 for the two names with
  // their length bytes, 31 for the first record and 35 for the second. The second is longer by the
  // 4 bytes of its one dependency index.
  const std::vector<uint8_t> full = GoodBinary();
  // Where the first record ends: the records before any cut there stay.
  const size_t firstEnd = full.size() - (1 + 3 + 4 + 1 + 2 + 1 + 11 + 4 + 4 + 4);
  // The loop stops short of the full length, so the second record is incomplete or absent in every
  // round.
  for (size_t cut = 5; cut < full.size(); ++cut) {
    std::vector<uint8_t> part(full.begin(), full.begin() + static_cast<long>(cut));
    game::AssetBundleDataBinaryReader reader;
    MemoryStream stream(part);
    // Two cuts look like proper ends: byte 28, right after the name table, and byte 59, right
    // after the first record. Anywhere else the data stops inside a value or between the fields of
    // a record.
    const bool boundary = cut == firstEnd || cut == 8 + 1 + 9 + 1 + 9;
    if (boundary) {
      EXPECT_NO_THROW(reader.Read(stream)) << cut;
    } else {
      EXPECT_THROW(reader.Read(stream), AssetBundleDataError) << cut;
    }
    // From byte 59 on the first record is there even in the rounds where Read throws, because it
    // was stored before the second was begun.
    EXPECT_EQ(reader.GetAssetBundleInfo("a.kestrum") != nullptr, cut >= firstEnd) << cut;
    EXPECT_FALSE(reader.GetAssetBundleInfo("b.kestrum")) << cut;
  }
}

// Cut at every byte, a text file either fails or ends exactly after a whole record (its
// separator line begun); what it stores is always the records as written, never a cut name.
class TextTruncation : public testing::TestWithParam<const char*> {};

// The expected outcome for each cut is worked out from the positions of the separator lines,
// independently of the reader.
TEST_P(TextTruncation, FailsOrStopsAfterAWholeRecord) {
  std::ifstream in(std::string(KESTRUM_BUNDLE_FIXTURES) + "/dep/expected.json");
  const nlohmann::json expected = nlohmann::json::parse(in);
  const std::vector<uint8_t> full = ReadFixture(GetParam());
  // Where each line starts, after the six characters of the head.
  std::vector<size_t> lineStart;
  // Lines are found by their line feed alone, so in the file with CR LF the carriage return counts
  // as part of its line and a pair is not taken for two line ends.
  for (size_t at = 6; at < full.size();) {
    lineStart.push_back(at);
    while (at < full.size() && full[at] != '\n') ++at;
    ++at;
  }
  // An end marker, so that the line after the last separator has a position even when the file
  // stops there.
  lineStart.push_back(full.size());
  // Per record: where its separator line starts and where the line after it starts.
  std::vector<std::pair<size_t, size_t>> separators;
  size_t line = 0;
  for (const auto& r : expected["records"]) {
    line += 6 + r["dependencies"].size();
    separators.emplace_back(lineStart[line], lineStart[line + 1]);
    ++line;
  }
  // Starts with the bare magic and ends with the uncut file. The short cuts go straight to the
  // text reader, since ChooseDepReader would refuse four bytes.
  for (size_t cut = 4; cut <= full.size(); ++cut) {
    SCOPED_TRACE("cut at byte " + std::to_string(cut));
    std::vector<uint8_t> part(full.begin(), full.begin() + static_cast<long>(cut));
    size_t whole = 0;
    // A cut within the six-character head leaves no record begun, which reads as an empty list and
    // not as a fault.
    bool endsAtRecord = cut <= 6;
    for (const auto& [start, next] : separators) {
      // One byte of the separator makes the record before it whole, so that record is stored
      // whether or not the reading fails later.
      if (cut > start) ++whole;
      // Reading ends well only if the cut lies within a separator line or directly after it. One
      // byte further a new record has begun and cannot be finished.
      endsAtRecord |= cut > start && cut <= next;
    }
    AssetBundleDataReader reader;
    MemoryStream stream(part);
    if (endsAtRecord) {
      EXPECT_NO_THROW(reader.Read(stream));
    } else {
      EXPECT_THROW(reader.Read(stream), AssetBundleDataError);
    }
    // An ASSERT, because the loop below expects exactly this many records to be present.
    ASSERT_EQ(reader.infoMap.size(), whole);
    for (size_t i = 0; i < whole; ++i) {
      const auto& r = expected["records"][i];
      auto got = reader.GetAssetBundleInfo(r["fullName"].get<std::string>());
      ASSERT_TRUE(got);
      EXPECT_EQ(got->dependencies, r["dependencies"].get<std::vector<std::string>>());
      EXPECT_EQ(got->debugName, r["debugName"]);
    }
  }
}

// The test expects a failure for any cut beyond the last separator line, so it fits only fixtures
// that end with that line.
INSTANTIATE_TEST_SUITE_P(Forms, TextTruncation, testing::Values("text_lf.all", "text_crlf.all"));

TEST(DepReader, CarriageReturnsAloneEndLinesLikeLineFeeds) {
  // The same records with each kind of line end read alike (and a large file with carriage
  // returns only reads in linear time: bench/bundles).
  std::vector<AssetBundleData> records;
  for (int i = 0; i < 50; ++i)
    records.push_back(Record("d" + std::to_string(i), "f" + std::to_string(i), "s", 1, {"f0", "f1"}));
  const std::vector<uint8_t> crlf = pack::WriteDepText(records);
  for (const char* end : {"\r", "\n"}) {
    // The head's two free characters stay two: the line end twice.
    std::string text = std::string("ABDT") + end + end;
    // The six characters of the head have been written already, so copying starts behind them.
    // Each CR LF pair becomes one line end of the kind being tested; other bytes are taken over
    // unchanged.
    for (size_t i = 6; i < crlf.size(); ++i) {
      if (crlf[i] == '\r' && i + 1 < crlf.size() && crlf[i + 1] == '\n') {
        text += end;
        // Steps over the line feed of the pair, which would otherwise be copied as a second line
        // end.
        ++i;
      } else {
        text += static_cast<char>(crlf[i]);
      }
    }
    auto reader = ReadDep(Bytes(text));
    ASSERT_TRUE(reader);
    ASSERT_EQ(reader->infoMap.size(), records.size());
    for (const AssetBundleData& want : records) ExpectSame(want, *reader->GetAssetBundleInfo(want.fullName));
  }
}

// `tail` begins where a second record would start, so the full-name and dependency indexes in it
// refer to the two names of the head, 0 and 1.
struct BrokenBinary {
  const char* name;
  std::vector<uint8_t> tail;  // after a name table of two names ("a.kestrum", "b.kestrum")
};

void PrintTo(const BrokenBinary& c, std::ostream* os) {
  *os << c.name;
}

class BrokenBinaryFile : public testing::TestWithParam<BrokenBinary> {};

// The bytes are put together by hand and not by the writer, so these tests also pin down the
// layout itself and would notice if reader and writer changed together.
std::vector<uint8_t> BinaryHead() {
  std::vector<uint8_t> head = Bytes("ABDB");
  // The number of names, as a 32-bit integer with the lowest byte first.
  for (uint8_t b : {2, 0, 0, 0}) head.push_back(b);
  for (const char* name : {"a.kestrum", "b.kestrum"}) {
    // Both names are nine bytes long, which fits into a single length byte.
    head.push_back(9);
    for (const char* c = name; *c; ++c) head.push_back(static_cast<uint8_t>(*c));
  }
  // One good record: "one", full name 0, "sa", "h", type 1, no dependencies.
  const std::string record("\x03one\0\0\0\0\x02sa\x01h\x01\0\0\0\0\0\0\0", 21);
  // The length 21 keeps the zero bytes: 4 for "one" with its prefix, 4 for the name index, 3 for
  // "sa", 2 for "h", and 4 each for the type and the number of dependencies.
  head.insert(head.end(), record.begin(), record.end());
  return head;
}

// As with the broken text files, the fault lies in the second record and must not cost the first.
TEST_P(BrokenBinaryFile, FailsAndKeepsEarlierRecords) {
  std::vector<uint8_t> data = BinaryHead();
  data.insert(data.end(), GetParam().tail.begin(), GetParam().tail.end());
  game::AssetBundleDataBinaryReader reader;
  MemoryStream stream(data);
  EXPECT_THROW(reader.Read(stream), AssetBundleDataError);
  EXPECT_TRUE(stream.IsClosed());
  EXPECT_TRUE(reader.GetAssetBundleInfo("a.kestrum"));
  EXPECT_EQ(reader.infoMap.size(), 1u);
}

// With two names, index 2 is the first one outside the table. The prefix 90 4E means 16 + 78 * 128
// = 10000 bytes, with one byte left to read. A prefix has at most five bytes, and the fifth may
// add only four bits: 1F goes beyond 32 bits, while 0F fits but gives the bit pattern of -1, which
// is refused as a length. The count FE FF FF FF is -2.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenBinaryFile,
    testing::Values(BrokenBinary{"FullNameIndexTooHigh", {1, 'x', 2, 0, 0, 0}},
                    BrokenBinary{"FullNameIndexNegative", {1, 'x', 0xFF, 0xFF, 0xFF, 0xFF}},
                    BrokenBinary{"DependencyIndexOutside",
                                 {1, 'x', 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0}},
                    BrokenBinary{"NegativeDependencyCount",
                                 {1, 'x', 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}},
                    BrokenBinary{"StringLongerThanData", {0x90, 0x4E, 'x'}},
                    BrokenBinary{"LengthPrefixTooLong", {0x80, 0x80, 0x80, 0x80, 0x80, 0x01}},
                    BrokenBinary{"LengthPrefixOverflow", {0xFF, 0xFF, 0xFF, 0xFF, 0x1F}},
                    BrokenBinary{"NegativeLength", {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
                    BrokenBinary{"EndsInsideLengthPrefix", {0x80}},
                    BrokenBinary{"EndsInsideInteger", {1, 'x', 1, 0}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(DepReader, BinaryNameTableFaults) {
  // The number of names is -1, then 5 with a single name present, then the largest positive value
  // with no names at all, and last a number cut off after two of its four bytes. The very large
  // one has to end in the reader's own error, not in a failed allocation.
  for (std::string data : {std::string("ABDB\xFF\xFF\xFF\xFF", 8),
                           std::string("ABDB\x05\0\0\0\x01"
                                       "a",
                                       10),
                           std::string("ABDB\xFF\xFF\xFF\x7F", 8), std::string("ABDB\x01\0", 6)}) {
    game::AssetBundleDataBinaryReader reader;
    MemoryStream stream(Bytes(data));
    EXPECT_THROW(reader.Read(stream), AssetBundleDataError);
    EXPECT_TRUE(reader.infoMap.empty());
  }
}

// Two records that depend on each other must not keep Analyze running forever. The text form is
// used for both parts; Analyze works on the records after reading.
TEST(DepReader, AnalyzeResolvesCyclesAndStopsAtMissingRecords) {
  const std::vector<AssetBundleData> records = {
      Record("a", "a", "a", 1, {"b"}),
      Record("b", "b", "b", 1, {"a"}),
      Record("c", "c", "c", 1, {"a", "b"}),
  };
  auto reader = ReadDep(pack::WriteDepText(records));
  reader->Analyze();
  auto a = reader->GetAssetBundleInfo("a");
  auto b = reader->GetAssetBundleInfo("b");
  auto c = reader->GetAssetBundleInfo("c");
  ASSERT_TRUE(a->dependList && b->dependList && c->dependList);
  // The links are weak pointers and have to be locked before use. With owning pointers, "a" and
  // "b" would keep each other alive after the reader is gone.
  EXPECT_EQ((*a->dependList)[0].lock(), b);
  EXPECT_EQ((*b->dependList)[0].lock(), a);
  // The links keep the order of the dependency names, so the second link of "c" is "b".
  EXPECT_EQ((*c->dependList)[1].lock(), b);
  EXPECT_TRUE(a->isAnalyzed && b->isAnalyzed && c->isAnalyzed);

  auto broken = ReadDep(pack::WriteDepText(
      std::vector{Record("x", "x", "x", 1, {"y", "gone", "y"}), Record("y", "y", "y", 1, {})}));
  auto x = broken->GetAssetBundleInfo("x");
  // Analyzing a single record follows its dependencies as well. The missing "gone" is reported by
  // an exception, but the work on the other dependencies is still done, as the checks below show.
  EXPECT_THROW(broken->Analyze(x), AssetBundleDataError);
  ASSERT_TRUE(x->dependList);
  // The missing record keeps its place as an empty link, so positions in this list still match
  // those in `dependencies`.
  ASSERT_EQ(x->dependList->size(), 3u);
  EXPECT_TRUE((*x->dependList)[0].lock());
  EXPECT_FALSE((*x->dependList)[1].lock());
  EXPECT_TRUE(x->isAnalyzed);
  EXPECT_TRUE(broken->GetAssetBundleInfo("y")->isAnalyzed);
  EXPECT_NO_THROW(broken->Analyze(x));  // already marked: nothing more to do
}

TEST(DepReader, AnalyzeFollowsLongChainsWithoutRecursion) {
  std::vector<AssetBundleData> records;
  // One call per link would need a call stack 100000 levels deep, so the walk has to keep its own
  // list of records still to visit.
  const int n = 100000;
  // Record i depends on i + 1, and the last one points back to "0". The chain is therefore also a
  // loop, which ends only because records already marked are not visited again.
  for (int i = 0; i < n; ++i)
    records.push_back(Record("d", std::to_string(i), "s", 1, {i + 1 < n ? std::to_string(i + 1) : "0"}));
  auto reader = ReadDep(pack::WriteDepBinary(records));
  reader->Analyze(reader->GetAssetBundleInfo("0"));
  // The last record is the farthest from the start, so finding it marked shows that the walk went
  // through the whole chain.
  EXPECT_TRUE(reader->GetAssetBundleInfo(std::to_string(n - 1))->isAnalyzed);
}

}  // namespace
