/*
 * Finds out which characters and font sizes the content draws, and turns source images and fonts
 * into their baked form. ScanTextUsage gathers the usage from templates, scenes and the list of
 * drawn strings, then sorts it and drops repeats; BakeAsset passes it on to BakeFont, so the scan
 * has to come before the first font. The caller's bytes are replaced only once a bake has
 * succeeded.
 */
#include "tools/pack/bake.h"

#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "engine/io/package.h"
#include "engine/ui/font.h"

namespace pack {
namespace {

bool HasSuffix(std::string_view s, std::string_view suffix) {
  // The length test comes first: with a shorter s the unsigned subtraction would wrap and substr
  // would throw.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Walks a template or scene without recursion (a file nested thousands deep is the template
// checks' to refuse, not this scan's to overflow the stack on).
void CollectTexts(const nlohmann::json& root, std::vector<char32_t>& chars, std::vector<int>& sizes) {
  std::vector<const nlohmann::json*> pending{&root};
  // The pointers lead into root, not into the vector, so j stays valid while its children are
  // pushed. Values come off in no reading order, which does no harm as the caller sorts the
  // results.
  while (!pending.empty()) {
    const nlohmann::json& j = *pending.back();
    pending.pop_back();
    if (j.is_object()) {
      const auto type = j.find("type");
      if (type != j.end() && type->is_string() && *type == "Text") {
        const auto text = j.find("text");
        if (text != j.end() && text->is_string()) {
          const std::string& s = text->get_ref<const std::string&>();
          for (size_t i = 0; i < s.size();) chars.push_back(engine::NextCodepoint(s, i));
        }
        const auto size = j.find("fontSize");
        if (size != j.end() && size->is_number_integer() && *size > 0 && *size <= 4096)
          sizes.push_back(size->get<int>());
      }
    }
    if (j.is_structured())
      for (const nlohmann::json& child : j) pending.push_back(&child);
  }
}

}  // namespace

TextUsage ScanTextUsage(engine::Package& assets) {
  TextUsage usage;
  for (const std::string& entry : assets.List("")) {
    if (!HasSuffix(entry, ".prefab.json") && !HasSuffix(entry, ".scene.json")) continue;
    auto bytes = assets.Read(entry);
    if (!bytes) continue;
    const auto root = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (!root.is_discarded()) CollectTexts(root, usage.characters, usage.fontSizes);
  }
  if (auto listed = assets.Read(std::string(kDrawnStringsEntry))) {
    usage.drawnListed = true;
    const std::string text(listed->begin(), listed->end());
    size_t start = 0;
    // A last line without a newline still counts: for "a\nb" start goes 0, 2, 4, and 4 is past the
    // size of 3. An empty file gets one pass that adds nothing.
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(start, end - start);
      if (!line.empty() && line[0] != '#')
        for (size_t i = 0; i < line.size();) usage.characters.push_back(engine::NextCodepoint(line, i));
      start = end + 1;
    }
  }
  // This also removes the carriage returns of a list with CRLF line ends, since the split above
  // cuts at the newline alone.
  std::erase_if(usage.characters, [](char32_t c) { return c < 32 || c == 127 || c == 0xFFFD; });
  std::sort(usage.characters.begin(), usage.characters.end());
  // std::unique drops only equal neighbours, hence the sort before it.
  usage.characters.erase(std::unique(usage.characters.begin(), usage.characters.end()), usage.characters.end());
  std::sort(usage.fontSizes.begin(), usage.fontSizes.end());
  usage.fontSizes.erase(std::unique(usage.fontSizes.begin(), usage.fontSizes.end()), usage.fontSizes.end());
  return usage;
}

bool BakeAsset(std::string_view kind, std::string_view file, std::vector<uint8_t>& bytes, const TextUsage& usage,
               std::vector<std::string>& warnings, std::string* error) {
  if (kind == "texture") {
    auto baked = BakeImage(file, bytes, error);
    if (!baked) return false;
    bytes = std::move(*baked);
  } else if (kind == "font") {
    auto baked = BakeFont(file, bytes, usage, error);
    if (!baked) return false;
    // A missing glyph is reported but does not fail the bake; only BakeFont returning nothing
    // does.
    for (char32_t c : baked->notInFont) {
      char name[16];
      std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
      warnings.push_back(std::string(file) + ": has no glyph for " + name +
                         ", which a text of the content uses; it will draw as a box");
    }
    bytes = std::move(baked->bytes);
  }
  return true;
}

std::string_view BakedKindOf(std::string_view entry) {
  if (HasSuffix(entry, ".png")) return "texture";
  if (HasSuffix(entry, ".ttf")) return "font";
  return {};
}

}  // namespace pack
