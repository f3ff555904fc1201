// Picture transfer: one address straight into one file, as the bytes arrive.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <utility>
#include <vector>

#include <openssl/evp.h>

#include "http/curl_support.h"
#include "http/http_client.h"
#include "text/text_ops.h"

namespace moque {
namespace {

std::atomic<int64_t> receivedBytes{0};

constexpr size_t kBlockSize = 10240;
// libcurl reads the socket up to this much at a time, so a small picture arrives in one read.
constexpr long kReadSize = 65536;

const char* const kImageHeaders[] = {
    "Accept: */*",
    "Accept-Language: zh-cn",
    "Accept-Encoding: gzip, deflate",
    "User-Agent: Mozilla/4.0(compatible; MSIE 6.0; Windows NT 5.0; MyIE2; .NET CLR 1.1.4322)",
};

bool HasWebScheme(const std::string& address) {
  const std::string lower = ToLowerText(TextLeft(address, 8));
  return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

// A login or error page answered in place of a picture: its Content-Type, parameters aside.
bool DeclaresPage(const std::string& contentType) {
  return ToLowerText(TrimSpaces(contentType.substr(0, contentType.find(';')))) == "text/html";
}

// An existing file loses its content. Only a file that has some is truncated: ext4 takes
// the truncation of an empty file for a file being replaced and writes it out to disk when it
// is closed, which would cost every picture a disk write of its own.
bool EmptyFile(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) == 0 && (!S_ISREG(st.st_mode) || st.st_size == 0)) return true;
  return ::ftruncate(fd, 0) == 0;
}

// The SHA-256 of the bytes as they go to the file, so that nothing reads the file again.
// Only a transfer whose caller wants it starts one: hashing costs more processor time than
// the rest of a small picture's transfer.
class Digest {
 public:
  Digest() = default;
  ~Digest() { EVP_MD_CTX_free(ctx_); }
  Digest(const Digest&) = delete;
  Digest& operator=(const Digest&) = delete;
  void Start() {
    // Fetched once: a fetch for every picture takes OpenSSL's provider locks each time.
    static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    ctx_ = EVP_MD_CTX_new();
    ok_ = sha256 && ctx_ && EVP_DigestInit_ex(ctx_, sha256, nullptr) == 1;
  }
  bool Started() const { return ctx_ != nullptr; }
  void Add(const char* data, size_t size) { ok_ = ok_ && EVP_DigestUpdate(ctx_, data, size) == 1; }
  // Lower-case hex; "" when the digest could not be made.
  std::string Hex() {
    unsigned char sum[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!ok_ || EVP_DigestFinal_ex(ctx_, sum, &length) != 1) return {};
    ok_ = false;
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
      hex += kDigits[sum[i] >> 4];
      hex += kDigits[sum[i] & 15];
    }
    return hex;
  }

 private:
  EVP_MD_CTX* ctx_ = nullptr;
  bool ok_ = false;
};

// The version an answer is of: its ETag, else its Last-Modified, "" when it tells neither.
std::string AnswerValidator(CURL* h) {
  curl_header* header = nullptr;
  for (const char* name : {"ETag", "Last-Modified"})
    if (curl_easy_header(h, name, 0, CURLH_HEADER, -1, &header) == CURLHE_OK) {
      const std::string value = TrimSpaces(header->value);
      if (!value.empty()) return value;
    }
  return "";
}

struct Transfer {
  CURL* handle = nullptr;
  std::string path;
  int givenFd = -1;  // an open, empty file of the caller's: written, never opened or closed
  const TransferProgress* progress = nullptr;
  int32_t userValue = 0;

  int fd = -1;
  bool fileFailed = false;   // the file could not be created
  bool writeFailed = false;  // a block could not be written
  int fileError = 0;         // errno of the failed create or write
  int32_t announced = 0;
  int64_t total = 0;
  int64_t start = 0;
  int finalHeaderBlocks = 0;  // header blocks of answers other than 1xx
  int64_t resumeAt = 0;        // bytes of the picture the file holds already (a resumed transfer)
  int64_t resumeLength = 0;    // the whole picture's length, as the answer they came from announced it
  std::string resumeValidator;  // that answer's version
  int64_t expected = -1;        // the whole picture's length as far as it is known, -1 when not

