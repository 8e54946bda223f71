/*
 * Turns bundle records into the bytes of dep.all, appending field by field to one vector that is
 * returned at the end. The text writer checks as it goes and throws DepWriteError on a bad record,
 * so the caller never receives a partial file. The binary writer makes two passes: the first
 * numbers the full names, the second writes records that refer to those numbers.
 */
#include "tools/pack/dep_writer.h"

#include <string>
#include <string_view>
#include <unordered_map>

namespace pack {
namespace {

void Append(std::vector<uint8_t>& out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
}

// The record and field name serve only the error message. A stray break would split the field and
// shift every line after it.
void TextLine(std::vector<uint8_t>& out, std::string_view text, const game::AssetBundleData& abd,
              std::string_view field) {
  if (text.find_first_of("\r\n") != std::string_view::npos) {
    throw DepWriteError("dep.all: the " + std::string(field) + " of bundle \"" + abd.debugName +
                        "\" holds a line break, which the text form cannot carry");
  }
  Append(out, text);
  Append(out, "\r\n");
}

// Low byte first whatever the host, because the shifts work on the value: 258 becomes 02 01 00 00.
void Int32(std::vector<uint8_t>& out, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// The length comes first, seven bits a byte, low bits first, with the top bit set while more
// follow: 300 becomes AC 02. An empty text is a single 00.
void String(std::vector<uint8_t>& out, std::string_view text) {
  uint32_t length = static_cast<uint32_t>(text.size());
  while (length >= 0x80) {
    out.push_back(static_cast<uint8_t>(length | 0x80));
    length >>= 7;
  }
  out.push_back(static_cast<uint8_t>(length));
  Append(out, text);
}

void CheckDebugName(const game::AssetBundleData& abd) {
  if (abd.debugName.empty()) {
    throw DepWriteError("dep.all: bundle \"" + abd.fullName + "\" has an empty debug name");
  }
}

}  // namespace

std::vector<uint8_t> WriteDepText(std::span<const game::AssetBundleData> records) {
  std::vector<uint8_t> out;
  // Characters 5 and 6 are the tool's to choose: a line break.
  Append(out, "ABDT\r\n");
  for (const game::AssetBundleData& abd : records) {
    CheckDebugName(abd);
    TextLine(out, abd.debugName, abd, "debug name");
    TextLine(out, abd.fullName, abd, "full name");
    TextLine(out, abd.shortName, abd, "short name");
    TextLine(out, abd.hash, abd, "hash");
    TextLine(out, std::to_string(static_cast<int32_t>(abd.compositeType)), abd, "export type");
    TextLine(out, std::to_string(abd.dependencies.size()), abd, "dependency count");
    for (const std::string& dep : abd.dependencies) TextLine(out, dep, abd, "dependency");
    TextLine(out, "<--->", abd, "separator");
  }
  return out;
}

std::vector<uint8_t> WriteDepBinary(std::span<const game::AssetBundleData> records) {
  // The name table: every full name, own or depended on, once, in order of first appearance.
  std::vector<std::string_view> names;
  // The keys are views into the strings of `records`, so the loops below take records and names by
  // reference; views of a copy would dangle. If A and B both depend on C, the table is A, C, B.
  std::unordered_map<std::string_view, int32_t> index;
  auto indexOf = [&](std::string_view name) {
    auto [it, added] = index.try_emplace(name, static_cast<int32_t>(names.size()));
    if (added) names.push_back(name);
    return it->second;
  };
  for (const game::AssetBundleData& abd : records) {
    indexOf(abd.fullName);
    for (const std::string& dep : abd.dependencies) indexOf(dep);
  }
  std::vector<uint8_t> out;
  Append(out, "ABDB");
  Int32(out, static_cast<int32_t>(names.size()));
  for (std::string_view name : names) String(out, name);
  for (const game::AssetBundleData& abd : records) {
    String(out, abd.debugName);
    Int32(out, index.at(abd.fullName));
    String(out, abd.shortName);
    String(out, abd.hash);
    Int32(out, static_cast<int32_t>(abd.compositeType));
    Int32(out, static_cast<int32_t>(abd.dependencies.size()));
    for (const std::string& dep : abd.dependencies) Int32(out, index.at(dep));
  }
  return out;
}

}  // namespace pack
