/*
 * Character tests and string helpers on UTF-32 text, built on utf8proc categories with shortcuts
 * for ASCII. Whitespace and line boundaries follow Python's rules, as its own split and splitlines
 * would see them. Functions that return a view point into the caller's text, or into the buffer
 * passed in when the text had to be rewritten, so both must outlive the result. Case mapping works
 * one code point at a time, so lengths and offsets stay the same.
 */
#include "kavo/regulation/text_ops.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

#include <utf8proc.h>

#include "kavo/text/utf32.hpp"

namespace kavo::regulation {

namespace {

// Most regulation text is ASCII: its categories are read from the library once.
const std::array<utf8proc_category_t, 0x80>& ascii_categories() noexcept {
  static const auto categories = [] {
    std::array<utf8proc_category_t, 0x80> read{};
    for (std::size_t c = 0; c < read.size(); ++c) read[c] = utf8proc_category(static_cast<utf8proc_int32_t>(c));
    return read;
  }();
  return categories;
}

utf8proc_category_t category(char32_t c) noexcept {
  if (c < 0x80) return ascii_categories()[c];
  // Surrogates and values above U+10FFFF count as unassigned, so they are neither letters nor
  // digits in the tests below.
  if (!utf8proc_codepoint_valid(static_cast<utf8proc_int32_t>(c))) return UTF8PROC_CATEGORY_CN;
  return utf8proc_category(static_cast<utf8proc_int32_t>(c));
}

// Unicode keeps every decimal digit in runs of ten, zero first.
int digit_of(char32_t c) noexcept {
  // Walks back to the start of the unbroken stretch of decimal digits and takes the distance
  // modulo ten. For U+0665 the stretch starts at U+0660, giving 5. The modulo matters where runs
  // touch: U+1D7D9 lies 11 past U+1D7CE and reads as 1. The argument must itself be a decimal
  // digit.
  char32_t first = c;
  while (first > 0 && category(first - 1) == UTF8PROC_CATEGORY_ND) --first;
  return static_cast<int>((c - first) % 10);
}

// Most regulation text is ASCII: answer it without the Unicode tables.
bool is_space(char32_t c) noexcept {
  if (c < 0x80) return c == U' ' || (c >= U'\t' && c <= U'\r') || (c >= U'\x1c' && c <= U'\x1f');
  return text::is_python_space(c);
}

char32_t lower_of(char32_t c) noexcept {
  if (c < 0x80) return c >= U'A' && c <= U'Z' ? c + (U'a' - U'A') : c;
  if (!utf8proc_codepoint_valid(static_cast<utf8proc_int32_t>(c))) return c;
  return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c)));
}

}  // namespace

bool is_line_boundary(char32_t c) noexcept {
  switch (c) {
    case U'\n': case U'\r': case U'\v': case U'\f':
    case U'\x1c': case U'\x1d': case U'\x1e':
    case U'\x85': case U'\u2028': case U'\u2029':
      return true;
    default:
      return false;
  }
}

bool is_page_number_dash(char32_t c) noexcept {
  return c == U'-' || c == U'\u2013' || c == U'\u2014' || c == U'\u2212';
}

std::u32string_view strip(std::u32string_view text) noexcept {
  std::size_t start = 0;
  while (start < text.size() && is_space(text[start])) ++start;
  return rstrip(text.substr(start));
}

std::u32string_view rstrip(std::u32string_view text) noexcept {
  std::size_t end = text.size();
  while (end > 0 && is_space(text[end - 1])) --end;
  return text.substr(0, end);
}

std::vector<std::u32string_view> split_whitespace(std::u32string_view text) {
  std::vector<std::u32string_view> pieces;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_space(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !is_space(text[i])) ++i;
    // Trailing whitespace leaves start at the end of the text, and this test drops that empty
    // piece, so callers may take front() of a piece.
    if (i > start) pieces.push_back(text.substr(start, i - start));
  }
  return pieces;
}

std::u32string normalise_whitespace(std::u32string_view text) { return join(split_whitespace(text), U" "); }

// Returns text itself when it is already normal, which saves an allocation; normal means single
// plain spaces between words and none at either end. With two spaces in a row, the second finds
// after_space set and ends the scan.
std::u32string_view normalised_whitespace(std::u32string_view text, std::u32string& buffer) {
  bool after_space = true;  // a leading space is not normal either
  bool normal = true;
  for (const char32_t c : text) {
    const bool space = is_space(c);
    if (space && (c != U' ' || after_space)) {
      normal = false;
      break;
    }
    after_space = space;
  }
  if (normal && (text.empty() || !after_space)) return text;
  buffer = normalise_whitespace(text);
  return buffer;
}