  bool answerRead = false;
  bool notPicture = false;  // the answer declares itself a web page
  bool wrongRange = false;  // a 206 that does not go on where the file ends
  bool untouched = false;   // a resumed transfer got no part of the picture: the file stays
  bool resumeRefused = false;  // the server would not go on where the file ends
  Digest digest;

  // What the answer that carries the body declares, read once its headers are in: the
  // announced length, and whether it is a page (a login or error page) rather than a picture.
  void ReadAnswer() {
    if (answerRead) return;
    answerRead = true;
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    const char* type = nullptr;
    curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &type);
    notPicture = status >= 200 && status < 300 && type && DeclaresPage(type);
    curl_off_t length = -1;
    curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (status == 206) {
      // A part is only of use as the rest the file lacks: asked for, starting where the file
      // ends, ending where the picture the file began with ends, from that same version, sent
      // as is. A part nobody asked for, another length or another version would leave a file
      // of mixed or missing bytes under the picture's name, so anything else starts again.
      int64_t first = -1, last = -1, whole = -1;
      curl_header* header = nullptr;
      if (curl_easy_header(handle, "Content-Range", 0, CURLH_HEADER, -1, &header) == CURLHE_OK)
        ParseContentRange(header->value, &first, &last, &whole);
      const bool fits = resumeAt > 0 && first == resumeAt && whole == resumeLength && last == whole - 1 &&
                        (length < 0 || length == whole - resumeAt) && !Encoded() &&
                        AnswerValidator(handle) == resumeValidator;
      wrongRange = !fits;
      resumeRefused = resumeAt > 0 && !fits;
      total = resumeAt;
      expected = fits ? whole : -1;
      announced = (fits && whole <= INT32_MAX) ? static_cast<int32_t>(whole) : 0;
      return;
    }
    if (resumeAt > 0 && status == 416) {
      // The server will not go on from the file's end: the next attempt starts from zero.
      wrongRange = true;
      resumeRefused = true;
      return;
    }
    if (resumeAt > 0 && (status < 200 || status >= 300)) {
      // Refused, not answered: what the file holds stays for the next attempt.
      untouched = true;
      expected = resumeLength;
      return;
    }
    // Anything else holds the whole picture: the file starts again.
    restart = resumeAt > 0;
    resumeAt = 0;
    // A length the 32-bit result cannot hold counts as unreadable, like a missing one. So does
    // the length of a compressed body: the file holds the decoded bytes, which libcurl counts
    // against nothing, while it checks the compressed ones against the length itself.
    const bool plain = !Encoded();
    expected = plain && length >= 0 ? length : -1;
    announced = (length >= 0 && length <= INT32_MAX && plain) ? static_cast<int32_t>(length) : 0;
  }

  bool restart = false;  // a resumed transfer got the whole picture: the file is emptied first

  // "bytes 500-999/2000": the first and last byte and the whole length (-1 when "*" or
  // unreadable).
  static void ParseContentRange(const std::string& value, int64_t* first, int64_t* last, int64_t* whole) {
    const std::string v = ToLowerText(TrimSpaces(value));
    if (v.rfind("bytes ", 0) != 0) return;
    const size_t dash = v.find('-'), slash = v.find('/');
    if (dash == std::string::npos || slash == std::string::npos || dash < 6 || slash < dash) return;
    auto number = [](const std::string& t) -> int64_t {
      if (t.empty() || t.size() > 18 || t.find_first_not_of("0123456789") != std::string::npos) return -1;
      return std::stoll(t);
    };
    *first = number(TrimSpaces(v.substr(6, dash - 6)));
    *last = number(TrimSpaces(v.substr(dash + 1, slash - dash - 1)));
    *whole = number(TrimSpaces(v.substr(slash + 1)));
  }

  bool Encoded() const {
    curl_header* header = nullptr;
    if (curl_easy_header(handle, "Content-Encoding", 0, CURLH_HEADER, -1, &header) != CURLHE_OK) return false;
    const std::string value = ToLowerText(TrimSpaces(header->value));
    return !value.empty() && value != "identity";
  }

  // A resumed picture's digest covers the bytes an earlier attempt left in the file too: they
  // are read back once, before the rest is appended.
  bool DigestKept() {
    if (!digest.Started()) return true;
    char block[65536];
    for (int64_t at = 0; at < resumeAt;) {
      const ssize_t n = ::pread(givenFd, block, static_cast<size_t>(std::min<int64_t>(sizeof block, resumeAt - at)), at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      digest.Add(block, static_cast<size_t>(n));
      at += n;
    }
    return true;
  }

  // The file is created once the answer that carries the body is known, as the address is
  // opened before the file.
  bool OpenFile() {
    if (givenFd >= 0 && (restart || resumeAt > 0)) {
      // A resumed file goes on at its end, or starts again when the whole picture came.
      const bool placed = restart ? ::ftruncate(givenFd, 0) == 0 && ::lseek(givenFd, 0, SEEK_SET) == 0
                                  : ::lseek(givenFd, resumeAt, SEEK_SET) == resumeAt && DigestKept();
      if (!placed) {
        fileFailed = true;
        fileError = errno;
        return false;
      }
    }
    fd = givenFd >= 0 ? givenFd : ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0 || (givenFd < 0 && !EmptyFile(fd))) {
      if (fd >= 0) ::close(fd);
      fd = -1;
      fileFailed = true;
      fileError = errno;
      return false;
    }
    start = detail::MonotonicMs();
    return true;
  }

  bool WriteBlock(const char* data, size_t size) {
    while (size > 0) {
      const ssize_t n = ::write(fd, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        fileError = n < 0 ? errno : ENOSPC;
        return false;
      }
      data += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }

  void Report() {
    if (!*progress) return;
    int64_t elapsed = detail::MonotonicMs() - start;
    if (elapsed == 0) elapsed = 10;
    const auto low32 = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(total)));
    (*progress)(announced, low32, static_cast<int32_t>(std::min<int64_t>(elapsed, INT32_MAX)), userValue);
  }

  bool CloseFile() {
    if (fd < 0) return true;
    if (fd == givenFd) {
      fd = -1;
      return true;
    }
    const bool ok = ::close(fd) == 0;
    if (!ok && fileError == 0) fileError = errno;
    fd = -1;
    return ok;
  }
};

