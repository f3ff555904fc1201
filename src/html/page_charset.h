// The text encoding of a page, as browsers find it: a byte order mark, then the charset of
// the Content-Type header, then a <meta> declaring one within the first 1024 bytes; UTF-8
// when nothing says otherwise.
#pragma once
#include <string>
#include <string_view>

namespace moque {

// The charset named by a Content-Type value ("" when it names none), lower case.
std::string ContentTypeCharset(const std::string& contentType);
// The charset a <meta charset> or <meta http-equiv content="...charset=..."> declares within
// the first 1024 bytes of body ("" when none), lower case.
std::string MetaCharset(std::string_view body);
// The iconv name for a charset label: GBK and GB2312 are read as GB18030, their superset,
// Big5 as Big5-HKSCS and Latin-1 as windows-1252, as browsers read them; "UTF-8" for
// labels that declare UTF-8 or UTF-16 (a page that came as text is no UTF-16) and for "".
std::string IconvCharset(const std::string& label);
// The page as well-formed UTF-8 without zero bytes: decoded from the charset found,
// UTF-8 when iconv does not know it.
std::string PageTextAsUtf8(std::string_view body, const std::string& contentType);

}  // namespace moque
