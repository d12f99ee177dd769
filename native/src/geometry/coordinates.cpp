/*
 * Rounds box edges to integers and measures which share of an object lies inside a box. is_inside
 * compares that share with a threshold. Objects of zero width or height are measured by length or
 * position instead, because their area of zero cannot be divided by.
 */
#include "kavo/geometry/coordinates.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kavo::geometry {

namespace {

// 2^63: the first double that no int64 can hold.
constexpr double kInt64Limit = 9223372036854775808.0;

// Share of a segment that the box clips, 0 when the segment runs beside the box.
double line_share(double clipped_extent, double length, bool is_within_bounds) {
  if (!is_within_bounds) return 0.0;
  // A segment that misses the box lengthwise has a negative clipped extent, which counts as 0.
  return std::max(0.0, clipped_extent) / length;
}

}  // namespace

std::int64_t round_half_even(double value) {
  if (std::isnan(value)) throw std::domain_error("cannot convert float NaN to integer");
  const double floor_value = std::floor(value);
  const double fraction = value - floor_value;  // exact for every finite double
  double rounded = floor_value;
  // Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(floor_value, 2.0) != 0.0)) rounded += 1.0;
  // Infinity is refused here too; -2^63 itself still fits.
  if (!(rounded >= -kInt64Limit && rounded < kInt64Limit)) {
    throw std::overflow_error("cannot convert a coordinate this large to an integer");
  }
  return static_cast<std::int64_t>(rounded);
}

std::array<std::int64_t, 4> bbox_to_coordinates(const Rect& bbox) {
  // Reorders as well as rounds: {1, 2, 3, 4} becomes {1, 3, 4, 2}.
  return {round_half_even(bbox[0]), round_half_even(bbox[2]), round_half_even(bbox[3]),
          round_half_even(bbox[1])};
}

double intersection_over_object_area(const Coordinates& object, const Coordinates& box) {
  const double width = object[kRight] - object[kLeft];
  const double height = object[kBottom] - object[kTop];
  const double left = std::max(object[kLeft], box[kLeft]);
  const double right = std::min(object[kRight], box[kRight]);
  const double bottom = std::min(object[kBottom], box[kBottom]);
  const double top = std::max(object[kTop], box[kTop]);

  const bool x_within = box[kLeft] <= object[kLeft] && object[kLeft] <= box[kRight];
  const bool y_within = box[kTop] <= object[kTop] && object[kTop] <= box[kBottom];
  if (width == 0 && height == 0) return x_within && y_within ? 1.0 : 0.0;
  if (width == 0) return line_share(bottom - top, height, x_within);
  if (height == 0) return line_share(right - left, width, y_within);
  // A 10 by 10 object with a 5 by 10 part in the box gives 50 / 100 = 0.5.
  return std::max(0.0, right - left) * std::max(0.0, bottom - top) / (width * height);
}

bool is_inside(const Coordinates& object, const Coordinates& box, double threshold) {
  return intersection_over_object_area(object, box) >= threshold;
}

}  // namespace kavo::geometry
