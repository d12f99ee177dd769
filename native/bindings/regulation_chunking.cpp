/*
 * Binds regulation chunking to Python as the submodule "regulation_chunking". The Chunking class
 * joins the C++ engine with the caller's own vocabulary objects, which it needs to read tags, keys
 * and operations out of element dicts. For grouping, views() turns the elements into plain C++
 * views, the library groups those, and the returned Group objects point back to elements by index.
 * For packing and scanning, only the texts are read, and the results return as nested tuples. The
 * vocabulary is fixed at construction and only read afterwards. No binding here releases the
 * interpreter lock.
 */
#include <nanobind/nanobind.h>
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
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "kavo/regulation/chunking/engine.hpp"
#include "python_values.hpp"
#include "registry.hpp"
#include "u32string.hpp"

namespace nb = nanobind;

namespace kavo::bindings {

namespace {

namespace rc = regulation::chunking;
using Text = std::u32string;
using OptionalText = std::optional<std::u32string>;
using ClauseRow = std::pair<Text, Text>;
using CitationRow = std::tuple<Text, OptionalText, OptionalText, OptionalText>;
using PartRow = std::tuple<Text, std::vector<ClauseRow>, std::vector<CitationRow>>;
using RefRow = std::optional<std::pair<std::size_t, int>>;

// The metadata keys the groupers read, by vocabulary member name.
constexpr const char* kKeyNames[] = {
    "STRUCTURE",        "ARTICLE_NUMBER",        "AMENDMENT_TARGET",           "AMENDMENT_ITEM_NUMBER",
    "AMENDMENT_OPERATION", "AMENDMENT_GROUP_LEVEL", "AMENDMENT_REGULATION_ID", "AMENDMENT_ITEM_INLINE_BODY",
};
// Indexes into keys_, which the constructor fills by walking kKeyNames. Both lists must keep the
// same order: kTarget is 2 and "AMENDMENT_TARGET" is entry 2. An entry added to one alone would
// shift all later lookups to the wrong key.
enum Key : std::size_t { kStructure, kArticle, kTarget, kItem, kOperation, kGroupLevel, kRegulationId, kInlineBody };
// The order has to follow rc::Operation from kUpdate on, because the constructor numbers these
// names by counting up.
constexpr const char* kOperationNames[] = {"UPDATE", "INSERT", "DELETE"};

// Accepts a dict or any object with a "get" attribute, which are the two kinds get_item can read.
bool is_mapping(nb::handle value) { return PyDict_Check(value.ptr()) || nb::hasattr(value, "get"); }

// The element's "metadata" (none when missing, null or empty); a TypeError names a non-mapping.
std::optional<nb::object> metadata_of(nb::handle element, std::size_t position) {
  // A bare handle does no reference counting, so the interned string is made once and kept until
  // the process ends. An owning static object would try to release it during shutdown, when the
  // interpreter may already be gone.
  static const nb::handle key = PyUnicode_InternFromString("metadata");
  // Checked before the lookup so that the error gives the position and type, such as "element 3
  // must be a mapping, not list".
  if (!is_mapping(element)) {
    throw nb::type_error(("element " + std::to_string(position) + " must be a mapping, not " + type_name_of(element) +
                          "; pass element dicts with text, structure and metadata")
                             .c_str());
  }
  nb::object metadata = get_item(element, key);
  // Truth is tested before the type, so any false value counts as missing: None and {} as well as
  // 0 or []. Only a true value that is no mapping raises.
  if (!truth(metadata)) return std::nullopt;
  if (!is_mapping(metadata)) {
    throw nb::type_error(("the metadata of element " + std::to_string(position) + " must be a mapping, not " +
                          type_name_of(metadata))
                             .c_str());
  }
  return metadata;
}

// The element's "text" ("" when missing, null or empty).
Text text_of(nb::handle element, std::size_t position) {
  static const nb::handle key = PyUnicode_InternFromString("text");
  if (!is_mapping(element)) {
    throw nb::type_error(
        ("element " + std::to_string(position) + " must be a mapping, not " + type_name_of(element)).c_str());
  }
  const nb::object text = get_item(element, key);
  Text value;
  // A false value leaves the result empty without a type check, so None and 0 both read as "". A
  // true value must convert to a string or the call raises with the element's position.
  if (truth(text) && !nb::try_cast(text, value)) {
    throw nb::type_error(("the text of element " + std::to_string(position) + " must be a string, not " +
                          type_name_of(text))
                             .c_str());
  }
  return value;
}

// Pairs the engine with lookup tables made of the caller's Python objects. Lookups go through
// Python's own hash and equality, so a metadata value matches a vocabulary entry whenever Python
// finds the two equal. After construction, nothing in the class changes these tables.
class Chunking {
 public:
  // Fails early: a vocabulary that lacks a needed tag, key or operation raises here and not during
  // a later grouping.
  Chunking(const std::map<std::string, std::pair<Text, std::uint32_t>>& patterns,
           const std::map<std::string, nb::object>& tags, const std::map<std::string, nb::object>& keys,
           const std::map<std::string, nb::object>& operations)
      : engine_(sources_of(patterns)) {
    const std::vector<std::string_view> names = rc::tag_member_names();
    // Each tag object is stored with its position in tag_member_names(), and read() casts that
    // number straight to rc::Tag, so the names must be listed in enum order. Position 0 is passed
    // over and never appears as a stored value.
    for (std::size_t tag = 1; tag < names.size(); ++tag) tags_[lookup(tags, names[tag], "tag")] = nb::int_(tag);
    // Filled in the order of kKeyNames, so that the Key values work as indexes.
    for (const char* name : kKeyNames) keys_.push_back(lookup(keys, name, "metadata key"));
    int value = static_cast<int>(rc::Operation::kUpdate);
    // value++ hands out kUpdate, kUpdate + 1 and kUpdate + 2 in the order of kOperationNames.
    for (const char* name : kOperationNames) operations_[lookup(operations, name, "operation")] = nb::int_(value++);
  }

