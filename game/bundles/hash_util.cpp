#include "game/bundles/hash_util.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace game {
namespace {

struct DigestDeleter {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

std::string Sha1Hex(std::span<const uint8_t> data) {
  std::unique_ptr<EVP_MD_CTX, DigestDeleter> ctx(EVP_MD_CTX_new());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha1(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), data.data(), data.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) {
    // Only a broken crypto library gets here; bundle names cannot be made without it.
    throw std::runtime_error("SHA-1 digest failed in libcrypto");
  }
  return HashUtil::ToHexString(std::span<const uint8_t>(digest, length));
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
