// The main window's handlers. Each returns at once; readings run on workers.
#include "app/commands.h"

#include <stdlib.h>
#include <sys/stat.h>

#include "html/web_address.h"
#include "state/app_state.h"
#include "app/list_reading.h"
#include "app/run_choices.h"
#include "sources/source_table.h"
#include "text/text_ops.h"

namespace moque {

// The proxy check runs before a worker is started, so a refused click starts no reading. The
// worker holds the state by reference, so the state must outlive it.
void OnFetchClicked(AppState& state) {
  if (ProxyRefused(state)) return;
  StartWorker(state, [&state] { ReadAlbumList(state); });
}

void OnAlbumListDoubleClicked(AppState& state) {
  if (ProxyRefused(state)) return;
  StartWorker(state, [&state] { ReadSelectedAlbum(state); });
}

void OnExtractClicked(AppState& state) {
  if (ProxyRefused(state)) return;
  // Shown only after the proxy check, so a refusal leaves the buttons alone, and before the worker
  // starts, so this call cannot land after the worker's own updates.
  state.Port.ShowExtraction(true);
  StartWorker(state, [&state] { ReadCheckedAlbums(state); });
}

void OnSelectAllClicked(AppState& state, bool checked) { state.Albums.SetAllChecked(checked); }

void OnPhotoListDoubleClicked(AppState& state) {
  int row = state.Form.SelectedPictureRow();
  if (row < 0) return;
  std::string address = state.Photos.Address(row);
  if (!address.empty()) OpenWithShell(state, address);
}

void OnPhotoListRightClicked(AppState& state) { state.Port.ShowPopupMenu(PopupMenu::右键); }

void OnLogDoubleClicked(AppState& state) { state.Port.ClearLog(); }

void OnFolderDoubleClicked(AppState& state) {
  std::string folder = state.Form.SaveFolder();
  if (!folder.empty()) OpenWithShell(state, folder);
}

// An index outside the table, such as -1 or 5 with five kinds, and a kind without an address
// function both give "".
std::string OwnerPageAddress(const AppState& state, int kind, const std::string& user) {
  const SourceList& kinds = KindsOf(state);
  if (kind < 0 || kind >= static_cast<int>(kinds.size()) || !kinds[kind].ownerPageAddress) return {};
  return kinds[kind].ownerPageAddress(state.Services, user);
}

void OpenOwnerPage(AppState& state) {
  int kind = state.Form.Kind();
  std::string user = TrimSpaces(state.Form.User());
  if (kind == -1 || user.empty()) return;
  std::string address = OwnerPageAddress(state, kind, user);
  if (!address.empty()) OpenWithShell(state, address);
}

void TrayMouse(AppState& state, int message) {
  if (message == 517) {
    state.Port.ShowPopupMenu(PopupMenu::托);
  } else if (message == 515) {
    // Made visible before its state is set to normal; messages other than these two do nothing.
    state.Port.SetWindowVisible(true);
    state.Port.SetWindowState(WindowState::Normal);
  }
}

bool MayOpenWithShell(const std::string& target) {
  if (target.empty()) return false;
  // Unsigned matters: as a signed char the GBK byte 0xD6 would be -42, below 0x20, and folders
  // with Chinese names would be refused.
  for (unsigned char c : target)
    if (c < 0x20 || c == 0x7f) return false;
  if (IsWebAddress(target)) return true;
  // Anything else only when it names a folder that exists: a page-supplied text of another
  // scheme could start any handler on the machine.
  struct stat st {};
  // The text is GBK while the path is looked up as UTF-8. stat follows links, so a link to a
  // folder passes and a plain file does not.
  return stat(GbkToUtf8(target).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void OpenWithShell(AppState& state, const std::string& target) {
  if (!MayOpenWithShell(target)) return;
  if (IsWebAddress(target)) {
    state.Port.OpenWithDesktop(target);
    return;
  }
  // A folder goes over as an absolute path, so no opener can take it for an option.
  char* real = realpath(GbkToUtf8(target).c_str(), nullptr);
  // Null when the path no longer resolves, for instance a folder removed since the check.
  if (real == nullptr) return;
  std::string absolute = Utf8ToGbk(real);
  // realpath allocated the buffer, so it is released once the GBK copy exists.
  free(real);
  state.Port.OpenWithDesktop(absolute);
}

}  // namespace moque
