/*
 * Gives the layout statistics their map hashes for positions and font styles, and the checks that
 * turn bad columns or null values into exceptions. Callers compare column lengths before the first
 * indexed read, because a span's operator[] does no bounds check that they could count on.
 */
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "kavo/parser/layout_statistics.hpp"

namespace kavo::parser::detail {

// Equal values must hash alike: adding 0.0 folds -0.0 into 0.0.
inline std::size_t hash_number(double value) { return std::hash<double>{}(value + 0.0); }

// Treats its two arguments differently, so that (10, 20) and (20, 10) generally get different
// hashes.
inline std::size_t combine(std::size_t seed, std::size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

struct PositionHash {
  std::size_t operator()(const Position& position) const {
    return combine(hash_number(position.first), hash_number(position.second));
  }
};

struct FontStyleHash {
  std::size_t operator()(const FontStyle& style) const {
    // A null family or size hashes to a fixed number. If a real value happens to hash the same,
    // the map's equality test still keeps the two styles apart.
    const std::size_t family = style.family ? std::hash<std::u32string>{}(*style.family) : 1;
    const std::size_t size = style.size ? hash_number(*style.size) : 2;
    return combine(family, size);
  }
};

// Python's `"Bold" in family`: a null family cannot be searched.
inline bool is_bold(const std::optional<std::u32string>& family) {
  if (!family) throw NullValueError("font_family is null; a font family must be text to be tested for 'Bold'");
  return family->find(U"Bold") != std::u32string::npos;
}

inline void require_same_length(std::size_t expected, std::size_t actual, const char* column) {
  if (expected != actual) {
    throw std::invalid_argument(std::string(column) + " has " + std::to_string(actual) + " entries for " +
                                std::to_string(expected) + " elements; give one entry per element");
  }
}

inline double require_number(const std::optional<double>& value, const char* what) {
  if (!value) throw NullValueError(std::string(what) + " is null; it must be a number to be compared");
  return *value;
}

}  // namespace kavo::parser::detail
