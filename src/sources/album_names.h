// Album rows of the open web name the folders their pictures go to. A title that cleans to
// nothing as a file name (one GBK cannot hold, or only dots) would put the pictures of every
// such album together in the owner's folder, so such a row gets a visible name of its own.
#pragma once
#include <string>

namespace moque {

// name when it makes a folder name; else the last path segment of address when GBK holds it
// and it makes one; else "相册" and number (the row's place in the album list, from 1).
std::string AlbumRowName(const std::string& name, const std::string& address, int number);

}  // namespace moque
