// What the core reads from the form: the save folder, the run's settings and the user's
// choices. Read at the moment they are used (the task count, naming and duplicate policy
// once per queue run; prefix and suffix whenever their boxes change, into the copy the
// engine takes for each picture), so a change in the window takes effect where it always
// has. Texts are GBK. Callable from any thread.
#pragma once
#include <string>

#include "download/run_options.h"

namespace moque {

// The values are the stored settings ("cm2", "cm3", "xiazai") and the order of the choices
// in the window; None is no choice, as after a stored value out of range.
enum class DownloadMode { None = -1, Albums = 0, Pictures = 1 };

// A stored or chosen index as the choice; out of range gives None.
NameMode NameModeFromIndex(int index);
DuplicatePolicy DuplicatePolicyFromIndex(int index);
DownloadMode DownloadModeFromIndex(int index);

class FormInputs {
 public:
  virtual ~FormInputs() = default;

  virtual std::string SaveFolder() = 0;     // 编辑框_目录
  virtual std::string TaskCountText() = 0;  // 编辑框_任务数, as typed
  virtual NameMode GetNameMode() = 0;       // 组合框_图片名
  virtual DuplicatePolicy GetDuplicatePolicy() = 0;  // 组合框_重命名
  virtual std::string Prefix() = 0;         // 编辑框_前缀
  virtual std::string Suffix() = 0;         // 编辑框_后缀
  virtual std::string User() = 0;           // 组合框_用户名, as typed (blanks kept)
  virtual int Kind() = 0;                   // 组合框_相册类型: an index into the kinds, -1 none
  virtual DownloadMode GetDownloadMode() = 0;  // 组合框_下载
  virtual bool NewOnly() = 0;               // 复选框_只下载新图片
  virtual int SelectedAlbumRow() = 0;       // 超级列表框1, -1 none
  virtual int SelectedPictureRow() = 0;     // 超级列表框2, -1 none

  // The settings put back into the form at start and after a choice of user.
  virtual void SetSaveFolder(const std::string& folder) = 0;
  virtual void SetTaskCountText(const std::string& text) = 0;
  virtual void SetNameMode(NameMode mode) = 0;
  virtual void SetDuplicatePolicy(DuplicatePolicy policy) = 0;
  virtual void SetPrefix(const std::string& prefix) = 0;
  virtual void SetSuffix(const std::string& suffix) = 0;
  virtual void SetKind(int kind) = 0;
  virtual void SetDownloadMode(DownloadMode mode) = 0;
  virtual void SetNewOnly(bool newOnly) = 0;
};

}  // namespace moque