  const rc::ChunkingEngine& engine() const noexcept { return engine_; }

  // Builds one view for each element, in order, so a view's index is also the element's index; the
  // groups refer back to elements by that number. Any iterable of mappings will do.
  rc::ElementViews views(nb::handle elements, bool with_body_texts) const {
    rc::ElementViews views;
    std::size_t position = 0;
    for (nb::handle element : elements) {
      // The reference is used within this pass only, since adding the next view may move the
      // storage.
      rc::ElementView& view = views.emplace_back();
      // An element without metadata keeps a default view, but it still takes its place in the list
      // so that later indexes do not shift.
      if (const auto metadata = metadata_of(element, position)) read(*metadata, position, view);
      // Has to follow read(), which sets the tag. Texts are copied for article headers, and for
      // body elements only on request. For other elements the text is neither fetched nor checked,
      // so a wrong type there raises no error.
      if ((with_body_texts && view.tag == rc::Tag::kBody) || view.tag == rc::Tag::kArticleHeader) {
        view.text = text_of(element, position);
      }
      ++position;
    }
    return views;
  }

 private:
  static regulation::PatternSources sources_of(const std::map<std::string, std::pair<Text, std::uint32_t>>& patterns) {
    regulation::PatternSources sources;
    for (const auto& [name, source] : patterns) sources.emplace(name, regulation::PatternSource{source.first, source.second});
    return sources;
  }

  // Turns a missing vocabulary name into a ValueError that says which one is needed; what supplies
  // the kind of entry for the message.
  static nb::object lookup(const std::map<std::string, nb::object>& table, std::string_view name, const char* what) {
    const auto found = table.find(std::string(name));
    if (found == table.end()) {
      throw nb::value_error(("the regulation chunking engine needs the " + std::string(what) + " " + std::string(name) +
                             "; pass it from the regulation vocabulary")
                                .c_str());
    }
    return found->second;
  }

  // Stricter than text_of: only None or a missing key means no value. An empty string is kept as a
  // set value, and a 0 raises a TypeError that names the key.
  static OptionalText text_value(nb::handle metadata, nb::handle key, std::size_t position) {
    const nb::object value = get_item(metadata, key);
    if (value.is_none()) return std::nullopt;
    Text text;
    if (!nb::try_cast(value, text)) {
      throw nb::type_error(("the metadata of element " + std::to_string(position) + " holds " +
                            nb::cast<std::string>(nb::str(key)) + " of type " + type_name_of(value) +
                            "; it must be a string or null")
                               .c_str());
    }
    return text;
  }

