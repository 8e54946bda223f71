/*
 * Copying out and closing for the in-memory stream; both leave position_ within Length(), so the
 * unsigned subtraction in Remaining() cannot wrap.
 */
#include "game/bundles/memory_stream.h"

#include <cstring>

namespace game {

size_t MemoryStream::Read(uint8_t* out, size_t count) {
  const size_t n = count < Remaining() ? count : Remaining();
  if (n > 0) std::memcpy(out, bytes_.data() + position_, n);
  position_ += n;
  return n;
}

void MemoryStream::Close() {
  closed_ = true;
  position_ = 0;
  bytes_.clear();
  bytes_.shrink_to_fit();
}

}  // namespace game
