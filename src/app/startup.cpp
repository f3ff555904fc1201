/*
 * Picks the settings file of a start, gives the state its source kinds if it has none, then lists
 * them and loads the settings.
 */
#include "app/startup.h"

#include "state/app_state.h"
#include "app/settings.h"
#include "app/list_reading.h"

namespace moque {

std::string DemoConfigPath() {
  const std::string real = DefaultConfigPath();
  const size_t slash = real.find_last_of('/');
  const std::string demo = (slash == std::string::npos ? std::string() : real.substr(0, slash + 1)) + "config-demo.ini";
  // With "/a/x.ini" the demo gets "/a/config-demo.ini"; if the real file already has that name,
  // ".demo" is added to keep the two apart.
  return demo == real ? real + ".demo" : demo;
}

std::string StartUpConfigPath(bool demo) { return demo ? DemoConfigPath() : DefaultConfigPath(); }

void StartUpCore(AppState& state, bool demo) {
  if (state.Sources != nullptr) {
    StartUpCore(state, demo, StartUpKinds{});
    return;
  }
  StartUpCore(state, demo, LoadStartUpKinds(StartUpConfigPath(demo), demo));
}

MergedChoices StartUpCore(AppState& state, bool demo, StartUpKinds kinds, const std::vector<ChoiceText>& commandLine) {
  state.ConfigPath.Set(StartUpConfigPath(demo));
  WriteGreetingEntry(state);
  if (state.Sources == nullptr && !kinds.kinds.empty()) {
    // The kinds are moved into the state before Sources points at them, so the pointer does not
    // outlive this call's argument; kinds.errors stays usable below.
    state.LoadedSources = std::move(kinds.kinds);
    state.Sources = &state.LoadedSources;
  }
  std::vector<std::string> names;
  for (const SourceDescriptor& kind : KindsOf(state)) names.push_back(kind.displayName);
  state.Port.ShowKinds(names);
  MergedChoices merged = LoadSettings(state, commandLine);
  for (const std::string& error : kinds.errors) LogLine(state, error);
  return merged;
}

}  // namespace moque
