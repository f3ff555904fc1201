// Recipe values, templates and addresses.
#include "recipes/recipe_text.h"

#include <cctype>

#include "text/text_ops.h"

namespace moque {
namespace {

// Only text is lowered before the comparison, so prefix must be passed in lower case or it can
// never match.
bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && ToLowerText(text.substr(0, prefix.size())) == prefix;
}

// The length of a leading "scheme:" (letters, digits, + - . after a letter), 0 without one.
size_t SchemeLength(const std::string& text) {
  // The cast matters: a GBK byte held in a signed char would be negative, which isalpha does not
  // accept.
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return 0;
  for (size_t i = 1; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == ':') return i + 1;
    // A character that cannot belong to a scheme ends the search, so the colon in "/a:b" is not
    // taken for one.
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return 0;
  }
  return 0;
}

}  // namespace

std::string TrimRecipeBlanks(const std::string& text) {
  const size_t b = text.find_first_not_of(" \t\r");
  // Without this return a text of blanks only would pass npos to substr, which throws.
  if (b == std::string::npos) return {};
  return text.substr(b, text.find_last_not_of(" \t\r") - b + 1);
}

std::vector<std::string> SplitRecipeValue(const std::string& value) {
  // Starting with one part means an empty value yields one empty part, and "a||b" yields three
  // with the middle one empty.
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    // GBK's second bytes include '|' and '\\' (0x7C, 0x5C): a lead byte takes its trail along.
    if (static_cast<unsigned char>(c) >= 0x81 && i + 1 < value.size()) {
      parts.back() += {c, value[++i]};
      continue;
    }
    if (c == '|') {
      parts.emplace_back();
      continue;
    }
    // A backslash at the very end has nothing to escape and is kept. A lead byte without a trail
    // also lands here and is copied alone.
    if (c != '\\' || i + 1 == value.size()) {
      parts.back() += c;
      continue;
    }
    const char n = value[++i];
    switch (n) {
      case '|': parts.back() += '|'; break;
      case 's': parts.back() += ' '; break;
      case 't': parts.back() += '\t'; break;
      case 'n': parts.back() += '\n'; break;
      case 'r': parts.back() += '\r'; break;
      case '\\': parts.back() += '\\'; break;
      default: parts.back() += std::string{'\\', n};
    }
  }
  return parts;
}

bool ParsePageBound(const std::string& value, int* first, int* last) {
  // The first ".." divides the value, so "1...5" leaves ".5" as the upper bound and is refused.
  const size_t dots = value.find("..");
  if (dots == std::string::npos) return false;
  const std::string a = TrimRecipeBlanks(value.substr(0, dots));
  const std::string b = TrimRecipeBlanks(value.substr(dots + 2));
  auto number = [](const std::string& text, int* out) {
    // Six digits at most keep the number well inside int, so stoi cannot throw. Signs and inner
    // blanks are refused too.
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    *out = std::stoi(text);
    return true;
  };
  // The difference is one less than the page count: 1..500 gives 499 and passes, 1..501 gives 500
  // and fails. A false result may still have written *first or both outputs, so callers must not
  // use them then.
  return number(a, first) && number(b, last) && *first <= *last && *last - *first < kMaxRecipePages;
}

// Stops at the first problem and describes it in message, which stays untouched when the template
// passes.
bool CheckTemplate(const std::string& text, RecipeRuleKind kind, bool photos, std::string* message) {
  bool hasUser = false, hasAlbum = false;
  for (size_t open = text.find('{'); open != std::string::npos; open = text.find('{', open + 1)) {
    const size_t close = text.find('}', open);
    // A brace that is never closed is ordinary text here, and FillTemplate copies it as such.
    if (close == std::string::npos) break;
    const std::string name = text.substr(open + 1, close - open - 1);
    // The album placeholders are known only when photos is set, and {text} only for an Open rule.
    const bool known = name == "user" || name == "page" || (photos && (name == "album" || name == "name")) ||
                       (kind == RecipeRuleKind::Open && name == "text");
    if (!known) {
      *message = "unknown placeholder {" + name + "}";
      return false;
    }
    hasUser = hasUser || name == "user";
    hasAlbum = hasAlbum || name == "album" || name == "name";
  }
  const size_t scheme = SchemeLength(text);
  // A scheme length of 0 means a relative template, which passes this test whatever its kind.
  if (scheme > 0 && !StartsWithNoCase(text, "http://") && !StartsWithNoCase(text, "https://")) {
    *message = "only http:// and https:// addresses are fetched";
    return false;
  }
  // What the user types chooses a page of the site, never the site or a login to it.
  if (scheme > 0) {
    // The scheme test above guarantees that "://" is present, so adding 3 lands on the first
    // character of the host.
    const size_t start = text.find("://") + 3;
    const std::string authority = text.substr(start, text.find_first_of("/?#", start) - start);
    if (authority.find("{user}") != std::string::npos) {
      *message = "{user} may stand in the path or the query, not in the host";
      return false;
    }
  }
  if (kind != RecipeRuleKind::Address) return true;
  // {album} may begin the template because FillTemplate inserts it unescaped, so it can supply the
  // scheme and host itself.
  if (scheme == 0 && text.rfind("{album}", 0) != 0) {
    *message = "the template must begin with http:// or https://" + std::string(photos ? " or {album}" : "");
    return false;
  }
  if (!photos && !hasUser) {
    *message = "the template has no {user}";
    return false;
  }
  if (photos && !hasAlbum) {
    *message = "the template names no album: use {album} or {name}";
    return false;
  }
  return true;
}

