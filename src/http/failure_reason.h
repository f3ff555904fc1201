// Why a request, a transfer or a save failed: one small value from the layer that saw the
// failure up to whoever reports it. Front ends print Text(); the engine asks Curable().
#pragma once
#include <string>

namespace moque {

struct FailureReason {
  enum class Kind {
    None,
    Stopped,            // abandoned on the user's request
    BadAddress,         // not a usable http/https address
    NameNotResolved,
    ConnectionRefused,
    Timeout,
    TooSlow,            // under the low-speed limit; status holds its bytes a second, error its seconds
    Certificate,
    HttpStatus,         // an answer other than 2xx; see status
    Network,            // any other failure of the exchange
    Incomplete,         // the body ended before its announced length, or was empty
    NotAPicture,        // a picture's answer declared itself a web page (text/html)
    NoSpace,
    NotWritable,        // permission denied, read-only file system, a file where a folder must be
    NameTooLong,
    TooManyFiles,
    FileSystem,         // any other error of the file system; see error
    TooLarge,           // a page beyond kMaxPageBytes
    StillRefused,       // 429 or 503 after waiting the longest allowed; status, and error the seconds
    // The proxy's part (proxy holds "host:port", never its password):
    ProxyLogin,         // it refused the login (status 407, or 0 for a socks proxy)
    ProxyUnreachable,   // it cannot be reached; error: 0 refused, 1 name not found, 2 no answer in time
    ProxyFailed,        // it could not reach the host; status: its answer to CONNECT, else 0 (see error)
    ProxyUnusable,      // its address has a scheme that is no proxy (ftp://...)
  };
  Kind kind = Kind::None;
  long status = 0;  // HttpStatus: the status
  int error = 0;    // file-system kinds: the errno
  std::string proxy = {};  // the proxy kinds: "host:port", or the address's scheme and host for ProxyUnusable

  bool Failed() const { return kind != Kind::None; }
  // False for a failure another attempt cannot cure (the disk, the folder, the name).
  bool Curable() const;
  std::string Text() const;  // English, for the command line: "connection refused", "HTTP status 404"

  static FailureReason FromErrno(int error);
  static FailureReason FromCurlCode(int curlCode);  // a CURLcode other than CURLE_OK
  static FailureReason FromStatus(long status) { return {Kind::HttpStatus, status, 0}; }
  static FailureReason TooSlowFor(long bytesPerSecond, long ms) {
    return {Kind::TooSlow, bytesPerSecond, static_cast<int>(ms / 1000)};
  }
};

}  // namespace moque
