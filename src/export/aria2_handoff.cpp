/*
 * Turns picture rows into aria2 downloads. SendToThunder drives the rest: it loads the secret,
 * checks the endpoint with a version call, builds one aria2.addUri call per picture, packs the
 * calls into size-limited system.multicall requests and counts the download ids that come back.
 * Row texts and settings are GBK while the JSON and the secret file's path need UTF-8, so texts
 * are converted where they enter a call or a path. The secret has to be loaded first, because it
 * travels inside each addUri call and not in the multicall around them.
 */
#include "export/aria2_handoff.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "state/app_state.h"
#include "state/profile_file.h"
#include "export/json_rpc_client.h"
#include "http/cookie_store.h"
#include "http/http_client.h"
#include "text/text_ops.h"

namespace moque {

namespace {

// Limits the read, so a large file named by mistake is not taken into memory whole; only a first
// line within these bytes counts.
constexpr size_t kMaxSecretBytes = 4096;

// Trims the tail only; blanks in front stay part of the secret.
std::string TrimLineEnds(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
    text.pop_back();
  return text;
}

// Cuts UTF-8 text to at most maxBytes without splitting a character.
std::string CutUtf8(const std::string& text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  // text[end] is the first byte left out. If it is a continuation byte (10xxxxxx), the cut lies
  // inside a character, so end moves back to that character's lead byte, which is left out too.
  // With maxBytes 240 and a three-byte character at 239 to 241, end becomes 239.
  size_t end = maxBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// aria2 expects the secret as the first positional parameter, so later parameters are appended
// after it. An empty token adds no entry at all; an empty string there would shift the real
// parameters by one.
nlohmann::json TokenParams(const std::string& token) {
  nlohmann::json params = nlohmann::json::array();
  if (!token.empty()) params.push_back(token);
  return params;
}

int CountAccepted(const nlohmann::json& answer) {
  // system.multicall answers [[gid], {"code":..,"message":..}, ...] in call order.
  if (!answer.is_object() || !answer.contains("result") || !answer["result"].is_array()) return 0;
  int accepted = 0;
  for (const nlohmann::json& item : answer["result"])
    if (item.is_array() && !item.empty() && item[0].is_string()) ++accepted;
  return accepted;
}

}  // namespace

std::string Aria2EndpointSetting(AppState& state) {
  std::string value = TrimSpaces(ReadSetting(state, "aria2", kDefaultAria2Endpoint));
  // Covers a setting of blanks only, which trimming has just emptied.
  if (value.empty()) value = kDefaultAria2Endpoint;
  return GbkToUtf8(value);
}

bool LoadAria2Secret(AppState& state, std::string* secret, std::string* error) {
  secret->clear();
  // The environment wins over the file, and a variable that is set but empty counts as unset.
  if (const char* fromEnvironment = std::getenv(kAria2SecretVariable); fromEnvironment && *fromEnvironment) {
    *secret = fromEnvironment;
    return true;
  }
  const std::string fileSetting = TrimSpaces(ReadSetting(state, "aria2secretfile"));
  if (fileSetting.empty()) return true;  // aria2 without a secret
  return ReadAria2SecretFile(fileSetting, secret, error);
}

bool ReadAria2SecretFile(const std::string& fileSetting, std::string* secret, std::string* error) {
  secret->clear();
  const std::string path = GbkToUtf8(fileSetting);
  const std::string shown = fileSetting;  // GBK, for the information box
  // O_NONBLOCK: a FIFO must not hang the window thread before it is refused below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = "aria2 密钥文件无法打开：" + shown;
    return false;
  }
  // The checks use the open descriptor and not the path, so the file examined is the same one that
  // is read, even if the path is replaced meanwhile.
  struct stat info {};
  bool usable = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (!usable) {
    ::close(fd);
    *error = "aria2 密钥文件不是普通文件：" + shown;
    return false;
  }
  // Any group or other permission bit is enough to refuse: 0600 and 0400 pass, 0640 does not.
  if (info.st_uid != ::geteuid() || (info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    ::close(fd);
    *error = "aria2 密钥文件须只有其主人可读写（chmod 600），已拒绝使用：" + shown;
    return false;
  }
  std::string content(kMaxSecretBytes, '\0');
  size_t got = 0;
  // read may deliver less than asked, so it is repeated until the buffer is full or nothing more
  // comes.
  while (got < content.size()) {
    const ssize_t n = ::read(fd, content.data() + got, content.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  content.resize(got);
  // The secret is the first line.
  const size_t lineEnd = content.find_first_of("\r\n");
  if (lineEnd != std::string::npos) content.resize(lineEnd);
  *secret = TrimLineEnds(content);
  return true;
}

std::string AddressExtension(const std::string& address) {
  std::string path = address.substr(0, address.find_first_of("?#"));
  const size_t scheme = path.find("://");
  // With nothing after the host, the last slash is the second one of "://", at index 6 for http,
  // before hostStart 7. Without this bound a host ending in ".com" would pass for a file with that
  // extension.
  const size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash < hostStart) return "";  // no path: nothing names a file
  const std::string name = path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return "";
  const std::string extension = name.substr(dot + 1);
  if (extension.empty() || extension.size() > 5) return "";
  // The loop variable is unsigned because std::isalnum is undefined for negative values, which GBK
  // bytes would give where char is signed.
  for (unsigned char c : extension)
    if (!std::isalnum(c)) return "";
  return "." + extension;
}

std::string Aria2OutName(const std::string& title, const std::string& address) {
  const std::string base = SanitizeFileName(title);
  if (base.empty()) return "";
  const std::string extension = AddressExtension(address);
  // The title is cut after conversion, since the limit counts UTF-8 bytes, and the extension is
  // kept whole: ".jpg" leaves 236 bytes for the title. An extension has at most 6 bytes, so the
  // subtraction cannot wrap.
  std::string name = CutUtf8(GbkToUtf8(base), kMaxOutNameBytes - extension.size()) + extension;
  // aria2 takes "out" relative to "dir": it must name a file in that folder and nothing else.
  if (name.find('/') != std::string::npos || name == "." || name == "..") return "";
  return name;
}

nlohmann::json AddUriCall(const std::string& token, const std::string& address, const std::string& title,
                          const std::string& folder, const std::string& referer, const std::string& cookieHeader) {
  nlohmann::json options = nlohmann::json::object();
  if (!folder.empty()) options["dir"] = GbkToUtf8(folder);
  const std::string uri = GbkToUtf8(address);
  options["referer"] = referer.empty() ? uri : GbkToUtf8(referer);
  // A picture found on a page is asked for as its page was, by a current browser, as a
  // download asks for it; aria2's own agent is refused by sites that serve browsers only.
  if (!referer.empty()) options["user-agent"] = OpenWebAgent();
  const std::string out = Aria2OutName(title, address);
  if (!out.empty()) options["out"] = out;
  if (!cookieHeader.empty()) options["header"] = nlohmann::json::array({"Cookie: " + cookieHeader});
  nlohmann::json params = TokenParams(token);
  params.push_back(nlohmann::json::array({uri}));
  // The options must stay the last parameter: the FarmPicture overload reaches them through
  // params.back().
  params.push_back(options);
  return {{"methodName", "aria2.addUri"}, {"params", params}};
}

// handed is filled by AttachCookies when the address redirects elsewhere; the cookies then belong
// to that final address, so it is sent in place of the original.
nlohmann::json AddUriCall(const std::string& token, const FarmPicture& picture, const std::string& cookieHeader) {
  nlohmann::json call = AddUriCall(token, picture.handed.empty() ? picture.address : picture.handed, picture.title,
                                   picture.folder, picture.referer, cookieHeader);
  // A download's own name is already a file name of that folder (no "/", never "." or "..").
  if (!picture.name.empty()) call["params"].back()["out"] = GbkToUtf8(picture.name);
  return call;
}

// Fills requests greedily, keeping a running size instead of serializing the request again for
// every call. With an empty request of 100 bytes, a limit of 950 and calls of 400, 400 and 300,
// the size goes 500, then 901 with the comma; the third would make 1202, so it opens a second
// request.
std::vector<nlohmann::json> MulticallBatches(const std::vector<nlohmann::json>& calls, size_t maxBytes,
                                             int* leftOut, std::vector<std::vector<size_t>>* members) {
  std::vector<nlohmann::json> batches;
  std::vector<std::vector<size_t>> carried;
  int skipped = 0;
  // Grows batches and carried together, so equal indexes describe the same request. The empty size
  // is measured each time because the id gets longer with its number.
  auto newBatch = [&batches, &carried] {
    carried.emplace_back();
    const std::string id = "moque-" + std::to_string(batches.size() + 1);
    batches.push_back({{"jsonrpc", "2.0"}, {"id", id}, {"method", "system.multicall"},
                       {"params", nlohmann::json::array({nlohmann::json::array()})}});
    return JsonRpcClient::Serialize(batches.back()).size();
  };
  size_t size = 0;
  bool open = false;
  for (size_t index = 0; index < calls.size(); ++index) {
    const nlohmann::json& call = calls[index];
    const size_t callSize = JsonRpcClient::Serialize(call).size();
    if (!open) {
      size = newBatch();
      open = true;
    }
    nlohmann::json& list = batches.back()["params"][0];
    const size_t added = callSize + (list.empty() ? 0 : 1);  // the comma between calls
    if (size + added <= maxBytes) {
      list.push_back(call);
      carried.back().push_back(index);
      size += added;
      continue;
    }
    // Only a request that already holds calls is worth replacing. If the call does not fit the
    // fresh one either, that one stays open and empty for the next call.
    if (!list.empty()) {
      size = newBatch();
      if (size + callSize <= maxBytes) {
        // Looked up anew: newBatch may have moved the vector's elements, so list is no longer
        // valid here.
        batches.back()["params"][0].push_back(call);
        carried.back().push_back(index);
        size += callSize;
        continue;
      }
    }
    ++skipped;  // does not fit even alone
  }
  // Only the last request can be empty, since a new one is opened only after the current one has
  // taken a call.
  if (!batches.empty() && batches.back()["params"][0].empty()) {
    batches.pop_back();
    carried.pop_back();
  }
  if (leftOut) *leftOut = skipped;
  if (members) *members = std::move(carried);
  return batches;
}

HandOffResult SendToThunder(AppState& state, const HandOffOptions& options) {
  HandOffResult result;
  // The rows present now, each address with its own title.
  const std::vector<PhotoRow> rows = state.Photos.Rows();
  // No rows means nothing is sent, even when options.pictures is given; the daemon is not
  // contacted and the status stays NothingToSend.
  if (rows.empty() || (options.pictures && options.pictures->empty())) return result;
  result.pictures = static_cast<int>(options.pictures ? options.pictures->size() : rows.size());

  auto fail = [&] {
    state.Port.MessageBox("调用失败...", "");
    result.status = HandOffStatus::Unreachable;
    return result;
  };

  std::string secret, secretError;
  if (!LoadAria2Secret(state, &secret, &secretError)) {
    LogLine(state, secretError);
    // Called for its message box and status; the copy it returns is dropped because the error text
    // is still to be set.
    fail();
    result.error = "the secret file cannot be used";
    return result;
  }
  const std::string token = secret.empty() ? "" : "token:" + secret;
  JsonRpcClient client(options.endpoint ? *options.endpoint : Aria2EndpointSetting(state));
  // A wrong secret or an unreachable endpoint shows here, before cookies are looked up and
  // pictures are sent.
  if (!client.Call("aria2.getVersion", TokenParams(token), &result.error)) return fail();

  std::vector<FarmPicture> handed;
  if (options.pictures) {
    handed = *options.pictures;
  } else {
    const std::string folder = state.Form.SaveFolder();
    for (const PhotoRow& row : rows)
      handed.push_back({static_cast<int>(handed.size()), row.album, row.title, row.address, row.referer, folder});
  }
  result.pictures = static_cast<int>(handed.size());
  std::vector<nlohmann::json> calls;
  calls.reserve(handed.size());
  const bool sendCookies = options.sendCookies ? *options.sendCookies : TrimSpaces(ReadSetting(state, "send_cookies")) == "1";
  // Must come before the calls are built, as it fills the cookies and handed fields they read.
  if (sendCookies) AttachCookies(handed);
  for (const FarmPicture& picture : handed) calls.push_back(AddUriCall(token, picture, picture.cookies));
  // Each batch is sent whatever became of the one before; the last one commits the tasks.
  for (const nlohmann::json& batch : MulticallBatches(calls, kMaxRpcRequestBytes)) {
    if (std::optional<nlohmann::json> answer = client.Post(batch)) result.accepted += CountAccepted(*answer);
  }
  // Sent says only that the version call passed and the requests were tried. Refused, unanswered
  // or oversized calls show as accepted being lower than pictures.
  result.status = HandOffStatus::Sent;
  return result;
}

}  // namespace moque
