#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "kavo/geometry/coordinates.hpp"

namespace kavo::geometry {

// A glyph as drawn: `key` stands for its text, font and size (equal keys, equal glyphs), `box` is
// (x0, y0, x1, y1) in any frame whose axes are the page's.
struct DrawnGlyph {
  std::int64_t key;
  Rect box;
};

// The indices, ascending, of the glyphs that another drawing of theirs replaces: the same key, the box's
// corner nearer than `tolerance` and than half the later glyph's narrower side on both axes (bold by
// overprinting, text drawn twice). Of two drawings the one in the longer run of glyphs is kept (glyphs in
// a row, each starting after the one before it on its baseline): a copy cut short gives way to the whole
// one, so the words around it stay whole. Between equal runs the last is kept, the one a viewer shows on
// top. Glyphs side by side lie a whole glyph apart and stay; a glyph without width or height has no place
// to compare and stays. Linear: glyphs are bucketed by key and by squares of side `tolerance`, and a glyph
// is compared with a bounded number of those drawn last in the squares around it, so that a crowd of tiny
// glyphs keeps some twice rather than cost quadratic time.
// Throws std::invalid_argument for a tolerance that is not a positive finite number.
std::vector<std::size_t> redrawn_glyphs(std::span<const DrawnGlyph> glyphs, double tolerance);

}  // namespace kavo::geometry
