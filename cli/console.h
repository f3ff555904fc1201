// The terminal side of the command line: log lines and messages on standard error, JSON
// lines or tables on standard output, and the live progress line. Texts arrive as UTF-8.
#pragma once
#include <cstdio>
#include <mutex>
#include <string>

namespace moque::cli {

class Console {
 public:
  // progressLine: draw the live line (standard error is a terminal).
  explicit Console(bool progressLine);

  void Error(const std::string& utf8Line);   // one line on standard error
  void Output(const std::string& utf8Line);  // one line on standard output, flushed
  void SetProgress(const std::string& utf8Text);
  void ClearProgress();
  bool ProgressShown() const { return progressEnabled_; }

 private:
  void EraseProgressLocked();
  void DrawProgressLocked();

  std::mutex mutex_;
  const bool progressEnabled_;
  std::string progress_;
  bool drawn_ = false;
};

// Whether a write of Console::Output to standard output failed, and its errno.
bool OutputFailed();
int OutputError();

// Text for the terminal: "\r\n" and lone "\r" become "\n"; any other control character
// (from a page, a title, a name) shows escaped as "\x1b", so no text can drive the terminal.
std::string TerminalText(const std::string& text);

}  // namespace moque::cli
