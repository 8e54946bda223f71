#include "game/bundles/hash_util.h"

// libmd's SHA-1: a few kilobytes, the same code in the desktop and the browser build (OpenSSL's
// libcrypto would be a megabyte of WebAssembly for one digest).
#include <sha1.h>

namespace game {
namespace {

std::string Sha1Hex(std::span<const uint8_t> data) {
  SHA1_CTX ctx;
  SHA1Init(&ctx);
  SHA1Update(&ctx, data.data(), data.size());
  uint8_t digest[SHA1_DIGEST_LENGTH];
  SHA1Final(digest, &ctx);
  return HashUtil::ToHexString(std::span<const uint8_t>(digest, sizeof(digest)));
}

}  // namespace

std::string HashUtil::Get(std::string_view s) {
  return Sha1Hex(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
}

std::string HashUtil::Get(std::span<const uint8_t> data) {
  return Sha1Hex(data);
}

std::string HashUtil::Get(MemoryStream& fs) {
  std::string hex = Sha1Hex(fs.Unread());
  fs.Close();
  return hex;
}

std::string HashUtil::ToHexString(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 0xF]);
  }
  return hex;
}

}  // namespace game
