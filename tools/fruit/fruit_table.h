#pragma once
// The fruit table as the generators read it: the rows of assets/resources/ConfigAsset/FruitValue.json
// (the game's one place for its fruit kinds). A generator makes one mesh and one squish per row,
// named after the row's Model. The package tool checks the table in full; this reader only
// refuses what a generator could not use, with a message naming the row.
#include <array>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace fruit_table {

// Where the generators, run from the repository's root, find the table.
inline const char* const kDefaultPath = "assets/resources/ConfigAsset/FruitValue.json";

struct Kind {
  std::string name;   // FruitName: "Apple"
  std::string model;  // Model: "apple"
  int fruitId = 0;    // FruitID: its EnemyType value, row + 1
  std::array<float, 4> skin{}, flesh{}, juice{};
  float squishPitch = 0.0f;
};

inline std::array<float, 4> Colour(const nlohmann::json& row, const char* field, const std::string& where) {
  const auto it = row.find(field);
  if (it == row.end() || !it->is_array() || it->size() != 4)
    throw std::runtime_error(where + ": \"" + field + "\" must be 4 numbers");
  std::array<float, 4> c{};
  for (size_t i = 0; i < 4; ++i) {
    if (!(*it)[i].is_number()) throw std::runtime_error(where + ": \"" + field + "\" must be 4 numbers");
    c[i] = (*it)[i].get<float>();
  }
  return c;
}

// Throws std::runtime_error naming the file and row when the table cannot be read.
inline std::vector<Kind> Read(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read the fruit table " + path.string());
  const nlohmann::json data = nlohmann::json::parse(file, nullptr, false);
  const auto rows = data.is_object() ? data.find("param") : data.end();
  if (data.is_discarded() || rows == data.end() || !rows->is_array())
    throw std::runtime_error(path.string() + ": not a table of the form {\"param\": [rows]}");
  std::vector<Kind> kinds;
  for (size_t i = 0; i < rows->size(); ++i) {
    const nlohmann::json& row = (*rows)[i];
    const std::string where = path.string() + ": row " + std::to_string(i);
    if (!row.is_object()) throw std::runtime_error(where + ": not an object");
    Kind k;
    const auto text = [&](const char* field) {
      const auto it = row.find(field);
      if (it == row.end() || !it->is_string() || it->get<std::string>().empty())
        throw std::runtime_error(where + ": \"" + field + "\" must be a text");
      return it->get<std::string>();
    };
    k.name = text("FruitName");
    k.model = text("Model");
    for (char c : k.model)
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
        throw std::runtime_error(where + ": \"Model\" must be lower-case letters, digits or '_'");
    const auto id = row.find("FruitID");
    if (id == row.end() || !id->is_number_integer()) throw std::runtime_error(where + ": \"FruitID\" must be an integer");
    k.fruitId = id->get<int>();
    k.skin = Colour(row, "SkinColor", where);
    k.flesh = Colour(row, "FleshColor", where);
    k.juice = Colour(row, "JuiceColor", where);
    const auto pitch = row.find("SquishPitch");
    if (pitch == row.end() || !pitch->is_number()) throw std::runtime_error(where + ": \"SquishPitch\" must be a number");
    k.squishPitch = pitch->get<float>();
    kinds.push_back(std::move(k));
  }
  return kinds;
}

}  // namespace fruit_table
