#include "console_port.h"

#include "text/text_ops.h"

namespace moque::cli {

std::string ConsolePort::GetText(Control c) {
  std::lock_guard lock(mutex_);
  if (c == Control::编辑框_信息输出) return "";  // printed, not kept
  auto text = texts_.find(c);
  if (text != texts_.end()) return text->second;
  // A drop-down list shows its selected item.
  auto combo = combos_.find(c);
  if (combo != combos_.end() && combo->second.selected >= 0 &&
      combo->second.selected < static_cast<int>(combo->second.items.size()))
    return combo->second.items[combo->second.selected].first;
  return "";
}

void ConsolePort::SetText(Control c, const std::string& text) {
  if (c == Control::编辑框_信息输出) return;  // clearing the box: nothing to clear on a terminal
  std::lock_guard lock(mutex_);
  texts_[c] = text;
}

void ConsolePort::AppendText(Control c, const std::string& text) {
  if (c == Control::编辑框_信息输出) {
    std::string line = text;
    if (line.rfind("\r\n", 0) == 0) line.erase(0, 2);
    console_.Error(UnixLineBreaks(GbkToUtf8(line)));
    return;
  }
  std::lock_guard lock(mutex_);
  texts_[c] += text;
}

void ConsolePort::AppendLine(Control c, const std::string& line) {
  if (c == Control::编辑框_信息输出) {
    console_.Error(UnixLineBreaks(GbkToUtf8(line)));
    return;
  }
  std::lock_guard lock(mutex_);
  std::string& text = texts_[c];
  if (!text.empty()) text += "\r\n";
  text += line;
}

void ConsolePort::SetEnabled(Control c, bool enabled) {
  std::lock_guard lock(mutex_);
  enabled_[c] = enabled;
}

bool ConsolePort::IsEnabled(Control c) {
  std::lock_guard lock(mutex_);
  auto it = enabled_.find(c);
  if (it != enabled_.end()) return it->second;
  return c != Control::按钮_停止;
}

int ConsolePort::GetSelectedIndex(Control c) {
  std::lock_guard lock(mutex_);
  return combos_[c].selected;
}

void ConsolePort::SetSelectedIndex(Control c, int index) {
  std::lock_guard lock(mutex_);
  Combo& combo = combos_[c];
  combo.selected = (index >= 0 && index < static_cast<int>(combo.items.size())) ? index : -1;
  // The user box has an edit field, which shows the chosen item.
  if (c == Control::组合框_用户名 && combo.selected >= 0) texts_[c] = combo.items[combo.selected].first;
}

void ConsolePort::AddItem(Control c, const std::string& text, int value) {
  std::lock_guard lock(mutex_);
  combos_[c].items.emplace_back(text, value);
}

void ConsolePort::ClearItems(Control c) {
  std::lock_guard lock(mutex_);
  combos_[c] = Combo{};
}

int ConsolePort::ItemCount(Control c) {
  std::lock_guard lock(mutex_);
  return static_cast<int>(combos_[c].items.size());
}

int ConsolePort::ItemValue(Control c, int index) {
  std::lock_guard lock(mutex_);
  const Combo& combo = combos_[c];
  if (index < 0 || index >= static_cast<int>(combo.items.size())) return -1;
  return combo.items[index].second;
}

void ConsolePort::SetTimerPeriod(Control, int ms) {
  std::function<void(int)> listener;
  {
    std::lock_guard lock(mutex_);
    timerPeriod_ = ms;
    listener = timerListener_;
  }
  if (listener) listener(ms);
}

void ConsolePort::SetStatusPart(int part, const std::string& text) {
  std::lock_guard lock(mutex_);
  statusParts_[part] = text;
}

void ConsolePort::MessageBox(const std::string& text, const std::string& title) {
  {
    std::lock_guard lock(mutex_);
    messageTitles_.push_back(title);
  }
  std::string shown = title.empty() ? text : title + "\r\n" + text;
  console_.Error(UnixLineBreaks(GbkToUtf8(shown)));
}

std::string ConsolePort::ChooseSaveFile(const std::string&, const std::string&, const std::string&,
                                        const std::string&) {
  std::lock_guard lock(mutex_);
  return saveFileAnswer_;
}

void ConsolePort::SetSaveFileAnswer(const std::string& gbkPath) {
  std::lock_guard lock(mutex_);
  saveFileAnswer_ = gbkPath;
}

std::vector<std::string> ConsolePort::MessageBoxTitles() {
  std::lock_guard lock(mutex_);
  return messageTitles_;
}

std::string ConsolePort::StatusPart(int part) {
  std::lock_guard lock(mutex_);
  return statusParts_[part];
}

int ConsolePort::TimerPeriod() {
  std::lock_guard lock(mutex_);
  return timerPeriod_;
}

void ConsolePort::SetTimerListener(std::function<void(int)> listener) {
  std::lock_guard lock(mutex_);
  timerListener_ = std::move(listener);
}

}  // namespace moque::cli
