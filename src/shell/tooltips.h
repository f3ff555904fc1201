// The hover texts of the main window's controls.
#pragma once
#include <utility>
#include <vector>

#include "state/control_window.h"

namespace moque {

class MainWindow;

// The controls with a tooltip and their texts (UTF-8), in the order they are added.
const std::vector<std::pair<Control, const char*>>& ToolTipTexts();
void AddToolTips(MainWindow& window);

}  // namespace moque