size_t WriteBody(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<Transfer*>(self);
  const size_t length = size * count;
  t->ReadAnswer();
  if (t->notPicture || t->wrongRange || t->untouched) return 0;
  if (t->fd < 0 && !t->OpenFile()) return 0;
  // What libcurl read goes to the file in one write; the progress report still comes once
  // for every block of it, as the bar has always moved.
  if (!t->WriteBlock(data, length)) {
    t->writeFailed = true;
    return 0;
  }
  t->digest.Add(data, length);
  for (size_t done = 0; done < length;) {
    const size_t block = std::min(kBlockSize, length - done);
    done += block;
    t->total += static_cast<int64_t>(block);
    t->Report();
  }
  receivedBytes.fetch_add(static_cast<int64_t>(length), std::memory_order_relaxed);
  detail::PaceBytes(length);
  return length;
}

size_t CountHeaderBlocks(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<Transfer*>(self);
  const size_t length = size * count;
  const bool blankLine = (length == 2 && data[0] == '\r' && data[1] == '\n') || (length == 1 && data[0] == '\n');
  if (blankLine) {
    long status = 0;
    curl_easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200) ++t->finalHeaderBlocks;
  }
  return length;
}

// What the answer says about waiting and resuming: its Retry-After, and whether (and as
// which version) a break can be resumed. Only a picture whose length and version are known
// can be resumed: the rest is then checked against both.
void ReadManners(CURL* h, const Transfer& transfer, TransferOutcome& result) {
  curl_header* header = nullptr;
  auto value = [&](const char* name) -> std::string {
    if (curl_easy_header(h, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK) return "";
    return TrimSpaces(header->value);
  };
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  // The header lines of the host's limits, in one pass over the answer's lines: most answers
  // have none, and then nothing more is looked at.
  std::vector<std::pair<std::string, std::string>> limits;
  for (curl_header* line = nullptr; (line = curl_easy_nextheader(h, CURLH_HEADER, -1, line)) != nullptr;) {
    const char first = static_cast<char>(line->name[0] | 0x20);
    if (first != 'r' && first != 'x') continue;
    const std::string name = ToLowerText(line->name);
    if (name == "retry-after" || name.rfind("ratelimit", 0) == 0 || name.rfind("x-ratelimit", 0) == 0)
      limits.emplace_back(name, TrimSpaces(line->value));
  }
  if (!limits.empty() || AsksToWait(status)) {
    result.rate = ReadRateSignal(status, [&](const char* name) {
      const std::string wanted = ToLowerText(name);
      for (const auto& [n, v] : limits)
        if (n == wanted) return v;
      return std::string();
    }, static_cast<long long>(::time(nullptr)));
    result.rate.refused = AsksToWait(status);
  }
  if (AsksToWait(status)) {
    result.retryAfterSeconds = result.rate.retryAfterSeconds;
    return;
  }
  if (status != 200 && status != 206) return;
  const bool ranges = ToLowerText(value("Accept-Ranges")) == "bytes" || (status == 206 && transfer.resumeAt > 0);
  result.validator = AnswerValidator(h);
  result.length = transfer.expected;
  result.resumable = ranges && !transfer.Encoded() && !transfer.notPicture && !transfer.wrongRange &&
                     transfer.expected > 0 && !result.validator.empty();
}

// The transfer into a path (givenFd < 0) or into the caller's open file.
int32_t Download(const std::string& address, const std::string& filePath, int givenFd, int32_t userValue,
                 const TransferProgress& progress, const std::optional<std::string>& referer,
                 TransferOutcome* outcome, const ResumePoint* resume, bool digest) {
  TransferOutcome local;
  TransferOutcome& result = outcome ? *outcome : local;
  result = TransferOutcome{};

  // Neither the address nor the referer may carry line breaks into the request.
  result.reason = {FailureReason::Kind::BadAddress, 0, 0};
  if (detail::HasControlBytes(address) || (referer && detail::HasControlBytes(*referer))) return -1;
  if (!HasWebScheme(address)) return -1;
  result.reason = {FailureReason::Kind::Network, 0, 0};

  std::vector<std::string> lines(std::begin(kImageHeaders), std::end(kImageHeaders));
  const bool resuming = resume && resume->offset > 0 && resume->length > resume->offset && !resume->validator.empty() &&
                        givenFd >= 0 && !detail::HasControlBytes(resume->validator);
  if (resuming) {
    // The rest of a body is only of use as the bytes themselves, never re-encoded.
    for (std::string& line : lines)
      if (line.rfind("Accept-Encoding:", 0) == 0) line = "Accept-Encoding: identity";
    lines.push_back("Range: bytes=" + std::to_string(resume->offset) + "-");
    if (!resume->validator.empty()) lines.push_back("If-Range: " + resume->validator);
  }
  if (referer && !referer->empty()) {
    // The page that showed the picture was asked for as a current browser asks: its
    // pictures are asked for the same way.
    for (std::string& line : lines)
      if (line.rfind("User-Agent:", 0) == 0) line = "User-Agent: " + OpenWebAgent();
  }
  if (!referer) {
    lines.push_back("Referer: http://" + UrlHost(address));
  } else if (referer->empty()) {
    lines.push_back("Referer;");  // libcurl's form of a header line with an empty value
  } else {
    lines.push_back("Referer: " + *referer);
  }

  detail::CurlEasy easy = detail::NewEasyHandle();
  if (!easy) return -1;
  CURL* h = easy.get();
  detail::CurlList headerList;
  if (!detail::AppendHeaders(headerList, lines)) return -1;
  detail::Routing routing;
  if (!detail::ApplyRouting(h, routing)) return -1;

  const HttpLimits limits = GetHttpLimits();
  detail::InactivityWatch watch(limits.transferInactivityMs);
  Transfer transfer;
  transfer.handle = h;
  transfer.path = filePath;
  transfer.givenFd = givenFd;
  transfer.progress = &progress;
  transfer.userValue = userValue;
  if (digest) transfer.digest.Start();
  if (resuming) {
    transfer.resumeAt = resume->offset;
    transfer.resumeLength = resume->length;
    transfer.resumeValidator = resume->validator;
  }

  const std::string url = detail::EncodeUnsafeBytes(address);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headerList.get());
  detail::ApplyProxy(h, routing);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, limits.transferConnectMs);
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kReadSize);
  // The request says it takes gzip and deflate (its own header line): what comes so is
  // decoded, as the file is to hold the picture.
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, resuming ? nullptr : "gzip, deflate");
  curl_easy_setopt(h, CURLOPT_HTTP_CONTENT_DECODING, resuming ? 0L : 1L);
  watch.Watch(h);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &WriteBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &CountHeaderBlocks);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);

  const CURLcode code = curl_easy_perform(h);
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.httpStatus);
  long redirects = 0;
  curl_easy_getinfo(h, CURLINFO_REDIRECT_COUNT, &redirects);
  // The address counts as opened once the headers of the answer that ends the redirects came.
  const bool answered = code != CURLE_TOO_MANY_REDIRECTS && transfer.finalHeaderBlocks > redirects;
  result.reason = FailureReason::FromCurlCode(code);
  if (watch.Reason().Failed()) result.reason = watch.Reason();
  // A failure the proxy caused names the proxy, whichever way the transfer ends below.
  struct ProxyBlame {
    TransferOutcome& result;
    FailureReason proxied;
    ~ProxyBlame() {
      const FailureReason::Kind kind = result.reason.kind;
      const bool network = kind == FailureReason::Kind::Network || kind == FailureReason::Kind::ConnectionRefused ||
                           kind == FailureReason::Kind::NameNotResolved || kind == FailureReason::Kind::HttpStatus ||
                           kind == FailureReason::Kind::BadAddress || kind == FailureReason::Kind::Timeout ||
                           kind == FailureReason::Kind::Incomplete;
      if (proxied.Failed() && network) result.reason = proxied;
    }
  } blame{result, detail::ProxyFailure(h, detail::ProxyInUse(url, routing), code)};
  // The file's failure is the one to tell: the aborted transfer only follows from it.
  auto fileFailure = [&] {
    result.reason = FailureReason::FromErrno(transfer.fileError);
    return -1;
  };

  if (answered) transfer.ReadAnswer();
  ReadManners(h, transfer, result);
  if (transfer.fileFailed || !answered) {
    transfer.CloseFile();
    result.bytesWritten = transfer.total;
    return transfer.fileFailed ? fileFailure() : -1;
  }
  if (transfer.notPicture) {
    result.reason = {FailureReason::Kind::NotAPicture, 0, 0};
    return transfer.announced;
  }
  if (transfer.untouched) {
    result.reason = FailureReason::FromStatus(result.httpStatus);
    result.resumable = true;
    result.validator = resume->validator;
    result.length = resume->length;
    result.bytesWritten = transfer.resumeAt;
    return 0;
  }
  if (transfer.wrongRange) {
    result.reason = {FailureReason::Kind::Incomplete, 0, 0};
    result.resumable = false;  // the next attempt asks for the whole picture
    result.resumeRefused = transfer.resumeRefused;
    result.bytesWritten = 0;
    return transfer.announced;
  }
  if (transfer.fd < 0 && !transfer.OpenFile()) return fileFailure();  // an answer without a body
  const bool closed = transfer.CloseFile();
  result.bytesWritten = transfer.total;
  // A body shorter or longer than the picture's known length is not the picture.
  const bool whole = transfer.expected < 0 || transfer.total == transfer.expected;
  result.completed = code == CURLE_OK && !transfer.writeFailed && closed && whole;
  if (code == CURLE_OK && !whole && !transfer.writeFailed) result.reason = {FailureReason::Kind::Incomplete, 0, 0};
  if (result.completed) result.sha256 = transfer.digest.Hex();
  if (transfer.writeFailed || !closed) fileFailure();
  else if (result.completed && (result.httpStatus < 200 || result.httpStatus >= 300))
    result.reason = FailureReason::FromStatus(result.httpStatus);
  return transfer.announced;
}

}  // namespace

