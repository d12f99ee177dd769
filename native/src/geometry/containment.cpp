/*
 * Matches objects to boxes by testing pairs with is_inside: one function lists the objects of each
 * box, the other picks a single box for each object.
 */
#include "kavo/geometry/containment.hpp"

namespace kavo::geometry {

// An object may be listed under several boxes, and a box that holds none keeps an empty list.
std::vector<std::vector<std::size_t>> objects_inside_boxes(std::span<const Coordinates> objects,
                                                           std::span<const Coordinates> boxes,
                                                           double threshold) {
  std::vector<std::vector<std::size_t>> inside(boxes.size());
  for (std::size_t b = 0; b < boxes.size(); ++b) {
    for (std::size_t o = 0; o < objects.size(); ++o) {
      if (is_inside(objects[o], boxes[b], threshold)) inside[b].push_back(o);
    }
  }
  return inside;
}

std::vector<std::optional<std::size_t>> first_box_holding(std::span<const Coordinates> objects,
                                                          std::span<const Coordinates> boxes,
                                                          double threshold) {
  std::vector<std::optional<std::size_t>> holder(objects.size());
  for (std::size_t o = 0; o < objects.size(); ++o) {
    for (std::size_t b = 0; b < boxes.size(); ++b) {
      if (is_inside(objects[o], boxes[b], threshold)) {
        // The lowest box index wins, so the order of boxes settles overlaps; an object in no box
        // stays nullopt.
        holder[o] = b;
        break;
      }
    }
  }
  return holder;
}

}  // namespace kavo::geometry
