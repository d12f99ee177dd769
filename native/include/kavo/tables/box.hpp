#pragma once

#include <cstdint>

namespace kavo::tables {

// A box on a page as [left, right, bottom, top] in whole points, y growing downward.
struct Box {
  std::int64_t left;
  std::int64_t right;
  std::int64_t bottom;
  std::int64_t top;
};

// True when `inner` lies inside `outer`; edges may touch, there is no tolerance.
[[nodiscard]] bool is_inside(const Box& inner, const Box& outer) noexcept;

// True when the centre of `inner` lies in `outer`, its left and top edges included, its right and bottom
// edges not, so that a centre on the border of two boxes side by side lies in one of them.
[[nodiscard]] bool holds_centre(const Box& outer, const Box& inner) noexcept;

}  // namespace kavo::tables
