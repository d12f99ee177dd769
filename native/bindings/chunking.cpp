/*
 * Gives Python a "chunking" submodule that cuts marked text and maps pieces back to the elements
 * they came from. Parallel lists of texts and marks become one marked text, which mark_elements
 * returns as a plain string and PieceLocator keeps inside itself. Python can cut that string by
 * its own means and call locate piece by piece, or let split_and_locate cut and locate in a single
 * call. Ranges leave as (first, last) pairs.
 */
#include <nanobind/nanobind.h>
#include <nanobind/stl/pair.h>
#include <nanobind/stl/vector.h>

#include <string>
#include <utility>
#include <vector>

#include "kavo/chunking/marked_text.hpp"
#include "kavo/chunking/piece_locator.hpp"
#include "kavo/chunking/recursive_splitter.hpp"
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

// The locator's text cut by the recursive splitter, each piece with the range locate gives it.
std::pair<std::vector<std::u32string>, std::vector<std::pair<std::size_t, std::size_t>>> split_and_locate(
    PieceLocator& locator, const std::vector<std::u32string>& separators, std::size_t chunk_size,
    std::size_t chunk_overlap) {
  // The pieces are views, not strings, so they are copied into owning strings before this function
  // returns.
  const std::vector<std::u32string_view> pieces = chunking::split_recursively(
      locator.marked().text, chunking::SplitSettings{separators, chunk_size, chunk_overlap});
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  ranges.reserve(pieces.size());
  // Handing over the whole list at once lets the locator see the pieces in order, unlike separate
  // locate calls.
  for (const chunking::ElementRange range : locator.locate_all(pieces)) {
    ranges.emplace_back(range.first, range.last);
  }
  return {std::vector<std::u32string>(pieces.begin(), pieces.end()), std::move(ranges)};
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
            // nanobind has already allocated storage for self, so the object is constructed in
            // place; a plain assignment would act on an object that does not exist yet.
            new (self) PieceLocator(chunking::mark_elements(texts, marks));
          },
          nb::arg("texts"), nb::arg("marks"))
      .def_prop_ro("marked_text", [](const PieceLocator& self) { return self.marked().text; })
      .def("locate", &locate, nb::arg("piece"))
      .def("split_and_locate", &split_and_locate, nb::arg("separators"), nb::arg("chunk_size"),
           nb::arg("chunk_overlap"));
}

}  // namespace kavo::bindings
