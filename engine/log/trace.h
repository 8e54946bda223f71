#pragma once
// The --trace file: one JSON object per line, each with "frame" and "ev". Game code emits events
// through Trace::Emit; when no trace file is open the call costs one branch.
#include <cstdint>
#include <fstream>
#include <functional>
#include <vector>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace engine {

class Trace {
 public:
  // Opens the file (truncating it). Returns false with a message when it cannot be written.
  static bool Open(const std::string& path, std::string* error);
  // Flushes and closes the file. False, with `error` naming the file, when any event could not be
  // written (a full disk, /dev/full): a trace with holes must not pass as complete.
  static bool Close(std::string* error = nullptr);
  static bool Enabled();
  // The frame number written into every event; the runtime sets it at the start of each frame.
  static void SetFrame(uint64_t frame);
  // Writes {"frame": N, "ev": ev, ...fields}. Fields must be a JSON object (or null).
  static void Emit(std::string_view ev, nlohmann::json fields);
  // In-process observers see the events of the kinds they name (all kinds when `kinds` is empty),
  // trace file or not (the game binary's report counts them).
  using Observer = std::function<void(std::string_view ev, const nlohmann::json& fields)>;
  static int AddObserver(Observer observer, std::vector<std::string> kinds = {});
  static void RemoveObserver(int id);
  // True when an event of kind `ev` would reach anyone (a trace file, an observer of that kind):
  // callers skip building its fields otherwise, so a run without a trace builds only the events
  // its observers asked for. Without `ev`: whether any event would.
  static bool Wanted(std::string_view ev = {});

  // What tracing itself costs in heap allocations, so that a run's allocation figure is the same
  // with and without a trace file. `counter` reads the process's allocation count; from then on
  // the allocations between a Wanted() that answers true and the Emit() that follows it (the
  // event's fields being built, the line written) add up in WriterAllocations().
  static void CountAllocationsWith(uint64_t (*counter)());
  static uint64_t WriterAllocations();
};

}  // namespace engine
