/*
 * Declares the readers for Yupoo's REST answers and their descriptor; album rows here carry an
 * album id, not an address.
 */
#pragma once
#include <string>

#include "state/source_descriptor.h"

namespace moque {

void ReadAlbumListYupoo(const ReadContext& context, const std::string& firstPage, ReadSink& sink);
void ReadPhotoListYupoo(const ReadContext& context, const std::string& firstPage, const std::string& albumAddress,
                        const std::string& albumName, ReadSink& sink);
const SourceDescriptor& SourceYupoo();

}  // namespace moque
