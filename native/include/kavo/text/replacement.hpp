#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kavo/text/pattern.hpp"

namespace kavo::text {

// A Python re replacement template, parsed once for a pattern.
class Replacement {
 public:
  Replacement(std::u32string_view text, const Pattern& pattern);

  // Appends the replacement for one match; a group that did not match adds nothing.
  void expand(std::u32string_view subject, const MatchSpans& spans, std::u32string& out) const;

 private:
  // A literal piece, or a group reference when `group` is set.
  struct Piece {
    std::u32string literal;
    std::size_t group = 0;
    bool is_group = false;
  };
  std::vector<Piece> pieces_;
};

}  // namespace kavo::text
