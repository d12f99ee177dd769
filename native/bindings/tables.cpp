/*
 * Exposes the table helpers to Python as a "tables" submodule. Arguments arrive as lists, tuples
 * and bytes, are rebuilt as the library's own structs, go through one library call, and leave as
 * plain tuples and lists again. The wrappers keep no state between calls, so the functions can be
 * called in any order. Longer conversions have named functions above, while short ones are lambdas
 * inside the registration.
 */
#include <nanobind/nanobind.h>
#include <nanobind/stl/array.h>
#include <nanobind/stl/optional.h>
#include <nanobind/stl/pair.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/string_view.h>
#include <nanobind/stl/tuple.h>
#include <nanobind/stl/vector.h>

#include <array>
#include <string>
#include <string_view>
#include <cstdint>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "kavo/tables/box.hpp"
#include "kavo/tables/cell_injection.hpp"
#include "kavo/tables/font_sizes.hpp"
#include "kavo/tables/markup_scan.hpp"
#include "kavo/tables/span_grid.hpp"
#include "kavo/tables/trim.hpp"
#include "u32string.hpp"

namespace nb = nanobind;

namespace kavo::bindings {

namespace {

using Coordinates = std::array<std::int64_t, 4>;
using WordTuple = std::pair<std::optional<std::int64_t>, std::optional<Coordinates>>;

// Coordinates has a fixed length of four, so nanobind rejects a sequence of another length before
// this runs, and the indexing needs no check.
tables::Box to_box(const Coordinates& c) { return {c[0], c[1], c[2], c[3]}; }

// Both inputs are rebuilt in order with one entry per element, so a position in the converted
// vectors is also the position in the Python list.
std::pair<std::vector<std::vector<std::size_t>>, std::vector<std::size_t>> assign_words_to_cells(
    const std::vector<WordTuple>& words, std::int64_t page, const Coordinates& table,
    const std::vector<Coordinates>& cells) {
  std::vector<tables::WordPlace> places;
  places.reserve(words.size());
  for (const auto& [word_page, word_box] : words) {
    // A word without a box still gets an entry; skipping it would shift the positions of the words
    // after it.
    places.push_back({word_page, word_box ? std::optional(to_box(*word_box)) : std::nullopt});
  }
  std::vector<tables::Box> cell_boxes;
  cell_boxes.reserve(cells.size());
  for (const Coordinates& cell : cells) {
    cell_boxes.push_back(to_box(cell));
  }
  auto assignment = tables::assign_words_to_cells(places, page, to_box(table), cell_boxes);
  // The members of a local struct are not moved implicitly, so without std::move both vectors
  // would be copied.
  return {std::move(assignment.cell_words), std::move(assignment.remaining)};
}

using SpanPair = std::pair<std::int64_t, std::int64_t>;
using SpanRow = std::vector<SpanPair>;
// The slots travel as the bytes of native int64 values: a Python int per slot costs five times as much.
using SpanGridResult = std::tuple<std::size_t, nb::bytes, std::vector<std::pair<std::int64_t, std::int64_t>>>;

std::vector<tables::SpanCell> to_cells(const SpanRow& row) {
  std::vector<tables::SpanCell> out;
  out.reserve(row.size());
  // The pair order is rowspan first: (2, 3) becomes a cell two rows high and three columns wide.
  for (const auto& [rowspan, colspan] : row) out.push_back({rowspan, colspan});
  return out;
}

SpanGridResult build_span_grid(const std::vector<SpanRow>& rows, std::int64_t max_colspan, std::int64_t max_slots) {
  std::vector<std::vector<tables::SpanCell>> cells;
  cells.reserve(rows.size());
  for (const SpanRow& row : rows) cells.push_back(to_cells(row));
  auto grid = tables::build_span_grid(cells, {max_colspan, max_slots});
  // The length is in bytes, not slots: 6 slots make 48 bytes. The constructor copies them, so the
  // result does not depend on grid, which dies on return. The bytes carry no shape, hence the
  // width beside them.
  nb::bytes slots(reinterpret_cast<const char*>(grid.slots.data()), grid.slots.size() * sizeof(std::int64_t));
  return {grid.width, std::move(slots), std::move(grid.rowspans)};
}

using MarkupExcessTuple = std::tuple<std::string, std::size_t, std::size_t, std::int64_t>;

std::optional<MarkupExcessTuple> find_markup_excess(const nb::bytes& html, std::size_t max_attributes,
                                                    std::int64_t max_colspan, std::int64_t max_slots) {
  // The view borrows the buffer of html, which the caller's reference keeps alive and which Python
  // does not change, so it stays valid while the interpreter lock is released. Passing the size
  // keeps zero bytes inside the markup.
  const std::string_view markup(html.c_str(), html.size());
  std::optional<tables::MarkupViolation> found;
  {
    // Other Python threads can run during the scan, so nothing in this block may touch Python
    // objects. The block ends before the result is built, which takes the lock back; found is
    // declared outside to outlive it.
    nb::gil_scoped_release unlocked;
    found = tables::find_markup_excess(markup, {max_attributes, {max_colspan, max_slots}});
  }
  if (!found) return std::nullopt;
  // Every kind other than attributes is reported as "table_slots", so a further enum value would
  // need its own branch here.
  const char* kind = found->kind == tables::MarkupExcess::attributes ? "attributes" : "table_slots";
  return MarkupExcessTuple{kind, found->offset, found->count, found->width};
}

}  // namespace

void register_tables(nb::module_& m) {
  nb::module_ t = m.def_submodule("tables", "Word-to-cell injection of table loaders");
  t.def(
      "is_inside",
      [](const Coordinates& inner, const Coordinates& outer) { return tables::is_inside(to_box(inner), to_box(outer)); },
      nb::arg("inner"), nb::arg("outer"));
  t.def(
      "first_index_of_mode", [](const std::vector<double>& values) { return tables::first_index_of_mode(values); },
      nb::arg("values"));
  t.def(
      "indices_at_most",
      [](const std::vector<double>& values, double threshold) { return tables::indices_at_most(values, threshold); },
      nb::arg("values"), nb::arg("threshold"));
  // Only the rows of the trimmed result are handed to Python.
  t.def(
      "trim_empty_cells",
      [](const std::vector<std::vector<std::u32string>>& table) { return tables::trim_empty_cells(table).rows; },
      nb::arg("table"));
  t.def("assign_words_to_cells", &assign_words_to_cells, nb::arg("words"), nb::arg("page"), nb::arg("table"),
        nb::arg("cells"));
  t.def("build_span_grid", &build_span_grid, nb::arg("rows"), nb::arg("max_colspan"), nb::arg("max_slots"));
  t.def("find_markup_excess", &find_markup_excess, nb::arg("html"), nb::arg("max_attributes"),
        nb::arg("max_colspan"), nb::arg("max_slots"),
        "The first tag over max_attributes or table over max_slots as (kind, byte offset, count, width), or None.");
  t.def(
      "span_attribute",
      [](std::string_view value, bool column) {
        // True selects the colspan reading and False the rowspan reading.
        return tables::span_attribute(value, column ? tables::SpanKind::column : tables::SpanKind::row);
      },
      nb::arg("value"), nb::arg("column"), "A rowspan or colspan attribute value read as browsers read it.");
  t.def(
      "span_row_width",
      [](const SpanRow& row, std::size_t carried, std::int64_t max_colspan) {
        // The limits struct takes two values, but this function has no max_slots argument, so 0
        // fills that place.
        return tables::row_width(to_cells(row), carried, {max_colspan, 0});
      },
      nb::arg("row"), nb::arg("carried"), nb::arg("max_colspan"));
  t.def("span_covered_slots", &tables::covered_slots, nb::arg("rows"), nb::arg("width"), nb::arg("row"),
        nb::arg("col"), nb::arg("rowspan"), nb::arg("colspan"));
}

}  // namespace kavo::bindings
