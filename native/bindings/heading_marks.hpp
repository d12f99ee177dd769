#pragma once

#include <nanobind/nanobind.h>
#include <nanobind/stl/optional.h>
#include <nanobind/stl/tuple.h>
#include <nanobind/stl/vector.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <tuple>
#include <vector>

#include "kavo/regulation/article_choice.hpp"

namespace kavo::bindings {

// An article choice's marks, one entry a text, as one bytes value that Python carries whole: native
// 64-bit words, an entry 0 where the choice took nothing, else 1, then the chosen headings (their
// count, then offset, number and letter code point of each), the Roman headings and the refused line
// starts (a count, then offsets), where the elucidation opens and the first article printed in Arabic
// stands (-1 for nowhere).
inline nanobind::bytes encode_marks(std::span<const regulation::HeadingMarks> marks) {
  std::vector<std::int64_t> words;
  const auto put = [&words](std::size_t value) { words.push_back(static_cast<std::int64_t>(value)); };
  for (const regulation::HeadingMarks& entry : marks) {
    if (entry.empty()) {
      words.push_back(0);
      continue;
    }
    words.push_back(1);
    put(entry.chosen.size());
    for (const auto& heading : entry.chosen) {
      put(heading.offset);
      words.push_back(heading.value);
      words.push_back(static_cast<std::int64_t>(heading.letter));
    }
    for (const std::vector<std::size_t>* offsets : {&entry.roman, &entry.refused}) {
      put(offsets->size());
      for (const std::size_t offset : *offsets) put(offset);
    }
    for (const std::optional<std::size_t>& place : {entry.elucidation, entry.first_in_arabic}) {
      words.push_back(place ? static_cast<std::int64_t>(*place) : -1);
    }
  }
  return nanobind::bytes(reinterpret_cast<const char*>(words.data()), words.size() * sizeof(std::int64_t));
}

// The entries of `encode_marks`; a value it did not make raises ValueError.
inline std::vector<regulation::HeadingMarks> decode_marks(const nanobind::bytes& data) {
  const auto fail = [] { throw nanobind::value_error("these are no heading marks: pass the marks the pre-split gave"); };
  if (data.size() % sizeof(std::int64_t) != 0) fail();
  std::vector<std::int64_t> words(data.size() / sizeof(std::int64_t));
  if (!words.empty()) std::memcpy(words.data(), data.c_str(), data.size());
  std::size_t at = 0;
  const auto next = [&]() -> std::int64_t {
    if (at >= words.size()) fail();
    return words[at++];
  };
  const auto offset = [&]() -> std::size_t {
    const std::int64_t value = next();
    if (value < 0) fail();
    return static_cast<std::size_t>(value);
  };
  // No count can pass the words that are left.
  const auto count = [&]() -> std::size_t {
    const std::size_t value = offset();
    if (value > words.size() - at) fail();
    return value;
  };
  std::vector<regulation::HeadingMarks> marks;
  while (at < words.size()) {
    regulation::HeadingMarks& entry = marks.emplace_back();
    const std::int64_t kind = next();
    if (kind == 0) continue;
    if (kind != 1) fail();
    for (std::size_t n = count(); n > 0; --n) {
      const std::size_t at_offset = offset();
      const std::int64_t value = next();
      const std::int64_t letter = next();
      if (letter < 0 || letter > 0x10FFFF) fail();
      entry.chosen.push_back({at_offset, value, static_cast<char32_t>(letter)});
    }
    for (std::vector<std::size_t>* offsets : {&entry.roman, &entry.refused}) {
      for (std::size_t n = count(); n > 0; --n) offsets->push_back(offset());
    }
    for (std::optional<std::size_t>* place : {&entry.elucidation, &entry.first_in_arabic}) {
      if (const std::int64_t value = next(); value >= 0) {
        *place = static_cast<std::size_t>(value);
      } else if (value != -1) {
        fail();
      }
    }
  }
  return marks;
}

// The marks as plain values, for a reader: per entry none, or (chosen headings as (offset, number,
// letter code point or 0), Roman headings' offsets, refused line starts' offsets, where the
// elucidation opens or none).
using HeadingMarksValues =
    std::optional<std::tuple<std::vector<std::tuple<std::size_t, std::int64_t, std::uint32_t>>, std::vector<std::size_t>,
                             std::vector<std::size_t>, std::optional<std::size_t>>>;

inline std::vector<HeadingMarksValues> marks_values(const nanobind::bytes& data) {
  std::vector<HeadingMarksValues> values;
  for (const regulation::HeadingMarks& marks : decode_marks(data)) {
    if (marks.empty()) {
      values.emplace_back();
      continue;
    }
    std::vector<std::tuple<std::size_t, std::int64_t, std::uint32_t>> chosen;
    for (const auto& heading : marks.chosen) chosen.emplace_back(heading.offset, heading.value, heading.letter);
    values.emplace_back(std::tuple{std::move(chosen), marks.roman, marks.refused, marks.elucidation});
  }
  return values;
}

}  // namespace kavo::bindings
