/*
 * Plays sequences from reusable slots. Play() fills a slot and appends it to order_, AfterUpdate()
 * advances the listed slots in that order, and End() frees a slot and changes its generation so
 * old handles stop matching. End() leaves order_ alone: its callers must take the slot out.
 */
#include "engine/tween/tween_system.h"

#include <algorithm>

namespace engine {

TweenSystem::TweenSystem(Runtime& rt) : rt_(rt) {
  // Fills index 0, which an empty handle names, so no sequence is ever given it.
  slots_.push_back(nullptr);
  rt_.AddSystem(this);
}

TweenSystem::~TweenSystem() {
  rt_.RemoveSystem(this);
}

TweenHandle TweenSystem::Play(Tween tween) {
  TweenSequence sequence;
  sequence.Append(std::move(tween));
  return Play(std::move(sequence));
}

TweenHandle TweenSystem::Play(TweenSequence sequence) {
  uint32_t slot;
  if (!free_.empty()) {
    slot = free_.back();
    free_.pop_back();
  } else {
    slot = static_cast<uint32_t>(slots_.size());
    slots_.push_back(std::make_unique<Playing>());
  }
  Playing& p = *slots_[slot];
  p.live = true;
  p.playedFrame = rt_.frame();
  p.sequence = std::move(sequence);
  p.current = 0;
  order_.push_back(slot);
  return {slot, p.generation};
}

TweenSystem::Playing* TweenSystem::Find(TweenHandle handle) const {
  if (handle.slot == 0 || handle.slot >= slots_.size()) return nullptr;
  Playing* p = slots_[handle.slot].get();
  return p->live && p->generation == handle.generation ? p : nullptr;
}

bool TweenSystem::IsPlaying(TweenHandle handle) const {
  return Find(handle) != nullptr;
}

size_t TweenSystem::PlayingCount() const {
  return order_.size();
}

void TweenSystem::Kill(TweenHandle handle, bool complete) {
  Playing* p = Find(handle);
  if (!p) return;
  if (complete) Advance(*p, p->sequence.Duration());  // more than what is left: every move arrives
  End(handle.slot);
  // Find() succeeded, so the slot is live and has its one entry in order_.
  order_.erase(std::find(order_.begin(), order_.end(), handle.slot));
}

void TweenSystem::End(uint32_t slot) {
  Playing& p = *slots_[slot];
  p.live = false;
  ++p.generation;
  p.sequence = TweenSequence();
  free_.push_back(slot);
}

bool TweenSystem::Advance(Playing& p, float seconds) {
  std::vector<Tween>& moves = p.sequence.tweens_;
  while (p.current < moves.size()) {
    Tween& t = moves[p.current];
    SceneObject* target = t.target_.Get();
    if (!target) return false;
    float& y = target->transform().localPosition.y;
    if (!t.begun_) {
      t.begun_ = true;
      if (!t.isFrom_) t.start_ = y;
    }
    // With 0.1 s left in this move and 0.25 s to spend, 0.1 is used here and 0.15 carries over to
    // the next move.
    const float step = std::min(seconds, t.duration_ - t.elapsed_);
    t.elapsed_ += step;
    seconds -= step;
    y = t.ValueAt(t.elapsed_);
    if (t.elapsed_ < t.duration_) return true;
    ++p.current;
  }
  return false;
}

void TweenSystem::AfterUpdate() {
  if (order_.empty()) return;
  const float dt = rt_.time().deltaTime;
  const uint64_t frame = rt_.frame();
  size_t kept = 0;
  for (size_t i = 0; i < order_.size(); ++i) {
    const uint32_t slot = order_[i];
    Playing& p = *slots_[slot];
    if (p.playedFrame >= frame || Advance(p, dt)) {
      // Compacts the list in place: kept never passes i, so no unread entry is overwritten and the
      // order stays.
      order_[kept++] = slot;
    } else {
      End(slot);
    }
  }
  order_.resize(kept);
}

}  // namespace engine
