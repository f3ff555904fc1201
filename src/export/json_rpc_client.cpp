/*
 * Sends JSON-RPC requests as HTTP POSTs through libcurl and turns the reply into parsed JSON or an
 * error text. Call wraps a method and its params in a request object, passes it to Post and
 * unpacks the result; Post takes a ready request, batches included. Each Post makes and frees its
 * own curl handle, so calls share only the endpoint, the limits and the id counter. A reply meets
 * the size bound while it arrives, then the transfer result, then the depth bound, and is parsed
 * last.
 */
#include "export/json_rpc_client.h"

#include "http/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

namespace moque {

namespace {

// The global set-up has to come before the first handle; call_once makes threads that arrive
// together wait for a single run of it.
void EnsureCurlReady() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// maxBytes must be set before the transfer starts: at its default of 0, AppendBody refuses the
// first byte.
struct Answer {
  std::string body;
  size_t maxBytes = 0;
  bool tooLarge = false;
};

size_t AppendBody(char* data, size_t size, size_t count, void* target) {
  Answer& answer = *static_cast<Answer*>(target);
  // Subtracting cannot wrap, because body grows only by chunks that passed this test. With a bound
  // of 100 and 90 bytes held, a chunk of 10 fits and one of 11 ends the transfer.
  if (size * count > answer.maxBytes - answer.body.size()) {
    answer.tooLarge = true;
    return 0;  // ends the transfer
  }
  answer.body.append(data, size * count);
  return size * count;
}

// How deep arrays and objects nest in a JSON text, strings skipped; stops counting past limit.
int NestingDepth(const std::string& text, int limit) {
  // For [{"a":"["}] the result is 2, as the bracket inside the string does not count.
  int depth = 0, deepest = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // Skips the escaped character, so that \" does not end the string.
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      if (deepest > limit) return deepest;
    } else if (c == ']' || c == '}') --depth;
  }
  return deepest;
}

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

}  // namespace

JsonRpcClient::JsonRpcClient(std::string endpoint, JsonRpcLimits limits)
    : endpoint_(std::move(endpoint)), limits_(limits) {}

std::string JsonRpcClient::Serialize(const nlohmann::json& request) {
  // Invalid UTF-8 never reaches here from our converters; replace rather than throw anyway.
  return request.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<nlohmann::json> JsonRpcClient::Post(const nlohmann::json& request, std::string* error) {
  EnsureCurlReady();
  CURL* curl = curl_easy_init();
  if (!curl) {
    SetError(error, "curl_easy_init failed");
    return std::nullopt;
  }
  const std::string body = Serialize(request);
  Answer answer;
  answer.maxBytes = limits_.maxAnswerBytes;
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Content-Type: application/json");
  headers = curl_slist_append(headers, "Accept: application/json");
  headers = curl_slist_append(headers, "Expect:");  // no 100-continue round trip for big batches

  curl_easy_setopt(curl, CURLOPT_URL, endpoint_.c_str());
  // The endpoint comes from the settings: only plain web protocols, never a proxy.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  // curl keeps this pointer without copying the bytes, so body must live until the transfer is
  // over.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, limits_.connectMs);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, limits_.totalMs);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  // An announced length past the bound fails before anything is read.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits_.maxAnswerBytes));

  // A stop (the first Ctrl-C) ends a call to a daemon that does not answer at once, not
  // at its time limit.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, +[](void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return PageRequestsStopped() ? 1 : 0;
  });
  const CURLcode code = curl_easy_perform(curl);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  // Tested before the general code check: when AppendBody stops a transfer, curl reports a mere
  // write error, and only tooLarge tells the real reason.
  if (answer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
    SetError(error, "the answer is larger than " + std::to_string(limits_.maxAnswerBytes / (1024 * 1024)) + " MB");
    return std::nullopt;
  }
  if (code == CURLE_ABORTED_BY_CALLBACK) {
    SetError(error, "stopped");
    return std::nullopt;
  }
  // An HTTP error status is not a curl failure here, so a JSON error body sent with it still
  // reaches the caller.
  if (code != CURLE_OK) {
    SetError(error, curl_easy_strerror(code));
    return std::nullopt;
  }
  // Depth 64 passes; 65 is refused before the parser builds anything.
  if (NestingDepth(answer.body, kMaxJsonRpcDepth) > kMaxJsonRpcDepth) {
    SetError(error, "the answer nests deeper than " + std::to_string(kMaxJsonRpcDepth) + " levels");
    return std::nullopt;
  }
  // With exceptions off, bad JSON comes back as a discarded value instead of a throw.
  nlohmann::json parsed = nlohmann::json::parse(answer.body, nullptr, false);
  if (parsed.is_discarded()) {
    SetError(error, "the answer is not JSON");
    return std::nullopt;
  }
  return parsed;
}

std::optional<nlohmann::json> JsonRpcClient::Call(const std::string& method, const nlohmann::json& params,
                                                  std::string* error) {
  nlohmann::json request = {{"jsonrpc", "2.0"}, {"id", std::to_string(nextId_++)}, {"method", method},
                            {"params", params}};
  std::optional<nlohmann::json> answer = Post(request, error);
  if (!answer) return std::nullopt;
  // Only the presence of "result" counts, so a null result is a success. A batch answer, being an
  // array, fails here.
  if (!answer->is_object() || !answer->contains("result")) {
    std::string message = "no result";
    if (answer->is_object() && answer->contains("error")) {
      const nlohmann::json& e = (*answer)["error"];
      // An error without a text message keeps the "no result" wording.
      if (e.is_object() && e.contains("message") && e["message"].is_string())
        message = e["message"].get<std::string>();
    }
    SetError(error, message);
    return std::nullopt;
  }
  return (*answer)["result"];
}

}  // namespace moque
