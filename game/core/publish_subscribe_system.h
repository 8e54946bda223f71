#pragma once
// The event bus: events named by strings, each with a chain of listeners called in subscription
// order. A publication carries an ordered list of dynamically typed values; a listener whose
// parameters do not match them in number or kind is not called: the mismatch goes to the error
// log like any failure of a listener, and the rest of that chain is skipped for that publication.
//
//   auto& bus = game::PublishSubscribeSystem::Instance();
//   bus.AddListeners(NameManage::BattleScore, game::MyAction(this, &UIBattleView::SetScore));
//   bus.Publish(NameManage::BattleScore, {score});
//
// Chains are replaced, never edited: a publication walks the chain that was stored when it
// began, so subscribing or removing from inside a listener changes only later publications.
// All calls come from the main thread.
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "engine/scene/component.h"
#include "game/core/event_value.h"
#include "game/core/my_action.h"

namespace game {

// A publication whose values do not fit the listener's parameters.
class PayloadMismatch : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace bus_detail {

template <class T>
using Param = std::remove_cvref_t<T>;

template <class T>
constexpr bool kSupported =
    std::is_same_v<Param<T>, int32_t> || std::is_same_v<Param<T>, float> || std::is_same_v<Param<T>, bool> ||
    std::is_same_v<Param<T>, std::string> || std::is_same_v<Param<T>, std::string_view> ||
    std::is_same_v<Param<T>, EventValue>;

template <class T>
std::string_view ParamName() {
  using P = Param<T>;
  if constexpr (std::is_same_v<P, int32_t>)
    return "int";
  else if constexpr (std::is_same_v<P, float>)
    return "float";
  else if constexpr (std::is_same_v<P, bool>)
    return "bool";
  else if constexpr (std::is_same_v<P, EventValue>)
    return "any";
  else
    return "string";
}

template <class T>
bool Accepts(const EventValue& v) {
  using P = Param<T>;
  if constexpr (std::is_same_v<P, EventValue>)
    return true;
  else if constexpr (std::is_same_v<P, std::string_view>)
    return v.Is<std::string>();
  else
    return v.Is<P>();
}

template <class T>
decltype(auto) As(const EventValue& v) {
  using P = Param<T>;
  if constexpr (std::is_same_v<P, EventValue>)
    return (v);
  else if constexpr (std::is_same_v<P, std::string_view>)
    return std::string_view(v.Get<std::string>());
  else
    return v.Get<P>();
}

template <class... Ts>
std::string SignatureText() {
  std::string text = "(";
  ((text += ParamName<Ts>(), text += ", "), ...);
  if (text.size() > 1) text.resize(text.size() - 2);
  return text + ")";
}

std::string PayloadText(std::span<const EventValue> values);

}  // namespace bus_detail

class PublishSubscribeSystem final : public engine::Component {
 public:
  // One subscribed MyAction with its parameter kinds erased.
  struct Listener {
    std::type_index signature{typeid(void)};
    std::string signatureText;  // "(int, float)", for messages
    ListenerIdentity identity;
    // Checks the values against the parameters (throws PayloadMismatch) and calls the action.
    std::function<void(std::span<const EventValue>)> invoke;
  };

  // What a subscription returns; hand it back to RemoveLitener to take that listener out.
  class ReceiptInfo {
   public:
    std::string name_;
    Listener delegate_;
  };
  using Receipt = std::shared_ptr<const ReceiptInfo>;

  // The bus of the current runtime: made on first use, on its own scene object
  // "PublishSubscribeSystem" that survives scene changes.
  static PublishSubscribeSystem& Instance();
  // The bus if one is alive, never making one: for code that runs while objects are being torn
  // down (an OnDestroy that unsubscribes), where creating a scene object is not allowed.
  static PublishSubscribeSystem* InstanceIfAny();

  // Adds `d` at the end of the chain of `ev_name`. A chain holds listeners of one signature:
  // a listener of another signature than a non-empty chain's is refused with
  // std::invalid_argument and nothing changes.
  template <class... Ts>
  Receipt AddListeners(std::string_view ev_name, MyAction<Ts...> d) {
    static_assert((bus_detail::kSupported<Ts> && ...),
                  "bus listeners take int32_t, float, bool, std::string, std::string_view or EventValue");
    return Add(ev_name, MakeListener(std::move(d)));
  }
  // As AddListeners, for the signatures of up to 12 parameters.
  template <class... Ts>
  Receipt Subscribe(std::string_view ev_name, MyAction<Ts...> subscriber) {
    static_assert(sizeof...(Ts) <= 12, "Subscribe takes up to 12 parameters; use AddListeners beyond");
    return AddListeners(ev_name, std::move(subscriber));
  }

  // Takes out the last occurrence of the receipt's listener (same object, same method) from the
  // chain of its name; the chain may become empty and stays stored until the next Publish.
  // A null receipt is ignored.
  void RemoveLitener(const Receipt& receipt);
  // Removes the listener of the most recent subscription under `ev_name`, if any.
  void RemoveLitener(std::string_view ev_name);

  // Calls every listener of `ev_name` in subscription order, depth first. A failing listener
  // (an exception or mismatched values) is logged and ends this publication's walk of the chain;
  // the publisher never sees the error. An empty chain is dropped here.
  void Publish(std::string_view ev_name, std::span<const EventValue> parameters = {});
  void Publish(std::string_view ev_name, std::initializer_list<EventValue> parameters) {
    Publish(ev_name, std::span<const EventValue>(parameters.begin(), parameters.size()));
  }

  // For checks: whether the name has a stored chain, and how many listeners it holds.
  bool HasChain(std::string_view ev_name) const { return listeners_.find(ev_name) != listeners_.end(); }
  size_t ListenerCount(std::string_view ev_name) const;

 private:
  using Chain = std::vector<Listener>;

  template <class... Ts>
  static Listener MakeListener(MyAction<Ts...> d) {
    Listener l;
    l.signature = std::type_index(typeid(MyAction<bus_detail::Param<Ts>...>));
    l.signatureText = bus_detail::SignatureText<Ts...>();
    l.identity = d.identity();
    l.invoke = [d = std::move(d)](std::span<const EventValue> values) {
      Invoke(d, values, std::index_sequence_for<Ts...>{});
    };
    return l;
  }
  template <class... Ts, size_t... I>
  static void Invoke(const MyAction<Ts...>& d, std::span<const EventValue> values,
                     std::index_sequence<I...>) {
    if (values.size() != sizeof...(Ts) || !(bus_detail::Accepts<Ts>(values[I]) && ...))
      throw PayloadMismatch("the listener takes " + bus_detail::SignatureText<Ts...>() +
                            " but the payload is " + bus_detail::PayloadText(values));
    d(bus_detail::As<Ts>(values[I])...);
  }

  Receipt Add(std::string_view ev_name, Listener listener);
  void Trace(std::string_view ev_name, std::span<const EventValue> parameters) const;

  std::map<std::string, std::shared_ptr<const Chain>, std::less<>> listeners_;
  std::map<std::string, Receipt, std::less<>> receiptInfos_;  // the most recent subscription per name
};

}  // namespace game
