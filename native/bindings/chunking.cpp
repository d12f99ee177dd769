#include <nanobind/nanobind.h>
#include <nanobind/stl/pair.h>
#include <nanobind/stl/vector.h>

#include <string>
#include <utility>
#include <vector>

#include "kavo/chunking/marked_text.hpp"
#include "kavo/chunking/piece_locator.hpp"
#include "registry.hpp"
#include "u32string.hpp"

namespace nb = nanobind;

namespace kavo::bindings {

namespace {

using chunking::PieceLocator;

std::pair<std::size_t, std::size_t> locate(PieceLocator& locator, const std::u32string& piece) {
  const chunking::ElementRange range = locator.locate(piece);
  return {range.first, range.last};
}

}  // namespace

void register_chunking(nb::module_& m) {
  nb::module_ area = m.def_submodule("chunking", "marked text of element runs and mapping pieces back");

  area.def(
      "mark_elements",
      [](const std::vector<std::u32string>& texts, const std::vector<int>& marks) {
        return chunking::mark_elements(texts, marks).text;
      },
      nb::arg("texts"), nb::arg("marks"));

  nb::class_<PieceLocator>(area, "PieceLocator")
      .def(
          "__init__",
          [](PieceLocator* self, const std::vector<std::u32string>& texts, const std::vector<int>& marks) {
            new (self) PieceLocator(chunking::mark_elements(texts, marks));
          },
          nb::arg("texts"), nb::arg("marks"))
      .def_prop_ro("marked_text", [](const PieceLocator& self) { return self.marked().text; })
      .def("locate", &locate, nb::arg("piece"));
}

}  // namespace kavo::bindings
