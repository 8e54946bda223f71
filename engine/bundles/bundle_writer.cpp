/*
 * Collects named assets in the order they are added and lays them out as one byte vector: fixed
 * header, table, then data. The text and reference forms of adding both end in the span form,
 * which holds the checks. Build only reads the collected items, so it can be called again.
 */
#include "engine/bundles/bundle_writer.h"

#include <nlohmann/json.hpp>

#include "engine/bundles/bundle_format.h"

namespace engine {
namespace {

// Writes the low 32 bits, lowest byte first, whatever the host's byte order: 258 becomes 02 01 00
// 00. Lengths and counts must therefore stay below 2^32.
void U32(std::vector<uint8_t>& out, uint64_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void U64(std::vector<uint8_t>& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Str(std::vector<uint8_t>& out, std::string_view s) {
  U32(out, s.size());
  out.insert(out.end(), s.begin(), s.end());
}

}  // namespace

BundleWriter& BundleWriter::Add(std::string name, std::string kind, std::span<const uint8_t> bytes) {
  if (name.empty()) throw std::invalid_argument("bundle '" + loadPath_ + "': an asset needs a name");
  if (kind.empty()) throw std::invalid_argument("bundle '" + loadPath_ + "', asset '" + name + "': no kind");
  for (const Item& item : items_)
    if (item.name == name)
      throw std::invalid_argument("bundle '" + loadPath_ + "': asset '" + name + "' twice");
  items_.push_back({std::move(name), std::move(kind), {bytes.begin(), bytes.end()}});
  return *this;
}

BundleWriter& BundleWriter::Add(std::string name, std::string kind, std::string_view text) {
  return Add(std::move(name), std::move(kind),
             std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

BundleWriter& BundleWriter::AddReference(std::string name, std::string_view bundleLoadPath,
                                         std::string_view asset) {
  const nlohmann::json ref = {{"bundle", bundleLoadPath}, {"asset", asset}};
  return Add(std::move(name), std::string(bundle_format::kRefKind), ref.dump());
}

std::vector<uint8_t> BundleWriter::Build() const {
  std::vector<uint8_t> table;
  Str(table, loadPath_);
  U32(table, items_.size());
  // Offsets count from the start of the data, so the table can be written before its own size is
  // known. Assets of 10 and 5 bytes get offsets 0 and 10.
  uint64_t offset = 0;
  for (const Item& item : items_) {
    Str(table, item.name);
    Str(table, item.kind);
    U64(table, offset);
    U64(table, item.bytes.size());
    offset += item.bytes.size();
  }
  std::vector<uint8_t> out(bundle_format::kMagic, bundle_format::kMagic + 4);
  U32(out, bundle_format::kVersion);
  // A 40-byte table gives 12 + 40 = 52, where the first asset's bytes begin.
  U32(out, bundle_format::kFixedHeader + table.size());
  out.insert(out.end(), table.begin(), table.end());
  for (const Item& item : items_) out.insert(out.end(), item.bytes.begin(), item.bytes.end());
  return out;
}

}  // namespace engine
