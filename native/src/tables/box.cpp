#include "kavo/tables/box.hpp"

namespace kavo::tables {

bool is_inside(const Box& inner, const Box& outer) noexcept {
  return inner.left >= outer.left && inner.right <= outer.right && inner.bottom <= outer.bottom &&
         inner.top >= outer.top;
}

}  // namespace kavo::tables
