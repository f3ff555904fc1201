// A local emulator of the seven photo services, on cpp-httplib. It answers the requests the
// readers make, chosen by Host header and path, and serves picture bodies for any picture
// address. With connect_to pointing at it and the services file naming its hosts, the real
// code paths run unchanged.
#pragma once
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "state/service_config.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace moque::emulator {

// A request as the emulator saw it.
struct SeenRequest {
  std::string host;    // Host header without port, lower case
  std::string target;  // path with query, as sent
  std::string method;
  std::map<std::string, std::string> headers;  // names as sent
};

// One service's pages: answers a request for one of its hosts, or returns false.
using PageHandler = std::function<bool(const SeenRequest& request, httplib::Response& response)>;

enum class DataSet { Fixtures, Demo };

class ServiceEmulator {
 public:
  explicit ServiceEmulator(DataSet set = DataSet::Fixtures);
  ~ServiceEmulator();
  ServiceEmulator(const ServiceEmulator&) = delete;
  ServiceEmulator& operator=(const ServiceEmulator&) = delete;

  // Listens on 127.0.0.1 with a free port (or the given one); false when it cannot.
  bool Start(int port = 0);
  void Stop();
  int Port() const;

  // The configuration naming the emulator's hosts, with connectTo = "127.0.0.1:<port>".
  ServiceConfig Services() const;
  // The same as a services file (services.ini format).
  std::string ServicesFileText() const;

  // Requests seen so far, in order of arrival.
  std::vector<SeenRequest> Requests() const;
  int CountRequests(const std::string& host, const std::string& targetPrefix = "") const;
  void ClearRequests();

  // Pictures: any GET whose path ends in a picture extension on a host no service claims
  // (or the picture hosts of the services) gets a deterministic body of pictureSize bytes
  // with Content-Length. MaxConcurrentPictures() is the most picture answers in flight at
  // once since the last reset.
  void SetPictureSize(size_t bytes);
  void SetPictureDelayMs(int ms);
  int MaxConcurrentPictures() const;
  void ResetPictureStats();
  // The body the emulator serves for a picture path (for comparing saved files).
  std::string PictureBody(const std::string& path) const;

  // Adds a handler in front of the built-in ones (for fault tests).
  void AddHandler(PageHandler handler);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The emulator's hosts (all under ".emu" so nothing here can reach a real service).
ServiceConfig EmulatorHosts();

// Reads a fixture file from tests/fixtures (bytes as stored); "" when missing.
std::string ReadFixture(const std::string& relativePath);

// The deterministic picture body for a path (query excluded) and a size: JPEG markers at both
// ends, bytes derived from the path between them.
std::string MakePictureBody(const std::string& path, size_t size);

// User names that every service knows in the demo data set (the first is the main one).
std::vector<std::string> DemoUserNames();

// Per-service pages; each lives in its own emu_<service>.cpp.
std::vector<PageHandler> Service51(DataSet set, const ServiceConfig& hosts);
std::vector<PageHandler> Service163(DataSet set, const ServiceConfig& hosts);
std::vector<PageHandler> ServiceYupoo(DataSet set, const ServiceConfig& hosts);
std::vector<PageHandler> ServiceVip(DataSet set, const ServiceConfig& hosts);
std::vector<PageHandler> ServiceGoogle(DataSet set, const ServiceConfig& hosts);
std::vector<PageHandler> ServiceBaidu(DataSet set, const ServiceConfig& hosts);
std::vector<PageHandler> ServiceSohu(DataSet set, const ServiceConfig& hosts);
// Pages of any web site (emu_web.cpp), on one host of their own.
inline constexpr const char* kWebHost = "pages.web.emu";
PageHandler ServiceWeb(const std::string& host);
std::vector<PageHandler> ServiceGallery(DataSet set, const ServiceConfig& hosts);  // gallery.emu, for site recipes

}  // namespace moque::emulator
