#pragma once
// The bundle descrambler: every byte XOR the key byte, in place. Applying it twice gives the
// bytes back, so the package tool scrambles with the same operation.
#include <cstdint>
#include <span>
#include <vector>

namespace engine {
class Runtime;
}

namespace game {

class RunTimeEncrypt {
 public:
  // The current runtime's key: taken from the setting (bundle_key.h) when first used.
  static uint8_t bunldekey();
  // Overrides the key for the current runtime (the game's configuration may carry one).
  static void SetKey(uint8_t key);

  static std::vector<uint8_t>& EncyptOrDesAssetBunlde(std::vector<uint8_t>& fileBytes);
  static std::span<uint8_t> EncyptOrDesAssetBunlde(std::span<uint8_t> fileBytes);
  // With an explicit key, for code that runs without a runtime (the package tool).
  static void Apply(std::span<uint8_t> bytes, uint8_t key);

  // The key service of a runtime; made on first use.
  struct Key {
    Key();
    uint8_t value;
  };
};

}  // namespace game
