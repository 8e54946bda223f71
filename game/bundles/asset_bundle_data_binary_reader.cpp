/*
 * Parses the binary dependency data into the base class's two maps. After the magic come the name
 * count and table, then records up to the end of the stream, their full names and dependencies
 * given as indexes into that table. BinaryInput decodes the fields and throws AssetBundleDataError
 * with the byte offset on malformed ones. The dependList links stay absent until Analyze runs.
 */
#include "game/bundles/asset_bundle_data_binary_reader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace game {
namespace {

class BinaryInput {
 public:
  explicit BinaryInput(MemoryStream& stream) : stream_(stream) {}

  int32_t Int(std::string_view what) {
    uint8_t b[4];
    const size_t at = stream_.Position();
    if (stream_.Read(b, 4) != 4) Fail(at, "data ends inside the " + std::string(what));
    // Widened to unsigned before shifting, since a top byte of 0x80 or more would not fit a signed
    // int. Bytes 2C 01 00 00 give 300.
    return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
  }

  std::string String(std::string_view what) {
    const size_t at = stream_.Position();
    uint32_t length = 0;
    // Seven bits per byte, lowest group first, the high bit announcing another byte: AC 02 gives
    // 44 + (2 << 7) = 300. At shift 28 the loop either breaks or fails, so no shift goes beyond
    // 28.
    for (int shift = 0;; shift += 7) {
      const int b = stream_.ReadByte();
      if (b < 0) Fail(at, "data ends inside the length of the " + std::string(what));
      // The fifth byte holds only the top four bits of a 32-bit length.
      if (shift == 28 && (b & 0xF0) != 0)
        Fail(at, "length of the " + std::string(what) + " is not a 32-bit value");
      length |= static_cast<uint32_t>(b & 0x7F) << shift;
      if ((b & 0x80) == 0) break;
      if (shift == 28) Fail(at, "length of the " + std::string(what) + " is not a 32-bit value");
    }
    if (length > static_cast<uint32_t>(INT32_MAX)) Fail(at, "negative length of the " + std::string(what));
    if (length > stream_.Remaining()) {
      Fail(at, "data ends inside the " + std::string(what) + " (" + std::to_string(length) +
                   " bytes announced, " + std::to_string(stream_.Remaining()) + " left)");
    }
    std::span<const uint8_t> bytes = stream_.Unread().first(length);
    std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Unread does not advance the stream, so the bytes just copied are skipped here.
    stream_.Skip(length);
    return text;
  }

  [[noreturn]] void Fail(size_t at, const std::string& message) const {
    throw AssetBundleDataError("dependency file (binary), byte " + std::to_string(at) + ": " + message);
  }

  MemoryStream& stream() { return stream_; }

 private:
  MemoryStream& stream_;
};

}  // namespace

void AssetBundleDataBinaryReader::Read(MemoryStream& stream) {
  StreamCloser closer{stream};
  if (stream.Remaining() < 4) return;
  uint8_t magic[4];
  stream.Read(magic, 4);
  // A different magic returns quietly with no records added, as does input of under four bytes;
  // malformed data after this point throws.
  if (magic[0] != 'A' || magic[1] != 'B' || magic[2] != 'D' || magic[3] != 'B') return;

  BinaryInput in(stream);
  const size_t countAt = stream.Position();
  const int32_t count = in.Int("name count");
  if (count < 0) in.Fail(countAt, "negative name count " + std::to_string(count));
  std::vector<std::string> names;
  // Each name takes at least one byte: a hostile count cannot make us reserve more than the file.
  names.reserve(std::min<size_t>(static_cast<size_t>(count), stream.Remaining()));
  for (int32_t i = 0; i < count; ++i) names.push_back(in.String("name"));
  // The name table holds every full name: as many records as names, at most.
  infoMap.reserve(infoMap.size() + names.size());
  shortName2FullName.reserve(shortName2FullName.size() + names.size());

  auto name = [&](std::string_view what) -> const std::string& {
    const size_t at = stream.Position();
    const int32_t index = in.Int(what);
    if (index < 0 || index >= count) {
      in.Fail(at, std::string(what) + " index " + std::to_string(index) + " is outside the name table of " +
                      std::to_string(count));
    }
    return names[static_cast<size_t>(index)];
  };

  // No record count is stored, so stray bytes too few for a record are read as the start of one
  // and fail.
  while (stream.Position() != stream.Length()) {
    auto abd = std::make_shared<AssetBundleData>();
    abd->debugName = in.String("debug name");
    abd->fullName = name("full name");
    abd->shortName = in.String("short name");
    abd->hash = in.String("hash");
    abd->compositeType = static_cast<AssetBundleExportType>(in.Int("export type"));
    const size_t depAt = stream.Position();
    const int32_t deps = in.Int("dependency count");
    if (deps < 0) in.Fail(depAt, "negative dependency count " + std::to_string(deps));
    RegisterShortName(*abd);
    // Each dependency is a 4-byte index, so the bytes left bound the reservation: with 40 left, a
    // count of 1000000 reserves 10.
    abd->dependencies.reserve(std::min<size_t>(static_cast<size_t>(deps), stream.Remaining() / 4));
    for (int32_t i = 0; i < deps; ++i) abd->dependencies.push_back(name("dependency"));
    // A repeated full name replaces the earlier record, while a repeated short name stays with the
    // full name registered first.
    Store(std::move(abd));
  }
}

}  // namespace game
