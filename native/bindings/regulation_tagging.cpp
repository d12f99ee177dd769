/*
 * Exposes the C++ regulation tagging engine to Python as the class RegulationTagger. A call turns
 * Python element dicts or state records into plain C++ values, runs the engine on them, and builds
 * Python objects from the result. Whole-document calls go from source_elements through ElementList
 * and the engine to ElementBuilder, which makes new dicts and leaves the input elements alone.
 * Single-step calls wrap a Python state record in Bound, let the engine change the copy, and write
 * the changed fields back to the same record. Both paths share the Vocabulary held by BoundTagger,
 * whose lists are indexed by enum value, so their order must match the C++ enums.
 */
#include <nanobind/nanobind.h>
#include <nanobind/stl/function.h>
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
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "kavo/regulation/tagging/tagger.hpp"
#include "kavo/regulation/text_ops.hpp"
#include "heading_layout.hpp"
#include "heading_marks.hpp"
#include "python_values.hpp"
#include "u32string.hpp"

namespace nb = nanobind;

namespace kavo::bindings {

namespace {

using regulation::Engine;
using regulation::GroupLevel;
using namespace regulation::tagging;

// Plain dicts are answered by a type check, which spares the slower abstract base class test for
// the usual input. Other objects count as mappings when they are instances of
// collections.abc.Mapping.
bool is_mapping(nb::handle value) {
  if (PyDict_Check(value.ptr())) return true;
  // The class is imported on the first value that is not a dict and kept for later calls.
  static const nb::object mapping = nb::module_::import_("collections.abc").attr("Mapping");
  const int result = PyObject_IsInstance(value.ptr(), mapping.ptr());
  // PyObject_IsInstance returns -1 with a Python exception set, so the error has to be raised here
  // rather than read as a plain "no".
  if (result < 0) throw nb::python_error();
  return result == 1;
}

// `mapping.get(key) or None`.
nb::object truthy_item(nb::handle mapping, nb::handle key) {
  // A missing key, None, an empty string and an empty dict all come out as None, so callers need
  // one is_none test instead of several.
  nb::object value = get_item(mapping, key);
  return truth(value) ? value : nb::none();
}

// The new reference is held as a bare handle and not released, which keeps the string alive for as
// long as the static handles below point to it. Interning lets a dict lookup with the same
// interned key succeed by pointer comparison, without comparing characters.
nb::handle interned(const char* text) { return PyUnicode_InternFromString(text); }

// The key is made on first use, when the interpreter is certain to be running, and not during
// static initialisation of the library.
nb::handle text_key() {
  static const nb::handle key = interned("text");
  return key;
}

// Works as text_key does, for the key that holds an element's nested metadata dict.
nb::handle metadata_key() {
  static const nb::handle key = interned("metadata");
  return key;
}

// Text holds one code point per unit, so its buffer can be passed as 4-byte data. Python copies it
// and picks its own storage width, so the result does not depend on the lifetime of `text`.
nb::object to_python(const Text& text) {
  return nb::steal(PyUnicode_FromKindAndData(PyUnicode_4BYTE_KIND, text.data(), static_cast<Py_ssize_t>(text.size())));
}

// Raises a Python TypeError that names the actual type when the value cannot be converted. Callers
// for which None is a legal value test for it before they come here.
Text to_text(nb::handle value) {
  Text text;
  if (!nb::try_cast(value, text)) throw nb::type_error(("expected a string, not " + type_name_of(value)).c_str());
  return text;
}

// The vocabulary members the results are built from, handed over once at import.
struct Vocabulary {
  // The position of a member is its Structure value: writing indexes this list with the enum, and
  // structure_of turns a found index back into the enum.
  std::vector<nb::object> structures;       // RegulationStructure, in order
  nb::object structure_key;                 // RegulationParserMetadataKey.STRUCTURE
  // write_tags addresses these by position, so a key moved in the Python list would receive
  // another tag's value.
  std::vector<nb::object> structural_keys;  // the 24 structural keys, in order
  // Marks an element as furniture when its metadata holds a truthy value under this key; the key
  // is removed again from elements tagged as boilerplate.
  nb::object furniture_key;
  // The members themselves go into state records, while element metadata gets their `value`
  // attribute; see FieldWriter and ElementBuilder.
  std::vector<nb::object> operations;       // AmendmentOperation: update, insert, delete
  std::vector<nb::object> group_levels;     // AmendmentGroupLevel: chapter, part, paragraph, subparagraph
  // The str() texts of the members in the two lists above, in the same order, so that an index
  // found here is valid there and as an enum value.
  std::vector<Text> operation_values, group_level_values;
  // These types are compared as str() text, the same form in which facts_of reads a document's
  // legislation type.
  Text circular_letter_type, decision_type;
  std::set<Text> instruction_types, point_list_types, ordinal_list_types;
};

// Owns the engine-side tagger together with the Python objects needed to translate for it. Its
// methods are const and keep no per-document state, so one instance serves many documents.
class BoundTagger {
 public:
  // Moves the vocabulary and the callback in, so the instance holds its own references to the
  // Python objects. The engine comes by reference and is kept alive by the binding of the
  // constructor.
  BoundTagger(const Engine& engine, const regulation::PatternSources& sources, std::map<Text, Operation> verbs,
              Vocabulary vocabulary, nb::object resolve_reference)
      : tagger_(engine, sources, std::move(verbs)),
        vocabulary_(std::move(vocabulary)),
        resolve_reference_(std::move(resolve_reference)) {}

  const Tagger& tagger() const noexcept { return tagger_; }
  const Vocabulary& vocabulary() const noexcept { return vocabulary_; }

  // Wraps the Python callback for the engine: the citation goes out as a Python string, and None
  // comes back as "no regulation found". The returned function captures `this`, so it must not
  // outlive the tagger. An exception raised in the callback passes through the engine to the
  // caller.
  ReferenceResolver resolver() const {
    return [this](std::u32string_view citation) -> OptionalText {
      // The view is copied into a Text first because to_python takes an owning string.
      const nb::object id = resolve_reference_(to_python(Text(citation)));
      if (id.is_none()) return std::nullopt;
      return to_text(id);
    };
  }

  // Reads the document-level facts the engine needs from attributes of a Python record. Missing
  // values leave the defaults of DocumentFacts in place, but the attributes themselves must exist,
  // since reading an absent one raises.
  DocumentFacts facts_of(nb::handle record) const {
    DocumentFacts facts;
    facts.is_amendment = truth(record.attr("is_amendment"));
    const nb::object amends = record.attr("amends_regulations");
    // The amended regulation is set just when there is exactly one. With two or more the document
    // alone does not tell which one a passage amends, so the field stays empty, as it does for
    // none.
    if (!amends.is_none() && nb::len(amends) == 1) facts.amends_regulation = to_text(amends[0]);
    const nb::object type = record.attr("legislation_type");
    // Going through str() lets the type be an enum member or a plain string, provided its text
    // equals the one read_vocabulary stored.
    const Text kind = type.is_none() ? Text() : to_text(nb::str(type));
    // The tests run in order and the first match decides. A type that matches none of them keeps
    // the default kind.
    if (kind == vocabulary_.circular_letter_type) {
      facts.kind = LegislationKind::kCircularLetter;
    } else if (kind == vocabulary_.decision_type) {
      facts.kind = LegislationKind::kDecision;
    } else if (vocabulary_.instruction_types.contains(kind)) {
      facts.kind = LegislationKind::kInstruction;
    }
    // The two preferences are looked up separately from the kind, so a type can have a preference
    // whichever branch above was taken, or both if it is in both sets.
    facts.prefers_points = vocabulary_.point_list_types.contains(kind);
    facts.prefers_ordinals = vocabulary_.ordinal_list_types.contains(kind);
    const nb::object number = record.attr("regulation_number");
    // str() accepts a number stored as an integer as well: 12 becomes the text "12".
    if (!number.is_none()) facts.number = to_text(nb::str(number));
    const nb::object year = record.attr("year");
    if (!year.is_none()) facts.year = nb::cast<std::int64_t>(year);
    return facts;
  }

  // Maps a Python member, or a string with the same text, to the C++ enum through its position in
  // the vocabulary.
  Operation operation_of(nb::handle value) const { return Operation(index_of(vocabulary_.operation_values, value)); }
  GroupLevel group_level_of(nb::handle value) const {
    return GroupLevel(index_of(vocabulary_.group_level_values, value));
  }

