// Any web page as an album source: the page and the same-site pages it links to through a
// picture are the albums, the pictures of a page (and of the pages after it) its photos.
#pragma once
#include <string>

#include "state/source_descriptor.h"

namespace moque {

// The user is the page's address; both readers fetch their pages themselves, as the
// page's text encoding may be named only in the answer's Content-Type header.
void ReadAlbumListWeb(const ReadContext& context, const std::string& firstPage, ReadSink& sink);
void ReadPhotoListWeb(const ReadContext& context, const std::string& firstPage, const std::string& albumAddress,
                      const std::string& albumName, ReadSink& sink);
const SourceDescriptor& SourceWeb();

}  // namespace moque
