/*
 * Turns glTF files (.glb or .gltf) held in memory into engine meshes, refusing faulty input with
 * an error that names the file. ParseModel checks the container, lets PrepareJson inspect and
 * patch the JSON, then hands the bytes to tinygltf; the resulting Parsed is what the later steps
 * read. ConvertMesh pulls each vertex stream through CheckedView, which takes its bytes from
 * ViewBytes, where compressed views are decoded and cached. Only after these bounds and form
 * checks do Component and Index read raw memory, so that order has to stay. MeshOf picks a mesh by
 * the name after '#', and RegisterMeshKind plugs the whole path into the asset system.
 */
#include "engine/render/gltf_loader.h"

#include <meshoptimizer.h>
#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>

#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>

#include "engine/assets/resources.h"
#include "engine/io/package.h"
#include "engine/log/log.h"
#include "engine/serial/asset.h"
#include "engine/serial/json_limits.h"

namespace engine {
namespace {

constexpr uint32_t kGlbMagic = 0x46546C67;  // "glTF"
constexpr uint32_t kChunkJson = 0x4E4F534A;
constexpr uint32_t kChunkBin = 0x004E4942;

// Every refusal goes through here as a LoadError starting with the file name. It never returns,
// and the callers count on that: the code after a failed check uses the checked value without
// testing it again.
[[noreturn]] void Fail(std::string_view file, const std::string& what) {
  throw LoadError(std::string(file) + ": " + what);
}

// Case-sensitive: ParseModel takes "a.glb" but refuses "a.GLB".
bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Does no bounds check; the caller must know that at + 4 bytes exist. The memcpy allows any
// alignment, which a plain pointer cast would not.
uint32_t ReadU32(std::span<const uint8_t> bytes, size_t at) {
  uint32_t v;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;  // glTF is little-endian, like every machine we run on
}

// tinygltf trusts the header's lengths; check them first, so a cut-off file gets a plain message.
void CheckGlbHeader(std::string_view file, std::span<const uint8_t> bytes) {
  // 20 bytes is the 12-byte file header plus the 8-byte header of the first chunk. All the fixed
  // reads below, up to offset 16, rely on this test.
  if (bytes.size() < 20)
    Fail(file, "truncated: " + std::to_string(bytes.size()) + " bytes, too short for a glTF binary");
  if (ReadU32(bytes, 0) != kGlbMagic) Fail(file, "not a glTF binary (bad magic)");
  if (ReadU32(bytes, 4) != 2)
    Fail(file, "glTF binary version " + std::to_string(ReadU32(bytes, 4)) + " (only 2 is read)");
  // Lengths are 32-bit in the file but held in 64 bits here, so sums such as 20 + jsonLength
  // cannot wrap round and slip past a comparison.
  const uint64_t length = ReadU32(bytes, 8);
  // A file longer than its header says is accepted; the checks below then measure against the
  // header's length, not the file's.
  if (length > bytes.size())
    Fail(file, "truncated: the header says " + std::to_string(length) + " bytes, the file has " +
                   std::to_string(bytes.size()));
  const uint64_t jsonLength = ReadU32(bytes, 12);
  if (ReadU32(bytes, 16) != kChunkJson) Fail(file, "the first chunk is not JSON");
  if (20 + jsonLength > length) Fail(file, "truncated: the JSON chunk runs past the end of the file");
  // Chunks start on 4-byte boundaries, so the JSON length is rounded up: with 5 bytes of JSON the
  // next chunk starts at 20 + 8 = 28.
  const uint64_t next = 20 + ((jsonLength + 3) & ~uint64_t(3));
  // A second chunk is optional. When fewer than 8 bytes remain there is no room for its header,
  // and nothing more is checked.
  if (next + 8 <= length) {
    const uint64_t binLength = ReadU32(bytes, size_t(next));
    if (ReadU32(bytes, size_t(next + 4)) == kChunkBin && next + 8 + binLength > length)
      Fail(file, "truncated: the binary chunk runs past the end of the file");
  }
}

// External buffers of a ".gltf" come from the package, never from the disk at large.
struct PackageFiles {
  // Borrowed, and may be null: the callbacks below then find no file and refuse every read, so
  // only buffers held in the file itself load.
  Package* package = nullptr;
};

// The tinygltf file callbacks get their PackageFiles through `user`, the pointer ParseModel passes
// to SetFsCallbacks. The path is tested with IsSafeEntry before the package is asked about it.
bool PackageFileExists(const std::string& path, void* user) {
  auto* files = static_cast<PackageFiles*>(user);
  return files->package && IsSafeEntry(path) && files->package->Exists(path);
}

// tinygltf asks this to expand a path; giving it back unchanged means that nothing like "~" or an
// environment variable in a file's URI is ever replaced.
std::string SamePath(const std::string& path, void*) {
  return path;
}

// Tests the path again instead of relying on PackageFileExists having been called first. Messages
// are appended to `err` with a newline, as tinygltf gathers several; ParseModel strips the
// trailing ones.
bool PackageReadFile(std::vector<unsigned char>* out, std::string* err, const std::string& path, void* user) {
  auto* files = static_cast<PackageFiles*>(user);
  if (!files->package || !IsSafeEntry(path)) {
    if (err) *err += "refused to read '" + path + "' (outside the package)\n";
    return false;
  }
  auto bytes = files->package->Read(path);
  if (!bytes) {
    if (err) *err += "cannot read '" + path + "'\n";
    return false;
  }
  out->assign(bytes->begin(), bytes->end());
  return true;
}

bool RefuseWrite(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
  if (err) *err += "writing is not allowed\n";
  return false;
}

// Reports success without touching the image, so a file with textures still loads: only its
// geometry is used here, and returning false would make tinygltf fail the whole file.
bool SkipImage(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int,
               void*) {
  return true;
}

constexpr std::string_view kQuantization = "KHR_mesh_quantization";
constexpr std::string_view kMeshopt = "EXT_meshopt_compression";

// A file as read: the model, which of the extensions the reader knows it uses, the buffers that
// only stand in for meshopt-compressed data, and what it declares that the reader passes over.
struct Parsed {
  // ViewBytes and View point into these buffers, so a Parsed must stay alive and unchanged while a
  // mesh is converted from it.
  tinygltf::Model model;
  bool quantized = false;  // KHR_mesh_quantization declared: integer vertex streams allowed
  // Indices into model.buffers, filled by PrepareJson. ViewBytes refuses to read vertex or
  // compressed data from them, as their bytes mean nothing.
  std::set<int> fallbackBuffers;
  std::vector<std::string> ignored;  // optional extensions the reader does not know
  // Each mesh as a decoder beside the game's thread already made it, by index; null where none
  // did (or it failed: the load then makes it again, for its own error).
  std::vector<std::shared_ptr<const Mesh>> converted;
};

// Lenient on purpose of use: a missing key or one that is not an array gives an empty list, and
// entries that are not strings are skipped.
std::vector<std::string> StringList(const nlohmann::json& doc, const char* key) {
  std::vector<std::string> out;
  const auto it = doc.find(key);
  if (it == doc.end() || !it->is_array()) return out;
  for (const nlohmann::json& name : *it)
    if (name.is_string()) out.push_back(name.get<std::string>());
  return out;
}

// Writes the low byte first by shifting, so the order does not depend on the machine, and matches
// what ReadU32 expects.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Looks at the file's declarations before the glTF reader sees it: a required extension the
// reader cannot honour is refused by name (otherwise its data shows up as some puzzling fault
// further on), and a meshopt fallback buffer, which by design holds no data in the file, is
// given an empty stand-in the reader accepts. Returns the JSON to read instead, or nothing when
// the file's own JSON will do.
std::optional<std::string> PrepareJson(std::string_view file, std::span<const uint8_t> jsonText, Parsed& parsed) {
  // The last argument turns exceptions off: broken JSON gives a discarded value, which is not an
  // object and so leaves by the next line.
  nlohmann::json doc = nlohmann::json::parse(jsonText.begin(), jsonText.end(), nullptr, false);
  if (!doc.is_object()) return std::nullopt;  // the glTF reader says what is wrong with it
  const std::vector<std::string> required = StringList(doc, "extensionsRequired");
  for (const std::string& name : required)
    if (name != kQuantization && name != kMeshopt)
      Fail(file, "needs the glTF extension '" + name + "', which the game does not read (it reads " +
                     std::string(kQuantization) + " and " + std::string(kMeshopt) + ")");
  std::vector<std::string> used = StringList(doc, "extensionsUsed");
  // The required names are added to the used ones, so an extension listed only under
  // extensionsRequired still counts as declared. A name in both lists gets into `ignored` once,
  // thanks to the find below.
  used.insert(used.end(), required.begin(), required.end());
  for (const std::string& name : used) {
    if (name == kQuantization) {
      parsed.quantized = true;
    } else if (name != kMeshopt && std::find(parsed.ignored.begin(), parsed.ignored.end(), name) ==
                                       parsed.ignored.end()) {
      parsed.ignored.push_back(name);
    }
  }
  const auto buffers = doc.find("buffers");
  // Leaving here still keeps what was learnt above: `quantized` and `ignored` are already set in
  // `parsed`, and only the JSON itself is left as it was.
  if (buffers == doc.end() || !buffers->is_array()) return std::nullopt;
  bool changed = false;
  for (size_t i = 0; i < buffers->size(); ++i) {
    nlohmann::json& buffer = (*buffers)[i];
    // A buffer with a URI has data of its own to load. Only one without a URI that also says
    // "fallback": true in its meshopt extension is patched.
    if (!buffer.is_object() || buffer.contains("uri")) continue;
    const nlohmann::json* ext = nullptr;
    if (const auto e = buffer.find("extensions"); e != buffer.end() && e->is_object())
      if (const auto m = e->find(kMeshopt); m != e->end() && m->is_object()) ext = &*m;
    if (!ext) continue;
    const auto fallback = ext->find("fallback");
    if (fallback == ext->end() || !fallback->is_boolean() || !fallback->get<bool>()) continue;
    // The URI and byteLength have to change together, since tinygltf compares the length it
    // decodes with the length declared. The buffer stays in the array, so the indices of the other
    // buffers do not shift.
    buffer["uri"] = "data:application/octet-stream;base64,AAAAAA==";
    buffer["byteLength"] = 4;
    parsed.fallbackBuffers.insert(int(i));
    changed = true;
  }
  // Writing the JSON out again, and for a .glb rebuilding the container, is needed only when a
  // buffer was patched; other files go to tinygltf with their own bytes.
  if (!changed) return std::nullopt;
  return doc.dump();
}

// The binary file again around other JSON, its binary chunk as it was.
std::vector<uint8_t> RebuildGlb(std::span<const uint8_t> bytes, const std::string& json) {
  const uint64_t length = ReadU32(bytes, 8);
  const uint64_t rest = 20 + ((uint64_t(ReadU32(bytes, 12)) + 3) & ~uint64_t(3));
  // JSON chunks are padded with spaces to a multiple of 4. With 10 bytes of JSON, padded is 12 and
  // the resize below adds two spaces; the total becomes 32 plus the tail.
  const size_t padded = (json.size() + 3) & ~size_t(3);
  std::vector<uint8_t> out;
  // The tail is everything after the old JSON chunk, chunk headers included, so it can be copied
  // as one block. It is 0 when the JSON was the last chunk, even if its padding would end past the
  // declared length.
  const size_t tail = rest < length ? size_t(length - rest) : 0;
  out.reserve(20 + padded + tail);
  PutU32(out, kGlbMagic);
  PutU32(out, 2);
  PutU32(out, uint32_t(20 + padded + tail));
  PutU32(out, uint32_t(padded));
  PutU32(out, kChunkJson);
  out.insert(out.end(), json.begin(), json.end());
  out.resize(20 + padded, ' ');
  if (tail) out.insert(out.end(), bytes.begin() + ptrdiff_t(rest), bytes.begin() + ptrdiff_t(length));
  return out;
}

// The order matters: the header check makes the JSON span valid, the nesting check bounds
// recursion before any parser runs, and PrepareJson fills the extension fields before tinygltf
// fills the model.
Parsed ParseModel(std::string_view file, std::span<const uint8_t> bytes, Package* package) {
  const bool binary = EndsWith(file, ".glb");
  if (!binary && !EndsWith(file, ".gltf")) Fail(file, "not a glTF file (.glb or .gltf)");
  // Sizes are later cast to unsigned for tinygltf; this bound keeps the cast from cutting off a
  // large size.
  if (bytes.size() > 0x7fffffffu) Fail(file, "too large");
  if (binary) CheckGlbHeader(file, bytes);
  // The glTF reader walks extras and extensions by recursion: bound the nesting first.
  const std::span<const uint8_t> jsonText = binary ? bytes.subspan(20, ReadU32(bytes, 12)) : bytes;
  if (JsonNesting(jsonText) > kMaxJsonNesting)
    Fail(file, "JSON nested deeper than " + std::to_string(kMaxJsonNesting) + " levels");

  Parsed parsed;
  const std::optional<std::string> json = PrepareJson(file, jsonText, parsed);
  // `bytes` may be pointed at `rebuilt` or at the text in `json` below, so both have to live until
  // tinygltf has finished reading.
  std::vector<uint8_t> rebuilt;
  if (json && binary) {
    rebuilt = RebuildGlb(bytes, *json);
    bytes = rebuilt;
  } else if (json) {
    bytes = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(json->data()), json->size());
  }