 private:
  // The position of the matching text is the enum value: a value equal to the second entry gives
  // 1. Text that is not in the list raises ValueError, so no out-of-range enum is made. The cast
  // to 8 bits is enough because read_vocabulary fixes the lists at 3 and 4 entries.
  static std::uint8_t index_of(const std::vector<Text>& values, nb::handle value) {
    const Text text = to_text(nb::str(value));
    const auto found = std::find(values.begin(), values.end(), text);
    if (found == values.end()) {
      throw nb::value_error(("unknown value " + std::string(nb::str(value).c_str())).c_str());
    }
    return static_cast<std::uint8_t>(found - values.begin());
  }

  // Declaration order is also initialisation order and matches the initialiser list of the
  // constructor.
  Tagger tagger_;
  Vocabulary vocabulary_;
  nb::object resolve_reference_;
};

// --- State records: read from the Python record, written back in place ----------------

#define KAVO_FIELD(name) f(#name, a.name, b.name)

// Passes every listed field to `f` as its name, a mutable reference from `a` and the matching
// const reference from `b`. The name is also the Python attribute name, so KAVO_FIELD(part_title)
// becomes f("part_title", a.part_title, b.part_title). The same list drives reading and writing
// back: a field left out here would neither reach the engine nor return to Python.
template <typename F>
void visit(HierarchyContext& a, const HierarchyContext& b, F&& f) {
  KAVO_FIELD(chapter_number); KAVO_FIELD(chapter_title); KAVO_FIELD(chapter_title_parts);
  KAVO_FIELD(part_number); KAVO_FIELD(part_title); KAVO_FIELD(part_title_parts);
  KAVO_FIELD(paragraph_number); KAVO_FIELD(paragraph_title); KAVO_FIELD(paragraph_title_parts);
  KAVO_FIELD(subparagraph_number); KAVO_FIELD(subparagraph_title); KAVO_FIELD(subparagraph_title_parts);
  KAVO_FIELD(article_number); KAVO_FIELD(collecting_chapter_title); KAVO_FIELD(collecting_part_title);
  KAVO_FIELD(collecting_paragraph_title); KAVO_FIELD(collecting_subparagraph_title);
}

// The field types here are the most varied of the state records, including sets, maps and enums;
// each needs a matching `read` in FieldReader and a matching `value` in FieldWriter.
template <typename F>
void visit(AmendmentState& a, const AmendmentState& b, F&& f) {
  KAVO_FIELD(container_article); KAVO_FIELD(host_articles); KAVO_FIELD(document_amends_regulation);
  KAVO_FIELD(container_regulations); KAVO_FIELD(container_targets); KAVO_FIELD(reached_first_roman);
  KAVO_FIELD(amendment_item_number); KAVO_FIELD(amendment_operation); KAVO_FIELD(amendment_target);
  KAVO_FIELD(skipping_tetap); KAVO_FIELD(group_level); KAVO_FIELD(group_number); KAVO_FIELD(group_title);
  KAVO_FIELD(group_parent_chapter_number); KAVO_FIELD(group_parent_part_number);
  KAVO_FIELD(group_parent_paragraph_number); KAVO_FIELD(group_title_parts); KAVO_FIELD(collecting_group_title);
  KAVO_FIELD(directive_continues);
}

// Follows the same contract as the overloads above, for the state of the walk through the
// explanation.
template <typename F>
void visit(ExplanationState& a, const ExplanationState& b, F&& f) {
  KAVO_FIELD(reached_explanation); KAVO_FIELD(in_pasal_demi_pasal); KAVO_FIELD(article_number);
  KAVO_FIELD(amendment_host_article); KAVO_FIELD(after_item_marker); KAVO_FIELD(amendment_item_number);
  KAVO_FIELD(amendment_target); KAVO_FIELD(amendment_item_inline_body); KAVO_FIELD(in_nested_angka);
  KAVO_FIELD(nested_angka_seen);
}

// The small records below use the same mechanism, so that Bound works with them unchanged.
template <typename F>
void visit(PointState& a, const PointState& b, F&& f) {
  KAVO_FIELD(seen_title); KAVO_FIELD(point_number);
}

template <typename F>
void visit(DecisionState& a, const DecisionState& b, F&& f) {
  KAVO_FIELD(seen_declaration); KAVO_FIELD(clause_number);
}

template <typename F>
void visit(InstructionState& a, const InstructionState& b, F&& f) {
  KAVO_FIELD(seen_declaration); KAVO_FIELD(instruction_number);
}

template <typename F>
void visit(AnnexState& a, const AnnexState& b, F&& f) {
  KAVO_FIELD(reached); KAVO_FIELD(is_header); KAVO_FIELD(number);
}

#undef KAVO_FIELD

// Converts one Python attribute into one C++ field. The overload is chosen by the type of `out`,
// so visit can hand over fields of different types through a single generic call.
class FieldReader {
 public:
  explicit FieldReader(const BoundTagger& tagger) : tagger_(tagger) {}

  // Uses Python truthiness, so None, 0 and an empty container read as false.
  void read(nb::handle value, bool& out) const { out = truth(value); }
  // None becomes an unset optional, while an empty string stays a set but empty text; the engine
  // can tell the two apart.
  void read(nb::handle value, OptionalText& out) const {
    out = value.is_none() ? OptionalText() : OptionalText(to_text(value));
  }
  void read(nb::handle value, std::optional<std::int64_t>& out) const {
    out = value.is_none() ? std::optional<std::int64_t>() : std::optional(nb::cast<std::int64_t>(value));
  }
  // Enum fields need the tagger because the value is looked up by its text in the vocabulary; an
  // unknown value raises.
  void read(nb::handle value, std::optional<Operation>& out) const {
    out = value.is_none() ? std::optional<Operation>() : std::optional(tagger_.operation_of(value));
  }
  void read(nb::handle value, std::optional<GroupLevel>& out) const {
    out = value.is_none() ? std::optional<GroupLevel>() : std::optional(tagger_.group_level_of(value));
  }
  // The field is cleared first, so the result does not depend on what it held before. There is no
  // None case here: the attribute has to be iterable.
  void read(nb::handle value, std::vector<Text>& out) const {
    out.clear();
    for (nb::handle item : value) out.push_back(to_text(item));
  }
  // None reads as an empty set. The binding code relies on this for optional arguments such as
  // `host_articles`.
  void read(nb::handle value, std::set<Text>& out) const {
    out.clear();
    if (value.is_none()) return;
    for (nb::handle item : value) out.insert(to_text(item));
  }
  // Unlike the text set above, this one has no None case and needs an iterable of integers.
  void read(nb::handle value, std::set<std::int64_t>& out) const {
    out.clear();
    for (nb::handle item : value) out.insert(nb::cast<std::int64_t>(item));
  }
  // Iterating a mapping gives its keys. The entry is created in `out` and filled by the overload
  // for its own type, so a None value is kept as a key with an unset text instead of being
  // dropped.
  void read(nb::handle value, std::map<Text, OptionalText>& out) const {
    out.clear();
    if (value.is_none()) return;
    for (nb::handle key : value) read(nb::object(value[key]), out[to_text(key)]);
  }
  // Works like the map above, with the text-set overload filling each entry; a key whose value is
  // None ends up with an empty set.
  void read(nb::handle value, std::map<Text, std::set<Text>>& out) const {
    out.clear();
    if (value.is_none()) return;
    for (nb::handle key : value) read(nb::object(value[key]), out[to_text(key)]);
  }

 private:
  const BoundTagger& tagger_;
};

// The reverse of FieldReader: `value` makes a new Python object from a C++ value, and `write`
// decides whether the record's attribute is left alone, changed in place or replaced.
class FieldWriter {
 public:
  explicit FieldWriter(const BoundTagger& tagger) : tagger_(tagger) {}

