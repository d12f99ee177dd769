/*
 * Parses a replacement template in Python's syntax once and then fills it in for each match.
 * TemplateReader walks the template and reports literals and group numbers to the Replacement
 * constructor, which stores them as pieces; expand joins these with text cut from the subject.
 * Group numbers are checked against the pattern while parsing, so expand can index the spans
 * without checks of its own.
 */
#include "kavo/text/replacement.hpp"

#include <algorithm>
#include <stdexcept>

#include "kavo/text/pattern_error.hpp"
#include "kavo/text/utf32.hpp"

namespace kavo::text {

namespace {

bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool is_octal(char32_t c) { return c >= U'0' && c <= U'7'; }
bool is_ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

// Reads a replacement template the way Python's re does.
class TemplateReader {
 public:
  TemplateReader(std::u32string_view text, const Pattern& pattern) : text_(text), pattern_(pattern) {}

  template <typename OnLiteral, typename OnGroup>
  void read(OnLiteral&& on_literal, OnGroup&& on_group) {
    while (pos_ < text_.size()) {
      const char32_t c = text_[pos_++];
      if (c != U'\\') {
        on_literal(std::u32string(1, c));
        continue;
      }
      if (pos_ >= text_.size()) fail("bad escape (end of template)");
      const char32_t e = text_[pos_++];
      if (e == U'g') {
        on_group(named_group());
      } else if (e == U'0') {
        char32_t value = 0;
        // Up to two more octal digits belong to the escape: \012 is 10, while \08 is a zero
        // character followed by a literal 8.
        for (int i = 0; i < 2 && pos_ < text_.size() && is_octal(text_[pos_]); ++i) value = value * 8 + (text_[pos_++] - U'0');
        on_literal(std::u32string(1, value));
      } else if (is_digit(e)) {
        numbered_group_or_octal(e, on_literal, on_group);
      } else {
        on_literal(escaped(e));
      }
    }
  }

 private:
  std::u32string_view text_;
  const Pattern& pattern_;
  std::size_t pos_ = 0;

  [[noreturn]] void fail(const std::string& message) const {
    throw PatternError(message + " at position " + std::to_string(pos_) + " in replacement '" + to_utf8(text_) + "'");
  }

  std::size_t checked_group(std::size_t group) const {
    if (group > pattern_.group_count()) fail("invalid group reference " + std::to_string(group));
    return group;
  }

  std::size_t named_group() {
    if (pos_ >= text_.size() || text_[pos_] != U'<') fail("missing <");
    const std::size_t start = ++pos_;
    while (pos_ < text_.size() && text_[pos_] != U'>') ++pos_;
    if (pos_ >= text_.size()) fail("missing >, unterminated name");
    const std::u32string_view name = text_.substr(start, pos_ - start);
    ++pos_;
    if (name.empty()) fail("missing group name");
    // An empty name has to be refused before this, as all_of is true for an empty range and it
    // would pass for group 0. \g<0> itself is valid and stands for the whole match.
    if (std::all_of(name.begin(), name.end(), is_digit)) {
      std::size_t group = 0;
      for (const char32_t d : name) {
        group = group * 10 + (d - U'0');
        // Checked after each digit, so a long number fails before it can overflow.
        if (group > pattern_.group_count()) fail("invalid group reference " + to_utf8(name));
      }
      return group;
    }
    for (const auto& [known, index] : pattern_.group_names()) {
      if (known == name) return index;
    }
    // An unknown name throws out_of_range, whereas a malformed template throws PatternError, so
    // callers can tell them apart.
    throw std::out_of_range("unknown group name '" + to_utf8(name) + "' in replacement '" + to_utf8(text_) + "'");
  }

  // Three octal digits make a character, anything else a group of one or two digits. \123 is 1*64
  // + 2*8 + 3 = 83, the letter S; \12 is group 12; \184 is group 18 followed by a literal 4; \400
  // would be 256 and fails.
  template <typename OnLiteral, typename OnGroup>
  void numbered_group_or_octal(char32_t first, OnLiteral&& on_literal, OnGroup&& on_group) {
    std::size_t group = first - U'0';
    if (pos_ < text_.size() && is_digit(text_[pos_])) {
      const char32_t second = text_[pos_++];
      if (is_octal(first) && is_octal(second) && pos_ < text_.size() && is_octal(text_[pos_])) {
        const char32_t value = (first - U'0') * 64 + (second - U'0') * 8 + (text_[pos_++] - U'0');
        if (value > 0377) fail("octal escape value outside of range 0-0o377");
        on_literal(std::u32string(1, value));
        return;
      }
      group = group * 10 + (second - U'0');
    }
    on_group(checked_group(group));
  }

  // Unknown escapes of other characters stay as written, backslash included.
  std::u32string escaped(char32_t e) const {
    switch (e) {
      case U'a': return U"\a";
      case U'b': return U"\b";
      case U'f': return U"\f";
      case U'n': return U"\n";
      case U'r': return U"\r";
      case U't': return U"\t";
      case U'v': return U"\v";
      case U'\\': return U"\\";
      default: break;
    }
    if (is_ascii_letter(e)) fail(std::string("bad escape \\") + static_cast<char>(e));
    return std::u32string{U'\\', e};
  }
};

}  // namespace

Replacement::Replacement(std::u32string_view text, const Pattern& pattern) {
  TemplateReader(text, pattern).read(
      [this](const std::u32string& literal) {
        // Literals arrive one character or escape at a time and are joined to the literal piece
        // before them, so a run of text between two groups is one piece.
        if (pieces_.empty() || pieces_.back().is_group) pieces_.push_back({});
        pieces_.back().literal += literal;
      },
      [this](std::size_t group) { pieces_.push_back({{}, group, true}); });
}

// `spans` must come from the pattern the template was parsed for and must index into `subject`. A
// group that took no part adds nothing.
void Replacement::expand(std::u32string_view subject, const MatchSpans& spans, std::u32string& out) const {
  for (const Piece& piece : pieces_) {
    if (!piece.is_group) {
      out += piece.literal;
      continue;
    }
    const auto [first, end] = spans[piece.group];
    if (first >= 0) out.append(subject.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(end - first)));
  }
}

}  // namespace kavo::text
