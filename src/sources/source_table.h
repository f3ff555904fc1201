// The table of the built-in kinds, and reading through a kind's descriptor.
#pragma once
#include <string>

#include "http/failure_reason.h"
#include "state/source_descriptor.h"

namespace moque {

struct AppState;

// The built-in kinds in the order of the kind box: 51, 163, yupoo, VIPyupoo, google, baidu, sohu,
// then web (any page).
const SourceList& BuiltInSources();
// The kinds the state reads with: its own list, or the built-in table.
const SourceList& KindsOf(const AppState& state);
// The index of the kind with this key (keys compare exactly); -1 when there is none.
int KindIndexOfKey(const SourceList& kinds, const std::string& key);

// Fetches the first page of the state's current user at the kind's album-list address and
// gives it to the kind's album reader, which fills the state's album list. Returns the last
// failure of the reading's page requests (None when every page came).
FailureReason ReadAlbumsOfKind(AppState& state, const SourceDescriptor& kind);
// Fetches the first page of an album row at the kind's photo-list address ("oo" when that is
// no web address) and gives it to the kind's photo reader, which fills the photo list.
// Returns the reading's failure as ReadAlbumsOfKind does.
FailureReason ReadPhotosOfKind(AppState& state, const SourceDescriptor& kind, const std::string& albumAddress,
                               const std::string& albumName);

}  // namespace moque