  nb::object value(bool flag) const { return nb::bool_(flag); }
  nb::object value(const OptionalText& text) const { return text ? to_python(*text) : nb::none(); }
  nb::object value(const std::optional<std::int64_t>& number) const {
    return number ? nb::int_(*number) : nb::none();
  }
  // State records get the enum member itself, not its `value`, so that Python code comparing the
  // field with a member keeps working.
  nb::object value(const std::optional<Operation>& operation) const {
    return operation ? tagger_.vocabulary().operations[static_cast<std::size_t>(*operation)] : nb::none();
  }
  nb::object value(const std::optional<GroupLevel>& level) const {
    return level ? tagger_.vocabulary().group_levels[static_cast<std::size_t>(*level)] : nb::none();
  }
  nb::object value(const Text& text) const { return to_python(text); }
  nb::object value(std::int64_t number) const { return nb::int_(number); }
  // The container overloads call `value` again for their items, so nested types such as a map of
  // sets are converted by the same set of overloads.
  template <typename T>
  nb::object value(const std::vector<T>& items) const {
    nb::list list;
    for (const T& item : items) list.append(value(item));
    return list;
  }
  template <typename T>
  nb::object value(const std::set<T>& items) const {
    // PySet_New with a null argument makes an empty set.
    nb::object set = nb::steal(PySet_New(nullptr));
    for (const T& item : items) add(set, value(item));
    return set;
  }
  template <typename V>
  nb::object value(const std::map<Text, V>& items) const {
    nb::dict dict;
    for (const auto& [key, item] : items) dict[to_python(key)] = value(item);
    return dict;
  }

  // Containers change in place, so that a caller's reference to them stays the record's.
  template <typename T>
  void write(nb::handle record, const char* name, const T& after, const T& before) const {
    // Unchanged fields are not touched at all, so a call that changes nothing leaves the Python
    // record exactly as it was.
    if (after == before) return;
    nb::object current = nb::getattr(record, name);
    // A container is replaced by a new one when the current attribute is not of the matching
    // built-in type, for instance when it was None before. Scalars go this way every time, since
    // they have no in-place form.
    if (!update_in_place(current, after)) nb::setattr(record, name, value(after));
  }

 private:
  static void add(nb::handle set, nb::handle item) {
    if (PySet_Add(set.ptr(), item.ptr()) < 0) throw nb::python_error();
  }

  // The fallback for types without a container overload below, such as flags, numbers and optional
  // texts. Overload resolution prefers the more specific versions, so lists, sets and maps do not
  // land here.
  template <typename T>
  bool update_in_place(nb::handle, const T&) const {
    return false;
  }
  bool update_in_place(nb::handle current, const std::vector<Text>& after) const {
    if (!PyList_Check(current.ptr())) return false;
    // Replacing the slice from 0 to the current size swaps the whole content at once, and the new
    // list may be longer or shorter. The temporary list from `value` lives until the call returns.
    if (PyList_SetSlice(current.ptr(), 0, PyList_GET_SIZE(current.ptr()), value(after).ptr()) < 0) {
      throw nb::python_error();
    }
    return true;
  }
  template <typename T>
  bool update_in_place(nb::handle current, const std::set<T>& after) const {
    if (!PySet_Check(current.ptr())) return false;
    // The set is emptied and refilled instead of being compared item by item; its identity is what
    // has to stay the same, not its insertion history.
    if (PySet_Clear(current.ptr()) < 0) throw nb::python_error();
    for (const T& item : after) add(current, value(item));
    return true;
  }
  bool update_in_place(nb::handle current, const std::map<Text, OptionalText>& after) const {
    if (!PyDict_Check(current.ptr())) return false;
    // Clearing first removes keys that are no longer in `after`; the values are plain strings or
    // None, so there are no inner containers to preserve.
    PyDict_Clear(current.ptr());
    for (const auto& [key, item] : after) nb::borrow<nb::dict>(current)[to_python(key)] = value(item);
    return true;
  }
  // Keeps the inner sets as well as the dict itself. If the dict holds keys A and B and `after`
  // holds B and C, A is deleted, the set of B is refilled in place, and C gets a new set. Clearing
  // the dict would break references that a caller holds to the set of B.
  bool update_in_place(nb::handle current, const std::map<Text, std::set<Text>>& after) const {
    if (!PyDict_Check(current.ptr())) return false;
    nb::dict dict = nb::borrow<nb::dict>(current);
    // The keys are copied to a list because deleting from a dict while iterating over it is an
    // error in Python.
    for (nb::handle key : nb::list(dict.keys())) {
      if (!after.contains(to_text(key))) PyDict_DelItem(dict.ptr(), key.ptr());
    }
    for (const auto& [key, targets] : after) {
      const nb::object python_key = to_python(key);
      // The returned pointer is borrowed. Null means either a missing key or an exception, and
      // PyErr_Occurred tells the two apart.
      PyObject* inner = PyDict_GetItemWithError(dict.ptr(), python_key.ptr());
      if (inner == nullptr && PyErr_Occurred()) throw nb::python_error();
      // An entry that is missing, or is not a set, gets a new set under the key.
      if (inner == nullptr || !update_in_place(nb::handle(inner), targets)) dict[python_key] = value(targets);
    }
    return true;
  }

  const BoundTagger& tagger_;
};

// A state record read from its Python form; `write_back` stores what the engine changed.
template <typename Record>
class Bound {
 public:
  // Copies every field visited for this record type from Python. `value` is passed twice because
  // visit wants two records and reading uses just the first. A failed conversion throws here,
  // before the engine runs and before the Python record is touched.
  Bound(const BoundTagger& tagger, nb::handle record) : tagger_(tagger), record_(record) {
    const FieldReader reader(tagger);
    visit(value, value, [&](const char* name, auto& field, const auto&) { reader.read(nb::getattr(record, name), field); });
    // The snapshot is what write_back compares against to find the changed fields.
    before_ = value;
  }

  // Stores the fields that differ from the snapshot, then renews the snapshot so that a second
  // call writes just later changes. It is not called by a destructor: without an explicit call the
  // engine's changes stay in the copy, which the read-only bindings make use of.
  void write_back() {
    const FieldWriter writer(tagger_);
    visit(value, before_, [&](const char* name, auto& after, const auto& before) {
      writer.write(record_, name, after, before);
    });
    before_ = value;
  }

  // The working copy, public so that it can be passed by reference to the engine.
  Record value;

 private:
  const BoundTagger& tagger_;
  // A borrowed handle: the Python record has to outlive this object, as the arguments of a bound
  // call do.
  nb::handle record_;
  Record before_;
};

// --- Element lists ----------------------------------------------------------------------------

std::vector<SourceElement> source_elements(const BoundTagger& tagger, nb::handle elements) {
  std::vector<SourceElement> sources;
  const nb::handle furniture_key = tagger.vocabulary().furniture_key;
  for (nb::handle element : elements) {
    SourceElement source;
    const nb::object text = truthy_item(element, text_key());
    if (!text.is_none()) source.text = to_text(text);
    const nb::object metadata = truthy_item(element, metadata_key());
    // Both tests are needed: without metadata there is nothing to look the key up in, and a key
    // with a falsy value such as False does not count as furniture.
    source.furniture = !metadata.is_none() && !truthy_item(metadata, furniture_key).is_none();
    sources.push_back(std::move(source));
  }
  return sources;
}

// Python objects of the values one tagging repeats, made once per distinct value in a row.
class ValueCache {
 public:
  // An unset text returns None and leaves the stored value alone, so the sequence "1", unset, "1"
  // still reuses the first string object. Sharing is harmless because Python strings are
  // immutable.
  nb::object get(const OptionalText& text) {
    if (!text) return nb::none();
    // The second test runs just when a value is stored, so the dereference is valid.
    if (!last_ || *last_ != *text) {
      last_ = text;
      object_ = to_python(*text);
    }
    return object_;
  }

 private:
  OptionalText last_;
  nb::object object_;
};

void set_item(nb::handle dict, nb::handle key, nb::handle value) {
  if (PyDict_SetItem(dict.ptr(), key.ptr(), value.ptr()) < 0) throw nb::python_error();
}

// The last argument, 1, means that values from `mapping` replace those already in `dict`. The
// order of merges in ElementBuilder depends on this.
void merge(nb::handle dict, nb::handle mapping) {
  if (PyDict_Merge(dict.ptr(), mapping.ptr(), 1) < 0) throw nb::python_error();
}

// A dict with room for `size` keys, so that filling it never resizes it.
nb::dict presized_dict(Py_ssize_t size) {
#if PY_VERSION_HEX < 0x030D0000
  // This is a private CPython function, used below Python 3.13; newer versions get an ordinary
  // empty dict, which works the same but may resize as it fills.
  return nb::steal<nb::dict>(_PyDict_NewPresized(size));
#else
  (void)size;
  return nb::steal<nb::dict>(PyDict_New());
#endif
}

// Returns the number of items of any sized object and turns the -1 error result into a Python
// exception, so the size can go straight into an allocation.
Py_ssize_t size_of(nb::handle mapping) {
  const Py_ssize_t size = PyObject_Length(mapping.ptr());
  if (size < 0) throw nb::python_error();
  return size;
}

// Builds the output dict of each tagged element. One builder is meant for one document, because
// its caches are useful while neighbouring elements repeat the same chapter or article.
class ElementBuilder {
 public:
  // Extra room for added metadata keys: write_tags sets 25, the structure and 24 structural keys,
  // which leaves 15 for document keys. It is a size hint, not a limit.
  static constexpr Py_ssize_t kTaggedKeys = 40;

