/*
 * Binds the text-damage scans to Python and converts values in both directions. A call that takes
 * elements first copies their text and tags into a local Read, works out where each element stands
 * among the article headings if the scan needs it, runs the native checker over the result, and
 * flattens the findings into tuples. Nothing from one call is kept for the next: the checker
 * object holds only its settings, lookup keys and two tag tables built in the constructor. Python
 * objects are touched during the scans too, through the furniture test, so the interpreter lock
 * has to stay held for the whole call.
 */
#include <nanobind/nanobind.h>
#include <nanobind/stl/map.h>
#include <nanobind/stl/optional.h>
#include <nanobind/stl/pair.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/tuple.h>
#include <nanobind/stl/vector.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "kavo/regulation/engine.hpp"
#include "kavo/regulation/routing/corruption_checker.hpp"
#include "kavo/regulation/routing/heading_places.hpp"
#include "kavo/regulation/routing/similarity.hpp"
#include "kavo/regulation/text_ops.hpp"
#include "kavo/text/utf32.hpp"
#include "heading_layout.hpp"
#include "python_values.hpp"
#include "registry.hpp"
#include "u32string.hpp"

namespace nb = nanobind;

namespace kavo::bindings {

namespace {

namespace rr = regulation::routing;
using Text = std::u32string;
using ChapterRow = std::tuple<std::size_t, Text, Text, std::optional<Text>>;
using GapRow = std::tuple<std::size_t, std::size_t, std::vector<std::int64_t>>;
using GluedRow = std::tuple<std::size_t, Text, const char*>;
using KeywordRow = std::tuple<std::size_t, Text, Text, double>;
using TitleRow = std::tuple<const char*, Text, Text>;
using FieldRow = std::tuple<std::size_t, const char*, Text, Text>;
using Findings = std::tuple<std::vector<ChapterRow>, std::vector<GapRow>, std::vector<GluedRow>, std::vector<KeywordRow>,
                            std::vector<FieldRow>>;

// Every kind other than kRoman comes out as "numeral", so an added kind would silently take that
// label until it is handled here.
const char* glued_kind_name(rr::GluedKind kind) { return kind == rr::GluedKind::kRoman ? "roman" : "numeral"; }

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new kind. The last case breaks to the shared return, which also gives the function a value on
// every path.
const char* title_kind_name(rr::TitleCharKind kind) {
  switch (kind) {
    case rr::TitleCharKind::kImpossibleChar:
      return "impossible_char";
    case rr::TitleCharKind::kMidwordPunctuation:
      return "midword_punctuation";
    case rr::TitleCharKind::kLetterOInYear:
      break;
  }
  return "letter_o_in_year";
}

// Runs nanobind's own string conversion by hand, without implicit conversions or a cleanup list,
// so that a failure raises a TypeError naming the actual type. The result is moved out because the
// caster dies with this call.
Text text_of(nb::handle value) {
  nb::detail::make_caster<Text> caster;
  if (!caster.from_python(value, 0, nullptr)) {
    throw nb::type_error(("expected a str, not " + type_name_of(value)).c_str());
  }
  return std::move(caster.value);
}

// element[key], raising Python's own KeyError or TypeError as subscripting does.
nb::object item(nb::handle mapping, nb::handle key) {
  // Only exact dicts take this shortcut. A dict subclass may define __missing__ or its own
  // __getitem__, and those are honoured by the generic lookup below.
  if (PyDict_CheckExact(mapping.ptr())) {
    // This returns a borrowed reference, hence nb::borrow. Null without a pending error means the
    // key is absent, so the KeyError is set by hand; null with one, such as from an unhashable
    // key, passes that error on.
    PyObject* found = PyDict_GetItemWithError(mapping.ptr(), key.ptr());
    if (found != nullptr) return nb::borrow(found);
    if (!PyErr_Occurred()) PyErr_SetObject(PyExc_KeyError, key.ptr());
    throw nb::python_error();
  }
  // Unlike the dict lookup, this hands back a new reference, so it is stolen rather than borrowed;
  // borrowing it would leak one count per call.
  PyObject* value = PyObject_GetItem(mapping.ptr(), key.ptr());
  if (value == nullptr) throw nb::python_error();
  return nb::steal(value);
}

// An integer, or decimal text with an optional sign and surrounding space, as int() reads it.
std::optional<std::int64_t> chapter_number_of(nb::handle value) {
  // In Python bool is a subclass of int, so True would otherwise read as chapter 1. It falls
  // through to the string test and yields no number.
  if (PyLong_Check(value.ptr()) && !PyBool_Check(value.ptr())) {
    int overflow = 0;
    const long long number = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
    // An integer too large for 64 bits counts as unreadable instead of raising.
    if (overflow != 0) return std::nullopt;
    return number;
  }
  if (!PyUnicode_Check(value.ptr())) return std::nullopt;
  const Text text = text_of(value);
  // The digits are a view into the local text, which therefore has to stay alive until the value
  // is computed.
  std::u32string_view digits = regulation::strip(text);
  bool negative = false;
  if (!digits.empty() && (digits.front() == U'+' || digits.front() == U'-')) {
    negative = digits.front() == U'-';
    digits.remove_prefix(1);
  }
  // Blank text and a lone sign both end up here with nothing left to read.
  if (digits.empty()) return std::nullopt;
  // One foreign character rejects the whole value: "12a" and "IV" give no number. With " -12 ",
  // stripping leaves "-12", the sign is taken off, "12" passes this loop and the result is -12.
  for (const char32_t c : digits) {
    if (!text::is_decimal_digit(c)) return std::nullopt;
  }
  const std::int64_t number = regulation::decimal_value(digits);
  return negative ? -number : number;
}

// The number of an article tag ("8", "8A"), its letter left out as the article choice numbers it.
std::optional<std::int64_t> leading_number_of(nb::handle value) {
  if (!PyUnicode_Check(value.ptr())) return std::nullopt;
  const Text text = text_of(value);
  // Counts the ASCII digits at the very start: "12A" stops at 2 and gives 12, while "A8" or a
  // leading space stops at 0 and gives no number. Nothing is stripped first, unlike in
  // chapter_number_of.
  std::size_t end = 0;
  while (end < text.size() && text::is_ascii_digit(text[end])) ++end;
  if (end == 0) return std::nullopt;
  return regulation::decimal_value(std::u32string_view(text).substr(0, end));
}

// The Python-facing checker. Its methods are const and build a fresh Read per call, so calls do
// not affect one another. It stores the engine as a plain pointer, which makes the engine's
// lifetime the binding's concern.
class Checker {
 public:
  Checker(const regulation::Engine& engine, const std::map<std::string, std::pair<Text, std::uint32_t>>& patterns, const std::vector<Text>& keywords,
          double similarity_threshold, std::size_t max_len_diff, std::size_t context_chars, nb::str structure_key,
          nb::str chapter_number_key, nb::str chapter_header, std::vector<nb::str> explanation_structures,
          std::vector<nb::str> heading_structures, std::vector<nb::str> annex_structures, nb::str furniture_key,
          nb::str article_number_key, nb::str article_header, nb::str explanation_article_header)
      : engine_(&engine),
        checker_(sources_of(patterns), rr::CheckerSettings{keywords, similarity_threshold, max_len_diff, context_chars}),
        structure_key_(std::move(structure_key)),
        chapter_number_key_(std::move(chapter_number_key)),
        article_number_key_(std::move(article_number_key)),
        furniture_key_(std::move(furniture_key)) {
    // Later assignments win when a tag appears in more than one group. A chapter header also
    // listed among the heading structures would end up with kind 3 instead of 1, and its chapter
    // number would no longer be read.
    structure_kinds_[chapter_header] = nb::int_(kChapterKind);
    for (const nb::str& name : explanation_structures) structure_kinds_[name] = nb::int_(kExplanationKind);
    for (const nb::str& name : heading_structures) structure_kinds_[name] = nb::int_(kHeadingKind);
    for (const nb::str& name : annex_structures) structure_kinds_[name] = nb::int_(kAnnexKind);
    article_kinds_[article_header] = nb::int_(kBodyArticle);
    article_kinds_[explanation_article_header] = nb::int_(kExplainedArticle);
  }

