// Exporting the picture addresses to a text file.
#pragma once
#include <string>
#include <vector>

namespace moque {

struct AppState;

enum class ExportStatus { NothingToExport, Cancelled, Written, WriteFailed };
struct ExportResult {
  ExportStatus status = ExportStatus::NothingToExport;
  int lines = 0;     // addresses in the file (when written)
  std::string path;  // the chosen file, file-system form
  int error = 0;     // WriteFailed: the errno
};
// 按钮_导出: asks for the file and writes every address; the outcome for callers that report it.
ExportResult ExportLinks(AppState& state);
// The same into the file named (file-system form), without a dialog.
ExportResult ExportLinksTo(AppState& state, const std::string& fsPath);

// The export file's bytes: every address followed by CR LF.
std::string LinksFileText(const std::vector<std::string>& addresses);
// Creates or replaces the file as one step; false (with *error the errno) when it could not
// be written completely, in which case the file it was to replace is unchanged.
bool WriteWholeFile(const std::string& fsPath, const std::string& bytes, int* error = nullptr);

}  // namespace moque
