/*
 * XORs bundle bytes with a one-byte key held per runtime. Key() picks the starting value from the
 * environment or the default, SetKey replaces it, and both EncyptOrDesAssetBunlde overloads fetch
 * it through bunldekey() and leave the work to Apply.
 */
#include "game/bundles/run_time_encrypt.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/log/log.h"
#include "engine/scene/runtime.h"
#include "game/bundles/bundle_key.h"

namespace game {

RunTimeEncrypt::Key::Key() : value(kDefaultBundleKey) {
  if (const char* text = std::getenv(kBundleKeySetting)) {
    if (auto key = ParseBundleKey(text)) {
      value = *key;
    } else {
      engine::Log::Warning(std::string(kBundleKeySetting) + " is \"" + text +
                           "\", not a byte (0 to 255, or 0x00 to 0xFF); the default bundle key is used");
    }
  }
}

uint8_t RunTimeEncrypt::bunldekey() {
  return engine::Runtime::Current().Service<Key>().value;
}

// Even as the first use this runs Key(), so an unparsable setting is still warned about before its
// value is replaced.
void RunTimeEncrypt::SetKey(uint8_t key) {
  engine::Runtime::Current().Service<Key>().value = key;
}

std::vector<uint8_t>& RunTimeEncrypt::EncyptOrDesAssetBunlde(std::vector<uint8_t>& fileBytes) {
  Apply(fileBytes, bunldekey());
  return fileBytes;
}

std::span<uint8_t> RunTimeEncrypt::EncyptOrDesAssetBunlde(std::span<uint8_t> fileBytes) {
  Apply(fileBytes, bunldekey());
  return fileBytes;
}

void RunTimeEncrypt::Apply(std::span<uint8_t> bytes, uint8_t key) {
  // Blocks of 32 bytes through the compiler's vector type, so this runs near memory speed without
  // relying on the auto-vectoriser; the tail goes byte by byte.
  typedef uint8_t Block __attribute__((vector_size(32)));
  Block mask;
  for (size_t i = 0; i < sizeof(Block); ++i) mask[i] = key;
  uint8_t* p = bytes.data();
  size_t n = bytes.size();
  for (; n >= sizeof(Block); n -= sizeof(Block), p += sizeof(Block)) {
    Block b;
    // Copied in and out because p need not be 32-byte aligned, which a direct Block access would
    // assume.
    std::memcpy(&b, p, sizeof(Block));
    b ^= mask;
    std::memcpy(p, &b, sizeof(Block));
  }
  // For 70 bytes the block loop runs twice and leaves 6 for here.
  for (; n > 0; --n, ++p) *p ^= key;
}

}  // namespace game
