// A page fetcher that answers every kind of request from a function of the address and keeps
// the addresses asked for, in order: the readers' walks without any server.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "state/page_fetcher.h"

namespace moque::test {

class PageFunction : public PageFetcher {
 public:
  explicit PageFunction(std::function<std::string(const std::string&)> page) : page_(std::move(page)) {}
  std::string RequestText(const std::string& address) override {
    addresses.push_back(address);
    return page_(address);
  }
  std::string RequestBytes(const std::string& address) override { return RequestText(address); }
  std::string Fetch(const std::string& address) override { return RequestText(address); }

  std::vector<std::string> addresses;

 private:
  std::function<std::string(const std::string&)> page_;
};

}  // namespace moque::test
