/*
 * Turns a replay into bytes and back. The encoding side builds the header whole, then appends one
 * frame record after another and finally the end record, each sealed with a CRC-32. ReadReplay
 * runs the other way: it checks the header, then hands one shared Cursor from record to record,
 * collecting frames and one flat list of events that the frames index into. A header problem or a
 * bad record rejects the whole replay, while running out of bytes inside a later record keeps the
 * frames before it. Writer and reader must agree byte for byte, so a layout change belongs in
 * both.
 */
#include "app/replay_file.h"

#include <zlib.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "app/options.h"
#include "engine/io/package.h"

namespace app {
namespace {

constexpr uint8_t kMagic[4] = {'K', 'R', 'P', 'L'};
constexpr uint8_t kFrameTag = 'F';
constexpr uint8_t kEndTag = 'E';
constexpr uint16_t kFlagHeadless = 1;
constexpr size_t kPrefixBytes = 12;  // magic, version, flags, body length
// The body's size with an empty scene name and no preferences: 51 bytes. ReadHeader refuses
// anything shorter, which is what lets ReadBody read the leading fields without testing each
// result.
constexpr size_t kFixedBodyBytes = 20 + 8 + 4 + 4 + 4 + 4 + 2 + 1 + 4;
constexpr size_t kMaxBodyBytes = kFixedBodyBytes + kMaxReplaySceneBytes + kMaxReplayPrefsBytes;

// Event kinds as stored. The engine's kinds keep their numbers; the screen size is the file's own.
constexpr uint8_t kScreenKind = 0x10;

// Checksums a range of any length by feeding zlib pieces of at most 1 GiB and carrying the running
// value along. An empty range gives zlib's starting value, 0.
uint32_t Crc(std::span<const uint8_t> bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes a 32-bit length; records are far smaller, but a header near the cap is not.
  while (!bytes.empty()) {
    const size_t n = std::min<size_t>(bytes.size(), 1u << 30);
    crc = crc32(crc, bytes.data(), static_cast<uInt>(n));
    bytes = bytes.subspan(n);
  }
  return static_cast<uint32_t>(crc);
}

void PutU8(std::vector<uint8_t>& out, uint8_t v) {
  out.push_back(v);
}
// Low byte first, whatever the machine's own order: 0x0102 is stored as 02 01. Cursor::Little
// undoes exactly this.
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutU64(std::vector<uint8_t>& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Stores the float's bit pattern, not a rounded or printed value, so playback gets back exactly
// the number recorded.
void PutF32(std::vector<uint8_t>& out, float v) {
  PutU32(out, std::bit_cast<uint32_t>(v));
}
void PutF64(std::vector<uint8_t>& out, double v) {
  PutU64(out, std::bit_cast<uint64_t>(v));
}
void PutBytes(std::vector<uint8_t>& out, std::string_view s) {
  out.insert(out.end(), s.begin(), s.end());
}
// Appends the checksum of everything from `start` to the current end. Crc finishes before PutU32
// grows the vector, so the span never outlives the storage it points into.
void PutCrcFrom(std::vector<uint8_t>& out, size_t start) {
  PutU32(out, Crc(std::span(out).subspan(start)));
}

// Reads forward through bytes; every read says whether the bytes were there.
class Cursor {
 public:
  // `pos` must not be past the end of `bytes`: left() subtracts unsigned sizes and would wrap to a
  // huge count.
  explicit Cursor(std::span<const uint8_t> bytes, size_t pos = 0) : bytes_(bytes), pos_(pos) {}
  size_t pos() const { return pos_; }
  size_t left() const { return bytes_.size() - pos_; }
  bool U8(uint8_t& v) {
    if (left() < 1) return false;
    v = bytes_[pos_++];
    return true;
  }
  bool U16(uint16_t& v) {
    uint64_t w = 0;
    if (!Little(2, w)) return false;
    v = static_cast<uint16_t>(w);
    return true;
  }
  bool U32(uint32_t& v) {
    uint64_t w = 0;
    if (!Little(4, w)) return false;
    v = static_cast<uint32_t>(w);
    return true;
  }
  bool I32(int32_t& v) {
    uint32_t w = 0;
    if (!U32(w)) return false;
    v = std::bit_cast<int32_t>(w);
    return true;
  }
  bool F32(float& v) {
    uint32_t w = 0;
    if (!U32(w)) return false;
    v = std::bit_cast<float>(w);
    return true;
  }
  bool F64(double& v) {
    uint64_t w = 0;
    if (!Little(8, w)) return false;
    v = std::bit_cast<double>(w);
    return true;
  }
  // Compares against left() before touching the data, so a length taken from the file can't read
  // past the end. A failed read leaves both the position and `v` as they were.
  bool Bytes(size_t n, std::string& v) {
    if (left() < n) return false;
    v.assign(reinterpret_cast<const char*>(bytes_.data() + pos_), n);
    pos_ += n;
    return true;
  }
  bool Skip(size_t n) {
    if (left() < n) return false;
    pos_ += n;
    return true;
  }

 private:
  // Assembles n bytes (at most 8), lowest first. Each byte is widened to 64 bits before the shift,
  // because the eighth one moves by 56 bits, too far for an int. On failure nothing moves.
  bool Little(int n, uint64_t& v) {
    if (left() < static_cast<size_t>(n)) return false;
    v = 0;
    for (int i = 0; i < n; ++i) v |= uint64_t{bytes_[pos_ + i]} << (8 * i);
    pos_ += n;
    return true;
  }
  std::span<const uint8_t> bytes_;
  size_t pos_;
};

std::string At(size_t pos) {
  return " at byte " + std::to_string(pos);
}

bool Finite(glm::vec2 v) {
  return std::isfinite(v.x) && std::isfinite(v.y);
}

// Shared by ReadEvent and AppendReplayFrame, so both agree on which kinds carry a position after
// the kind byte.
bool IsPointer(engine::InputEvent::Kind k) {
  using K = engine::InputEvent::Kind;
  return k == K::PointerDown || k == K::PointerUp || k == K::PointerMove;
}

// The header body, whose bytes the checksum has already vouched for; values are still checked,
// since a file can be made by anyone.
std::string ReadBody(Cursor& c, size_t end, bool headless, ReplayHeader& h) {
  // Needs `c` at the first body byte and at least kFixedBodyBytes before `end`. The cursor spans
  // the whole file, not just the body, so the variable lengths below are compared with `end`
  // rather than left to the cursor's own check.
  std::string hash;
  c.Bytes(h.packageHash.size(), hash);
  std::memcpy(h.packageHash.data(), hash.data(), h.packageHash.size());
  h.headless = headless;
  c.F64(h.fps);
  c.I32(h.width);
  c.I32(h.height);
  c.F32(h.screen.x);
  c.F32(h.screen.y);
  // Written as a negated "is acceptable" test so that NaN, which fails every comparison, is
  // refused too.
  if (!(h.fps == 0.0 || (h.fps >= 1.0 && h.fps <= 1000.0)))
    return "header: fps " + std::to_string(h.fps) + " is not 0 (the real clock) or 1 to 1000";
  const std::string sides = " is outside " + std::to_string(kMinScreenSide) + " to " + std::to_string(kMaxScreenSide);
  // Used for the command line's size and again for the rounded screen size. The latter is first
  // held to finite values within 1e9, so the rounded number fits an int before it gets here.
  auto side = [](int n) { return n >= kMinScreenSide && n <= kMaxScreenSide; };
  if (!side(h.width) || !side(h.height))
    return "header: size " + std::to_string(h.width) + "x" + std::to_string(h.height) + sides;
  // Playback opens its screen at this size, rounded: the limits of --width and --height hold.
  if (!Finite(h.screen) || std::fabs(h.screen.x) > 1e9f || std::fabs(h.screen.y) > 1e9f ||
      !side(static_cast<int>(std::lround(h.screen.x))) || !side(static_cast<int>(std::lround(h.screen.y))))
    return "header: the screen size " + std::to_string(h.screen.x) + "x" + std::to_string(h.screen.y) + sides;
  uint16_t sceneLength = 0;
  const size_t sceneAt = c.pos();
  // At least 5 body bytes remain after this length even in the shortest body, so `end - c.pos()`
  // can't wrap.
  if (!c.U16(sceneLength) || sceneLength > kMaxReplaySceneBytes || sceneLength > end - c.pos())
    return "header: scene name length" + At(sceneAt) + " is beyond the header";
  c.Bytes(sceneLength, h.scene);
  if (!engine::IsSafeEntry(h.scene) || h.scene.find('\0') != std::string::npos)
    return "header: scene name '" + h.scene + "' is not a plain scene name";
  uint8_t hasPrefs = 0;
  uint32_t prefsLength = 0;
  const size_t prefsAt = c.pos();
  // The 5 bytes are the flag and its 32-bit length, both stored even when there are no
  // preferences.
  if (end - c.pos() < 5 || !c.U8(hasPrefs) || hasPrefs > 1 || !c.U32(prefsLength))
    return "header: preferences flag" + At(prefsAt) + " is not 0 or 1";
  // The preferences come last and must fill the body exactly: with 40 bytes left, only a length of
  // 40 passes. Without the flag the length must be 0.
  if (prefsLength > kMaxReplayPrefsBytes || prefsLength != end - c.pos() || (!hasPrefs && prefsLength != 0))
    return "header: preferences length " + std::to_string(prefsLength) + At(prefsAt + 1) +
           " does not match the header's end";
  // A set flag with length 0 gives an empty string, which stays distinct from nullopt, "there was
  // no file".
  if (hasPrefs) {
    std::string prefs;
    c.Bytes(prefsLength, prefs);
    h.prefs = std::move(prefs);
  }
  return {};
}

// The header: its problems are fatal, since nothing can be played without it.
std::string ReadHeader(std::span<const uint8_t> bytes, ReplayHeader& h, size_t& end) {
  const std::string cut = "cut short inside its header (" + std::to_string(bytes.size()) + " bytes)";
  // Compares as many magic bytes as exist, so a file holding just "KRP" is reported as cut short,
  // while one holding "ABC" is not a replay at all.
  const size_t magicBytes = std::min<size_t>(bytes.size(), 4);
  if (magicBytes > 0 && std::memcmp(bytes.data(), kMagic, magicBytes) != 0)
    return "not a replay file (it does not start with 'KRPL')";
  if (bytes.size() < 6) return cut;
  Cursor c(bytes, 4);
  uint16_t version = 0, flags = 0;
  uint32_t bodyLength = 0;
  c.U16(version);
  // The version is judged before the length and checksum are read, so a file of another version is
  // reported as such and not as damaged.
  if (version > kReplayVersion)
    return "made by a newer Kestrum: replay format version " + std::to_string(version) +
           ", this build reads up to " + std::to_string(kReplayVersion);
  if (version == 0) return "damaged: replay format version 0 does not exist";
  if (version < kOldestReplayVersion)
    return "made by an older Kestrum: replay format version " + std::to_string(version) +
           " moved the track and the knife once a frame and no longer plays the same; this build plays "
           "version " + std::to_string(kOldestReplayVersion) + " and up";
  if (!c.U16(flags) || !c.U32(bodyLength)) return cut;
  if (bodyLength < kFixedBodyBytes || bodyLength > kMaxBodyBytes)
    return "damaged: header length " + std::to_string(bodyLength) + At(8) + " is not from " +
           std::to_string(kFixedBodyBytes) + " to " + std::to_string(kMaxBodyBytes);
  // `c` stands at byte 12 here, so what is left must cover the body and its 4-byte checksum. A
  // 55-byte body needs a file of at least 71 bytes. The sum is made in size_t.
  if (c.left() < size_t{bodyLength} + 4)
    return "cut short inside its header (" + std::to_string(bytes.size()) + " of " +
           std::to_string(kPrefixBytes + bodyLength + 4) + " bytes)";
  const size_t bodyEnd = kPrefixBytes + bodyLength;
  // A second cursor reads the checksum behind the body, leaving `c` at the body's first byte for
  // ReadBody.
  Cursor crc(bytes, bodyEnd);
  uint32_t stored = 0;
  crc.U32(stored);
  if (stored != Crc(bytes.first(bodyEnd))) return "damaged: the header's checksum does not match its bytes";
  if (flags & ~kFlagHeadless)
    return "damaged: header flags " + std::to_string(flags) + At(6) + " are unknown";
  if (std::string e = ReadBody(c, bodyEnd, (flags & kFlagHeadless) != 0, h); !e.empty())
    return "damaged: " + e;
  // The first record's tag, if there is one, sits right after the header's checksum.
  end = bodyEnd + 4;
  return {};
}

// Whole: the record was read and stored. Cut: the bytes ran out, which is no error and sets no
// message. Bad: the bytes are there but wrong, and `error` says how.
enum class RecordRead { Whole, Cut, Bad };

// Reads one event into `r.events`, or into `frame.screen` for a size change. Values are checked
// before the record's checksum, since a record's length is known only by walking its events. On
// Cut or Bad the caller drops the events already added.
RecordRead ReadEvent(Cursor& c, size_t frameNumber, ReplayFrame& frame, Replay& r, std::string& error) {
  const size_t at = c.pos();
  uint8_t kind = 0;
  if (!c.U8(kind)) return RecordRead::Cut;
  using K = engine::InputEvent::Kind;
  const std::string where = "frame " + std::to_string(frameNumber) + ", event" + At(at);
  if (kind == kScreenKind) {
    glm::vec2 size;
    if (!c.F32(size.x) || !c.F32(size.y)) return RecordRead::Cut;
    if (!Finite(size) || size.x < 1.0f || size.y < 1.0f || size.x > 65536.0f || size.y > 65536.0f) {
      error = where + ": the screen size is not a size from 1 to 65536";
      return RecordRead::Bad;
    }
    // A size change is not added to `r.events` or to eventCount, so a stored count of 3 with one
    // size change leaves eventCount at 2. If a frame holds several, the last one wins.
    frame.screen = size;
    return RecordRead::Whole;
  }
  // Range-checked before the cast. Kinds and keys are stored as the engine's enum numbers, so
  // renumbering those enums changes what existing files mean.
  if (kind > static_cast<uint8_t>(K::Quit)) {
    error = where + ": unknown event kind " + std::to_string(kind);
    return RecordRead::Bad;
  }
  engine::InputEvent e{static_cast<K>(kind)};
  if (e.kind == K::KeyDown || e.kind == K::KeyUp) {
    uint8_t key = 0;
    if (!c.U8(key)) return RecordRead::Cut;
    if (key >= static_cast<uint8_t>(engine::Key::Count)) {
      error = where + ": unknown key " + std::to_string(key);
      return RecordRead::Bad;
    }
    e.key = static_cast<engine::Key>(key);
  } else if (IsPointer(e.kind)) {
    if (!c.F32(e.position.x) || !c.F32(e.position.y)) return RecordRead::Cut;
    if (!Finite(e.position) || std::abs(e.position.x) > 1e6f || std::abs(e.position.y) > 1e6f) {
      error = where + ": the pointer position is not a finite screen position";
      return RecordRead::Bad;
    }
  }
  r.events.push_back(e);
  ++frame.eventCount;
  return RecordRead::Whole;
}

// Expects `c` just behind the record's data, with `start` at its tag, and moves past the stored
// checksum. It returns false for missing bytes as well as for a mismatch, so callers test for 4
// remaining bytes first.
bool CrcMatches(std::span<const uint8_t> bytes, size_t start, Cursor& c) {
  const size_t end = c.pos();
  uint32_t stored = 0;
  if (!c.U32(stored)) return false;
  return stored == Crc(bytes.subspan(start, end - start));
}

// Adds a frame only once its events, checksum and duration have all passed. Every failure after
// events may have been added shrinks `r.events` back to firstEvent, so the list holds nothing that
// no frame owns.
RecordRead ReadFrame(std::span<const uint8_t> bytes, Cursor& c, Replay& r, std::string& error) {
  const size_t start = c.pos();
  const size_t number = r.frames.size() + 1;
  const std::string where = "frame " + std::to_string(number) + At(start);
  c.Skip(1);
  ReplayFrame frame;
  // Fits 32 bits: an event takes at least one byte and ReadReplay caps the file at 64 MiB.
  frame.firstEvent = static_cast<uint32_t>(r.events.size());
  uint16_t count = 0;
  if (!c.F64(frame.seconds) || !c.U16(count)) return RecordRead::Cut;
  for (uint16_t i = 0; i < count; ++i) {
    const RecordRead e = ReadEvent(c, number, frame, r, error);
    if (e != RecordRead::Whole) {
      r.events.resize(frame.firstEvent);
      return e;
    }
  }
  const size_t crcAt = c.pos();
  if (c.left() < 4) {
    r.events.resize(frame.firstEvent);
    return RecordRead::Cut;
  }
  if (!CrcMatches(bytes, start, c)) {
    error = where + " is damaged: its checksum" + At(crcAt) + " does not match";
    r.events.resize(frame.firstEvent);
    return RecordRead::Bad;
  }
  if (!std::isfinite(frame.seconds) || frame.seconds < 0.0 || frame.seconds > kMaxReplayFrameSeconds) {
    error = where + ": its duration is not a number of seconds from 0 to " +
            std::to_string(kMaxReplayFrameSeconds);
    r.events.resize(frame.firstEvent);
    return RecordRead::Bad;
  }
  r.frames.push_back(frame);
  return RecordRead::Whole;
}

// Sets `ended`, which stops ReadReplay's loop. An end record that is itself cut leaves it false,
// so the replay counts as cut short though its frames are all there.
RecordRead ReadEnd(std::span<const uint8_t> bytes, Cursor& c, Replay& r, std::string& error) {
  const size_t start = c.pos();
  c.Skip(1);
  uint8_t length = 0;
  std::string reason;
  if (!c.U8(length) || !c.Bytes(length, reason) || c.left() < 4) return RecordRead::Cut;
  if (!CrcMatches(bytes, start, c)) {
    error = "the end record" + At(start) + " is damaged: its checksum does not match";
    return RecordRead::Bad;
  }
  if (c.left() != 0) {
    error = "damaged: " + std::to_string(c.left()) + " bytes follow the end record" + At(c.pos());
    return RecordRead::Bad;
  }
  r.ended = true;
  r.endReason = std::move(reason);
  return RecordRead::Whole;
}

}  // namespace

std::string Replay::CutShortNote() const {
  if (ended) return {};
  std::string note = "cut short after frame " + std::to_string(frames.size());
  // Zero partial bytes means the file stops exactly between two records, so there is no position
  // to report.
  if (partialBytes > 0)
    note += " (" + std::to_string(partialBytes) + " bytes of an unfinished record" + At(partialAt) + ")";
  else
    note += " (no end record: the run did not finish)";
  return note;
}

ReplayReadResult ReadReplay(std::span<const uint8_t> bytes) {
  ReplayReadResult result;
  if (bytes.size() > kMaxReplayBytes) {
    result.error = "larger than a replay can be (" + std::to_string(bytes.size()) + " bytes, at most " +
                   std::to_string(kMaxReplayBytes) + ")";
    return result;
  }
  Replay r;
  size_t pos = 0;
  if (std::string e = ReadHeader(bytes, r.header, pos); !e.empty()) {
    result.error = std::move(e);
    return result;
  }
  Cursor c(bytes, pos);
  // Each pass either consumes a whole record or leaves the loop, so it always finishes.
  while (c.left() > 0 && !r.ended) {
    const size_t start = c.pos();
    RecordRead read = RecordRead::Bad;
    // The tag is only looked at here. The record readers start on it and skip it themselves,
    // because their checksums cover it.
    const uint8_t tag = bytes[start];
    if (tag == kFrameTag) {
      read = ReadFrame(bytes, c, r, result.error);
    } else if (tag == kEndTag) {
      read = ReadEnd(bytes, c, r, result.error);
    } else {
      result.error = "damaged: unknown record tag " + std::to_string(tag) + At(start) + " (after frame " +
                     std::to_string(r.frames.size()) + ")";
    }
    if (read == RecordRead::Bad) {
      // Tests for the prefix at position 0 only: "frame 3 at byte 90 is damaged..." still gets it,
      // "damaged: unknown record tag..." doesn't get it twice.
      if (result.error.rfind("damaged", 0) != 0) result.error = "damaged: " + result.error;
      return result;
    }
    if (read == RecordRead::Cut) {
      // Counted from the unfinished record's tag, not from where reading stopped, so the partial
      // bytes run from there to the end of the file.
      r.partialAt = start;
      r.partialBytes = bytes.size() - start;
      break;
    }
  }
  result.error.clear();
  result.replay = std::move(r);
  return result;
}

// Applies no limits itself: name, preferences and sizes must already be within what ReadHeader and
// ReadBody accept, or the file won't load.
std::vector<uint8_t> EncodeReplayHeader(const ReplayHeader& h) {
  std::vector<uint8_t> out(std::begin(kMagic), std::end(kMagic));
  PutU16(out, kReplayVersion);
  PutU16(out, h.headless ? kFlagHeadless : 0);
  const size_t lengthAt = out.size();
  // A placeholder, filled in below once the body's size is known. That must happen before
  // PutCrcFrom, since the checksum covers these four bytes. Scene "main" without preferences gives
  // 51 + 4 = 55.
  PutU32(out, 0);
  out.insert(out.end(), h.packageHash.begin(), h.packageHash.end());
  PutF64(out, h.fps);
  PutU32(out, std::bit_cast<uint32_t>(h.width));
  PutU32(out, std::bit_cast<uint32_t>(h.height));
  PutF32(out, h.screen.x);
  PutF32(out, h.screen.y);
  PutU16(out, static_cast<uint16_t>(h.scene.size()));
  PutBytes(out, h.scene);
  PutU8(out, h.prefs ? 1 : 0);
  PutU32(out, h.prefs ? static_cast<uint32_t>(h.prefs->size()) : 0);
  if (h.prefs) PutBytes(out, *h.prefs);
  const uint32_t bodyLength = static_cast<uint32_t>(out.size() - kPrefixBytes);
  for (int i = 0; i < 4; ++i) out[lengthAt + i] = static_cast<uint8_t>(bodyLength >> (8 * i));
  PutCrcFrom(out, 0);
  return out;
}

bool AppendReplayFrame(std::vector<uint8_t>& out, double seconds, const glm::vec2* screen,
                       std::span<const engine::InputEvent> events) {
  // A size change takes one of the 65535 places. With 65535 events and a size change the count
  // would be 65536, which 16 bits store as 0. Checked before anything is appended, so `out` stays
  // untouched.
  if (events.size() + (screen ? 1 : 0) > kMaxReplayEventsPerFrame) return false;
  // `out` may already hold earlier records; the checksum starts at this record's tag.
  const size_t start = out.size();
  PutU8(out, kFrameTag);
  PutF64(out, seconds);
  PutU16(out, static_cast<uint16_t>(events.size() + (screen ? 1 : 0)));
  if (screen) {
    PutU8(out, kScreenKind);
    PutF32(out, screen->x);
    PutF32(out, screen->y);
  }
  for (const engine::InputEvent& e : events) {
    // Kinds that are neither key nor pointer end after this byte. One size change and one pointer
    // event make a record of 11 + 9 + 9 + 4 = 33 bytes.
    PutU8(out, static_cast<uint8_t>(e.kind));
    if (e.kind == engine::InputEvent::Kind::KeyDown || e.kind == engine::InputEvent::Kind::KeyUp) {
      PutU8(out, static_cast<uint8_t>(e.key));
    } else if (IsPointer(e.kind)) {
      PutF32(out, e.position.x);
      PutF32(out, e.position.y);
    }
  }
  PutCrcFrom(out, start);
  return true;
}

void AppendReplayEnd(std::vector<uint8_t>& out, std::string_view reason) {
  const size_t start = out.size();
  PutU8(out, kEndTag);
  // The length is stored in one byte, so a longer reason is cut to its first 255 bytes. An empty
  // one is fine and makes a 6-byte record.
  reason = reason.substr(0, 255);
  PutU8(out, static_cast<uint8_t>(reason.size()));
  PutBytes(out, reason);
  PutCrcFrom(out, start);
}

// Two lower-case digits per byte, high half first and leading zeros kept: 0x0a becomes "0a", and
// the 20 bytes always give 40 characters.
std::string PackageHashHex(const PackageHash& hash) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (uint8_t b : hash) {
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 15]);
  }
  return hex;
}

}  // namespace app