  // The callbacks hold the address of this local. That works because both load calls below finish
  // with it before the function returns.
  PackageFiles files{package};
  tinygltf::TinyGLTF loader;
  loader.SetImageLoader(&SkipImage, nullptr);
  loader.SetFsCallbacks({&PackageFileExists, &SamePath, &PackageReadFile, &RefuseWrite, &files});
  const std::string fileName(file);
  const size_t slash = fileName.rfind('/');
  // External buffer URIs are resolved against the file's own folder: "models/fruit.gltf" gives
  // "models", and a file at the top of the package gives an empty base.
  const std::string baseDir = slash == std::string::npos ? std::string() : fileName.substr(0, slash);

  std::string err, warn;
  bool ok = false;
  try {
    ok = binary ? loader.LoadBinaryFromMemory(&parsed.model, &err, &warn, bytes.data(), unsigned(bytes.size()),
                                              baseDir)
                : loader.LoadASCIIFromString(&parsed.model, &err, &warn, reinterpret_cast<const char*>(bytes.data()),
                                             unsigned(bytes.size()), baseDir);
  } catch (const std::exception& e) {  // its JSON reader may throw on input it cannot take
    Fail(file, e.what());
  }
  if (!ok) {
    while (!err.empty() && (err.back() == '\n' || err.back() == ' ')) err.pop_back();
    Fail(file, err.empty() ? std::string("not a valid glTF file") : err);
  }
  return parsed;
}

// A whole number the file gives in a tinygltf value (integers may come as reals).
bool WholeNumber(const tinygltf::Value& object, const char* key, uint64_t& out) {
  if (!object.Has(key)) return false;
  const tinygltf::Value& v = object.Get(key);
  if (v.IsInt()) {
    // A negative number is refused, not converted: cast to uint64_t, -1 would become a huge offset
    // or count.
    if (v.Get<int>() < 0) return false;
    out = uint64_t(v.Get<int>());
    return true;
  }
  if (v.IsReal()) {
    const double d = v.Get<double>();
    // 9007199254740992 is 2^53, up to which a double holds every whole number exactly. So 12.0 is
    // taken, while 12.5 and -1.0 are refused; NaN fails the range test because it is written as a
    // negated "inside".
    if (!(d >= 0.0 && d <= 9007199254740992.0) || d != std::floor(d)) return false;
    out = uint64_t(d);
    return true;
  }
  return false;
}

// Decoded meshopt data grows from a few bytes of file: bound what one view may claim.
constexpr uint64_t kMaxDecodedView = uint64_t(1) << 28;

// The bytes of each buffer view, checked against its buffer; a meshopt-compressed view is decoded
// when first asked for and kept for the next accessor over it.
class ViewBytes {
 public:
  // Keeps references to the Parsed and a view of the file name, so it must not outlive either.
  // ConvertMesh makes one per mesh, so decoded views are shared by the primitives of a mesh but
  // not between meshes.
  ViewBytes(const Parsed& parsed, std::string_view file) : parsed_(parsed), model_(parsed.model), file_(file) {}

