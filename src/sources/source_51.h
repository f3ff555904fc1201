#pragma once
#include <string>

#include "state/source_descriptor.h"

namespace moque {

void ReadAlbumList51(const ReadContext& context, const std::string& firstPage, ReadSink& sink);
void ReadPhotoList51(const ReadContext& context, const std::string& firstPage, const std::string& albumAddress,
                     const std::string& albumName, ReadSink& sink);
const SourceDescriptor& Source51();

}  // namespace moque
