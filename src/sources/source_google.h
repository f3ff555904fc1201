#pragma once
#include <string>

#include "state/source_descriptor.h"

namespace moque {

void ReadAlbumListGoogle(const ReadContext& context, const std::string& firstPage, ReadSink& sink);
void ReadPhotoListGoogle(const ReadContext& context, const std::string& firstPage, const std::string& albumAddress,
                         const std::string& albumName, ReadSink& sink);
const SourceDescriptor& SourceGoogle();

}  // namespace moque
