/*
 * Exposes the layout statistics of kavo::parser to Python as the submodule "parser". Each bound
 * function takes columns, that is parallel lists in which index i describes one item, turns them
 * into the structs the library expects, calls the library function of the same name and flattens
 * the result into plain lists and pairs. The helpers in the unnamed namespace do the conversions,
 * and None in a column becomes an empty optional, so rows stay aligned. Nothing is kept between
 * calls, and no binding here releases the interpreter lock.
 */
#include <nanobind/nanobind.h>
#include <nanobind/stl/optional.h>
#include <nanobind/stl/pair.h>
#include <nanobind/stl/vector.h>

#include "kavo/parser/layout_statistics.hpp"
#include "u32string.hpp"

namespace nb = nanobind;
using namespace kavo::parser;

namespace {

using Positions = std::vector<std::optional<Position>>;
using Numbers = std::vector<std::optional<double>>;
using Table = std::vector<std::pair<Position, std::int64_t>>;

// Takes a raw handle and tests the type itself, so that a wrong value raises a TypeError that
// names font_family. None is a legal value and means the family is not known; an empty string
// remains a set family.
std::optional<std::u32string> to_family(nb::handle value) {
  if (value.is_none()) return std::nullopt;
  if (!nb::isinstance<nb::str>(value)) throw nb::type_error("font_family must be text or None");
  return nb::cast<std::u32string>(value);
}

// Zips two columns into one list of styles. Families ["Serif", None] with sizes [12.0, None] give
// a style of Serif at 12.0 and then a style with both fields empty.
std::vector<FontStyle> to_styles(const nb::list& families, const Numbers& sizes) {
  // The loop below runs over sizes and indexes families with the same i, so the lengths have to
  // agree before it starts.
  if (nb::len(families) != sizes.size()) throw nb::value_error("give one font family per font size");
  std::vector<FontStyle> styles;
  styles.reserve(sizes.size());
  for (std::size_t i = 0; i < sizes.size(); ++i) styles.push_back({to_family(families[i]), sizes[i]});
  return styles;
}

std::vector<PositionCount> to_table(const Table& table) {
  std::vector<PositionCount> converted;
  converted.reserve(table.size());
  for (const auto& [position, count] : table) converted.push_back({position, count});
  return converted;
}

// Results name a style or position by the index of an input row, so Python looks the value up in
// the lists it passed in.
std::vector<std::pair<std::size_t, std::int64_t>> to_pairs(const std::vector<IndexedCount>& counts) {
  std::vector<std::pair<std::size_t, std::int64_t>> pairs;
  pairs.reserve(counts.size());
  for (const auto& entry : counts) pairs.emplace_back(entry.first_index, entry.count);
  return pairs;
}

}  // namespace

