// A real aria2c with its RPC interface on loopback, started and ended by a test.
#pragma once
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace moque::test {

// A loopback port nothing listens on at the moment of the call.
int FreeLoopbackPort();
bool Aria2Installed();

class Aria2Daemon {
 public:
  // secret "" = no RPC secret; extraArgs are added to the command line (e.g. "--all-proxy=...").
  Aria2Daemon(std::string secret, std::string dir, std::vector<std::string> extraArgs = {});
  ~Aria2Daemon();
  Aria2Daemon(const Aria2Daemon&) = delete;
  Aria2Daemon& operator=(const Aria2Daemon&) = delete;

  bool Start();  // true once it answers aria2.getVersion
  void Stop();
  int Port() const { return port_; }
  std::string Endpoint() const;

  // A call with the right token; null when it failed.
  nlohmann::json Call(const std::string& method, nlohmann::json params = nlohmann::json::array());
  // Every download aria2 knows (active, waiting and stopped), with gid, status, dir, files.
  std::vector<nlohmann::json> Downloads();
  // Waits until no download is active or waiting; false on time-out.
  bool WaitIdle(int timeoutMs);

 private:
  std::string secret_;
  std::string dir_;
  std::vector<std::string> extraArgs_;
  int port_ = 0;
  int pid_ = -1;
};

}  // namespace moque::test
