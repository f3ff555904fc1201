#pragma once
#include <string>

#include "state/source_descriptor.h"

namespace moque {

void ReadAlbumListSohu(const ReadContext& context, const std::string& firstPage, ReadSink& sink);
void ReadPhotoListSohu(const ReadContext& context, const std::string& firstPage, const std::string& albumAddress,
                       const std::string& albumName, ReadSink& sink);
const SourceDescriptor& SourceSohu();

}  // namespace moque
