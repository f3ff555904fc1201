/*
 * Sends what the core writes to the information box, and its message boxes, to standard error as
 * UTF-8, and leaves other controls to MemoryWindow. Timer changes are stored there first, then
 * passed to the listener.
 */
#include "console_port.h"

#include "text/text_ops.h"

namespace moque::cli {

void ConsolePort::SetText(Control c, const std::string& text) {
  if (c == Control::编辑框_信息输出) return;  // clearing the box: nothing to clear on a terminal
  MemoryWindow::SetText(c, text);
}

void ConsolePort::AppendText(Control c, const std::string& text) {
  if (c != Control::编辑框_信息输出) return MemoryWindow::AppendText(c, text);
  std::string line = text;
  // Error ends the line itself, so one leading break is dropped: "\r\nabc" prints as "abc" without
  // a blank line above.
  if (line.rfind("\r\n", 0) == 0) line.erase(0, 2);
  console_.Error(TerminalText(GbkToUtf8(line)));
}

void ConsolePort::AppendLine(Control c, const std::string& line) {
  if (c != Control::编辑框_信息输出) return MemoryWindow::AppendLine(c, line);
  console_.Error(TerminalText(GbkToUtf8(line)));
}

void ConsolePort::SetTimerPeriod(Control timer, int ms) {
  MemoryWindow::SetTimerPeriod(timer, ms);
  std::function<void(int)> listener;
  {
    std::lock_guard lock(mutex_);
    listener = timerListener_;
  }
  // The copy is called after the lock is released, so a listener may call SetTimerListener without
  // blocking on it.
  if (listener) listener(ms);
}

void ConsolePort::MessageBox(const std::string& text, const std::string& title) {
  MemoryWindow::MessageBox(text, title);
  std::string shown = title.empty() ? text : title + "\r\n" + text;
  console_.Error(TerminalText(GbkToUtf8(shown)));
}

void ConsolePort::SetSaveFileAnswer(const std::string& gbkPath) {
  std::lock_guard lock(mutex_);
  saveFileAnswer = gbkPath;
}

void ConsolePort::SetTimerListener(std::function<void(int)> listener) {
  std::lock_guard lock(mutex_);
  timerListener_ = std::move(listener);
}

}  // namespace moque::cli