  // Copies what the groupers need out of one metadata mapping. Fields whose key is missing keep
  // their default or record the absence in a flag.
  void read(nb::handle metadata, std::size_t position, rc::ElementView& view) const {
    const nb::object tag = get_item(metadata, keys_[kStructure]);
    if (!tag.is_none()) {
      // A tag outside the vocabulary leaves view.tag at its default. A lookup that raises, for
      // instance on an unhashable tag, is passed on to the caller.
      PyObject* found = PyDict_GetItemWithError(tags_.ptr(), tag.ptr());
      if (found == nullptr && PyErr_Occurred()) throw nb::python_error();
      if (found != nullptr) view.tag = static_cast<rc::Tag>(PyLong_AsLong(found));
    }
    view.article_number = text_value(metadata, keys_[kArticle], position);
    view.amendment_target = text_value(metadata, keys_[kTarget], position);
    const nb::object item = get_item(metadata, keys_[kItem]);
    // Presence and value are kept apart: an item number of "3a" sets has_item_number but leaves
    // item_number unset, because it does not convert to an integer.
    view.has_item_number = !item.is_none();
    if (std::int64_t number = 0; view.has_item_number && nb::try_cast(item, number)) view.item_number = number;
    const nb::object operation = get_item(metadata, keys_[kOperation]);
    // Three outcomes: a missing or false value leaves the default, a known operation gives its
    // enum value, and any other true value gives kInvalid.
    if (truth(operation)) {
      PyObject* found = PyDict_GetItemWithError(operations_.ptr(), operation.ptr());
      if (found == nullptr && PyErr_Occurred()) PyErr_Clear();  // an unhashable value is no operation
      view.operation = found == nullptr ? rc::Operation::kInvalid : static_cast<rc::Operation>(PyLong_AsLong(found));
    }
    view.group_level_set = truth(get_item(metadata, keys_[kGroupLevel]));
    const nb::object regulation_id = get_item(metadata, keys_[kRegulationId]);
    // Two flags tell three cases apart. A missing id gives false and false, an empty string gives
    // true and false, and a filled one gives true and true.
    view.has_amendment_regulation_id = !regulation_id.is_none();
    view.amendment_regulation_id_set = truth(regulation_id);
    view.inline_body = truth(get_item(metadata, keys_[kInlineBody]));
  }

