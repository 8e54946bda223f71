/*
 * Routes each log line either to the writing thread's hold or, under one process-wide lock, to the
 * console and the registered sinks. Log::Write is the single point they all pass through, and it
 * checks the hold first, so held lines reach no output until LogHold::Write sends them on.
 * LogCapture is itself a sink that copies lines into its own list for later queries.
 */
#include "engine/log/log.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <vector>

namespace engine {
namespace {

struct SinkEntry {
  int id;
  LogSink sink;
};

struct LogState {
  std::recursive_mutex mutex;  // recursive: a sink may itself log (the trace sink never does, tests might)
  std::vector<SinkEntry> sinks;
  int nextId = 1;
  bool console = true;
  LogLevel consoleMin = LogLevel::Info;
};

thread_local std::vector<LogCapture::Line>* held = nullptr;  // this thread's LogHold, if any

LogState& State() {
  // Built on first use, so logging works even from another file's static initialisers.
  static LogState state;
  return state;
}

void WriteConsole(const LogRecord& record) {
  static const bool colour = isatty(fileno(stderr)) != 0;
  const char* start = "";
  const char* end = "";
  if (colour) {
    end = "\033[0m";
    start = record.level == LogLevel::Error ? "\033[31m" : record.level == LogLevel::Warning ? "\033[33m" : "";
    // Information has no colour code, so it needs no reset after it either.
    if (*start == '\0') end = "";
  }
#ifdef __EMSCRIPTEN__
  // The browser's console shows stderr as errors: information goes to stdout (console.log).
  FILE* out = record.level == LogLevel::Info ? stdout : stderr;
#else
  FILE* out = stderr;
#endif
  // The message and context are views that need not end in a null, hence the explicit lengths; the
  // level name is printed without one, which relies on LogLevelName returning literals.
  if (record.context.empty()) {
    std::fprintf(out, "%s[%s] %.*s%s\n", start, LogLevelName(record.level).data(),
                 static_cast<int>(record.message.size()), record.message.data(), end);
  } else {
    std::fprintf(out, "%s[%s] %.*s (%.*s)%s\n", start, LogLevelName(record.level).data(),
                 static_cast<int>(record.message.size()), record.message.data(),
                 static_cast<int>(record.context.size()), record.context.data(), end);
  }
}

}  // namespace

std::string_view LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "info";
}

void Log::Info(std::string_view message, std::string_view context) { Write(LogLevel::Info, message, context); }
void Log::Warning(std::string_view message, std::string_view context) {
  Write(LogLevel::Warning, message, context);
}
void Log::Error(std::string_view message, std::string_view context) { Write(LogLevel::Error, message, context); }

void Log::Write(LogLevel level, std::string_view message, std::string_view context) {
  if (held) {
    held->push_back({level, std::string(message), std::string(context)});
    return;
  }
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  const LogRecord record{level, message, context};
  // The switch and minimum level affect the console only: with the minimum at Warning, an Info
  // line is not printed but still reaches the sinks.
  if (state.console && level >= state.consoleMin) WriteConsole(record);
  for (size_t i = 0; i < state.sinks.size(); ++i) state.sinks[i].sink(record);
}

// Ids count up from 1 and are not reused when a sink goes, so removing an old id cannot hit a
// newer sink.
int Log::AddSink(LogSink sink) {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  const int id = state.nextId++;
  state.sinks.push_back({id, std::move(sink)});
  return id;
}

// Waits for the lock, so once this returns no other thread is still inside the removed sink. An
// unknown id removes nothing.
void Log::RemoveSink(int id) {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  std::erase_if(state.sinks, [id](const SinkEntry& e) { return e.id == id; });
}

void Log::SetConsoleEnabled(bool enabled) {
  std::lock_guard lock(State().mutex);
  State().console = enabled;
}

void Log::SetConsoleMinimumLevel(LogLevel level) {
  std::lock_guard lock(State().mutex);
  State().consoleMin = level;
}

LogCapture::LogCapture() {
  // The record's views last only for the call, so the text is copied into strings.
  sink_ = Log::AddSink([this](const LogRecord& r) {
    lines_.push_back({r.level, std::string(r.message), std::string(r.context)});
  });
}

// The sink holds a pointer to this object, so it must go before lines_ is destroyed.
LogCapture::~LogCapture() { Log::RemoveSink(sink_); }

int LogCapture::Count(LogLevel level) const {
  int n = 0;
  for (const Line& line : lines_) n += line.level == level ? 1 : 0;
  return n;
}

// Searches messages, not contexts. An empty text matches as soon as one line has been captured.
bool LogCapture::Contains(std::string_view text) const {
  for (const Line& line : lines_)
    if (line.message.find(text) != std::string::npos) return true;
  return false;
}

bool LogCapture::Contains(LogLevel level, std::string_view text) const {
  for (const Line& line : lines_)
    if (line.level == level && line.message.find(text) != std::string::npos) return true;
  return false;
}

// A hold inside another keeps its own lines; the outer one's list comes back when it ends.
LogHold::LogHold() : previous_(held) { held = &lines_; }

// Holds must end in reverse order on the thread that made them, because each puts back the list it
// found.
LogHold::~LogHold() { held = previous_; }

// Goes through Log::Write, so if the calling thread has a hold of its own, the lines land there
// instead of being output.
void LogHold::Write(const std::vector<LogCapture::Line>& lines) {
  for (const LogCapture::Line& line : lines) Log::Write(line.level, line.message, line.context);
}

}  // namespace engine
