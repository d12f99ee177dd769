/*
 * Converts a heading layout between the engine's struct and the plain tuple Python holds, in both
 * directions. The two functions must list the four fields in the same order, or a layout would not
 * survive the round trip.
 */
#pragma once

#include <nanobind/stl/optional.h>
#include <nanobind/stl/pair.h>
#include <nanobind/stl/tuple.h>
#include <nanobind/stl/vector.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "kavo/regulation/routing/heading_places.hpp"

namespace kavo::bindings {

// A heading layout as Python holds it: (elucidation, last_article, body_articles, heading_texts).
using HeadingLayoutValues = std::tuple<std::size_t, std::optional<std::size_t>,
                                       std::vector<std::pair<std::size_t, std::int64_t>>, std::vector<std::size_t>>;

// Takes the layout by value so that its vectors can be moved into the tuple; a caller passing a
// temporary pays for no copy.
inline HeadingLayoutValues layout_values(regulation::routing::HeadingLayout layout) {
  return {layout.elucidation, layout.last_article, std::move(layout.body_articles), std::move(layout.heading_texts)};
}

inline regulation::routing::HeadingLayout layout_of(HeadingLayoutValues values) {
  // The bindings refer to the parameter's own members, so the moves below empty this local tuple
  // and not the caller's.
  auto& [elucidation, last_article, body_articles, heading_texts] = values;
  return {elucidation, last_article, std::move(body_articles), std::move(heading_texts)};
}

}  // namespace kavo::bindings
