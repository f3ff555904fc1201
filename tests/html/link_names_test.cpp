// Album names as a gallery prints them: counts and dates beside a name are no part of it.
#include <gtest/gtest.h>

#include "html/link_names.h"

namespace moque {
namespace {

TEST(LinkNames, CountsAndDatesAreNoNames) {
  const std::pair<std::string, std::string> cases[] = {
      {"city", "city"},
      {"6 photos 01 Apr 2024 - 06 Apr 2024", ""},
      {"2024-04-01", ""},
      {"(12)", ""},
      {"3 photos", ""},
      {"\xE5\x85\xB1 36\xE5\xBC\xA0", "\xE5\x85\xB1"},  // "共 36张": the count goes
      {"36\xE5\xBC\xA0", ""},
      {"Harbour (12)", "Harbour"},
      {"Harbour 12 photos", "Harbour"},
      {"\xE6\x98\xA5\xE6\xB8\xB8 2024", "\xE6\x98\xA5\xE6\xB8\xB8 2024"},  // a year in a name stays
      {"Summer 2024 - 5 pictures", "Summer 2024"},
      {"  Open   subgallery city ", "Open subgallery city"},
      {"", ""},
  };
  for (const auto& [text, name] : cases) EXPECT_EQ(CleanLinkName(text), name) << text;
}

TEST(LinkNames, TheShortestCleanTextNamesTheLink) {
  EXPECT_EQ(ShortestCleanName({"city album picture", "city", "6 photos"}), "city");
  EXPECT_EQ(ShortestCleanName({"Open subgallery park", "park"}), "park");
  EXPECT_EQ(ShortestCleanName({"6 photos", "01 Apr 2024"}), "");
  EXPECT_EQ(ShortestCleanName({"ab", "cd"}), "ab");  // the first of equal length
  // Characters, not bytes: two Chinese characters are shorter than three letters.
  EXPECT_EQ(ShortestCleanName({"sea", "\xE6\xB5\xB7\xE8\xBE\xB9"}), "\xE6\xB5\xB7\xE8\xBE\xB9");
}

}  // namespace
}  // namespace moque