  rc::ChunkingEngine engine_;
  // Maps each tag object to its rc::Tag number, stored as a Python int.
  nb::dict tags_;
  nb::dict operations_;
  // Metadata keys in the order of Key; read them through that enum.
  std::vector<nb::object> keys_;
};

// Tests each named tag with a library predicate and returns the names that pass. The loop starts
// at 1 like the one in the constructor, so the index cast to rc::Tag means the same tag in both.
std::vector<std::string> tag_names_where(bool (*test)(rc::Tag) noexcept) {
  const std::vector<std::string_view> names = rc::tag_member_names();
  std::vector<std::string> picked;
  for (std::size_t tag = 1; tag < names.size(); ++tag) {
    if (test(static_cast<rc::Tag>(tag))) picked.emplace_back(names[tag]);
  }
  return picked;
}

std::vector<ClauseRow> clause_rows(const std::vector<rc::Clause>& clauses) {
  std::vector<ClauseRow> rows;
  rows.reserve(clauses.size());
  for (const rc::Clause& clause : clauses) rows.emplace_back(clause.number, clause.text);
  return rows;
}

// The article, clause and source clause of a citation may each be None in the row; the raw text is
// always a string.
std::vector<CitationRow> citation_rows(const std::vector<rc::Citation>& citations) {
  std::vector<CitationRow> rows;
  rows.reserve(citations.size());
  for (const rc::Citation& c : citations) rows.emplace_back(c.raw, c.article, c.clause, c.source_clause);
  return rows;
}

// Reverse of clause_rows, for methods that take back clauses Python got from an earlier call.
std::vector<rc::Clause> clauses_of(const std::vector<ClauseRow>& rows) {
  std::vector<rc::Clause> clauses;
  clauses.reserve(rows.size());
  for (const auto& [number, text] : rows) clauses.push_back({number, text});
  return clauses;
}

PartRow part_row(const rc::ChunkPart& part) {
  return {part.text, clause_rows(part.structure.clauses), citation_rows(part.structure.citations)};
}

std::pair<std::vector<ClauseRow>, std::vector<CitationRow>> structure_row(const rc::Structure& structure) {
  return {clause_rows(structure.clauses), citation_rows(structure.citations)};
}

// A reference is sent as an element index and a field number, not as the value itself, so Python
// looks the value up in the element it already holds.
RefRow ref_row(const std::optional<rc::ValueRef>& ref) {
  if (!ref) return std::nullopt;
  return std::pair<std::size_t, int>{ref->element, static_cast<int>(ref->field)};
}

// Borrows the characters, so the argument has to outlive the scan that uses the view.
std::optional<std::u32string_view> view_of(const OptionalText& text) {
  if (!text) return std::nullopt;
  return std::u32string_view(*text);
}

// Positions in error messages start at 0 on every call. From plan_groups they therefore count
// within one group and not across the document.
std::vector<Text> texts_of(nb::handle elements) {
  std::vector<Text> texts;
  std::size_t position = 0;
  for (nb::handle element : elements) texts.push_back(text_of(element, position++));
  return texts;
}

using PlanRow = std::tuple<Text, std::vector<std::pair<std::vector<std::size_t>, bool>>, std::vector<std::optional<PartRow>>,
                           std::optional<PartRow>>;

// Reads all groups into C++ inputs first and plans them in one engine call, so a bad element
// raises before any planning starts. Rows come back in the order of the plans.
std::vector<PlanRow> plan_groups(const Chunking& self, nb::handle groups, const std::vector<OptionalText>& section_types,
                                 const std::vector<OptionalText>& article_numbers, std::size_t limit) {
  std::vector<rc::GroupInput> inputs;
  std::size_t index = 0;
  for (nb::handle elements : groups) {
    // The groups may be any iterable and have no known length, so the check is made as each one
    // arrives: three groups with two section types raise at index 2.
    if (index >= section_types.size() || index >= article_numbers.size()) {
      throw nb::value_error("plan_groups needs one section type and one article number per group");
    }
    inputs.push_back({texts_of(elements), section_types[index], article_numbers[index]});
    ++index;
  }
  std::vector<PlanRow> rows;
  rows.reserve(inputs.size());
  for (const rc::GroupPlan& plan : self.engine().plan_groups(inputs, limit)) {
    // An empty list tells Python that the group stays whole. A single slice is still sent while
    // cut_pending() holds, so that case can be told from a whole group.
    std::vector<std::pair<std::vector<std::size_t>, bool>> slices;
    // A group that stays whole needs no slices: its one chunk is the whole group.
    if (plan.slices.size() > 1 || plan.cut_pending()) {
      for (const rc::Slice& slice : plan.slices) slices.emplace_back(slice.positions, slice.oversize);
    }
    std::vector<std::optional<PartRow>> parts;
    // An empty part stays in its place as None. Dropping it would shift the parts after it.
    for (const auto& part : plan.parts) parts.push_back(part ? std::optional<PartRow>(part_row(*part)) : std::nullopt);
    rows.emplace_back(plan.section_type, std::move(slices), std::move(parts),
                      plan.whole ? std::optional<PartRow>(part_row(*plan.whole)) : std::nullopt);
  }
  return rows;
}

}  // namespace

void register_regulation_chunking(nb::module_& m) {
  nb::module_ area = m.def_submodule("regulation_chunking", "regulation grouping, clauses, citations and packing");

  // Python can read a Group but not construct or change one. Section and extras are cast to
  // integers because their enums are not bound here, and article and target go through ref_row.
  // The type must be registered for the grouping methods below to return it.
  nb::class_<rc::Group>(area, "Group")
      .def_prop_ro("article", [](const rc::Group& g) { return ref_row(g.article); })
      .def_ro("context", &rc::Group::context)
      .def_ro("elements", &rc::Group::elements)
      .def_prop_ro("section", [](const rc::Group& g) { return static_cast<int>(g.section); })
      .def_ro("annex_number", &rc::Group::annex_number)
      .def_prop_ro("extras", [](const rc::Group& g) { return static_cast<int>(g.extras); })
      .def_ro("item_number", &rc::Group::item_number)
      .def_ro("operation", &rc::Group::operation)
      .def_prop_ro("target", [](const rc::Group& g) { return ref_row(g.target); })
      .def_ro("group_target", &rc::Group::group_target)
      .def_ro("described_by", &rc::Group::described_by)
      .def_ro("described_by_fallback", &rc::Group::described_by_fallback)
      .def_ro("attached_regulation", &rc::Group::attached_regulation);

  // Each static method works without an instance, so Python can ask which names the constructor
  // will demand before it builds one.
  nb::class_<Chunking>(area, "ChunkingEngine")
      .def(nb::init<const std::map<std::string, std::pair<Text, std::uint32_t>>&, const std::map<std::string, nb::object>&,
                    const std::map<std::string, nb::object>&, const std::map<std::string, nb::object>&>(),
           nb::arg("patterns"), nb::arg("tags"), nb::arg("keys"), nb::arg("operations"))
      .def_static("pattern_names",
                  [] {
                    std::vector<std::string> names;
                    for (const auto name : rc::ChunkingEngine::pattern_names()) names.emplace_back(name);
                    return names;
                  })
      .def_static("tag_names",
                  [] {
                    std::vector<std::string> names;
                    for (const auto name : rc::tag_member_names()) {
                      // A position without a member holds an empty name, which must not be passed
                      // to Python as a tag.
                      if (!name.empty()) names.emplace_back(name);
                    }
                    return names;
                  })
      .def_static("stop_tag_names", [] { return tag_names_where(&rc::is_stop_tag); })
      .def_static("structural_header_tag_names", [] { return tag_names_where(&rc::is_structural_header_tag); })
      .def_static("explanation_tag_names", [] { return tag_names_where(&rc::is_explanation_tag); })
      .def_static("constants",
                  [] {
                    // Passes the library's own values to Python, so that code there can use the
                    // same ones without a second copy to maintain.
                    nb::dict constants;
                    const auto texts = [](const auto& values) {
                      std::vector<Text> out;
                      // Copies each view into a string that the returned list owns.
                      for (const std::u32string_view value : values) out.emplace_back(value);
                      return out;
                    };
                    constants["element_join_separator"] = Text(rc::kElementJoinSeparator);
                    constants["stub_whitespace"] = Text(rc::kStubWhitespace);
                    constants["min_dots_for_ellipsis_marker"] = rc::kMinDotsForEllipsisMarker;
                    constants["min_len_for_spaced_period_marker"] = rc::kMinLenForSpacedPeriodMarker;
                    constants["section_types_without_own_structure"] = texts(rc::kSectionTypesWithoutOwnStructure);
                    constants["section_types_with_primary_only_structure"] =
                        texts(rc::kSectionTypesWithPrimaryOnlyStructure);
                    return constants;
                  })
      .def_static("key_names", [] { return std::vector<std::string>(std::begin(kKeyNames), std::end(kKeyNames)); })
      .def_static("operation_names",
                  [] { return std::vector<std::string>(std::begin(kOperationNames), std::end(kOperationNames)); })
      .def("group_document",
           [](const Chunking& self, nb::handle elements, bool is_amendment) {
             // The flag serves twice: it selects the grouping and, through views(), asks for body
             // texts, which are copied only for an amendment.
             return self.engine().group_document(self.views(elements, is_amendment), is_amendment);
           },
           nb::arg("elements"), nb::arg("is_amendment"))
      .def("group_by_article",
           [](const Chunking& self, nb::handle elements, bool aware) {
             return rc::group_by_article(self.views(elements, false), aware);
           },
           nb::arg("elements"), nb::arg("is_amendment_aware_explanation"))
      .def("group_by_article_amendment",
           [](const Chunking& self, nb::handle elements) {
             // Body texts are always requested here, as in the amendment case of group_document.
             return self.engine().group_by_article_amendment(self.views(elements, true));
           },
           nb::arg("elements"))
      .def("group_by_article_omnibus",
           [](const Chunking& self, nb::handle elements) {
             // Without body texts, the views carry text for article headers only.
             return rc::group_by_article_omnibus(self.views(elements, false));
           },
           nb::arg("elements"))
      .def("group_explanation",
           [](const Chunking& self, nb::handle elements, bool is_amendment) {
             return rc::group_explanation(self.views(elements, false), is_amendment);
           },
           nb::arg("elements"), nb::arg("is_amendment"))
      .def("group_annex",
           [](const Chunking& self, nb::handle elements) { return rc::group_annex(self.views(elements, false)); },
           nb::arg("elements"))
      .def("is_omnibus",
           [](const Chunking& self, nb::handle elements) { return rc::is_omnibus(self.views(elements, false)); },
           nb::arg("elements"))
      .def("plan_groups", &plan_groups, nb::arg("groups"), nb::arg("section_types"), nb::arg("article_numbers"),
           nb::arg("limit"))
      .def("pack_slices",
           [](const Chunking&, nb::handle elements, std::size_t limit) {
             // Each slice becomes a pair of element positions and an oversize flag; the texts are
             // not sent back.
             std::vector<std::pair<std::vector<std::size_t>, bool>> slices;
             for (const rc::Slice& slice : rc::pack_slices(texts_of(elements), limit)) {
               slices.emplace_back(slice.positions, slice.oversize);
             }
             return slices;
           },
           nb::arg("elements"), nb::arg("limit"))
      .def("scan_texts",
           [](const Chunking& self, const std::vector<Text>& texts, const std::vector<Text>& section_types,
              const std::vector<OptionalText>& articles) {
             // All three lists are indexed by the same i below, so the lengths must match exactly.
             if (section_types.size() != texts.size() || articles.size() != texts.size()) {
               throw nb::value_error("scan_texts needs one section type and one article number per text");
             }
             std::vector<std::pair<std::vector<ClauseRow>, std::vector<CitationRow>>> rows;
             for (std::size_t i = 0; i < texts.size(); ++i) {
               // The view points into articles[i], which outlives the scan. Row i belongs to text
               // i.
               rows.push_back(structure_row(rc::scan_structure(self.engine().text_patterns(), texts[i],
                                                               section_types[i], view_of(articles[i]))));
             }
             return rows;
           },
           nb::arg("texts"), nb::arg("section_types"), nb::arg("article_numbers"))
      .def("derive_structure",
           [](const Chunking& self, const Text& text, const Text& section_type, const OptionalText& article) {
             // The same scan as in scan_texts for a single text, so both give equal results for
             // equal input.
             return structure_row(rc::scan_structure(self.engine().text_patterns(), text, section_type, view_of(article)));
           },
           nb::arg("text"), nb::arg("section_type"), nb::arg("article_number").none())
      .def("resolve_section_type",
           [](const Chunking& self, nb::handle elements, const OptionalText& section_type, const OptionalText& article) {
             // Builds a one-off group input from the element texts and the two optional hints;
             // only the resolved type is returned.
             return rc::resolve_section_type(self.engine().text_patterns(), {texts_of(elements), section_type, article});
           },
           nb::arg("elements"), nb::arg("section_type").none(), nb::arg("article_number").none())
      .def("join_text", [](const Chunking&, nb::handle elements) { return rc::join_text(texts_of(elements)); },
           nb::arg("elements"))
      .def("detect_article_section_type",
           [](const Chunking& self, const Text& text) {
             // Wrapped in Text so that nanobind converts an owned string.
             return Text(rc::detect_article_section_type(self.engine().text_patterns(), text));
           },
           nb::arg("article_text"))
      .def("extract_clauses",
           [](const Chunking& self, const Text& text) {
             return clause_rows(rc::extract_clauses(self.engine().text_patterns(), text));
           },
           nb::arg("article_text"))
      .def("merge_stub_clauses",
           [](const Chunking&, const std::vector<ClauseRow>& clauses) {
             // Rows are turned into clauses, merged, and turned back, so Python sees the same
             // (number, text) shape on both sides.
             return clause_rows(rc::merge_stub_clauses(clauses_of(clauses)));
           },
           nb::arg("clauses"))
      .def("find_stub_ending_start", [](const Chunking&, const Text& line) { return rc::find_stub_ending_start(line); },
           nb::arg("first_line"))
      .def("extract_citations",
           [](const Chunking& self, const Text& text, const std::vector<ClauseRow>& clauses) {
             // The clauses come from the caller and are not extracted again, so the citations are
             // found against exactly the list passed in.
             return citation_rows(rc::extract_citations(self.engine().text_patterns(), text, clauses_of(clauses)));
           },
           nb::arg("text"), nb::arg("clauses"));
}

}  // namespace kavo::bindings
