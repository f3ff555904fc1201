// Code-page conversions. The ANSI code page is GBK (CP936) whatever the machine's locale;
// glibc iconv does the GBK side, the UTF-8 and UTF-16 decoding is ours so that malformed
// input turns into U+FFFD (and so "?") instead of ending the conversion.
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "text/text_ops.h"

namespace moque {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// One descriptor per thread and direction: an iconv_t must not be shared between threads.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

Iconv& ToGbk() {
  thread_local Iconv cd("CP936", "UTF-32LE");
  return cd;
}

Iconv& FromGbk() {
  thread_local Iconv cd("UTF-8", "CP936");
  return cd;
}

// Runs cd over all of input into a buffer of firstSize bytes that grows as needed. At each
// sequence iconv cannot take, badSequence(in, inLeft, errno, standIn) chooses the text written
// in its place and returns how many input bytes it stands for.
template <class BadSequence>
std::string ConvertAll(Iconv& cd, std::string input, size_t firstSize, BadSequence badSequence) {
  std::string out(firstSize, '\0');
  std::string standIn;
  char* in = input.data();
  size_t inLeft = input.size();
  size_t used = 0;
  iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
  while (inLeft > 0) {
    if (out.size() - used < 8) out.resize(out.size() * 2);
    char* o = out.data() + used;
    size_t oLeft = out.size() - used;
    const size_t r = iconv(cd.get(), &in, &inLeft, &o, &oLeft);
    const int error = errno;
    used = out.size() - oLeft;
    if (r != static_cast<size_t>(-1)) break;
    if (error == E2BIG) continue;
    const size_t skip = std::min(badSequence(in, inLeft, error, standIn), inLeft);
    out.replace(used, standIn.size(), standIn);
    used += standIn.size();
    in += skip;
    inLeft -= skip;
  }
  out.resize(used);
  return out;
}

bool AllAscii(const std::u32string& codes) {
  for (char32_t c : codes)
    if (c >= 0x80) return false;
  return true;
}

// Code points as GBK; a character GBK cannot hold becomes standIn, one per character.
std::string CodePointsToGbk(const std::u32string& codes, const char* standIn = "?") {
  std::string out;
  if (AllAscii(codes)) {
    out.assign(codes.begin(), codes.end());
    return out;
  }
  Iconv& cd = ToGbk();
  if (!cd.ok()) {
    for (char32_t c : codes)
      if (c < 0x80) out += static_cast<char>(c);
      else out += standIn;
    return out;
  }
  std::string input;
  input.reserve(codes.size() * 4);
  for (char32_t c : codes) {
    for (int shift = 0; shift < 32; shift += 8) input += static_cast<char>((c >> shift) & 0xFF);
  }
  // Not representable (or, which cannot happen, not a whole unit): the default character.
  auto unheld = [standIn](const char*, size_t inLeft, int, std::string& written) {
    written = standIn;
    return std::min<size_t>(4, inLeft);
  };
  return ConvertAll(cd, std::move(input), codes.size() * 2 + 8, unheld);
}

// UTF-8 as code points, each malformed part (the longest prefix of a well-formed sequence,
// or one byte) as U+FFFD. Stops before the first U+0000 when stopAtZero.
std::u32string DecodeUtf8(const std::string& bytes, bool stopAtZero) {
  std::u32string codes;
  codes.reserve(bytes.size());
  const size_t n = bytes.size();
  auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  for (size_t i = 0; i < n;) {
    const unsigned char b = at(i);
    if (b < 0x80) {
      if (b == 0 && stopAtZero) break;
      codes += b;
      ++i;
      continue;
    }
    int extra;
    unsigned char low = 0x80, high = 0xBF;  // range of the first continuation byte
    char32_t code;
    if (b >= 0xC2 && b <= 0xDF) {
      extra = 1, code = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      extra = 2, code = b & 0x0F;
      if (b == 0xE0) low = 0xA0;
      if (b == 0xED) high = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      extra = 3, code = b & 0x07;
      if (b == 0xF0) low = 0x90;
      if (b == 0xF4) high = 0x8F;
    } else {
      codes += kReplacement;
      ++i;
      continue;
    }
    size_t j = i + 1;
    bool good = true;
    for (int k = 0; k < extra; ++k, ++j) {
      const unsigned char lo = k == 0 ? low : 0x80;
      const unsigned char hi = k == 0 ? high : 0xBF;
      if (j >= n || at(j) < lo || at(j) > hi) {
        good = false;
        break;
      }
      code = (code << 6) | (at(j) & 0x3F);
    }
    codes += good ? code : kReplacement;
    i = j;
  }
  return codes;
}

// Whether bytes are well-formed UTF-8, eight ASCII bytes at a time where it can.
bool WellFormedUtf8(const std::string& bytes) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char* end = p + bytes.size();
  while (p < end) {
    if (end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      if ((word & 0x8080808080808080ull) == 0) {
        p += 8;
        continue;
      }
    }
    const unsigned char b = *p;
    if (b < 0x80) {
      ++p;
      continue;
    }
    int extra;
    unsigned char low = 0x80, high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      extra = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      extra = 2;
      low = b == 0xE0 ? 0xA0 : 0x80;
      high = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
      extra = 3;
      low = b == 0xF0 ? 0x90 : 0x80;
      high = b == 0xF4 ? 0x8F : 0xBF;
    } else {
      return false;
    }
    if (end - p <= extra || p[1] < low || p[1] > high) return false;
    for (int k = 2; k <= extra; ++k)
      if (p[k] < 0x80 || p[k] > 0xBF) return false;
    p += extra + 1;
  }
  return true;
}

}  // namespace