  // The order of the returned tuple is what Python unpacks by position. The rows own their
  // strings, so they stay valid after the local input, which the element views point into, is
  // gone.
  Findings find_corruption(nb::handle elements, const Text& title, const Text& about,
                           std::optional<HeadingLayoutValues> layout) const {
    Read input;
    read(elements, input, std::move(layout));
    const auto findings = checker_.find_corruption(input.elements, title, about, element_access(input));
    return {chapter_rows(findings.corrupted_chapters), gap_rows(findings.chapter_gaps), glued_rows(findings.glued_pasal),
            keyword_rows(findings.keyword_scan_error), field_rows(findings.corrupt_title_chars)};
  }

  std::vector<ChapterRow> corrupted_chapter_headers(nb::handle elements) const {
    Read input;
    read(elements, input);
    return chapter_rows(checker_.find_corrupted_chapter_headers(input.elements, element_access(input)));
  }
  // The gap scan works from the elements alone and takes no element access, so the furniture test
  // is not handed to it.
  std::vector<GapRow> chapter_sequence_gaps(nb::handle elements) const {
    Read input;
    read(elements, input);
    return gap_rows(checker_.find_chapter_sequence_gaps(input.elements));
  }
  std::vector<GluedRow> glued_pasal_headers(nb::handle elements) const {
    Read input;
    read(elements, input);
    return glued_rows(checker_.find_glued_pasal_headers(input.elements, element_access(input)));
  }
  std::vector<KeywordRow> keyword_scan_error(nb::handle elements) const {
    Read input;
    read(elements, input);
    return keyword_rows(checker_.find_keyword_scan_error(input.elements, element_access(input)));
  }

