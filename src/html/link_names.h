// What a gallery calls the page a link goes to: the shortest clean text naming the link (a
// heading in it, its own text, its title), without the counts and dates galleries print
// beside a name ("6 photos", "01 Apr 2024 - 06 Apr 2024", "(12)", "36张").
#pragma once
#include <string>
#include <vector>

namespace moque {

// The text without a count at its end; "" when it is nothing but counts and dates. UTF-8.
std::string CleanLinkName(const std::string& text);
// The shortest clean text of names (UTF-8, in page order; the first of equal length wins);
// "" when none is clean.
std::string ShortestCleanName(const std::vector<std::string>& names);

}  // namespace moque
