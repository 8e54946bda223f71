#pragma once
// A config asset: a plain data record (a level table) stored as JSON. The untyped load gives
// the asset as it is; As<R>() reads it into the record type once and keeps the result.
#include <memory>
#include <typeindex>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "engine/serial/registry.h"

namespace engine {

class ConfigAsset final : public Asset {
 public:
  nlohmann::json data;

  // Throws LoadError naming the file and the field when the data does not fit R.
  template <class R>
  std::shared_ptr<const R> As() const {
    const std::type_index key(typeid(R));
    auto it = decoded_.find(key);
    if (it != decoded_.end()) return std::static_pointer_cast<const R>(it->second);
    auto value = std::make_shared<R>(ReadRecord<R>(data, path));
    decoded_[key] = value;
    return value;
  }

 private:
  mutable std::unordered_map<std::type_index, std::shared_ptr<const void>> decoded_;
};

}  // namespace engine
