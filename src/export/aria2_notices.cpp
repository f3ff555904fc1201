/*
 * Speaks just enough WebSocket to hear from aria2 which downloads have ended. Open connects, asks
 * for the upgrade and leaves in buffer_ whatever followed the answer's head; ReadArrived appends
 * what the non-blocking socket holds, and TakeFrames cuts whole frames out of it and collects the
 * gids. All of them share fd_ and buffer_: fd_ is -1 while closed, and Close resets both, so the
 * object can be opened again. ReadArrived returns false until Open has succeeded, and again once
 * the connection is lost.
 */
#include "export/aria2_notices.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <random>
#include <thread>  // the clocks

#include <nlohmann/json.hpp>

namespace moque {

namespace {

constexpr size_t kMaxFrameBytes = 1 << 20;  // notifications are a few hundred bytes
// What one ReadArrived takes at most: a daemon that floods the socket cannot keep the follow
// (and its stop) waiting, and what is held unparsed stays within a frame and this.
constexpr size_t kReadBudgetBytes = 256 * 1024;
// Checked before each append while the head is read, so buffer_ can exceed it by at most one
// 1024-byte chunk.
constexpr size_t kMaxHeadBytes = 16384;

using Clock = std::chrono::steady_clock;

// Milliseconds left until the deadline, at least 0.
int LeftMs(Clock::time_point deadline) {
  // Past the deadline the difference is negative, and poll takes a negative timeout as waiting
  // without end; hence the clamp to 0.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::max<long long>(0, left));
}

std::string Base64(const unsigned char* data, size_t size) {
  static const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (size_t i = 0; i < size; i += 3) {
    // Three bytes make 24 bits, written as four letters of 6 bits. Bytes missing at the end count
    // as 0 and their letters become "=": the 16-byte nonce gives five full groups and one byte
    // over, so 24 characters ending in "==".
    const unsigned value = (data[i] << 16) | (i + 1 < size ? data[i + 1] << 8 : 0) | (i + 2 < size ? data[i + 2] : 0);
    text += letters[(value >> 18) & 63];
    text += letters[(value >> 12) & 63];
    text += i + 1 < size ? letters[(value >> 6) & 63] : '=';
    text += i + 2 < size ? letters[value & 63] : '=';
  }
  return text;
}

bool WaitFor(int fd, short events, int timeoutMs) {
  pollfd entry{fd, events, 0};
  int ready;
  do ready = ::poll(&entry, 1, timeoutMs);
  while (ready < 0 && errno == EINTR);
  // False on a timeout or a failed poll, and also when only POLLERR or POLLHUP is reported without
  // the event asked for.
  return ready > 0 && (entry.revents & events);
}

// The socket is non-blocking, so send may take a part or nothing; the loop waits for room and goes
// on after the bytes already sent. timeoutMs limits each wait, not the whole send.
bool SendAll(int fd, const std::string& data, int timeoutMs) {
  size_t sent = 0;
  while (sent < data.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
    // would by default end the process.
    const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n > 0) sent += static_cast<size_t>(n);
    else if (n < 0 && errno == EINTR) continue;
    else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(fd, POLLOUT, timeoutMs)) continue;
    else return false;
  }
  return true;
}

}  // namespace

Aria2Notices::~Aria2Notices() { Close(); }

void Aria2Notices::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // Half a frame from the old connection must not be read as the start of the next one.
  buffer_.clear();
}

