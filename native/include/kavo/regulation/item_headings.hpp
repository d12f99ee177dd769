#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kavo::regulation {

// The elucidated items of an amending law ("Angka 6"), read over the elucidation's pieces in order: where
// the next item's heading is joined to what stands before it, after a sentence's end, a "Cukup jelas" or a
// row's end, and ends its line or comes before the item's article ("Angka 6 Pasal 8").
class JoinedItemHeadings {
 public:
  // The starts of the joined item headings of `piece`, in order.
  std::vector<std::size_t> operator()(std::u32string_view piece);

 private:
  std::int64_t last_item_ = 0;
};

}  // namespace kavo::regulation
