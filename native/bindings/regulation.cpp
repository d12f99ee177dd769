/*
 * Binds the regulation Engine to Python as RegulationEngine. Python hands over texts and columns
 * of values, the wrappers turn them into engine types, and results go back as tuples, lists and
 * integers in place of the engine's structs and enums. Heading marks cross the border as one bytes
 * value, which split_and_mark_each writes and move_heading_marks reads back and rewrites.
 * Furniture search has two entries: one reads element dicts directly and answers None when it
 * meets a value it does not take, the other accepts prepared columns. Work on whole lists of texts
 * runs without the interpreter lock, so that code may touch C++ values only.
 */
#include <nanobind/nanobind.h>
#include <nanobind/stl/array.h>
#include <nanobind/stl/map.h>
#include <nanobind/stl/optional.h>
#include <nanobind/stl/pair.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/string_view.h>
#include <nanobind/stl/tuple.h>
#include <nanobind/stl/vector.h>

#include <cstdint>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "heading_marks.hpp"
#include "kavo/regulation/engine.hpp"
#include "python_values.hpp"
#include "registry.hpp"
#include "u32string.hpp"

namespace nb = nanobind;

namespace kavo::bindings {

namespace {

using regulation::Engine;
using Text = std::u32string;
using Texts = std::vector<std::u32string>;
using OptionalText = std::optional<std::u32string>;
using OccurrenceRow = std::tuple<std::int64_t, double, std::size_t>;

// The view borrows the characters of its argument, so the optional string must outlive every use
// of the result. An empty string gives an empty view, which is not the same as nullopt.
std::optional<std::u32string_view> view_of(const OptionalText& text) {
  if (!text) return std::nullopt;
  return std::u32string_view(*text);
}

// Python passes a negative number for "no verb end": -1 gives nullopt, while 0 and 12 stay 0 and
// 12. Cast without this test, -1 would turn into the largest std::size_t.
std::optional<std::size_t> verb_end_of(std::ptrdiff_t verb_end) {
  if (verb_end < 0) return std::nullopt;
  return static_cast<std::size_t>(verb_end);
}

// Body of __init__. nanobind passes a pointer to raw storage, not to a live Engine, so self must
// not be read before the placement new at the end has run.
void construct(Engine* self, const std::map<std::string, std::pair<std::u32string, std::uint32_t>>& patterns,
               const std::map<std::u32string, std::int64_t>& number_values, const std::u32string& ordinal_prefix,
               const std::u32string& tens_word, const std::u32string& teen_word, std::int64_t teen_value,
               const std::u32string& first_ordinal_word, std::size_t furniture_min_pages,
               double furniture_min_page_share, double furniture_position_tolerance,
               double furniture_max_occurrences_per_page, std::size_t furniture_max_text_length,
               double furniture_image_size_bucket, std::size_t min_list_run, std::int64_t max_marker_gap) {
  regulation::PatternSources sources;
  // Each pattern arrives as a (source text, integer) pair under its name, and both halves are
  // passed on unchanged.
  for (const auto& [name, source] : patterns) sources.emplace(name, regulation::PatternSource{source.first, source.second});
  // The fields are filled by position, and the trailing empty braces are the list of values that
  // the next loop fills.
  regulation::NumberWords words{ordinal_prefix, tens_word, teen_word, teen_value, first_ordinal_word, {}};
  // A std::map iterates in key order, so the words are appended sorted by code point and not in
  // the order of the Python dict.
  for (const auto& [word, value] : number_values) words.values.emplace_back(word, value);
  // Also filled by position. Two neighbouring doubles in the wrong order would still compile, so
  // keep this list in step with the fields of FurnitureSettings.
  const regulation::FurnitureSettings furniture{furniture_min_pages,       furniture_min_page_share,
                                                furniture_position_tolerance, furniture_max_occurrences_per_page,
                                                furniture_max_text_length, furniture_image_size_bucket};
  // Builds the engine in the storage nanobind supplied. The words are moved because they are not
  // needed afterwards.
  new (self) Engine(sources, std::move(words), furniture, regulation::ListRunSettings{min_list_run, max_marker_gap});
}

// The furniture search's reading of the elements, one column per field.
std::vector<std::size_t> find_page_furniture(const Engine& engine, const std::vector<std::int64_t>& pages,
                                             const std::vector<std::optional<regulation::Coordinates>>& boxes,
                                             Texts texts) {
  // The loop indexes all three columns with one i, so unequal lengths have to be refused before it
  // starts.
  if (boxes.size() != pages.size() || texts.size() != pages.size()) {
    throw nb::value_error("give one page, one box and one text per element");
  }
  std::vector<regulation::FurnitureElement> elements;
  elements.reserve(pages.size());
  // The texts parameter is taken by value, so its strings can be moved into the rows without
  // copying their characters a second time.
  for (std::size_t i = 0; i < pages.size(); ++i) elements.push_back({pages[i], boxes[i], std::move(texts[i])});
  // From here on only C++ values are used, so other Python threads may run during the search. The
  // lock is taken back when this object goes out of scope, before nanobind builds the Python
  // result.
  nb::gil_scoped_release released;
  return engine.find_page_furniture(elements);
}

// The furniture search read straight from the element dicts, when every value is of the plain
// kind a loader writes: dict elements and metadata, int pages, boxes of four ints or floats, str
// texts. None for any other value, which the Python readers coerce or refuse.
class PlainFurnitureReader {
 public:
  // All or nothing: one element that cannot be read makes the whole result nullopt. Rows are never
  // skipped, so row i is always list item i, and indexes found in the rows hold for the Python
  // list too. Only an exact list is accepted, since a subclass may change how its items are read.
  std::optional<std::vector<regulation::FurnitureElement>> read(nb::handle elements) const {
    if (!PyList_CheckExact(elements.ptr())) return std::nullopt;
    const Py_ssize_t size = PyList_GET_SIZE(elements.ptr());
    std::vector<regulation::FurnitureElement> rows;
    rows.reserve(static_cast<std::size_t>(size));
    for (Py_ssize_t i = 0; i < size; ++i) {
      regulation::FurnitureElement row;
      if (!read_element(PyList_GET_ITEM(elements.ptr(), i), row)) return std::nullopt;
      rows.push_back(std::move(row));
    }
    return rows;
  }