bool Aria2Notices::Open(const std::string& endpoint, int timeoutMs) {
  Close();
  const std::string scheme = "http://";
  if (endpoint.compare(0, scheme.size(), scheme) != 0) return false;
  const size_t hostStart = scheme.size();
  const size_t pathStart = endpoint.find('/', hostStart);
  // Without a path, pathStart is npos and the count is still huge, so substr takes all that is
  // left.
  const std::string authority = endpoint.substr(hostStart, pathStart - hostStart);
  const std::string path = pathStart == std::string::npos ? "/jsonrpc" : endpoint.substr(pathStart);
  if (authority.find('@') != std::string::npos) return false;  // user information: not ours to send
  std::string host = authority, port = "80";
  // An IPv6 host in brackets is handled first, because its own colons would mislead the search for
  // the port. Otherwise "localhost:6800" splits at its last colon into host "localhost" and port
  // "6800".
  if (!host.empty() && host.front() == '[') {
    const size_t close = host.find(']');
    if (close == std::string::npos) return false;
    if (close + 1 < host.size() && host[close + 1] == ':') port = host.substr(close + 2);
    host = host.substr(1, close - 1);
  } else if (const size_t colon = host.rfind(':'); colon != std::string::npos) {
    port = host.substr(colon + 1);
    host = host.substr(0, colon);
  }

  // One deadline for the whole opening: a daemon that answers a byte at a time gets no more.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return false;
  // Tries the resolved addresses in turn until one connects; they share the one deadline.
  for (addrinfo* at = found; at && fd_ < 0; at = at->ai_next) {
    const int fd = ::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, at->ai_protocol);
    if (fd < 0) continue;
    int error = 0;
    socklen_t length = sizeof error;
    // A non-blocking connect normally reports EINPROGRESS. Writability then only says that the
    // attempt is over, and SO_ERROR tells whether it succeeded.
    if ((::connect(fd, at->ai_addr, at->ai_addrlen) == 0 || errno == EINPROGRESS) && WaitFor(fd, POLLOUT, LeftMs(deadline)) &&
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
      fd_ = fd;
    else
      ::close(fd);
  }
  ::freeaddrinfo(found);
  if (fd_ < 0) return false;

  std::random_device random;
  unsigned char nonce[16];
  for (unsigned char& byte : nonce) byte = static_cast<unsigned char>(random());
  const std::string request = "GET " + path + " HTTP/1.1\r\nHost: " + authority +
                              "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " +
                              Base64(nonce, sizeof nonce) + "\r\nSec-WebSocket-Version: 13\r\n\r\n";
  if (!SendAll(fd_, request, LeftMs(deadline))) {
    Close();
    return false;
  }
  // The answer's head; anything after it is already the first frames.
  while (buffer_.find("\r\n\r\n") == std::string::npos) {
    char chunk[1024];
    const int left = LeftMs(deadline);
    if (left <= 0 || !WaitFor(fd_, POLLIN, left)) break;
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0 || buffer_.size() > kMaxHeadBytes) break;
    buffer_.append(chunk, static_cast<size_t>(n));
  }
  const size_t headEnd = buffer_.find("\r\n\r\n");
  if (headEnd == std::string::npos || buffer_.compare(0, 12, "HTTP/1.1 101") != 0) {
    Close();
    return false;
  }
  // Removes the head with its blank line and keeps the rest, which ReadArrived parses before it
  // touches the socket.
  buffer_.erase(0, headEnd + 4);
  return true;
}

void Aria2Notices::SendFrame(unsigned char opcode, const std::string& payload) {
  // Client frames are masked; control frames carry at most 125 bytes.
  std::string frame;
  // 0x80 in the first byte marks a final frame, in the second a masked one. A pong with a 5-byte
  // payload starts 0x8A 0x85, followed by the four mask bytes.
  frame += static_cast<char>(0x80 | opcode);
  frame += static_cast<char>(0x80 | std::min<size_t>(payload.size(), 125));
  std::random_device random;
  unsigned char mask[4];
  for (unsigned char& byte : mask) byte = static_cast<unsigned char>(random());
  frame.append(reinterpret_cast<const char*>(mask), 4);
  for (size_t i = 0; i < payload.size() && i < 125; ++i) frame += static_cast<char>(payload[i] ^ mask[i % 4]);
  SendAll(fd_, frame, 1000);
}

