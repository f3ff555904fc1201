// The one way the core reaches the window. Texts cross the port as GBK.
// Contract: callable from any thread; a call has taken effect when it returns;
// the window thread never waits for a worker.
#pragma once
#include <string>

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

enum class PopupMenu { 托, 右键 };
enum class WindowState { Normal = 0, Minimised = 2 };

class WindowPort {
 public:
  virtual ~WindowPort() = default;

  // Text of an edit box, combo box edit field, label or caption. What the core reads from
  // the form it reads through FormInputs.
  virtual void SetText(Control c, const std::string& text) = 0;
  virtual void AppendText(Control c, const std::string& text) = 0;
  // Appends one line: "\r\n" + line when the box holds text, else the line alone, as
  // one step (calls from several threads never interleave).
  virtual void AppendLine(Control c, const std::string& line) = 0;
  virtual void SetEnabled(Control c, bool enabled) = 0;
  virtual bool IsEnabled(Control c) = 0;

  // Combo boxes: the user box's remembered entries and the kind box's items. An index out
  // of range leaves no selection (-1).
  virtual int GetSelectedIndex(Control c) = 0;
  virtual void SetSelectedIndex(Control c, int index) = 0;
  virtual void AddItem(Control c, const std::string& text, int value = 0) = 0;
  virtual void ClearItems(Control c) = 0;
  virtual int ItemValue(Control c, int index) = 0;

  virtual void SetTabPage(int page) = 0;                 // 选择夹
  virtual void SetTimerPeriod(Control timer, int ms) = 0; // 0 stops
  virtual void SetProgressPosition(int percent) = 0;     // 进度条_2
  // The progress bar and its label (标签_进度2, "n%") in one step. Readings and downloads
  // tell it from workers, often: a front end may show it a little later, in order, so that
  // no worker waits for the window. By default the two are set at once.
  virtual void ShowProgress(int percent);
  virtual void SetStatusPart(int part, const std::string& text) = 0;  // 状态条

  virtual WindowState GetWindowState() = 0;
  virtual void SetWindowState(WindowState state) = 0;
  virtual void SetWindowVisible(bool visible) = 0;
  virtual void ShowPopupMenu(PopupMenu menu) = 0;

  virtual void MessageBox(const std::string& text, const std::string& title) = 0;
  virtual void ShowBalloon(const std::string& text, const std::string& title) = 0;
  // Dialogs: an empty result means the user cancelled.
  virtual std::string ChooseFolder(const std::string& title, const std::string& initialFolder) = 0;
  virtual std::string ChooseSaveFile(const std::string& title, const std::string& filter,
                                     const std::string& defaultSuffix, const std::string& initialFolder) = 0;
  // Hands an address or folder to the desktop (the caller has checked it).
  virtual void OpenWithDesktop(const std::string& target) = 0;
};

}  // namespace moque
