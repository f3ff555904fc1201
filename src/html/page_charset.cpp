/*
 * Turns the raw bytes of a page into UTF-8 text the parser can read to its end. PageTextAsUtf8
 * lets a byte order mark decide alone; without one it takes the Content-Type label, then that of a
 * meta tag, and IconvCharset maps the label to a converter name. Both label searches go through
 * CharsetAfter, which expects lower-case text. No state is kept between calls.
 */
#include "html/page_charset.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "text/text_ops.h"

namespace moque {
namespace {

constexpr size_t kPrescanBytes = 1024;

std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

bool IsLabelChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' || c == ':';
}

// The value after "charset" at or after from in text (lower case): '=', optional quotes.
std::string CharsetAfter(const std::string& text, size_t from, size_t end) {
  // A hit without a value is passed over: in "charset; charset=gbk" the first meets ';' and the
  // second gives "gbk". Stopping at end keeps one meta tag from taking the charset of the next.
  for (size_t at = text.find("charset", from); at < end; at = text.find("charset", at + 7)) {
    size_t i = at + 7;
    while (i < end && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i >= end || text[i] != '=') continue;
    ++i;
    while (i < end && (std::isspace(static_cast<unsigned char>(text[i])) || text[i] == '"' || text[i] == '\'')) ++i;
    size_t stop = i;
    while (stop < end && IsLabelChar(text[stop])) ++stop;
    if (stop > i) return text.substr(i, stop - i);
  }
  return "";
}

}  // namespace

std::string ContentTypeCharset(const std::string& contentType) {
  const std::string lower = Lower(contentType);
  return CharsetAfter(lower, 0, lower.size());
}

std::string MetaCharset(std::string_view body) {
  const std::string head = Lower(body.substr(0, std::min(body.size(), kPrescanBytes)));
  for (size_t at = head.find("<meta"); at != std::string::npos; at = head.find("<meta", at + 5)) {
    // A tag cut off by the prescan limit has no '>', so the end of head closes it.
    const size_t close = std::min(head.find('>', at), head.size());
    const std::string label = CharsetAfter(head, at, close);
    if (!label.empty()) return label;
  }
  return "";
}

std::string IconvCharset(const std::string& label) {
  const std::string l = Lower(label);
  if (l.empty() || l == "utf8" || l == "unicode-1-1-utf-8" || l.rfind("utf-", 0) == 0 || l.rfind("ucs-", 0) == 0 ||
      l == "unicode")
    return "UTF-8";
  for (const char* gb : {"gb2312", "gbk", "x-gbk", "gb18030", "gb_2312-80", "gb_2312", "chinese", "csgb2312",
                         "csiso58gb231280", "iso-ir-58", "euc-cn", "cp936", "windows-936"})
    if (l == gb) return "GB18030";
  for (const char* big5 : {"big5", "big5-hkscs", "cn-big5", "csbig5", "x-x-big5", "cp950"})
    if (l == big5) return "BIG5-HKSCS";
  for (const char* latin : {"iso-8859-1", "latin1", "l1", "us-ascii", "ascii", "iso8859-1", "cp1252", "windows-1252"})
    if (l == latin) return "WINDOWS-1252";
  return label;
}

std::string PageTextAsUtf8(std::string_view body, const std::string& contentType) {
  std::string charset;
  if (body.size() >= 3 && std::memcmp(body.data(), "\xEF\xBB\xBF", 3) == 0) {
    body.remove_prefix(3);
    charset = "UTF-8";
  } else if (body.size() >= 2 && (std::memcmp(body.data(), "\xFF\xFE", 2) == 0 ||
                                  std::memcmp(body.data(), "\xFE\xFF", 2) == 0)) {
    // Set directly, because IconvCharset would turn a UTF-16 label into UTF-8. The mark must be
    // read before remove_prefix drops it.
    charset = body[0] == '\xFF' ? "UTF-16LE" : "UTF-16BE";
    body.remove_prefix(2);
  } else {
    std::string label = ContentTypeCharset(contentType);
    if (label.empty()) label = MetaCharset(body);
    charset = IconvCharset(label);
  }
  std::string text;
  std::optional<std::string> converted;
  if (charset != "UTF-8") converted = CharsetToUtf8(std::string(body), charset);
  // converted is empty for UTF-8 pages, which skip the conversion, and when CharsetToUtf8 gives no
  // result; both send the original bytes through ValidUtf8.
  text = converted ? std::move(*converted) : ValidUtf8(std::string(body));
  // The parser would take a zero byte for the end of the page.
  if (text.find('\0') != std::string::npos) {
    std::string clean;
    // Each replacement is 2 bytes longer than the zero byte, so the spare 8 cover four of them.
    clean.reserve(text.size() + 8);
    for (char c : text) {
      if (c == '\0') clean += "\xEF\xBF\xBD";
      else clean += c;
    }
    text = std::move(clean);
  }
  return text;
}

}  // namespace moque
