#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kavo::chunking {

// Number of '#' in front of a title or heading line; 0 marks body text.
inline constexpr int kBodyMark = 0;
inline constexpr int kMaxHeadingMark = 7;

// The joined text of a run of elements: a heading element contributes its
// '#' mark, a blank, its text and "\n"; any other element its text and "\n\n".
// `bounds[i]` is where element i's contribution starts and `bounds[n]` is the
// text's length, so the marked text of elements a..b is text[bounds[a], bounds[b + 1]).
struct MarkedText {
  std::u32string text;
  std::vector<std::size_t> bounds;

  [[nodiscard]] std::size_t element_count() const { return bounds.size() - 1; }
  [[nodiscard]] std::u32string_view slice(std::size_t first, std::size_t last) const;
};

// Throws std::invalid_argument when the lists differ in length or a mark is
// outside 0..kMaxHeadingMark.
MarkedText mark_elements(std::span<const std::u32string> texts, std::span<const int> marks);

}  // namespace kavo::chunking
