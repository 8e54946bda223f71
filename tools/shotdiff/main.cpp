// kestrum-shotdiff A.png B.png [--tolerance T] [--max-share S]: how much two screenshots differ.
// A pixel differs when any channel is more than T apart (default 8 of 255); the pictures count
// as the same when at most S of their pixels (default 0.005) differ. Prints the share and exits
// 0 when the same, 1 when not, 2 on bad input (a missing or broken file, sizes that differ).
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include <stb_image.h>

namespace {

struct Image {
  int width = 0, height = 0;
  std::unique_ptr<stbi_uc, void (*)(void*)> pixels{nullptr, stbi_image_free};
};

bool Load(const char* path, Image& out) {
  int channels = 0;
  out.pixels.reset(stbi_load(path, &out.width, &out.height, &channels, 3));
  if (!out.pixels) {
    std::fprintf(stderr, "kestrum-shotdiff: cannot read '%s': %s\n", path, stbi_failure_reason());
    return false;
  }
  return true;
}

bool ParseNumber(const char* text, double& out) {
  char* end = nullptr;
  out = std::strtod(text, &end);
  return end != text && *end == '\0' && out >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* paths[2] = {nullptr, nullptr};
  int given = 0;
  double tolerance = 8, maxShare = 0.005;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--tolerance" || arg == "--max-share") && i + 1 < argc) {
      if (!ParseNumber(argv[++i], arg == "--tolerance" ? tolerance : maxShare)) {
        std::fprintf(stderr, "kestrum-shotdiff: %s needs a number of 0 or more, not '%s'\n", arg.c_str(), argv[i]);
        return 2;
      }
    } else if (given < 2 && arg.rfind("--", 0) != 0) {
      paths[given++] = argv[i];
    } else {
      std::fprintf(stderr, "kestrum-shotdiff: unexpected '%s'\n", argv[i]);
      return 2;
    }
  }
  if (given != 2) {
    std::fprintf(stderr, "usage: kestrum-shotdiff A.png B.png [--tolerance T] [--max-share S]\n");
    return 2;
  }
  Image a, b;
  if (!Load(paths[0], a) || !Load(paths[1], b)) return 2;
  if (a.width != b.width || a.height != b.height) {
    std::fprintf(stderr, "kestrum-shotdiff: '%s' is %dx%d, '%s' is %dx%d\n", paths[0], a.width, a.height, paths[1],
                 b.width, b.height);
    return 2;
  }
  const size_t n = static_cast<size_t>(a.width) * a.height;
  size_t differing = 0;
  int worst = 0;
  for (size_t i = 0; i < n; ++i) {
    int most = 0;
    for (int c = 0; c < 3; ++c) most = std::max(most, std::abs(int(a.pixels.get()[i * 3 + c]) - int(b.pixels.get()[i * 3 + c])));
    worst = std::max(worst, most);
    if (most > tolerance) ++differing;
  }
  const double share = n ? double(differing) / double(n) : 0.0;
  std::printf("%zu of %zu pixels differ by more than %g (share %.5f, largest difference %d)\n", differing, n,
              tolerance, share, worst);
  return share <= maxShare ? 0 : 1;
}
