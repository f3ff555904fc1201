// Galleries whose pictures are data: the picture list a gallery script reads (a JSON file,
// a JSON block of the page, schema.org ImageObjects). Each object that offers a picture in
// one or more sizes is one picture, taken at its original, else at its largest size.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "html/web_page.h"

namespace moque {

// The quoted strings of a script that name a JSON file ("data.json", '/a/b.json?v=2'), as
// written, added to names when new: the picture lists gallery scripts load by name.
void AddJsonNames(std::string_view script, std::vector<std::string>& names);

// text: JSON (anything else gives nothing); base: the address its relative addresses resolve
// against (the page's: gallery scripts load their pictures relative to the page).
// name, when given, gets the gallery's own name: the document's top-level "name" or "title"
// (UTF-8, "" when none).
std::vector<WebPicture> PicturesOfJson(const std::string& text, const std::string& base, std::string* name = nullptr);

}  // namespace moque
