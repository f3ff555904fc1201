// The form's values held as plain values, for a front end without controls (moque-cli): what
// the settings file puts into the form stays here, and a reading takes its request from its
// own arguments instead. Callable from any thread.
#pragma once
#include <mutex>
#include <string>

#include "state/form_inputs.h"

namespace moque {

// Each accessor goes through Get or Set, so one mutex guards each value on its own; two reads in a
// row may straddle a change made by another thread.
class HeldForm : public FormInputs {
 public:
  std::string SaveFolder() override { return Get(saveFolder_); }
  std::string TaskCountText() override { return Get(taskCount_); }
  NameMode GetNameMode() override { return Get(nameMode_); }
  DuplicatePolicy GetDuplicatePolicy() override { return Get(duplicatePolicy_); }
  std::string Prefix() override { return Get(prefix_); }
  std::string Suffix() override { return Get(suffix_); }
  std::string User() override { return Get(user_); }
  int Kind() override { return Get(kind_); }
  DownloadMode GetDownloadMode() override { return Get(downloadMode_); }
  bool NewOnly() override { return Get(newOnly_); }
  // There are no lists here to select in, so both row getters give the port's "none" without
  // taking the lock.
  int SelectedAlbumRow() override { return -1; }
  int SelectedPictureRow() override { return -1; }

  void SetSaveFolder(const std::string& folder) override { Set(saveFolder_, folder); }
  void SetTaskCountText(const std::string& text) override { Set(taskCount_, text); }
  void SetNameMode(NameMode mode) override { Set(nameMode_, mode); }
  void SetDuplicatePolicy(DuplicatePolicy policy) override { Set(duplicatePolicy_, policy); }
  void SetPrefix(const std::string& prefix) override { Set(prefix_, prefix); }
  void SetSuffix(const std::string& suffix) override { Set(suffix_, suffix); }
  void SetKind(int kind) override { Set(kind_, kind); }
  void SetDownloadMode(DownloadMode mode) override { Set(downloadMode_, mode); }
  void SetNewOnly(bool newOnly) override { Set(newOnly_, newOnly); }

 private:
  // Takes the member by reference and copies it only under the lock; the copy is complete before
  // the guard is released, so the caller never holds a reference into the form.
  template <class T>
  T Get(const T& value) {
    std::lock_guard lock(mutex_);
    return value;
  }
  // The new value is copied at the call, before the lock is taken, and only moved in under it.
  // Nothing is checked: SetKind(-1) is stored as -1.
  template <class T>
  void Set(T& value, T given) {
    std::lock_guard lock(mutex_);
    value = std::move(given);
  }

  std::mutex mutex_;
  std::string saveFolder_, taskCount_ = "5", prefix_, suffix_, user_;
  // These values hold until a setter replaces them.
  NameMode nameMode_ = NameMode::Sequence;
  DuplicatePolicy duplicatePolicy_ = DuplicatePolicy::Rename;
  DownloadMode downloadMode_ = DownloadMode::Albums;
  int kind_ = 0;
  bool newOnly_ = false;
};

}  // namespace moque
