// Reading the limits a host tells in its answers' header lines.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "http/host_pace.h"
#include "http/http_client.h"
#include "text/text_ops.h"

namespace moque {
namespace {

constexpr double kLongestReset = 86400;  // a day at most is believed

// A plain non-negative number ("5", "1.5"); -1 for anything else.
double Number(const std::string& text) {
  const std::string t = TrimSpaces(text);
  if (t.empty() || t.find_first_not_of("0123456789.") != std::string::npos || t.front() == '.' ||
      std::count(t.begin(), t.end(), '.') > 1)
    return -1;
  return std::strtod(t.c_str(), nullptr);
}

// A reset as seconds from now: a small number counts seconds, a large one is a Unix time in
// seconds or in milliseconds.
double ResetSeconds(const std::string& text, long long unixNow) {
  double value = Number(text);
  if (value < 0) return -1;
  if (value >= 1e12) value = value / 1000 - static_cast<double>(unixNow);
  else if (value >= 1e9) value -= static_cast<double>(unixNow);
  return std::clamp(value, 0.0, kLongestReset);
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    parts.push_back(TrimSpaces(text.substr(start, end == std::string::npos ? std::string::npos : end - start)));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

// One member of a list field: its bare value (a number, or a quoted name) and its parameters.
struct Member {
  std::string value;
  std::vector<std::pair<std::string, std::string>> parameters;
  std::string Parameter(const std::string& key) const {
    for (const auto& [k, v] : parameters)
      if (k == key) return v;
    return "";
  }
};

std::vector<Member> Members(const std::string& field) {
  std::vector<Member> members;
  if (TrimSpaces(field).empty()) return members;
  for (const std::string& text : Split(field, ',')) {
    Member member;
    const std::vector<std::string> parts = Split(text, ';');
    for (size_t i = 0; i < parts.size(); ++i) {
      const size_t equals = parts[i].find('=');
      if (i == 0 && equals == std::string::npos) {
        member.value = parts[i];
        continue;
      }
      if (equals == std::string::npos) continue;
      member.parameters.emplace_back(ToLowerText(TrimSpaces(parts[i].substr(0, equals))),
                                     TrimSpaces(parts[i].substr(equals + 1)));
    }
    members.push_back(std::move(member));
  }
  return members;
}

// The spent part of a budget: keeps the member with least remaining (the longest reset among equals).
void KeepTightest(RateSignal& signal, double remaining, double reset) {
  if (remaining < 0) return;
  const auto left = static_cast<long long>(remaining);
  if (signal.remaining < 0 || left < signal.remaining || (left == signal.remaining && reset > signal.resetSeconds)) {
    signal.remaining = left;
    signal.resetSeconds = reset;
  }
}

// RateLimit: "limit=10, remaining=0, reset=5" (one dictionary), or items "\"name\";r=0;t=5".
void ReadRateLimitField(RateSignal& signal, const std::string& field, long long unixNow) {
  double dictRemaining = -1, dictReset = -1;
  for (const Member& m : Members(field)) {
    if (m.value.empty() && m.parameters.size() == 1) {
      const auto& [key, value] = m.parameters.front();
      if (key == "remaining") dictRemaining = Number(value);
      else if (key == "reset") dictReset = ResetSeconds(value, unixNow);
      continue;
    }
    KeepTightest(signal, Number(m.Parameter("r")), ResetSeconds(m.Parameter("t"), unixNow));
  }
  KeepTightest(signal, dictRemaining, dictReset);
}

// RateLimit-Policy: "10;w=1, 1000;w=3600" or "\"default\";q=10;w=1": the pace of the policy
// with the shortest window (longer windows are kept by the budget, which runs out first).
void ReadPolicyField(RateSignal& signal, const std::string& field) {
  double shortestWindow = -1;
  for (const Member& m : Members(field)) {
    const double window = Number(m.Parameter("w"));
    double quota = Number(m.Parameter("q"));
    if (quota < 0) quota = Number(m.value);
    if (window <= 0 || quota <= 0) continue;
    if (shortestWindow < 0 || window < shortestWindow) {
      shortestWindow = window;
      signal.policyIntervalSeconds = std::min(window / quota, kLongestReset);
    }
  }
}

}  // namespace

RateSignal ReadRateSignal(long status, const std::function<std::string(const char*)>& header, long long unixNow) {
  RateSignal signal;
  signal.refused = AsksToWait(status);
  if (signal.refused) signal.retryAfterSeconds = RetryAfterSeconds(header("Retry-After"), unixNow);
  for (const char* prefix : {"X-RateLimit-", "RateLimit-"}) {
    const std::string p = prefix;
    KeepTightest(signal, Number(header((p + "Remaining").c_str())), ResetSeconds(header((p + "Reset").c_str()), unixNow));
  }
  ReadRateLimitField(signal, header("RateLimit"), unixNow);
  ReadPolicyField(signal, header("RateLimit-Policy"));
  // The earliest draft told its policies in RateLimit-Limit: "10, 10;w=1".
  if (signal.policyIntervalSeconds == 0) ReadPolicyField(signal, header("RateLimit-Limit"));
  return signal;
}

}  // namespace moque
