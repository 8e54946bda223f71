#pragma once
// The dependency file "dep.all": one AssetBundleData per bundle, found by full name (the file
// name) or by short name (the lower-cased load path). This reader takes the text form ("ABDT");
// AssetBundleDataBinaryReader takes the binary form ("ABDB") and replaces only Read.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

#include "game/bundles/asset_bundle_data.h"
#include "game/bundles/memory_stream.h"

namespace game {

// A dependency file that breaks off or holds a field it cannot hold. The records read before the
// fault stay in the reader.
class AssetBundleDataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Exact, byte-for-byte keys, looked up by string_view without building a string.
struct ExactStringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
template <class V>
using ExactStringMap = std::unordered_map<std::string, V, ExactStringHash, std::equal_to<>>;

class AssetBundleDataReader {
 public:
  virtual ~AssetBundleDataReader() = default;

  ExactStringMap<std::shared_ptr<AssetBundleData>> infoMap;  // full name -> record (last one wins)
  ExactStringMap<std::string> shortName2FullName;            // short name -> full name (first one wins)

  // Fills the maps from a stream positioned at the start of the file. A magic of another form
  // leaves the maps empty without a word; a broken file throws AssetBundleDataError. The stream is
  // closed either way once reading stops.
  virtual void Read(MemoryStream& stream);

  // Resolves every record's dependList. Throws AssetBundleDataError on a dependency without a
  // record (its slot stays empty; records already resolved stay resolved).
  void Analyze();
  void Analyze(const std::shared_ptr<AssetBundleData>& abd);

  std::optional<std::string> GetFullName(std::string_view shortName) const;
  std::shared_ptr<AssetBundleData> GetAssetBundleInfoByShortName(std::string_view shortName) const;
  std::shared_ptr<AssetBundleData> GetAssetBundleInfo(std::string_view fullName) const;

 protected:
  // Registers a record the way both forms do: the short name only if new, the record replacing
  // any earlier one of its full name.
  void RegisterShortName(const AssetBundleData& abd);
  void Store(std::shared_ptr<AssetBundleData> abd);
};

// The reader for the form the data announces: at least 5 bytes starting with "ABD", then "T" for
// the text form and anything else for the binary form. None for data of neither form (a
// byte-order mark in front of the magic included).
std::unique_ptr<AssetBundleDataReader> ChooseDepReader(std::span<const uint8_t> data);

// What the start of data that is no dependency file holds, for a message: "it is empty", "it
// starts with a byte-order mark ...", "it starts with the bytes ...".
std::string DescribeDepHead(std::span<const uint8_t> data);

}  // namespace game