  using PlaceRow = std::tuple<bool, bool, bool, std::optional<std::int64_t>, std::optional<std::int64_t>>;
  // Returns the places that read() assigned, one row per element in input order, which shows what
  // the scans are given for the same elements and layout.
  std::vector<PlaceRow> heading_places(nb::handle elements, std::optional<HeadingLayoutValues> layout) const {
    Read input;
    read(elements, input, std::move(layout));
    std::vector<PlaceRow> rows;
    for (const auto& e : input.elements) {
      rows.emplace_back(e.place.in_body, e.place.before_last_article, e.place.chosen_heading, e.place.article_before,
                        e.place.article_after);
    }
    return rows;
  }

  // Chooses the headings from the texts alone: article tags are collected by read_elements but not
  // consulted here. The result has the form find_corruption and heading_places accept as their
  // layout, which spares them the choice when the same elements are passed again.
  HeadingLayoutValues heading_layout(nb::handle elements) const {
    Read input;
    read_elements(elements, input);
    return layout_values(rr::lay_out_headings(*engine_, input.views));
  }

  // This and the methods below it work on single strings, so no elements are read and no layout is
  // needed.
  std::optional<std::string> classify_glued_pasal(const Text& text) const {
    const auto kind = checker_.classify_glued_pasal(text);
    if (!kind) return std::nullopt;
    return glued_kind_name(*kind);
  }
  // The checker answers with an index into its keyword list, so what is returned is the configured
  // keyword and not the word passed in.
  std::optional<Text> match_scan_error_keyword(const Text& word) const {
    const auto keyword = checker_.match_scan_error_keyword(word);
    if (!keyword) return std::nullopt;
    return checker_.settings().keywords[*keyword];
  }
  std::vector<TitleRow> char_corruption(const Text& text) const { return title_rows(checker_.find_char_corruption(text)); }
  std::vector<TitleRow> year_o_corruption(const Text& text) const { return title_rows(checker_.find_year_o_corruption(text)); }
  std::vector<FieldRow> corrupt_title_chars(const Text& title, const Text& about) const {
    return field_rows(checker_.find_corrupt_title_chars(title, about));
  }

 private:
  // Static because the constructor calls it while initialising checker_, before the members
  // declared after that one exist.
  static regulation::PatternSources sources_of(const std::map<std::string, std::pair<Text, std::uint32_t>>& patterns) {
    regulation::PatternSources sources;
    for (const auto& [name, source] : patterns) sources.emplace(name, regulation::PatternSource{source.first, source.second});
    return sources;
  }

  // Kinds start at 1 because read_elements uses 0 for an element whose structure tag is absent or
  // in none of the groups.
  static constexpr long kChapterKind = 1, kExplanationKind = 2, kHeadingKind = 3, kAnnexKind = 4;
  static constexpr long kBodyArticle = 1, kExplainedArticle = 2;

