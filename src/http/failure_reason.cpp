/*
 * Turns errno values and libcurl result codes into one small failure value, tells whether another
 * attempt could help, and words the failure for the command line. The two From functions sort many
 * raw codes into few kinds, and the later decisions rest on the kind alone. Text() also reads
 * status, error and proxy, whose meaning changes with the kind, so whoever builds a reason must
 * fill the fields that its kind's wording uses.
 */
#include "http/failure_reason.h"

#include "http/http_client.h"

#include <curl/curl.h>

#include <cerrno>
#include <cstring>

namespace moque {

// Only the listed kinds rule out another attempt. The default makes everything else curable,
// Kind::None and any newly added kind included, so a new permanent failure has to be listed here.
bool FailureReason::Curable() const {
  switch (kind) {
    case Kind::NoSpace:
    case Kind::NotWritable:
    case Kind::NameTooLong:
    case Kind::BadAddress:
    case Kind::Stopped:
    case Kind::TooLarge:
    case Kind::StillRefused:
    case Kind::ProxyLogin:
    case Kind::ProxyUnusable:
      return false;
    default:
      return true;
  }
}

std::string FailureReason::Text() const {
  switch (kind) {
    case Kind::None: return "";
    case Kind::Stopped: return "stopped";
    case Kind::BadAddress: return "unusable address";
    case Kind::NameNotResolved: return "host name not found";
    case Kind::ConnectionRefused: return "connection refused";
    case Kind::Timeout: return "timeout";
    case Kind::TooSlow: {
      // Whole multiples of 1024 are shown in KB: 10240 gives "10 KB/s", while 1500 stays "1500
      // B/s".
      const std::string rate = status % 1024 == 0 ? std::to_string(status / 1024) + " KB/s" : std::to_string(status) + " B/s";
      return "too slow: under " + rate + " for " + std::to_string(error) + " s";
    }
    case Kind::Certificate: return "certificate not accepted";
    case Kind::HttpStatus: return "HTTP status " + std::to_string(status);
    case Kind::Network: return "network error";
    case Kind::Incomplete: return "transfer incomplete";
    case Kind::NotAPicture: return "not a picture: text/html";
    case Kind::NoSpace: return "no space left on device";
    case Kind::NotWritable:
      if (error == EROFS) return "read-only file system";
      if (error == ENOTDIR || error == EEXIST) return "not a folder";
      if (error == EISDIR) return "is a folder";
      return "permission denied";
    case Kind::NameTooLong: return "file name too long";
    case Kind::TooManyFiles: return "too many open files";
    // Shifting right by 20 divides by 1048576, so a fraction of a megabyte is dropped.
    case Kind::TooLarge: return "page larger than " + std::to_string(kMaxPageBytes >> 20) + " MB";
    case Kind::StillRefused:
      // Any status but 429 is worded as 503's text.
      return "HTTP " + std::to_string(status) + (status == 429 ? " Too Many Requests" : " Service Unavailable") +
             ": still refused after " + std::to_string(error) + " s";
    case Kind::ProxyLogin:
      return "proxy " + proxy + " refused the login" + (status > 0 ? " (" + std::to_string(status) + ")" : "");
    case Kind::ProxyUnreachable:
      return "proxy " + proxy + " cannot be reached (" +
             (error == 1 ? "host name not found" : error == 2 ? "timeout" : "connection refused") + ")";
    case Kind::ProxyFailed:
      // A status from the proxy outranks the error code, which is looked at only when status is 0.
      if (status > 0) return "proxy " + proxy + " could not reach the host (HTTP status " + std::to_string(status) + ")";
      if (error == 1) return "proxy " + proxy + ": host name not found";
      return "proxy " + proxy + " could not reach the host";
    case Kind::ProxyUnusable:
      return "proxy " + proxy + " is not a proxy this program can use (http, https, socks5 or socks5h)";
    // Leaves the switch for the errno text below, or the fixed wording when error is 0.
    case Kind::FileSystem: break;
  }
  // strerror's texts follow the C locale, which the command line never changes.
  return error != 0 ? std::string(std::strerror(error)) : std::string("file system error");
}

// The errno is kept whatever the kind, because Text() uses it to tell the NotWritable cases apart.
// Zero also becomes FileSystem, which counts as failed, so call this only after a real failure.
FailureReason FailureReason::FromErrno(int error) {
  FailureReason reason;
  reason.error = error;
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    // A file size limit counts as lack of space, which also makes it not curable.
    case EFBIG: reason.kind = Kind::NoSpace; break;
    case EACCES:
    case EPERM:
    case EROFS:
    case ENOTDIR:
    case EISDIR:
    case EEXIST: reason.kind = Kind::NotWritable; break;
    case ENAMETOOLONG: reason.kind = Kind::NameTooLong; break;
    case EMFILE:
    case ENFILE: reason.kind = Kind::TooManyFiles; break;
    default: reason.kind = Kind::FileSystem; break;
  }
  return reason;
}

FailureReason FailureReason::FromCurlCode(int curlCode) {
  switch (static_cast<CURLcode>(curlCode)) {
    case CURLE_OK: return {};
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return {Kind::BadAddress, 0, 0};
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return {Kind::NameNotResolved, 0, 0};
    case CURLE_COULDNT_CONNECT: return {Kind::ConnectionRefused, 0, 0};
    case CURLE_OPERATION_TIMEDOUT: return {Kind::Timeout, 0, 0};
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH: return {Kind::Certificate, 0, 0};
    case CURLE_ABORTED_BY_CALLBACK: return {Kind::Stopped, 0, 0};
    case CURLE_PARTIAL_FILE: return {Kind::Incomplete, 0, 0};
    // A write callback that stops the transfer ends here as Network; Download then puts the file's
    // own errno in its place.
    default: return {Kind::Network, 0, 0};
  }
}

}  // namespace moque
