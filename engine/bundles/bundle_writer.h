#pragma once
// Builds the bytes of a bundle (format in bundle_format.h): the package tool and tests use it.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class BundleWriter {
 public:
  explicit BundleWriter(std::string loadPath) : loadPath_(std::move(loadPath)) {}

  // The first asset added is the bundle's main asset. Throws std::invalid_argument for an empty
  // or repeated name, or an empty kind.
  BundleWriter& Add(std::string name, std::string kind, std::span<const uint8_t> bytes);
  BundleWriter& Add(std::string name, std::string kind, std::string_view text);
  // An asset that is `asset` of the bundle loaded by `bundleLoadPath`.
  BundleWriter& AddReference(std::string name, std::string_view bundleLoadPath, std::string_view asset);

  std::vector<uint8_t> Build() const;

 private:
  struct Item {
    std::string name;
    std::string kind;
    std::vector<uint8_t> bytes;
  };
  std::string loadPath_;
  std::vector<Item> items_;
};

}  // namespace engine
