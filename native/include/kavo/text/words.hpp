#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace kavo::text {

// Where the runs of non-space characters start and end, as Python's `\S+` finds them.
struct WordBounds {
  std::vector<std::size_t> starts;
  std::vector<std::size_t> ends;
};

WordBounds word_bounds(std::u32string_view text);

}  // namespace kavo::text
