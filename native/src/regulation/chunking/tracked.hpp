#pragma once

#include <optional>
#include <string>

#include "kavo/regulation/chunking/elements.hpp"

namespace kavo::regulation::chunking {

// A value a walk compares, with the element and key it is read from (none when null).
struct Tracked {
  std::optional<std::u32string> value;
  std::optional<ValueRef> ref;

  static Tracked of(const ElementView& view, std::size_t index, Field field) {
    const std::optional<std::u32string>& value =
        field == Field::kArticleNumber ? view.article_number : view.amendment_target;
    if (!value) return {};
    return {value, ValueRef{index, field}};
  }
  bool is_null() const noexcept { return !value.has_value(); }
  bool is_set() const noexcept { return value.has_value() && !value->empty(); }
};

inline bool target_set(const ElementView& view) noexcept {
  return view.amendment_target.has_value() && !view.amendment_target->empty();
}

}  // namespace kavo::regulation::chunking
