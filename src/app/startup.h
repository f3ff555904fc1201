// The window-free part of the main window's "created" handler.
#pragma once

namespace moque {

struct AppState;

// Sets ConfigPath (DefaultConfigPath), writes the greeting entry, fills 组合框_相册类型 with
// the source kinds and loads the settings into the controls. The front end does the rest
// (skin, tooltips, tray icon, title) around it.
void StartUpCore(AppState& state);

}  // namespace moque
