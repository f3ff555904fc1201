// A tiny HTTP server on 127.0.0.1 that records every request byte for byte and answers with
// bytes the test scripts: exact header order, broken bodies and stalls are all visible.
#pragma once
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace moque::test {

struct RawRequest {
  std::string head;  // request line and header lines, up to and including the blank line
  std::string body;  // as many bytes as Content-Length announced

  std::string RequestLine() const;                  // first line without CR LF
  std::vector<std::string> HeaderLines() const;     // the lines after the request line
  std::string Header(const std::string& name) const;  // value of the first line of that name
  bool HasHeader(const std::string& name) const;
};

struct RawReply {
  std::string bytes;  // sent as they are, then the connection is closed (unless kept alive)
  bool hold = false;  // instead of closing, keep the connection open and silent
  bool reset = false; // end the connection with a reset (RST) instead of a clean close
  // After the bytes, these one at a time, 100 ms apart, while the client takes them.
  std::string trickle = "";
};

// "HTTP/1.1 <status>\r\nContent-Length: n\r\n" + extra lines + "\r\n" + body.
RawReply Answer(const std::string& body, const std::string& extraLines = "", const std::string& status = "200 OK");

class RawServer {
 public:
  using Handler = std::function<RawReply(const RawRequest&)>;

  explicit RawServer(Handler handler = nullptr);  // default: every request gets "ok"
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  int Port() const { return port_; }
  std::string Base() const;  // "http://127.0.0.1:<port>"
  void SetHandler(Handler handler);
  // Kept alive, a connection serves one request after another until the client closes it;
  // otherwise (the default) it is closed after its first answer.
  void SetKeepAlive(bool keepAlive);
  int ConnectionCount() const { return connectionCount_.load(); }  // connections accepted
  std::vector<RawRequest> Requests() const;
  int RequestCount() const;
  void Stop();

 private:
  void AcceptLoop();
  void Serve(int client);

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connectionCount_{0};
  bool keepAlive_ = false;
  mutable std::mutex mutex_;
  Handler handler_;
  std::vector<RawRequest> requests_;
  std::thread acceptor_;
  std::vector<std::thread> connections_;
};

}  // namespace moque::test
