/*
 * Stands in for a window by keeping what is set in maps keyed by control and handing it back on
 * request. Calls that would act on the desktop or wait for the user only write a line to calls_,
 * and the two choosers return answers set beforehand. Enabling and timer changes are recorded too,
 * while texts, items and selections are merely stored. All of this state is guarded by mutex_,
 * which is recursive.
 */
#include "state/memory_window.h"

#include "text/text_ops.h"

namespace moque {

// Takes no lock itself: each caller here already holds mutex_, so a recorded line stays in step
// with the change it tells of.
void MemoryWindow::Record(const std::string& call) { calls_.push_back(call); }

bool MemoryWindow::GetChecked(Control c) {
  std::lock_guard lock(mutex_);
  return checked_[c];
}
void MemoryWindow::SetChecked(Control c, bool checked) {
  std::lock_guard lock(mutex_);
  checked_[c] = checked;
}

// A text stored for the control wins over its selected item, as something typed into a combo box
// would. The index is checked again here because SetChoice stores it without looking at the items.
std::string MemoryWindow::GetText(Control c) {
  std::lock_guard lock(mutex_);
  auto it = combos_.find(c);
  if (texts_.count(c) == 0 && it != combos_.end() && it->second.selected >= 0 &&
      it->second.selected < static_cast<int>(it->second.items.size()))
    return it->second.items[it->second.selected].first;
  return texts_[c];
}
void MemoryWindow::SetText(Control c, const std::string& text) {
  std::lock_guard lock(mutex_);
  texts_[c] = text;
}
void MemoryWindow::AppendText(Control c, const std::string& text) {
  // With the log switched off the box does not grow; SetText still writes to it.
  if (c == Control::编辑框_信息输出 && !keepsLog) return;
  std::lock_guard lock(mutex_);
  texts_[c] += text;
}
void MemoryWindow::AppendLine(Control c, const std::string& line) {
  if (c == Control::编辑框_信息输出 && !keepsLog) return;
  std::lock_guard lock(mutex_);
  std::string& text = texts_[c];
  // An empty line put into an empty box leaves it empty, so the next line gets no break before it.
  text += text.empty() ? line : "\r\n" + line;
}
// The order of the items gives the choices their meaning: index 1 of 组合框_下载 is
// DownloadMode::Pictures. Only the items are replaced, so a choice made earlier by SetChoice
// stays.
void MemoryWindow::FillFormItems() {
  std::lock_guard lock(mutex_);
  combos_[Control::组合框_图片名].items = {{"使用下载序号(推荐)", 0}, {"使用原文件名", 0}, {"使用图片标题", 0}};
  combos_[Control::组合框_重命名].items = {{"重命名(推荐)", 0}, {"覆盖", 0}, {"跳过", 0}};
  combos_[Control::组合框_下载].items = {{"下载已勾选相册列表", 0}, {"下载已提取图片列表", 0}};
}
std::vector<std::pair<std::string, int>> MemoryWindow::Items(Control c) {
  std::lock_guard lock(mutex_);
  return combos_[c].items;
}
void MemoryWindow::SetEnabled(Control c, bool enabled) {
  std::lock_guard lock(mutex_);
  // Stored the other way round, as disabled, so a control without an entry can count as enabled.
  disabled_[c] = !enabled;
  Record(std::string(enabled ? "Enable(" : "Disable(") + ControlName(c) + ")");
}
bool MemoryWindow::IsEnabled(Control c) {
  std::lock_guard lock(mutex_);
  // An entry exists only once SetEnabled was called for this control; until then the start state
  // below applies.
  if (disabled_.count(c)) return !disabled_[c];
  return c != Control::按钮_停止;  // disabled at start
}
int MemoryWindow::GetSelectedIndex(Control c) {
  std::lock_guard lock(mutex_);
  return combos_[c].selected;
}
void MemoryWindow::SetSelectedIndex(Control c, int index) {
  std::lock_guard lock(mutex_);
  Combo& combo = combos_[c];
  // With three items, index 2 is kept and 3 becomes -1. Taking the selection away does not clear a
  // text already stored.
  combo.selected = (index >= 0 && index < static_cast<int>(combo.items.size())) ? index : -1;
  // A combo box with an edit field shows the selected item's text.
  if (c == Control::组合框_用户名 && combo.selected >= 0) texts_[c] = combo.items[combo.selected].first;
}
void MemoryWindow::AddItem(Control c, const std::string& text, int value) {
  std::lock_guard lock(mutex_);
  combos_[c].items.emplace_back(text, value);
}
void MemoryWindow::ClearItems(Control c) {
  // Replaces the whole Combo, so the selection falls back to -1 with the items; a stored text is
  // left alone.
  std::lock_guard lock(mutex_);
  combos_[c] = Combo{};
}
int MemoryWindow::ItemCount(Control c) {
  std::lock_guard lock(mutex_);
  return static_cast<int>(combos_[c].items.size());
}
int MemoryWindow::ItemValue(Control c, int index) {
  std::lock_guard lock(mutex_);
  const Combo& combo = combos_[c];
  // Gives -1 rather than 0, since 0 is the value of an item added without one.
  if (index < 0 || index >= static_cast<int>(combo.items.size())) return -1;
  return combo.items[index].second;
}
int MemoryWindow::GetSelectedRow(Control list) {
  std::lock_guard lock(mutex_);
  // Looked up with find, because operator[] would create the entry as 0, which is a real row.
  auto it = selectedRows_.find(list);
  return it == selectedRows_.end() ? -1 : it->second;
}
void MemoryWindow::SetSelectedRow(Control list, int row) {
  std::lock_guard lock(mutex_);
  selectedRows_[list] = row;
}
void MemoryWindow::SetTabPage(int page) {
  std::lock_guard lock(mutex_);
  tabPage_ = page;
}
// One period serves whichever timer is named; the control is ignored. A start and a stop are
// recorded as "Timer(1000)" and "Timer(0)".
void MemoryWindow::SetTimerPeriod(Control, int ms) {
  std::lock_guard lock(mutex_);
  timerPeriod_ = ms;
  Record("Timer(" + std::to_string(ms) + ")");
}
void MemoryWindow::SetProgressPosition(int percent) {
  std::lock_guard lock(mutex_);
  progress_ = percent;
}
void MemoryWindow::SetStatusPart(int part, const std::string& text) {
  std::lock_guard lock(mutex_);
  statusParts_[part] = text;
}
WindowState MemoryWindow::GetWindowState() {
  std::lock_guard lock(mutex_);
  return state_;
}
void MemoryWindow::SetWindowState(WindowState state) {
  std::lock_guard lock(mutex_);
  state_ = state;
}
void MemoryWindow::SetWindowVisible(bool visible) {
  std::lock_guard lock(mutex_);
  visible_ = visible;
}
void MemoryWindow::ShowPopupMenu(PopupMenu menu) {
  std::lock_guard lock(mutex_);
  Record(menu == PopupMenu::托 ? "Popup(托)" : "Popup(右键)");
}
void MemoryWindow::MessageBox(const std::string& text, const std::string& title) {
  std::lock_guard lock(mutex_);
  // Kept apart from the recorded line, so titles can be read without splitting at "|". The call
  // returns at once.
  messageTitles_.push_back(title);
  Record("MessageBox(" + title + "|" + text + ")");
}
void MemoryWindow::ShowBalloon(const std::string& text, const std::string& title) {
  std::lock_guard lock(mutex_);
  Record("Balloon(" + title + "|" + text + ")");
}
std::string MemoryWindow::ChooseFolder(const std::string& title, const std::string& initialFolder) {
  std::lock_guard lock(mutex_);
  Record("ChooseFolder(" + title + "|" + initialFolder + ")");
  // The arguments are only recorded and do not affect the answer.
  return folderAnswer;
}
std::string MemoryWindow::ChooseSaveFile(const std::string& title, const std::string& filter,
                                     const std::string& defaultSuffix, const std::string& initialFolder) {
  std::lock_guard lock(mutex_);
  Record("ChooseSaveFile(" + title + "|" + filter + "|" + defaultSuffix + "|" + initialFolder + ")");
  return saveFileAnswer;
}
void MemoryWindow::OpenWithDesktop(const std::string& target) {
  std::lock_guard lock(mutex_);
  Record("Open(" + target + ")");
}

// Works on a copy of the text, so lines appended meanwhile are not seen. "[12:00:00] a\r\nb" gives
// "a" and "b"; a break at the very end adds an empty last line.
std::vector<std::string> MemoryWindow::LogLines() {
  std::string text = GetText(Control::编辑框_信息输出);
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  size_t start = 0;
  while (true) {
    size_t end = text.find("\r\n", start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // "[hh:mm:ss] " is 11 bytes.
    lines.push_back(line.size() >= 11 && line[0] == '[' ? line.substr(11) : line);
    if (end == std::string::npos) break;
    // Steps over both bytes of the break.
    start = end + 2;
  }
  return lines;
}
// Unlike SetSelectedIndex there is no range check: index 1 on a combo without items is kept as 1,
// not turned into -1.
void MemoryWindow::SetChoice(Control c, int index) {
  std::lock_guard lock(mutex_);
  combos_[c].selected = index;
}
std::vector<std::string> MemoryWindow::MessageBoxTitles() {
  std::lock_guard lock(mutex_);
  return messageTitles_;
}
// A copy, so the caller can go through it while other threads go on recording.
std::vector<std::string> MemoryWindow::Calls() {
  std::lock_guard lock(mutex_);
  return calls_;
}
std::string MemoryWindow::StatusPart(int part) {
  std::lock_guard lock(mutex_);
  // A part that was never set reads as an empty text.
  return statusParts_[part];
}
int MemoryWindow::TabPage() {
  std::lock_guard lock(mutex_);
  return tabPage_;
}
int MemoryWindow::TimerPeriod() {
  std::lock_guard lock(mutex_);
  return timerPeriod_;
}
int MemoryWindow::ProgressPosition() {
  std::lock_guard lock(mutex_);
  // The last percentage as it was given, with no limiting to 0..100.
  return progress_;
}
WindowState MemoryWindow::State() {
  std::lock_guard lock(mutex_);
  return state_;
}
bool MemoryWindow::Visible() {
  std::lock_guard lock(mutex_);
  return visible_;
}

}  // namespace moque
