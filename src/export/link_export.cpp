#include "export/link_export.h"

#include <cerrno>

#include "state/app_state.h"
#include "state/profile_file.h"
#include "text/text_ops.h"

namespace moque {

std::string LinksFileText(const std::vector<std::string>& addresses) {
  std::string text;
  for (const std::string& address : addresses) {
    text += address;
    text += "\r\n";
  }
  return text;
}

bool WriteWholeFile(const std::string& fsPath, const std::string& bytes, int* error) {
  if (fsPath.empty()) {
    if (error) *error = ENOENT;
    return false;
  }
  // A failed export leaves the file it was to replace as it was.
  return ReplaceFile(fsPath, bytes, error);
}

namespace {

// The addresses into the file; nothing to export when there are none.
ExportResult WriteLinks(AppState& state, const std::vector<std::string>& addresses, const std::string& fsPath) {
  ExportResult result;
  if (addresses.empty()) return result;
  const std::string text = LinksFileText(addresses);
  result.path = fsPath;
  if (WriteWholeFile(result.path, text, &result.error)) {
    result.status = ExportStatus::Written;
    result.lines = static_cast<int>(addresses.size());
    LogLine(state, "保存成功...");
  } else {
    result.status = ExportStatus::WriteFailed;
    LogLine(state, "保存失败...");
  }
  return result;
}

}  // namespace

ExportResult ExportLinks(AppState& state) {
  // The rows present now; a reading that starts during the dialog does not change what is
  // written.
  const std::vector<std::string> addresses = state.Photos.Addresses();
  if (addresses.empty()) return {};
  const std::string chosen = state.Port.ChooseSaveFile("请输入保存文件名", "文本文件(*.txt)", "txt",
                                                       Utf8ToGbk(DialogStartFolder()));
  if (chosen.empty()) {
    ExportResult result;
    result.status = ExportStatus::Cancelled;
    return result;
  }
  return WriteLinks(state, addresses, GbkToUtf8(chosen));
}

ExportResult ExportLinksTo(AppState& state, const std::string& fsPath) {
  return WriteLinks(state, state.Photos.Addresses(), fsPath);
}

}  // namespace moque
