/*
 * Turns the core's GBK log lines and messages into UTF-8 terminal text on standard error, and
 * keeps the user entry count and selection under a mutex.
 */
#include "console_front.h"

#include "text/text_ops.h"

namespace moque::cli {

void ConsoleFront::ShowLogLine(const std::string& line) { console_.Error(TerminalText(GbkToUtf8(line))); }

void ConsoleFront::ShowUserEntries(const std::vector<UserEntryShown>& entries, int selected) {
  std::lock_guard lock(mutex_);
  userEntries_ = static_cast<int>(entries.size());
  // With 3 entries, 0 to 2 are kept; 3 or -5 becomes -1, no selection.
  selectedUser_ = selected >= 0 && selected < userEntries_ ? selected : -1;
}

void ConsoleFront::SelectUserEntry(int index) {
  std::lock_guard lock(mutex_);
  selectedUser_ = index >= 0 && index < userEntries_ ? index : -1;
}

int ConsoleFront::SelectedUserEntry() {
  std::lock_guard lock(mutex_);
  return selectedUser_;
}

void ConsoleFront::MessageBox(const std::string& text, const std::string& title) {
  console_.Error(TerminalText(GbkToUtf8(title.empty() ? text : title + "\r\n" + text)));
}

}  // namespace moque::cli
