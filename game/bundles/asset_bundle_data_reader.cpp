#include "game/bundles/asset_bundle_data_reader.h"

#include "game/bundles/asset_bundle_data_binary_reader.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace game {
namespace {

// Length in bytes of the UTF-8 character starting at s[0]; an ill-formed sequence counts as one
// character of one byte (it would decode to a replacement character).
size_t Utf8CharLength(std::span<const uint8_t> s) {
  const uint8_t lead = s[0];
  size_t len = lead < 0x80           ? 1
               : (lead >> 5) == 0x6  ? 2
               : (lead >> 4) == 0xE  ? 3
               : (lead >> 3) == 0x1E ? 4
                                     : 0;
  if (len == 0 || len > s.size()) return 1;
  for (size_t i = 1; i < len; ++i)
    if ((s[i] & 0xC0) != 0x80) return 1;
  return len;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// Line reading over the stream: a line ends at "\n", "\r" or "\r\n"; the last line needs no end.
//
// The next line feed and the next carriage return are each found once and remembered until the
// reading passes them: searching afresh for every line costs the rest of the file each time one
// of the two never comes (a file with carriage returns only), which is quadratic in the file.
class LineReader {
 public:
  explicit LineReader(MemoryStream& stream) : stream_(stream) {}

  std::optional<std::string> ReadLine() {
    std::span<const uint8_t> rest = stream_.Unread();
    if (rest.empty()) return std::nullopt;
    ++line_;
    const size_t at = stream_.Position();
    const size_t length = stream_.Length();
    const size_t lf = NextOf('\n', nextLf_, at, length);
    const size_t cr = NextOf('\r', nextCr_, at, length);
    const size_t end = std::min(lf, cr) - at;  // the line's length
    std::string text(reinterpret_cast<const char*>(rest.data()), end);
    size_t consumed = end;
    if (end < rest.size()) {
      consumed += (rest[end] == '\r' && end + 1 < rest.size() && rest[end + 1] == '\n') ? 2 : 1;
    }
    stream_.Skip(consumed);
    return text;
  }

  // A line that must be there: the end of the text inside a record is a fault.
  std::string Require(std::string_view what, size_t record) {
    std::optional<std::string> text = ReadLine();
    if (!text) Fail("record " + std::to_string(record) + " ends before its " + std::string(what));
    return *std::move(text);
  }

  int32_t RequireInt(std::string_view what, size_t record) {
    const std::string text = Require(what, record);
    size_t b = 0, e = text.size();
    while (b < e && IsBlank(text[b])) ++b;
    while (e > b && IsBlank(text[e - 1])) --e;
    size_t digits = b;
    if (digits < e && text[digits] == '+') ++digits;
    int64_t value = 0;
    const char* first = text.data() + digits;
    const char* last = text.data() + e;
    // from_chars takes a '-' itself but not a '+'; "+-1" is refused by the check below.
    if (digits > b && digits < e && text[digits] == '-') first = last;
    auto [ptr, ec] = std::from_chars(first, last, value);
    if (first == last || ec != std::errc() || ptr != last || value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max()) {
      Fail("record " + std::to_string(record) + ": " + std::string(what) + " \"" + text +
           "\" is not a 32-bit decimal integer");
    }
    return static_cast<int32_t>(value);
  }

  [[noreturn]] void Fail(const std::string& message) const {
    throw AssetBundleDataError("dependency file (text), line " + std::to_string(line_) + ": " + message);
  }

 private:
  // The position of the first `c` at or after `from` (the length when there is none). Searched
  // again only once the reading has passed the remembered one, from there on: every byte is
  // searched at most once per character.
  size_t NextOf(char c, std::optional<size_t>& cached, size_t from, size_t length) {
    if (cached && *cached >= from) return *cached;
    std::span<const uint8_t> rest = stream_.Unread();
    // memchr scans several bytes per cycle.
    const auto* hit = static_cast<const uint8_t*>(std::memchr(rest.data(), c, rest.size()));
    cached = hit ? from + static_cast<size_t>(hit - rest.data()) : length;
    return *cached;
  }

  MemoryStream& stream_;
  size_t line_ = 1;               // the magic line is line 1
  std::optional<size_t> nextLf_;  // stream position of the next line feed, or the length
  std::optional<size_t> nextCr_;  // the same for the next carriage return
};

}  // namespace

void AssetBundleDataReader::Read(MemoryStream& stream) {
  StreamCloser closer{stream};
  // The first six characters: the magic and two the tool may use as it likes (a line break).
  std::vector<std::string_view> chars;
  std::span<const uint8_t> head = stream.Unread();
  size_t used = 0;
  while (chars.size() < 6 && used < head.size()) {
    const size_t len = Utf8CharLength(head.subspan(used));
    chars.emplace_back(reinterpret_cast<const char*>(head.data() + used), len);
    used += len;
  }
  if (chars.size() < 4 || chars[0] != "A" || chars[1] != "B" || chars[2] != "D" || chars[3] != "T") return;
  stream.Skip(used);

  LineReader lines(stream);
  for (size_t record = 1;; ++record) {
    std::optional<std::string> debugName = lines.ReadLine();
    if (!debugName || debugName->empty()) break;
    auto abd = std::make_shared<AssetBundleData>();
    abd->debugName = *std::move(debugName);
    abd->fullName = lines.Require("full name", record);
    abd->shortName = lines.Require("short name", record);
    abd->hash = lines.Require("hash", record);
    abd->compositeType = static_cast<AssetBundleExportType>(lines.RequireInt("export type", record));
    const int32_t count = lines.RequireInt("dependency count", record);
    if (count < 0)
      lines.Fail("record " + std::to_string(record) + ": negative dependency count " + std::to_string(count));
    RegisterShortName(*abd);
    for (int32_t i = 0; i < count; ++i) abd->dependencies.push_back(lines.Require("dependencies", record));
    // The separator line, whatever it holds; a record that ends without one was cut short.
    lines.Require("separator line", record);
    Store(std::move(abd));
  }
}

void AssetBundleDataReader::RegisterShortName(const AssetBundleData& abd) {
  shortName2FullName.try_emplace(abd.shortName, abd.fullName);
}

void AssetBundleDataReader::Store(std::shared_ptr<AssetBundleData> abd) {
  std::string key = abd->fullName;
  infoMap.insert_or_assign(std::move(key), std::move(abd));
}

void AssetBundleDataReader::Analyze() {
  for (const auto& [name, abd] : infoMap) Analyze(abd);
}

void AssetBundleDataReader::Analyze(const std::shared_ptr<AssetBundleData>& abd) {
  if (!abd) return;
  // Depth first, with an explicit stack: a long chain in a hostile file must not exhaust the
  // machine stack. The flag is set before descending, which ends cycles.
  struct Step {
    AssetBundleData* record;
    size_t next;  // the dependency slot to resolve next
  };
  std::vector<Step> stack;
  auto enter = [&stack](const std::shared_ptr<AssetBundleData>& r) {
    if (r->isAnalyzed) return;
    r->isAnalyzed = true;
    r->dependList.emplace(r->dependencies.size());
    stack.push_back({r.get(), 0});
  };
  enter(abd);
  while (!stack.empty()) {
    Step& top = stack.back();
    if (top.next == top.record->dependencies.size()) {
      stack.pop_back();
      continue;
    }
    const size_t slot = top.next++;
    const std::string& name = top.record->dependencies[slot];
    std::shared_ptr<AssetBundleData> dep = GetAssetBundleInfo(name);
    if (!dep) {
      throw AssetBundleDataError("dependency file: bundle \"" + top.record->fullName + "\" depends on \"" +
                                 name + "\", which has no record");
    }
    (*top.record->dependList)[slot] = dep;
    enter(dep);  // may reallocate the stack: `top` is not used after this
  }
}

std::optional<std::string> AssetBundleDataReader::GetFullName(std::string_view shortName) const {
  auto it = shortName2FullName.find(shortName);
  if (it == shortName2FullName.end()) return std::nullopt;
  return it->second;
}

std::shared_ptr<AssetBundleData> AssetBundleDataReader::GetAssetBundleInfoByShortName(
    std::string_view shortName) const {
  auto it = shortName2FullName.find(shortName);
  if (it == shortName2FullName.end()) return nullptr;
  return GetAssetBundleInfo(it->second);
}

std::shared_ptr<AssetBundleData> AssetBundleDataReader::GetAssetBundleInfo(std::string_view fullName) const {
  auto it = infoMap.find(fullName);
  return it == infoMap.end() ? nullptr : it->second;
}

std::unique_ptr<AssetBundleDataReader> ChooseDepReader(std::span<const uint8_t> data) {
  if (data.size() < 5 || data[0] != 'A' || data[1] != 'B' || data[2] != 'D') return nullptr;
  if (data[3] == 'T') return std::make_unique<AssetBundleDataReader>();
  return std::make_unique<AssetBundleDataBinaryReader>();
}

std::string DescribeDepHead(std::span<const uint8_t> data) {
  constexpr std::string_view kWant = "; a dependency file starts with \"ABDT\" (text) or \"ABDB\" (binary)";
  if (data.empty()) return "it is empty";
  if (data.size() >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF)
    return "it starts with a byte-order mark (EF BB BF)" + std::string(kWant) + " directly";
  std::string text = "it starts with the bytes";
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (size_t i = 0; i < std::min<size_t>(data.size(), 4); ++i) {
    text += ' ';
    text += kHex[data[i] >> 4];
    text += kHex[data[i] & 0xF];
  }
  if (data.size() < 5)
    return text + ", " + std::to_string(data.size()) + " bytes in all (at least 5 are needed)";
  return text + std::string(kWant);
}

}  // namespace game
