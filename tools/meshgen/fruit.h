#pragma once
// Fruit as rows of thin slices along the track (the z axis). A fruit is a surface of revolution
// around a centre line, its radius given per angle and per place along the fruit; each slice has
// the skin between its two cuts (submesh 0) and a flat cut face at each inner cut (submesh 1),
// coloured like the flesh with a rim of pith. Each slice mesh is centred on its own middle, so a
// fruit template places piece k at z = SliceCentre(k).
#include <functional>
#include <string>
#include <vector>

#include <glm/vec4.hpp>

#include "engine/assets/mesh.h"
#include "tools/fruit/fruit_table.h"

namespace meshgen {

struct FruitShape {
  std::string name;
  float length = 1.0f;  // along z
  int slices = 5;
  // Radius at angle theta (radians, 0 along +x, pi/2 along +y) and u in [-1, 1] along the fruit.
  std::function<float(float theta, float u)> radius;
  std::function<float(float u)> centreY = [](float) { return 0.0f; };  // a bent fruit's centre line
  std::function<glm::vec4(float theta, float u)> skin;
  glm::vec4 flesh{1.0f};
  glm::vec4 pith{1.0f};

  float SliceCentre(int k) const { return -length * 0.5f + (float(k) + 0.5f) * length / float(slices); }
};

// One fruit for each kind of the fruit table, shaped by its model (apple, lime, pepper, banana,
// orange have shapes of their own; any other model is a plain round fruit) in the table's colours.
std::vector<FruitShape> GameFruit(const std::vector<fruit_table::Kind>& kinds);

// Slice k of a fruit, named "slice<k>".
engine::Mesh FruitSlice(const FruitShape& fruit, int k);

}  // namespace meshgen
