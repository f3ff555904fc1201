// Text operations over GBK byte strings (code page 936) with 1-based positions.
// Every reader cuts its pages with these, so their bounds are exact and shared.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace moque {

int TextLength(const std::string& text);
int FindText(const std::string& text, const std::string& sought, int start = 1, bool ignoreCase = false);
int FindTextFromEnd(const std::string& text, const std::string& sought, bool ignoreCase = false);
std::string TextLeft(const std::string& text, int count);
std::string TextRight(const std::string& text, int count);
std::string TextMid(const std::string& text, int start, int count);
std::vector<std::string> SplitText(const std::string& text, const std::string& separator = ",", int maxCount = -1);
std::string ReplaceSubtext(const std::string& text, const std::string& sought, const std::string& replacement,
                           bool matchCase);
// How many places ReplaceSubtext would replace, so its result's size is known before it is built.
size_t CountSubtext(const std::string& text, const std::string& sought, bool matchCase);
std::string ReplaceTextRange(const std::string& text, int start, int count,
                             const std::optional<std::string>& replacement = std::nullopt);
std::string ToLowerText(const std::string& text);
// A-Z to a-z and nothing else: for UTF-8 texts and addresses, where a byte above 0x7F never
// begins a GBK pair.
std::string LowerAscii(std::string text);
std::string ToUpperText(const std::string& text);
std::string TrimSpaces(const std::string& text);
int TextToInt(const std::string& text);
double TextToNumber(const std::string& text);
std::string NumberToText(int value);
std::string NumberToText(long long value);
std::string NumberToText(double value);
int CompareText(const std::string& a, const std::string& b, bool matchCase);
std::string SpaceText(int count);
std::string CharText(int code);

// Helpers built on the operations above.
std::string TextBetween(const std::string& text, const std::string& startMarker, const std::string& endMarker,
                        bool ignoreCase = false, int form = 0, bool fromEnd = false);
std::string StripLineBreaks(const std::string& text);
std::string SanitizeFileName(const std::string& name);
std::string Utf8ToAnsi(const std::string& bytes);   // UTF-8 bytes -> GBK text
std::string WideToAnsi(const std::string& bytes);   // UTF-16LE code units -> GBK text
std::string DecodeUnicodeEscapes(const std::string& text);

// Lossless conversions at the program's edges (display, file system, command line).
// Bytes that are not valid in the source encoding become U+FFFD (or "?" in GBK).
std::string GbkToUtf8(const std::string& gbk);
std::string Utf8ToGbk(const std::string& utf8);
// The same with each character GBK cannot hold left out: for names, where "?" says nothing.
std::string Utf8ToGbkOmitting(const std::string& utf8);
// Whether UTF-8 text comes back unchanged through GBK (every character representable).
bool FitsGbk(const std::string& utf8);
// UTF-8 with each malformed part as U+FFFD (unchanged when already well formed).
std::string ValidUtf8(std::string bytes);
// Text in a charset iconv knows, as UTF-8 (bad sequences as U+FFFD); nullopt for a charset
// iconv does not know.
std::optional<std::string> CharsetToUtf8(const std::string& bytes, const std::string& charset);

}  // namespace moque
