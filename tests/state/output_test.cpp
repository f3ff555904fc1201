/*
 * Tests what the state shows the user: the clock text, the log box, the progress display and the
 * count of background workers. A MemoryWindow stands in for the window, so each helper's effect is
 * read back from its controls.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "state/app_state.h"
#include "app/commands.h"
#include "state/memory_window.h"

namespace moque {
namespace {

TEST(OutputTest, FormatClockPadsEveryPartToTwoDigits) {
  struct Case {
    int h, m, s;
    const char* text;
  } cases[] = {{7, 3, 9, "07:03:09"}, {23, 59, 59, "23:59:59"}, {0, 0, 0, "00:00:00"}, {12, 30, 5, "12:30:05"}};
  for (const Case& c : cases) EXPECT_EQ(FormatClock(c.h, c.m, c.s), c.text);
  // The seconds may reach 60, which the C time functions allow for a leap second.
  EXPECT_TRUE(std::regex_match(FormatClockNow(), std::regex("[0-2][0-9]:[0-5][0-9]:[0-6][0-9]")));
}

TEST(OutputTest, LogLinesAreSeparatedByCrLfWithoutALeadingBreak) {
  MemoryWindow port;
  AppState state(port, port);
  LogLine(state, "第一行");
  std::string text = port.GetText(Control::编辑框_信息输出);
  // The stamp "[hh:mm:ss] " takes 11 bytes, so the message starts at offset 11.
  EXPECT_TRUE(std::regex_match(text.substr(0, 11), std::regex("\\[[0-2][0-9]:[0-5][0-9]:[0-6][0-9]\\] ")));
  EXPECT_EQ(text.substr(11), "第一行");

  LogLine(state, "two\nlines");  // the message is used unchanged
  LogLine(state, "");
  text = port.GetText(Control::编辑框_信息输出);
  EXPECT_EQ(text.substr(11, 9), "第一行\r\n[");
  // Counted from the end: the last stamp is 11 bytes, the line break 2 and "two\nlines" 9.
  EXPECT_EQ(text.substr(text.size() - 11 - 2 - 9, 11), "two\nlines\r\n");
  EXPECT_EQ(text.back(), ' ');
  EXPECT_EQ(port.LogLines(), (std::vector<std::string>{"第一行", "two\nlines", ""}));

  OnLogDoubleClicked(state);
  EXPECT_EQ(port.GetText(Control::编辑框_信息输出), "");
  LogLine(state, "again");
  text = port.GetText(Control::编辑框_信息输出);
  EXPECT_EQ(text[0], '[');
  EXPECT_EQ(text.substr(11), "again");
}

TEST(OutputTest, SetProgressMovesTheBarAndTheLabel) {
  MemoryWindow port;
  AppState state(port, port);
  SetProgress(state, 37);
  EXPECT_EQ(port.ProgressPosition(), 37);
  EXPECT_EQ(port.GetText(Control::标签_进度2), "37%");
  SetProgress(state, 0);
  EXPECT_EQ(port.ProgressPosition(), 0);
  EXPECT_EQ(port.GetText(Control::标签_进度2), "0%");
}

TEST(OutputTest, WorkersAreCountedUntilTheyEnd) {
  MemoryWindow port;
  AppState state(port, port);
  std::mutex gate;
  gate.lock();
  // The worker blocks on the gate this thread holds, so it is certain to be running while the 20
  // ms wait times out.
  StartWorker(state, [&] { std::lock_guard hold(gate); });
  EXPECT_EQ(state.RunningWorkers(), 1);
  EXPECT_FALSE(state.WaitWorkersIdle(20));
  gate.unlock();
  EXPECT_TRUE(state.WaitWorkersIdle(10000));
  EXPECT_EQ(state.RunningWorkers(), 0);
}

}  // namespace
}  // namespace moque
