#include "app/startup.h"

#include "app/app_state.h"
#include "app/settings.h"
#include "sources/source_dispatch.h"

namespace moque {

void StartUpCore(AppState& state) {
  state.ConfigPath.Set(DefaultConfigPath());
  WriteGreetingEntry(state);
  for (const SourceKind& kind : SourceKinds()) state.Port.AddItem(Control::组合框_相册类型, kind.displayName);
  LoadSettings(state);
}

}  // namespace moque
