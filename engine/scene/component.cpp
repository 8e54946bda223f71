/*
 * Implements what components share: access to their owner, an enabled flag whose changes are
 * reported to the runtime, a readable type name and the delivery of trigger events.
 */
#include "engine/scene/component.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

#include "engine/scene/runtime.h"
#include "engine/scene/scene_object.h"

namespace engine {

Transform& Component::transform() const { return owner_->transform(); }
const std::string& Component::name() const { return owner_->name; }

bool Component::isActiveAndEnabled() const { return IsAlive() && enabled_ && owner_->activeInHierarchy(); }

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  // Set before the runtime is told, so it sees the new state. Without a current runtime the flag
  // changes unannounced.
  enabled_ = enabled;
  if (Runtime* rt = Runtime::CurrentOrNull()) rt->ComponentEnabledChanged(*this);
}

namespace {
std::unordered_map<std::type_index, std::string>& Names() {
  static std::unordered_map<std::type_index, std::string> names;
  return names;
}
}  // namespace

void SetComponentTypeName(std::type_index type, std::string name) { Names()[type] = std::move(name); }

std::string_view Component::TypeName() const {
  const auto it = Names().find(std::type_index(typeid(*this)));
  if (it != Names().end()) return it->second;
  // Unregistered types share this buffer, so the returned view lasts only until the next such call
  // on the same thread.
  thread_local std::string name;
  int status = 0;
  // __cxa_demangle allocates its result with malloc, hence free as the deleter.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(typeid(*this).name(), nullptr, nullptr, &status),
                                                   std::free);
  name = status == 0 && demangled ? demangled.get() : typeid(*this).name();
  return name;
}

void Component::DeliverTriggerEnter(Collider& other) {
  if (!isActiveAndEnabled()) return;
  Runtime& rt = Runtime::Current();
  rt.EnsureStarted(*this);
  // Checked again in case starting the component changed its state.
  if (!isActiveAndEnabled()) return;
  rt.Guarded("OnTriggerEnter", *this, [&] { OnTriggerEnter(other); });
}

}  // namespace engine
