#pragma once
// Web requests for local locations: "file://PATH" and "jar:file://ARCHIVE!/ENTRY", where ARCHIVE is
// a zip archive or a folder and ENTRY a path inside it. They run on a worker thread (in the browser
// build, at the start of the next frame) and are only polled from the main thread. Under the fixed clock a request started in frame N is always seen
// finished in frame N + 1 (the main thread waits for the worker then), so runs repeat exactly.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/scene/runtime.h"

namespace engine {

class Package;

class WebRequest : public std::enable_shared_from_this<WebRequest> {
 public:
  // Starts a request on the current runtime's worker.
  static std::shared_ptr<WebRequest> Get(std::string url);

  const std::string& url() const { return url_; }
  // Done (with bytes or an error) and seen from a frame after the one it started in.
  bool isDone() const;
  // Empty on success; otherwise why it failed. Read only once isDone().
  const std::string& error() const { return error_; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  // Moves the bytes out, leaving the request none: for a caller that works on them in place
  // instead of copying a whole file. Only once isDone().
  std::vector<uint8_t> TakeBytes() { return std::move(bytes_); }
  std::string text() const { return std::string(bytes_.begin(), bytes_.end()); }

  // Fetches a location synchronously (the worker's own step); exposed for tools and tests. A
  // "jar:" location inside `open`'s archive (its path, as given) is read through it rather than
  // by opening the archive anew.
  static bool Fetch(const std::string& url, std::vector<uint8_t>& bytes, std::string& error,
                    Package* open = nullptr);

 private:
  friend class WebRequests;
  std::string url_;
  uint64_t startFrame_ = 0;
  std::atomic<bool> finished_{false};
  std::string error_;
  std::vector<uint8_t> bytes_;
};

class WebRequests final : public RuntimeSystem {
 public:
  explicit WebRequests(Runtime& rt);
  ~WebRequests() override;
  WebRequests(const WebRequests&) = delete;
  WebRequests& operator=(const WebRequests&) = delete;

  std::shared_ptr<WebRequest> Start(std::string url);
  // Requests inside `package`'s archive read through it (an archive opened once, and the entries
  // it reads ahead handed over) instead of opening it for each request. `package` must outlive
  // this service (the runtime's own: made before it, so gone after it) and allow reads from
  // another thread.
  void ShareArchive(Package* package);
  int Order() const override { return -100; }
  void BeginFrame() override;

 private:
  void Work();
  static void Complete(WebRequest& r, Package* shared);  // fetches and publishes the result

  Runtime& rt_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  std::deque<std::shared_ptr<WebRequest>> queue_;
  std::vector<std::shared_ptr<WebRequest>> inFlight_;  // started, not yet seen finished by BeginFrame
  bool stop_ = false;
  Package* shared_ = nullptr;  // guarded by mutex_
  std::thread worker_;
};

}  // namespace engine
