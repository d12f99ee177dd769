#include "kavo/geometry/overprint.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace kavo::geometry {

namespace {

// Kept glyphs of one key in one square that a new glyph is compared with, the latest first.
constexpr std::size_t kComparedPerSquare = 16;

struct Square {
  std::int64_t key;
  std::int64_t column;
  std::int64_t row;
  bool operator==(const Square&) const = default;
};

struct SquareHash {
  std::size_t operator()(const Square& square) const noexcept {
    std::uint64_t hash = static_cast<std::uint64_t>(square.key) * 0x9E3779B97F4A7C15ULL;
    hash ^= static_cast<std::uint64_t>(square.column) + 0x7F4A7C159E3779B9ULL + (hash << 6) + (hash >> 2);
    hash ^= static_cast<std::uint64_t>(square.row) + 0x94D049BB133111EBULL + (hash << 6) + (hash >> 2);
    return static_cast<std::size_t>(hash);
  }
};

// Squares far off any page fold into the outermost ones; they only group, never decide a match.
std::int64_t square_of(double value, double side) {
  constexpr double kLimit = 1e15;
  return static_cast<std::int64_t>(std::floor(std::clamp(value / side, -kLimit, kLimit)));
}

double reach_of(const Rect& box, double tolerance) {
  const double width = std::abs(box[2] - box[0]);
  const double height = std::abs(box[3] - box[1]);
  return std::min({tolerance, width / 2, height / 2});
}

// The length of the run each glyph belongs to: glyphs in a row, each one starting after the one before it
// on its baseline, no further on than the glyph's height.
std::vector<std::size_t> run_lengths(std::span<const DrawnGlyph> glyphs, double tolerance) {
  std::vector<std::size_t> lengths(glyphs.size(), 1);
  std::size_t start = 0;
  for (std::size_t index = 1; index <= glyphs.size(); ++index) {
    bool follows = false;
    if (index < glyphs.size()) {
      const Rect& before = glyphs[index - 1].box;
      const Rect& box = glyphs[index].box;
      const double gap = box[0] - before[2];
      follows = std::abs(box[1] - before[1]) < tolerance && box[0] > before[0] + tolerance &&
                gap < std::abs(box[3] - box[1]) + tolerance;
    }
    if (!follows) {
      std::fill(lengths.begin() + static_cast<std::ptrdiff_t>(start), lengths.begin() + static_cast<std::ptrdiff_t>(index),
                index - start);
      start = index;
    }
  }
  return lengths;
}

}  // namespace

std::vector<std::size_t> redrawn_glyphs(std::span<const DrawnGlyph> glyphs, double tolerance) {
  if (!(tolerance > 0) || !std::isfinite(tolerance)) {
    throw std::invalid_argument("the tolerance of redrawn glyphs must be a positive number of points, got " +
                                std::to_string(tolerance));
  }
  const std::vector<std::size_t> runs = run_lengths(glyphs, tolerance);
  std::unordered_map<Square, std::vector<std::size_t>, SquareHash> drawn;
  drawn.reserve(glyphs.size());
  std::vector<bool> covered(glyphs.size(), false);
  for (std::size_t index = 0; index < glyphs.size(); ++index) {
    const DrawnGlyph& glyph = glyphs[index];
    const double reach = reach_of(glyph.box, tolerance);
    const double x = glyph.box[0];
    const double y = glyph.box[1];
    if (!(reach > 0) || !std::isfinite(x) || !std::isfinite(y)) continue;
    const std::int64_t column = square_of(x, tolerance);
    const std::int64_t row = square_of(y, tolerance);
    for (std::int64_t dc = -1; dc <= 1 && !covered[index]; ++dc) {
      for (std::int64_t dr = -1; dr <= 1 && !covered[index]; ++dr) {
        const auto found = drawn.find(Square{glyph.key, column + dc, row + dr});
        if (found == drawn.end()) continue;
        const std::vector<std::size_t>& earlier = found->second;
        const std::size_t first = earlier.size() > kComparedPerSquare ? earlier.size() - kComparedPerSquare : 0;
        for (std::size_t e = first; e < earlier.size() && !covered[index]; ++e) {
          const std::size_t other = earlier[e];
          const Rect& box = glyphs[other].box;
          if (covered[other] || !(std::abs(box[0] - x) < reach && std::abs(box[1] - y) < reach)) continue;
          // The drawing that runs on with its neighbours is the whole one; a fragment gives way.
          covered[runs[index] < runs[other] ? index : other] = true;
        }
      }
    }
    if (!covered[index]) drawn[Square{glyph.key, column, row}].push_back(index);
  }
  std::vector<std::size_t> redrawn;
  for (std::size_t index = 0; index < glyphs.size(); ++index) {
    if (covered[index]) redrawn.push_back(index);
  }
  return redrawn;
}

}  // namespace kavo::geometry