// Works in one pass over the template: inserted values are not searched again, so a "{page}"
// inside a value stays literal.
std::string FillTemplate(const std::string& text, const std::map<std::string, std::string>& values) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const size_t close = text[i] == '{' ? text.find('}', i) : std::string::npos;
    const auto found = close == std::string::npos ? values.end() : values.find(text.substr(i + 1, close - i - 1));
    // Only the brace is copied when the name is unknown or unclosed, and the scan goes on right
    // behind it. With user = bob, "{{user}" becomes "{bob".
    if (found == values.end()) {
      out += text[i];
      continue;
    }
    // Moves to the closing brace; the loop's own increment then steps past it.
    i = close;
    if (found->first == "album") {
      out += found->second;
      continue;
    }
    // In the query "&", "=" and "+" would split the value or turn into a space.
    const bool inQuery = out.find('?') != std::string::npos;
    // Unsigned bytes keep b >> 4 within the 16 hex digits. Bytes from 0x80 up pass through
    // unescaped, so GBK text keeps its encoding.
    for (unsigned char b : found->second) {
      const bool shaping = b <= 0x20 || b == 0x7F || b == '/' || b == '?' || b == '#' || b == '@' || b == ':' ||
                           b == '%' || b == '\\' || (inQuery && (b == '&' || b == '=' || b == '+'));
      // For example, "a/b c" becomes "a%2Fb%20c".
      if (shaping) out += {'%', kHex[b >> 4], kHex[b & 15]};
      else out += static_cast<char>(b);
    }
  }
  return out;
}

std::string ResolveRecipeAddress(const std::string& base, const std::string& reference) {
  const std::string ref = TrimRecipeBlanks(reference);
  if (ref.empty() || SchemeLength(ref) > 0) return ref;
  const size_t schemeEnd = base.find("://");
  if (schemeEnd == std::string::npos) return ref;
  // Must come before the test for a single "/", which would otherwise put this host behind the
  // base's own. The substr keeps the scheme with its colon.
  if (ref.rfind("//", 0) == 0) return base.substr(0, schemeEnd + 1) + ref;
  const size_t pathStart = base.find_first_of("/?#", schemeEnd + 3);
  // Without a path, query or fragment pathStart is npos, and the whole base is the origin.
  const std::string origin = base.substr(0, pathStart);
  const std::string rest = pathStart == std::string::npos ? "" : base.substr(pathStart);
  const std::string path = rest.substr(0, rest.find_first_of("?#"));
  if (ref[0] == '/') return origin + ref;
  if (ref[0] == '?') return origin + path + ref;
  // A fragment replaces only the base's fragment; its path and query remain.
  if (ref[0] == '#') return origin + rest.substr(0, rest.find('#'));
  const size_t slash = path.rfind('/');
  return origin + (slash == std::string::npos ? "/" : path.substr(0, slash + 1)) + ref;
}

bool IsRecipeAddress(const std::string& address) {
  size_t prefix = 0;
  if (StartsWithNoCase(address, "http://")) prefix = 7;
  else if (StartsWithNoCase(address, "https://")) prefix = 8;
  // Refuses an address that ends after the slashes or has a third slash where the host should
  // begin.
  if (prefix == 0 || address.size() == prefix || address[prefix] == '/') return false;
  // The unsigned type keeps GBK bytes from comparing as negative and being refused as control
  // bytes. A blank, 0x20, is let through.
  for (unsigned char b : address)
    if (b < 0x20 || b == 0x7F) return false;
  return true;
}

}  // namespace moque
