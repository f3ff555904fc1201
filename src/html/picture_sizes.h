// Sizes of one picture. Galleries show a picture as a thumbnail, a slide or web size and the
// original, under names that say which (thumb_a.jpg, a_t.jpg, a-300x200.jpg, slides/a.jpg,
// a.jpg?fit=640,480, a.jpg?w=300): such addresses share a key, and of one key the original,
// else the largest size, is the one worth saving.
#pragma once
#include <string>
#include <vector>

#include "html/web_page.h"

namespace moque {

// The address with the marks of a size taken out: the same for every size of one picture.
std::string PictureSizeKey(const std::string& address);
// How large a size its name says it is: higher is larger; a name without a mark of size
// (the original, usually) ranks above every marked one.
int PictureSizeRank(const std::string& address);
// A WordPress upload's original: the -WxH suffix and Photon's resizing query removed, for
// addresses of wp-content/uploads and the Photon hosts; other addresses come back unchanged.
std::string WordPressOriginal(const std::string& address);
// Pictures merged by size key: each picture once, at the place it first came, with the address
// of the largest size found (an address the page called the original first of all).
void MergePictureSizes(std::vector<WebPicture>& pictures);

}  // namespace moque
