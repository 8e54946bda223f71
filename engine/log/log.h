#pragma once
// The engine log: three levels, an optional context (the name of the object concerned), and any
// number of sinks. The console sink is on by default; the game binary adds the trace file and the
// error counter, tests add a capturing sink.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

std::string_view LogLevelName(LogLevel level);

struct LogRecord {
  LogLevel level;
  std::string_view message;
  std::string_view context;  // empty when the line concerns no particular object
};

using LogSink = std::function<void(const LogRecord&)>;

class Log {
 public:
  static void Info(std::string_view message, std::string_view context = {});
  static void Warning(std::string_view message, std::string_view context = {});
  static void Error(std::string_view message, std::string_view context = {});
  static void Write(LogLevel level, std::string_view message, std::string_view context = {});

  // Returns an id for RemoveSink. Sinks may be called from worker threads (under a lock).
  static int AddSink(LogSink sink);
  static void RemoveSink(int id);

  // The console sink writes to stderr, coloured when stderr is a terminal.
  static void SetConsoleEnabled(bool enabled);
  static void SetConsoleMinimumLevel(LogLevel level);
};

// Captures log lines for the lifetime of the object (tests, the error counter of the report).
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  struct Line {
    LogLevel level;
    std::string message;
    std::string context;
  };
  const std::vector<Line>& Lines() const { return lines_; }
  int Count(LogLevel level) const;
  bool Contains(std::string_view text) const;  // any line holding text
  bool Contains(LogLevel level, std::string_view text) const;
  void Clear() { lines_.clear(); }

 private:
  int sink_ = 0;
  std::vector<Line> lines_;
};

// Holds the lines written on this thread while it lives instead of writing them; Take hands them
// over, to be written on the thread whose work they belong to: work done ahead on a worker then
// logs when and where its result is used, as if it had been done there.
class LogHold {
 public:
  LogHold();
  ~LogHold();  // lines not taken are dropped
  LogHold(const LogHold&) = delete;
  LogHold& operator=(const LogHold&) = delete;
  std::vector<LogCapture::Line> Take() { return std::move(lines_); }
  static void Write(const std::vector<LogCapture::Line>& lines);  // on the thread they belong to

 private:
  std::vector<LogCapture::Line> lines_;
  std::vector<LogCapture::Line>* previous_;
};

}  // namespace engine
