/*
 * Serves scripted HTTP replies over loopback with one accepting thread and one further thread per
 * connection. Each connection gathers bytes until a head and its announced body are complete,
 * records the request, asks the handler for a reply and sends it. The mutex guards the handler,
 * the keep-alive setting and the recorded requests, which tests may use while connections are
 * served. Waits on sockets are short polls, so that the threads notice the stopping flag and can
 * be joined.
 */
#include "support/raw_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace moque::test {
namespace {

bool SendAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a connection closed
    // by the client into an error return instead of a SIGPIPE that would end the test program.
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Waits up to 50 ms for the socket to become readable; false on timeout.
bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 50) > 0;
}

}  // namespace

std::string RawRequest::RequestLine() const { return head.substr(0, head.find("\r\n")); }

std::vector<std::string> RawRequest::HeaderLines() const {
  std::vector<std::string> lines;
  // Each round starts at the CR LF that ends the line before. For "GET / HTTP/1.1\r\nHost:
  // a\r\n\r\n" start is 14, then 16, and end is 23, which gives "Host: a"; the next round finds
  // start and end both at 25, the blank line, and stops.
  size_t start = head.find("\r\n");
  while (start != std::string::npos) {
    start += 2;
    const size_t end = head.find("\r\n", start);
    if (end == std::string::npos || end == start) break;
    lines.push_back(head.substr(start, end - start));
    start = end;
  }
  return lines;
}

bool RawRequest::HasHeader(const std::string& name) const {
  for (const std::string& line : HeaderLines()) {
    // The size test keeps the index in range, and the colon test keeps "Host" from matching
    // "Hostname: x". Letter case is ignored.
    if (line.size() > name.size() && line[name.size()] == ':' && strncasecmp(line.c_str(), name.c_str(), name.size()) == 0)
      return true;
  }
  return false;
}

// An absent header and one without a value both give an empty string; HasHeader tells them apart.
std::string RawRequest::Header(const std::string& name) const {
  for (const std::string& line : HeaderLines()) {
    if (line.size() > name.size() && line[name.size()] == ':' &&
        strncasecmp(line.c_str(), name.c_str(), name.size()) == 0) {
      const size_t value = line.find_first_not_of(' ', name.size() + 1);
      return value == std::string::npos ? "" : line.substr(value);
    }
  }
  return "";
}

RawReply Answer(const std::string& body, const std::string& extraLines, const std::string& status) {
  return {"HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extraLines + "\r\n" +
          body};
}

RawServer::RawServer(Handler handler) : handler_(std::move(handler)) {
  if (!handler_) handler_ = [](const RawRequest&) { return Answer("ok"); };
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, which getsockname reads back below.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 64) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::abort();
  }
  port_ = ntohs(address.sin_port);
  // Started last, since the loop needs the listening socket.
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

RawServer::~RawServer() { Stop(); }

std::string RawServer::Base() const { return "http://127.0.0.1:" + std::to_string(port_); }

void RawServer::SetHandler(Handler handler) {
  std::lock_guard<std::mutex> guard(mutex_);
  // Requests recorded from now on get the new handler; one already recorded keeps the copy it
  // took.
  handler_ = std::move(handler);
}

std::vector<RawRequest> RawServer::Requests() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return requests_;
}

int RawServer::RequestCount() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return static_cast<int>(requests_.size());
}

void RawServer::SetKeepAlive(bool keepAlive) {
  std::lock_guard<std::mutex> guard(mutex_);
  keepAlive_ = keepAlive;
}

void RawServer::Stop() {
  // Only the first call does the work, so the destructor may follow an explicit Stop.
  if (stopping_.exchange(true)) return;
  // The acceptor goes first because it alone adds to connections_; after this join the list can't
  // grow while it is walked.
  if (acceptor_.joinable()) acceptor_.join();
  for (std::thread& t : connections_) t.join();
  ::close(listener_);
}

void RawServer::AcceptLoop() {
  while (!stopping_) {
    if (!Readable(listener_)) continue;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    connectionCount_.fetch_add(1);
    connections_.emplace_back([this, client] { Serve(client); });
  }
}

void RawServer::Serve(int client) {
  // Lives across requests: bytes received beyond one request are the start of the next on a
  // kept-alive connection.
  std::string data;
  char buffer[4096];
  for (;;) {
    RawRequest request;
    size_t headEnd = std::string::npos;
    size_t wanted = 0;
    while (!stopping_) {
      if (headEnd == std::string::npos && (headEnd = data.find("\r\n\r\n")) != std::string::npos) {
        headEnd += 4;
        request.head = data.substr(0, headEnd);
        // Without a Content-Length the header is empty, atoll gives 0 and the request is complete
        // at its blank line.
        wanted = static_cast<size_t>(std::atoll(request.Header("Content-Length").c_str()));
      }
      if (headEnd != std::string::npos && data.size() >= headEnd + wanted) break;
      if (!Readable(client)) continue;
      const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      data.append(buffer, static_cast<size_t>(n));
    }
    // A client that closed too early or a stopping server ends the connection here, so an
    // incomplete request is neither recorded nor answered.
    if (headEnd == std::string::npos || data.size() < headEnd + wanted || stopping_) break;
    request.body = data.substr(headEnd, wanted);
    data.erase(0, headEnd + wanted);
    Handler handler;
    bool keepAlive = false;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      // Recorded before the answer goes out, so a client that has its reply can already find its
      // request in Requests().
      requests_.push_back(request);
      handler = handler_;
      keepAlive = keepAlive_;
    }
    // Runs on a copy and outside the lock, so a handler may itself call Requests() or
    // SetHandler(), and a slow one doesn't block other connections.
    const RawReply reply = handler(request);
    SendAll(client, reply.bytes);
    for (size_t i = 0; i < reply.trickle.size() && !stopping_; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (!SendAll(client, reply.trickle.substr(i, 1))) break;
    }
    // A held connection stays silent until the client gives up or the server stops.
    while (reply.hold && !stopping_) {
      // Bytes that arrive meanwhile are read and dropped; a result of 0 or less means the client
      // has gone.
      if (Readable(client) && ::recv(client, buffer, sizeof buffer, 0) <= 0) break;
    }
    if (reply.reset) {
      // Let the client take what was sent, then abort: a zero linger time makes close send RST.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const linger abort{1, 0};
      ::setsockopt(client, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    if (!keepAlive || reply.hold || reply.reset) break;
  }
  ::close(client);
}

}  // namespace moque::test
