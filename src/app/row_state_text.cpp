/*
 * Turns a picture row's download state into the short text of its status cell.
 */
#include "app/row_state_text.h"

namespace moque {

const char* const kRowSkippedText = "跳过";

std::string RowStateText(const RowState& state) {
  switch (state.kind()) {
    case RowState::Kind::NotStarted: return std::string();
    case RowState::Kind::Waiting:
      return state.waitSeconds() > 0 ? "等待" + std::to_string(state.waitSeconds()) + "秒" : "…";
    case RowState::Kind::Percent: return std::to_string(state.percent()) + "%";
    case RowState::Kind::Saved: return "√";
    case RowState::Kind::Failed: return "X";
    case RowState::Kind::Skipped: return kRowSkippedText;
  }
  // Reached only by a value without a case above; its cell stays blank.
  return std::string();
}

}  // namespace moque
