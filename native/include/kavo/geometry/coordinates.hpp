#pragma once

#include <array>
#include <cstdint>

namespace kavo::geometry {

// An element's place on its page: [left, right, bottom, top] in points, origin top left, y downward.
using Coordinates = std::array<double, 4>;
inline constexpr std::size_t kLeft = 0;
inline constexpr std::size_t kRight = 1;
inline constexpr std::size_t kBottom = 2;
inline constexpr std::size_t kTop = 3;

// A PDF rectangle (x0, y0, x1, y1) = (left, top, right, bottom).
using Rect = std::array<double, 4>;

// Nearest integer, halves to the even neighbour, as Python's round().
// Throws std::domain_error for NaN and std::overflow_error for values outside int64.
std::int64_t round_half_even(double value);

// [round(x0), round(x1), round(y1), round(y0)].
std::array<std::int64_t, 4> bbox_to_coordinates(const Rect& bbox);

// Share of the object's area that lies inside the box; points and segments are measured by
// position and length so that no division by zero occurs.
double intersection_over_object_area(const Coordinates& object, const Coordinates& box);

// intersection_over_object_area(object, box) >= threshold.
bool is_inside(const Coordinates& object, const Coordinates& box, double threshold);

}  // namespace kavo::geometry
