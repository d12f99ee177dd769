#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "kavo/geometry/coordinates.hpp"

namespace kavo::geometry {

// Containment of one page's objects in that page's boxes. Objects and boxes are expected to
// carry complete coordinates; the caller drops the others, since they lie inside nothing.

// For each box, the indices of the objects inside it, in object order.
std::vector<std::vector<std::size_t>> objects_inside_boxes(std::span<const Coordinates> objects,
                                                           std::span<const Coordinates> boxes,
                                                           double threshold);

// For each object, the index of the first box that holds it, or nothing.
std::vector<std::optional<std::size_t>> first_box_holding(std::span<const Coordinates> objects,
                                                          std::span<const Coordinates> boxes,
                                                          double threshold);

}  // namespace kavo::geometry
