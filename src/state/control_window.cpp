/*
 * Translates what the core wants shown into small operations on named controls, such as setting a
 * text, enabling a button or refilling a box. No record of the running work is kept here: each
 * call sets its controls from its arguments alone. Several calls share the same buttons, so the
 * latest call decides whether a button is enabled, and the order in which a caller reports start
 * and end matters.
 */
#include "state/control_window.h"

namespace moque {

// The u8 prefix keeps the names UTF-8 whatever charset ordinary literals are compiled with; the
// cast is needed because such literals are char8_t in C++20. The returned pointer refers to static
// storage, so callers must not free it. A new control needs a case here, or its name comes back
// empty.
const char* ControlName(Control c) {
  switch (c) {
    case Control::标签1: return reinterpret_cast<const char*>(u8"标签1");
    case Control::组合框_用户名: return reinterpret_cast<const char*>(u8"组合框_用户名");
    case Control::标签2: return reinterpret_cast<const char*>(u8"标签2");
    case Control::组合框_相册类型: return reinterpret_cast<const char*>(u8"组合框_相册类型");
    case Control::按钮_获取: return reinterpret_cast<const char*>(u8"按钮_获取");
    case Control::按钮_删除: return reinterpret_cast<const char*>(u8"按钮_删除");
    case Control::按钮_网页: return reinterpret_cast<const char*>(u8"按钮_网页");
    case Control::超级链接框1: return reinterpret_cast<const char*>(u8"超级链接框1");
    case Control::超级链接框2: return reinterpret_cast<const char*>(u8"超级链接框2");
    case Control::超级链接框3: return reinterpret_cast<const char*>(u8"超级链接框3");
    case Control::选择夹: return reinterpret_cast<const char*>(u8"选择夹");
    case Control::超级列表框1: return reinterpret_cast<const char*>(u8"超级列表框1");
    case Control::复选框_全选: return reinterpret_cast<const char*>(u8"复选框_全选");
    case Control::按钮_提取: return reinterpret_cast<const char*>(u8"按钮_提取");
    case Control::超级列表框2: return reinterpret_cast<const char*>(u8"超级列表框2");
    case Control::按钮_导出: return reinterpret_cast<const char*>(u8"按钮_导出");
    case Control::按钮_迅雷: return reinterpret_cast<const char*>(u8"按钮_迅雷");
    case Control::分组框6: return reinterpret_cast<const char*>(u8"分组框6");
    case Control::标签5: return reinterpret_cast<const char*>(u8"标签5");
    case Control::编辑框_目录: return reinterpret_cast<const char*>(u8"编辑框_目录");
    case Control::按钮_浏览: return reinterpret_cast<const char*>(u8"按钮_浏览");
    case Control::标签6: return reinterpret_cast<const char*>(u8"标签6");
    case Control::组合框_图片名: return reinterpret_cast<const char*>(u8"组合框_图片名");
    case Control::标签4: return reinterpret_cast<const char*>(u8"标签4");
    case Control::组合框_重命名: return reinterpret_cast<const char*>(u8"组合框_重命名");
    case Control::标签7: return reinterpret_cast<const char*>(u8"标签7");
    case Control::编辑框_任务数: return reinterpret_cast<const char*>(u8"编辑框_任务数");
    case Control::标签3: return reinterpret_cast<const char*>(u8"标签3");
    case Control::编辑框_前缀: return reinterpret_cast<const char*>(u8"编辑框_前缀");
    case Control::标签9: return reinterpret_cast<const char*>(u8"标签9");
    case Control::编辑框_后缀: return reinterpret_cast<const char*>(u8"编辑框_后缀");
    case Control::分组框1: return reinterpret_cast<const char*>(u8"分组框1");
    case Control::组合框_下载: return reinterpret_cast<const char*>(u8"组合框_下载");
    case Control::按钮_下载: return reinterpret_cast<const char*>(u8"按钮_下载");
    case Control::按钮_停止: return reinterpret_cast<const char*>(u8"按钮_停止");
    case Control::分组框4: return reinterpret_cast<const char*>(u8"分组框4");
    case Control::编辑框_信息输出: return reinterpret_cast<const char*>(u8"编辑框_信息输出");
    case Control::进度条_2: return reinterpret_cast<const char*>(u8"进度条_2");
    case Control::标签_进度2: return reinterpret_cast<const char*>(u8"标签_进度2");
    case Control::状态条: return reinterpret_cast<const char*>(u8"状态条");
    case Control::时钟_全局速度: return reinterpret_cast<const char*>(u8"时钟_全局速度");
    case Control::复选框_只下载新图片: return reinterpret_cast<const char*>(u8"复选框_只下载新图片");
  }
  // Reached only by a value without a case above; callers get an empty string, not null.
  return "";
}

// Bar and label are set together so they cannot disagree: 40 moves the bar to 40 and writes "40%".
// The value is passed on unclamped.
void ControlWindow::ShowProgress(int percent) {
  SetProgressPosition(percent);
  SetText(Control::标签_进度2, std::to_string(percent) + "%");
}

void ControlWindow::ShowLogLine(const std::string& line) { AppendLine(Control::编辑框_信息输出, line); }
void ControlWindow::ClearLog() { SetText(Control::编辑框_信息输出, ""); }

void ControlWindow::ShowAlbumListReading(bool going) { SetEnabled(Control::按钮_获取, !going); }

// Downloading is blocked too, since a download run works from the picture list being filled. The
// call with false enables both buttons without looking at what else may be running.
void ControlWindow::ShowPictureListReading(bool going) {
  SetEnabled(Control::按钮_下载, !going);
  SetEnabled(Control::按钮_获取, !going);
}

void ControlWindow::ShowExtraction(bool going) { SetEnabled(Control::按钮_提取, !going); }

// Over enables fetching and downloading and disables stopping; Going does the reverse. For any
// other value both comparisons are false, so all three buttons are disabled.
void ControlWindow::ShowDownload(DownloadShown shown) {
  const bool over = shown == DownloadShown::Over;
  SetEnabled(Control::按钮_获取, over);
  SetEnabled(Control::按钮_下载, over);
  SetEnabled(Control::按钮_停止, shown == DownloadShown::Going);
}

// Calls are not counted: a single false sets the period to 0, however many calls with true came
// before.
void ControlWindow::WatchRun(bool watched) { SetTimerPeriod(Control::时钟_全局速度, watched ? 1000 : 0); }

// The old rows go first, or entries would pile up on each call. The selection comes last because
// the index refers to the new rows.
void ControlWindow::ShowUserEntries(const std::vector<UserEntryShown>& entries, int selected) {
  ClearItems(Control::组合框_用户名);
  for (const UserEntryShown& entry : entries) AddItem(Control::组合框_用户名, entry.name, entry.kind);
  SetSelectedIndex(Control::组合框_用户名, selected);
}

void ControlWindow::SelectUserEntry(int index) { SetSelectedIndex(Control::组合框_用户名, index); }
int ControlWindow::SelectedUserEntry() { return GetSelectedIndex(Control::组合框_用户名); }

// Rows keep the order of the names, so a row's index is the index of its kind. No row is selected
// here; that is left to the caller.
void ControlWindow::ShowKinds(const std::vector<std::string>& names) {
  ClearItems(Control::组合框_相册类型);
  for (const std::string& name : names) AddItem(Control::组合框_相册类型, name);
}

}  // namespace moque
