/*
 * Appends analytics events to a JSON lines file. The Event overloads differ only in the extra
 * fields they pass to Record, which checks the event, stamps the time, echoes it to the log if
 * asked and writes it. One mutex covers the whole path, so lines from different threads do not
 * mix.
 */
#include "engine/native/analytics_client.h"

#include <chrono>
#include <nlohmann/json.hpp>
#include <system_error>

#include "engine/log/log.h"
#include "engine/scene/runtime.h"

namespace engine {

AnalyticsClient::AnalyticsClient(Runtime& rt) {
  if (!rt.config().dataDir.empty()) path_ = std::filesystem::path(rt.config().dataDir) / kFileName;
}

AnalyticsClient::~AnalyticsClient() {
  if (file_) std::fclose(file_);
}

void AnalyticsClient::Start() {
  std::lock_guard lock(mutex_);
  if (started_) return;
  // Set before the file is tried: a client that could not open its file still counts as started,
  // and its events are still echoed to the log.
  started_ = true;
  if (path_.empty()) {
    WarnOnce(warnedWrite_, "analytics: no data folder, events are not stored");
    return;
  }
  std::error_code ec;
  // The error code only keeps this from throwing; a folder that could not be made shows up as a
  // failed fopen.
  std::filesystem::create_directories(path_.parent_path(), ec);
  file_ = std::fopen(path_.c_str(), "ab");
  if (!file_) WarnOnce(warnedWrite_, "analytics: cannot open " + path_.string() + ", events are not stored");
}

bool AnalyticsClient::IsStarted() const {
  std::lock_guard lock(mutex_);
  return started_;
}

void AnalyticsClient::SetLogEnabled(bool enabled) {
  std::lock_guard lock(mutex_);
  logEnabled_ = enabled;
}

bool AnalyticsClient::IsLogEnabled() const {
  std::lock_guard lock(mutex_);
  return logEnabled_;
}

void AnalyticsClient::Event(std::string_view eventId) {
  Record(eventId, nlohmann::json::object());
}

void AnalyticsClient::Event(std::string_view eventId, std::string_view label) {
  Record(eventId, {{"label", label}});
}

void AnalyticsClient::Event(std::string_view eventId, const std::map<std::string, std::string>& attributes) {
  Record(eventId, {{"attributes", attributes}});
}

void AnalyticsClient::Record(std::string_view eventId, const nlohmann::json& extra) {
  std::lock_guard lock(mutex_);
  if (!started_) {
    WarnOnce(warnedNotStarted_,
             "analytics: event '" + std::string(eventId) + "' before the client started, dropped");
    return;
  }
  if (eventId.empty()) {
    WarnOnce(warnedEmptyId_, "analytics: event with an empty id, dropped");
    return;
  }
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  nlohmann::json line = {{"time_ms", std::chrono::duration_cast<std::chrono::milliseconds>(now).count()},
                         {"id", eventId}};
  // Keys come out sorted, since nlohmann::json keeps objects in key order: Event("level_start",
  // "3") gives id, label, time_ms.
  line.update(extra);
  // Ids, labels and attributes come from anywhere: bytes that are not UTF-8 become U+FFFD
  // instead of an exception from the JSON writer.
  const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // Runs with mutex_ held, so a log sink must not call back into this client.
  if (logEnabled_) Log::Info("analytics: " + text);
  if (!file_) return;
  // Flushing after each event brings a full disk to light at once. On failure the file is closed
  // and nulled, and later events stop at the check above.
  if (std::fprintf(file_, "%s\n", text.c_str()) < 0 || std::fflush(file_) != 0) {
    WarnOnce(warnedWrite_, "analytics: cannot write " + path_.string() + ", events are not stored");
    std::fclose(file_);
    file_ = nullptr;
  }
}

// The caller must hold mutex_, which guards the flags passed in as `warned`.
void AnalyticsClient::WarnOnce(bool& warned, const std::string& message) {
  if (warned) return;
  warned = true;
  Log::Warning(message);
}

}  // namespace engine
