/*
 * Registers box geometry functions directly on the module it is given, with no submodule. Some are
 * bound straight to the engine function, while others go through a lambda that receives Python
 * lists as vectors and passes them on. Only redrawn_glyphs reshapes its input, joining two
 * parallel lists into glyph records first.
 */
#include <nanobind/nanobind.h>
#include <nanobind/stl/array.h>
#include <nanobind/stl/optional.h>
#include <nanobind/stl/vector.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "kavo/geometry/containment.hpp"
#include "kavo/geometry/coordinates.hpp"
#include "kavo/geometry/overprint.hpp"
#include "registry.hpp"

namespace nb = nanobind;

namespace kavo::bindings {

void register_geometry(nb::module_& m) {
  using kavo::geometry::Coordinates;
  m.def("bbox_to_coordinates", &kavo::geometry::bbox_to_coordinates, nb::arg("bbox"));
  m.def("calculate_object_intersection_over_box_area",
        &kavo::geometry::intersection_over_object_area, nb::arg("object_coordinates"),
        nb::arg("box_coordinates"));
  m.def("is_object_inside_box", &kavo::geometry::is_inside, nb::arg("object_coordinates"),
        nb::arg("box_coordinates"), nb::arg("threshold"));
  // The lambda spells out vector parameters, so nanobind's vector caster fills them from Python
  // sequences before the engine is called.
  m.def(
      "objects_inside_boxes",
      [](const std::vector<Coordinates>& objects, const std::vector<Coordinates>& boxes,
         double threshold) { return kavo::geometry::objects_inside_boxes(objects, boxes, threshold); },
      nb::arg("objects"), nb::arg("boxes"), nb::arg("threshold"));
  m.def(
      "first_box_holding",
      [](const std::vector<Coordinates>& objects, const std::vector<Coordinates>& boxes,
         double threshold) { return kavo::geometry::first_box_holding(objects, boxes, threshold); },
      nb::arg("objects"), nb::arg("boxes"), nb::arg("threshold"));
  m.def(
      "redrawn_glyphs",
      [](const std::vector<std::int64_t>& keys, const std::vector<kavo::geometry::Rect>& boxes, double tolerance) {
        // Key i and box i together make glyph i, so the lengths must agree before the loop indexes
        // both. With 3 keys and 2 boxes, i = 2 would read past the end of boxes; the throw reaches
        // Python as ValueError.
        if (keys.size() != boxes.size()) {
          throw std::invalid_argument("redrawn_glyphs takes one key per box, got " + std::to_string(keys.size()) +
                                      " keys and " + std::to_string(boxes.size()) + " boxes");
        }
        std::vector<kavo::geometry::DrawnGlyph> glyphs;
        glyphs.reserve(keys.size());
        for (std::size_t i = 0; i < keys.size(); ++i) glyphs.push_back({keys[i], boxes[i]});
        return kavo::geometry::redrawn_glyphs(glyphs, tolerance);
      },
      nb::arg("keys"), nb::arg("boxes"), nb::arg("tolerance"));
}

}  // namespace kavo::bindings
