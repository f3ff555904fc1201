// The form read from a window's controls by their names: for a window that keeps the
// controls (Window has GetText, GetSelectedIndex, SetSelectedIndex, GetSelectedRow, SetText
// SetChoice, the last setting a fixed choice box by index, and GetChecked and SetChecked).
#pragma once
#include "state/form_inputs.h"
#include "state/control_window.h"

namespace moque {

// Window derives from ControlForm<Window>, so the form reaches the window's own accessors without
// their having to be virtual. Nothing is cached: a getter asks the control at the moment of the
// call, and a setter writes straight to it.
template <class Window>
class ControlForm : public FormInputs {
 public:
  std::string SaveFolder() override { return Self().GetText(Control::编辑框_目录); }
  // Handed over as typed, with no parsing or range check; whoever needs a number must cope with
  // empty or non-numeric text.
  std::string TaskCountText() override { return Self().GetText(Control::编辑框_任务数); }
  // The row index is turned into a mode here, while SetNameMode writes the mode's number back as a
  // row. The two agree only while the enum's values follow the order of the box's rows; the same
  // holds for the duplicate policy and the download mode.
  NameMode GetNameMode() override { return NameModeFromIndex(Self().GetSelectedIndex(Control::组合框_图片名)); }
  DuplicatePolicy GetDuplicatePolicy() override {
    return DuplicatePolicyFromIndex(Self().GetSelectedIndex(Control::组合框_重命名));
  }
  std::string Prefix() override { return Self().GetText(Control::编辑框_前缀); }
  std::string Suffix() override { return Self().GetText(Control::编辑框_后缀); }
  std::string User() override { return Self().GetText(Control::组合框_用户名); }
  int Kind() override { return Self().GetSelectedIndex(Control::组合框_相册类型); }
  DownloadMode GetDownloadMode() override {
    return DownloadModeFromIndex(Self().GetSelectedIndex(Control::组合框_下载));
  }
  bool NewOnly() override { return Self().GetChecked(Control::复选框_只下载新图片); }
  int SelectedAlbumRow() override { return Self().GetSelectedRow(Control::超级列表框1); }
  int SelectedPictureRow() override { return Self().GetSelectedRow(Control::超级列表框2); }

  void SetSaveFolder(const std::string& folder) override { Self().SetText(Control::编辑框_目录, folder); }
  void SetTaskCountText(const std::string& text) override { Self().SetText(Control::编辑框_任务数, text); }
  void SetNameMode(NameMode mode) override { Self().SetChoice(Control::组合框_图片名, static_cast<int>(mode)); }
  void SetDuplicatePolicy(DuplicatePolicy policy) override {
    Self().SetChoice(Control::组合框_重命名, static_cast<int>(policy));
  }
  void SetPrefix(const std::string& prefix) override { Self().SetText(Control::编辑框_前缀, prefix); }
  void SetSuffix(const std::string& suffix) override { Self().SetText(Control::编辑框_后缀, suffix); }
  // The rows of this box are put in at run time by ShowKinds, so it is set with SetSelectedIndex
  // and not as a fixed choice box.
  void SetKind(int kind) override { Self().SetSelectedIndex(Control::组合框_相册类型, kind); }
  void SetDownloadMode(DownloadMode mode) override {
    Self().SetChoice(Control::组合框_下载, static_cast<int>(mode));
  }
  void SetNewOnly(bool newOnly) override { Self().SetChecked(Control::复选框_只下载新图片, newOnly); }

 private:
  // The cast is unchecked: it is valid only when the object really is a Window that derives from
  // this very ControlForm<Window>.
  Window& Self() { return static_cast<Window&>(*this); }
};

}  // namespace moque