  // Filled in place: the elements' views point into its own texts.
  struct Read {
    // The texts, views, elements, metadata and annex flags run in parallel: index i means the same
    // element in each. The two article lists below hold such indices instead.
    std::vector<std::u32string> texts;
    // Short strings keep their characters inside the string object, so a view taken while the
    // texts vector still grows could dangle. Copying a filled Read would likewise leave the copy's
    // views pointing at the original.
    std::vector<std::u32string_view> views;
    std::vector<rr::CheckedElement> elements;
    std::vector<nb::object> metadata;
    std::vector<bool> annex;
    // The article headings the tagger placed: the body's with their numbers, and the elucidation's.
    std::vector<std::pair<std::size_t, std::int64_t>> body_articles;
    // Holds body and elucidation headings together, in ascending order because they are appended
    // as the elements are read.
    std::vector<std::size_t> article_headings;
  };

  // The returned access refers to both this checker and the given input, so it must not outlive
  // either. The engine's test runs first, and the Python metadata is looked up only when that test
  // says no.
  rr::ElementAccess element_access(const Read& input) const {
    // Page boilerplate by the tagger's own test, or marked as furniture in the metadata.
    auto is_furniture = [this, &input](std::size_t i) {
      return engine_->is_page_boilerplate(input.elements[i].text) || truth(get_item(input.metadata[i], furniture_key_));
    };
    return {is_furniture};
  }

  // What the scans read of every element, and where each stands: by the layout the tagger handed
  // back for these elements, else by the article headings it tagged (its one choice), else, for
  // elements without article tags, by a choice made here over their texts.
  void read(nb::handle elements, Read& input, std::optional<HeadingLayoutValues> layout = std::nullopt) const {
    // Has to come first: it fills the views, tags and annex flags that the choice of layout and
    // the placing below depend on.
    read_elements(elements, input);
    // A layout passed in wins even over tagged articles, and its indices must refer to these same
    // elements. Headings tagged without a readable number are not in article_headings, so elements
    // with only such tags fall to the choice over the texts.
    const rr::HeadingLayout laid_out = layout                           ? layout_of(std::move(*layout))
                                       : !input.article_headings.empty() ? tagged_layout(input)
                                                                         : rr::lay_out_headings(*engine_, input.views);
    const std::vector<rr::HeadingPlace> places = rr::place_headings(laid_out, input.annex);
    for (std::size_t i = 0; i < places.size(); ++i) input.elements[i].place = places[i];
  }

  // Rebuilds a layout from the tags. With 10 elements, the first explanation at 6 and body
  // articles at 2, 4 and 8, elucidation is 6, articles 2 and 4 are kept and last_article is 4.
  // Heading 8 still appears in heading_texts.
  static rr::HeadingLayout tagged_layout(const Read& input) {
    rr::HeadingLayout layout;
    const auto explanation = std::find_if(input.elements.begin(), input.elements.end(),
                                          [](const rr::CheckedElement& element) { return element.is_explanation; });
    // When no element is an explanation, the search ends at the end of the list, so this becomes
    // the element count and every body article lies before it.
    layout.elucidation = static_cast<std::size_t>(explanation - input.elements.begin());
    for (const auto& article : input.body_articles) {
      if (article.first < layout.elucidation) layout.body_articles.push_back(article);
    }
    // The articles are in reading order, so the back one is the last. With none left, last_article
    // keeps its default.
    if (!layout.body_articles.empty()) layout.last_article = layout.body_articles.back().first;
    layout.heading_texts = input.article_headings;
    return layout;
  }

