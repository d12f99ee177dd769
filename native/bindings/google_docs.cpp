/*
 * Runs Google Docs walk operations for Python, from a whole document down to one text run. The
 * entry point, run, looks an operation up by name, parses the JSON bytes, and calls the handler
 * with a fresh Walker and the list counters. The "document" handler takes the JSON root as the
 * document itself; the others read it as an array of positional arguments. Handlers turn engine
 * results into tuples and lists, and run adds the walker's images, extras and final counters. Walk
 * errors come back as data, so what was gathered before a failure is kept.
 */
#include <nanobind/nanobind.h>
#include <nanobind/stl/optional.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/string_view.h>
#include <nanobind/stl/tuple.h>
#include <nanobind/stl/vector.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "kavo/google_docs/walker.hpp"

namespace nb = nanobind;
namespace gd = kavo::google_docs;

namespace kavo::bindings {

namespace {

using MediaIds = std::vector<std::optional<std::string>>;
using CounterEntry = std::tuple<std::string, std::int64_t, std::int64_t>;

// Takes the length explicitly because a string_view need not end in a null character. The bytes
// must be UTF-8, which nb::str decodes.
nb::str to_str(std::string_view text) { return nb::str(text.data(), text.size()); }

// Keeps absent and empty apart: no value becomes None, while an empty string stays "".
nb::object optional_str(const std::optional<std::string>& text) {
  return text ? nb::object(to_str(*text)) : nb::none();
}

nb::list string_list(const std::vector<std::string>& items) {
  nb::list out;
  for (const auto& item : items) out.append(to_str(item));
  return out;
}

nb::list grid_list(const gd::Grid& grid) {
  nb::list out;
  for (const auto& row : grid) out.append(string_list(row));
  return out;
}

// Python reads this tuple by position, so a change of order or length must be made on both sides.
// The optional list pair is spread over two slots that are both set or both None. The raw table is
// given for Table elements alone, so a table without rows yields [] where another kind of element
// yields None.
nb::tuple element_tuple(const gd::Element& e) {
  nb::list media;
  for (const std::size_t image : e.media) media.append(image);
  return nb::make_tuple(static_cast<int>(e.kind), to_str(e.text), to_str(e.structure), e.extra,
                        to_str(e.named_style_type), optional_str(e.heading_id),
                        e.list ? nb::object(to_str(e.list->first)) : nb::none(),
                        e.list ? nb::object(nb::int_(e.list->second)) : nb::none(), media, string_list(e.links),
                        e.kind == gd::ElementKind::Table ? nb::object(grid_list(e.raw_table)) : nb::none(), e.header_row);
}

nb::list element_list(const std::vector<gd::Element>& elements) {
  nb::list out;
  for (const auto& element : elements) out.append(element_tuple(element));
  return out;
}

// Text and media are tested separately, so either slot can be None whatever the other holds.
nb::tuple embedded_tuple(const gd::Embedded& embedded) {
  return nb::make_tuple(optional_str(embedded.text),
                        embedded.media ? nb::object(nb::int_(*embedded.media)) : nb::none());
}

// Arguments of a fragment operation, a JSON array, each item named after its parameter.
class Arguments {
 public:
  // The names are views, so they must outlive this object; the handlers pass string literals,
  // which do. The items are simdjson handles into the parsed document, so an Arguments must not
  // outlive the Json it was read from. The count check makes items_ and names_ equally long, which
  // the accessors depend on.
  Arguments(const gd::Node& array, std::vector<std::string_view> names) : names_(std::move(names)) {
    gd::require_array(array);
    for (const auto item : array.as_array()) items_.push_back(item);
    if (items_.size() != names_.size()) throw std::invalid_argument("wrong number of walk arguments");
  }
  // There is no bounds check here: i must be below the number of names given to the constructor.
  // The node carries the parameter name from that list.
  gd::Node operator[](std::size_t i) const { return {items_[i], nullptr, names_[i], 0, false}; }
  // Whenever this returns, the optional holds a node; it never gives an empty one. The type
  // matches what the walker methods that receive it accept.
  std::optional<gd::Node> optional_array(std::size_t i) const {
    const gd::Node node = (*this)[i];
    gd::require_array(node);
    return node;
  }
  std::string_view string(std::size_t i) const {
    const gd::Node node = (*this)[i];
    // The type test has to come first, because value_unsafe reads the result without looking at
    // its error. This relies on wrong_kind not returning.
    if (node.type() != simdjson::dom::element_type::STRING) gd::wrong_kind(node, "a string");
    return node.value.get_string().value_unsafe();
  }
  std::size_t size_at(std::size_t i) const {
    const gd::Node node = (*this)[i];
    // simdjson reports an integer as INT64 when it fits one, and a larger one as UINT64. So 3
    // passes, while -1, 3.0 and anything above 2^63 - 1 are refused, and the cast to size_t below
    // cannot wrap.
    if (node.type() != simdjson::dom::element_type::INT64 || node.value.get_int64().value_unsafe() < 0) {
      gd::wrong_kind(node, "a whole number of at least 0");
    }
    return static_cast<std::size_t>(node.value.get_int64().value_unsafe());
  }
  gd::IdMap map(std::size_t i) const { return gd::IdMap((*this)[i]); }

