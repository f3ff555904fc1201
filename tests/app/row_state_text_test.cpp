#include <gtest/gtest.h>

#include "app/row_state_text.h"

namespace moque::test {
namespace {

TEST(RowStateTest, EachStateHasOneTextAndItsOwnAnswers) {
  struct Case {
    RowState state;
    const char* text;
    bool finished, settled, saved;
  } cases[] = {
      {RowState(), "", false, true, false},
      {RowState::Waiting(), "…", false, false, false},
      {RowState::Waiting(12), "等待12秒", false, false, false},
      {RowState::Percent(3), "3%", false, false, false},
      {RowState::Percent(100), "100%", false, false, false},
      {RowState::Saved(), "√", true, true, true},
      {RowState::Failed(), "X", true, true, false},
      {RowState::Skipped(), kRowSkippedText, true, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RowStateText(c.state), c.text);
    EXPECT_EQ(c.state.Finished(), c.finished) << c.text;
    EXPECT_EQ(c.state.Settled(), c.settled) << c.text;
    EXPECT_EQ(c.state.IsSaved(), c.saved) << c.text;
  }
  EXPECT_NE(RowState::Percent(3), RowState::Percent(4));
}

}  // namespace
}  // namespace moque::test
