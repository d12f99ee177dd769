/*
 * Finds words as runs of non-space characters, recording start and exclusive end offsets.
 */
#include "kavo/text/words.hpp"

#include "kavo/text/utf32.hpp"

namespace kavo::text {

WordBounds word_bounds(std::u32string_view text) {
  WordBounds bounds;
  bool in_word = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool space = is_python_space(text[i]);
    // True only at a word's edge: " ab c" gives starts 1, 4 and ends 3, 5.
    if (space == in_word) {
      (in_word ? bounds.ends : bounds.starts).push_back(i);
      in_word = !space;
    }
  }
  if (in_word) bounds.ends.push_back(text.size());
  return bounds;
}

}  // namespace kavo::text
