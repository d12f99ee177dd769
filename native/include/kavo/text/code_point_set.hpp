#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kavo::text {

// A set of code points as sorted, disjoint, inclusive ranges.
class CodePointSet {
 public:
  using Range = std::pair<char32_t, char32_t>;

  void add(char32_t c) { add(c, c); }
  void add(char32_t first, char32_t last);
  void add(const CodePointSet& other);

  bool contains(char32_t c) const noexcept;
  bool intersects(char32_t first, char32_t last) const noexcept;
  bool empty() const noexcept { return ranges_.empty(); }
  const std::vector<Range>& ranges() const noexcept { return ranges_; }

  // Every scalar value not in the set (surrogates are never included).
  CodePointSet complement() const;

  // The set as the inside of a PCRE2 character class.
  std::u32string class_body() const;

 private:
  std::vector<Range> ranges_;
};

// A code point as a PCRE2 literal that is safe inside and outside a class.
void append_literal(std::u32string& out, char32_t c);

// Python's whitespace (str.isspace), taken from the Unicode database.
const CodePointSet& python_space();
const CodePointSet& ascii_space();
const CodePointSet& ascii_word();
const CodePointSet& ascii_digit();

}  // namespace kavo::text
