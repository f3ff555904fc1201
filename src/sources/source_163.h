#pragma once
#include <string>

#include "state/source_descriptor.h"

namespace moque {

void ReadAlbumList163(const ReadContext& context, const std::string& firstPage, ReadSink& sink);
void ReadPhotoList163(const ReadContext& context, const std::string& firstPage, const std::string& albumAddress,
                      const std::string& albumName, ReadSink& sink);
const SourceDescriptor& Source163();

}  // namespace moque
