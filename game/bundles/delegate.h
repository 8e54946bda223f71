#pragma once
// A combinable callback: targets are added with += and called in the order they were added.
#include <functional>
#include <vector>

namespace game {

template <class... Args>
class Delegate {
 public:
  using Target = std::function<void(Args...)>;

  Delegate() = default;
  Delegate(std::nullptr_t) {}
  // The copy test comes first: asking std::function whether a Delegate converts would ask this
  // constructor again, which some standard libraries (libc++ 13) refuse as a recursive constraint.
  template <class F>
  requires(!std::is_same_v<std::decay_t<F>, Delegate>) && std::is_constructible_v<Target, F>
  Delegate(F&& f) {  // NOLINT: implicit, so a lambda can be passed where a handler is expected
    Target t(std::forward<F>(f));
    if (t) targets_.push_back(std::move(t));
  }

  Delegate& operator+=(const Delegate& other) {
    targets_.insert(targets_.end(), other.targets_.begin(), other.targets_.end());
    return *this;
  }
  explicit operator bool() const { return !targets_.empty(); }
  size_t size() const { return targets_.size(); }

  // Calls every target of this value; targets added meanwhile wait for the next call.
  void operator()(Args... args) const {
    const std::vector<Target> targets = targets_;
    for (const Target& t : targets) t(args...);
  }

 private:
  std::vector<Target> targets_;
};

}  // namespace game
