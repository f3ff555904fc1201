/*
 * Runs a private aria2c process for tests and talks to it over JSON-RPC on loopback. Start picks a
 * port, launches the program and polls until it answers. After that Call sends single requests,
 * and Downloads and WaitIdle are built on it. The port and the process id are the shared state:
 * Call needs the port Start chose, and Stop, which the destructor also runs, needs the id.
 */
#include "support/aria2_daemon.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <thread>  // the clocks: <chrono> itself does not build with GBK literals (its µs suffix)

#include "export/json_rpc_client.h"

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace moque::test {

// Binding to port 0 lets the system choose a free port, which getsockname then reads back. The
// result is 0 on failure. The port is released before returning, so another process may take it
// first; Start covers that by trying again with a new one.
int FreeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof(address);
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

bool Aria2Installed() { return std::system("command -v aria2c >/dev/null 2>&1") == 0; }

Aria2Daemon::Aria2Daemon(std::string secret, std::string dir, std::vector<std::string> extraArgs)
    : secret_(std::move(secret)), dir_(std::move(dir)), extraArgs_(std::move(extraArgs)) {}

Aria2Daemon::~Aria2Daemon() { Stop(); }

std::string Aria2Daemon::Endpoint() const { return "http://127.0.0.1:" + std::to_string(port_) + "/jsonrpc"; }

bool Aria2Daemon::Start() {
  // The environment without proxy settings: every transfer stays on loopback.
  std::vector<std::string> environment;
  // The names are compared in lower case and by substring, so http_proxy, HTTPS_PROXY and no_proxy
  // are all left out.
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name.find("proxy") != std::string::npos) continue;
    environment.push_back(entry);
  }
  for (int attempt = 0; attempt < 3; ++attempt) {
    port_ = FreeLoopbackPort();
    // With daemon=false the program stays a direct child, which waitpid and kill rely on. The
    // stop-with-process option ends it if the test process dies without calling Stop.
    std::vector<std::string> args = {
        "aria2c", "--enable-rpc=true", "--rpc-listen-all=false", "--rpc-listen-port=" + std::to_string(port_),
        "--dir=" + dir_, "--no-conf=true", "--quiet=true", "--daemon=false",
        "--stop-with-process=" + std::to_string(::getpid()), "--enable-dht=false", "--enable-dht6=false",
        "--bt-enable-lpd=false", "--enable-peer-exchange=false", "--file-allocation=none",
        "--connect-timeout=5", "--timeout=10", "--max-tries=2", "--retry-wait=1", "--auto-save-interval=0",
        "--save-session-interval=0", "--check-certificate=false"};
    if (!secret_.empty()) args.push_back("--rpc-secret=" + secret_);
    args.insert(args.end(), extraArgs_.begin(), extraArgs_.end());
    // These arrays point into the strings of args and environment, which must not change until the
    // spawn call returns. Both lists end with a null pointer.
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, "aria2c", nullptr, nullptr, argv.data(), envp.data()) != 0) return false;
    pid_ = pid;
    // 100 rounds of 50 ms give each attempt at least five seconds to answer.
    for (int wait = 0; wait < 100; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {  // ended: port taken meanwhile?
        // The child is already reaped, so clearing the id keeps Stop from signalling a number the
        // system may have given to another process.
        pid_ = -1;
        break;
      }
      if (!Call("aria2.getVersion").is_null()) return true;
    }
    Stop();
  }
  return false;
}

// The check matters because kill with -1 would signal every process this user may reach. The wait
// after the kill reaps the child, and the cleared id makes a second call do nothing.
void Aria2Daemon::Stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

// aria2 expects the token as the first parameter, so with a secret set params must be an array. A
// failed call gives a null value.
nlohmann::json Aria2Daemon::Call(const std::string& method, nlohmann::json params) {
  if (!secret_.empty()) params.insert(params.begin(), "token:" + secret_);
  JsonRpcClient client(Endpoint(), JsonRpcLimits{2000, 10000});
  std::optional<nlohmann::json> result = client.Call(method, params);
  return result ? *result : nlohmann::json();
}

std::vector<nlohmann::json> Aria2Daemon::Downloads() {
  std::vector<nlohmann::json> all;
  const nlohmann::json keys = {"gid", "status", "dir", "files", "errorCode"};
  for (nlohmann::json list : {Call("aria2.tellActive", {keys}), Call("aria2.tellWaiting", {0, 100000, keys}),
                              Call("aria2.tellStopped", {0, 100000, keys})}) {
    // A call that failed gave null, and its list is skipped.
    if (!list.is_array()) continue;
    for (nlohmann::json& item : list) all.push_back(std::move(item));
  }
  return all;
}

bool Aria2Daemon::WaitIdle(int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    nlohmann::json stat = Call("aria2.getGlobalStat");
    // The counts arrive as texts. A missing one is taken as "1", which means still busy, and so
    // does a call without an answer.
    if (stat.is_object() && stat.value("numActive", "1") == "0" && stat.value("numWaiting", "1") == "0") return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace moque::test