std::vector<std::u32string_view> split_lines(std::u32string_view text) {
  std::vector<std::u32string_view> lines;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!is_line_boundary(text[i])) {
      ++i;
      continue;
    }
    lines.push_back(text.substr(start, i - start));
    // A carriage return with its line feed is one boundary, so the pair does not produce an empty
    // line between them.
    const bool crlf = text[i] == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n';
    i += crlf ? 2 : 1;
    start = i;
  }
  // A boundary at the very end opens no further line: "a\n" gives one line, while "a\n\nb" gives
  // three with an empty one in the middle.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::u32string_view lines_joined(std::u32string_view text, std::u32string& buffer) {
  if (std::none_of(text.begin(), text.end(), is_line_boundary)) return text;
  const std::vector<std::u32string_view> lines = split_lines(text);
  // A lone line comes back untouched, with its trailing boundary and outer spaces.
  if (lines.size() < 2) return text;
  std::vector<std::u32string_view> kept;
  for (const std::u32string_view line : lines) {
    if (const std::u32string_view stripped = strip(line); !stripped.empty()) kept.push_back(stripped);
  }
  buffer = join(kept, U" ");
  return buffer;
}

std::u32string join(const std::vector<std::u32string_view>& pieces, std::u32string_view separator) {
  std::u32string out;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) out += separator;
    out += pieces[i];
  }
  return out;
}

std::u32string to_lower(std::u32string_view text) {
  std::u32string out(text);
  for (char32_t& c : out) c = lower_of(c);
  return out;
}

std::u32string to_upper(std::u32string_view text) {
  std::u32string out(text);
  for (char32_t& c : out) {
    if (utf8proc_codepoint_valid(static_cast<utf8proc_int32_t>(c))) {
      c = static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(c)));
    }
  }
  return out;
}

bool is_alpha(char32_t c) noexcept {
  switch (category(c)) {
    case UTF8PROC_CATEGORY_LU: case UTF8PROC_CATEGORY_LL: case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM: case UTF8PROC_CATEGORY_LO:
      return true;
    default:
      return false;
  }
}

bool is_alnum(char32_t c) noexcept {
  switch (category(c)) {
    case UTF8PROC_CATEGORY_ND: case UTF8PROC_CATEGORY_NL: case UTF8PROC_CATEGORY_NO:
      return true;
    default:
      return is_alpha(c);
  }
}

bool is_upper(char32_t c) noexcept { return category(c) == UTF8PROC_CATEGORY_LU; }

bool is_lower_or_title(char32_t c) noexcept {
  const auto kind = category(c);
  return kind == UTF8PROC_CATEGORY_LL || kind == UTF8PROC_CATEGORY_LT;
}

// Needs at least one upper-case letter, so digits alone or an empty text give false; characters
// without case are ignored, and "PASAL 5" passes.
bool is_upper_text(std::u32string_view text) noexcept {
  bool cased = false;
  for (const char32_t c : text) {
    if (is_lower_or_title(c)) return false;
    if (is_upper(c)) cased = true;
  }
  return cased;
}

std::int64_t decimal_value(std::u32string_view digits) noexcept {
  std::int64_t value = 0;
  for (const char32_t c : digits) {
    // Stops before a further digit could pass the ceiling: beyond this test value * 10 + 9 is at
    // most kDecimalCeiling, so the sum cannot overflow. An empty text gives 0.
    if (value > (kDecimalCeiling - 9) / 10) return kDecimalCeiling;
    value = value * 10 + digit_of(c);
  }
  return value;
}

std::u32string to_decimal_text(std::int64_t value) {
  const std::string digits = std::to_string(value);
  return std::u32string(digits.begin(), digits.end());
}

bool reads_as_prose(std::u32string_view text) {
  std::size_t words = 0;
  std::size_t capitalised = 0;
  for (const std::u32string_view word : split_whitespace(text)) {
    // Numbers and bracketed labels are left out of both counts: "(1) Pasal ini" counts two words,
    // one of them capitalised.
    if (!is_alpha(word.front())) continue;
    ++words;
    if (is_upper(word.front())) ++capitalised;
  }
  return reads_as_prose(words, capitalised);
}

}  // namespace kavo::regulation