  std::span<const uint8_t> Get(int index, const std::string& what) {
    if (index < 0 || size_t(index) >= model_.bufferViews.size()) Fail(file_, what + ": accessor without buffer view");
    // The span points into the vector held by the map. Map entries do not move when others are
    // added, so spans handed out earlier remain valid while further views are decoded.
    if (const auto it = decoded_.find(index); it != decoded_.end()) return it->second;
    const tinygltf::BufferView& bv = model_.bufferViews[size_t(index)];
    const std::string view = what + ": buffer view " + std::to_string(index);
    // The compressed form is looked for before the view's ordinary buffer, because such a view
    // commonly names a fallback buffer there, which the next check would refuse.
    if (const auto ext = bv.extensions.find(std::string(kMeshopt)); ext != bv.extensions.end())
      return decoded_[index] = Decode(bv, ext->second, view);
    if (parsed_.fallbackBuffers.count(bv.buffer))
      Fail(file_, view + " lies in a meshopt fallback buffer, which holds no data");
    const std::vector<unsigned char>& buffer = Buffer(bv.buffer, view);
    // Written as a subtraction after the offset test, so that a huge offset plus length cannot
    // wrap round and seem to fit.
    if (bv.byteOffset > buffer.size() || bv.byteLength > buffer.size() - bv.byteOffset)
      Fail(file_, what + ": buffer view runs past its buffer");
    return {buffer.data() + bv.byteOffset, bv.byteLength};
  }

 private:
  const std::vector<unsigned char>& Buffer(int index, const std::string& what) {
    if (index < 0 || size_t(index) >= model_.buffers.size()) Fail(file_, what + " without buffer");
    return model_.buffers[size_t(index)].data;
  }

