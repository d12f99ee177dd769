#include "kavo/tables/box.hpp"

namespace kavo::tables {

bool is_inside(const Box& inner, const Box& outer) noexcept {
  return inner.left >= outer.left && inner.right <= outer.right && inner.bottom <= outer.bottom &&
         inner.top >= outer.top;
}

bool holds_centre(const Box& outer, const Box& inner) noexcept {
  // Twice the centre, so that it stays a whole number.
  const std::int64_t x = inner.left + inner.right;
  const std::int64_t y = inner.top + inner.bottom;
  return 2 * outer.left <= x && x < 2 * outer.right && 2 * outer.top <= y && y < 2 * outer.bottom;
}

}  // namespace kavo::tables