  // element["text"], element["metadata"] and two of its keys.
  void read_elements(nb::handle elements, Read& input) const {
    // Interned once and deliberately held as non-owning handles: no destructor runs at process
    // exit, when releasing a Python reference could come after the interpreter is gone.
    static const nb::handle text_key = PyUnicode_InternFromString("text");
    static const nb::handle metadata_key = PyUnicode_InternFromString("metadata");
    for (nb::handle element : elements) {
      rr::CheckedElement entry;
      const nb::object text = item(element, text_key);
      // A text that is not a string fails with the AttributeError that calling strip() on it in
      // Python would raise, not with the TypeError of text_of.
      if (!PyUnicode_Check(text.ptr())) {
        throw nb::attribute_error(
            ("'" + type_name_of(text) + "' object has no attribute 'strip'").c_str());
      }
      input.texts.push_back(text_of(text));
      // The metadata entry itself is mandatory and raises if missing, whereas a structure of None
      // inside it just leaves the element at kind 0.
      nb::object metadata = item(element, metadata_key);
      const nb::object structure = get_item(metadata, structure_key_);
      long kind = 0;
      if (!structure.is_none()) {
        const nb::object found = get_item(structure_kinds_, structure);
        kind = found.is_none() ? 0 : PyLong_AsLong(found.ptr());
        entry.is_chapter_header = kind == kChapterKind;
        entry.is_explanation = kind == kExplanationKind;
        // A chapter header counts as a heading as well, although the table gives each tag just one
        // kind.
        entry.is_heading = kind == kHeadingKind || entry.is_chapter_header;
      }
      input.annex.push_back(kind == kAnnexKind);
      // Must run before the element is pushed, because the article index is taken from the current
      // length of the list.
      if (!structure.is_none()) read_article_tags(structure, metadata, input);
      // Other elements keep the default, even if their metadata carries a chapter number.
      if (entry.is_chapter_header) entry.chapter_number = chapter_number_of(get_item(metadata, chapter_number_key_));
      input.elements.push_back(std::move(entry));
      input.metadata.push_back(std::move(metadata));
    }
    // Views taken once the texts no longer move.
    input.views.assign(input.texts.begin(), input.texts.end());
    // The elements were pushed without their text; it is set here, once the views are stable.
    for (std::size_t i = 0; i < input.views.size(); ++i) input.elements[i].text = input.views[i];
  }

  // Looks the same structure tag up in a second table, so a tag can be both a heading kind and an
  // article heading.
  void read_article_tags(const nb::object& structure, const nb::object& metadata, Read& input) const {
    const nb::object found = get_item(article_kinds_, structure);
    if (found.is_none()) return;
    // A heading tag without a number read is none the choice made.
    const auto number = leading_number_of(get_item(metadata, article_number_key_));
    if (!number) return;
    // The current element is not pushed yet, so the length is the position it will take: with two
    // elements stored, the third gets index 2.
    const std::size_t index = input.elements.size();
    input.article_headings.push_back(index);
    // An elucidation heading needs a readable number to be listed at all, but only body articles
    // keep theirs.
    if (PyLong_AsLong(found.ptr()) == kBodyArticle) input.body_articles.emplace_back(index, *number);
  }

  // Here and in the row builders below, the order of the fields is the tuple layout Python
  // receives. An absent matched token arrives there as None.
  static std::vector<ChapterRow> chapter_rows(const std::vector<rr::ChapterHeaderFinding>& findings) {
    std::vector<ChapterRow> rows;
    for (const auto& f : findings) rows.emplace_back(f.element_index, f.text, f.full_token, f.matched_token);
    return rows;
  }
  static std::vector<GapRow> gap_rows(const std::vector<rr::ChapterGapFinding>& findings) {
    std::vector<GapRow> rows;
    for (const auto& f : findings) rows.emplace_back(f.after_element_index, f.before_element_index, f.missing_chapter_numbers);
    return rows;
  }
  static std::vector<GluedRow> glued_rows(const std::vector<rr::GluedPasalFinding>& findings) {
    std::vector<GluedRow> rows;
    for (const auto& f : findings) rows.emplace_back(f.element_index, f.text, glued_kind_name(f.kind));
    return rows;
  }
  // Not static like its siblings: a finding carries only the keyword's index, and the word itself
  // has to come from the checker's settings.
  std::vector<KeywordRow> keyword_rows(const std::vector<rr::KeywordFinding>& findings) const {
    std::vector<KeywordRow> rows;
    for (const auto& f : findings) rows.emplace_back(f.element_index, f.text, checker_.settings().keywords[f.keyword], f.similarity);
    return rows;
  }
  static std::vector<TitleRow> title_rows(const std::vector<rr::TitleCharFinding>& findings) {
    std::vector<TitleRow> rows;
    for (const auto& f : findings) rows.emplace_back(title_kind_name(f.kind), f.match, f.context);
    return rows;
  }
  // Flattens the nested finding, so each row is a title row with the element's field in front and
  // the kind given by its name.
  static std::vector<FieldRow> field_rows(const std::vector<rr::FieldFinding>& findings) {
    std::vector<FieldRow> rows;
    for (const auto& f : findings) {
      rows.emplace_back(f.field, title_kind_name(f.finding.kind), f.finding.match, f.finding.context);
    }
    return rows;
  }

