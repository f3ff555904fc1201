// The claimed-path list answers "does some claimed path contain this one" exactly as a scan
// of every claimed path would.
#include "download/reserved_paths.h"

#include <gtest/gtest.h>

#include <random>

namespace moque {
namespace {

bool ScanAll(const std::vector<std::string>& claimed, const std::string& path) {
  for (const std::string& c : claimed)
    if (c.find(path) != std::string::npos) return true;
  return false;
}

TEST(ReservedPathListTest, SubstringsAcrossDirectoriesAndNames) {
  const std::vector<std::string> claimed = {
      "/d/abc/Trip/00001.jpg", "/d/abc/Trip/a.jpg.jpg", "/d/abc/Trip/x-0001.jpg",
      "/e/d/abc/Trip/q.jpg",   "/d/abc/Trip/sub/in.jpg", "/d/abc/Other/00002.jpg", "plain.jpg",
  };
  ReservedPathList list;
  for (const std::string& c : claimed) list.push_back(c);
  struct Case {
    const char* path;
    bool taken;
  };
  const Case cases[] = {
      {"/d/abc/Trip/00001.jpg", true},    // itself
      {"/d/abc/Trip/a.jpg", true},        // the start of a longer name
      {"/d/abc/Trip/x", true},            // a name's first letter
      {"/d/abc/Trip/00002.jpg", false},   // that name lives in another album
      {"/d/abc/Trip/q.jpg", true},        // inside a path under another folder
      {"/abc/Trip/00001.jpg", true},      // the tail of a longer directory
      {"/d/abc/Trip/sub", true},          // inside a claimed directory
      {"/d/abc/Trip/su", true},
      {"/d/abc/Trip/", true},             // a directory alone
      {"/d/abc/Trip/b.jpg", false},
      {"/d/abc/Trip/00001.jpg.x", false}, // longer than every claim
      {"00001.jpg", true},                // no "/" at all: anywhere
      {"plain", true},
      {"nowhere.jpg", false},
      {"", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(list.ContainsWithin(c.path), c.taken) << c.path;
    EXPECT_EQ(ScanAll(claimed, c.path), c.taken) << c.path;  // the rule the list stands for
  }
  EXPECT_EQ(list.size(), claimed.size());
  EXPECT_TRUE(list == claimed);
  list.clear();
  EXPECT_TRUE(list.empty());
  EXPECT_FALSE(list.ContainsWithin(""));
}

// Random paths over a small alphabet, so that substrings across "/" meet often.
TEST(ReservedPathListTest, AgreesWithAScanOfEveryPath) {
  std::mt19937 random(16);
  const std::string letters = "ab/.";
  auto text = [&](int most) {
    std::string t;
    const int length = static_cast<int>(random() % (most + 1));
    for (int i = 0; i < length; ++i) t += letters[random() % letters.size()];
    return t;
  };
  for (int round = 0; round < 40; ++round) {
    ReservedPathList list;
    std::vector<std::string> claimed;
    for (int i = 0; i < 30; ++i) {
      const std::string path = "/" + text(8);
      list.push_back(path);
      claimed.push_back(path);
    }
    for (int i = 0; i < 200; ++i) {
      const std::string path = random() % 2 ? text(6) : "/" + text(7);
      ASSERT_EQ(list.ContainsWithin(path), ScanAll(claimed, path)) << path;
    }
    EXPECT_EQ(list.size(), claimed.size());
  }
}

}  // namespace
}  // namespace moque
