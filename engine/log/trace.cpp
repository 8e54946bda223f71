#include "engine/log/trace.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "engine/log/log.h"

namespace engine {
namespace {

struct TraceState {
  std::mutex mutex;
  std::unique_ptr<std::ofstream> out;
  std::string path;
  bool failed = false;  // a write or the flush of the open file failed
  uint64_t frame = 0;
  int logSink = 0;
  struct Watcher {
    int id = 0;
    Trace::Observer observer;
    std::vector<std::string> kinds;  // empty: every kind
    // An empty `ev` asks whether the observer wants anything at all, which is what Wanted()
    // without an argument needs.
    bool Wants(std::string_view ev) const {
      return kinds.empty() || ev.empty() || std::find(kinds.begin(), kinds.end(), ev) != kinds.end();
    }
  };
  std::vector<Watcher> observers;
  int nextObserver = 1;
  uint64_t (*allocations)() = nullptr;
  bool eventOpen = false;     // a Wanted() said yes; its event is being built
  uint64_t eventStart = 0;    // the allocation count then
  uint64_t writerAllocations = 0;
};

TraceState& TraceStateOf() {
  static TraceState state;
  return state;
}

}  // namespace

bool Trace::Open(const std::string& path, std::string* error) {
  Close();
  auto out = std::make_unique<std::ofstream>(path, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!*out) {
    if (error) *error = "cannot write the trace file '" + path + "'";
    return false;
  }
  {
    std::lock_guard lock(TraceStateOf().mutex);
    TraceStateOf().out = std::move(out);
    TraceStateOf().path = path;
    TraceStateOf().failed = false;
  }
  TraceStateOf().logSink = Log::AddSink([](const LogRecord& r) {
    // Asked first, like every event, so that building the line counts as the writer's.
    if (Wanted("log"))
      Emit("log", {{"level", std::string(LogLevelName(r.level))}, {"msg", std::string(r.message)}});
  });
  return true;
}

bool Trace::Close(std::string* error) {
  TraceState& state = TraceStateOf();
  if (state.logSink != 0) {
    Log::RemoveSink(state.logSink);
    state.logSink = 0;
  }
  std::lock_guard lock(state.mutex);
  if (!state.out) return true;
  state.out->flush();
  state.out->close();
  // Buffered text may fail only at the flush or close, so the stream is checked again besides the
  // failures Emit noted.
  const bool ok = !state.failed && !state.out->fail();
  state.out.reset();
  if (!ok && error) *error = "cannot write the trace file '" + state.path + "'";
  state.failed = false;
  return ok;
}

bool Trace::Enabled() { return TraceStateOf().out != nullptr; }

void Trace::SetFrame(uint64_t frame) { TraceStateOf().frame = frame; }

int Trace::AddObserver(Observer observer, std::vector<std::string> kinds) {
  TraceState& state = TraceStateOf();
  state.observers.push_back({state.nextObserver, std::move(observer), std::move(kinds)});
  return state.nextObserver++;
}

void Trace::RemoveObserver(int id) {
  std::erase_if(TraceStateOf().observers, [id](const auto& o) { return o.id == id; });
}

bool Trace::Wanted(std::string_view ev) {
  TraceState& state = TraceStateOf();
  bool wanted = state.out != nullptr;
  for (size_t i = 0; i < state.observers.size() && !wanted; ++i) wanted = state.observers[i].Wants(ev);
  if (wanted && state.allocations) {
    state.eventOpen = true;
    state.eventStart = state.allocations();
  }
  return wanted;
}

void Trace::CountAllocationsWith(uint64_t (*counter)()) {
  TraceState& state = TraceStateOf();
  state.allocations = counter;
  state.eventOpen = false;
}

uint64_t Trace::WriterAllocations() {
  return TraceStateOf().writerAllocations;
}

void Trace::Emit(std::string_view ev, nlohmann::json fields) {
  TraceState& state = TraceStateOf();
  // Counted from the Wanted() that let the fields be built, else from here, up to the fields'
  // destruction (which allocates too: the JSON library destroys a tree through a stack of its own).
  struct Counted {
    TraceState& state;
    nlohmann::json& fields;
    uint64_t start;
    ~Counted() {
      fields = nullptr;
      if (state.allocations) state.writerAllocations += state.allocations() - start;
      state.eventOpen = false;
    }
  } counted{state, fields, state.allocations ? (state.eventOpen ? state.eventStart : state.allocations()) : 0};
  for (size_t i = 0; i < state.observers.size(); ++i)
    if (state.observers[i].Wants(ev)) state.observers[i].observer(ev, fields);
  if (!state.out) return;
  nlohmann::ordered_json line;
  line["frame"] = state.frame;
  line["ev"] = std::string(ev);
  if (fields.is_object())
    for (auto& [key, value] : fields.items()) line[key] = value;
  std::lock_guard lock(state.mutex);
  if (!state.out) return;
  *state.out << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  // Noted, not logged: a log line here would come back as another trace event.
  if (!*state.out) state.failed = true;
}

}  // namespace engine
