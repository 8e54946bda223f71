#pragma once
// Vibration in the player's hand, behind one small interface: the game asks for a buzz of so many
// milliseconds and the platform's way of doing it (a game controller's rumble or a phone's
// vibrator through SDL, navigator.vibrate in a browser) does it, or nothing happens where there
// is none. Every request is traced ("haptic", ms) whether or not "Vibration" is on, so a run's
// trace says what the player would have felt.
#include <memory>

namespace engine {

class Runtime;

class HapticsBackend {
 public:
  virtual ~HapticsBackend() = default;
  virtual void Vibrate(int ms) = 0;
};

// The platform's backend: SDL (desktop and phones) or the browser's; never null, though it may do
// nothing. Made with the window: SDL's controller and haptic subsystems start here, and the
// device that rumbles is found now, not at the first buzz.
std::unique_ptr<HapticsBackend> MakePlatformHaptics();

class Haptics {
 public:
  Haptics() = default;
  explicit Haptics(Runtime&) {}

  void Vibrate(int ms);  // 1 .. 5,000 ms; other lengths are clamped
  void SetEnabled(bool on) { enabled_ = on; }
  bool enabled() const { return enabled_; }
  // Null (the default, and headless runs) drops every buzz after tracing it.
  void SetBackend(std::unique_ptr<HapticsBackend> backend) { backend_ = std::move(backend); }
  int requests() const { return requests_; }

 private:
  std::unique_ptr<HapticsBackend> backend_;
  bool enabled_ = true;
  int requests_ = 0;
};

}  // namespace engine
