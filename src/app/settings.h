// The settings and remembered-user operations of the main window.
#pragma once
#include <string>

#include "app/run_choices.h"
#include "state/profile_file.h"

namespace moque {

struct AppState;

void WriteGreetingEntry(AppState& state);
// The form's settings into the controls, and the run's choices merged once (LoadRunChoices)
// with the command line's values, if any.
MergedChoices LoadSettings(AppState& state, const std::vector<ChoiceText>& commandLine = {});
void FillUserBox(AppState& state);
void ApplyUserKind(AppState& state);
// The current user remembered with the kind it was read with (the form's when not given).
void RememberUser(AppState& state, int kind);
void RememberUser(AppState& state);
void DeleteUserEntry(AppState& state);
void ChooseSaveFolder(AppState& state);

// Store-on-change handlers.
void OnNameModeSelected(AppState& state);       // 组合框_图片名 -> "cm2"
void OnNewOnlyToggled(AppState& state);  // 复选框_只下载新图片 -> "newonly"
void OnDuplicatePolicySelected(AppState& state);// 组合框_重命名 -> "cm3"
void OnDownloadModeSelected(AppState& state);   // 组合框_下载 -> "xiazai"
void OnPrefixChanged(AppState& state);          // 编辑框_前缀 -> "qz"
void OnSuffixChanged(AppState& state);          // 编辑框_后缀 -> "hz"
void OnTaskCountChanged(AppState& state);       // 编辑框_任务数 -> "rwshu"

}  // namespace moque