  ElementBuilder(const BoundTagger& tagger, nb::handle document_metadata)
      : vocabulary_(tagger.vocabulary()), document_metadata_(document_metadata) {
    // The `value` attributes are read once here, so that write_tags can index a vector instead of
    // doing an attribute lookup for each element.
    for (const nb::object& operation : vocabulary_.operations) operation_values_.push_back(operation.attr("value"));
    for (const nb::object& level : vocabulary_.group_levels) group_level_values_.push_back(level.attr("value"));
  }

  // Makes a new outer dict and a new metadata dict, so the caller's element is not modified. Other
  // nested values are shared with the source, since the merges copy references.
  nb::dict build(nb::handle element, const TaggedElement& tagged) {
    // The two extra places are for the text and metadata keys, which the source element may lack.
    nb::dict copy = presized_dict(size_of(element) + 2);
    merge(copy, element);
    // A tagged element may cover just a piece of its source. When no piece is set, the text merged
    // from the source stays.
    if (tagged.piece) set_item(copy, text_key(), to_python(*tagged.piece));
    const nb::object own = truthy_item(element, metadata_key());
    nb::dict metadata = presized_dict((own.is_none() ? 0 : size_of(own)) + kTaggedKeys);
    if (!own.is_none()) merge(metadata, own);
    // Where document metadata and tags share a key, the later merge wins: the tags for
    // boilerplate, the document metadata for other elements. The two orders are therefore not
    // interchangeable.
    if (tagged.boilerplate) {
      // The key is tested before deletion because deleting an absent key sets a KeyError.
      if (PyDict_Contains(metadata.ptr(), vocabulary_.furniture_key.ptr()) == 1) {
        PyDict_DelItem(metadata.ptr(), vocabulary_.furniture_key.ptr());
      }
      merge(metadata, document_metadata_);
      write_tags(metadata, tagged.tags);
    } else {
      write_tags(metadata, tagged.tags);
      merge(metadata, document_metadata_);
    }
    set_item(copy, metadata_key(), metadata);
    return copy;
  }

  // Writes the structure and all 24 structural keys, with None for unset ones, so every tagged
  // element has the same set of keys. The running index `key` ties each tag to its place in
  // structural_keys: 0 to 8 for the first texts, 9 to 13 for the amendment item fields and group
  // level, 14 to 23 for the rest. A new tag needs the same position here and in the Python
  // vocabulary.
  void write_tags(nb::handle metadata, const StructuralTags& tags) {
    const auto& keys = vocabulary_.structural_keys;
    set_item(metadata, vocabulary_.structure_key, vocabulary_.structures[static_cast<std::size_t>(tags.structure)]);
    const OptionalText* texts_before[] = {&tags.chapter_number,      &tags.chapter_title,   &tags.part_number,
                                          &tags.part_title,          &tags.paragraph_number, &tags.paragraph_title,
                                          &tags.subparagraph_number, &tags.subparagraph_title, &tags.article_number};
    std::size_t key = 0;
    // Nine texts move `key` from 0 to 9, the index of the amendment item number below.
    for (const OptionalText* text : texts_before) set_text(metadata, key++, *text);
    set_item(metadata, keys[key++], tags.amendment_item_number ? nb::int_(*tags.amendment_item_number) : nb::none());
    set_item(metadata, keys[key++],
             tags.amendment_item_inline_body ? nb::bool_(*tags.amendment_item_inline_body) : nb::none());
    // Metadata receives the plain `value` of the operation, unlike the state records, which
    // receive the member.
    set_item(metadata, keys[key++],
             tags.amendment_operation ? operation_values_[static_cast<std::size_t>(*tags.amendment_operation)]
                                      : nb::none());
    set_text(metadata, key++, tags.amendment_target);
    set_item(metadata, keys[key++],
             tags.amendment_group_level ? group_level_values_[static_cast<std::size_t>(*tags.amendment_group_level)]
                                        : nb::none());
    const OptionalText* texts_after[] = {&tags.amendment_group_number,
                                         &tags.amendment_group_title,
                                         &tags.amendment_group_parent_chapter_number,
                                         &tags.amendment_group_parent_part_number,
                                         &tags.amendment_group_parent_paragraph_number,
                                         &tags.amendment_regulation_id,
                                         &tags.annex_number,
                                         &tags.point_number,
                                         &tags.decision_clause_number,
                                         &tags.instruction_number};
    // Ten texts starting at index 14 end with index 23, the last structural key and the last
    // cache.
    for (const OptionalText* text : texts_after) set_text(metadata, key++, *text);
  }

 private:
  // Each text key has its own cache, so a changing article number does not push out the cached
  // chapter title.
  void set_text(nb::handle metadata, std::size_t key, const OptionalText& text) {
    set_item(metadata, vocabulary_.structural_keys[key], caches_[key].get(text));
  }

