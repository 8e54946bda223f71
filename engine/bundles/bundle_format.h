#pragma once
// The bundle container, our own format. All integers little-endian.
//
//   offset  size  field
//   0       4     magic "KBDL"
//   4       4     version (1)
//   8       4     header size H: where the data begins; the header ends exactly there
//   12      ...   load path: u32 length + UTF-8 bytes (the path the bundle is loaded by; a
//                 reference from another bundle names it)
//           4     asset count N
//           ...   N entries: name (u32 length + bytes), kind (u32 length + bytes),
//                 offset (u64, from the start of the data), size (u64)
//   H       ...   the data: each asset's bytes at its offset
//
// The first entry is the main asset. Kinds: the name of an asset kind ("template", "material",
// "config asset"), "bytes" for raw bytes, or "ref" for a reference to an asset of another
// bundle: {"bundle": LOAD PATH, "asset": NAME} as JSON in the entry's bytes.
#include <cstdint>
#include <string_view>

namespace engine::bundle_format {

inline constexpr char kMagic[4] = {'K', 'B', 'D', 'L'};
inline constexpr uint32_t kVersion = 1;
inline constexpr size_t kFixedHeader = 12;  // magic, version, header size
inline constexpr std::string_view kBytesKind = "bytes";
inline constexpr std::string_view kRefKind = "ref";

}  // namespace engine::bundle_format