// Handles every complete frame in buffer_ and leaves an incomplete one for the next call. False
// means the connection must be closed; gids found before that point are already in *ended.
bool Aria2Notices::TakeFrames(std::vector<std::string>* ended) {
  // Frames are read where they lie; what they used is dropped once at the end, so a burst of
  // many small frames costs its length, not its length times the number of frames.
  size_t next = 0;
  bool open = true;
  for (;;) {
    const size_t left = buffer_.size() - next;
    if (left < 2) break;
    // The cast matters where char is signed: a byte such as 0xFF would otherwise widen to a
    // negative number and spoil the length.
    const auto byte = [this, next](size_t i) { return static_cast<unsigned char>(buffer_[next + i]); };
    const unsigned char opcode = byte(0) & 0x0F;
    const bool masked = byte(1) & 0x80;
    uint64_t length = byte(1) & 0x7F;
    size_t at = 2;
    // 126 and 127 are not lengths but say that the length follows in 2 or 8 bytes, highest first.
    // 0x81 0x7E 0x01 0x2C is a text frame of 300 bytes with a 4-byte header.
    if (length == 126) {
      if (left < 4) break;
      length = (uint64_t{byte(2)} << 8) | byte(3);
      at = 4;
    } else if (length == 127) {
      if (left < 10) break;
      length = 0;
      for (size_t i = 2; i < 10; ++i) length = (length << 8) | byte(i);
      at = 10;
    }
    // Tested before at + length is formed, so a huge 64-bit length cannot wrap that sum, nor make
    // the buffer grow while waiting for such a frame.
    if (length > kMaxFrameBytes) {
      open = false;
      break;
    }
    const size_t maskAt = at;
    if (masked) at += 4;
    if (left < at + length) break;
    std::string payload = buffer_.substr(next + at, static_cast<size_t>(length));
    if (masked)
      for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(payload[i] ^ byte(maskAt + i % 4));
    // Moved on before the opcode is looked at, so each continue below lands on the next frame.
    next += at + static_cast<size_t>(length);
    if (opcode == 0x8) {  // close
      open = false;
      break;
    }
    if (opcode == 0x9) {  // ping
      // A pong has to carry the ping's payload back.
      SendFrame(0xA, payload);
      continue;
    }
    if (opcode != 0x1) continue;  // only whole text frames carry notifications
    // Parsing without exceptions: malformed text gives a discarded value, which is no object and
    // is skipped.
    const nlohmann::json notice = nlohmann::json::parse(payload, nullptr, false);
    if (!notice.is_object() || !notice.contains("method") || !notice["method"].is_string()) continue;
    const std::string method = notice["method"].get<std::string>();
    // aria2 sends onBtDownloadComplete when a torrent has its data but still seeds, so the same
    // gid can be added again when it finally stops.
    if (method != "aria2.onDownloadComplete" && method != "aria2.onDownloadError" && method != "aria2.onDownloadStop" &&
        method != "aria2.onBtDownloadComplete")
      continue;
    if (!notice.contains("params") || !notice["params"].is_array()) continue;
    for (const nlohmann::json& event : notice["params"])
      if (event.is_object() && event.contains("gid") && event["gid"].is_string())
        ended->push_back(event["gid"].get<std::string>());
  }
  buffer_.erase(0, next);
  return open;
}

bool Aria2Notices::ReadArrived(std::vector<std::string>* ended) {
  if (fd_ < 0) return false;
  // Frames that came with the handshake's answer are taken first.
  if (!TakeFrames(ended)) {
    Close();
    return false;
  }
  // Ends when the socket is empty or the budget is used up. Bytes left behind keep the socket
  // readable, so a later call picks them up.
  for (size_t taken = 0; taken < kReadBudgetBytes;) {
    char chunk[16384];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n > 0) {
      buffer_.append(chunk, static_cast<size_t>(n));
      taken += static_cast<size_t>(n);
      // Parsed as it comes: only a frame still arriving is held.
      if (!TakeFrames(ended)) {
        Close();
        return false;
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    Close();  // closed by the daemon, or broken
    return false;
  }
  return true;
}

}  // namespace moque
