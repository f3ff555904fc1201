/*
 * Runs an HTTP server on the loopback address that answers in place of several photo sites and
 * records what it was asked. The constructor collects the page handlers and sends requests into
 * one function; Start then binds a port and runs the accept loop on its own thread until Stop
 * joins it. A request is logged first, then offered to the added handlers, the built-in handlers
 * and the picture generator in that order, and ends as not found if none takes it. Worker threads
 * share the log and the added handlers under a mutex, and the picture settings and counters as
 * atomics.
 */
#include "service_emulator.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <thread>

#include "emu_pages.h"

namespace moque::emulator {

namespace {

constexpr size_t kDefaultPictureSize = 20 * 1024;
constexpr size_t kPictureChunk = 16 * 1024;
// Enough workers that a download run with many tasks is never throttled by the emulator.
constexpr size_t kServerThreads = 48;

// A bracketed IPv6 host keeps its brackets and inner colons, so "[::1]:8080" gives "[::1]", while
// "Home.51.EMU:8080" gives "home.51.emu". Lower case lets handlers and CountRequests compare hosts
// with plain equality.
std::string HostWithoutPort(const std::string& hostHeader) {
  std::string host = hostHeader;
  if (!host.empty() && host[0] == '[') {
    size_t close = host.find(']');
    host = close == std::string::npos ? host : host.substr(0, close + 1);
  } else {
    size_t colon = host.find(':');
    if (colon != std::string::npos) host.resize(colon);
  }
  std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
  return host;
}

// cpp-httplib puts these connection details among the request headers; dropping them keeps the log
// to what the client sent.
bool IsServerAddedHeader(const std::string& name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

uint64_t Fnv1a(const std::string& text) {
  uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

}  // namespace

struct ServiceEmulator::Impl {
  explicit Impl(DataSet s) : set(s), hosts(EmulatorHosts()) {}

  DataSet set;
  ServiceConfig hosts;
  httplib::Server server;
  // Joinable means started; Start and Stop both use this as their state flag.
  std::thread thread;
  int port = 0;

  mutable std::mutex mutex;  // guards requests and extraHandlers
  std::vector<SeenRequest> requests;
  std::vector<PageHandler> extraHandlers;
  std::vector<PageHandler> serviceHandlers;  // fixed before the server starts

  std::atomic<size_t> pictureSize{kDefaultPictureSize};
  std::atomic<int> pictureDelayMs{0};
  std::atomic<int> picturesInFlight{0};
  std::atomic<int> maxPicturesInFlight{0};

  void Handle(const httplib::Request& req, httplib::Response& res);
  void ServePicture(const SeenRequest& seen, httplib::Response& res);
};

void ServiceEmulator::Impl::Handle(const httplib::Request& req, httplib::Response& res) {
  SeenRequest seen;
  seen.host = HostWithoutPort(req.get_header_value("Host"));
  seen.target = req.target;
  seen.method = req.method;
  // The log holds one value per name: emplace keeps the first and ignores later headers with the
  // same name.
  for (const auto& [name, value] : req.headers)
    if (!IsServerAddedHeader(name)) seen.headers.emplace(name, value);

  // Handlers run on a copy, outside the lock, so one may call Requests or AddHandler without
  // deadlocking, and a slow one does not hold up other workers.
  std::vector<PageHandler> extra;
  {
    std::lock_guard lock(mutex);
    requests.push_back(seen);
    extra = extraHandlers;
  }
  for (const auto& handler : extra)
    if (handler(seen, res)) return;
  for (const auto& handler : serviceHandlers)
    if (handler(seen, res)) return;
  // Reached only when every handler declined, so a service can still answer a picture path itself.
  if ((seen.method == "GET" || seen.method == "HEAD") && IsPicturePath(TargetPath(seen.target))) {
    ServePicture(seen, res);
    return;
  }
  SetNotFound(res);
}

void ServiceEmulator::Impl::ServePicture(const SeenRequest& seen, httplib::Response& res) {
  int now = ++picturesInFlight;
  int seenMax = maxPicturesInFlight.load();
  // Raises the maximum without losing a concurrent update. A failed exchange reloads seenMax: with
  // now 5 and 3 read, if another thread stores 6 first, the loop ends and 6 stays.
  while (now > seenMax && !maxPicturesInFlight.compare_exchange_weak(seenMax, now)) {
  }
  // The sleep comes after the count is raised, so delayed pictures overlap in the statistics.
  int delay = pictureDelayMs.load();
  if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));

