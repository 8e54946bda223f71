#pragma once
// The fruit table (config asset "ConfigAsset/FruitValue"): one row per fruit kind, and the one
// place where a kind is defined. Row k is the kind of slot type id k (the table counts from 0),
// played by the scene's template "Food_" + (k + 1); its FruitID is its EnemyType value (fruit
// count from 1). The level module, the sounds, the kind names, the content checks and the mesh
// and sound generators all take the number of kinds and their values from here. A hit always
// scores 2, whatever the score text says.
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec4.hpp>

#include "engine/serial/registry.h"

namespace game {

struct Entity_FruitValue {
  struct Param {
    int32_t Type = 0;          // the slot type id of the kind: its row, counting from 0
    std::string FruitName;     // the kind's name, as templates write their Enemy "Type" ("Apple")
    int32_t FruitID = 0;       // its EnemyType value: Type + 1
    std::string Score;         // a text, as stored
    std::string Model;         // lower-case base name of its files: meshes/<Model>.glb, squish_<Model>.wav
    glm::vec4 SkinColor{1.0f};   // the peel, for the mesh generator
    glm::vec4 FleshColor{1.0f};  // the cut face, for the mesh generator
    glm::vec4 JuiceColor{1.0f};  // the splash of a piece cut loose
    float SquishPitch = 0.0f;    // Hz: the start of its squish's falling tone, for the sound generator

    static void Describe(engine::TypeBuilder<Param>& t) {
      t.Field("Type", &Param::Type)
          .Field("FruitName", &Param::FruitName)
          .Field("FruitID", &Param::FruitID)
          .Field("Score", &Param::Score)
          .Field("Model", &Param::Model)
          .Field("SkinColor", &Param::SkinColor)
          .Field("FleshColor", &Param::FleshColor)
          .Field("JuiceColor", &Param::JuiceColor)
          .Field("SquishPitch", &Param::SquishPitch);
    }
  };

  std::vector<Param> param;

  static void Describe(engine::TypeBuilder<Entity_FruitValue>& t) {
    t.Field("param", &Entity_FruitValue::param);
  }
};

}  // namespace game