 private:
  // Fills one row and returns false for a value this reader does not take. A false return can
  // leave the row half filled, which does no harm because read() then drops everything.
  bool read_element(PyObject* element, regulation::FurnitureElement& row) const {
    if (!PyDict_CheckExact(element)) return false;
    // A missing, None or empty text skips the block below and leaves row.text as it was
    // constructed.
    const nb::object text = get_item(element, text_key_);
    if (truth(text)) {
      // The type test comes first, so that only str and its subclasses reach the cast.
      if (!PyUnicode_Check(text.ptr()) || !nb::try_cast(text, row.text)) return false;
    }
    const nb::object metadata = get_item(element, metadata_key_);
    if (!truth(metadata)) return false;  // no page: the coercing reader gives it page 0
    if (!PyDict_CheckExact(metadata.ptr())) return false;
    const nb::object page = get_item(metadata, page_key_);
    // The exact check turns away bool, which is a subclass of int, and also the None that get_item
    // returns for a missing page number.
    if (!PyLong_CheckExact(page.ptr())) return false;
    int overflow = 0;
    // An integer outside the 64-bit range sets the flag and returns -1 without raising. Page -1 is
    // a possible value, so the flag and not the number has to decide: 2**63 sets overflow to 1 and
    // the element is refused.
    row.page = PyLong_AsLongLongAndOverflow(page.ptr(), &overflow);
    if (overflow != 0) return false;
    const nb::object box = get_item(metadata, coordinates_key_);
    // An element without a box is accepted with its coordinates unset, but a box that is present
    // must be readable.
    return box.is_none() || read_box(box.ptr(), row);
  }