  // The content provider runs after this function has returned, so its lambda shares ownership of
  // the bytes.
  auto body = std::make_shared<std::string>(
      MakePictureBody(TargetPath(seen.target), pictureSize.load()));
  res.status = 200;
  // No provider is installed here, so the count is lowered at once; falling through to the
  // releaser below would lower it twice.
  if (seen.method == "HEAD" || body->empty()) {
    res.set_content(*body, "image/jpeg");
    --picturesInFlight;
    return;
  }
  // Streamed in blocks so a reader sees progress; the answer counts as in flight until sent.
  res.set_content_provider(
      body->size(), "image/jpeg",
      [body](size_t offset, size_t length, httplib::DataSink& sink) {
        // The library calls again with a larger offset until the full length is sent: the default
        // 20480 bytes go out as 16384 and then 4096.
        size_t n = std::min(length, kPictureChunk);
        return sink.write(body->data() + offset, n);
      },
      [this](bool) { --picturesInFlight; });
}

std::string MakePictureBody(const std::string& path, size_t size) {
  std::string body(size, '\0');
  static const unsigned char header[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00};
  // The path alone seeds the generator, so the same path and size give the same bytes on every
  // run.
  uint64_t state = Fnv1a(path) | 1;
  for (size_t i = 0; i < size; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // The top byte is used because the low bits of such a multiply-and-add generator repeat with
    // short periods.
    body[i] = static_cast<char>(state >> 56);
  }
  for (size_t i = 0; i < sizeof header && i < size; ++i) body[i] = static_cast<char>(header[i]);
  // The end marker needs 13 bytes, 11 for the header and 2 of its own; a shorter body goes without
  // it, so the header is never overwritten.
  if (size >= sizeof header + 2) {
    body[size - 2] = static_cast<char>(0xFF);
    body[size - 1] = static_cast<char>(0xD9);
  }
  return body;
}

ServiceEmulator::ServiceEmulator(DataSet set) : impl_(std::make_unique<Impl>(set)) {
  const ServiceConfig& hosts = impl_->hosts;
  for (auto* service :
       {Service51, Service163, ServiceYupoo, ServiceVip, ServiceGoogle, ServiceBaidu, ServiceSohu, ServiceGallery}) {
    std::vector<PageHandler> handlers = service(set, hosts);
    // Order matters: the first handler to return true ends the search.
    impl_->serviceHandlers.insert(impl_->serviceHandlers.end(), handlers.begin(), handlers.end());
  }
  impl_->serviceHandlers.push_back(ServiceWeb(kWebHost));
  // The server takes ownership of the pool and deletes it.
  impl_->server.new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
  // Returning Handled stops the library's own routing, so no routes need registering.
  impl_->server.set_pre_routing_handler([impl = impl_.get()](const httplib::Request& req, httplib::Response& res) {
    impl->Handle(req, res);
    return httplib::Server::HandlerResponse::Handled;
  });
}

// The thread must be joined before Impl goes away: it uses the server, and destroying a joinable
// std::thread terminates the program.
ServiceEmulator::~ServiceEmulator() { Stop(); }

bool ServiceEmulator::Start(int port) {
  // A second call while running keeps the current port, even if another is asked for.
  if (impl_->thread.joinable()) return true;
  // Clients keep their connections; an idle one is dropped after a second so that stopping
  // never waits long for it.
  impl_->server.set_keep_alive_timeout(1);
  if (port > 0) {
    if (!impl_->server.bind_to_port("127.0.0.1", port)) return false;
    impl_->port = port;
  } else {
    int bound = impl_->server.bind_to_any_port("127.0.0.1");
    if (bound <= 0) return false;
    impl_->port = bound;
  }
  // Binding was done on the caller's thread, so a port that cannot be had is reported by the
  // return value; only the blocking accept loop runs here.
  impl_->thread = std::thread([impl = impl_.get()] { impl->server.listen_after_bind(); });
  // Waits up to about a second (500 times 2 ms) for the loop to come up.
  for (int i = 0; i < 500 && !impl_->server.is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return true;
}

void ServiceEmulator::Stop() {
  if (!impl_->thread.joinable()) return;
  impl_->server.stop();
  impl_->thread.join();
}

int ServiceEmulator::Port() const { return impl_->port; }

// Call after Start: until then the port is 0 and connectTo is of no use.
ServiceConfig ServiceEmulator::Services() const {
  ServiceConfig config = impl_->hosts;
  config.connectTo = "127.0.0.1:" + std::to_string(impl_->port);
  return config;
}

std::string ServiceEmulator::ServicesFileText() const {
  ServiceConfig c = Services();
  std::ostringstream out;
  out << "[51]\nhome=" << c.home51 << "\n\n"
      << "[163]\ndomain=" << c.domain163 << "\ncall_id=" << c.callId163 << "\n\n"
      << "[yupoo]\napi_host=" << c.yupooApiHost << "\napi_key=" << c.yupooApiKey << "\nuser_host=" << c.yupooUserHost
      << "\npic_numbered=" << c.yupooPicNumbered << "\npic_plain=" << c.yupooPicPlain << "\n\n"
      << "[VIPyupoo]\nhost=" << c.vipHost << "\nalbum_host=" << c.vipAlbumHost << "\n\n"
      << "[google]\nhost=" << c.googleHost << "\n\n"
      << "[baidu]\nhost=" << c.baiduHost << "\n\n"
      << "[sohu]\nhost=" << c.sohuHost << "\n\n"
      << "[network]\nconnect_to=" << c.connectTo << "\n";
  return out.str();
}

std::vector<SeenRequest> ServiceEmulator::Requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

// An empty host matches every host; otherwise pass it in lower case without a port, as it is
// logged.
int ServiceEmulator::CountRequests(const std::string& host, const std::string& targetPrefix) const {
  std::lock_guard lock(impl_->mutex);
  return static_cast<int>(std::count_if(impl_->requests.begin(), impl_->requests.end(), [&](const SeenRequest& r) {
    return (host.empty() || r.host == host) && StartsWith(r.target, targetPrefix);
  }));
}

void ServiceEmulator::ClearRequests() {
  std::lock_guard lock(impl_->mutex);
  impl_->requests.clear();
}

void ServiceEmulator::SetPictureSize(size_t bytes) { impl_->pictureSize = bytes; }
void ServiceEmulator::SetPictureDelayMs(int ms) { impl_->pictureDelayMs = ms; }
int ServiceEmulator::MaxConcurrentPictures() const { return impl_->maxPicturesInFlight.load(); }
// Restarts from the pictures still being sent, not from zero, since those go on counting as in
// flight.
void ServiceEmulator::ResetPictureStats() { impl_->maxPicturesInFlight = impl_->picturesInFlight.load(); }

// Uses the size set now, so compare saved files before calling SetPictureSize again.
std::string ServiceEmulator::PictureBody(const std::string& path) const {
  return MakePictureBody(TargetPath(path), impl_->pictureSize.load());
}

void ServiceEmulator::AddHandler(PageHandler handler) {
  std::lock_guard lock(impl_->mutex);
  // Inserted at the front, so the newest handler is asked first; requests already being handled
  // keep their earlier copy.
  impl_->extraHandlers.insert(impl_->extraHandlers.begin(), std::move(handler));
}

ServiceConfig EmulatorHosts() {
  ServiceConfig c;
  c.home51 = "home.51.emu";
  c.domain163 = "photo.163.emu";
  c.callId163 = "emu_call_0001";  // 13 characters like the real one, but its own
  c.yupooApiHost = "api.yupoo.emu";
  c.yupooApiKey = "e3a924be235948b3b25e13829751a70a";
  c.yupooUserHost = "yupoo.emu";
  c.yupooPicNumbered = "pic0.yupoo.emu";
  c.yupooPicPlain = "pic.yupoo.emu";
  c.vipHost = "v.yupoo.emu";
  c.vipAlbumHost = "photo.yupoo.emu";
  c.googleHost = "picasa.google.emu";
  c.baiduHost = "hi.baidu.emu";
  c.sohuHost = "pp.sohu.emu";
  return c;
}

std::vector<std::string> DemoUserNames() { return {"demo", "lisa"}; }

std::string ReadFixture(const std::string& relativePath) {
  // Binary mode keeps line endings and picture bytes unchanged on Windows.
  std::ifstream in(std::string(MOQUE_FIXTURE_DIR) + "/" + relativePath, std::ios::binary);
  if (!in) return "";
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace moque::emulator
