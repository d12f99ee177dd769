#pragma once

#include <nanobind/stl/optional.h>
#include <nanobind/stl/tuple.h>
#include <nanobind/stl/vector.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <tuple>
#include <vector>

#include "kavo/regulation/article_choice.hpp"

namespace kavo::bindings {

// An article choice's marks in one text as Python holds them: none where the choice took nothing
// there, else (chosen headings as (offset, number, letter code point or 0), Roman headings' offsets,
// refused line starts' offsets, where the elucidation opens or none).
using HeadingMarksValues =
    std::optional<std::tuple<std::vector<std::tuple<std::size_t, std::int64_t, std::uint32_t>>, std::vector<std::size_t>,
                             std::vector<std::size_t>, std::optional<std::size_t>>>;

inline HeadingMarksValues marks_values(const regulation::HeadingMarks& marks) {
  if (marks.empty()) return std::nullopt;
  std::vector<std::tuple<std::size_t, std::int64_t, std::uint32_t>> chosen;
  chosen.reserve(marks.chosen.size());
  for (const auto& heading : marks.chosen) chosen.emplace_back(heading.offset, heading.value, heading.letter);
  return std::tuple{std::move(chosen), marks.roman, marks.refused, marks.elucidation};
}

inline regulation::HeadingMarks marks_of(const HeadingMarksValues& values) {
  regulation::HeadingMarks marks;
  if (!values) return marks;
  const auto& [chosen, roman, refused, elucidation] = *values;
  for (const auto& [offset, value, letter] : chosen) marks.chosen.push_back({offset, value, static_cast<char32_t>(letter)});
  marks.roman = roman;
  marks.refused = refused;
  marks.elucidation = elucidation;
  return marks;
}

}  // namespace kavo::bindings
