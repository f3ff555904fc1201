// The window-free part of the main window's "created" handler.
#pragma once
#include <string>

#include "app/recipe_kinds.h"
#include "app/run_choices.h"

namespace moque {

struct AppState;

// The demo's settings file: "config-demo.ini" in the folder of the real one (beside the
// program, in ~/.config/moque/, or beside the file MOQUE_CONFIG names), never the real one,
// so that a demo remembers nothing into the user's settings.
std::string DemoConfigPath();
// The settings file a start uses: DefaultConfigPath, or DemoConfigPath for a demo.
std::string StartUpConfigPath(bool demo);

// Sets ConfigPath (StartUpConfigPath), writes the greeting entry, fills 组合框_相册类型 with
// the source kinds and loads the settings into the controls. The front end does the rest
// (skin, tooltips, tray icon, title) around it. A state without kinds of its own gets the
// built-in ones and the recipes (LoadStartUpKinds); the recipes left out are logged.
void StartUpCore(AppState& state, bool demo = false);
// The same with kinds loaded before (a front end that needs them before the state exists),
// and the command line's choices over the settings file's; gives the merged choices.
MergedChoices StartUpCore(AppState& state, bool demo, StartUpKinds kinds,
                          const std::vector<ChoiceText>& commandLine = {});

}  // namespace moque
