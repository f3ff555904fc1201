// The window port of the command line: the controls and the form kept in memory (set from
// the options), the information box and message boxes printed, the save dialog answered
// from --out. Callable from any thread.
#pragma once
#include <functional>
#include <string>

#include "state/memory_window.h"
#include "console.h"

namespace moque::cli {

class ConsolePort : public MemoryWindow {
 public:
  explicit ConsolePort(Console& console) : console_(console) {}

  void SetText(Control c, const std::string& text) override;
  void AppendText(Control c, const std::string& text) override;
  void AppendLine(Control c, const std::string& line) override;
  void SetTimerPeriod(Control timer, int ms) override;
  void MessageBox(const std::string& text, const std::string& title) override;

  // What the save dialog answers (GBK); "" = cancelled.
  void SetSaveFileAnswer(const std::string& gbkPath);
  // Told whenever the timer period changes (on the caller's thread).
  void SetTimerListener(std::function<void(int ms)> listener);

 private:
  Console& console_;
  std::function<void(int)> timerListener_;
};

}  // namespace moque::cli