  // Checks every number the extension gives before any decoder runs, since they decide both the
  // size of the output and how the decoder writes into it. Order counts here: the stride must be
  // known to be non-zero before it is divided by.
  std::vector<uint8_t> Decode(const tinygltf::BufferView& bv, const tinygltf::Value& ext, const std::string& view) {
    const std::string where = view + " (" + std::string(kMeshopt) + ")";
    if (!ext.IsObject()) Fail(file_, where + ": not an object");
    uint64_t buffer = 0, offset = 0, length = 0, stride = 0, count = 0;
    if (!WholeNumber(ext, "buffer", buffer) || buffer > 0x7fffffff) Fail(file_, where + ": no buffer");
    if (ext.Has("byteOffset") && !WholeNumber(ext, "byteOffset", offset)) Fail(file_, where + ": bad byteOffset");
    if (!WholeNumber(ext, "byteLength", length)) Fail(file_, where + ": no byteLength");
    if (!WholeNumber(ext, "byteStride", stride)) Fail(file_, where + ": no byteStride");
    if (!WholeNumber(ext, "count", count)) Fail(file_, where + ": no count");
    // A missing mode becomes an empty string and is refused below as unknown, while a missing
    // filter means "NONE".
    const std::string mode = ext.Has("mode") && ext.Get("mode").IsString() ? ext.Get("mode").Get<std::string>() : "";
    const std::string filter =
        ext.Has("filter") && ext.Get("filter").IsString() ? ext.Get("filter").Get<std::string>() : "NONE";
    if (parsed_.fallbackBuffers.count(int(buffer))) Fail(file_, where + ": its data is in a fallback buffer");
    const std::vector<unsigned char>& source = Buffer(int(buffer), where + ":");
    if (offset > source.size() || length > source.size() - offset)
      Fail(file_, where + ": the compressed data runs past its buffer");
    if (mode == "ATTRIBUTES") {
      if (stride == 0 || stride > 256 || stride % 4 != 0)
        Fail(file_, where + ": byteStride " + std::to_string(stride) + " (attributes take 4 to 256, a multiple of 4)");
    } else if (mode == "TRIANGLES" || mode == "INDICES") {
      if (stride != 2 && stride != 4) Fail(file_, where + ": indices are 2 or 4 bytes, not " + std::to_string(stride));
      if (mode == "TRIANGLES" && count % 3 != 0) Fail(file_, where + ": a triangle list of " + std::to_string(count) + " indices");
    } else {
      Fail(file_, where + ": unknown mode '" + mode + "'");
    }
    // Dividing the limit avoids overflow in count * stride. At a stride of 16 the limit of 2^28
    // bytes allows 16777216 elements; once this passes, the product below is exact.
    if (count > kMaxDecodedView / stride)
      Fail(file_, where + ": " + std::to_string(count) + " elements is more than a mesh may hold");
    // The view's own byteLength is the size of the decoded data, so the two descriptions have to
    // agree. 100 elements of 12 bytes need a view of exactly 1200 bytes.
    if (count * stride != bv.byteLength)
      Fail(file_, where + ": " + std::to_string(count) + " elements of " + std::to_string(stride) +
                      " bytes do not fill the view's " + std::to_string(bv.byteLength) + " bytes");
    if (mode != "ATTRIBUTES" && filter != "NONE") Fail(file_, where + ": filter " + filter + " on indices");
    // The filters rewrite elements of a fixed layout in place: 4 or 8 bytes for octahedral
    // normals, 8 for quaternions. Another stride would break what meshoptimizer requires of its
    // caller.
    if ((filter == "OCTAHEDRAL" && stride != 4 && stride != 8) || (filter == "QUATERNION" && stride != 8))
      Fail(file_, where + ": filter " + filter + " with byteStride " + std::to_string(stride));
    if (filter != "NONE" && filter != "OCTAHEDRAL" && filter != "QUATERNION" && filter != "EXPONENTIAL")
      Fail(file_, where + ": unknown filter '" + filter + "'");

    std::vector<uint8_t> out(size_t(count * stride));
    // An empty view is valid and gives no bytes; the decoders are not called for it.
    if (count == 0) return out;
    const unsigned char* data = source.data() + offset;
    int result = 0;
    if (mode == "ATTRIBUTES")
      result = meshopt_decodeVertexBuffer(out.data(), size_t(count), size_t(stride), data, size_t(length));
    else if (mode == "TRIANGLES")
      result = meshopt_decodeIndexBuffer(out.data(), size_t(count), size_t(stride), data, size_t(length));
    else
      result = meshopt_decodeIndexSequence(out.data(), size_t(count), size_t(stride), data, size_t(length));
    if (result != 0) Fail(file_, where + ": the compressed data does not decode (" + std::to_string(result) + ")");
    // Filters work in place on the decoded bytes, so they must run after the decoder has
    // succeeded. At most one of the three applies.
    if (filter == "OCTAHEDRAL") meshopt_decodeFilterOct(out.data(), size_t(count), size_t(stride));
    if (filter == "QUATERNION") meshopt_decodeFilterQuat(out.data(), size_t(count), size_t(stride));
    if (filter == "EXPONENTIAL") meshopt_decodeFilterExp(out.data(), size_t(count), size_t(stride));
    return out;
  }

