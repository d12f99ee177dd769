#include <nanobind/nanobind.h>
#include <nanobind/stl/optional.h>
#include <nanobind/stl/pair.h>
#include <nanobind/stl/string_view.h>
#include <nanobind/stl/tuple.h>
#include <nanobind/stl/vector.h>

#include <cstdint>
#include <new>
#include <span>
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

constexpr std::size_t kEnd = static_cast<std::size_t>(-1);

bool reads_as_wide_text(const nb::bytes& data, std::string_view encoding) {
  const std::string_view bytes(data.c_str(), data.size());
  const text::WideEncoding wide = text::wide_encoding_named(encoding);
  nb::gil_scoped_release unlocked;
  return text::reads_as_wide_text(bytes, wide);
}

std::size_t reading_breaks(const nb::bytes& data, std::string_view encoding) {
  const std::string_view bytes(data.c_str(), data.size());
  if (encoding == "utf-8") {
    nb::gil_scoped_release unlocked;
    return text::utf8_reading_breaks(bytes);
  }
  const text::WideEncoding wide = text::wide_encoding_named(encoding);
  nb::gil_scoped_release unlocked;
  return text::reading_breaks(bytes, wide);
}

std::pair<std::size_t, std::size_t> utf16_order_breaks(const nb::bytes& data, const nb::bytes& counted) {
  const std::string_view bytes(data.c_str(), data.size());
  const std::span pieces(reinterpret_cast<const std::uint8_t*>(counted.c_str()), counted.size());
  nb::gil_scoped_release unlocked;
  const text::OrderBreaks breaks = text::utf16_order_breaks(bytes, pieces);
  return {breaks.little_endian, breaks.big_endian};
}

nb::bytes wide_piece_readings(const nb::bytes& data, std::string_view encoding, std::size_t piece_bytes) {
  const std::string_view bytes(data.c_str(), data.size());
  const text::WideEncoding wide = text::wide_encoding_named(encoding);
  std::vector<text::PieceReading> readings;
  {
    nb::gil_scoped_release unlocked;
    readings = text::wide_piece_readings(bytes, wide, piece_bytes);
  }
  return nb::bytes(reinterpret_cast<const char*>(readings.data()), readings.size());
}

std::vector<std::tuple<std::size_t, std::size_t, std::uint8_t>> wide_stretches(const nb::bytes& data,
                                                                              std::string_view encoding,
                                                                              const nb::bytes& readings,
                                                                              std::size_t piece_bytes) {
  const std::string_view bytes(data.c_str(), data.size());
  const text::WideEncoding wide = text::wide_encoding_named(encoding);
  const std::span pieces(reinterpret_cast<const text::PieceReading*>(readings.c_str()), readings.size());
  for (const text::PieceReading reading : pieces) {
    if (reading > text::PieceReading::with_run) throw nb::value_error("readings hold a byte that is no piece reading");
  }
  std::vector<text::Stretch> stretches;
  {
    nb::gil_scoped_release unlocked;
    stretches = text::wide_stretches(bytes, wide, pieces, piece_bytes);
  }
  std::vector<std::tuple<std::size_t, std::size_t, std::uint8_t>> result;
  result.reserve(stretches.size());
  for (const text::Stretch& s : stretches) result.emplace_back(s.begin, s.end, static_cast<std::uint8_t>(s.kind));
  return result;
}

nb::dict script_groups() {
  nb::dict groups;
  for (const auto& [name, group] : text::kScriptGroups) {
    groups[nb::str(name.data(), name.size())] = nb::str(group.data(), group.size());
  }
  return groups;
}

}  // namespace

void register_text(nb::module_& m) {
  const auto release = nb::call_guard<nb::gil_scoped_release>();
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
            return p.subn(s, replacement, count);
          },
          nb::arg("text"), nb::arg("replacement"), nb::arg("count") = 0, release)
      .def(
          "last_index",
          [](const Pattern& p, const std::u32string& s, const text::MatchSpans& spans, std::size_t endpos) {
            return p.last_index(s, spans, endpos);
          },
          nb::arg("text"), nb::arg("spans"), nb::arg("endpos") = kEnd, release);
  m.def("set_match_memory_limit", &text::set_match_memory_limit, nb::arg("bytes"),
        "Sets the memory one match may take for its backtracking state, in bytes.");
  m.def("match_memory_limit", &text::match_memory_limit);
  m.def(
      "word_bounds",
      [](const std::u32string& s) {
        text::WordBounds bounds = text::word_bounds(s);
        return std::pair{std::move(bounds.starts), std::move(bounds.ends)};
      },
      nb::arg("text"), "The starts and the ends of the runs of non-space characters, as \\S+ finds them.");
  m.def("reads_as_wide_text", &reads_as_wide_text, nb::arg("data"), nb::arg("encoding"),
        "Whether the bytes read as text in a wide encoding without a mark (utf-16-le, utf-16-be, utf-32-le or "
        "utf-32-be): few stray characters and, in UTF-16, zero bytes that do more than separate 8-bit text.");
  m.def("reading_breaks", &reading_breaks, nb::arg("data"), nb::arg("encoding"),
        "How often the bytes read whole in the encoding (utf-8, utf-16-le, utf-16-be, utf-32-le or utf-32-be) "
        "break: units that decode to no character text holds, and letters whose script is not the previous one's. "
        "UTF-16 is read a KiB at a time in the better of its alignments.");
  m.def("utf16_order_breaks", &utf16_order_breaks, nb::arg("data"), nb::arg("counted"),
        "The breaks of the bytes read as utf-16-le and as utf-16-be, as reading_breaks counts them, over the KiB "
        "pieces whose byte in counted is not zero (every piece past its end).");
  m.def("wide_piece_readings", &wide_piece_readings, nb::arg("data"), nb::arg("encoding"), nb::arg("piece_bytes"),
        "How each piece of piece_bytes bytes from the start reads, a byte each: 0 as wide text, 1 as wide text from "
        "its second byte on (UTF-16 only), 2 in neither way, 3 as wide text but for a run that 8-bit text gives too.");
  m.def("wide_stretches", &wide_stretches, nb::arg("data"), nb::arg("encoding"), nb::arg("readings"),
        nb::arg("piece_bytes"),
        "The bytes cut into (start, end, kind) stretches, each read in its own way: 0 in the wide encoding, 1 as "
        "UTF-8 text, 2 as damage; readings as wide_piece_readings gives them for the same piece_bytes.");
  m.def("script_groups", &script_groups, "The first words of character names that count as one script.");
}

}  // namespace kavo::bindings
