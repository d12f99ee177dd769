/*
 * Joins texts into one string, writing each heading behind a run of '#' and each body text with a
 * blank line after it. Marks are checked before anything is built, and the bounds recorded on the
 * way let a range of elements be cut back out by index.
 */
#include "kavo/chunking/marked_text.hpp"

#include <stdexcept>

namespace kavo::chunking {

// Both ends are inclusive, so last + 1 must still index bounds; the slice keeps the '#' prefixes
// and trailing newlines.
std::u32string_view MarkedText::slice(std::size_t first, std::size_t last) const {
  return std::u32string_view(text).substr(bounds[first], bounds[last + 1] - bounds[first]);
}

namespace {

void check_marks(std::span<const std::u32string> texts, std::span<const int> marks) {
  if (texts.size() != marks.size()) {
    throw std::invalid_argument("mark_elements needs one mark per text, got " +
                                std::to_string(marks.size()) + " marks for " +
                                std::to_string(texts.size()) + " texts");
  }
  for (const int mark : marks) {
    if (mark < kBodyMark || mark > kMaxHeadingMark) {
      throw std::invalid_argument("heading mark must be between 0 and 7, got " +
                                  std::to_string(mark));
    }
  }
}

// Must match what mark_elements appends: a heading marked 2 with text "Intro" takes 2 + 1 + 5 + 1
// = 9.
std::size_t contribution_size(const std::u32string& text, int mark) {
  return mark == kBodyMark ? text.size() + 2 : static_cast<std::size_t>(mark) + 1 + text.size() + 1;
}

}  // namespace

MarkedText mark_elements(std::span<const std::u32string> texts, std::span<const int> marks) {
  check_marks(texts, marks);
  MarkedText marked;
  marked.bounds.reserve(texts.size() + 1);
  std::size_t total = 0;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    total += contribution_size(texts[i], marks[i]);
  }
  marked.text.reserve(total);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    marked.bounds.push_back(marked.text.size());
    if (marks[i] == kBodyMark) {
      marked.text += texts[i];
      marked.text += U"\n\n";
    } else {
      marked.text.append(static_cast<std::size_t>(marks[i]), U'#');
      marked.text += U' ';
      marked.text += texts[i];
      marked.text += U'\n';
    }
  }
  // The closing bound gives the last element an end, and leaves a single 0 for empty input.
  marked.bounds.push_back(marked.text.size());
  return marked;
}

}  // namespace kavo::chunking
