#pragma once
// The analytics client: once started, records events (an id, optionally a label or string
// attributes) as JSON lines in "analytics.jsonl" in the data folder, one object per event:
//   {"time_ms": 1700000000000, "id": "level_start", "label": "3"}
//   {"time_ms": 1700000000000, "id": "share", "attributes": {"from": "HomePage"}}
// The logging switch echoes each recorded event to the engine log; it starts on, as debug
// builds of analytics kits do, and the game's wrapper turns it off.
//
// A service (`rt.Service<AnalyticsClient>()`); events may be recorded from any thread.
// Events before Start, with an empty id, or after the file could not be written are dropped
// with a warning (once per cause): analytics never stops the game.
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace engine {

class Runtime;

class AnalyticsClient {
 public:
  static constexpr std::string_view kFileName = "analytics.jsonl";

  explicit AnalyticsClient(Runtime& rt);
  ~AnalyticsClient();
  AnalyticsClient(const AnalyticsClient&) = delete;
  AnalyticsClient& operator=(const AnalyticsClient&) = delete;

  // Opens the event file for appending, creating the data folder. Starting again does nothing.
  void Start();
  bool IsStarted() const;
  void SetLogEnabled(bool enabled);
  bool IsLogEnabled() const;

  void Event(std::string_view eventId);
  void Event(std::string_view eventId, std::string_view label);
  void Event(std::string_view eventId, const std::map<std::string, std::string>& attributes);

  const std::filesystem::path& filePath() const { return path_; }

 private:
  void Record(std::string_view eventId, const nlohmann::json& extra);
  void WarnOnce(bool& warned, const std::string& message);

  std::filesystem::path path_;  // empty when the runtime has no data folder
  mutable std::mutex mutex_;    // guards everything below
  std::FILE* file_ = nullptr;   // open while started and writable
  bool started_ = false;
  bool logEnabled_ = true;
  bool warnedNotStarted_ = false;
  bool warnedWrite_ = false;
  bool warnedEmptyId_ = false;
};

}  // namespace engine
