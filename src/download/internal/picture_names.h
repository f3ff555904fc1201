// Where a picture goes: its directory and file name, all GBK texts joined with "/".
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "download/run_options.h"

namespace moque::download {

// A file or folder name may take 255 bytes in the file system's (UTF-8) form.
inline constexpr size_t kMaxNameBytes = 255;

// The four bytes that end the address, less any "/", "\\" or control byte, so that no
// address can lead the file out of its folder.
std::string PictureExtension(const std::string& address);

// For kinds that name files from the address's path: the last part of the path (query and
// fragment left out, percent escapes decoded) from its last dot on, when that is a dot and
// one to five letters or digits (".jpg", ".webp", ".JPEG"); "" when it ends otherwise.
std::string PathExtension(const std::string& address);

// The base name by naming mode: the sequence number of the row (five digits at least), the file name
// of the address without the address's last four bytes, or the sanitized title (the
// sequence number when that is empty or dots and blanks alone); "" for any other mode.
// With fromPath, the file name mode takes the last part of the path without PathExtension,
// in GBK and sanitized (the sequence number when nothing of it remains).
std::string PictureBaseName(NameMode nameMode, int row, const std::string& address, const std::string& title,
                            bool fromPath = false);

// A prefix or suffix as a file name can hold it: without "/", "\\" or control bytes, so it
// never leads out of the album folder nor breaks a line.
std::string NamePart(const std::string& text);

// "-" and the last four digits of n: the n-th rename tail.
std::string RenameTail(int n);

// folder + "/" (unless it ends with one) + user + "/" + album + "/".
std::string PictureDirectory(const std::string& saveFolder, const std::string& user, const std::string& album);

// prefix + base + tails + suffix + extension, cut to kMaxNameBytes keeping the tails and the
// extension whole and shortening the longest of prefix, base and suffix first, always at a
// character boundary.
std::string PictureFileName(const std::string& prefix, const std::string& base, const std::string& tails,
                            const std::string& suffix, const std::string& extension);

// The highest sequence number among the file names in the folder (file-system form) that
// are prefix, five or more digits, any rename tails, suffix and an extension; 0 when none.
int HighestSequenceNumber(const std::string& folder, const std::string& prefix, const std::string& suffix);

// The longest head of a GBK text whose UTF-8 form takes at most maxBytes bytes, ending at a
// character boundary.
std::string CutToUtf8Bytes(const std::string& gbk, size_t maxBytes);

}  // namespace moque::download
