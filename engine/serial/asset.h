#pragma once
// Assets: anything loaded by path from the package's resources (templates, materials, config
// assets, meshes). Each kind registers the file suffixes it is stored under and how to load it;
// one path may hold several kinds ("Slice" is a material and a template), and a typed load picks
// by kind while an untyped load takes the first kind found, in registration order.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace engine {

class Asset {
 public:
  virtual ~Asset() = default;
  std::string path;  // the resource path it was loaded from ("Prefab/Food_0"), or a bundle asset name
};

// Errors of loading outside data: the message names the file and the field at fault.
class LoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where loaders fetch other assets (a material's texture, a template's meshes).
class AssetSource {
 public:
  virtual ~AssetSource() = default;
  virtual std::shared_ptr<Asset> LoadAsset(std::string_view path, std::type_index kind) = 0;
  template <class T>
  std::shared_ptr<T> Load(std::string_view path) {
    return std::static_pointer_cast<T>(LoadAsset(path, std::type_index(typeid(T))));
  }
};

struct AssetKind {
  std::string name;                   // "template", "material", "config", "mesh"
  std::type_index type{typeid(void)};
  std::vector<std::string> suffixes;  // appended to the path, tried in order; "" means the path as given
  // Builds the asset from the file's bytes; throws LoadError naming `file` when they are bad.
  std::function<std::shared_ptr<Asset>(std::string_view file, std::span<const uint8_t> bytes, AssetSource& source)>
      load;
};

class AssetKinds {
 public:
  static void Register(AssetKind kind);  // replaces a kind of the same type
  static const AssetKind* Find(std::type_index type);
  static const std::vector<AssetKind>& All();
};

}  // namespace engine
