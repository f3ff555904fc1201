/*
 * Declares the readers that turn Yupoo VIP pages into album and photo rows, and the descriptor
 * that hands them out.
 */
#pragma once
#include <string>

#include "state/source_descriptor.h"

namespace moque {

void ReadAlbumListVip(const ReadContext& context, const std::string& firstPage, ReadSink& sink);
void ReadPhotoListVip(const ReadContext& context, const std::string& firstPage, const std::string& albumAddress,
                      const std::string& albumName, ReadSink& sink);
const SourceDescriptor& SourceVip();

}  // namespace moque