  // Takes an exact list or tuple of four exact numbers: [10, 20.5, 30, 40] is read as 10.0, 20.5,
  // 30.0 and 40.0, while three numbers, a string or a bool are refused. The values gather in a
  // local array and reach the row only when all four have passed.
  static bool read_box(PyObject* box, regulation::FurnitureElement& row) {
    // Remembered because lists and tuples need different access macros, both for the size and for
    // the items.
    const bool is_list = PyList_CheckExact(box);
    if (!is_list && !PyTuple_CheckExact(box)) return false;
    if ((is_list ? PyList_GET_SIZE(box) : PyTuple_GET_SIZE(box)) != 4) return false;
    regulation::Coordinates coordinates{};
    for (Py_ssize_t i = 0; i < 4; ++i) {
      PyObject* value = is_list ? PyList_GET_ITEM(box, i) : PyTuple_GET_ITEM(box, i);
      if (PyFloat_CheckExact(value)) {
        coordinates[static_cast<std::size_t>(i)] = PyFloat_AS_DOUBLE(value);
      } else if (PyLong_CheckExact(value)) {
        const double number = PyLong_AsDouble(value);
        // -1.0 is both a valid coordinate and the error result of PyLong_AsDouble, so only the
        // error indicator tells them apart. An integer too large for a double ends up here.
        if (number == -1.0 && PyErr_Occurred()) {
          // The refusal is reported by the return value. An exception left pending would surface
          // in some later, unrelated Python call.
          PyErr_Clear();
          return false;
        }
        coordinates[static_cast<std::size_t>(i)] = number;
      } else {
        return false;
      }
    }
    row.coordinates = coordinates;
    return true;
  }

