#pragma once
// Writes a package: a zip archive, or a folder. The output appears whole or not at all: it is
// written beside its final place under a name of its own and swapped in at the end. Whatever
// already stands at the output is replaced only when it is a package this tool wrote (a zip
// archive, or a folder with the package's layout); anything else is refused, never removed.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace pack {

// Empty when `out` is free or holds a package that may be replaced; otherwise why it may not.
std::string CheckReplaceable(const std::string& out);

// Empty when `out` lies apart from the source folder `assets`; otherwise why it does not. Paths
// are compared after resolving symbolic links, so a link cannot lead the output into the sources.
std::string CheckApartFromSources(const std::string& out, const std::string& assets);

class PackageWriter {
 public:
  virtual ~PackageWriter() = default;
  // `store`: a zip's entries are all stored plain (a folder's always are).
  static std::unique_ptr<PackageWriter> Create(const std::string& out, bool folder, std::string* error,
                                               bool store = false);
  virtual bool Add(std::string_view entry, std::span<const uint8_t> bytes, std::string* error) = 0;
  // Finishes and moves the package into place.
  virtual bool Commit(std::string* error) = 0;
  size_t count() const { return count_; }

 protected:
  size_t count_ = 0;
};

}  // namespace pack
