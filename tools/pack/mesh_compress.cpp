/*
 * Turns a single-buffer glTF binary into one whose vertex and index views are stored
 * meshopt-encoded. It checks the container, parses the JSON, and sorts buffer views by how
 * accessors use them; then it encodes each suitable view and edits the JSON in step with the new
 * binary chunk. Finally header, JSON and chunk are written out afresh. The input bytes are only
 * read, so a refusal at any point simply drops the half-edited copy and returns the reason.
 */
#include "tools/pack/mesh_compress.h"

#include <meshoptimizer.h>
#include <nlohmann/json.hpp>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

namespace pack {
namespace {

constexpr uint32_t kGlbMagic = 0x46546C67;  // "glTF"
constexpr uint32_t kChunkJson = 0x4E4F534A;
constexpr uint32_t kChunkBin = 0x004E4942;
constexpr int kElementArrayBuffer = 34963;
constexpr const char* kMeshopt = "EXT_meshopt_compression";

// Does no bounds check, so the caller must know that four bytes exist at `at`. The memcpy allows
// unaligned offsets; the value comes out in host byte order, which matches the file on a
// little-endian machine.
uint32_t ReadU32(std::span<const uint8_t> bytes, size_t at) {
  uint32_t v;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Pads relative to the start of `out`, so whatever was written earlier counts towards the
// alignment.
void Align4(std::vector<uint8_t>& out, uint8_t fill = 0) {
  while (out.size() % 4) out.push_back(fill);
}

std::optional<std::vector<uint8_t>> No(std::string* why, const char* reason) {
  if (why) *why = reason;
  return std::nullopt;
}

// An unknown type gives 0, as ComponentSize does for an unknown component; their product is then
// 0, which Compress refuses.
int ComponentCount(const std::string& type) {
  static const std::map<std::string, int> counts = {{"SCALAR", 1}, {"VEC2", 2}, {"VEC3", 3}, {"VEC4", 4},
                                                    {"MAT2", 4},   {"MAT3", 9}, {"MAT4", 16}};
  const auto it = counts.find(type);
  return it == counts.end() ? 0 : it->second;
}

int ComponentSize(int type) {
  switch (type) {
    case 5120: case 5121: return 1;
    case 5122: case 5123: return 2;
    case 5125: case 5126: return 4;
    default: return 0;
  }
}

// How one buffer view is used: by index accessors, vertex accessors or neither.
struct Use {
  bool indices = false, vertices = false;
  int accessors = 0;
  size_t element = 0;       // element size of the accessors (they must agree for an index view)
  // Taken from the first accessor on the view; later ones are compared by element size alone.
  int indexType = 0;
};

}  // namespace

size_t DeflatedSize(std::span<const uint8_t> bytes) {
  // `length` goes in as the capacity and comes back as the size used. If zlib fails, the raw size
  // is returned, as though deflate saved nothing.
  uLongf length = compressBound(static_cast<uLong>(bytes.size()));
  std::vector<uint8_t> scratch(length);
  if (compress2(scratch.data(), &length, bytes.data(), static_cast<uLong>(bytes.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
    return bytes.size();
  return length;
}

namespace {
std::optional<std::vector<uint8_t>> Compress(std::span<const uint8_t> glb, std::string* why);
}  // namespace

// A field of the wrong JSON type throws from the JSON library: the file is then left as it is.
std::optional<std::vector<uint8_t>> MeshoptCompressGlb(std::span<const uint8_t> glb, std::string* why) {
  try {
    return Compress(glb, why);
  } catch (const nlohmann::json::exception& e) {
    return No(why, e.what());
  }
}

namespace {

std::optional<std::vector<uint8_t>> Compress(std::span<const uint8_t> glb, std::string* why) {
  // 28 bytes are the 12-byte file header plus two 8-byte chunk headers, so the fixed reads here
  // and just below stay in bounds.
  if (glb.size() < 28 || ReadU32(glb, 0) != kGlbMagic || ReadU32(glb, 4) != 2 || ReadU32(glb, 16) != kChunkJson)
    return No(why, "not a glTF binary");
  // Held in 64 bits so that sums such as 20 + jsonLength cannot wrap before they are compared.
  const uint64_t length = ReadU32(glb, 8), jsonLength = ReadU32(glb, 12);
  if (length > glb.size() || 20 + jsonLength > length) return No(why, "truncated");
  // The binary chunk starts after the padded JSON: a JSON length of 13 rounds up to 16, giving
  // binAt = 36.
  const uint64_t binAt = 20 + ((jsonLength + 3) & ~uint64_t(3));
  if (binAt + 8 > length || ReadU32(glb, size_t(binAt + 4)) != kChunkBin) return No(why, "no binary chunk");
  const uint64_t binLength = ReadU32(glb, size_t(binAt));
  if (binAt + 8 + binLength > length) return No(why, "truncated");
  const std::span<const uint8_t> bin = glb.subspan(size_t(binAt + 8), size_t(binLength));
  nlohmann::json doc = nlohmann::json::parse(glb.begin() + 20, glb.begin() + 20 + ptrdiff_t(jsonLength), nullptr, false);
  if (!doc.is_object()) return No(why, "its JSON does not parse");
  if (doc.contains("extensionsRequired")) return No(why, "it requires extensions already");
  // Indexing a missing key inserts null, which the array test then rejects. `buffers` and `views`
  // are references into `doc`, so later edits land in the JSON that is written.
  nlohmann::json& buffers = doc["buffers"];
  if (!buffers.is_array() || buffers.size() != 1 || buffers[0].contains("uri") ||
      buffers[0].value("byteLength", uint64_t(0)) > bin.size())
    return No(why, "not one buffer in its binary chunk");
  nlohmann::json& views = doc["bufferViews"];
  if (!views.is_array()) return No(why, "no buffer views");

  std::vector<Use> uses(views.size());
  // Accessors used as primitive indices. Whatever is not in this set counts as vertex data below,
  // animation or skinning accessors included.
  std::set<int> indexAccessors;
  if (doc.contains("meshes"))
    for (const nlohmann::json& mesh : doc["meshes"])
      for (const nlohmann::json& primitive : mesh.value("primitives", nlohmann::json::array()))
        if (primitive.contains("indices") && primitive["indices"].is_number_unsigned()) {
          indexAccessors.insert(primitive["indices"].get<int>());
        }
  const nlohmann::json accessors = doc.value("accessors", nlohmann::json::array());
  for (size_t a = 0; a < accessors.size(); ++a) {
    const nlohmann::json& accessor = accessors[a];
    if (accessor.contains("sparse")) return No(why, "sparse accessors");
    if (!accessor.contains("bufferView")) continue;
    const uint64_t v = accessor.value("bufferView", uint64_t(0));
    if (v >= uses.size()) return No(why, "an accessor names no buffer view");
    Use& use = uses[size_t(v)];
    // For example, VEC3 of 5126 gives 3 * 4 = 12 bytes.
    const size_t element = size_t(ComponentCount(accessor.value("type", ""))) *
                           size_t(ComponentSize(accessor.value("componentType", 0)));
    if (element == 0) return No(why, "an accessor of unknown type");
    (indexAccessors.count(int(a)) ? use.indices : use.vertices) = true;
    if (use.accessors++ == 0) {
      use.element = element;
      use.indexType = accessor.value("componentType", 0);
    } else if (use.element != element) {
      // The 0 sticks, because each later element size is nonzero and so differs from it.
      use.element = 0;  // mixed element sizes: only a stride of the view's own can say how it is laid out
    }
  }

  std::vector<uint8_t> out;     // the new binary chunk
  uint64_t fallbackSize = 0;    // the fallback buffer's size: the decoded views, laid out as before
  for (size_t v = 0; v < views.size(); ++v) {
    nlohmann::json& view = views[v];
    if (view.contains("extensions")) return No(why, "a buffer view carries extensions");
    const uint64_t offset = view.value("byteOffset", uint64_t(0)), bytes = view.value("byteLength", uint64_t(0));
    // A missing buffer index defaults to 1 and is refused. Testing offset first keeps the
    // subtraction from wrapping.
    if (view.value("buffer", 1) != 0 || offset > bin.size() || bytes > bin.size() - offset)
      return No(why, "a buffer view outside the binary chunk");
    const uint8_t* data = bin.data() + offset;
    const Use& use = uses[v];
    std::vector<uint8_t> encoded;
    nlohmann::json ext;
    if (use.indices && use.vertices) return No(why, "a buffer view holds indices and vertices at once");
    // Index views of other component types, or with a stride of their own, match neither branch
    // and are copied unchanged.
    if (use.indices && (use.indexType == 5123 || use.indexType == 5125) && use.element != 0 &&
        bytes % use.element == 0 && !view.contains("byteStride")) {
      const size_t size = use.element, count = size_t(bytes / size);
      std::vector<uint32_t> indices(count);
      for (size_t i = 0; i < count; ++i) {
        // The encoder takes 32-bit indices, so 16-bit ones are widened; the source width is kept
        // in the extension's byteStride for decoding.
        if (size == 2) {
          uint16_t s;
          std::memcpy(&s, data + 2 * i, 2);
          indices[i] = s;
        } else {
          std::memcpy(&indices[i], data + 4 * i, 4);
        }
      }
      uint32_t vertexCount = 0;
      for (uint32_t i : indices) vertexCount = std::max(vertexCount, i + 1);
      // The sequence codec, not the triangle one: that one may start a triangle at another of its
      // corners, and the game is to read the very index lists of the source.
      encoded.resize(meshopt_encodeIndexSequenceBound(count, vertexCount));
      encoded.resize(meshopt_encodeIndexSequence(encoded.data(), encoded.size(), indices.data(), count));
      ext = {{"byteStride", size}, {"count", count}, {"mode", "INDICES"}};
    } else if (use.vertices && view.value("target", 0) != kElementArrayBuffer) {
      // The view's own stride wins, as interleaved data needs: 12-byte positions, 12-byte normals
      // and 8-byte UVs leave element at 0, but a byteStride of 32 still describes them.
      const size_t stride = view.contains("byteStride") ? view.value("byteStride", size_t(0)) : use.element;
      // The vertex codec accepts only strides that are multiples of 4 up to 256, and whole
      // elements; other views stay raw.
      if (stride != 0 && stride % 4 == 0 && stride <= 256 && bytes % stride == 0) {
        const size_t count = size_t(bytes / stride);
        encoded.resize(meshopt_encodeVertexBufferBound(count, stride));
        encoded.resize(meshopt_encodeVertexBuffer(encoded.data(), encoded.size(), data, count, stride));
        ext = {{"byteStride", stride}, {"count", count}, {"mode", "ATTRIBUTES"}};
      }
    }
    Align4(out);
    // Float streams may deflate better as they are than through the codec: each view takes the
    // form that deflates smaller.
    if (!ext.is_null() && !encoded.empty() && DeflatedSize(encoded) >= DeflatedSize({data, size_t(bytes)}))
      encoded.clear();
    // Reached when no codec applied, the encoder produced nothing, or encoding did not deflate
    // smaller (a tie keeps the raw form). Only the offset changes, since the view still lies in
    // buffer 0.
    if (ext.is_null() || encoded.empty()) {  // kept as it is, in the new binary chunk
      view["byteOffset"] = out.size();
      out.insert(out.end(), data, data + bytes);
      continue;
    }
    // The extension locates the encoded bytes in buffer 0, while the view itself moves to buffer 1
    // and keeps its byteLength, the decoded size.
    ext["buffer"] = 0;
    ext["byteOffset"] = out.size();
    ext["byteLength"] = encoded.size();
    out.insert(out.end(), encoded.begin(), encoded.end());
    // Decoded views start on 4-byte boundaries too: after one of 10 bytes, the next is placed at
    // 12.
    fallbackSize = (fallbackSize + 3) & ~uint64_t(3);
    view["buffer"] = 1;
    view["byteOffset"] = fallbackSize;
    view["extensions"] = {{kMeshopt, ext}};
    fallbackSize += bytes;
  }
  if (fallbackSize == 0) return No(why, "no vertex or index data");
  Align4(out);
  // Must follow the loop and the padding, when both sizes are final. Buffer 1 has no URI and no
  // bytes; it only gives the decoded views an address range.
  buffers = nlohmann::json::array(
      {{{"byteLength", out.size()}},
       {{"byteLength", fallbackSize}, {"extensions", {{kMeshopt, {{"fallback", true}}}}}}});
  // Listed as required as well as used, because a reader without the extension would find no data
  // behind the fallback buffer.
  for (const char* key : {"extensionsUsed", "extensionsRequired"}) {
    nlohmann::json& list = doc[key];
    if (!list.is_array()) list = nlohmann::json::array();
    if (std::find(list.begin(), list.end(), kMeshopt) == list.end()) list.push_back(kMeshopt);
  }

  const std::string json = doc.dump();
  std::vector<uint8_t> file;
  // The padded length is needed before the JSON is written, since the header comes first. It
  // agrees with Align4 below because the 20 bytes ahead of the JSON are already a multiple of 4.
  const size_t jsonPadded = (json.size() + 3) & ~size_t(3);
  PutU32(file, kGlbMagic);
  PutU32(file, 2);
  PutU32(file, uint32_t(12 + 8 + jsonPadded + 8 + out.size()));
  PutU32(file, uint32_t(jsonPadded));
  PutU32(file, kChunkJson);
  file.insert(file.end(), json.begin(), json.end());
  // Spaces, because a JSON parser skips trailing whitespace but would reject zero bytes.
  Align4(file, ' ');
  PutU32(file, uint32_t(out.size()));
  PutU32(file, kChunkBin);
  file.insert(file.end(), out.begin(), out.end());
  return file;
}

}  // namespace
}  // namespace pack