  const Parsed& parsed_;
  const tinygltf::Model& model_;
  std::string_view file_;
  std::map<int, std::vector<uint8_t>> decoded_;
};

// One accessor, checked: every element lies inside its buffer view and the view inside its buffer.
struct View {
  // Borrowed from the model's buffers or from the cache in ViewBytes; a View is usable only as
  // long as both exist.
  const uint8_t* data = nullptr;
  size_t count = 0;
  // Distance in bytes from one element to the next; never 0 in a View from CheckedView, which uses
  // the element size when the buffer view gives none.
  size_t stride = 0;
  int componentType = 0;
  int components = 0;
  bool normalized = false;
};

// Whether `count` elements of `element` bytes, `stride` apart, starting at `offset`, lie inside
// `length` bytes. Counts and offsets come from the file: nothing here may overflow, so the test
// divides what is left instead of multiplying what is claimed.
bool ElementsFit(uint64_t offset, uint64_t count, uint64_t stride, uint64_t element, uint64_t length) {
  // The first element must fit whole; the last line then counts how many strides are left for the
  // others. For 3 elements of 12 bytes, 16 apart, in 44 bytes: (44 - 12) / 16 = 2, so they fit. In
  // 43 bytes the result is 1 and they do not. The last element needs no padding after it.
  if (offset > length || element > length - offset) return false;
  if (count <= 1) return true;
  return count - 1 <= (length - offset - element) / stride;
}

// The one way from an accessor index to readable memory. It proves that every element can be read,
// but not that the type suits its use: the callers still check the component count and, through
// CheckForm or their own test, the component type.
View CheckedView(const tinygltf::Model& model, ViewBytes& views, int index, std::string_view file,
                 const std::string& what) {
  if (index < 0 || size_t(index) >= model.accessors.size())
    Fail(file, what + ": no accessor " + std::to_string(index));
  const tinygltf::Accessor& a = model.accessors[size_t(index)];
  // A sparse accessor keeps some of its values elsewhere; read as a plain one it would give wrong
  // vertices without any error.
  if (a.sparse.isSparse) Fail(file, what + ": sparse accessors are not supported");
  if (a.bufferView < 0 || size_t(a.bufferView) >= model.bufferViews.size())
    Fail(file, what + ": accessor without buffer view");
  const tinygltf::BufferView& bv = model.bufferViews[size_t(a.bufferView)];
  const std::span<const uint8_t> bytes = views.Get(a.bufferView, what);
  const int components = tinygltf::GetNumComponentsInType(uint32_t(a.type));
  const int componentSize = tinygltf::GetComponentSizeInBytes(uint32_t(a.componentType));
  if (components <= 0 || componentSize <= 0) Fail(file, what + ": unknown accessor type");
  const size_t element = size_t(components) * size_t(componentSize);
  // A stride of 0 means tightly packed. A VEC3 of floats is 12 bytes, so a stride of 16 leaves 4
  // bytes for other data, while 8 would make elements overlap and is refused.
  const size_t stride = bv.byteStride ? bv.byteStride : element;
  if (stride < element) Fail(file, what + ": stride shorter than an element");
  if (a.count > 0 && !ElementsFit(a.byteOffset, a.count, stride, element, bytes.size()))
    Fail(file, what + ": accessor of " + std::to_string(a.count) + " elements runs past its buffer view");
  View v;
  // With no elements the offset was not checked above, so it is not added to the pointer.
  v.data = a.count ? bytes.data() + a.byteOffset : bytes.data();
  v.count = a.count;
  v.stride = stride;
  v.componentType = a.componentType;
  v.components = components;
  v.normalized = a.normalized;
  return v;
}

// Reads one number of one element as a float, without bounds checks: CheckedView must have covered
// `element`, and `c` must be below v.components. Memcpy is used for the wider types because file
// offsets need not be aligned in memory.
float Component(const View& v, size_t element, int c) {
  const uint8_t* p = v.data + element * v.stride;
  switch (v.componentType) {
    case TINYGLTF_COMPONENT_TYPE_FLOAT: {
      float f;
      std::memcpy(&f, p + 4 * c, 4);
      return f;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
      return float(p[c]) / (v.normalized ? 255.0f : 1.0f);
    case TINYGLTF_COMPONENT_TYPE_BYTE: {
      const float f = float(int8_t(p[c]));
      // Signed values have one step more below zero than above: -128 / 127 is about -1.008, so it
      // is clamped to -1 as glTF prescribes. The short case does the same with -32768.
      return v.normalized ? std::max(f / 127.0f, -1.0f) : f;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
      uint16_t s;
      std::memcpy(&s, p + 2 * c, 2);
      return float(s) / (v.normalized ? 65535.0f : 1.0f);
    }
    case TINYGLTF_COMPONENT_TYPE_SHORT: {
      int16_t s;
      std::memcpy(&s, p + 2 * c, 2);
      return v.normalized ? std::max(float(s) / 32767.0f, -1.0f) : float(s);
    }
    // Not reached for the vertex streams: CheckForm refuses the other component types before
    // values are read.
    default:
      return 0.0f;
  }
}

uint32_t Index(const View& v, size_t element) {
  const uint8_t* p = v.data + element * v.stride;
  switch (v.componentType) {
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
      return p[0];
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
      uint16_t s;
      std::memcpy(&s, p, 2);
      return s;
    }
    // Stands for unsigned int. ConvertMesh lets only the three unsigned types through, so four
    // bytes are known to be there.
    default: {
      uint32_t i;
      std::memcpy(&i, p, 4);
      return i;
    }
  }
}

// Returns the accessor index, or -1 when the primitive lacks the attribute. The index is as the
// file gives it; CheckedView checks its range.
int Attribute(const tinygltf::Primitive& p, const char* name) {
  const auto it = p.attributes.find(name);
  return it == p.attributes.end() ? -1 : it->second;
}

// The vertex streams the reader takes, and the forms glTF allows each: floats, a few normalised
// integer forms, and with KHR_mesh_quantization the integer forms it adds.
enum class Stream { Position, Normal, Tangent, Texcoord, Color };

const char* FormName(int componentType) {
  switch (componentType) {
    case TINYGLTF_COMPONENT_TYPE_BYTE: return "byte";
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return "unsigned byte";
    case TINYGLTF_COMPONENT_TYPE_SHORT: return "short";
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return "unsigned short";
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: return "unsigned int";
    case TINYGLTF_COMPONENT_TYPE_FLOAT: return "float";
    default: return "an unknown type";
  }
}

// 0: a form glTF itself allows; 1: one KHR_mesh_quantization allows; -1: neither.
int FormAllowed(Stream stream, int type, bool normalized) {
  constexpr int kB = TINYGLTF_COMPONENT_TYPE_BYTE, kUB = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE,
                kS = TINYGLTF_COMPONENT_TYPE_SHORT, kUS = TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT;
  if (type == TINYGLTF_COMPONENT_TYPE_FLOAT) return normalized ? -1 : 0;
  const bool integer8or16 = type == kB || type == kUB || type == kS || type == kUS;
  switch (stream) {
    case Stream::Position:
      return integer8or16 ? 1 : -1;
    case Stream::Normal:
    case Stream::Tangent:
      return (type == kB || type == kS) && normalized ? 1 : -1;
    case Stream::Texcoord:
      // This must come before the general integer case: normalised unsigned bytes and shorts are
      // plain glTF for texture coordinates, while the same types unnormalised, or the signed ones,
      // need the extension.
      if ((type == kUB || type == kUS) && normalized) return 0;
      return integer8or16 ? 1 : -1;
    case Stream::Color:
      return (type == kUB || type == kUS) && normalized ? 0 : -1;
  }
  return -1;
}

// Tells two refusals apart: a form that would be fine had the file declared the extension, and one
// that is never fine. A normalised short NORMAL passes with the declaration and gets the first
// message without it.
void CheckForm(const View& v, Stream stream, bool quantized, std::string_view file, const std::string& what) {
  const int allowed = FormAllowed(stream, v.componentType, v.normalized);
  if (allowed == 0 || (allowed == 1 && quantized)) return;
  const std::string form = std::string(v.normalized ? "normalised " : "") + FormName(v.componentType);
  if (allowed == 1)
    Fail(file, what + " is stored as " + form + ", which needs " + std::string(kQuantization) +
                   " (the file does not declare it)");
  Fail(file, what + " stored as " + form + " is not a form glTF allows");
}

glm::mat4 NodeMatrix(const tinygltf::Node& node) {
  // glTF gives a node either a whole matrix or separate parts. Both glTF and glm store matrices by
  // column, so the 16 numbers can be copied in order.
  if (node.matrix.size() == 16) {
    float m[16];
    for (int i = 0; i < 16; ++i) m[i] = float(node.matrix[size_t(i)]);
    return glm::make_mat4(m);
  }
  // Builds translation * rotation * scale, so a point is scaled first and moved last. Parts that
  // are missing count as identity.
  glm::mat4 out(1.0f);
  if (node.translation.size() == 3)
    out[3] = glm::vec4(float(node.translation[0]), float(node.translation[1]), float(node.translation[2]), 1.0f);
  // glTF stores a quaternion as x, y, z, w, while this glm constructor takes w first; hence index
  // 3 leads.
  if (node.rotation.size() == 4)
    out = out * glm::mat4_cast(glm::quat(float(node.rotation[3]), float(node.rotation[0]), float(node.rotation[1]),
                                         float(node.rotation[2])));
  if (node.scale.size() == 3)
    out = out * glm::mat4(glm::vec4(float(node.scale[0]), 0, 0, 0), glm::vec4(0, float(node.scale[1]), 0, 0),
                          glm::vec4(0, 0, float(node.scale[2]), 0), glm::vec4(0, 0, 0, 1));
  return out;
}

// Where the file places mesh `index`: the whole transform, parents included, of the first node
// that draws it; none when no node does.
std::optional<glm::mat4> PlacementOf(const tinygltf::Model& model, int index) {
  const size_t n = model.nodes.size();
  std::vector<int> parent(n, -1);
  // glTF lists children only, so the parent links are worked out first. Child indices out of range
  // and nodes naming themselves are skipped, and a node claimed by two parents keeps the first.
  for (size_t i = 0; i < n; ++i)
    for (int child : model.nodes[i].children)
      if (child >= 0 && size_t(child) < n && parent[size_t(child)] < 0 && size_t(child) != i) parent[size_t(child)] = int(i);
  for (size_t i = 0; i < n; ++i) {
    if (model.nodes[i].mesh != index) continue;
    glm::mat4 m = NodeMatrix(model.nodes[i]);
    // A file whose parents run in a circle has no placement; the walk stops after every node.
    size_t steps = 0;
    // Each parent is multiplied on the left, from the node up to the root: a mesh node C under B
    // under A gives A * B * C.
    for (int p = parent[i]; p >= 0 && steps < n; p = parent[size_t(p)], ++steps) m = NodeMatrix(model.nodes[size_t(p)]) * m;
    return m;
  }
  return std::nullopt;
}

// Builds a mesh with one submesh per primitive over shared vertex arrays. Normals, uvs and
// colours, where present, must stay as long as the positions, because one index selects from all
// of them; the fill-ins below exist for that.
std::shared_ptr<Mesh> ConvertMesh(const Parsed& parsed, int meshIndex, std::string_view file) {
  const tinygltf::Model& model = parsed.model;
  const tinygltf::Mesh& source = model.meshes[size_t(meshIndex)];
  ViewBytes views(parsed, file);
  auto mesh = std::make_shared<Mesh>();
  mesh->name = source.name;
  const std::string where = "mesh '" + source.name + "'";
  if (source.primitives.empty()) Fail(file, where + " has no primitives");
  // Settled over all primitives before any vertex is read. A single primitive without normals
  // means they are computed for the whole mesh, while one with uvs or colours is enough to give
  // every vertex some.
  bool allNormals = true, anyUvs = false, anyColors = false, integerPositions = false;
  for (const tinygltf::Primitive& p : source.primitives) {
    allNormals = allNormals && Attribute(p, "NORMAL") >= 0;
    anyUvs = anyUvs || Attribute(p, "TEXCOORD_0") >= 0;
    anyColors = anyColors || Attribute(p, "COLOR_0") >= 0;
    const int pos = Attribute(p, "POSITION");
    // An accessor index out of range is passed over here; CheckedView refuses it in the main loop
    // with a proper message.
    if (pos >= 0 && size_t(pos) < model.accessors.size())
      integerPositions = integerPositions || model.accessors[size_t(pos)].componentType != TINYGLTF_COMPONENT_TYPE_FLOAT;
  }
  // Integer positions are a grid the file's node maps back to the model (KHR_mesh_quantization
  // puts the dequantising scale and offset there): such a mesh is read as its node places it, so
  // that bounds, colliders and cuts see the model's own sizes. Float meshes stay in their own space.
  std::optional<glm::mat4> placement;
  glm::mat3 normalMatrix(1.0f);
  if (integerPositions) {
    // One integer primitive is enough to place the whole mesh, float primitives included, so that
    // all its parts end up in the same space. Without a node the raw grid values are kept.
    placement = PlacementOf(model, meshIndex);
    if (placement) {
      const glm::mat3 linear(*placement);
      // A scale of 0 on one axis gives a determinant of 0, and the inverse needed for the normals
      // would not exist.
      const float det = glm::determinant(linear);
      if (!std::isfinite(det) || std::fabs(det) < 1e-30f)
        Fail(file, where + ": the node placing its quantized positions flattens them");
      // Normals need the inverse transpose to stay at right angles to a surface scaled unevenly.
      // With a scale of (2, 1, 1) a normal's x is halved, not doubled.
      normalMatrix = glm::transpose(glm::inverse(linear));
    }
  }
  // Primitives naming the same accessors share their vertices.
  std::map<std::tuple<int, int, int, int>, uint32_t> bases;
  for (size_t pi = 0; pi < source.primitives.size(); ++pi) {
    const tinygltf::Primitive& p = source.primitives[pi];
    const std::string what = where + " primitive " + std::to_string(pi);
    // -1 is tinygltf's value for a mode that was not set; it is read as triangles, the glTF
    // default.
    if (p.mode != -1 && p.mode != TINYGLTF_MODE_TRIANGLES)
      Fail(file, what + ": only triangle lists are read");
    const int pos = Attribute(p, "POSITION"), nrm = Attribute(p, "NORMAL"), uv = Attribute(p, "TEXCOORD_0"),
              col = Attribute(p, "COLOR_0"), tan = Attribute(p, "TANGENT");
    if (pos < 0) Fail(file, what + ": no POSITION");
    const View positions = CheckedView(model, views, pos, file, what + " POSITION");
    if (positions.components != 3) Fail(file, what + ": POSITION must be VEC3");
    CheckForm(positions, Stream::Position, parsed.quantized, file, what + " POSITION");
    if (tan >= 0) {  // not drawn, but a file that is wrong about it is wrong
      const View tangents = CheckedView(model, views, tan, file, what + " TANGENT");
      if (tangents.components != 4 || tangents.count != positions.count)
        Fail(file, what + ": TANGENT must be VEC4, one per vertex");
      CheckForm(tangents, Stream::Tangent, parsed.quantized, file, what + " TANGENT");
    }
    // Normals count in the key only when they are read; otherwise primitives differing just in
    // NORMAL would get separate copies of the same vertices.
    const auto key = std::make_tuple(pos, allNormals ? nrm : -1, uv, col);
    uint32_t base;
    if (const auto it = bases.find(key); it != bases.end()) {
      base = it->second;
    } else {
      // Keeps the total at 2^26 (67108864) vertices or fewer, so that `base` and base + index
      // always fit in 32 bits.
      if (mesh->positions.size() + positions.count > (1u << 26)) Fail(file, what + ": too many vertices");
      base = uint32_t(mesh->positions.size());
      bases.emplace(key, base);
      for (size_t i = 0; i < positions.count; ++i) {
        glm::vec3 at(Component(positions, i, 0), Component(positions, i, 1), Component(positions, i, 2));
        // Applied before the finiteness test, so an overflow caused by the transform is caught as
        // well as a bad value in the file.
        if (placement) at = glm::vec3(*placement * glm::vec4(at, 1.0f));
        // A NaN or infinite corner poisons bounds, culling and every cut of the mesh.
        if (!std::isfinite(at.x) || !std::isfinite(at.y) || !std::isfinite(at.z))
          Fail(file, what + ": POSITION " + std::to_string(i) + " is not finite");
        mesh->positions.push_back(at);
      }
      if (allNormals) {
        const View normals = CheckedView(model, views, nrm, file, what + " NORMAL");
        if (normals.components != 3 || normals.count != positions.count)
          Fail(file, what + ": NORMAL must be VEC3, one per vertex");
        CheckForm(normals, Stream::Normal, parsed.quantized, file, what + " NORMAL");
        // Float normals of an unplaced mesh are kept exactly as the file has them.
        const bool renormalise = placement || normals.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT;
        for (size_t i = 0; i < normals.count; ++i) {
          glm::vec3 n(Component(normals, i, 0), Component(normals, i, 1), Component(normals, i, 2));
          if (renormalise) {  // integer normals are only nearly unit long, and a scale changes them
            n = normalMatrix * n;
            const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            // A zero-length normal is left as it is: dividing by its length would turn it into
            // NaN.
            if (length > 0.0f && std::isfinite(length)) n /= length;
          }
          mesh->normals.push_back(n);
        }
      }
      if (anyUvs) {
        if (uv >= 0) {
          const View uvs = CheckedView(model, views, uv, file, what + " TEXCOORD_0");
          if (uvs.components != 2 || uvs.count != positions.count)
            Fail(file, what + ": TEXCOORD_0 must be VEC2, one per vertex");
          CheckForm(uvs, Stream::Texcoord, parsed.quantized, file, what + " TEXCOORD_0");
          for (size_t i = 0; i < uvs.count; ++i)
            mesh->uvs.emplace_back(Component(uvs, i, 0), Component(uvs, i, 1));
        } else {
          // Fills up to the current vertex count, not by this primitive's count: the positions
          // were added just above, so this brings the two arrays level again.
          mesh->uvs.resize(mesh->positions.size(), glm::vec2(0.0f));
        }
      }
      if (anyColors) {
        if (col >= 0) {
          const View colors = CheckedView(model, views, col, file, what + " COLOR_0");
          if ((colors.components != 3 && colors.components != 4) || colors.count != positions.count)
            Fail(file, what + ": COLOR_0 must be VEC3 or VEC4, one per vertex");
          CheckForm(colors, Stream::Color, parsed.quantized, file, what + " COLOR_0");
          for (size_t i = 0; i < colors.count; ++i)
            mesh->colors.emplace_back(Component(colors, i, 0), Component(colors, i, 1),
                                      Component(colors, i, 2),
                                      colors.components == 4 ? Component(colors, i, 3) : 1.0f);
        } else {
          // White with full alpha for primitives without colours; the same alpha of 1 is given
          // above to colours stored as VEC3.
          mesh->colors.resize(mesh->positions.size(), glm::vec4(1.0f));
        }
      }
    }
    std::vector<uint32_t> indices;
    if (p.indices >= 0) {
      const View view = CheckedView(model, views, p.indices, file, what + " indices");
      if (view.components != 1 || (view.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
                                   view.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
                                   view.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT))
        Fail(file, what + ": indices must be unsigned integer scalars");
      indices.reserve(view.count);
      for (size_t i = 0; i < view.count; ++i) {
        const uint32_t index = Index(view, i);
        // Indices count from the primitive's own first vertex, so they are tested before `base` is
        // added. With base 100 and 24 vertices, index 23 becomes 123, while 24 is refused and
        // cannot reach into the next primitive's vertices.
        if (index >= positions.count)
          Fail(file, what + ": index " + std::to_string(index) + " past the " +
                         std::to_string(positions.count) + " vertices");
        indices.push_back(base + index);
      }
    } else {
      // Without indices the vertices are taken in file order, three to a triangle.
      for (size_t i = 0; i < positions.count; ++i) indices.push_back(base + uint32_t(i));
    }
    if (indices.size() % 3 != 0) Fail(file, what + ": index count is not a multiple of 3");
    mesh->submeshes.push_back(std::move(indices));
  }
  // Runs after all submeshes are in place, since the computed normals depend on the triangles.
  if (!allNormals) mesh->RecalculateNormals();
  mesh->RecalculateBounds();
  // Finite corners can still span more than a float holds (-3e38 to 3e38): the size, which the
  // level lays its track out by, would be infinite.
  const glm::vec3 size = mesh->bounds.size();
  if (!std::isfinite(size.x) || !std::isfinite(size.y) || !std::isfinite(size.z) ||
      !std::isfinite(mesh->bounds.center.x) || !std::isfinite(mesh->bounds.center.y) ||
      !std::isfinite(mesh->bounds.center.z))
    Fail(file, where + ": its positions span more than a finite size");
  return mesh;
}

// The decoder's mesh is copied, not handed out: the parsed file stays shared by all its loads.
std::shared_ptr<Mesh> MeshAt(const Parsed& parsed, int meshIndex, std::string_view file) {
  // `converted` is empty unless ConvertAhead ran, and holds null for a mesh that failed; in both
  // cases the mesh is converted now, and a fault is thrown to the caller who asked for that mesh.
  if (size_t(meshIndex) < parsed.converted.size() && parsed.converted[size_t(meshIndex)])
    return std::make_shared<Mesh>(*parsed.converted[size_t(meshIndex)]);
  return ConvertMesh(parsed, meshIndex, file);
}

// A decoder goes on from the parse to every mesh of the file, which its loads then only copy.
void ConvertAhead(Parsed& parsed, std::string_view file) {
  for (size_t i = 0; i < parsed.model.meshes.size(); ++i) {
    try {
      parsed.converted.push_back(ConvertMesh(parsed, int(i), file));
    } catch (...) {
      // A null keeps the list in step with the file's mesh indices. One bad mesh therefore does
      // not stop the others from loading.
      parsed.converted.push_back(nullptr);
    }
  }
}

// An optional extension the reader passes over is said once per file, not once per mesh of it.
void WarnIgnoredOnce(std::string_view file, const std::vector<std::string>& ignored) {
  if (ignored.empty()) return;
  static std::mutex mutex;
  static std::set<std::string, std::less<>> warned;
  {
    std::lock_guard<std::mutex> lock(mutex);
    // The file name is the key, without the '#' part, so asking for several meshes of a file warns
    // once. Set and mutex are static because loads may come from several threads; the message is
    // written after the lock is released.
    if (!warned.insert(std::string(file)).second) return;
  }
  Log::Warning(IgnoredExtensionsMessage(file, ignored));
}

}  // namespace

