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
  // A stalk, and a leaf beside it, on the skin of one slice: standing up from the top of the
  // middle slice (apple, lime, orange), or along the fruit out of its near tip (a pepper's).
  struct Stem {
    enum class Where { None, Top, NearTip } where = Where::None;
    float length = 0.2f, radius = 0.03f, bend = 0.0f;  // bend: how far its end leans along +x
    glm::vec4 color{0.35f, 0.22f, 0.1f, 1.0f};
    float leafLength = 0.0f, leafWidth = 0.0f;  // no leaf when 0
    glm::vec4 leafColor{0.2f, 0.55f, 0.15f, 1.0f};
    float calyx = 0.0f;  // radius of a star of sepals around its foot (0: none)
  } stem;

  float SliceCentre(int k) const { return -length * 0.5f + (float(k) + 0.5f) * length / float(slices); }
};

// One fruit for each kind of the fruit table, shaped by its model (apple, lime, pepper, banana,
// orange have shapes of their own; any other model is a plain round fruit) in the table's colours.
std::vector<FruitShape> GameFruit(const std::vector<fruit_table::Kind>& kinds);

// Slice k of a fruit, named "slice<k>".
engine::Mesh FruitSlice(const FruitShape& fruit, int k);

}  // namespace meshgen
