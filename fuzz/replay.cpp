// Replay files (--replay): read; every frame's events lie inside the replay's event list.
#include "app/replay_file.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const app::ReplayReadResult result = app::ReadReplay(std::span<const uint8_t>(data, size));
  if (!result.replay) return 0;
  const app::Replay& replay = *result.replay;
  for (const app::ReplayFrame& f : replay.frames) {
    if (f.firstEvent > replay.events.size() || f.eventCount > replay.events.size() - f.firstEvent) __builtin_trap();
    (void)replay.EventsOf(f);
  }
  (void)replay.CutShortNote();
  return 0;
}
