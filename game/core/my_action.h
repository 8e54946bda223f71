#pragma once
// The MyAction family: callables returning nothing, with 0 to 16 parameters, that know who they
// are. Two MyActions are the same listener when they bind the same method on the same object
// (the bus removes listeners by that identity); a MyAction made from a lambda is a listener of
// its own, shared by its copies.
//
//   game::MyAction<> a(this, &WorldSystem::GameStart);      // object + method
//   game::MyAction a2(this, &UIBattleView::SetScore);       // parameters deduced: MyAction<int32_t>
//   game::MyAction<float> b([](float v) { ... });           // a lambda
//
// A MyAction bound to an object stops calling once that object is destroyed, so a listener left
// on the bus by a destroyed object is skipped instead of running on freed memory, also when the
// object goes away in the middle of a publication. Engine objects (scene objects, components)
// are tracked through their handles; any other object must derive from ListenerLife to be bound
// by object and method (a page does, through TTUIPage). A lambda owns what it captures: one that
// captures a plain `this` can be tied to that object's life with MyAction(owner, lambda).
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>

#include "engine/scene/object.h"

namespace game {

// Target object plus method. Methods are compared by their bytes: a pointer to member function
// is at most two words on the platforms we build for.
struct ListenerIdentity {
  const void* target = nullptr;
  std::array<unsigned char, 2 * sizeof(void*)> method{};
  bool operator==(const ListenerIdentity&) const = default;
};

// The life of a plain object that listens on the bus: the token goes with the object, and every
// MyAction bound to the object watches it. A copy is another object with a life of its own.
class ListenerLife {
 public:
  ListenerLife() = default;
  ListenerLife(const ListenerLife&) {}
  ListenerLife& operator=(const ListenerLife&) { return *this; }
  ~ListenerLife() = default;

  std::weak_ptr<const void> LifeToken() const { return life_; }

 private:
  std::shared_ptr<const char> life_ = std::make_shared<const char>();
};

template <class... Ts>
class MyAction {
  static_assert(sizeof...(Ts) <= 16, "the MyAction family has at most 16 parameters");

 public:
  MyAction() = default;

  template <class Obj, class Base>
  requires std::is_base_of_v<Base, Obj> MyAction(Obj* target, void (Base::*method)(Ts...)) {
    Bind(target, method);
    fn_ = [target, method](Ts... args) { (static_cast<Base*>(target)->*method)(std::forward<Ts>(args)...); };
  }
  template <class Obj, class Base>
  requires std::is_base_of_v<Base, Obj> MyAction(const Obj* target, void (Base::*method)(Ts...) const) {
    Bind(target, method);
    fn_ = [target, method](Ts... args) {
      (static_cast<const Base*>(target)->*method)(std::forward<Ts>(args)...);
    };
  }
  MyAction(void (*function)(Ts...)) {  // NOLINT: implicit, like a function pointer
    static_assert(sizeof(function) <= sizeof(ListenerIdentity::method));
    std::memcpy(identity_.method.data(), &function, sizeof(function));
    fn_ = function;
  }
  template <class F>
  requires(!std::is_same_v<std::remove_cvref_t<F>, MyAction> && !std::is_pointer_v<std::decay_t<F>> &&
           std::is_invocable_r_v<void, std::decay_t<F>&, Ts...>) MyAction(F&& f)
      : fn_(std::forward<F>(f)) {  // NOLINT: implicit, like std::function
    token_ = std::make_shared<char>();
    identity_.target = token_.get();
  }
  // A lambda that stops being called once `owner` is gone.
  template <class F>
  requires std::is_invocable_r_v<void, std::decay_t<F>&, Ts...> MyAction(const ListenerLife& owner, F&& f)
      : MyAction(std::forward<F>(f)) {
    plainLife_ = owner.LifeToken();
    tracksPlainLife_ = true;
  }

  // Calls the bound method; does nothing when empty or when its object has been destroyed.
  void operator()(Ts... args) const {
    if (!fn_ || !TargetAlive()) return;
    fn_(std::forward<Ts>(args)...);
  }
  explicit operator bool() const { return static_cast<bool>(fn_); }
  bool TargetAlive() const {
    if (tracksLife_ && !life_) return false;
    return !tracksPlainLife_ || !plainLife_.expired();
  }
  const ListenerIdentity& identity() const { return identity_; }

 private:
  template <class Obj, class M>
  void Bind(Obj* target, M method) {
    static_assert(sizeof(M) <= sizeof(ListenerIdentity::method));
    // The most derived object, so one object reached through two of its bases is one target.
    if constexpr (std::is_polymorphic_v<Obj>)
      identity_.target = dynamic_cast<const void*>(target);
    else
      identity_.target = target;
    std::memcpy(identity_.method.data(), &method, sizeof(M));
    static_assert(std::is_base_of_v<engine::Object, Obj> || std::is_base_of_v<ListenerLife, Obj>,
                  "a listener bound by object and method needs an object whose end it can see: an engine "
                  "object, or one derived from ListenerLife");
    if constexpr (std::is_base_of_v<engine::Object, Obj>) {
      if (target && target->IsAlive()) {
        life_ = engine::Handle<engine::Object>(const_cast<std::remove_const_t<Obj>*>(target));
        tracksLife_ = true;
      }
    } else {
      if (target) {
        plainLife_ = static_cast<const ListenerLife*>(target)->LifeToken();
        tracksPlainLife_ = true;
      }
    }
  }

  std::function<void(Ts...)> fn_;
  ListenerIdentity identity_;
  engine::Handle<engine::Object> life_;  // meaningful when tracksLife_
  bool tracksLife_ = false;              // bound to a live engine object when made
  std::weak_ptr<const void> plainLife_;  // meaningful when tracksPlainLife_
  bool tracksPlainLife_ = false;         // bound to a plain object (or owned by one) when made
  std::shared_ptr<char> token_;          // lambdas: its address is the identity's target
};

template <class Obj, class Base, class... Ts>
MyAction(Obj*, void (Base::*)(Ts...)) -> MyAction<Ts...>;
template <class Obj, class Base, class... Ts>
MyAction(const Obj*, void (Base::*)(Ts...) const) -> MyAction<Ts...>;
template <class... Ts>
MyAction(void (*)(Ts...)) -> MyAction<Ts...>;

}  // namespace game
