// The main window's commands: every handler's logic, callable from the window and tests.
// Handlers run on the window thread and return at once; long work runs on a worker. The
// download handlers (start, stop, single picture) are in app/downloads.h.
#pragma once
#include <string>

namespace moque {

struct AppState;

void OnFetchClicked(AppState& state);           // 按钮_获取: worker ReadAlbumList
void OnAlbumListDoubleClicked(AppState& state); // 超级列表框1: worker ReadSelectedAlbum
void OnExtractClicked(AppState& state);         // 按钮_提取: disable, worker ReadCheckedAlbums
void OnSelectAllClicked(AppState& state, bool checked);  // 复选框_全选
void OnPhotoListDoubleClicked(AppState& state); // 超级列表框2: open the picture's address
void OnPhotoListRightClicked(AppState& state);  // pop up "右键"
void OnLogDoubleClicked(AppState& state);       // 编辑框_信息输出: clear
void OnFolderDoubleClicked(AppState& state);    // 编辑框_目录: open the folder
void OpenOwnerPage(AppState& state);            // 按钮_网页
void TrayMouse(AppState& state, int message);   // 517 right button up, 515 left double click

// Hands an address or folder to the desktop: only http:// and https:// addresses and
// existing local folders (passed on as absolute paths) go through.
void OpenWithShell(AppState& state, const std::string& target);
bool MayOpenWithShell(const std::string& target);

// The owner's page of kind k for a user, "" when none is defined.
std::string OwnerPageAddress(const AppState& state, int kind, const std::string& user);

}  // namespace moque
