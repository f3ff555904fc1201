// Reading the command line's kind and album-list arguments.
#pragma once
#include <set>
#include <string>

#include "state/source_descriptor.h"

namespace moque::cli {

// KIND: the index in the kind list or the key ("51", "163", "yupoo", a recipe's ...); -1
// when neither. Without a list: the built-in table.
int ParseKind(const std::string& text, const SourceList& kinds);
int ParseKind(const std::string& text);
std::string KindRange();    // "0-7"
std::string KindChoices();  // "0-7 or one of 51 163 ...", for messages and the help

// LIST: "all", or album row numbers from 1 and ranges separated by commas ("1,3-5").
struct AlbumSelection {
  bool all = false;
  std::set<int> numbers;  // from 1
};
bool ParseAlbumList(const std::string& text, AlbumSelection* selection, std::string* error);
// The first number beyond count, or 0 when every number names an album.
int FirstOutOfRange(const AlbumSelection& selection, int count);

}  // namespace moque::cli
