// Aligned text tables for a terminal: columns sized by display width (CJK characters
// take two cells).
#pragma once
#include <string>
#include <vector>

namespace moque::cli {

size_t DisplayWidth(const std::string& utf8);

// Rows of UTF-8 cells; the first row is the heading. The last column is not padded.
std::vector<std::string> FormatTable(const std::vector<std::vector<std::string>>& rows);

}  // namespace moque::cli
