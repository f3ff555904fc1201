// Feeding fuzz input to the readers: the input is a set of page texts, and every request a
// reader makes is answered with the next one, so the readers' cutting logic sees arbitrary
// pages in every place a service's page can stand.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "state/page_fetcher.h"
#include "app/list_reading.h"

namespace moque::fuzz {

// Input layout: one flag byte, then page texts separated by zero bytes (a text page never
// holds one). Flag bit 0: answer past the last page by starting over (else with the empty
// page), so page walks meet both of their ends; bit 1: a user name from the input's first page.
struct FuzzPages {
  FuzzPages(const uint8_t* data, size_t size);
  std::vector<std::string> pages;
  bool cycle = false;
  bool userFromInput = false;
};

class FuzzFetcher : public PageFetcher {
 public:
  explicit FuzzFetcher(const FuzzPages& input) : input_(input) {}
  std::string RequestText(const std::string& address) override;
  std::string RequestBytes(const std::string& address) override;
  std::string Fetch(const std::string& address) override;
  int Requests() const { return requests_; }

 private:
  std::string Next();
  const FuzzPages& input_;
  int requests_ = 0;
};

// Runs the album-list reader of a kind, then its photo-list reader on the first few albums,
// each given its first page by the same calls the window's readings make.
void RunReaders(const uint8_t* data, size_t size, const SourceDescriptor& kind);

}  // namespace moque::fuzz
