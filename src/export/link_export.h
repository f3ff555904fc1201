// Exporting the picture addresses to a text file, and handing them to the download manager.
#pragma once
#include <string>

namespace moque {

struct AppState;

void ExportLinks(AppState& state);    // 按钮_导出
void SendToThunder(AppState& state);  // 按钮_迅雷

}  // namespace moque
