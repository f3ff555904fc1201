#include "html/link_names.h"

#include "text/text_ops.h"

namespace moque {
namespace {

std::string Lower(std::string text) { return LowerAscii(std::move(text)); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool OnlyOf(const std::string& text, const char* allowed) {
  for (char c : text)
    if (!IsDigit(c) && std::string(allowed).find(c) == std::string::npos) return false;
  return true;
}

const char* const kCountWords[] = {"photos", "photo", "pictures", "picture", "images", "image", "items", "item",
                                   "pics", "pic", "files", "file", "videos", "video", "albums", "album",
                                   "\xE5\xBC\xA0",                                      // 张
                                   "\xE5\xBC\xA0\xE7\x85\xA7\xE7\x89\x87",              // 张照片
                                   "\xE5\xBC\xA0\xE5\x9B\xBE\xE7\x89\x87",              // 张图片
                                   "\xE5\xB9\x85", "\xE4\xB8\xAA",                      // 幅 个
                                   "\xE7\x85\xA7\xE7\x89\x87", "\xE5\x9B\xBE\xE7\x89\x87"};  // 照片 图片
const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "sept", "oct", "nov",
                               "dec", "january", "february", "march", "april", "june", "july", "august",
                               "september", "october", "november", "december"};

// A count word, with the number written before it or not ("photos", "6张").
bool IsCountWord(const std::string& token) {
  std::string word = Lower(token);
  size_t digits = 0;
  while (digits < word.size() && IsDigit(word[digits])) ++digits;
  word.erase(0, digits);
  while (!word.empty() && (word.back() == ',' || word.back() == ')' || word.back() == ']')) word.pop_back();
  for (const char* count : kCountWords)
    if (word == count) return true;
  return false;
}

bool IsMonth(const std::string& token) {
  std::string word = Lower(token);
  while (!word.empty() && (word.back() == ',' || word.back() == '.')) word.pop_back();
  for (const char* month : kMonths)
    if (word == month) return true;
  return false;
}

// Numbers, dates and the punctuation between them: "2024", "01.04.2024", "-", "(12)", "·".
bool IsNumberish(const std::string& token) {
  return OnlyOf(token, "-/.:,()[]|~+#") || token == "\xC2\xB7" || token == "\xE2\x80\x93" || token == "\xE2\x80\x94" ||
         token == "\xE2\x80\xA2";
}

bool IsNoise(const std::string& token) { return IsNumberish(token) || IsCountWord(token) || IsMonth(token); }

}  // namespace

std::string CleanLinkName(const std::string& text) {
  // Cut at ASCII spaces byte by byte: the text is UTF-8, whose bytes no GBK reading may pair.
  std::vector<std::string> tokens(1);
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (!tokens.back().empty()) tokens.emplace_back();
    } else {
      tokens.back() += c;
    }
  }
  if (tokens.back().empty()) tokens.pop_back();
  bool allNoise = true;
  for (const std::string& token : tokens) allNoise = allNoise && IsNoise(token);
  if (allNoise) return "";
  // A count printed after the name goes; a year that is part of the name ("春游 2024") stays.
  for (bool cut = true; cut && tokens.size() > 1;) {
    cut = false;
    const std::string& last = tokens.back();
    const bool bracketed = last.size() > 2 && (last.front() == '(' || last.front() == '[') && IsNumberish(last);
    if (IsCountWord(last) || bracketed || (IsNumberish(last) && !OnlyOf(last, ""))) {
      const bool counted = IsCountWord(last) && OnlyOf(last.substr(0, 1), "");  // "36张": its number with it
      const bool word = IsCountWord(last) && !counted;
      tokens.pop_back();
      cut = true;
      // "5 pictures": the number before the word goes with it.
      if (word && tokens.size() > 1 && OnlyOf(tokens.back(), "")) tokens.pop_back();
    }
  }
  std::string name;
  for (const std::string& token : tokens) name += (name.empty() ? "" : " ") + token;
  return name;
}

std::string ShortestCleanName(const std::vector<std::string>& names) {
  std::string best;
  size_t bestLength = 0;
  for (const std::string& name : names) {
    const std::string clean = CleanLinkName(name);
    if (clean.empty()) continue;
    size_t length = 0;  // in characters
    for (char c : clean) length += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (best.empty() || length < bestLength) best = clean, bestLength = length;
  }
  return best;
}

}  // namespace moque
