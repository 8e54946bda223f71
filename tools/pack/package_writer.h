#pragma once
// Writes a package: a zip archive, or a folder. The output appears whole or not at all: it is
// written beside its final place and moved there at the end.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace pack {

class PackageWriter {
 public:
  virtual ~PackageWriter() = default;
  static std::unique_ptr<PackageWriter> Create(const std::string& out, bool folder, std::string* error);
  virtual bool Add(std::string_view entry, std::span<const uint8_t> bytes, std::string* error) = 0;
  // Finishes and moves the package into place.
  virtual bool Commit(std::string* error) = 0;
  size_t count() const { return count_; }

 protected:
  size_t count_ = 0;
};

}  // namespace pack