  // The four keys are built once for each reader and reused for all elements of a call, so no new
  // string is made per lookup. They own Python references and have to be released with the
  // interpreter lock held.
  nb::object text_key_ = nb::str("text");
  nb::object metadata_key_ = nb::str("metadata");
  nb::object page_key_ = nb::str("page_number");
  nb::object coordinates_key_ = nb::str("coordinates");
};

// None and an empty list mean different things to the caller: None says the elements were not
// read, an empty list says the search ran and found nothing.
std::optional<std::vector<std::size_t>> find_plain_page_furniture(const Engine& engine, nb::handle elements) {
  // The temporary reader is destroyed at the end of this statement, so its key strings are
  // released before the lock is given up below.
  const std::optional<std::vector<regulation::FurnitureElement>> rows = PlainFurnitureReader().read(elements);
  if (!rows) return std::nullopt;
  nb::gil_scoped_release released;
  return engine.find_page_furniture(*rows);
}

// Rows go in and come out as (page, top, index). The index travels with its row, so the caller can
// tell which occurrences were kept. Bound as a static method because it needs no engine instance.
std::vector<OccurrenceRow> densest_page_band(const std::vector<OccurrenceRow>& rows, double tolerance) {
  std::vector<regulation::Occurrence> occurrences;
  occurrences.reserve(rows.size());
  for (const auto& [page, top, index] : rows) occurrences.push_back({page, top, index});
  std::vector<OccurrenceRow> band;
  for (const auto& occurrence : Engine::densest_page_band(std::move(occurrences), tolerance)) {
    band.emplace_back(occurrence.page, occurrence.top, occurrence.index);
  }
  return band;
}

// None when there is no match. The form is sent as the integer value of its enum, so Python has to
// use the same numbering.
std::optional<std::tuple<int, std::size_t, std::size_t>> match_annex_heading(const Engine& engine, const Text& text,
                                                                             bool allow_loose) {
  const auto heading = engine.match_annex_heading(text, allow_loose);
  if (!heading) return std::nullopt;
  return std::tuple{static_cast<int>(heading->form), heading->start, heading->end};
}

// The header is a local and not const, which lets its strings be moved into the tuple.
std::optional<std::tuple<int, OptionalText, OptionalText>> match_amendment_group_header(const Engine& engine,
                                                                                         const Text& text) {
  auto header = engine.match_amendment_group_header(text);
  if (!header) return std::nullopt;
  return std::tuple{static_cast<int>(header->level), std::move(header->number), std::move(header->title)};
}

// Unlike the matchers around it, this one returns a pair for any input; only the number inside may
// be None. The four views point into the arguments, which live until the call ends.
std::pair<int, OptionalText> parse_group_reference(const Engine& engine, const OptionalText& chapter,
                                                   const OptionalText& part, const OptionalText& subparagraph,
                                                   const OptionalText& paragraph) {
  auto reference =
      engine.parse_group_reference(view_of(chapter), view_of(part), view_of(subparagraph), view_of(paragraph));
  return {static_cast<int>(reference.level), std::move(reference.number)};
}

// The tuple holds the level as an integer, the number, and then the parent chapter, part and
// paragraph numbers in that order. Python unpacks by position, so the order is part of the
// interface.
std::optional<std::tuple<int, Text, OptionalText, OptionalText, OptionalText>> extract_amendment_group_subject(
    const Engine& engine, const Text& text) {
  auto target = engine.extract_amendment_group_subject(text);
  if (!target) return std::nullopt;
  return std::tuple{static_cast<int>(target->level), std::move(target->number),
                    std::move(target->parent_chapter_number), std::move(target->parent_part_number),
                    std::move(target->parent_paragraph_number)};
}

using MarkedSplitValues = std::pair<std::vector<std::optional<Texts>>, nb::bytes>;

// The texts cut at the article headings of one choice made over those `skip` leaves in, and that
// choice's marks, one entry for each piece (for each text left whole).
MarkedSplitValues split_and_mark_each(const Engine& engine, const Texts& texts, const std::vector<bool>& skip) {
  // Both lists are declared outside the block below because they are filled without the lock and
  // turned into Python values with it.
  std::vector<regulation::MarkedSplit> splits;
  std::vector<regulation::HeadingMarks> marks;
  {
    nb::gil_scoped_release released;
    // The views point into texts, which stays alive for the whole call.
    const std::vector<std::u32string_view> views(texts.begin(), texts.end());
    splits = engine.split_and_mark_each_at_article_boundaries(views, skip);
    // Flattens the marks text by text and piece by piece. With three texts of which only the
    // second is cut, into two pieces, there are 1 + 2 + 1 = 4 marks but three entries in parts. A
    // reader has to walk both in step to match them up.
    for (regulation::MarkedSplit& split : splits) {
      for (regulation::HeadingMarks& part : split.marks) marks.push_back(std::move(part));
    }
  }
  std::vector<std::optional<Texts>> parts;
  parts.reserve(splits.size());
  // The earlier loop moved only the marks out of each split, so the parts are still there to be
  // taken.
  for (regulation::MarkedSplit& split : splits) parts.push_back(std::move(split.parts));
  // encode_marks creates a Python bytes object, so it has to run after the block above has taken
  // the lock back.
  return {std::move(parts), encode_marks(marks)};
}

// The marks of the texts moved onto the parts a later cut made of them, one entry for each piece.
nb::bytes move_heading_marks(const Texts& texts, const nb::bytes& marks, const std::vector<std::optional<Texts>>& splits) {
  // The bytes are decoded before the lengths are compared, because the number of marks is known
  // only then.
  const std::vector<regulation::HeadingMarks> read = decode_marks(marks);
  // All three lists are indexed by the same t below, so each text needs exactly one mark and one
  // split entry.
  if (read.size() != texts.size() || splits.size() != texts.size()) {
    throw nb::value_error("give one mark and one split for each text");
  }
  std::vector<regulation::HeadingMarks> moved;
  for (std::size_t t = 0; t < texts.size(); ++t) {
    // A text the later cut left whole keeps its single mark unchanged. For splits [None, ["a",
    // "b"]] the first mark is copied, and the second is spread over the two parts.
    if (!splits[t]) {
      moved.push_back(read[t]);
      continue;
    }
    const std::vector<std::u32string_view> parts(splits[t]->begin(), splits[t]->end());
    for (regulation::HeadingMarks& part : regulation::marks_onto_parts(texts[t], read[t], parts)) {
      moved.push_back(std::move(part));
    }
  }
  return encode_marks(moved);
}

// One result per text, for the passes that read every element of a document.
template <typename Read>
auto for_each_text(const Engine& engine, const Texts& texts, Read read) {
  // The element type is whatever read returns for a view, so one template serves tests that give a
  // bool and cuts that give a list. Results keep the order of the texts. The bindings run this
  // without the interpreter lock, so read must not touch Python objects.
  std::vector<decltype(read(engine, std::u32string_view{}))> results;
  results.reserve(texts.size());
  for (const Text& text : texts) results.push_back(read(engine, text));
  return results;
}

// Turns the Python flag into the marker kind: true selects kOrdinal, false selects kPoint.
std::optional<std::size_t> find_longest_marker_run(const Engine& engine, const Texts& texts, bool ordinal) {
  return engine.find_longest_marker_run(texts, ordinal ? regulation::MarkerKind::kOrdinal
                                                       : regulation::MarkerKind::kPoint);
}

}  // namespace

void register_regulation(nb::module_& m) {
  // The guard covers only the C++ call: nanobind converts the arguments before it and the result
  // after it. Give it to methods that handle C++ values alone. A function that takes or builds a
  // Python object, such as split_and_mark_each, has to release the lock itself around the part
  // that allows it.
  const auto release = nb::call_guard<nb::gil_scoped_release>();
  // The constructor accepts keywords only, since many of its parameters share a type and a swapped
  // pair would convert without an error.
  nb::class_<Engine>(m, "RegulationEngine", "The regulation text pre-processing engine.")
      .def("__init__", &construct, nb::kw_only(), nb::arg("patterns"), nb::arg("number_values"),
           nb::arg("ordinal_prefix"), nb::arg("tens_word"), nb::arg("teen_word"), nb::arg("teen_value"),
           nb::arg("first_ordinal_word"), nb::arg("furniture_min_pages"), nb::arg("furniture_min_page_share"),
           nb::arg("furniture_position_tolerance"), nb::arg("furniture_max_occurrences_per_page"),
           nb::arg("furniture_max_text_length"), nb::arg("furniture_image_size_bucket"), nb::arg("min_list_run"),
           nb::arg("max_marker_gap"))
      .def_static("pattern_names", [] {
        std::vector<std::string> names;
        // Each name is copied into a std::string so that the list handed to Python owns its text.
        for (const auto name : regulation::Patterns::names()) names.emplace_back(name);
        return names;
      })
      .def("is_page_boilerplate", [](const Engine& e, const Text& t) { return e.is_page_boilerplate(t); })
      .def(
          "each_is_page_boilerplate",
          [](const Engine& e, const Texts& texts) {
            return for_each_text(e, texts, [](const Engine& e, std::u32string_view t) { return e.is_page_boilerplate(t); });
          },
          nb::arg("texts"), release)
      .def("is_explanation_page_chrome",
           [](const Engine& e, const Text& t) { return e.is_explanation_page_chrome(t); })
      .def("explanation_angka_number", [](const Engine& e, const Text& t) { return e.explanation_angka_number(t); })
      .def("find_page_furniture", &find_page_furniture, nb::arg("pages"), nb::arg("boxes"), nb::arg("texts"))
      .def("find_plain_page_furniture", &find_plain_page_furniture, nb::arg("elements"))
      .def("page_furniture_key",
           [](const Engine& e, const Text& t, const regulation::Coordinates& c) { return e.page_furniture_key(t, c); })
      .def_static("densest_page_band", &densest_page_band)
      .def("split_at_bare_annex_heading",
           [](const Engine& e, const Text& t) { return regulation::as_split(e.split_at_bare_annex_heading(t)); })
      .def(
          "split_each_at_article_boundaries",
          [](const Engine& e, const Texts& texts) { return e.split_each_at_article_boundaries(texts); },
          nb::arg("texts"), release)
      .def("split_and_mark_each_at_article_boundaries", &split_and_mark_each, nb::arg("texts"), nb::arg("skip"))
      .def_static("move_heading_marks", &move_heading_marks, nb::arg("texts"), nb::arg("marks"), nb::arg("splits"))
      .def_static("heading_marks_values", &marks_values, nb::arg("marks"))
      .def(
          "split_each_at_bare_annex_heading",
          [](const Engine& e, const Texts& texts) {
            // The lambda fixes the result type to whatever as_split returns, and for_each_text
            // builds its vector from that.
            return for_each_text(e, texts, [](const Engine& e, std::u32string_view t) {
              return regulation::as_split(e.split_at_bare_annex_heading(t));
            });
          },
          nb::arg("texts"), release)
      .def(
          "split_each_inline_sub_points",
          [](const Engine& e, const Texts& texts) {
            return for_each_text(e, texts,
                                 [](const Engine& e, std::u32string_view t) { return e.split_inline_sub_points(t); });
          },
          nb::arg("texts"), release)
      .def("annex_heading_candidates", [](const Engine& e, const Text& t) { return e.annex_heading_candidates(t); })
      .def("match_annex_heading", &match_annex_heading)
      .def("ends_body_look_ahead", [](const Engine& e, const Text& t) { return e.ends_body_look_ahead(t); })
      .def("is_regulation_article_header",
           [](const Engine& e, const Text& t) { return e.is_regulation_article_header(t); })
      .def("is_enactment_tail_start", [](const Engine& e, const Text& t) { return e.is_enactment_tail_start(t); })
      .def("match_explanation_article", [](const Engine& e, const Text& t) { return e.match_explanation_article(t); })
      .def("is_tetap_only", [](const Engine& e, const Text& t) { return e.is_tetap_only(t); })
      .def("is_amendment_explanation_item_boundary",
           [](const Engine& e, const Text& t) { return e.is_amendment_explanation_item_boundary(t); })
      .def("read_point_marker", [](const Engine& e, const Text& t) { return e.read_point_marker(t); })
      .def("read_ordinal_marker", [](const Engine& e, const Text& t) { return e.read_ordinal_marker(t); })
      .def("find_list_body_end", [](const Engine& e, const Texts& t) { return e.find_list_body_end(t); }, release)
      .def("find_preamble_block_end", [](const Engine& e, const Texts& t) { return e.find_preamble_block_end(t); },
           release)
      .def("marker_scan_window", [](const Engine& e, const Texts& t) { return e.marker_scan_window(t); }, release)
      .def(
          "longest_marker_run",
          [](const Engine& e, const std::vector<std::optional<std::int64_t>>& positions, std::size_t first_index) {
            return e.longest_marker_run(positions, first_index);
          },
          nb::arg("positions"), nb::arg("first_index"))
      .def("find_longest_marker_run", &find_longest_marker_run, nb::arg("texts"), nb::arg("ordinal"), release)
      .def(
          "amendment_target",
          [](const Engine& e, const Text& t, bool insert, std::ptrdiff_t verb_end) {
            // A negative verb_end reaches the engine as nullopt.
            return e.amendment_target(t, insert, verb_end_of(verb_end));
          },
          nb::arg("text"), nb::arg("insert"), nb::arg("verb_end"))
      .def(
          "directive_scope",
          [](const Engine& e, const Text& t, bool insert, std::ptrdiff_t verb_end) {
            // The scope is a local copy, so its articles can be moved into the pair. Python
            // receives (articles, targets_group).
            auto scope = e.directive_scope(t, insert, verb_end_of(verb_end));
            return std::pair{std::move(scope.articles), scope.targets_group};
          },
          nb::arg("text"), nb::arg("insert"), nb::arg("verb_end"))
      .def("match_amendment_container", [](const Engine& e, const Text& t) { return e.match_amendment_container(t); })
      .def("match_amendment_group_header", &match_amendment_group_header)
      .def("parse_group_reference", &parse_group_reference, nb::arg("chapter").none(), nb::arg("part").none(),
           nb::arg("subparagraph").none(), nb::arg("paragraph").none())
      .def("extract_amendment_group_subject", &extract_amendment_group_subject)
      .def("parse_indonesian_part_number",
           [](const Engine& e, const Text& t) { return regulation::parse_indonesian_part_number(e.number_words(), t); })
      .def_static("parse_roman_numeral", [](const Text& t) { return regulation::parse_roman_numeral(t); })
      .def_static("resolve_inline_title",
                  [](const OptionalText& t) { return regulation::resolve_inline_title(view_of(t)); },
                  nb::arg("text").none())
      .def("match_article_structural_trailing",
           [](const Engine& e, const Text& t) { return e.match_article_structural_trailing(t); });
}

}  // namespace kavo::bindings
