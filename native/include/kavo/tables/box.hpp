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

}  // namespace kavo::tables
