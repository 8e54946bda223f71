/*
 * Keeps a chain of listeners per event name behind a shared pointer and calls them in order when
 * that name is published. Add and RemoveLitener build a new chain and swap it into listeners_,
 * while Publish holds its own reference to the one it walks. receiptInfos_ remembers the latest
 * receipt per name, which removal by name relies on. The bus is a component on its own scene
 * object, and the runtime holds just a handle to it.
 */
#include "game/core/publish_subscribe_system.h"

#include "engine/log/log.h"
#include "engine/log/trace.h"
#include "engine/scene/runtime.h"

namespace game {

namespace bus_detail {

std::string PayloadText(std::span<const EventValue> values) {
  std::string text = "(";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += ", ";
    text += values[i].KindName();
  }
  return text + ")";
}

}  // namespace bus_detail

namespace {

// Where the current runtime keeps its bus.
struct BusCell {
  // A handle, not an owner: once the bus is destroyed it yields null, so Instance makes a new bus
  // and InstanceIfAny returns null.
  engine::Handle<PublishSubscribeSystem> bus;
};

}  // namespace

PublishSubscribeSystem& PublishSubscribeSystem::Instance() {
  BusCell& cell = engine::Runtime::Current().Service<BusCell>();
  if (PublishSubscribeSystem* bus = cell.bus.Get()) return *bus;
  engine::SceneObject* object = engine::SceneObject::Create("PublishSubscribeSystem");
  PublishSubscribeSystem* bus = object->AddComponent<PublishSubscribeSystem>();
  cell.bus = bus;
  engine::DontDestroyOnLoad(object);
  return *bus;
}

PublishSubscribeSystem* PublishSubscribeSystem::InstanceIfAny() {
  const BusCell* cell = engine::Runtime::Current().FindService<BusCell>();
  return cell ? cell->bus.Get() : nullptr;
}

PublishSubscribeSystem::Receipt PublishSubscribeSystem::Add(std::string_view ev_name, Listener listener) {
  auto it = listeners_.find(ev_name);
  std::shared_ptr<Chain> chain;
  // An emptied chain no longer fixes a signature, so the name can be taken over by listeners with
  // other parameters.
  if (it != listeners_.end() && !it->second->empty()) {
    const Listener& first = it->second->front();
    // Signatures ignore const and references, yet std::string and std::string_view stay distinct
    // although both print as "string". The throw comes before either map is touched.
    if (first.signature != listener.signature)
      throw std::invalid_argument("event \"" + std::string(ev_name) + "\" has listeners taking " +
                                  first.signatureText + "; a listener taking " + listener.signatureText +
                                  " cannot join them");
    chain = std::make_shared<Chain>(*it->second);
    chain->push_back(listener);
  } else {
    chain = std::make_shared<Chain>();
    chain->push_back(listener);
  }
  auto receipt = std::make_shared<ReceiptInfo>();
  receipt->name_ = std::string(ev_name);
  receipt->delegate_ = std::move(listener);

  if (it != listeners_.end())
    it->second = std::move(chain);
  else
    listeners_.emplace(std::string(ev_name), std::move(chain));
  auto r = receiptInfos_.find(ev_name);
  if (r != receiptInfos_.end())
    r->second = receipt;
  else
    receiptInfos_.emplace(std::string(ev_name), receipt);
  return receipt;
}

void PublishSubscribeSystem::RemoveLitener(const Receipt& receipt) {
  if (!receipt) return;
  auto it = listeners_.find(receipt->name_);
  if (it == listeners_.end()) return;
  const Chain& current = *it->second;
  // Searches from the back, so with the chain A, B, A a receipt for A leaves A, B.
  for (size_t i = current.size(); i-- > 0;) {
    if (current[i].identity != receipt->delegate_.identity) continue;
    auto next = std::make_shared<Chain>();
    next->reserve(current.size() - 1);
    for (size_t j = 0; j < current.size(); ++j)
      if (j != i) next->push_back(current[j]);
    it->second = std::move(next);
    return;
  }
}

void PublishSubscribeSystem::RemoveLitener(std::string_view ev_name) {
  auto it = receiptInfos_.find(ev_name);
  if (it == receiptInfos_.end()) return;
  // The entry stays in receiptInfos_, so a second call looks for this same listener again, not for
  // the one subscribed before it.
  const Receipt receipt = it->second;
  RemoveLitener(receipt);
}

size_t PublishSubscribeSystem::ListenerCount(std::string_view ev_name) const {
  auto it = listeners_.find(ev_name);
  return it == listeners_.end() ? 0 : it->second->size();
}

void PublishSubscribeSystem::Trace(std::string_view ev_name, std::span<const EventValue> parameters) const {
  // Observers count too: the game binary's report counts "EndGame" publications with no trace file.
  if (!engine::Trace::Wanted("publish")) return;
  // The JSON is built only past the check above, so an unobserved publication does not pay for it.
  nlohmann::json args = nlohmann::json::array();
  for (const EventValue& v : parameters) args.push_back(v.ToJson());
  nlohmann::json fields = nlohmann::json::object();
  fields["name"] = std::string(ev_name);
  fields["args"] = std::move(args);
  engine::Trace::Emit("publish", std::move(fields));
}

void PublishSubscribeSystem::Publish(std::string_view ev_name, std::span<const EventValue> parameters) {
  // Traced before the lookup, so a publication that nobody listens to is recorded too.
  Trace(ev_name, parameters);
  auto it = listeners_.find(ev_name);
  if (it == listeners_.end()) return;
  if (it->second->empty()) {
    listeners_.erase(it);
    return;
  }
  // This publication's chain: a listener may replace the stored one (or destroy the bus) while
  // it runs, and the walk goes on over the chain as it was.
  const std::shared_ptr<const Chain> chain = it->second;
  const std::string name(ev_name);  // the caller's text may not outlive what the listeners do
  for (const Listener& listener : *chain) {
    try {
      listener.invoke(parameters);
    } catch (const std::exception& e) {
      engine::Log::Error("a listener of \"" + name + "\" failed: " + e.what());
      // Ends only this walk: when a listener publishes in turn and the inner chain fails, the
      // outer one carries on with its next listener.
      return;
    } catch (...) {
      engine::Log::Error("a listener of \"" + name + "\" failed: unknown exception");
      return;
    }
  }
}

}  // namespace game