 private:
  std::vector<simdjson::dom::element> items_;
  std::vector<std::string_view> names_;
};

// This order is shared with maps_at, which reads four consecutive arguments by position; reorder
// one and the other must follow.
constexpr std::array<std::string_view, 4> kMapNames = {"inline_objects", "positioned_objects", "footnotes", "lists"};

// Lays out the names as head, then the four maps if asked for, then tail. With head
// "section_content", the maps and tail "section_structure", index 0 is the content, 1 to 4 are the
// maps and 5 is the structure, which is why the handlers use maps_at(args, 1) and args.string(5).
std::vector<std::string_view> names(std::initializer_list<std::string_view> head, bool with_maps,
                                    std::initializer_list<std::string_view> tail = {}) {
  std::vector<std::string_view> out(head);
  if (with_maps) out.insert(out.end(), kMapNames.begin(), kMapNames.end());
  out.insert(out.end(), tail);
  return out;
}

// Reads arguments first to first + 3, so the caller passes the number of names that stand before
// the maps.
gd::DocumentMaps maps_at(const Arguments& args, std::size_t first) {
  return {args.map(first), args.map(first + 1), args.map(first + 2), args.map(first + 3)};
}

// Reads entries of the form [index, index, text], the shape in which "fill_row" hands the carry
// back. If two entries share a position, the later text replaces the earlier.
gd::RowSpanCarry carry_from(const gd::Node& node) {
  gd::RowSpanCarry carry;
  gd::require_array(node);
  gd::for_each_item(node, [&](const gd::Node& entry) {
    auto items = entry.as_array();
    carry.insert_or_assign({static_cast<std::size_t>(items.at(0).get_int64().value()),
                            static_cast<std::size_t>(items.at(1).get_int64().value())},
                           std::string(items.at(2).get_string().value()));
  });
  return carry;
}

// Rebuilds the grid as it was sent: rows may differ in width, and nothing is padded or cut here.
gd::Grid grid_from(const gd::Node& node) {
  gd::Grid grid;
  gd::require_array(node);
  gd::for_each_item(node, [&](const gd::Node& row) {
    auto& cells = grid.emplace_back();
    for (const auto cell : row.as_array()) cells.emplace_back(cell.get_string().value());
  });
  return grid;
}

using Operation = std::function<nb::object(gd::Walker&, const gd::Node&, gd::ListCounters&)>;

// The table is built on the first call and kept for the life of the process. Its string_view keys
// are safe to keep because they point at string literals. A new entry's argument names must match
// the order in which its handler indexes them.
const std::map<std::string_view, Operation>& operations() {
  static const std::map<std::string_view, Operation> table = {
      {"document",
       [](gd::Walker& w, const gd::Node& document, gd::ListCounters&) {
         const auto [title, id] = gd::Walker::document_extra(document);
         std::vector<gd::Element> elements;
         {
           // The walk works on C++ data alone, so other Python threads may run meanwhile. The
           // elements are declared outside this scope because turning them into Python objects
           // needs the GIL, which is held again once the scope ends.
           nb::gil_scoped_release released;
           elements = w.document(document);
         }
         return nb::object(nb::make_tuple(to_str(title), to_str(id), element_list(elements)));
       }},
      {"tab",
       [](gd::Walker& w, const gd::Node& a, gd::ListCounters&) {
         const Arguments args(a, {"tab"});
         return nb::object(element_list(w.tab(args[0])));
       }},
      {"document_tab",
       [](gd::Walker& w, const gd::Node& a, gd::ListCounters&) {
         const Arguments args(a, {"doc_or_tab"});
         return nb::object(element_list(w.document_tab(args[0], {})));
       }},
      {"section",
       [](gd::Walker& w, const gd::Node& a, gd::ListCounters& counters) {
         const Arguments args(a, names({"section_content"}, true, {"section_structure"}));
         auto maps = maps_at(args, 1);
         // A fragment comes without its surrounding tab or section, so an extra with default
         // members is added for the walk to use, and run returns it among the extras. The counters
         // are changed in place and also go back through run.
         return nb::object(element_list(
             w.section(args.optional_array(0), maps, counters, args.string(5), w.add_extra({}))));
       }},
      {"paragraph_elements",
       [](gd::Walker& w, const gd::Node& a, gd::ListCounters& counters) {
         const Arguments args(a, names({"paragraph"}, true, {"section_structure"}));
         auto maps = maps_at(args, 1);
         return nb::object(
             element_list(w.paragraph_elements(args[0], maps, counters, args.string(5), w.add_extra({}))));
       }},
      {"table_element",
       [](gd::Walker& w, const gd::Node& a, gd::ListCounters& counters) {
         const Arguments args(a, names({"table_data"}, true));
         auto maps = maps_at(args, 1);
         const auto element = w.table_element(args[0], maps, counters, w.add_extra({}));
         // The walker may yield no element for a table, which Python sees as None.
         return element ? nb::object(element_tuple(*element)) : nb::none();
       }},
      {"table_grid",
       [](gd::Walker& w, const gd::Node& a, gd::ListCounters& counters) {
         const Arguments args(a, names({"table_data"}, true));
         auto maps = maps_at(args, 1);
         gd::Grid grid = w.table_grid(args[0], maps, counters);
         const std::int64_t declared = gd::integer_member(args[0], "rows", 0);
         const std::size_t width = grid.empty() ? 0 : grid.front().size();
         // A table can declare more rows than it lists. With rows = 5 and a grid of 3 rows by 4
         // cells, 2 rows of width 4 are counted, then added as empty strings. The comparison is
         // signed, so a negative count changes nothing, where a cast to size_t would make it huge.
         // An empty grid has width 0 and gains rows without cells.
         if (declared > static_cast<std::int64_t>(grid.size())) {
           // Counted before the resize, so the added cells are reported to the walker before
           // memory is taken for them.
           w.count_table_cells(args[0], static_cast<std::size_t>(declared) - grid.size(), width);
           grid.resize(static_cast<std::size_t>(declared), std::vector<std::string>(width));
         }
         return nb::object(grid_list(grid));
       }},
      {"fill_row",
       [](gd::Walker& w, const gd::Node& a, gd::ListCounters& counters) {
         const Arguments args(a, names({"row", "row_idx", "n_rows", "n_cols", "grid", "row_span_carry"}, true));
         // Six names stand before the maps, so these start at index 6.
         auto maps = maps_at(args, 6);
         gd::Grid grid = grid_from(args[4]);
         gd::RowSpanCarry carry = carry_from(args[5]);
         const std::size_t row_idx = args.size_at(1);
         // The grid comes from the caller, so nothing else ties row_idx to its size. This
         // exception is not among those run catches, so it leaves as a Python IndexError rather
         // than an error tuple.
         if (row_idx >= grid.size()) throw std::out_of_range("row_idx is outside the grid");
         w.fill_row(args[0], row_idx, args.size_at(2), args.size_at(3), grid, carry, maps, counters);
         nb::list carried;
         // The triples have the shape carry_from reads, so a caller can pass them straight in with
         // the next row.
         for (const auto& [position, text] : carry) carried.append(nb::make_tuple(position.first, position.second, to_str(text)));
         return nb::object(nb::make_tuple(grid_list(grid), carried));
       }},
      {"cell_text",
       [](gd::Walker& w, const gd::Node& a, gd::ListCounters& counters) {
         const Arguments args(a, names({"cell_content"}, true));
         auto maps = maps_at(args, 1);
         return nb::object(to_str(w.cell_text(args.optional_array(0), maps, counters)));
       }},
      {"paragraph_text",
       [](gd::Walker& w, const gd::Node& a, gd::ListCounters&) {
         const Arguments args(a, {"elements", "inline_objects", "footnotes"});
         // The slots are inline objects, positioned objects, footnotes and lists, as in kMapNames.
         // This operation receives two of them, and the others stay empty.
         gd::DocumentMaps maps{args.map(1), {}, args.map(2), {}};
         const gd::ParagraphText composed = w.paragraph_text(args.optional_array(0), maps);
         nb::list media;
         for (const std::size_t image : composed.media) media.append(image);
         return nb::object(nb::make_tuple(to_str(composed.text), media, string_list(composed.links)));
       }},
      {"paragraph_element",
       [](gd::Walker& w, const gd::Node& a, gd::ListCounters&) {
         const Arguments args(a, {"element", "inline_objects", "footnotes"});
         gd::DocumentMaps maps{args.map(1), {}, args.map(2), {}};
         const gd::Fragment fragment = w.paragraph_element(args[0], maps);
         return nb::object(nb::make_tuple(to_str(fragment.text),
                                          fragment.media ? nb::object(nb::int_(*fragment.media)) : nb::none(),
                                          optional_str(fragment.link)));
       }},
      {"simple_element",
       [](gd::Walker& w, const gd::Node& a, gd::ListCounters&) {
         // The temporary Arguments lives until the end of the full expression, so it is still
         // there while the walker runs.
         const gd::Fragment fragment = w.simple_element(Arguments(a, {"element"})[0]);
         return nb::object(nb::make_tuple(to_str(fragment.text), optional_str(fragment.link)));
       }},
      {"text_run",
       [](gd::Walker& w, const gd::Node& a, gd::ListCounters&) {
         const gd::Fragment fragment = w.text_run(Arguments(a, {"text_run"})[0]);
         return nb::object(nb::make_tuple(to_str(fragment.text), optional_str(fragment.link)));
       }},
      {"person",
       [](gd::Walker&, const gd::Node& a, gd::ListCounters&) {
         return nb::object(to_str(gd::Walker::person(Arguments(a, {"person"})[0])));
       }},
      {"rich_link",
       [](gd::Walker&, const gd::Node& a, gd::ListCounters&) {
         const gd::Fragment fragment = gd::Walker::rich_link(Arguments(a, {"rich_link"})[0]);
         return nb::object(nb::make_tuple(to_str(fragment.text), optional_str(fragment.link)));
       }},
      {"inline_object",
       [](gd::Walker& w, const gd::Node& a, gd::ListCounters&) {
         const Arguments args(a, {"element", "inline_objects"});
         gd::DocumentMaps maps{args.map(1), {}, {}, {}};
         return nb::object(embedded_tuple(w.inline_object(args[0], maps)));
       }},
      {"positioned_image",
       [](gd::Walker& w, const gd::Node& a, gd::ListCounters&) {
         const Arguments args(a, {"object_id", "positioned_objects"});
         gd::DocumentMaps maps{{}, args.map(1), {}, {}};
         return nb::object(embedded_tuple(w.positioned_image(args.string(0), maps)));
       }},
      {"embedded_object",
       [](gd::Walker& w, const gd::Node& a, gd::ListCounters&) {
         const Arguments args(a, {"embedded_obj", "object_id"});
         return nb::object(embedded_tuple(w.embedded_object(args[0], args.string(1))));
       }},
      {"footnote_text",
       [](gd::Walker&, const gd::Node& a, gd::ListCounters&) {
         const Arguments args(a, {"footnote_id", "footnote_number", "footnotes"});
         gd::DocumentMaps maps{{}, {}, args.map(2), {}};
         return nb::object(to_str(gd::Walker::footnote_text(args.string(0), args.string(1), maps)));
       }},
      {"bullet_prefix",
       [](gd::Walker&, const gd::Node& a, gd::ListCounters& counters) {
         const Arguments args(a, {"text", "bullet", "lists"});
         gd::DocumentMaps maps{{}, {}, {}, args.map(2)};
         return nb::object(to_str(gd::Walker::bullet_prefix(args.string(0), args[1], maps, counters)));
       }},
      {"header_row_index",
       [](gd::Walker&, const gd::Node& a, gd::ListCounters&) {
         return nb::object(nb::int_(gd::Walker::header_row_index(Arguments(a, {"table_data"})[0])));
       }},
  };
  return table;
}

nb::tuple error_tuple(std::string_view kind, std::string_view message) {
  return nb::make_tuple(to_str(kind), to_str(message));
}

// Depth shares the kind "value" with the TooDeep error in run, so Python sees the same kind
// whether the parser or the walker met the nesting limit. Reasons without a case of their own
// count as "json".
std::string_view parse_error_kind(gd::ParseError::Reason reason) {
  switch (reason) {
    case gd::ParseError::Reason::Utf8:
      return "utf8";
    case gd::ParseError::Reason::Depth:
      return "value";
    default:
      return "json";
  }
}

// Runs one walk operation; a walk error comes back as (kind, message) beside the images reached.
nb::tuple run(std::string_view op, const nb::bytes& data, const std::optional<MediaIds>& media_ids,
              const std::vector<CounterEntry>& counters_in, std::size_t max_depth, std::size_t max_table_cells,
              std::size_t max_table_text_bytes) {
  // The lookup stands outside the try block, so an unknown name raises ValueError instead of
  // returning an error tuple.
  const auto found = operations().find(op);
  if (found == operations().end()) throw std::invalid_argument("unknown walk operation: " + std::string(op));
  gd::ListCounters counters;
  // Loads the counts the caller carried over from earlier fragments. If a (list, level) pair
  // occurs twice, the last count wins.
  for (const auto& [list_id, level, count] : counters_in) counters[{list_id, level}] = count;
  // The walker gets a pointer to the caller's ids, or null when Python passed None. The vector
  // belongs to this call's arguments and so outlives the walker.
  gd::Walker walker(max_depth, max_table_cells, max_table_text_bytes, media_ids ? &*media_ids : nullptr);
  nb::object result = nb::none();
  nb::object error = nb::none();
  try {
    // The parsed document lives only inside this block, so a handler must return finished Python
    // objects and nothing that points into the JSON. The explicit size keeps null bytes in the
    // data from ending it early.
    const gd::Json json(std::string_view(data.c_str(), data.size()), gd::json_depth_for(max_depth));
    result = found->second(walker, json.root(), counters);
  } catch (const gd::ParseError& e) {
    // From here on result is still None, as the failed handler never assigned it. Exception types
    // not listed below pass through to nanobind.
    error = error_tuple(parse_error_kind(e.reason()), e.what());
  } catch (const gd::WrongKind& e) {
    error = error_tuple("type", e.what());
  } catch (const gd::MissingKey& e) {
    error = error_tuple("key", e.what());
  } catch (const gd::TooDeep& e) {
    error = error_tuple("value", e.what());
  } catch (const gd::OutOfRange& e) {
    error = error_tuple("value", e.what());
  } catch (const gd::TableTooLarge& e) {
    error = error_tuple("table", e.what());
  }
  // Collected after the try block on both paths, so a failed walk still returns the images, extras
  // and counter changes it had made.
  nb::list images;
  for (const auto& image : walker.images()) {
    images.append(nb::make_tuple(to_str(image.object_id), to_str(image.content_uri), to_str(image.title),
                                 to_str(image.description)));
  }
  nb::list extras;
  for (const auto& extra : walker.extras()) extras.append(nb::make_tuple(optional_str(extra.tab_title), optional_str(extra.section_variant)));
  nb::list counters_out;
  for (const auto& [key, count] : counters) counters_out.append(nb::make_tuple(to_str(key.first), key.second, count));
  return nb::make_tuple(result, images, error, extras, counters_out);
}

nb::list unordered_glyph_types() {
  nb::list out;
  for (const auto glyph : gd::kUnorderedGlyphTypes) out.append(to_str(glyph));
  return out;
}

}  // namespace

void register_google_docs(nb::module_& m) {
  nb::module_ g = m.def_submodule("google_docs", "The Google Docs document walk");
  // The media_ids argument must be marked none() for Python to be allowed to pass None.
  g.def("run", &run, nb::arg("op"), nb::arg("data"), nb::arg("media_ids").none(), nb::arg("counters"),
        nb::arg("max_depth"), nb::arg("max_table_cells"), nb::arg("max_table_text_bytes"));
  g.def(
      "image_element_text",
      [](std::string_view media_id, std::string_view title, std::string_view description) {
        return gd::image_element_text(media_id, title, description);
      },
      nb::arg("media_id"), nb::arg("title"), nb::arg("description"));
  // These constants are exported from the engine so that Python compares against the same values
  // and needs no second copy.
  g.attr("DEFAULT_NAMED_STYLE") = to_str(gd::kDefaultNamedStyle);
  g.attr("PLACEHOLDER_EQUATION") = to_str(gd::kPlaceholderEquation);
  g.attr("SHEETS_CHART_BASE_URL") = to_str(gd::kSheetsChartBaseUrl);
  g.attr("SECTION_VARIANT_DEFAULT") = to_str(gd::kVariantDefault);
  g.attr("SECTION_VARIANT_FIRST_PAGE") = to_str(gd::kVariantFirstPage);
  g.attr("SECTION_VARIANT_EVEN_PAGE") = to_str(gd::kVariantEvenPage);
  g.attr("UNORDERED_GLYPH_TYPES") = unordered_glyph_types();
}

}  // namespace kavo::bindings
