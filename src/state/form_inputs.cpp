/*
 * Turns an index into a choice by a range check and a cast: with a count of 3, index 2 is the last
 * choice and 3 gives None.
 */
#include "state/form_inputs.h"

namespace moque {

namespace {

template <class Choice>
Choice FromIndex(int index, int count) {
  return index >= 0 && index < count ? static_cast<Choice>(index) : Choice::None;
}

}  // namespace

NameMode NameModeFromIndex(int index) { return FromIndex<NameMode>(index, 3); }
DuplicatePolicy DuplicatePolicyFromIndex(int index) { return FromIndex<DuplicatePolicy>(index, 3); }
DownloadMode DownloadModeFromIndex(int index) { return FromIndex<DownloadMode>(index, 2); }

}  // namespace moque
