// kestrum-pack --assets DIR --out PACKAGE [--folder] [--binary-dep] [--bundle-key N] [--meshopt] [--store] [--font-size-ratio R] [--font-levels N]
#include <charconv>
#include <cstdio>
#include <optional>
#include <string_view>

#include "game/bundles/bundle_key.h"
#include "tools/pack/bundle_step.h"
#include "tools/pack/pack.h"
#include "tools/pack/tables_step.h"

namespace {

// The number an option takes, whole of its text and within [lo, hi]; none otherwise.
template <class T>
std::optional<T> OptionNumber(std::string_view text, T lo, T hi) {
  T value{};
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() || !(value >= lo && value <= hi))
    return std::nullopt;
  return value;
}

int RunPack(int argc, char** argv, pack::PackOptions& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--assets" || arg == "--out") {
      // An empty path or a forgotten one (the next option taken for it) is refused, not guessed at.
      if (i + 1 >= argc || argv[i + 1][0] == '\0' || std::string_view(argv[i + 1]).rfind("--", 0) == 0) {
        std::fprintf(stderr, "kestrum-pack: %s needs a path\n", argv[i]);
        return 2;
      }
      (arg == "--assets" ? options.assets : options.out) = argv[++i];
    } else if (arg == "--folder") {
      options.folder = true;
    } else if (arg == "--meshopt") {
      options.meshopt = true;
    } else if (arg == "--store") {
      options.store = true;
    } else if (arg == "--font-size-ratio" || arg == "--font-levels") {
      const bool ratio = arg == "--font-size-ratio";
      const std::string_view text = i + 1 < argc ? std::string_view(argv[++i]) : std::string_view();
      const auto r = ratio ? OptionNumber<float>(text, 1.0f, pack::kMaxFontSizeRatio) : std::nullopt;
      const auto levels = ratio ? std::nullopt : OptionNumber<int>(text, 2, 256);
      if (ratio ? !r : !levels) {
        std::fprintf(stderr, ratio ? "kestrum-pack: --font-size-ratio takes a number from 1 to 2, not '%.*s'\n"
                                   : "kestrum-pack: --font-levels takes a whole number from 2 to 256, not '%.*s'\n",
                     static_cast<int>(text.size()), text.data());
        return 2;
      }
      if (ratio)
        options.font.sizeRatio = *r;
      else
        options.font.coverageLevels = *levels;
    } else if (arg == "--binary-dep") {
      options.binaryDep = true;
    } else if (arg == "--bundle-key" && i + 1 < argc) {
      const auto key = game::ParseBundleKey(argv[++i]);
      if (!key) {
        std::fprintf(stderr, "kestrum-pack: --bundle-key takes one byte (0 to 255, or 0x00 to 0xFF), not '%s'\n", argv[i]);
        return 2;
      }
      options.bundleKey = *key;
    } else {
      std::fprintf(stderr, "kestrum-pack: unknown option '%s'\nusage: kestrum-pack --assets DIR --out PACKAGE [--folder] [--binary-dep] [--bundle-key N] [--meshopt] [--store] [--font-size-ratio R] [--font-levels N]\n",
                   argv[i]);
      return 2;
    }
  }
  if (options.assets.empty() || options.out.empty()) {
    std::fprintf(stderr, "usage: kestrum-pack --assets DIR --out PACKAGE [--folder] [--binary-dep] [--bundle-key N] [--meshopt] [--store] [--font-size-ratio R] [--font-levels N]\n");
    return 2;
  }
  pack::AddTablesStep();
  pack::Steps().push_back(pack::BundleStep());
  return pack::Run(options);
}

}  // namespace

// Whatever escapes the steps ends the tool with a message naming the asset folder, never an abort.
int main(int argc, char** argv) {
  pack::PackOptions options;
  try {
    return RunPack(argc, argv, options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kestrum-pack: error while packing '%s': %s\n", options.assets.c_str(), e.what());
  } catch (...) {
    std::fprintf(stderr, "kestrum-pack: error while packing '%s': unknown exception\n", options.assets.c_str());
  }
  return 1;
}