std::string WideToAnsi(const std::string& bytes) {
  // Code units up to the first zero one; an odd last byte is a unit with a zero high byte,
  // as the terminating zero appended after it makes it.
  std::u32string codes;
  codes.reserve(bytes.size() / 2 + 1);
  const size_t units = (bytes.size() + 1) / 2;
  auto unit = [&](size_t k) -> char32_t {
    const unsigned char lo = static_cast<unsigned char>(bytes[2 * k]);
    const unsigned char hi = 2 * k + 1 < bytes.size() ? static_cast<unsigned char>(bytes[2 * k + 1]) : 0;
    return lo | (hi << 8);
  };
  for (size_t k = 0; k < units; ++k) {
    const char32_t u = unit(k);
    if (u == 0) break;
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
      const char32_t next = unit(k + 1);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        codes += 0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00);
        ++k;
        continue;
      }
    }
    codes += (u >= 0xD800 && u <= 0xDFFF) ? kReplacement : u;
  }
  return CodePointsToGbk(codes);
}

std::string Utf8ToAnsi(const std::string& bytes) { return CodePointsToGbk(DecodeUtf8(bytes, true)); }

std::string Utf8ToGbk(const std::string& utf8) { return CodePointsToGbk(DecodeUtf8(utf8, false)); }

std::string Utf8ToGbkOmitting(const std::string& utf8) { return CodePointsToGbk(DecodeUtf8(utf8, false), ""); }

bool FitsGbk(const std::string& utf8) { return GbkToUtf8(Utf8ToGbk(utf8)) == utf8; }

std::string ValidUtf8(std::string bytes) {
  // Most pages are clean: a quick pass finds that out, and only the others are rebuilt.
  if (WellFormedUtf8(bytes)) return bytes;
  const std::u32string codes = DecodeUtf8(bytes, false);
  std::string out;
  out.reserve(bytes.size() + 16);
  for (char32_t c : codes) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::optional<std::string> CharsetToUtf8(const std::string& bytes, const std::string& charset) {
  Iconv cd("UTF-8", charset.c_str());
  if (!cd.ok()) return std::nullopt;
  auto replacement = [](const char*, size_t, int, std::string& standIn) {
    standIn = "\xEF\xBF\xBD";
    return size_t{1};
  };
  return ConvertAll(cd, bytes, bytes.size() * 2 + 8, replacement);
}

std::string GbkToUtf8(const std::string& gbk) {
  bool ascii = true;
  for (char c : gbk) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return gbk;
  Iconv& cd = FromGbk();
  static const char kFffd[] = "\xEF\xBF\xBD";
  std::string out;
  if (!cd.ok()) {
    for (char c : gbk) {
      if (static_cast<unsigned char>(c) < 0x80) out += c;
      else out += kFffd;
    }
    return out;
  }
  auto replacement = [](const char* in, size_t inLeft, int error, std::string& standIn) {
    standIn = kFffd;
    // An invalid pair whose second byte is ASCII gives that byte back; otherwise both go.
    const unsigned char lead = static_cast<unsigned char>(in[0]);
    if (error == EILSEQ && lead >= 0x81 && lead <= 0xFE && inLeft >= 2 && static_cast<unsigned char>(in[1]) >= 0x80)
      return size_t{2};
    return size_t{1};
  };
  // GBK pairs become three UTF-8 bytes at most.
  return ConvertAll(cd, gbk, gbk.size() * 2 + 8, replacement);
}

std::string DecodeUnicodeEscapes(const std::string& text) {
  if (text.empty()) return {};
  const std::vector<std::string> parts = SplitText(text, "\\u");
  if (parts.empty()) return {};
  // A half is read as "0x" + its bytes: hexadecimal digits as far as they go, 0 when none.
  auto hexHalf = [](const std::string& half) {
    unsigned value = 0;
    for (char c : half) {
      int digit;
      if (c >= '0' && c <= '9') digit = c - '0';
      else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      else break;
      value = value * 16 + static_cast<unsigned>(digit);
    }
    return static_cast<char>(value & 0xFF);
  };
  auto decodeGroup = [&](const std::string& group) {
    std::string units;
    for (int k = 1; k <= TextLength(group); k += 4) {
      const std::string q = TextMid(group, k, 4);
      units += hexHalf(TextRight(q, 2));
      units += hexHalf(TextLeft(q, 2));
    }
    units.append(2, '\0');
    return WideToAnsi(units);
  };
  std::string out = parts[0];
  for (size_t i = 1; i < parts.size(); ++i) {
    const std::string& e = parts[i];
    out += decodeGroup(TextLeft(e, 4));
    out += TextRight(e, TextLength(e) - 4);
  }
  return out;
}

}  // namespace moque