// For two names this gives "a.glb: ignores the glTF extensions 'X', 'Y', which the game does not
// read". CheckGltfFile returns the same text that loading logs.
std::string IgnoredExtensionsMessage(std::string_view file, const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& n : names) list += (list.empty() ? "'" : ", '") + n + "'";
  return std::string(file) + ": ignores the glTF extension" + (names.size() > 1 ? "s " : " ") + list +
         ", which the game does not read";
}

// Lists the names in file order without converting anything, so faults in the vertex data do not
// show here. Unnamed meshes give empty strings, and a file with no mesh gives an empty list.
std::vector<std::string> GltfMeshNames(std::string_view file, std::span<const uint8_t> bytes,
                                       Package* package) {
  const Parsed parsed = ParseModel(file, bytes, package);
  std::vector<std::string> names;
  for (const tinygltf::Mesh& m : parsed.model.meshes) names.push_back(m.name);
  return names;
}

std::vector<std::string> CheckGltfFile(std::string_view file, std::span<const uint8_t> bytes, Package* package) {
  const Parsed parsed = ParseModel(file, bytes, package);
  if (parsed.model.meshes.empty()) Fail(file, "holds no mesh");
  // The meshes are thrown away; converting them is the check, and the first fault leaves as a
  // LoadError. Ignored extensions are returned to the caller instead of being logged.
  for (size_t i = 0; i < parsed.model.meshes.size(); ++i) MeshAt(parsed, int(i), file);
  std::vector<std::string> warnings;
  if (!parsed.ignored.empty()) warnings.push_back(IgnoredExtensionsMessage(file, parsed.ignored));
  return warnings;
}

