#pragma once
// A readable, seekable stream over bytes held in memory: what the dependency-file readers and the
// hash read from. Reading past the end yields fewer bytes, never an out-of-bounds access; a closed
// stream reads nothing.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace game {

class MemoryStream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  explicit MemoryStream(std::span<const uint8_t> bytes) : bytes_(bytes.begin(), bytes.end()) {}

  size_t Length() const { return closed_ ? 0 : bytes_.size(); }
  size_t Position() const { return position_; }
  // Clamped to the length: a seek never leaves the data.
  void Seek(size_t position) { position_ = position < Length() ? position : Length(); }
  size_t Remaining() const { return Length() - position_; }

  // Copies up to count bytes into out; returns how many were copied.
  size_t Read(uint8_t* out, size_t count);
  // The next byte, or -1 at the end.
  int ReadByte() { return position_ < Length() ? bytes_[position_++] : -1; }
  // The unread bytes, without moving.
  std::span<const uint8_t> Unread() const {
    return std::span<const uint8_t>(bytes_).subspan(position_, Remaining());
  }
  void Skip(size_t count) { Seek(position_ + (count < Remaining() ? count : Remaining())); }

  void Close();
  bool IsClosed() const { return closed_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t position_ = 0;  // always <= Length()
  bool closed_ = false;
};

// Closes the stream when a reader leaves, by any path (the readers own the stream they are given).
struct StreamCloser {
  MemoryStream& stream;
  ~StreamCloser() { stream.Close(); }
};

}  // namespace game
