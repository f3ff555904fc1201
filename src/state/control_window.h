// The window's port as its controls show it: the controls by their form names, and what the
// core tells by meaning (state/window_port.h) mapped to them, in one place for the desktop
// window (gui/qt_window_port.h) and the window the tests keep in memory (MemoryWindow).
#pragma once
#include <string>
#include <vector>

#include "state/window_port.h"

namespace moque {

// Controls by their form names.
enum class Control {
  标签1, 组合框_用户名, 标签2, 组合框_相册类型, 按钮_获取, 按钮_删除, 按钮_网页,
  超级链接框1, 超级链接框2, 超级链接框3, 选择夹, 超级列表框1, 复选框_全选, 按钮_提取,
  超级列表框2, 按钮_导出, 按钮_迅雷, 分组框6, 标签5, 编辑框_目录, 按钮_浏览, 标签6,
  组合框_图片名, 标签4, 组合框_重命名, 标签7, 编辑框_任务数, 标签3, 编辑框_前缀, 标签9,
  编辑框_后缀, 分组框1, 组合框_下载, 按钮_下载, 按钮_停止, 分组框4, 编辑框_信息输出,
  进度条_2, 标签_进度2, 状态条, 时钟_全局速度, 复选框_只下载新图片,
};
const char* ControlName(Control c);  // the form name, UTF-8

class ControlWindow : public WindowPort {
 public:
  // Text of an edit box, combo box edit field, label or caption.
  virtual void SetText(Control c, const std::string& text) = 0;
  virtual void AppendText(Control c, const std::string& text) = 0;
  // Appends one line: "\r\n" + line when the box holds text, else the line alone, as
  // one step (calls from several threads never interleave).
  virtual void AppendLine(Control c, const std::string& line) = 0;
  virtual void SetEnabled(Control c, bool enabled) = 0;
  virtual bool IsEnabled(Control c) = 0;
  // Combo boxes. An index out of range leaves no selection (-1).
  virtual int GetSelectedIndex(Control c) = 0;
  virtual void SetSelectedIndex(Control c, int index) = 0;
  virtual void AddItem(Control c, const std::string& text, int value = 0) = 0;
  virtual void ClearItems(Control c) = 0;
  virtual int ItemValue(Control c, int index) = 0;
  virtual void SetTimerPeriod(Control timer, int ms) = 0;  // 0 stops
  virtual void SetProgressPosition(int percent) = 0;       // 进度条_2

  // What the core tells, on the controls.
  void ShowLogLine(const std::string& line) override;                        // 编辑框_信息输出
  void ClearLog() override;
  void ShowAlbumListReading(bool going) override;                            // 按钮_获取
  void ShowPictureListReading(bool going) override;                          // 按钮_下载, 按钮_获取
  void ShowExtraction(bool going) override;                                  // 按钮_提取
  void ShowDownload(DownloadShown shown) override;                           // 获取, 下载, 停止
  void WatchRun(bool watched) override;                                      // 时钟_全局速度
  void ShowUserEntries(const std::vector<UserEntryShown>& entries, int selected) override;  // 组合框_用户名
  void SelectUserEntry(int index) override;
  int SelectedUserEntry() override;
  void ShowKinds(const std::vector<std::string>& names) override;           // 组合框_相册类型
  // The bar and its label (标签_进度2) at once; a front end may post it instead.
  void ShowProgress(int percent) override;
};

}  // namespace moque
