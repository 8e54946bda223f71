#pragma once
// kestrum-pack: source content -> game package. Every check runs before anything is written;
// the first fault stops the tool with the file (and row, field or entry) at fault.
#include <functional>
#include <string>
#include <vector>

#include "tools/pack/bake.h"
#include "tools/pack/package_writer.h"

namespace pack {

struct PackOptions {
  std::string assets;  // the source asset folder
  std::string out;     // the package to write
  bool folder = false; // a folder instead of a zip archive
  bool binaryDep = false;  // dep.all in its binary form
  int bundleKey = -1;      // --bundle-key: the bundle scrambling key; -1 for the setting or the default
  bool meshopt = false;    // --meshopt: glTF binaries stored meshopt-compressed where that is smaller
  // --store: every entry stored plain, for a package that travels compressed as a whole (the
  // browser's, sent brotli: one stream over all entries is smaller than each deflated alone).
  bool store = false;
  FontBakeOptions font;  // --font-size-ratio R, --font-levels N
};

// A step of the tool beyond copying resources and scenes (level tables, bundles, ...).
struct PackStep {
  std::string name;
  // Checks the sources; returns false with messages in errors.
  std::function<bool(const PackOptions&, std::vector<std::string>& errors)> check;
  // Adds its files to the package.
  std::function<bool(const PackOptions&, PackageWriter&, std::vector<std::string>& errors)> write;
};

std::vector<PackStep>& Steps();

// Runs the tool; prints progress to stdout and faults to stderr. Returns the exit status.
int Run(const PackOptions& options);

}  // namespace pack
