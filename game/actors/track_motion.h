#pragma once
// Where track objects are parked and where they are handed back, and when the things that move
// once a frame (the track objects, the knife's chop) take their frame's motion.
//
// A frame's motion is applied inside its physics steps, each step taking an equal share of the
// frame's scaled time: the contacts of every step then see where the knife and the track are at
// that moment, so a slow frame (8 fps: 1.5 units of track and a whole chop per frame) can no
// longer carry a piece past the blade between two looks. The net motion per frame is the same as
// moving once per frame. A frame without a physics step (faster than 50 fps) moves in its
// per-frame call, as nothing can touch in it anyway.
#include <glm/vec3.hpp>

#include "engine/time/time.h"

namespace game {

inline constexpr glm::vec3 kParkedPosition{1000.0f, 1000.0f, 1000.0f};  // local, under the track parent
inline constexpr float kRecycleZ = -20.0f;  // local z at or below which an object has passed the knife

// True when this frame's motion goes into its physics steps.
inline bool FrameMovesInSteps() {
  return engine::Time::fixedStepsThisFrame() > 0;
}
// The scaled time a mover covers in the current physics step.
inline float StepMotionTime() {
  return engine::Time::stepShare();
}
// The scaled time a mover covers in its per-frame call: the whole frame when it had no step.
inline float FrameMotionTime() {
  return FrameMovesInSteps() ? 0.0f : engine::Time::deltaTime();
}
// True when the frame's motion was all made before its per-frame calls (in its steps, or there
// was none), so positions read there are of one moment whatever the order of the calls. The
// recycle line is read only then: the next slot is placed behind the last one's position, and a
// last object that had or had not yet moved in this frame would shift the rest of the level.
inline bool FrameMotionSettled() {
  return FrameMovesInSteps() || !(engine::Time::deltaTime() > 0.0f);
}

}  // namespace game
