// A picture server for the download tests, on 127.0.0.1 with a free port, over HTTP or (given
// a certificate and key) HTTPS. Every path gets a deterministic body; a path can be told to
// answer 404, chunked, short or stalled, one step per request, and the server counts the
// requests it serves at once and the connections they came on. A step can be held at a gate
// until enough requests are in flight or the test releases it, so a test waits for events,
// never for time.
#pragma once
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace moque::test {

class PictureServer {
 public:
  enum class Kind { Normal, NotFound, Chunked, Short, Stall };
  struct Step {
    Kind kind = Kind::Normal;
    int delayMs = 0;  // before the answer, counted as in flight
    bool held = false;  // the answer waits at the gate (see OpenGateAt, Release)
  };
  struct Rule {
    size_t size = 2000;
    std::vector<Step> steps{Step{}};  // step i for the i-th request of the path; the last repeats
  };

  PictureServer() : PictureServer(std::make_unique<httplib::Server>(), "http") {}
  // HTTPS with the certificate and key in these PEM files.
  PictureServer(const std::string& certificate, const std::string& key)
      : PictureServer(std::make_unique<httplib::SSLServer>(certificate.c_str(), key.c_str()), "https") {}
  ~PictureServer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    gateChanged_.notify_all();
    server_->stop();
    if (thread_.joinable()) thread_.join();
  }
  PictureServer(const PictureServer&) = delete;
  PictureServer& operator=(const PictureServer&) = delete;

  std::string Url(const std::string& path) const {
    return scheme_ + "://127.0.0.1:" + std::to_string(port_) + path;
  }

  void SetDefault(Rule rule) {
    std::lock_guard lock(mutex_);
    default_ = std::move(rule);
  }
  void SetRule(const std::string& path, Rule rule) {
    std::lock_guard lock(mutex_);
    rules_[path] = std::move(rule);
  }

  static std::string Body(const std::string& path, size_t size) {
    unsigned seed = 7;
    for (char c : path) seed = seed * 131 + static_cast<unsigned char>(c);
    std::string body(size, '\0');
    for (size_t i = 0; i < size; ++i) body[i] = static_cast<char>((seed + i * 31 + (i >> 8)) & 0xFF);
    return body;
  }
  std::string BodyOf(const std::string& path) {
    return Body(path, RuleOf(path).size);
  }

  // Held answers go once this many requests are in flight at once; the gate then stays open.
  void OpenGateAt(int inFlight) {
    std::lock_guard lock(mutex_);
    gateAt_ = inFlight;
    if (inFlight_.load() >= gateAt_) gateOpen_ = true;
    gateChanged_.notify_all();
  }
  // Opens the gate now.
  void Release() {
    {
      std::lock_guard lock(mutex_);
      gateOpen_ = true;
    }
    gateChanged_.notify_all();
  }
  // Requests waiting at the gate now.
  int Waiting() {
    std::lock_guard lock(mutex_);
    return waiting_;
  }
  // Waits (a minute at most) until this many requests wait at the gate.
  bool WaitForWaiting(int count) {
    std::unique_lock lock(mutex_);
    return gateChanged_.wait_for(lock, std::chrono::seconds(60), [&] { return waiting_ >= count; });
  }

  int MaxInFlight() const { return maxInFlight_.load(); }
  // Connections that carried requests, told apart by the client's port.
  int ConnectionCount() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(clientPorts_.size());
  }
  int RequestCount(const std::string& path) {
    std::lock_guard lock(mutex_);
    return counts_[path];
  }
  int TotalRequests() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(order_.size());
  }
  std::vector<std::string> Order() {
    std::lock_guard lock(mutex_);
    return order_;
  }

 private:
  PictureServer(std::unique_ptr<httplib::Server> server, std::string scheme)
      : server_(std::move(server)), scheme_(std::move(scheme)) {
    server_->new_task_queue = [] { return new httplib::ThreadPool(24); };
    // A connection serves requests until the client closes it or idles for a second (the
    // server waits that long for idle connections when it stops).
    server_->set_keep_alive_max_count(1000000);
    server_->set_keep_alive_timeout(1);
    server_->Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
      Serve(request, response);
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  Rule RuleOf(const std::string& path) {
    std::lock_guard lock(mutex_);
    auto it = rules_.find(path);
    return it == rules_.end() ? default_ : it->second;
  }

  void Sleep(int ms) {
    for (int waited = 0; waited < ms && !stopping_; waited += 10)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  void Serve(const httplib::Request& request, httplib::Response& response) {
    const std::string path = request.path;
    Rule rule = RuleOf(path);
    int index;
    {
      std::lock_guard lock(mutex_);
      index = counts_[path]++;
      order_.push_back(path);
      clientPorts_.insert(request.remote_port);
    }
    const Step step = rule.steps[std::min<size_t>(index, rule.steps.size() - 1)];
    const int now = ++inFlight_;
    int seen = maxInFlight_.load();
    while (now > seen && !maxInFlight_.compare_exchange_weak(seen, now)) {
    }
    {
      std::unique_lock lock(mutex_);
      if (gateAt_ > 0 && now >= gateAt_) gateOpen_ = true;
      gateChanged_.notify_all();
      if (step.held) {
        ++waiting_;
        gateChanged_.notify_all();
        // A minute at most: a test whose gate never opens fails instead of hanging.
        gateChanged_.wait_for(lock, std::chrono::seconds(60), [&] { return gateOpen_ || stopping_.load(); });
        --waiting_;
      }
    }
    Sleep(step.delayMs);
    --inFlight_;

    const std::string body = Body(path, rule.size);
    switch (step.kind) {
      case Kind::Normal:
        response.set_content(body, "image/jpeg");
        break;
      case Kind::NotFound:
        response.status = 404;
        response.set_content("<html><body>404 Not Found</body></html>", "text/html");
        break;
      case Kind::Chunked:
        response.set_chunked_content_provider("image/jpeg", [body](size_t offset, httplib::DataSink& sink) {
          if (offset >= body.size()) {
            sink.done();
            return true;
          }
          const size_t n = std::min<size_t>(3000, body.size() - offset);
          sink.write(body.data() + offset, n);
          return true;
        });
        break;
      case Kind::Short:
      case Kind::Stall: {
        const bool stall = step.kind == Kind::Stall;
        response.set_content_provider(body.size(), "image/jpeg",
                                      [this, body, stall](size_t offset, size_t, httplib::DataSink& sink) {
                                        if (offset == 0) sink.write(body.data(), body.size() / 2);
                                        if (stall) Sleep(5000);
                                        return false;  // the connection ends before the body does
                                      });
        break;
      }
    }
  }

  std::unique_ptr<httplib::Server> server_;
  std::string scheme_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  Rule default_;
  std::map<std::string, Rule> rules_;
  std::map<std::string, int> counts_;
  std::vector<std::string> order_;
  std::set<int> clientPorts_;
  std::atomic<int> inFlight_{0};
  std::condition_variable gateChanged_;
  int gateAt_ = 0;  // 0: only Release opens the gate
  bool gateOpen_ = false;
  int waiting_ = 0;
  std::atomic<int> maxInFlight_{0};
};

}  // namespace moque::test