  const Vocabulary& vocabulary_;
  // A borrowed handle; the caller keeps the document metadata alive while elements are being
  // built.
  nb::handle document_metadata_;
  std::vector<nb::object> operation_values_, group_level_values_;
  // One slot per structural key, so the key index can be used directly. The slots of keys that are
  // not texts stay unused.
  ValueCache caches_[24];
};

// Makes one output dict per tagged element, in tagging order. The output count comes from the
// tagging and not from the input, since several tagged elements can name the same source.
nb::list build_elements(const BoundTagger& tagger, nb::handle elements, const Tagging& tagging,
                        nb::handle document_metadata) {
  // Copying to a list gives access by index, which `tagged.source` needs, even if the caller
  // passed another kind of sequence.
  const nb::list sources = nb::list(elements);
  ElementBuilder builder(tagger, document_metadata);
  nb::list result = nb::steal<nb::list>(PyList_New(static_cast<Py_ssize_t>(tagging.size())));
  Py_ssize_t index = 0;
  for (const TaggedElement& tagged : tagging) {
    // PyList_SET_ITEM takes over the reference, so `release` gives it up without lowering the
    // count. The slots start out empty and are filled once each, in order.
    PyList_SET_ITEM(result.ptr(), index++, builder.build(sources[tagged.source], tagged).release().ptr());
  }
  return result;
}

// Gives the structural tags alone, without source element or document keys. The empty dict is a
// temporary that lives until the end of the statement, and write_tags does not read it.
nb::dict tags_dict(const BoundTagger& tagger, const StructuralTags& tags) {
  nb::dict metadata;
  ElementBuilder(tagger, nb::dict()).write_tags(metadata, tags);
  return metadata;
}

// TypeError naming the position and the type of the first element parse cannot read.
void check_elements(nb::handle elements) {
  std::size_t position = 0;
  for (nb::handle element : elements) {
    if (!is_mapping(element)) {
      throw nb::type_error(("element " + std::to_string(position) + " must be a mapping, not " +
                            type_name_of(element) + "; pass element dicts")
                               .c_str());
    }
    const nb::object text = get_item(element, text_key());
    if (!text.is_none() && !PyUnicode_Check(text.ptr())) {
      throw nb::type_error(("the text of element " + std::to_string(position) + " must be a string, not " +
                            type_name_of(text))
                               .c_str());
    }
    const nb::object metadata = get_item(element, metadata_key());
    if (!metadata.is_none() && !is_mapping(metadata)) {
      throw nb::type_error(("the metadata of element " + std::to_string(position) + " must be a mapping, not " +
                            type_name_of(metadata))
                               .c_str());
    }
    // Counting starts at 0, so the reported position is the Python index of the element.
    ++position;
  }
}

// Compares with Python equality, so whatever the member considers equal to itself is accepted. An
// unknown value gives an empty result; structure_arg turns that into an error.
std::optional<Structure> structure_of(const BoundTagger& tagger, nb::handle value) {
  const auto& members = tagger.vocabulary().structures;
  for (std::size_t index = 0; index < members.size(); ++index) {
    if (members[index].equal(value)) return Structure(index);
  }
  return std::nullopt;
}

// For arguments that must name a structure: the ValueError shows the repr of the rejected value.
Structure structure_arg(const BoundTagger& tagger, nb::handle value) {
  const auto structure = structure_of(tagger, value);
  if (!structure) throw nb::value_error(("unknown regulation structure " + std::string(nb::repr(value).c_str())).c_str());
  return *structure;
}

// Whether `alternative`, a list of tagged element dicts, opens `body_section` before any annex heading text.
bool prefers_alternative(const BoundTagger& tagger, nb::handle alternative, nb::handle body_section) {
  const nb::handle structure_key = tagger.vocabulary().structure_key;
  for (nb::handle element : alternative) {
    const nb::object text = truthy_item(element, text_key());
    // The heading test comes before the structure test, so an element that is both an annex
    // heading and tagged as the body section gives false.
    if (!text.is_none() && tagger.tagger().engine().match_annex_heading(to_text(text), false)) return false;
    const nb::object metadata = truthy_item(element, metadata_key());
    if (!metadata.is_none() && get_item(metadata, structure_key).equal(body_section)) return true;
  }
  return false;
}

// None becomes an empty text instead of being skipped, so positions in the result match positions
// in the Python sequence.
std::vector<Text> texts_of(nb::handle sequence) {
  std::vector<Text> texts;
  for (nb::handle text : sequence) texts.push_back(text.is_none() ? Text() : to_text(text));
  return texts;
}

// The engine takes an optional article as a pointer, null for None. The article is built in
// `storage`, owned by the caller, so the pointer is valid as long as that variable lives and is
// not reassigned.
const AmendingArticle* amending_article_of(nb::handle record, std::optional<AmendingArticle>& storage) {
  if (record.is_none()) return nullptr;
  const nb::object regulation_id = record.attr("regulation_id");
  storage = AmendingArticle{to_text(record.attr("host_article")),
                            regulation_id.is_none() ? OptionalText() : OptionalText(to_text(regulation_id))};
  return &*storage;
}

// The reverse of structure_arg: the enum value is used directly as the index into the vocabulary.
nb::object structure_object(const BoundTagger& tagger, Structure structure) {
  return tagger.vocabulary().structures[static_cast<std::size_t>(structure)];
}

nb::object optional_structure(const BoundTagger& tagger, std::optional<Structure> structure) {
  return structure ? structure_object(tagger, *structure) : nb::none();
}

// Converts the engine's pair to a Python tuple of the structure member and the flag for the
// enactment tail.
nb::tuple structure_and_tail(const BoundTagger& tagger, std::pair<Structure, bool> result) {
  return nb::make_tuple(structure_object(tagger, result.first), result.second);
}

// Copies the vocabulary out of a Python mapping and checks its sizes, so later code can index it
// by enum without bounds checks. A missing entry raises from the mapping itself.
Vocabulary read_vocabulary(nb::handle vocabulary) {
  Vocabulary read;
  // The loop variable is a borrowed handle; nb::borrow adds the reference that the vector will
  // own.
  for (nb::handle member : vocabulary["structures"]) read.structures.push_back(nb::borrow(member));
  read.structure_key = vocabulary["structure_key"];
  for (nb::handle key : vocabulary["structural_keys"]) read.structural_keys.push_back(nb::borrow(key));
  read.furniture_key = vocabulary["furniture_key"];
  for (nb::handle member : vocabulary["operations"]) {
    read.operations.push_back(nb::borrow(member));
    // The member and its text are appended together, which keeps the two lists parallel.
    read.operation_values.push_back(to_text(nb::str(member)));
  }
  for (nb::handle member : vocabulary["group_levels"]) {
    read.group_levels.push_back(nb::borrow(member));
    read.group_level_values.push_back(to_text(nb::str(member)));
  }
  read.circular_letter_type = to_text(nb::str(vocabulary["circular_letter_type"]));
  read.decision_type = to_text(nb::str(vocabulary["decision_type"]));
  for (nb::handle type : vocabulary["instruction_types"]) read.instruction_types.insert(to_text(nb::str(type)));
  for (nb::handle type : vocabulary["point_list_types"]) read.point_list_types.insert(to_text(nb::str(type)));
  for (nb::handle type : vocabulary["ordinal_list_types"]) read.ordinal_list_types.insert(to_text(nb::str(type)));
  // The counts are what the enum casts and write_tags rely on: 24 keys are 9 leading texts, 5
  // amendment fields and 10 trailing texts. The check covers the sizes, not the order, so a
  // reordered vocabulary passes and gives wrong tags.
  if (read.structures.size() != kStructureCount || read.structural_keys.size() != 24 || read.operations.size() != 3 ||
      read.group_levels.size() != 4) {
    throw nb::value_error("the regulation vocabulary does not match the tagger: check its structures and keys");
  }
  return read;
}

// Converts the arguments and then builds the tagger in the memory nanobind has already allocated.
// Everything that can fail on the vocabulary runs before the placement new, so a rejected
// vocabulary leaves no half-built object.
void construct(BoundTagger* self, const Engine& engine,
               const std::map<std::string, std::pair<std::u32string, std::uint32_t>>& patterns,
               const std::map<std::u32string, int>& verbs, nb::handle vocabulary, nb::object resolve_reference) {
  regulation::PatternSources sources;
  for (const auto& [name, source] : patterns) sources.emplace(name, regulation::PatternSource{source.first, source.second});
  Vocabulary read = read_vocabulary(vocabulary);
  std::map<Text, Operation> operations;
  // The integer is the position of the operation in the vocabulary: 0 for update, 1 for insert, 2
  // for delete. It is cast as given, so Python must pass one of these.
  for (const auto& [verb, index] : verbs) operations.emplace(verb, Operation(index));
  new (self) BoundTagger(engine, sources, std::move(operations), std::move(read), std::move(resolve_reference));
}

// The whole tagging of one document. `read_metadata` takes the document's full text and gives
// the metadata record with its document keys; `finish` reads the tagging.
// `marks`, when given, are those of the article choice the pre-split made, one for each element.
template <typename Finish>
auto tag_whole_document(const BoundTagger& tagger, nb::handle elements, nb::handle read_metadata,
                        const std::optional<nb::bytes>& marks, Finish finish) {
  // The sources stay in this function's scope because the element list, the tagging and `finish`
  // work with them until it returns.
  const std::vector<SourceElement> sources = source_elements(tagger, elements);
  std::vector<regulation::HeadingMarks> read_marks;
  if (marks) {
    read_marks = decode_marks(*marks);
    // Marks are matched to elements by position, so a different count would attach them to the
    // wrong elements. Without marks the vector stays empty.
    if (read_marks.size() != sources.size()) {
      throw nb::value_error("the heading marks do not fit the elements: give one for each element, as the pre-split does");
    }
  }
  const ElementList list(tagger.tagger(), sources, read_marks);
  // The callback runs after the element list exists, because it receives the full text the list
  // puts together. It must return a pair: the record facts_of reads, and the mapping merged into
  // each element. The binding holds both references until the output is built.
  const auto [regulation_metadata, document_metadata] =
      nb::cast<std::pair<nb::object, nb::object>>(read_metadata(to_python(list.full_text())));
  const Tagging tagging = tagger.tagger().tag_document(list, tagger.facts_of(regulation_metadata), tagger.resolver());
  // `finish` runs while the list and the tagging are still alive, so it may read them, but it
  // should return values that do not refer to them.
  return finish(list, tagging, build_elements(tagger, elements, tagging, document_metadata));
}

// Returns the built elements and drops the rest of what the tagging produced.
nb::list parse(const BoundTagger& tagger, nb::handle elements, nb::handle read_metadata,
               const std::optional<nb::bytes>& marks) {
  return tag_whole_document(tagger, elements, read_metadata, marks,
                            [](const ElementList&, const Tagging&, nb::list built) { return built; });
}

// parse, and the layout of the article headings its tagging chose, by output element.
std::pair<nb::list, HeadingLayoutValues> parse_laid_out(const BoundTagger& tagger, nb::handle elements,
                                                        nb::handle read_metadata,
                                                        const std::optional<nb::bytes>& marks) {
  return tag_whole_document(tagger, elements, read_metadata, marks,
                            [](const ElementList& list, const Tagging& tagging, nb::list built) {
                              return std::pair{std::move(built),
                                               layout_values(regulation::routing::lay_out_headings(list, tagging))};
                            });
}

// One walk or dispatch step over the elements; none when a fallback keeps the tagging it was given.
nb::object tag_step(const BoundTagger& tagger, const std::string& step, nb::handle elements,
                    nb::handle regulation_metadata, nb::handle document_metadata, std::optional<std::size_t> opens_at) {
  const std::vector<SourceElement> read = source_elements(tagger, elements);
  const ElementList sources(tagger.tagger(), read);
  // The facts are read for every step, including the list walks that do not use them, so
  // `regulation_metadata` must have the attributes facts_of expects in any case.
  const DocumentFacts facts = tagger.facts_of(regulation_metadata);
  const Tagger& engine = tagger.tagger();
  std::optional<Tagging> tagging;
  if (step == "chaptered") {
    tagging = engine.tag_elements(sources, facts, tagger.resolver());
  } else if (step == "circular_letter") {
    // The three list walks differ by the enum value alone. They are also the steps that use
    // `opens_at`; the others ignore it.
    tagging = engine.tag_list_elements(ListWalk::kCircularLetter, sources, opens_at);
  } else if (step == "decision") {
    tagging = engine.tag_list_elements(ListWalk::kDecision, sources, opens_at);
  } else if (step == "instruction") {
    tagging = engine.tag_list_elements(ListWalk::kInstruction, sources, opens_at);
  } else if (step == "dispatch") {
    tagging = engine.tag_by_legislation_type(sources, facts, tagger.resolver());
  } else if (step == "decision_with_article_fallback") {
    tagging = engine.tag_decision_with_article_fallback(sources, facts, tagger.resolver());
  } else if (step == "articles_with_decision_fallback") {
    tagging = engine.tag_articles_with_decision_fallback(sources, facts, tagger.resolver());
  } else if (step == "retag") {
    tagging = engine.retag_without_declaration(sources, facts);
  } else {
    // An unknown name raises instead of returning None, since None already means that the given
    // tagging is kept.
    throw nb::value_error(("unknown tagging step " + step).c_str());
  }
  if (!tagging) return nb::none();
  return build_elements(tagger, elements, *tagging, document_metadata);
}

// The read, call and write-back round trip for a method that works on one record. If the call
// throws, write_back is skipped and the Python record keeps its old state. Methods with several
// records use Bound directly.
template <typename Record, typename Call>
auto with_record(const BoundTagger& tagger, nb::handle record, Call call) {
  Bound<Record> bound(tagger, record);
  // A void result cannot be stored in a variable, so that case needs its own branch; the other
  // holds the result until the changes are written back.
  if constexpr (std::is_void_v<decltype(call(bound.value))>) {
    call(bound.value);
    bound.write_back();
  } else {
    auto result = call(bound.value);
    bound.write_back();
    return result;
  }
}

// Exposes the small state transitions one by one, so that Python can run them on its own records.
// Each goes through with_record, so fields the engine did not change are not assigned.
void register_states(nb::class_<BoundTagger>& cls) {
  cls.def("stop_title_collection", [](const BoundTagger& t, nb::handle h) {
       with_record<HierarchyContext>(t, h, [](HierarchyContext& r) { stop_title_collection(r); });
     })
      .def("is_collecting_title",
           [](const BoundTagger& t, nb::handle h) {
             // A query takes the same path as a change: if the engine alters nothing, the
             // write-back finds no difference and stores nothing.
             return with_record<HierarchyContext>(t, h, [](HierarchyContext& r) { return is_collecting_title(r); });
           })
      .def("reset_subparagraph",
           [](const BoundTagger& t, nb::handle h) {
             with_record<HierarchyContext>(t, h, [](HierarchyContext& r) { reset_subparagraph(r); });
           })
      .def("reset_paragraph",
           [](const BoundTagger& t, nb::handle h) {
             with_record<HierarchyContext>(t, h, [](HierarchyContext& r) { reset_paragraph(r); });
           })
      .def("clear_amendment_item_context",
           [](const BoundTagger& t, nb::handle a) {
             with_record<AmendmentState>(t, a, [](AmendmentState& r) { clear_amendment_item_context(r); });
           })
      .def("start_nested_angka",
           [](const BoundTagger& t, nb::handle e, std::int64_t n) {
             with_record<ExplanationState>(t, e, [n](ExplanationState& r) { start_nested_angka(r, n); });
           })
      .def("record_nested_angka",
           [](const BoundTagger& t, nb::handle e, std::int64_t n) {
             with_record<ExplanationState>(t, e, [n](ExplanationState& r) { record_nested_angka(r, n); });
           })
      .def("clear_nested_angka",
           [](const BoundTagger& t, nb::handle e) {
             with_record<ExplanationState>(t, e, [](ExplanationState& r) { clear_nested_angka(r); });
           })
      .def("is_in_amendment_container",
           [](const BoundTagger& t, nb::handle a) {
             return with_record<AmendmentState>(t, a, [](AmendmentState& r) { return is_in_amendment_container(r); });
           })
      .def("is_in_arabic_container",
           [](const BoundTagger& t, nb::handle a) {
             return with_record<AmendmentState>(t, a, [](AmendmentState& r) { return is_in_arabic_container(r); });
           })
      .def(
          "open_amendment_container",
          [](const BoundTagger& t, nb::handle a, const OptionalText& article, const OptionalText& regulation_id) {
            // The article number and the regulation id may be None and reach the engine as unset
            // texts. Capturing by reference is fine because the lambda runs before with_record
            // returns.
            with_record<AmendmentState>(t, a, [&](AmendmentState& r) {
              open_amendment_container(r, article, regulation_id);
            });
          },
          nb::arg("amendment_state"), nb::arg("article_number").none(), nb::arg("regulation_id").none())
      .def("close_amendment_container", [](const BoundTagger& t, nb::handle a) {
        with_record<AmendmentState>(t, a, [](AmendmentState& r) { close_amendment_container(r); });
      });
}

// Exposes the per-element decisions for the body of a document and for the point, decision and
// instruction layouts. The caller passes the same records from element to element, since the state
// left by one element decides how the next is read.
void register_element_classifier(nb::class_<BoundTagger>& cls) {
  cls.def(
         "classify_element",
         [](const BoundTagger& t, const Text& text, nb::handle hierarchy, nb::handle amendment_state,
            bool is_amendment, nb::handle explanation, bool reached_enactment_tail, nb::handle annex,
            nb::handle following_texts, nb::handle amending_article) {
           // All four records are converted before the engine runs, so a bad attribute in any of
           // them raises while the others are still unchanged.
           Bound<HierarchyContext> hier(t, hierarchy);
           Bound<AmendmentState> amend(t, amendment_state);
           Bound<ExplanationState> expl(t, explanation);
           Bound<AnnexState> annex_state(t, annex);
           const std::vector<Text> following = texts_of(following_texts);
           // Declared outside the call so that the article the engine gets a pointer to outlives
           // the classification.
           std::optional<AmendingArticle> storage;
           const auto result = t.tagger().classify_element(text, hier.value, amend.value, is_amendment, expl.value,
                                                           reached_enactment_tail, annex_state.value, following,
                                                           amending_article_of(amending_article, storage), false,
                                                           nullptr, false, false, /*chosen_roman=*/is_amendment);
           // Three records are stored after the call has succeeded. The annex record is input here
           // and is not written back; apply_annex_heading is the method that updates it.
           hier.write_back();
           amend.write_back();
           expl.write_back();
           return structure_and_tail(t, result);
         },
         nb::arg("text"), nb::arg("hierarchy"), nb::arg("amendment_state"), nb::arg("is_amendment"),
         nb::arg("explanation"), nb::arg("reached_enactment_tail"), nb::arg("annex"), nb::arg("following_texts"),
         nb::arg("amending_article").none())
      .def("build_structural_tags",
           [](const BoundTagger& t, nb::handle reg_structure, nb::handle hier, nb::handle amend, nb::handle expl,
              bool is_amendment, nb::handle annex) {
             // The temporary Bound objects live until the end of this statement, so their values
             // can be passed by reference. None is written back, because building tags just reads
             // the state.
             const StructuralTags tags = t.tagger().build_structural_tags(
                 structure_arg(t, reg_structure), Bound<HierarchyContext>(t, hier).value,
                 Bound<AmendmentState>(t, amend).value, Bound<ExplanationState>(t, expl).value, is_amendment,
                 Bound<AnnexState>(t, annex).value);
             return tags_dict(t, tags);
           })
      .def("classify_hierarchy_header",
           [](const BoundTagger& t, const Text& text, nb::handle hierarchy) {
             // The record is updated before the structure is converted; an empty result becomes
             // None, meaning that the text is no hierarchy header.
             return optional_structure(t, with_record<HierarchyContext>(t, hierarchy, [&](HierarchyContext& r) {
                                         return t.tagger().classify_hierarchy_header(text, r);
                                       }));
           })
      .def("collect_section_title",
           [](const BoundTagger& t, const Text& text, nb::handle hierarchy) {
             return optional_structure(t, with_record<HierarchyContext>(t, hierarchy, [&](HierarchyContext& r) {
                                         return t.tagger().collect_section_title(text, r);
                                       }));
           })
      .def("classify_article_header",
           [](const BoundTagger& t, const Text& text, nb::handle hierarchy, nb::handle amendment_state,
              bool is_amendment) {
             // Two records change together here, so both are bound and written back by hand
             // instead of through with_record.
             Bound<HierarchyContext> hier(t, hierarchy);
             Bound<AmendmentState> amend(t, amendment_state);
             // Without a document's choice, an amending law's Roman heading reads as taken.
             const auto result =
                 t.tagger().classify_article_header(text, hier.value, amend.value, is_amendment, is_amendment, false);
             hier.write_back();
             amend.write_back();
             return optional_structure(t, result);
           })
      .def("classify_numeric_article_header",
           [](const BoundTagger& t, const Text& target_number, nb::handle hierarchy, nb::handle amendment_state) {
             Bound<HierarchyContext> hier(t, hierarchy);
             Bound<AmendmentState> amend(t, amendment_state);
             const Structure result = t.tagger().classify_numeric_article_header(target_number, hier.value, amend.value);
             hier.write_back();
             amend.write_back();
             return structure_object(t, result);
           })
      .def("classify_official_memorandum_element",
           [](const BoundTagger& t, const Text& text, nb::handle point, bool tail, nb::handle annex) {
             // The value is copied out of the temporary, so it stays valid for the lambda below.
             // The annex state is an input here, while the point state is written back.
             const AnnexState annex_state = Bound<AnnexState>(t, annex).value;
             return structure_and_tail(t, with_record<PointState>(t, point, [&](PointState& r) {
                                         return t.tagger().classify_official_memorandum_element(text, r, tail,
                                                                                                annex_state);
                                       }));
           })
      .def("classify_decision_element",
           [](const BoundTagger& t, const Text& text, nb::handle decision, bool tail, nb::handle annex) {
             const AnnexState annex_state = Bound<AnnexState>(t, annex).value;
             return structure_and_tail(t, with_record<DecisionState>(t, decision, [&](DecisionState& r) {
                                         return t.tagger().classify_decision_element(text, r, tail, annex_state);
                                       }));
           })
      .def("classify_instruction_element",
           [](const BoundTagger& t, const Text& text, nb::handle instruction, bool tail, nb::handle annex) {
             // Same pattern as for decisions: a copied annex state to read, and the instruction
             // record read and written back.
             const AnnexState annex_state = Bound<AnnexState>(t, annex).value;
             return structure_and_tail(t, with_record<InstructionState>(t, instruction, [&](InstructionState& r) {
                                         return t.tagger().classify_instruction_element(text, r, tail, annex_state);
                                       }));
           })
      .def(
          "sync_amending_article_to_state",
          [](const BoundTagger& t, nb::handle amendment_state, nb::handle amending_article) {
            // `article` points into `storage`, or is null when Python passed None, so `storage`
            // has to stay in scope until the engine call is over.
            std::optional<AmendingArticle> storage;
            const AmendingArticle* article = amending_article_of(amending_article, storage);
            with_record<AmendmentState>(t, amendment_state, [&](AmendmentState& r) {
              t.tagger().sync_amending_article_to_state(r, article);
            });
          },
          nb::arg("amendment_state"), nb::arg("amending_article").none())
      .def("handle_amendment_item",
           [](const BoundTagger& t, const Text& text, nb::handle amendment_state) {
             return structure_and_tail(t, with_record<AmendmentState>(t, amendment_state, [&](AmendmentState& r) {
                                         return t.tagger().handle_amendment_item(text, r, {});
                                       }));
           })
      .def("classify_amendment_group_content",
           [](const BoundTagger& t, const Text& text, nb::handle amendment_state) {
             return optional_structure(t, with_record<AmendmentState>(t, amendment_state, [&](AmendmentState& r) {
                                         return t.tagger().classify_amendment_group_content(text, r);
                                       }));
           })
      .def("classify_amendment_item_boundary",
           [](const BoundTagger& t, const Text& text, nb::handle amendment_state) {
             return structure_and_tail(t, with_record<AmendmentState>(t, amendment_state, [&](AmendmentState& r) {
                                         return t.tagger().classify_amendment_item_boundary(text, r, {});
                                       }));
           })
      .def(
          "apply_amendment_directive",
          [](const BoundTagger& t, const Text& text, nb::handle amendment_state,
             std::optional<std::int64_t> item_number) {
            // `item_number` may be None, which reaches the engine as an unset number.
            with_record<AmendmentState>(t, amendment_state, [&](AmendmentState& r) {
              t.tagger().apply_amendment_directive(text, r, item_number);
            });
          },
          nb::arg("text"), nb::arg("amendment_state"), nb::arg("item_number").none());
}

// The omnibus law's records that the elucidation walk reads from the body walk.
struct OmnibusRecords {
  std::map<Text, OptionalText> regulations_by_host;
  std::set<Text> host_articles;
  std::map<Text, std::set<Text>> amended_by_host;

