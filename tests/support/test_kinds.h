// The built-in kinds with one kind's readers swapped for a test's: the album reader finds
// nothing, the photo reader is the test's.
#pragma once
#include <string>

#include "sources/source_table.h"

namespace moque::test {

inline SourceList KindsWithPhotoReader(const std::string& key, PhotoReader photos) {
  SourceList kinds = BuiltInSources();
  SourceDescriptor& kind = kinds[KindIndexOfKey(kinds, key)];
  kind.readAlbums = [](const ReadContext&, const std::string&, ReadSink&) {};
  kind.readPhotos = std::move(photos);
  return kinds;
}

}  // namespace moque::test
