// aria2's notifications over its WebSocket interface (aria2.onDownloadComplete, onDownloadError,
// onDownloadStop, ...): a follow learns at once that a download ended instead of at its next
// look. Plain ws:// beside an http:// endpoint only; an https:// endpoint is followed by
// looking alone. aria2 sends notifications without the secret: they only say which download
// changed, and the follow asks for the rest with the secret.
#pragma once
#include <string>
#include <vector>

namespace moque {

class Aria2Notices {
 public:
  Aria2Notices() = default;
  ~Aria2Notices();
  Aria2Notices(const Aria2Notices&) = delete;
  Aria2Notices& operator=(const Aria2Notices&) = delete;

  // Connects to the daemon of an http:// endpoint and opens the WebSocket; false when the
  // endpoint is not http:// or the daemon does not take it within timeoutMs.
  bool Open(const std::string& endpoint, int timeoutMs);
  bool IsOpen() const { return fd_ >= 0; }
  // The socket to wait on for readability; -1 when closed.
  int Fd() const { return fd_; }
  // Reads what has arrived without waiting; the gids of downloads that ended (complete,
  // error or stopped) are added to *ended. False when the connection closed.
  bool ReadArrived(std::vector<std::string>* ended);
  void Close();

 private:
  bool TakeFrames(std::vector<std::string>* ended);
  void SendFrame(unsigned char opcode, const std::string& payload);

  int fd_ = -1;
  std::string buffer_;
};

}  // namespace moque
