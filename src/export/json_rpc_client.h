// A minimal JSON-RPC 2.0 client over HTTP POST, for talking to a local download manager.
// It goes straight to the endpoint: no proxy, no connect_to redirection, no redirects.
#pragma once
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace moque {

struct JsonRpcLimits {
  long connectMs = 5000;
  long totalMs = 60000;
  // An answer larger than this fails the call: a daemon's answers are kilobytes, a few MB
  // for the largest batches, and what is received is held whole until it is parsed.
  size_t maxAnswerBytes = 8 * 1024 * 1024;
};

// Deeper answers are refused: no answer of a download manager nests beyond a few levels.
inline constexpr int kMaxJsonRpcDepth = 64;

class JsonRpcClient {
 public:
  explicit JsonRpcClient(std::string endpoint, JsonRpcLimits limits = {});

  // Posts a request object or array; the parsed answer, or nullopt with *error set when no
  // JSON answer came (transport failure, a body that is not JSON, too large or too deep).
  // The answer may be any JSON value: callers check its shape.
  std::optional<nlohmann::json> Post(const nlohmann::json& request, std::string* error = nullptr);
  // One call: the "result" member, or nullopt with *error set (also for an error answer).
  std::optional<nlohmann::json> Call(const std::string& method, const nlohmann::json& params,
                                     std::string* error = nullptr);

  // The request body as it is sent (for sizing batches).
  static std::string Serialize(const nlohmann::json& request);
  const std::string& Endpoint() const { return endpoint_; }

 private:
  std::string endpoint_;
  JsonRpcLimits limits_;
  long nextId_ = 1;
};

}  // namespace moque
