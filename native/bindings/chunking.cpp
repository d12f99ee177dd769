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

void translate_piece_not_found(const std::exception_ptr& error, void*) {
  try {
    std::rethrow_exception(error);
  } catch (const chunking::PieceNotFound& not_found) {
    const nb::str message = nb::str("Chunk {} not found in the provided elements.")
                                .format(nb::repr(nb::cast(not_found.piece())));
    PyErr_SetObject(PyExc_ValueError, message.ptr());
  }
}

}  // namespace

void register_chunking(nb::module_& m) {
  nb::module_ area = m.def_submodule("chunking", "marked text of element runs and mapping pieces back");
  nb::register_exception_translator(&translate_piece_not_found);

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
