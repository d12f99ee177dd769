/*
 * Binds the compiled pattern class and several text functions for Python. A Pattern is built
 * first, and its methods then take the text with an optional window, or a count or limit, and pass
 * them to the engine. The pattern methods that work on a text run without the interpreter lock, as
 * does the search for a wide encoding, so other Python threads can proceed meanwhile. The module
 * functions cover the match memory limit, word bounds, wide encodings and script groups.
 */
#include <nanobind/nanobind.h>
#include <nanobind/stl/optional.h>
#include <nanobind/stl/pair.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/string_view.h>
#include <nanobind/stl/tuple.h>
#include <nanobind/stl/vector.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>

#include "kavo/text/character_classes.hpp"
#include "kavo/text/pattern.hpp"
#include "kavo/text/wide_stretches.hpp"
#include "kavo/text/wide_text.hpp"
#include "kavo/text/words.hpp"
#include "registry.hpp"
#include "u32string.hpp"

namespace nb = nanobind;

namespace kavo::bindings {

namespace {

using text::Pattern;
using text::Window;

// The largest size_t value, used as the default endpos: no text can be longer, so it sets no bound
// of its own.
constexpr std::size_t kEnd = static_cast<std::size_t>(-1);

// Handles Python objects at both ends, so it releases the interpreter lock itself around the
// search instead of being registered with the call guard.
nb::object cheapest_wide_reading(const nb::bytes& data, const std::vector<std::string>& encodings, bool marked) {
  const std::string_view bytes(data.c_str(), data.size());
  std::vector<text::WideEncoding> wide;
  wide.reserve(encodings.size());
  // wide runs parallel to encodings, which is what lets the index found below pick the caller's
  // name again.
  for (const std::string& name : encodings) wide.push_back(text::wide_encoding_named(name));
  std::optional<text::WideReading> reading;
  {
    // The search reads only C++ values and the view into data, which the caller's reference keeps
    // alive. The lock is back at the end of the block, before Python objects are made.
    nb::gil_scoped_release unlocked;
    reading = text::cheapest_wide_reading(bytes, wide, marked);
  }
  if (!reading) return nb::none();
  std::vector<std::tuple<std::size_t, std::size_t, std::uint8_t>> stretches;
  stretches.reserve(reading->stretches.size());
  for (const text::Stretch& s : reading->stretches) {
    // The cast makes the kind a plain integer in Python, with no enum type to register. The
    // numbers are part of the interface, so reordering the enum would change what callers see.
    stretches.emplace_back(s.begin, s.end, static_cast<std::uint8_t>(s.kind));
  }
  // Finds the position of the chosen encoding: with utf-16-le and utf-16-be given and the second
  // chosen, the index is 1. A repeated encoding gives its first position. The chosen encoding has
  // to be one of those in wide, or the index would point past the last name.
  const auto index = static_cast<std::size_t>(std::find(wide.begin(), wide.end(), reading->encoding) - wide.begin());
  return nb::make_tuple(encodings[index], stretches, reading->undecoded_bytes, reading->cost);
}

// Builds a new dict on each call, so a caller that changes it does not affect the table or later
// calls.
nb::dict script_groups() {
  nb::dict groups;
  for (const auto& [name, group] : text::kScriptGroups) {
    // The lengths are passed along, so the conversion does not rely on a terminating zero after
    // the text.
    groups[nb::str(name.data(), name.size())] = nb::str(group.data(), group.size());
  }
  return groups;
}

}  // namespace

void register_text(nb::module_& m) {
  // The guard covers just the call itself: arguments are converted before it and results after it,
  // both with the lock held. A function registered with it must therefore not touch Python
  // objects, which is why these lambdas take and return C++ values.
  const auto release = nb::call_guard<nb::gil_scoped_release>();
  // Python allocates the object before __init__ runs, so the initializer constructs the Pattern in
  // that memory with placement new; assigning to *self would use an object that does not exist
  // yet.
  nb::class_<Pattern>(m, "Pattern", "A Python re pattern compiled by the engine.")
      .def(
          "__init__",
          [](Pattern* self, const std::u32string& pattern, std::uint32_t flags) { new (self) Pattern(pattern, flags); },
          nb::arg("pattern"), nb::arg("flags") = 0)
      .def_prop_ro("pattern", [](const Pattern& p) { return p.pattern(); })
      .def_prop_ro("flags", &Pattern::flags)
      .def_prop_ro("groups", &Pattern::group_count)
      .def_prop_ro("group_names", [](const Pattern& p) { return p.group_names(); })
      .def(
          "search", [](const Pattern& p, const std::u32string& s, std::size_t pos, std::size_t endpos) {
            return p.search(s, Window{pos, endpos});
          },
          nb::arg("text"), nb::arg("pos") = 0, nb::arg("endpos") = kEnd, release)
      .def(
          "match", [](const Pattern& p, const std::u32string& s, std::size_t pos, std::size_t endpos) {
            return p.match(s, Window{pos, endpos});
          },
          nb::arg("text"), nb::arg("pos") = 0, nb::arg("endpos") = kEnd, release)
      .def(
          "fullmatch", [](const Pattern& p, const std::u32string& s, std::size_t pos, std::size_t endpos) {
            return p.fullmatch(s, Window{pos, endpos});
          },
          nb::arg("text"), nb::arg("pos") = 0, nb::arg("endpos") = kEnd, release)
      .def(
          "find_all",
          [](const Pattern& p, const std::u32string& s, std::size_t pos, std::size_t endpos, std::size_t limit) {
            return p.find_all(s, Window{pos, endpos}, limit);
          },
          nb::arg("text"), nb::arg("pos") = 0, nb::arg("endpos") = kEnd, nb::arg("limit") = 0, release)
      .def(
          "find_all_spans", [](const Pattern& p, const std::u32string& s, std::size_t pos, std::size_t endpos) {
            return p.find_all_spans(s, Window{pos, endpos});
          },
          nb::arg("text"), nb::arg("pos") = 0, nb::arg("endpos") = kEnd, release)
      .def(
          "split", [](const Pattern& p, const std::u32string& s, std::size_t maxsplit) { return p.split(s, maxsplit); },
          nb::arg("text"), nb::arg("maxsplit") = 0, release)
      .def(
          "subn",
          [](const Pattern& p, const std::u32string& s, const std::u32string& replacement, std::size_t count) {
            // Python passes the text before the replacement, and the engine call keeps that order;
            // both are the same string type, so a swap would still compile.
            return p.subn(s, replacement, count);
          },
          nb::arg("text"), nb::arg("replacement"), nb::arg("count") = 0, release)
      .def(
          "last_index",
          [](const Pattern& p, const std::u32string& s, const text::MatchSpans& spans, std::size_t endpos) {
            // The binding keeps nothing from an earlier match, so the caller has to pass the text
            // and the spans together.
            return p.last_index(s, spans, endpos);
          },
          nb::arg("text"), nb::arg("spans"), nb::arg("endpos") = kEnd, release);
  // Registered on the module and not on Pattern, so the limit is not set for a single pattern
  // object.
  m.def("set_match_memory_limit", &text::set_match_memory_limit, nb::arg("bytes"),
        "Sets the memory one match may take for its backtracking state, in bytes.");
  m.def("match_memory_limit", &text::match_memory_limit);
  m.def(
      "word_bounds",
      [](const std::u32string& s) {
        // Returns two parallel lists instead of a list of pairs: "ab  cd", with two spaces, gives
        // starts 0 and 4 and ends 2 and 6, each end lying one past the last character.
        text::WordBounds bounds = text::word_bounds(s);
        return std::pair{std::move(bounds.starts), std::move(bounds.ends)};
      },
      nb::arg("text"), "The starts and the ends of the runs of non-space characters, as \\S+ finds them.");
  m.def("cheapest_wide_reading", &cheapest_wide_reading, nb::arg("data"), nb::arg("encodings"), nb::arg("marked"),
        "The likeliest reading of the bytes among the wide encodings (utf-16-le, utf-16-be, utf-32-le, utf-32-be), "
        "the first on a tie, as (encoding, [(start, end, kind)], undecoded_bytes): each stretch read in the "
        "encoding (kind 0) or as 8-bit text (kind 1); None, unless marked, when every byte reads best as 8-bit "
        "text. A marked reading starts in the encoding.");
  m.def("script_groups", &script_groups, "The first words of character names that count as one script.");
}

}  // namespace kavo::bindings