int32_t DownloadFile(const std::string& address, const std::string& filePath, int32_t userValue,
                     const TransferProgress& progress, const std::optional<std::string>& referer,
                     TransferOutcome* outcome) {
  return Download(address, filePath, -1, userValue, progress, referer, outcome, nullptr, false);
}

int32_t DownloadToFile(const std::string& address, int fd, int32_t userValue, const TransferProgress& progress,
                       const std::optional<std::string>& referer, TransferOutcome* outcome,
                       const ResumePoint* resume, bool digest) {
  if (fd < 0) {
    if (outcome) {
      *outcome = TransferOutcome{};
      outcome->reason = FailureReason::FromErrno(EBADF);
    }
    return -1;
  }
  return Download(address, "", fd, userValue, progress, referer, outcome, resume, digest);
}

int64_t ReceivedPictureBytes() { return receivedBytes.load(std::memory_order_relaxed); }

}  // namespace moque

namespace moque {

namespace {

// The body is not wanted: the first byte of it ends the exchange.
size_t RefuseBody(char*, size_t size, size_t count, void*) { return size * count == 0 ? 0 : CURL_WRITEFUNC_ERROR; }

}  // namespace

std::string AddressAfterRedirects(const std::string& address, const std::string& referer, FailureReason* failure) {
  FailureReason local;
  FailureReason& why = failure ? *failure : local;
  why = {FailureReason::Kind::BadAddress, 0, 0};
  if (detail::HasControlBytes(address) || detail::HasControlBytes(referer) || !HasWebScheme(address)) return "";
  std::vector<std::string> lines(std::begin(kImageHeaders), std::end(kImageHeaders));
  lines.push_back(referer.empty() ? "Referer: http://" + UrlHost(address) : "Referer: " + referer);
  why = {FailureReason::Kind::Network, 0, 0};
  detail::CurlEasy easy = detail::NewEasyHandle();
  if (!easy) return "";
  CURL* h = easy.get();
  detail::CurlList headerList;
  detail::Routing routing;
  if (!detail::AppendHeaders(headerList, lines) || !detail::ApplyRouting(h, routing)) return "";
  const HttpLimits limits = GetHttpLimits();
  detail::InactivityWatch watch(limits.transferInactivityMs);
  const std::string url = detail::EncodeUnsafeBytes(address);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headerList.get());
  detail::ApplyProxy(h, routing);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, limits.transferConnectMs);
  watch.Watch(h);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &RefuseBody);
  const CURLcode code = curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  const char* effective = nullptr;
  curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective);
  // The body's first byte ends the exchange on purpose: that is an answer, not a failure.
  const FailureReason proxied = detail::ProxyFailure(h, detail::ProxyInUse(url, routing), code);
  if (code != CURLE_OK && code != CURLE_WRITE_ERROR) {
    why = proxied.Failed() ? proxied : watch.Reason().Failed() ? watch.Reason() : FailureReason::FromCurlCode(code);
    return "";
  }
  if (status < 200 || status >= 300 || !effective) {
    why = proxied.Failed() ? proxied : FailureReason::FromStatus(status);
    return "";
  }
  why = {};
  return effective;
}

}  // namespace moque
