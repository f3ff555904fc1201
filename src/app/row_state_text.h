// The one mapping from a picture row's download state to the text its status cell shows;
// both front ends hand it to their picture list (the list itself knows no texts).
#pragma once
#include <string>

#include "download/row_state.h"

namespace moque {

// The status cell's text (GBK): "" not started, "…" waiting, "n%", "√", "X", kRowSkippedText.
std::string RowStateText(const RowState& state);
extern const char* const kRowSkippedText;

}  // namespace moque