namespace kavo::bindings {

void register_parser(nb::module_& m) {
  nb::module_ sub = m.def_submodule("parser", "Layout statistics of the document parsers");

  sub.attr("HEADER_THRESHOLD_POSITION") = kHeaderThresholdPosition;
  sub.attr("FOOTER_THRESHOLD_POSITION") = kFooterThresholdPosition;
  sub.attr("FOOTNOTE_POSITION_RATIO") = kFootnotePositionRatio;

  // A list of Kind converts only once the enum is bound to a Python type, which several functions
  // below depend on.
  nb::enum_<Kind>(sub, "LayoutKind")
      .value("uncategorized", Kind::uncategorized)
      .value("footnote", Kind::footnote)
      .value("header", Kind::header)
      .value("footer", Kind::footer)
      .value("other", Kind::other);

  sub.def(
      "y_coordinate_page_frequency",
      [](const Positions& positions, const std::vector<PageKey>& pages) {
        return to_pairs(y_coordinate_page_frequency(positions, pages));
      },
      nb::arg("positions"), nb::arg("pages"));
  // Rows come in as (position, count) pairs and to_table rebuilds them as structs before the call.
  sub.def(
      "frequency_with_tolerance",
      [](const Table& table, double tolerance) { return frequency_with_tolerance(to_table(table), tolerance); },
      nb::arg("table"), nb::arg("tolerance"));
  sub.def(
      "running_text_frequency",
      [](const Positions& positions, const std::vector<PageKey>& pages, const std::vector<std::u32string>& texts,
         double tolerance) { return running_text_frequency(positions, pages, texts, tolerance); },
      nb::arg("positions"), nb::arg("pages"), nb::arg("texts"), nb::arg("tolerance"));
  sub.def(
      "mark_headers_and_footers",
      [](const std::vector<Kind>& kinds, const Positions& positions, const Numbers& declared_pages,
         const Numbers& page_heights, const Table& widened, const std::vector<std::int64_t>& text_frequency) {
        return mark_headers_and_footers(kinds, positions, declared_pages, page_heights, to_table(widened),
                                        text_frequency);
      },
      nb::arg("kinds"), nb::arg("positions"), nb::arg("declared_pages"), nb::arg("page_heights"),
      nb::arg("widened"), nb::arg("text_frequency"));
  // The family stays a handle so that to_family can check it, and it is joined with size into one
  // style for the call.
  sub.def(
      "is_footnote_candidate",
      [](std::optional<Position> position, std::optional<double> page_height, nb::handle family,
         std::optional<double> size, std::optional<double> paragraph_size) {
        return is_footnote_candidate(position, page_height, {to_family(family), size}, paragraph_size);
      },
      nb::arg("position").none(), nb::arg("page_height").none(), nb::arg("family").none(), nb::arg("size").none(),
      nb::arg("paragraph_size").none());
  sub.def(
      "is_confirmed_footnote",
      [](std::optional<Position> candidate, const Positions& others) { return is_confirmed_footnote(candidate, others); },
      nb::arg("candidate").none(), nb::arg("others"));
  // Families and sizes are merged by to_styles first, so a length mismatch raises before any
  // footnote is marked.
  sub.def(
      "mark_footnotes",
      [](const std::vector<Kind>& kinds, const Positions& positions, const std::vector<PageKey>& pages,
         const Numbers& page_heights, const nb::list& families, const Numbers& sizes,
         std::optional<double> paragraph_size) {
        return mark_footnotes(kinds, positions, pages, page_heights, to_styles(families, sizes), paragraph_size);
      },
      nb::arg("kinds"), nb::arg("positions"), nb::arg("pages"), nb::arg("page_heights"), nb::arg("families"),
      nb::arg("sizes"), nb::arg("paragraph_size").none());
  sub.def(
      "font_style_frequency",
      [](const std::vector<Kind>& kinds, const nb::list& families, const Numbers& sizes,
         const std::vector<std::size_t>& text_lengths) {
        return to_pairs(font_style_frequency(kinds, to_styles(families, sizes), text_lengths));
      },
      nb::arg("kinds"), nb::arg("families"), nb::arg("sizes"), nb::arg("text_lengths"));
  // The paragraph family and size form the reference style handed over beside the list of styles.
  sub.def(
      "font_style_ranks",
      [](const std::vector<Kind>& kinds, const nb::list& families, const Numbers& sizes, nb::handle paragraph_family,
         std::optional<double> paragraph_size, int max_rank) {
        const auto ranks =
            font_style_ranks(kinds, to_styles(families, sizes), {to_family(paragraph_family), paragraph_size}, max_rank);
        // The pairs are built here because to_pairs handles counts only; an entry without a rank
        // reaches Python as (first_index, None).
        std::vector<std::pair<std::size_t, std::optional<int>>> pairs;
        pairs.reserve(ranks.size());
        for (const auto& entry : ranks) pairs.emplace_back(entry.first_index, entry.rank);
        return pairs;
      },
      nb::arg("kinds"), nb::arg("families"), nb::arg("sizes"), nb::arg("paragraph_family").none(),
      nb::arg("paragraph_size").none(), nb::arg("max_rank"));
}

}  // namespace kavo::bindings