namespace {
// `entry` is a file name with an optional mesh name: "fruit.glb#Slice" asks for the mesh "Slice",
// and "fruit.glb" for the first one in the file. `parsed` must come from that same file, as the
// name is used only for messages here.
std::shared_ptr<Mesh> MeshOf(const Parsed& parsed, std::string_view entry) {
  const size_t hash = entry.find('#');
  const std::string_view file = entry.substr(0, hash);
  const tinygltf::Model& model = parsed.model;
  if (model.meshes.empty()) Fail(file, "holds no mesh");
  WarnIgnoredOnce(file, parsed.ignored);
  if (hash == std::string_view::npos) return MeshAt(parsed, 0, file);
  const std::string_view wanted = entry.substr(hash + 1);
  // The match is exact, and the first mesh wins when several share a name.
  for (size_t i = 0; i < model.meshes.size(); ++i)
    if (model.meshes[i].name == wanted) return MeshAt(parsed, int(i), file);
  std::string names;
  for (const tinygltf::Mesh& m : model.meshes) names += (names.empty() ? "" : ", ") + m.name;
  Fail(file, "no mesh named '" + std::string(wanted) + "' (it has: " + names + ")");
}
}  // namespace

std::shared_ptr<Mesh> LoadGltfMesh(std::string_view entry, std::span<const uint8_t> bytes, Package* package) {
  // The Parsed is a temporary that lives until MeshOf returns; the mesh owns copies of its data,
  // so nothing points back into it.
  return MeshOf(ParseModel(entry.substr(0, entry.find('#')), bytes, package), entry);
}

void RegisterMeshKind() {
  AssetKinds::Register({"mesh",
                        std::type_index(typeid(Mesh)),
                        {""},
                        [](std::string_view entry, std::span<const uint8_t> bytes, AssetSource& source) {
                          auto* resources = dynamic_cast<Resources*>(&source);
                          // A source that is not a Resources has no package to offer, so the file
                          // is parsed for this one mesh and external buffers are refused.
                          if (!resources) return std::static_pointer_cast<Asset>(LoadGltfMesh(entry, bytes, nullptr));
                          // A fruit's slices are meshes of one file: it is parsed once for all of them.
                          const auto parsed = resources->ContainerParse<Parsed>(bytes, [&] {
                            const std::string_view file = entry.substr(0, entry.find('#'));
                            Parsed model = ParseModel(file, bytes, resources->package());
                            // Converting here fills `converted` before the parse is shared, so
                            // later loads only read it and copy from it.
                            if (resources->decodingAhead()) ConvertAhead(model, file);
                            return model;
                          });
                          return std::static_pointer_cast<Asset>(MeshOf(*parsed, entry));
                        }});
}

}  // namespace engine
