/*
 * Fetches local files and archive entries, in most builds on one worker thread, and hands the
 * results back through shared request objects. Start puts a request on a queue and an in-flight
 * list, Complete fetches it and publishes the outcome through an atomic flag, and BeginFrame drops
 * finished requests from the in-flight list. One mutex guards both lists, the stop flag and the
 * shared archive pointer; the worker lets go of it while fetching.
 */
#include "engine/io/web_request.h"

#include <algorithm>

#include "engine/io/package.h"

namespace engine {

std::shared_ptr<WebRequest> WebRequest::Get(std::string url) {
  return Runtime::Current().Service<WebRequests>().Start(std::move(url));
}

// A request started in frame 7 stays not done throughout frame 7, even if its fetch ended at once.
// The acquire load makes the bytes and error written before the flag visible to the caller.
bool WebRequest::isDone() const {
  return finished_.load(std::memory_order_acquire) && Time::frameCount() > startFrame_;
}

bool WebRequest::Fetch(const std::string& url, std::vector<uint8_t>& bytes, std::string& error, Package* open) {
  constexpr std::string_view kFile = "file://";
  constexpr std::string_view kJar = "jar:file://";
  if (url.rfind(kJar, 0) == 0) {
    const std::string rest = url.substr(kJar.size());
    // The first "!/" splits the location: "/a/b.zip!/c.txt" gives sep 8, archive "/a/b.zip" and,
    // two characters on, entry "c.txt".
    const size_t sep = rest.find("!/");
    if (sep == std::string::npos) {
      error = "bad location '" + url + "': no \"!/\" between archive and entry";
      return false;
    }
    const std::string archive = rest.substr(0, sep);
    const std::string entry = rest.substr(sep + 2);
    if (!IsSafeEntry(entry)) {
      error = "refused location '" + url + "': the entry would leave the archive";
      return false;
    }
    std::unique_ptr<Package> opened;
    // The paths must match as text; another spelling of the same archive opens it anew, owned by
    // `opened` until return.
    Package* package = open && open->path() == archive ? open : nullptr;
    if (!package) {
      std::string openError;
      opened = Package::Open(archive, &openError);
      if (!opened) {
        error = openError;
        return false;
      }
      package = opened.get();
    }
    auto data = package->Read(entry, &error);
    if (!data) return false;
    bytes = std::move(*data);
    return true;
  }
  if (url.rfind(kFile, 0) == 0) {
    const std::string path = url.substr(kFile.size());
    auto data = ReadFileBytes(path);
    if (!data) {
      error = "cannot read '" + path + "'";
      return false;
    }
    bytes = std::move(*data);
    return true;
  }
  error = "unsupported location '" + url + "'";
  return false;
}

#ifdef __EMSCRIPTEN__
// The browser build has one thread: requests wait in the queue and the next frame's start fetches
// them, which keeps "started in frame N, seen finished in frame N + 1" under every clock.
WebRequests::WebRequests(Runtime& rt) : rt_(rt) { rt_.AddSystem(this); }
#else
// The thread may run Work before this body does; worker_ is declared last so that the mutex, queue
// and flags it uses already exist.
WebRequests::WebRequests(Runtime& rt) : rt_(rt), worker_([this] { Work(); }) { rt_.AddSystem(this); }
#endif

void WebRequests::ShareArchive(Package* package) {
  std::lock_guard lock(mutex_);
  shared_ = package;
}

void WebRequests::Complete(WebRequest& r, Package* shared) {
  std::vector<uint8_t> bytes;
  std::string error;
  // Nothing may leave here: on the worker an exception would end the whole process.
  try {
    // A missing entry can fail without a message, and an empty error would read as success.
    if (!WebRequest::Fetch(r.url_, bytes, error, shared) && error.empty()) error = "request failed";
  } catch (const std::exception& e) {
    bytes.clear();
    error = "request for '" + r.url_ + "' failed: " + e.what();
  } catch (...) {
    bytes.clear();
    error = "request for '" + r.url_ + "' failed";
  }
  // Both results must be in place before the release store, since a reader takes the flag as leave
  // to read them without a lock.
  r.bytes_ = std::move(bytes);
  r.error_ = std::move(error);
  r.finished_.store(true, std::memory_order_release);
}

// A fetch under way runs to its end before the join returns; requests still queued are finished as
// cancelled, so pollers do not wait forever. After the join the queue needs no lock.
WebRequests::~WebRequests() {
  rt_.RemoveSystem(this);
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
  for (auto& r : queue_) {
    r->error_ = "cancelled";
    r->finished_.store(true, std::memory_order_release);
  }
}

std::shared_ptr<WebRequest> WebRequests::Start(std::string url) {
  auto r = std::make_shared<WebRequest>();
  r->url_ = std::move(url);
  r->startFrame_ = rt_.frame();
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(r);
    inFlight_.push_back(r);
  }
  wake_.notify_one();
  return r;
}

void WebRequests::BeginFrame() {
  std::unique_lock lock(mutex_);
  if (inFlight_.empty()) return;
  const uint64_t frame = rt_.frame();
#ifdef __EMSCRIPTEN__
  // The queue is in start order, so the first request from this frame ends the loop.
  while (!queue_.empty() && queue_.front()->startFrame_ < frame) {
    std::shared_ptr<WebRequest> r = queue_.front();
    queue_.pop_front();
    Complete(*r, shared_);
  }
#endif
  if (rt_.IsFixedClock()) {
    // Requests from earlier frames must be seen finished now, whatever the worker's speed.
    finished_.wait(lock, [&] {
      return std::all_of(inFlight_.begin(), inFlight_.end(), [frame](const auto& r) {
        return r->startFrame_ >= frame || r->finished_.load(std::memory_order_acquire);
      });
    });
  }
  std::erase_if(inFlight_, [](const auto& r) { return r->finished_.load(std::memory_order_acquire); });
}

void WebRequests::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    if (stop_) return;
    std::shared_ptr<WebRequest> r = queue_.front();
    queue_.pop_front();
    Package* shared = shared_;
    lock.unlock();
    Complete(*r, shared);
    // Retaking the mutex before notifying keeps BeginFrame from testing the flag too early and
    // then sleeping through the wake-up.
    lock.lock();
    finished_.notify_all();
  }
}

}  // namespace engine
