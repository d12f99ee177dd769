/*
 * Keeps a set of code points as sorted inclusive ranges that neither overlap nor touch, and writes
 * such a set as the inside of a PCRE2 character class. Adding ranges keeps that order, complement
 * relies on it to read the gaps in one pass, and class_body turns the ranges into text through
 * append_literal. The shared whitespace, word and digit sets are built on first use and then
 * handed out by reference.
 */
#include "kavo/text/code_point_set.hpp"

#include <algorithm>
#include <initializer_list>

#include "kavo/text/utf32.hpp"

namespace kavo::text {

namespace {

constexpr char32_t kMaxCodePoint = 0x10FFFF;
constexpr char32_t kSurrogateFirst = 0xD800;
constexpr char32_t kSurrogateLast = 0xDFFF;

bool is_ascii_alnum(char32_t c) {
  return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

CodePointSet set_of(std::initializer_list<CodePointSet::Range> ranges) {
  CodePointSet set;
  for (const auto& [first, last] : ranges) set.add(first, last);
  return set;
}

}  // namespace

void CodePointSet::add(char32_t first, char32_t last) {
  auto it = std::lower_bound(ranges_.begin(), ranges_.end(), Range{first, first});
  // Ranges before `it` do not touch each other, so just the nearest one can reach `first`. The + 1
  // joins neighbours as well: adding d-f to a-c gives a-f.
  if (it != ranges_.begin() && std::prev(it)->second + 1 >= first) --it;
  auto end = it;
  while (end != ranges_.end() && end->first <= last + 1) {
    first = std::min(first, end->first);
    last = std::max(last, end->second);
    ++end;
  }
  it = ranges_.erase(it, end);
  ranges_.insert(it, Range{first, last});
}

void CodePointSet::add(const CodePointSet& other) {
  for (const auto& [first, last] : other.ranges_) add(first, last);
}

bool CodePointSet::contains(char32_t c) const noexcept { return intersects(c, c); }

bool CodePointSet::intersects(char32_t first, char32_t last) const noexcept {
  return std::any_of(ranges_.begin(), ranges_.end(),
                     [&](const Range& r) { return r.first <= last && first <= r.second; });
}

CodePointSet CodePointSet::complement() const {
  CodePointSet gaps;
  // `next` is the lowest code point not yet passed. For the set 0-9 the gaps are 0-0x2F and
  // 0x3A-0x10FFFF; the second loop cuts the surrogates out of the latter, leaving 0x3A-0xD7FF and
  // 0xE000-0x10FFFF.
  char32_t next = 0;
  for (const auto& [first, last] : ranges_) {
    if (first > next) gaps.ranges_.emplace_back(next, first - 1);
    next = last + 1;
  }
  if (next <= kMaxCodePoint) gaps.ranges_.emplace_back(next, kMaxCodePoint);
  CodePointSet out;
  for (const auto& [first, last] : gaps.ranges_) {
    if (first < kSurrogateFirst) out.ranges_.emplace_back(first, std::min(last, char32_t{kSurrogateFirst - 1}));
    if (last > kSurrogateLast) out.ranges_.emplace_back(std::max(first, char32_t{kSurrogateLast + 1}), last);
  }
  return out;
}

std::u32string CodePointSet::class_body() const {
  // PCRE2 refuses surrogates in UTF mode, and a subject never holds one.
  std::u32string out;
  const auto append_range = [&out](char32_t first, char32_t last) {
    if (first > last) return;
    append_literal(out, first);
    if (last == first) return;
    // Two neighbours need no hyphen: a-b is written "ab", a-c is written "a-c".
    if (last > first + 1) out += U'-';
    append_literal(out, last);
  };
  for (const auto& [first, last] : ranges_) {
    append_range(first, std::min(last, char32_t{kSurrogateFirst - 1}));
    append_range(std::max(first, char32_t{kSurrogateLast + 1}), last);
  }
  return out;
}

// Everything but ASCII letters and digits becomes a hex escape, so no character can act as syntax
// inside or outside a class: a hyphen turns into \x{2d}. The do loop gives code point 0 its one
// digit.
void append_literal(std::u32string& out, char32_t c) {
  if (is_ascii_alnum(c)) {
    out += c;
    return;
  }
  static constexpr char32_t kHex[] = U"0123456789abcdef";
  out += U"\\x{";
  std::u32string digits;
  do {
    digits.insert(digits.begin(), kHex[c & 0xF]);
    c >>= 4;
  } while (c != 0);
  out += digits;
  out += U'}';
}

const CodePointSet& python_space() {
  static const CodePointSet set = [] {
    CodePointSet s;
    for (char32_t c = 0; c <= kMaxCodePoint; ++c) {
      if (is_python_space(c)) s.add(c);
    }
    return s;
  }();
  return set;
}

const CodePointSet& ascii_space() {
  static const CodePointSet set = set_of({{U'\t', U'\r'}, {U' ', U' '}});
  return set;
}

const CodePointSet& ascii_word() {
  static const CodePointSet set = set_of({{U'0', U'9'}, {U'A', U'Z'}, {U'_', U'_'}, {U'a', U'z'}});
  return set;
}

const CodePointSet& ascii_digit() {
  static const CodePointSet set = set_of({{U'0', U'9'}});
  return set;
}

}  // namespace kavo::text