  // Converts the three Python containers to owned copies, so the engine can read them during the
  // call. None reads as empty for all three. Nothing is written back, so these containers stay as
  // the caller passed them.
  OmnibusRecords(const BoundTagger& tagger, nb::handle regulations, nb::handle hosts, nb::handle amended) {
    const FieldReader reader(tagger);
    reader.read(regulations, regulations_by_host);
    reader.read(hosts, host_articles);
    reader.read(amended, amended_by_host);
  }
};

// Exposes the decisions for the explanation that follows the body. They share one ExplanationState
// record, and the omnibus variants also take the records collected while walking the body.
void register_explanation_classifier(nb::class_<BoundTagger>& cls) {
  cls.def(
         "classify_explanation_element",
         [](const BoundTagger& t, const Text& text, nb::handle explanation, bool is_amendment,
            nb::handle following_texts, nb::handle regulations_by_host, nb::handle host_articles,
            nb::handle amended_by_host) {
           // A named local, since the lambda below captures it by reference and passes its
           // containers on.
           const OmnibusRecords omnibus(t, regulations_by_host, host_articles, amended_by_host);
           const std::vector<Text> following = texts_of(following_texts);
           return structure_object(t, with_record<ExplanationState>(t, explanation, [&](ExplanationState& r) {
                                     return t.tagger().classify_explanation_element(
                                         text, r, is_amendment, following, omnibus.regulations_by_host,
                                         omnibus.host_articles, omnibus.amended_by_host);
                                   }));
         },
         nb::arg("text"), nb::arg("explanation"), nb::arg("is_amendment"), nb::arg("following_texts"),
         nb::arg("amending_regulations_by_host").none(), nb::arg("host_articles").none(),
         nb::arg("amended_articles_by_host").none())
      .def("classify_amendment_explanation_element",
           [](const BoundTagger& t, const Text& text, nb::handle explanation, nb::handle following_texts) {
             // The following texts are converted before the record is bound, so a bad sequence
             // raises with the explanation state unchanged.
             const std::vector<Text> following = texts_of(following_texts);
             return structure_object(t, with_record<ExplanationState>(t, explanation, [&](ExplanationState& r) {
                                       return t.tagger().classify_amendment_explanation_element(text, r, following);
                                     }));
           })
      .def(
          "classify_omnibus_explanation_element",
          [](const BoundTagger& t, const Text& text, nb::handle explanation, nb::handle regulations_by_host,
             nb::handle host_articles, nb::handle amended_by_host, nb::handle following_texts) {
            const OmnibusRecords omnibus(t, regulations_by_host, host_articles, amended_by_host);
            const std::vector<Text> following = texts_of(following_texts);
            return structure_object(t, with_record<ExplanationState>(t, explanation, [&](ExplanationState& r) {
                                      return t.tagger().classify_omnibus_explanation_element(
                                          text, r, omnibus.regulations_by_host, omnibus.host_articles,
                                          omnibus.amended_by_host, following);
                                    }));
          },
          nb::arg("text"), nb::arg("explanation"), nb::arg("amending_regulations_by_host").none(),
          nb::arg("host_articles").none(), nb::arg("amended_articles_by_host").none(), nb::arg("following_texts"))
      .def("classify_bare_explanation_number",
           [](const BoundTagger& t, std::int64_t item_number, nb::handle explanation, nb::handle following_texts) {
             const std::vector<Text> following = texts_of(following_texts);
             return structure_object(t, with_record<ExplanationState>(t, explanation, [&](ExplanationState& r) {
                                       return t.tagger().classify_bare_explanation_number(item_number, r, following);
                                     }));
           })
      .def(
          "is_nested_number_in_resolved_target",
          [](const BoundTagger& t, nb::handle explanation, const OptionalText& following_text,
             std::int64_t item_number) {
            return with_record<ExplanationState>(t, explanation, [&](ExplanationState& r) {
              // The view points into `following_text`, which lives for the whole bound call. None
              // leaves it unset, which differs from an empty following text.
              std::optional<std::u32string_view> next;
              if (following_text) next = *following_text;
              return t.tagger().is_nested_number_in_resolved_target(r, next, item_number);
            });
          },
          nb::arg("explanation"), nb::arg("following_text").none(), nb::arg("item_number"))
      .def("continues_nested_number_run",
           [](const BoundTagger& t, nb::handle explanation, const Text& following_text, std::int64_t item_number) {
             // A read-only query: the temporary copy is used without write_back, so the Python
             // record is not changed.
             return t.tagger().continues_nested_number_run(Bound<ExplanationState>(t, explanation).value,
                                                           following_text, item_number);
           })
      .def("classify_roman_article_in_explanation",
           [](const BoundTagger& t, const Text& roman, nb::handle explanation) {
             return structure_object(t, with_record<ExplanationState>(t, explanation, [&](ExplanationState& r) {
                                       return Tagger::classify_roman_article_in_explanation(roman, r);
                                     }));
           })
      .def(
          "resumes_host_articles",
          [](const BoundTagger& t, const Text& article_number, const OptionalText& host_article,
             nb::handle host_articles, nb::handle amended_targets, bool after_item_marker) {
            // No state record is involved, so the field reader is used directly on the two sets;
            // None gives an empty set for either.
            const FieldReader reader(t);
            std::set<Text> hosts;
            std::set<Text> amended;
            reader.read(host_articles, hosts);
            reader.read(amended_targets, amended);
            return Tagger::resumes_host_articles(article_number, host_article, hosts, amended, after_item_marker);
          },
          nb::arg("article_number"), nb::arg("host_article").none(), nb::arg("host_articles").none(),
          nb::arg("amended_targets").none(), nb::arg("after_item_marker"))
      .def("classify_explanation_body_or_section",
           [](const BoundTagger& t, nb::handle explanation) {
             // The state is read from a temporary and not written back, so this call decides a
             // structure without advancing the explanation state.
             return structure_object(
                 t, Tagger::classify_explanation_body_or_section(Bound<ExplanationState>(t, explanation).value));
           })
      .def("is_explanation_angka_catchword",
           [](const BoundTagger& t, std::int64_t item_number, nb::handle following_texts) {
             return t.tagger().is_explanation_angka_catchword(item_number, texts_of(following_texts));
           });
}

// The omnibus pre-pass as rows (content index, host article, regulation id).
using AmendingRow = std::tuple<std::size_t, Text, OptionalText>;

// The source is an ordered map, so rows come out by rising content index whatever the order of
// insertion: entries at 7 and 2 give the row for 2 first.
std::vector<AmendingRow> rows_of(const std::map<std::size_t, AmendingArticle>& articles) {
  std::vector<AmendingRow> rows;
  for (const auto& [index, article] : articles) rows.emplace_back(index, article.host_article, article.regulation_id);
  return rows;
}

// Holds what an AmendingArticleResolver is built from next to the resolver itself, so that Python
// can feed it texts over several calls. Members are initialised in declaration order, so `texts`
// and `resolve` must stay above `resolver`, which is constructed from them.
struct BoundResolver {
  const BoundTagger& tagger;
  std::vector<Text> texts;
  ReferenceResolver resolve;
  AmendingArticleResolver resolver;
  BoundResolver(const BoundTagger& bound, std::vector<Text> all_texts)
      : tagger(bound), texts(std::move(all_texts)), resolve(bound.resolver()), resolver(bound.tagger(), texts, resolve) {}
};

// Exposes the whole-document calls, single tagging steps, heading tests and the omnibus pre-pass.
void register_document_tagger(nb::class_<BoundTagger>& cls) {
  cls.def("parse", &parse, nb::arg("elements"), nb::arg("read_metadata"), nb::arg("marks") = nb::none())
      .def("parse_laid_out", &parse_laid_out, nb::arg("elements"), nb::arg("read_metadata"),
           nb::arg("marks") = nb::none())
      .def("tag", &tag_step, nb::arg("step"), nb::arg("elements"), nb::arg("regulation_metadata"),
           nb::arg("document_metadata"), nb::arg("opens_at").none() = nb::none())
      .def_static("check_elements", &check_elements)
      .def("prefers_alternative", &prefers_alternative, nb::arg("alternative"), nb::arg("body_section"))
      .def(
          "apply_annex_heading",
          [](const BoundTagger& t, const Text& text, nb::handle annex, bool can_open, bool allow_loose) {
            with_record<AnnexState>(t, annex, [&](AnnexState& r) {
              // The engine takes a function here, so it can ask for the answer at the point where
              // it needs it; the Python caller already knows it and passes a plain bool.
              t.tagger().apply_annex_heading(text, r, can_open, [allow_loose] { return allow_loose; });
            });
          },
          nb::arg("text"), nb::arg("annex"), nb::arg("can_open"), nb::arg("allow_loose"))
      .def("is_point_header", [](const BoundTagger& t, const Text& text) { return t.tagger().is_point_header(text); })
      .def("is_ordinal_header",
           [](const BoundTagger& t, const Text& text) { return t.tagger().is_ordinal_header(text); })
      .def("resolve_amending_articles",
           [](const BoundTagger& t, nb::handle texts) {
             return rows_of(t.tagger().resolve_amending_articles(texts_of(texts), t.resolver()));
           })
      .def("build_next_article_numbers",
           [](const BoundTagger& t, nb::handle texts) { return t.tagger().build_next_article_numbers(texts_of(texts)); })
      .def_static("pattern_names", [] {
        // Copied to std::string because that type has a converter to Python in the included
        // headers. The method is static, so Python can ask for the names before it has compiled
        // patterns to construct a tagger.
        std::vector<std::string> names;
        for (const auto name : Tagger::pattern_names()) names.emplace_back(name);
        return names;
      });

  // Registered with `cls` as its scope, so Python sees the class as an attribute of
  // RegulationTagger.
  nb::class_<BoundResolver>(cls, "AmendingArticleResolver", "The omnibus pre-pass state over normalised texts.")
      .def(
          "__init__",
          [](BoundResolver* self, const BoundTagger& tagger, nb::handle texts) {
            // The texts are converted to owned copies, so later changes to the Python sequence do
            // not reach the resolver. The tagger is held by reference, also inside the resolving
            // function, which is why keep_alive ties its life to this object.
            new (self) BoundResolver(tagger, texts_of(texts));
          },
          nb::keep_alive<1, 2>())
      .def("consume",
           [](BoundResolver& self, std::size_t index, const Text& text) { self.resolver.consume(index, text); })
      .def("rows", [](const BoundResolver& self) { return rows_of(self.resolver.amending_articles()); });
}

}  // namespace

// The class is created first and the helpers then add methods to it. The constructor takes keyword
// arguments alone, which keeps the five inputs from being mixed up. keep_alive holds the engine,
// the first argument after self, for as long as the tagger exists.
void register_regulation_tagging(nb::module_& m) {
  nb::class_<BoundTagger> cls(m, "RegulationTagger", "The regulation structure tagging engine.");
  cls.def("__init__", &construct, nb::kw_only(), nb::arg("engine"), nb::arg("patterns"), nb::arg("operation_verbs"),
          nb::arg("vocabulary"), nb::arg("resolve_reference"), nb::keep_alive<1, 2>());
  register_states(cls);
  register_element_classifier(cls);
  register_explanation_classifier(cls);
  register_document_tagger(cls);
}

}  // namespace kavo::bindings