  const regulation::Engine* engine_;  // kept alive by the Python object
  rr::CorruptionChecker checker_;
  nb::str structure_key_, chapter_number_key_, article_number_key_;
  nb::dict structure_kinds_;  // structure tag -> the kind the scans tell apart
  nb::dict article_kinds_;    // article heading tag -> body or elucidation
  nb::str furniture_key_;
};

}  // namespace

// Argument names are matched to parameters by position. Many constructor parameters share the type
// nb::str, so a swapped pair would still compile and bind the wrong keys; constructor, init list
// and names have to change together.
void register_regulation_routing(nb::module_& m) {
  nb::module_ area = m.def_submodule("regulation_routing", "scans of tagged regulation elements for a damaged text layer");
  area.def(
      "similarity_ratio", [](const Text& a, const Text& b) { return rr::similarity_ratio(a, b); }, nb::arg("a"),
      nb::arg("b"));
  // The keep_alive on the constructor ties argument 2, the engine, to argument 1, the new object.
  // Without it Python could free the engine while the checker still points at it. The layout
  // arguments are marked none() so that an explicit None is accepted as well as leaving them out.
  nb::class_<Checker>(area, "CorruptionChecker")
      .def(nb::init<const regulation::Engine&, const std::map<std::string, std::pair<Text, std::uint32_t>>&,
                    const std::vector<Text>&, double, std::size_t, std::size_t, nb::str, nb::str, nb::str,
                    std::vector<nb::str>, std::vector<nb::str>, std::vector<nb::str>, nb::str, nb::str, nb::str,
                    nb::str>(),
           nb::arg("engine"), nb::arg("patterns"), nb::arg("keywords"), nb::arg("similarity_threshold"), nb::arg("max_len_diff"),
           nb::arg("context_chars"), nb::arg("structure_key"), nb::arg("chapter_number_key"), nb::arg("chapter_header"),
           nb::arg("explanation_structures"), nb::arg("heading_structures"), nb::arg("annex_structures"),
           nb::arg("furniture_key"), nb::arg("article_number_key"), nb::arg("article_header"),
           nb::arg("explanation_article_header"), nb::keep_alive<1, 2>())
      .def_static("pattern_names",
                  [] {
                    // Static on the Python side, so a caller can ask for the names before it has a
                    // checker or the patterns to build one.
                    std::vector<std::string> names;
                    for (const auto name : rr::CorruptionChecker::pattern_names()) names.emplace_back(name);
                    return names;
                  })
      .def("find_corruption", &Checker::find_corruption, nb::arg("elements"), nb::arg("title"), nb::arg("about"),
           nb::arg("layout").none() = nb::none())
      .def("corrupted_chapter_headers", &Checker::corrupted_chapter_headers, nb::arg("elements"))
      .def("chapter_sequence_gaps", &Checker::chapter_sequence_gaps, nb::arg("elements"))
      .def("glued_pasal_headers", &Checker::glued_pasal_headers, nb::arg("elements"))
      .def("keyword_scan_error", &Checker::keyword_scan_error, nb::arg("elements"))
      .def("heading_places", &Checker::heading_places, nb::arg("elements"), nb::arg("layout").none() = nb::none())
      .def("heading_layout", &Checker::heading_layout, nb::arg("elements"))
      .def("classify_glued_pasal", &Checker::classify_glued_pasal, nb::arg("text"))
      .def("match_scan_error_keyword", &Checker::match_scan_error_keyword, nb::arg("word"))
      .def("char_corruption", &Checker::char_corruption, nb::arg("text"))
      .def("year_o_corruption", &Checker::year_o_corruption, nb::arg("text"))
      .def("corrupt_title_chars", &Checker::corrupt_title_chars, nb::arg("title"), nb::arg("about"));
}

}  // namespace kavo::bindings
